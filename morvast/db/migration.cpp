#include "morvast/db/migration.h"

#include "morvast/db/migrations/steps.h"
#include "utils/diskRoom.h"
#include "utils/logging.h"
#include "utils/regularFile.h"
#include "utils/text.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Transaction.h>
#include <spdlog/spdlog.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvast::db::migration {
namespace {

auto migrationLog() {
    static auto logger = altrix::logging::get("morvast.db.migration");
    return logger;
}

int highestStep() {
    int highest = 0;
    for (const auto& step : migrations::registry()) highest = std::max(highest, step.number);
    return highest;
}

const migrations::RegisteredStep* findStep(int number) {
    for (const auto& step : migrations::registry())
        if (step.number == number) return &step;
    return nullptr;
}

// A copy is written under this name followed by six letters or digits (mkostemp's), and takes
// its own name only once it is whole.
constexpr std::string_view kPartialName = "saveddata_migration.db.tmp-";
constexpr std::size_t kPartialLetters = 6;

bool partialName(std::string_view name) {
    if (name.size() != kPartialName.size() + kPartialLetters || name.substr(0, kPartialName.size()) != kPartialName)
        return false;
    for (char c : name.substr(kPartialName.size()))
        if (!std::isalnum(static_cast<unsigned char>(c))) return false;
    return true;
}

}  // namespace

CopyFailed copyFailure(const std::filesystem::path& from, const std::filesystem::path& to, int error, bool reading,
                       std::uintmax_t size, const std::optional<CopyDisk>& disk) {
    const std::string folder = to.parent_path().string();
    if (reading)
        return {from, to, error, std::string("it could not be read (") + std::strerror(error) + ")",
                "Make sure that " + from.string() + " can be read"};
    switch (error) {
        case ENOSPC:
        case EDQUOT: {
            // Room for the copy, and as much again for the upgrade's journal.
            const std::uintmax_t wanted = 2 * size;
            const bool spaceShort = disk && disk->bytesFree < wanted;
            const std::uintmax_t lacking = spaceShort ? wanted - disk->bytesFree : size;
            // With space left, a disk out of file entries still takes no new file.
            if (disk && disk->noEntries)
                return {from, to, error, "the disk has no file entries (inodes) left, so no file can be made on it",
                        "Remove files you do not need from the disk of " + folder + " to free file entries" +
                            (spaceShort ? " and at least " + altrix::megabytesText(lacking) : std::string())};
            return {from, to, error, "the disk is full",
                    "Free at least " + altrix::megabytesText(lacking) + " on the disk of " + folder};
        }
        case EROFS:
            return {from, to, error, "the folder is on a disk that cannot be written (read-only)",
                    "Make the disk of " + folder + " writable, or give altrix a save folder on another disk (-s)"};
        case EACCES:
        case EPERM:
            return {from, to, error, "the folder may not be written", "Give yourself permission to write to " + folder};
        case EFBIG:
            return {from, to, error, "it is larger than the file-size limit altrix was started with",
                    altrix::fileSizeLimitRemedy(size)};
        case EIO:
            return {from, to, error, "the disk failed to write it (an input/output error)",
                    "Check the disk of " + folder};
        default:
            return {from, to, error, std::strerror(error), "Make sure that altrix can write to " + folder};
    }
}

namespace {

// Closes a descriptor when it goes.
struct Descriptor {
    int fd = -1;
    Descriptor() = default;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { close(); }
    // The error of the close, 0 when it went well.
    int close() {
        if (fd < 0) return 0;
        const int closed = ::close(fd);
        fd = -1;
        return closed == 0 ? 0 : errno;
    }
};

// Copies the file `from` byte for byte to `to`, so that `to` never names a part of it: the
// bytes go to a new private file in the same folder, which is flushed to the disk and then
// renamed to `to`, the folder flushed after. A failure removes that file (or the copy, when
// only its name could not be flushed) again and raises CopyFailed; a process killed meanwhile
// leaves it under its temporary name, for `removePartialCopies` at the next start.
void copyWhole(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::filesystem::path folder = to.parent_path();
    std::uintmax_t size = 0;
    auto failed = [&](int error, bool reading) {
        // What a full disk lacks is counted once the partial copy is gone.
        std::optional<CopyDisk> disk;
        if (error == ENOSPC || error == EDQUOT)
            if (const auto free = altrix::bytesFreeOn(folder))
                disk = CopyDisk{*free, altrix::noFileEntriesLeft(folder)};
        return copyFailure(from, to, error, reading, size, disk);
    };
    Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
    if (source.fd < 0) throw failed(errno, true);
    if (struct stat info {}; ::fstat(source.fd, &info) == 0) size = static_cast<std::uintmax_t>(info.st_size);
    std::string name = (folder / kPartialName).string() + std::string(kPartialLetters, 'X');
    // mkostemp makes the file with O_EXCL and mode 0600: the user's alone, as the saved data is.
    Descriptor copy(::mkostemp(name.data(), O_CLOEXEC));
    if (copy.fd < 0) throw failed(errno, false);
    const std::filesystem::path partial = name;
    auto abandon = [&](int error, bool reading) {
        copy.close();
        ::unlink(partial.c_str());
        throw failed(error, reading);
    };
    std::vector<char> buffer(1 << 20);
    for (;;) {
        const ssize_t got = ::read(source.fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) abandon(errno, true);
        if (got == 0) break;
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(copy.fd, buffer.data() + written, static_cast<std::size_t>(got - written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) abandon(n < 0 ? errno : EIO, false);
            written += n;
        }
    }
    if (::fsync(copy.fd) != 0) abandon(errno, false);
    if (const int error = copy.close()) abandon(error, false);
    if (::rename(partial.c_str(), to.c_str()) != 0) abandon(errno, false);
    // The new name is on the disk before the upgrade writes anything; a copy whose name may
    // not have reached it is no copy to upgrade after.
    Descriptor entries(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (entries.fd < 0 || ::fsync(entries.fd) != 0) {
        const int error = errno;
        ::unlink(to.c_str());
        throw failed(error, false);
    }
}

}  // namespace

NewerVersionError::NewerVersionError(int storedVersion, int appVersion)
    : std::runtime_error("The saved data was written by a newer release of the program (schema version " +
                         std::to_string(storedVersion) + "; this release knows versions up to " +
                         std::to_string(appVersion) + "). It has been left unchanged."),
      stored_(storedVersion),
      app_(appVersion) {}

CopyFailed::CopyFailed(const std::filesystem::path& savedData, const std::filesystem::path& copy, int error,
                       std::string reason, std::string remedy)
    : std::runtime_error("Your saved data (" + savedData.string() + ") could not be copied to " + copy.string() +
                         " before its upgrade: " + reason + ". It was left unchanged."),
      copy_(copy),
      error_(error),
      reason_(std::move(reason)),
      remedy_(std::move(remedy)) {}

int getAppVersion() {
    static const int version = highestStep();
    return version;
}

int getVersion(SQLite::Database& db) { return db.execAndGet("PRAGMA user_version").getInt(); }

std::filesystem::path backupPath(const std::filesystem::path& saveFolder, int stored, int newest) {
    const std::string stamp =
        altrix::localTimeText(std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()), "%Y%m%d_%H%M%S");
    return saveFolder / ("saveddata_migration_" + std::to_string(stored) + "-" + std::to_string(newest) + "_" +
                         stamp + ".db");
}

void keepCopy(SQLite::Database& db, const std::filesystem::path& saveFolder) {
    // The read transaction's shared lock keeps every writer out while the bytes are copied.
    SQLite::Transaction reading(db);
    const int stored = getVersion(db);
    const int newest = getAppVersion();
    if (stored >= newest) return;
    const std::filesystem::path named = backupPath(saveFolder, stored, newest);
    // Another user's link at the name is left as it is (the copy would be written where it
    // leads), and so is a file that is not the user's alone (another user's, or one others may
    // write to, which would hand them the copy): the copy takes a numbered name beside it.
    auto taken = [](const std::filesystem::path& name) {
        const altrix::FileCheck found = altrix::examineFile(name);
        return found.kind == altrix::FileCheck::Kind::ForeignLink || found.othersMayChange();
    };
    std::filesystem::path backup = named;
    for (int n = 2; taken(backup); ++n) {
        migrationLog()->warn("{} is not yours alone and is left unchanged: the copy of the saved data goes beside it",
                             backup.string());
        backup = named.parent_path() / (named.stem().string() + "-" + std::to_string(n) + named.extension().string());
    }
    copyWhole(db.getFilename(), backup);
}

std::vector<std::filesystem::path> removePartialCopies(const std::filesystem::path& saveFolder) {
    std::vector<std::filesystem::path> removed;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(saveFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (!partialName(name)) continue;
        // Only the user's own regular file: a link is not followed, and what another user put
        // there is theirs.
        struct stat info {};
        const std::filesystem::path partial = saveFolder / name;
        if (::lstat(partial.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
        if (::unlink(partial.c_str()) != 0) continue;
        migrationLog()->info("Removed {0}, a copy of the saved data that an earlier start left unfinished",
                             partial.string());
        removed.push_back(partial);
    }
    return removed;
}

void update(SQLite::Database& db, const std::filesystem::path& saveFolder) {
    const int stored = getVersion(db);
    const int newest = getAppVersion();
    if (stored == newest) return;
    if (stored > newest) throw NewerVersionError(stored, newest);

    if (!saveFolder.empty()) keepCopy(db, saveFolder);

    // Each step runs in its own transaction, which also records the step's number: a failing
    // step leaves nothing half done (no half-altered table, no leftover temporary table), and
    // the steps before it stay applied, so the next start goes on from the failed step.
    for (int number = stored + 1; number <= newest; ++number) {
        const auto* step = findStep(number);
        if (!step) throw std::logic_error("no saved-data upgrade step " + std::to_string(number));
        migrationLog()->info("Applying database update: {0}", number);
        SQLite::Transaction transaction(db);
        step->upgrade(db);
        db.exec("PRAGMA user_version = " + std::to_string(number));
        transaction.commit();
    }
}

}  // namespace morvast::db::migration
