#pragma once
// A program started as a process of its own, for tests of what a whole process does: its
// standard output and error are collected, and its end (status or signal) is reported.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace altrix::test {

struct ProcessEnd {
    bool timedOut = false;    // killed by the test after the time allowed
    std::optional<int> exitStatus;  // set when the process exited
    std::optional<int> signal;      // set when a signal ended it
    bool coreDumped = false;
    std::string out;
    std::string err;
    std::string describe() const;
};

class ChildProcess {
public:
    // Starts `argv[0]` (a path) with the arguments; `env` entries are set (an empty value
    // removes the variable) on top of this process's environment. The child starts with the
    // default action for every signal but the `ignored` ones, as a shell starts a program,
    // whatever this process was given (a shell that runs the tests in the background has them
    // ignore SIGINT; a test may ignore SIGXFSZ).
    explicit ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                          const std::vector<int>& ignored = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Collects output until standard output holds `text`; false at the end of the output or
    // when the time runs out.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    // What standard output held so far.
    const std::string& output() const { return end_.out; }
    // Sends the signal to the process (while it runs).
    void sendSignal(int signal);
    // The process identifier (that of the program a wrapper such as setpriv runs in its place).
    pid_t pid() const { return pid_; }
    // Waits until the process has used no processor time for `quiet` (its event loop has
    // nothing to do); false when that did not come within `timeout` or the process ended.
    bool waitUntilIdle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout);
    // Waits until the process has stopped (on SIGSTOP, which it may send itself); false when
    // that did not come within `timeout` or the process ended.
    bool waitUntilStopped(std::chrono::milliseconds timeout);
    // Waits for the end, killing the process when it outlives the time allowed.
    ProcessEnd wait(std::chrono::milliseconds timeout);

private:
    // Reads what is there within the time; false when both pipes are closed.
    bool readSome(std::chrono::milliseconds timeout);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    ProcessEnd end_;
    bool finished_ = false;
};

}  // namespace altrix::test
