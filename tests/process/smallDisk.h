#pragma once
// A small file system of the program's own for process tests of a full disk: a tmpfs mounted
// in a user and mount namespace of the program's own, which no other process sees. The program
// runs as the plain user again inside a namespace of its own; the test reaches its files
// through the program's own view of them (/proc/<pid>/root).

#include "tests/support/childProcess.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace altrix::test {

// The user the program runs as, by number: "nobody" when the tests run as root.
inline std::pair<unsigned, unsigned> plainUser() {
    if (::geteuid() == 0) return {65534, 65534};
    return {::geteuid(), ::getegid()};
}

// How the small disk is set up beyond its size.
struct SmallDiskSetUp {
    // The folder whose content the disk holds from the start (modes kept; it must be readable
    // by the plain user); none: the disk starts empty.
    std::optional<std::filesystem::path> filledFrom;
    // More tmpfs options: "nr_inodes=1" leaves no file entry beside the top folder's own.
    std::string options;
    // A file "filler" then takes all the room left.
    bool filled = false;
};

// A wrapper that runs the program (as `user`) with `folder` on a small file system of its own
// of `size` (as mount takes it: "64k"), set up as `setUp` says. A wrapper that could not set the
// disk up ends with status 97.
inline std::vector<std::string> onASmallDisk(std::vector<std::string> user, const std::filesystem::path& folder,
                                             const std::string& size, const SmallDiskSetUp& setUp) {
    const auto [uid, gid] = plainUser();
    const std::vector<std::string> rest{
        "/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
        "mount -t tmpfs -o size=\"$4\",mode=0700\"$6\" altrix-small \"$1\" || exit 97\n"
        "[ -z \"$5\" ] || cp -pR \"$5/.\" \"$1\" || exit 97\n"
        "[ -z \"$7\" ] || { dd if=/dev/zero of=\"$1/filler\" bs=1k >/dev/null 2>&1; [ -s \"$1/filler\" ] || exit 97; }\n"
        "u=$2; g=$3; shift 7\n"
        "exec /usr/bin/unshare --user --map-user=\"$u\" --map-group=\"$g\" \"$@\"\n",
        "sh", folder.string(), std::to_string(uid), std::to_string(gid), size,
        setUp.filledFrom ? setUp.filledFrom->string() : std::string(),
        setUp.options.empty() ? std::string() : "," + setUp.options, setUp.filled ? "fill" : ""};
    user.insert(user.end(), rest.begin(), rest.end());
    return user;
}

// The same, holding a copy of what the folder `filledFrom` holds when given.
inline std::vector<std::string> onASmallDisk(std::vector<std::string> user, const std::filesystem::path& folder,
                                             const std::string& size,
                                             const std::optional<std::filesystem::path>& filledFrom = std::nullopt) {
    return onASmallDisk(std::move(user), folder, size, SmallDiskSetUp{filledFrom, {}, false});
}

// The path as the running program `program` sees it, on its own file systems.
inline std::filesystem::path seenBy(pid_t program, const std::filesystem::path& path) {
    return std::filesystem::path("/proc") / std::to_string(program) / "root" / path.relative_path();
}

// Whether the plain user (`user`, the wrapper that runs as that user) may make a user and mount
// namespace of its own (some containers and kernels forbid it).
inline bool namespacesWork(const std::vector<std::string>& user) {
    using namespace std::chrono_literals;
    if (!std::filesystem::exists("/usr/bin/unshare")) return false;
    std::vector<std::string> argv = user;
    argv.insert(argv.end(), {"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/true"});
    return ChildProcess(argv).wait(30s).exitStatus == std::optional<int>(0);
}

}  // namespace altrix::test
