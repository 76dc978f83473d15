#pragma once
// What the process tests of a save folder holding another user's files and links share: the
// owner who runs the program and the other user, handing files to either, and reading what the
// run left behind.

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace altrix::test::another_user {

inline constexpr uid_t kOwner = 4242;    // the save folder's owner, who runs the program
inline constexpr uid_t kNobody = 65534;  // the other user, who left files or links there
inline const std::vector<std::string> kAsOwner{"/usr/bin/setpriv", "--reuid=4242", "--regid=4242",
                                               "--clear-groups"};

inline const std::string kNotes = "the owner's notes, not for altrix\n";
// A key as a key file holds it (32 bytes, URL-safe base64).
inline const std::string kValidKey = "cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=";
inline constexpr int kFits = 12;

inline void writeText(const std::filesystem::path& at, const std::string& text) {
    std::ofstream(at, std::ios::binary) << text;
}

inline void handTo(const std::filesystem::path& path, uid_t user) {
    EXPECT_EQ(::lchown(path.c_str(), user, user), 0) << path;
}

inline void handAllTo(const std::filesystem::path& folder, uid_t user) {
    handTo(folder, user);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) handTo(entry.path(), user);
}

// The fits of a saved-data file, read from a copy of the file alone (SQLite would take a link
// at its journal's name for a journal to roll back).
inline std::size_t fitsIn(const std::filesystem::path& savedData) {
    const std::filesystem::path copy = savedData.parent_path().parent_path() / "saved-data-read-by-the-test.db";
    std::filesystem::copy_file(savedData, copy, std::filesystem::copy_options::overwrite_existing);
    SQLite::Database db(copy.string(), SQLite::OPEN_READONLY);
    return static_cast<std::size_t>(db.execAndGet("SELECT count(*) FROM fits").getInt64());
}

inline std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}


// Whether a notice tells the player to remove the file (or folder) it names.
inline bool toldToRemove(const std::string& notice) {
    return notice.find("Remove it") != std::string::npos || notice.find("; remove it") != std::string::npos;
}

// The fits of a saved-data file as SQLite reads it with what stands beside it (a journal is
// rolled back): their names by identifier; empty when it cannot be read.
inline std::map<int, std::string> fitNames(const std::filesystem::path& savedData) {
    std::map<int, std::string> names;
    try {
        SQLite::Database db(savedData.string(), SQLite::OPEN_READWRITE);
        if (db.execAndGet("PRAGMA integrity_check").getString() != "ok") return {};
        SQLite::Statement query(db, "SELECT ID, name FROM fits");
        while (query.executeStep()) names[query.getColumn(0).getInt()] = query.getColumn(1).getString();
    } catch (const SQLite::Exception&) {
        return {};
    }
    return names;
}

// The names a saved-data file of `fits` fits was written with.
inline std::map<int, std::string> writtenNames(int fits) {
    std::map<int, std::string> names;
    for (int id = 1; id <= fits; ++id) names[id] = "Rifter " + std::to_string(id);
    return names;
}

}  // namespace altrix::test::another_user
