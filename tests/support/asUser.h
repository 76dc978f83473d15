#pragma once
// Runs a check as another user: in a forked process that drops its groups and takes the user's
// group and user numbers (the test must run as root), and brings back what the check answered.
// The forked process only ever runs the check: whatever the check does, it ends there and never
// returns into the test program as the other user.

#include <grp.h>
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

// What `check` answered as `user`; none when the process could not become the user or ended
// other than by answering (a check that throws is named on standard error).
inline std::optional<std::string> answerAsUser(uid_t user, const std::function<std::string()>& check) {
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
        if (::setgroups(0, nullptr) != 0 || ::setgid(user) != 0 || ::setuid(user) != 0) ::_exit(2);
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
            std::fprintf(stderr, "the check run as user %u threw: %s\n", static_cast<unsigned>(user), error.what());
        } catch (...) {
            std::fprintf(stderr, "the check run as user %u threw\n", static_cast<unsigned>(user));
        }
        ::_exit(3);
    }
    ::close(out[1]);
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

}  // namespace altrix::test
