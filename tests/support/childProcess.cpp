#include "tests/support/childProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace altrix::test {

std::string ProcessEnd::describe() const {
    std::string text;
    if (timedOut) text += "timed out; ";
    if (exitStatus) text += "exit status " + std::to_string(*exitStatus) + "; ";
    if (signal) text += "signal " + std::to_string(*signal) + (coreDumped ? " (core)" : "") + "; ";
    return text + "stdout:\n" + out + "\nstderr:\n" + err;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           const std::vector<int>& ignored) {
    int out[2], err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    // Everything the child needs is prepared before the fork: after it, only exec-safe calls.
    // A test program started as a child runs the tests its own filter names, not a shard of them.
    const std::set<std::string> notInherited{"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_SHARD_STATUS_FILE"};
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        if (!env.count(name) && !notInherited.count(name)) environment.push_back(entry);
    }
    for (const auto& [name, value] : env)
        if (!value.empty()) environment.push_back(name + "=" + value);
    std::vector<char*> args, envp;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const auto& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);

    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        // Every signal at its default, as a shell starts a program: an ignore this process was
        // given (SIGINT in the background, SIGXFSZ or SIGPIPE from its starter) is not passed on.
        for (int number = 1; number < NSIG; ++number)
            if (number != SIGKILL && number != SIGSTOP) ::signal(number, SIG_DFL);
        for (const int number : ignored) ::signal(number, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    outFd_ = out[0];
    errFd_ = err[0];
}

ChildProcess::~ChildProcess() {
    if (!finished_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

bool ChildProcess::readSome(std::chrono::milliseconds timeout) {
    pollfd fds[2];
    int count = 0;
    std::string* targets[2];
    int* owners[2];
    for (auto [fd, target] : {std::pair{&outFd_, &end_.out}, std::pair{&errFd_, &end_.err}}) {
        if (*fd < 0) continue;
        fds[count] = {*fd, POLLIN, 0};
        targets[count] = target;
        owners[count] = fd;
        ++count;
    }
    if (count == 0) return false;
    if (poll(fds, count, static_cast<int>(timeout.count())) <= 0) return true;
    for (int i = 0; i < count; ++i) {
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buffer[4096];
        ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
        if (n > 0) {
            targets[i]->append(buffer, static_cast<std::size_t>(n));
        } else {
            ::close(*owners[i]);
            *owners[i] = -1;
        }
    }
    return true;
}

bool ChildProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (end_.out.find(text) == std::string::npos) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readSome(std::min(left, std::chrono::milliseconds(50)))) break;
    }
    return end_.out.find(text) != std::string::npos;
}

void ChildProcess::sendSignal(int signal) {
    if (!finished_ && pid_ > 0) kill(pid_, signal);
}

namespace {

// The fields of the process's /proc stat after the command name (in parentheses, which may
// hold blanks): the state is the first, user and system time the 12th and 13th. None once the
// process is gone or a zombie.
std::optional<std::vector<std::string>> statFields(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream in(text.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; fields.size() < 13 && in >> field;) fields.push_back(field);
    if (fields.size() < 13 || fields[0] == "Z" || fields[0] == "X") return std::nullopt;
    return fields;
}

// The processor time the process used so far, in clock ticks (user and system); none once it
// is gone.
std::optional<unsigned long long> processorTicks(pid_t pid) {
    const auto fields = statFields(pid);
    if (!fields) return std::nullopt;
    return std::stoull((*fields)[11]) + std::stoull((*fields)[12]);
}

}  // namespace

bool ChildProcess::waitUntilIdle(std::chrono::milliseconds quiet, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    auto last = processorTicks(pid_);
    auto since = std::chrono::steady_clock::now();
    while (last && std::chrono::steady_clock::now() < end) {
        if (!readSome(std::chrono::milliseconds(100))) usleep(100000);
        const auto now = processorTicks(pid_);
        if (now != last) {
            last = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since >= quiet) {
            return true;
        }
    }
    return false;
}

bool ChildProcess::waitUntilStopped(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        const auto fields = statFields(pid_);
        if (!fields) return false;
        if ((*fields)[0] == "T") return true;
        if (!readSome(std::chrono::milliseconds(20))) usleep(20000);
    }
    return false;
}

ProcessEnd ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (finished_) return end_;
    const auto end = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    for (;;) {
        pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_) break;
        if (std::chrono::steady_clock::now() >= end) {
            end_.timedOut = true;
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
            break;
        }
        if (!readSome(std::chrono::milliseconds(10))) usleep(10000);
    }
    finished_ = true;
    // What is left in the pipes (a process the child started may hold them open: bounded).
    const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < drained && readSome(std::chrono::milliseconds(50))) {
    }
    if (WIFEXITED(status)) end_.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) {
        end_.signal = WTERMSIG(status);
        end_.coreDumped = WCOREDUMP(status);
    }
    return end_;
}

}  // namespace altrix::test
