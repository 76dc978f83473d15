#pragma once
// What a folder holds, to compare before and after: every entry (the folder itself as ".")
// with its owner and mode, a link with where it leads, a file with its size and a digest of its
// bytes (so that a failure names what changed without printing whole files).

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

namespace altrix::test {

inline std::map<std::string, std::string> entriesOf(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> entries;
    auto add = [&](const fs::path& path) {
        struct stat info {};
        if (::lstat(path.c_str(), &info) != 0) return;
        std::string& entry = entries[fs::relative(path, folder).string()];
        entry = "owner " + std::to_string(info.st_uid) + ", mode " + std::to_string(info.st_mode);
        if (S_ISLNK(info.st_mode)) entry += ", to " + fs::read_symlink(path).string();
        if (S_ISREG(info.st_mode)) {
            std::ifstream in(path, std::ios::binary);
            const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            entry += ", " + std::to_string(bytes.size()) + " bytes, digest " +
                     std::to_string(std::hash<std::string>{}(bytes));
        }
    };
    add(folder);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) add(entry.path());
    return entries;
}

}  // namespace altrix::test
