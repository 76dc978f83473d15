// The helper that runs a check as another user: a check that throws ends its own process, so
// that only the caller, as itself, goes on past the call; and signals that interrupt the caller
// while it waits lose neither the answer nor the process's end. Needs the test to run as root.

#include "tests/support/asUser.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace altrix::as_user_test {

using test::answerAsUser;
using test::kNobody;

class AsUser : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "Taking another user's numbers needs the test to run as root.";
    }
};

// Whatever the check throws, its process ends: nothing runs after the call but in the caller,
// which is still root and is told that no answer came.
TEST_F(AsUser, ACheckThatThrowsEndsItsOwnProcess) {
    const struct {
        const char* what;
        std::function<std::string()> check;
    } cases[] = {
        {"a standard exception", []() -> std::string { throw std::runtime_error("the check failed"); }},
        {"anything else", []() -> std::string { throw 42; }},
    };
    for (const auto& c : cases) {
        // Each process that goes on past the call says so, with its user, into this pipe.
        int wentOn[2];
        ASSERT_EQ(::pipe(wentOn), 0);
        std::optional<std::string> answer;
        bool threw = false;
        try {
            answer = answerAsUser(kNobody, c.check);
        } catch (...) {
            threw = true;
        }
        const std::string line = std::to_string(::getuid()) + (threw ? " threw\n" : " answered\n");
        EXPECT_EQ(::write(wentOn[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        if (::getuid() != 0) ::_exit(0);  // the other user's process: its line says enough
        ::close(wentOn[1]);
        std::string lines;
        char buffer[256];
        for (ssize_t n; (n = ::read(wentOn[0], buffer, sizeof buffer)) > 0;) lines.append(buffer, static_cast<std::size_t>(n));
        ::close(wentOn[0]);
        EXPECT_EQ(lines, "0 answered\n") << c.what;
        EXPECT_EQ(answer, std::nullopt) << c.what;
    }
}

// Signals the calling thread with SIGUSR1, handled without restarting what it interrupts, every
// millisecond while it lives; after the twentieth it writes a byte into `go`.
class Interruptions {
public:
    explicit Interruptions(int go) {
        goFd_ = go;
        count_ = 0;
        struct sigaction action {};
        action.sa_handler = &Interruptions::onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;
        ::sigaction(SIGUSR1, &action, &previous_);
        const pthread_t target = ::pthread_self();
        sender_ = std::thread([this, target] {
            while (!stop_) {
                ::pthread_kill(target, SIGUSR1);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~Interruptions() {
        stop_ = true;
        sender_.join();
        ::sigaction(SIGUSR1, &previous_, nullptr);
    }
    Interruptions(const Interruptions&) = delete;
    Interruptions& operator=(const Interruptions&) = delete;

private:
    static void onSignal(int) {
        if (++count_ == 20) {
            const char byte = 'g';
            [[maybe_unused]] const ssize_t written = ::write(goFd_, &byte, 1);
        }
    }
    static inline volatile sig_atomic_t count_ = 0;
    static inline int goFd_ = -1;
    struct sigaction previous_ {};
    std::atomic<bool> stop_{false};
    std::thread sender_;
};

// The check waits for the twentieth signal to the caller, so the caller is interrupted while it
// waits: while it reads the answer, or, when the check first closes every file it holds but the
// standard ones (its end of the answer's pipe among them), while it waits for the process to end.
TEST_F(AsUser, SignalsToTheCallerLoseNeitherTheAnswerNorTheEnd) {
    const struct {
        const char* what;
        bool closesItsFiles;
        std::string answer;
    } cases[] = {
        {"the answer read while signals come", false, std::string(1 << 20, 'a') + "end"},
        {"the end waited for while signals come", true, ""},
    };
    for (const auto& c : cases) {
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        std::optional<std::string> answer;
        {
            Interruptions interruptions(go[1]);
            answer = answerAsUser(kNobody, [&] {
                // The caller's end of `go` is the only one left open: a caller gone early ends the wait.
                ::close(go[1]);
                if (c.closesItsFiles) {
                    ::close_range(3, static_cast<unsigned>(go[0]) - 1, 0);
                    ::close_range(static_cast<unsigned>(go[0]) + 1, ~0U, 0);
                }
                char byte = 0;
                while (::read(go[0], &byte, 1) < 0 && errno == EINTR) {
                }
                return c.answer;
            });
        }
        ::close(go[0]);
        ::close(go[1]);
        EXPECT_TRUE(answer == c.answer) << c.what << ": "
                                        << (answer ? std::to_string(answer->size()) + " bytes" : "no answer");
    }
}

}  // namespace altrix::as_user_test
