#include "service/jargon/jargon.h"

#include "utils/atomicFile.h"
#include "utils/heldFolder.h"

#include "service/settings.h"
#include "utils/logging.h"
#include "utils/regularFile.h"
#include "utils/text.h"

#include <spdlog/spdlog.h>
#include <yaml-cpp/yaml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace altrix::service::jargon {
namespace fs = std::filesystem;

namespace {

auto jargonLog() {
    static auto logger = logging::get("service.jargon");
    return logger;
}


// The alternatives of one entry; none when the value is not a list of texts.
std::optional<Alternatives> alternativesOf(const YAML::Node& value) {
    if (value.IsNull()) return Alternatives{};
    if (!value.IsSequence()) return std::nullopt;
    std::vector<std::string> list;
    for (const auto& alternative : value) {
        if (!alternative.IsScalar()) return std::nullopt;
        list.push_back(alternative.Scalar());
    }
    return Alternatives{std::move(list)};
}

}  // namespace

// ---------------------------------------------------------------- Jargon

Jargon::Jargon(RawJargon rawdata) : rawdata_(std::move(rawdata)) {
    for (const auto& [term, alternatives] : rawdata_)
        if (!term.empty()) table_[lowercase(term)] = alternatives;  // a later entry wins
}

const std::vector<std::string>* Jargon::get(std::string_view term) const {
    auto it = table_.find(lowercase(term));
    if (it == table_.end() || !it->second) return nullptr;
    return &*it->second;
}

std::vector<std::string> Jargon::apply(const std::vector<std::string>& queryWords) const {
    std::vector<std::string> out;
    out.reserve(queryWords.size());
    for (const auto& word : queryWords) {
        const auto* alternatives = get(word);
        if (!alternatives || alternatives->empty()) {
            out.push_back(word);
            continue;
        }
        std::string expanded = "(";
        for (std::size_t i = 0; i < alternatives->size(); ++i) {
            if (i) expanded += '|';
            expanded += (*alternatives)[i];
        }
        expanded += ')';
        out.push_back(std::move(expanded));
    }
    return out;
}

// ---------------------------------------------------------------- parsing

RawJargon parseJargon(const std::string& yamlText) {
    YAML::Node root;
    try {
        root = YAML::Load(yamlText);
    } catch (const YAML::Exception& e) {
        throw std::runtime_error(std::string("jargon text is not valid YAML: ") + e.what());
    }
    if (!root || root.IsNull()) return {};
    if (!root.IsMap()) throw std::runtime_error("jargon text is not a mapping of terms");
    RawJargon data;
    for (const auto& entry : root) {
        if (!entry.first.IsScalar() && !entry.first.IsNull()) {
            jargonLog()->warn("Jargon entry with a term that is not text left out");
            continue;
        }
        std::string term = entry.first.IsNull() ? std::string() : entry.first.Scalar();
        auto alternatives = alternativesOf(entry.second);
        if (!alternatives) {
            jargonLog()->warn("Jargon term \"{}\" left out: its value is not a list of texts", term);
            continue;
        }
        data.emplace_back(std::move(term), std::move(*alternatives));
    }
    return data;
}

RawJargon mergeJargon(RawJargon defaults, const RawJargon& user) {
    for (const auto& entry : user) {
        const auto& [term, alternatives] = entry;
        auto it = std::find_if(defaults.begin(), defaults.end(), [&](const auto& e) { return e.first == entry.first; });
        if (it != defaults.end()) it->second = alternatives;
        else defaults.emplace_back(term, alternatives);
    }
    return defaults;
}

// ---------------------------------------------------------------- loader

JargonLoader& JargonLoader::instance() {
    // Never destroyed: a search still running while the process ends may use it.
    static JargonLoader* loader = [] {
        std::optional<fs::path> userFile;
        if (const auto& saveFolder = SettingsProvider::getInstance().saveFolder()) {
            userFile = *saveFolder / USER_JARGON_FILE;
            init_user_jargon(*userFile);
        }
        return new JargonLoader(userFile);
    }();
    return *loader;
}

JargonLoader::JargonLoader(std::optional<fs::path> userFile, const std::string& defaults)
    : userFile_(std::move(userFile)) {
    try {
        defaults_ = parseJargon(defaults);
    } catch (const std::exception& e) {
        jargonLog()->error("The program's jargon could not be read: {}", e.what());
    }
}

std::int64_t JargonLoader::userFileTime() const {
    if (!userFile_) return 0;
    // Another user's link stands there, whether or not it leads to anything (it is not read).
    if (linkOfAnotherUser(*userFile_)) return 1;
    struct stat info {};
    if (::stat(userFile_->c_str(), &info) != 0)
        // Something that cannot even be examined (a loop of links) stands there all the same.
        return errno == ENOENT ? 0 : 1;
    const auto count = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return count == 0 ? 1 : count;  // 0 stands for "no file"
}

void JargonLoader::load() {
    RawJargon merged = defaults_;
    const std::int64_t time = userFileTime();
    if (time != 0) {
        // Only a file is read, and only to a bound: a pipe would hold the reader up for good, a
        // link to a device would never end.
        // Nor one that is not the user's alone (another user's, or one others may write to).
        auto content = readRegularFile(*userFile_, kUserFileLimit);
        try {
            if (!content.check.regular()) throw std::runtime_error(content.check.why());
            merged = mergeJargon(std::move(merged), parseJargon(content.bytes));
        } catch (const std::exception& e) {
            jargonLog()->error("Jargon file {} ignored: {}", userFile_->string(), e.what());
            // The first reading's trouble is told to the player; later ones are logged.
            if (!jargon_)
                notice_ = "Your jargon file (" + userFile_->string() + ") cannot be read: " + e.what() +
                          ". altrix goes on without it: searches know the program's own jargon only." +
                          (content.check.mendedByChmod()
                               ? " " + othersFileAdvice(content.check, *userFile_) + ", and altrix reads it at its next start."
                           // Another user's (or root's), or one the player may not read, may hold the
                           // player's own abbreviations all the same: handed over or moved aside, never removed.
                           : content.check.othersMayChange() || (content.check.kind == FileCheck::Kind::Denied &&
                                                                  !ownedByUser(*userFile_))
                               ? " " + othersDataAdvice(content.check, *userFile_, {*userFile_},
                                                        "your own search abbreviations") +
                                     ". Handed over, altrix reads it at its next start; moved aside, it makes a new one "
                                     "of yours."
                               : "");
        }
    }
    loadedTime_ = time;
    jargon_ = std::make_shared<const Jargon>(std::move(merged));
}

std::optional<std::string> JargonLoader::takeNotice() {
    std::lock_guard lock(mutex_);
    if (!jargon_) load();
    return std::exchange(notice_, std::nullopt);
}

std::shared_ptr<const Jargon> JargonLoader::get_jargon() {
    std::lock_guard lock(mutex_);
    // The jargon read last stays once the save folder was moved or replaced: what now stands at
    // the file's name is not the player's.
    if (jargon_ && userFile_ && !heldFolder::admits(*userFile_)) return jargon_;
    if (!jargon_ || loadedTime_ == 0 || userFileTime() != loadedTime_) load();
    return jargon_;
}

void JargonLoader::init_user_jargon(const fs::path& jargonPath) {
    std::error_code ec;
    const auto status = fs::symlink_status(jargonPath, ec);
    const std::string text = headerText() + "\n\n";
    // Writes the template into the open file `fd`; false when not all of it was written.
    auto writeTemplate = [&text](int fd) {
        for (std::size_t done = 0; done < text.size();) {
            const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    };
    if (fs::exists(status)) {
        // Its content is the player's; one an earlier version left readable to others is made
        // the player's alone (a link is left as it is, and so is a file that is not the player's
        // alone: another user's, or one others may write to, which is not read either).
        struct stat info {};
        if (fs::is_regular_file(status) && ::lstat(jargonPath.c_str(), &info) == 0 &&
            !othersCanChange(jargonPath, info)) {
            restrictToOwner(jargonPath);
            // An empty file of the player's holds no abbreviation: it gets the template it
            // lacks (one whose writing failed at an earlier start, on a full disk).
            if (info.st_size == 0)
                if (const int fd = ::open(jargonPath.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC); fd >= 0) {
                    struct stat opened {};
                    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_size == 0 &&
                        opened.st_ino == info.st_ino && opened.st_dev == info.st_dev && !writeTemplate(fd) &&
                        ::ftruncate(fd, 0) != 0)
                        jargonLog()->error("Could not empty the jargon file {} again", jargonPath.string());
                    ::close(fd);
                }
        }
        return;
    }
    // The player's alone, as everything the program keeps in the save folder; made new, so that
    // nothing put at the name meanwhile (another user's link) is written through.
    const int fd = ::open(jargonPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    const bool written = fd >= 0 && writeTemplate(fd);
    if (fd >= 0) ::close(fd);
    if (!written) {
        jargonLog()->error("Could not create the jargon file {}", jargonPath.string());
        // Made here and not whole (the disk filled up): taken back, so that a later start
        // makes it anew.
        if (fd >= 0) ::unlink(jargonPath.c_str());
    }
}

}  // namespace altrix::service::jargon
