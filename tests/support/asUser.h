#pragma once
// Runs a check as another user: in a forked process that drops its groups and takes the user's
// group and user numbers (the test must run as root), or in a user namespace of its own, and
// brings back what the check answered. The forked process only ever runs the check: whatever the
// check does, it ends there and never returns into the test program as the other user.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace altrix::test {

inline constexpr uid_t kNobody = 65534;

// What `check` answered in a forked process once `become` (run there first) gave it the
// identity to answer as; none when `become` failed or the process ended other than by answering
// (a check that throws is named on standard error). `meanwhile`, if given, runs in the test's
// process as soon as the child is forked, with its process number.
inline std::optional<std::string> answerInChild(const std::function<bool()>& become,
                                                const std::function<std::string()>& check,
                                                const std::function<void(pid_t)>& meanwhile = {}) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(out[0]);
        if (!become()) ::_exit(2);
        try {
            const std::string answer = check();
            for (std::size_t sent = 0; sent < answer.size();) {
                const ssize_t n = ::write(out[1], answer.data() + sent, answer.size() - sent);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) ::_exit(1);
                sent += static_cast<std::size_t>(n);
            }
            ::_exit(0);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "the check run as user %u threw: %s\n", static_cast<unsigned>(::geteuid()),
                         error.what());
        } catch (...) {
            std::fprintf(stderr, "the check run as user %u threw\n", static_cast<unsigned>(::geteuid()));
        }
        ::_exit(3);
    }
    ::close(out[1]);
    if (meanwhile) meanwhile(child);
    std::string answer;
    char buffer[4096];
    bool readAll = false;
    for (;;) {
        const ssize_t n = ::read(out[0], buffer, sizeof buffer);
        if (n > 0) {
            answer.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            readAll = n == 0;
            break;
        }
    }
    ::close(out[0]);
    int status = 0;
    pid_t ended;
    while ((ended = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
    }
    if (!readAll || ended != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return answer;
}

// Drops root's groups and takes `user` as user and group (a process of root's only).
inline bool becomeUser(uid_t user) { return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0; }

// What `check` answered as `user`; none when the process could not become the user or ended
// other than by answering.
inline std::optional<std::string> answerAsUser(uid_t user, const std::function<std::string()>& check) {
    return answerInChild([user] { return becomeUser(user); }, check);
}

// Makes a user namespace of the process's own that maps one user alone, as `unshare --user
// --map-user=<inside>` makes it: the process's own user and group are `inside` there. Files of
// the users the namespace does not map (root's among them) show there as the kernel's overflow
// user. False where the process could not make the namespace (some systems forbid it).
inline bool enterUserNamespace(uid_t inside) {
    // A process that changed users cannot write its own maps until it may be dumped again.
    ::prctl(PR_SET_DUMPABLE, 1);
    const std::string uidMap = std::to_string(inside) + " " + std::to_string(::geteuid()) + " 1\n";
    const std::string gidMap = std::to_string(inside) + " " + std::to_string(::getegid()) + " 1\n";
    auto write = [](const char* file, const std::string& text) {
        const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        return ::close(fd) == 0 && written;
    };
    return ::unshare(CLONE_NEWUSER) == 0 && write("/proc/self/uid_map", uidMap) &&
           write("/proc/self/setgroups", "deny") && write("/proc/self/gid_map", gidMap);
}

// What `check` answered in a user namespace of its own (`enterUserNamespace(inside)`): a forked
// process that, run by root, first becomes the plain user `plain`, then makes the namespace.
// None where the process could not make the namespace or ended other than by answering.
inline std::optional<std::string> answerInUserNamespace(uid_t plain, uid_t inside,
                                                        const std::function<std::string()>& check) {
    return answerInChild(
        [plain, inside] { return (::geteuid() != 0 || becomeUser(plain)) && enterUserNamespace(inside); }, check);
}

// What `check` answered in a user namespace whose maps of users and groups are written from
// outside, as `newuidmap` writes those of a rootless container (`podman unshare`): a forked
// process becomes the plain user `plain`, makes the namespace and waits; the test's process (run
// as root, the only one allowed to map numbers other than its own) writes `uidMap` and `gidMap`
// (lines of "inside outside count") for it, then it answers. None where the namespace could not
// be made or mapped, or the process ended other than by answering.
inline std::optional<std::string> answerInMappedUserNamespace(uid_t plain, const std::string& uidMap,
                                                              const std::string& gidMap,
                                                              const std::function<std::string()>& check) {
    int ready[2], go[2];
    if (::pipe(ready) != 0) return std::nullopt;
    if (::pipe(go) != 0) {
        ::close(ready[0]);
        ::close(ready[1]);
        return std::nullopt;
    }
    auto become = [&] {
        ::close(ready[0]);
        ::close(go[1]);
        if (!becomeUser(plain)) return false;
        ::prctl(PR_SET_DUMPABLE, 1);
        if (::unshare(CLONE_NEWUSER) != 0) return false;
        const char made = 'm';
        if (::write(ready[1], &made, 1) != 1) return false;
        ::close(ready[1]);
        char mapped = 0;
        return ::read(go[0], &mapped, 1) == 1 && mapped == 'y';
    };
    auto map = [&](pid_t child) {
        ::close(ready[1]);
        ::close(go[0]);
        char made = 0;
        bool done = ::read(ready[0], &made, 1) == 1;
        ::close(ready[0]);
        auto write = [child](const char* file, const std::string& text) {
            const std::string path = "/proc/" + std::to_string(child) + "/" + file;
            const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0) return false;
            const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            return ::close(fd) == 0 && written;
        };
        done = done && write("uid_map", uidMap) && write("gid_map", gidMap);
        const char mapped = done ? 'y' : 'n';
        if (::write(go[1], &mapped, 1) != 1) {
            // The child ended: it answers nothing.
        }
        ::close(go[1]);
    };
    return answerInChild(become, check, map);
}

// Whether a plain user may make a user namespace of its own here.
inline bool userNamespacesAllowed(uid_t plain) {
    return answerInUserNamespace(plain, plain, [] { return std::string("made"); }) == std::optional<std::string>("made");
}

}  // namespace altrix::test
