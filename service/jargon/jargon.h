#pragma once
// Jargon: the short names players use for items ("mwd", "ab", ...). The item search replaces
// each query word that is a known term by an alternation of the texts it stands for.
//
// The terms that come with the program are merged with the user's own file
// `user_jargon.yaml` in the save folder, whose entries replace or add terms. The loader
// reloads the table when that file changes.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace altrix::service::jargon {

// A term's alternatives; none when the file gives the term a null value.
using Alternatives = std::optional<std::vector<std::string>>;
// Term to alternatives, in the order of the files.
using RawJargon = std::vector<std::pair<std::string, Alternatives>>;

// The name of the user's file in the save folder.
inline constexpr const char* USER_JARGON_FILE = "user_jargon.yaml";

// One expansion table.
class Jargon {
public:
    explicit Jargon(RawJargon rawdata);

    // The alternatives of `term` (any letter case); null when it is not a term or has no list.
    const std::vector<std::string>* get(std::string_view term) const;
    const RawJargon& get_rawdata() const { return rawdata_; }
    // The words in order, each known term with alternatives replaced by "(alt1|alt2|...)".
    std::vector<std::string> apply(const std::vector<std::string>& queryWords) const;

private:
    RawJargon rawdata_;
    std::unordered_map<std::string, Alternatives> table_;  // lower-case term
};

// The text of the program's own terms and of the header that opens a new user file.
const std::string& defaultsText();
const std::string& headerText();

// Parses jargon YAML: a mapping from term to a list of texts; an empty document is an empty
// mapping. Throws std::runtime_error for anything else. Entries whose value is neither null
// nor a list of texts are left out and logged.
RawJargon parseJargon(const std::string& yamlText);

// Entries of `user` replace those of `defaults` with the same term; new terms come last.
RawJargon mergeJargon(RawJargon defaults, const RawJargon& user);

class JargonLoader {
public:
    // The loader of the process, reading the user file in the settings store's save folder.
    static JargonLoader& instance();

    // A loader over the given defaults text and user file (none: the defaults alone).
    explicit JargonLoader(std::optional<std::filesystem::path> userFile,
                          const std::string& defaults = defaultsText());

    // The current table, reloaded first when none was loaded yet, when there was no user file
    // at the last load, or when the user file's modification time changed.
    std::shared_ptr<const Jargon> get_jargon();

    // What the player is to be told of a user file the first reading could not use (it is not a
    // file, cannot be read, is larger than `kUserFileLimit` or holds no jargon), once; reads the
    // jargon first when it was not read yet.
    std::optional<std::string> takeNotice();

    // The most of a user file that is read: one larger is left out as unreadable.
    static constexpr std::size_t kUserFileLimit = 4 * 1024 * 1024;

    // Creates the user file with the header and two line breaks when nothing exists there.
    static void init_user_jargon(const std::filesystem::path& jargonPath);

    const std::optional<std::filesystem::path>& userFile() const { return userFile_; }

private:
    void load();
    std::int64_t userFileTime() const;  // 0 when there is no user file

    std::optional<std::filesystem::path> userFile_;
    RawJargon defaults_;  // parsed once
    std::shared_ptr<const Jargon> jargon_;
    std::int64_t loadedTime_ = 0;
    std::optional<std::string> notice_;
    std::mutex mutex_;
};

}  // namespace altrix::service::jargon
