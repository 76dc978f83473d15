#pragma once
// Mounts of a process's own, for tests that need a small or read-only file system: as root, or
// as root of a user namespace of its own where the system allows one.

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace altrix::test {

// Gives the calling process a mount namespace of its own (in a user namespace of its own when
// it is not root), whose mounts no other process sees; false where the system forbids it.
// Meant for a forked process: its user is root inside the namespace from then on.
inline bool ownMounts() {
    if (::unshare(CLONE_NEWNS) != 0) {
        const uid_t uid = ::geteuid();
        const gid_t gid = ::getegid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        auto put = [](const char* path, const std::string& text) {
            std::ofstream out(path);
            out << text;
            out.close();
            return !out.fail();
        };
        if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
            !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
            return false;
    }
    return ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

}  // namespace altrix::test
