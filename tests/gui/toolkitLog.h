#pragma once
// What the native toolkit reports as faults (its critical messages and warnings, the
// "Gtk-CRITICAL" and "Gtk-WARNING" lines it writes to standard error), collected while a
// ToolkitLog lives. The toolkit writes them by more than one road (a failed check through its
// log handlers, a warning straight to its log writer), so the log watches where they all end:
// standard error goes through a pipe whose reader passes every line on to the real standard
// error and keeps the toolkit's fault lines.

#include "tests/support/waits.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace altrix::test {

class ToolkitLog {
public:
    ToolkitLog() {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        flushStandardError();
        original_ = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        if (original_ < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
            close(ends[0]);
            close(ends[1]);
            if (original_ >= 0) close(original_);
            original_ = -1;
            return;
        }
        close(ends[1]);
        reader_ = std::thread([this, in = ends[0]] { read(in); });
    }
    ~ToolkitLog() {
        if (original_ < 0) return;
        flushStandardError();
        dup2(original_, STDERR_FILENO);  // closes the pipe's last writing end: the reader sees its end
        reader_.join();
        close(original_);
    }
    ToolkitLog(const ToolkitLog&) = delete;
    ToolkitLog& operator=(const ToolkitLog&) = delete;

    // Whether standard error could be watched at all.
    bool watching() const { return original_ >= 0; }
    // Each fault line the toolkit wrote so far, as it wrote it.
    std::vector<std::string> faults() {
        catchUp();
        std::lock_guard lock(mutex_);
        return faults_;
    }
    void clear() {
        catchUp();
        std::lock_guard lock(mutex_);
        faults_.clear();
    }

private:
    static constexpr const char* kMark = "\x1etoolkit-log-mark";

    static void flushStandardError() {
        std::cerr.flush();
        std::fflush(stderr);
    }

    // Waits until the reader has passed on everything written to standard error before now.
    void catchUp() {
        if (original_ < 0) return;
        flushStandardError();
        const int mark = ++marksWritten_;
        const std::string line = std::string(kMark) + "\n";
        if (write(STDERR_FILENO, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return;
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, kWaitLimit, [&] { return marksRead_ >= mark; });
    }

    void read(int in) {
        static const std::regex fault(R"((Gtk|Gdk|GLib-GObject)-(CRITICAL|WARNING) \*\*)");
        std::string pending;
        char buffer[4096];
        for (ssize_t got; (got = ::read(in, buffer, sizeof buffer)) != 0;) {
            if (got < 0) {
                if (errno == EINTR) continue;
                break;
            }
            pending.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
                take(pending.substr(0, end), fault);
        }
        if (!pending.empty()) pass(pending);
        close(in);
    }

    void take(const std::string& line, const std::regex& fault) {
        std::lock_guard lock(mutex_);
        if (line == kMark) {
            ++marksRead_;
            changed_.notify_all();
            return;
        }
        pass(line + "\n");
        if (std::regex_search(line, fault)) faults_.push_back(line);
    }

    void pass(const std::string& text) const {
        for (size_t sent = 0; sent < text.size();) {
            const ssize_t put = write(original_, text.data() + sent, text.size() - sent);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return;
            sent += static_cast<size_t>(put);
        }
    }

    int original_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int marksWritten_ = 0;
    int marksRead_ = 0;
    std::vector<std::string> faults_;
};

}  // namespace altrix::test
