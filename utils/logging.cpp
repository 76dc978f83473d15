/*
 * Gives out named spdlog loggers that share one sink, which passes each record to the set-up bound
 * to the writing thread. The binding is a thread-local pointer, so one logger can write to
 * different places from different threads, and a record logged on an unbound thread is dropped.
 * Records given to `logOnceBound` on an unbound thread wait in a shared list until some thread
 * calls `bind` with a set-up. A separate wrapper sink keeps the exceptions of its target away from
 * the sinks beside it.
 */
#include "utils/logging.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <array>
#include <cctype>
#include <mutex>
#include <utility>
#include <vector>

namespace altrix::logging {
namespace {

thread_local std::shared_ptr<const Setup> threadSetup;

// Hands each record to the set-up bound to the thread that wrote it.
class ThreadBoundSink final : public spdlog::sinks::sink {
public:
    // The loggers made in `get` are synchronous, so this runs on the writing thread and
    // `threadSetup` is that thread's own. The local copy of the pointer keeps the set-up alive
    // during the write.
    void log(const spdlog::details::log_msg& msg) override {
        // At the levels the top handler takes (the console alone takes errors only, outside
        // debug mode).
        if (auto setup = threadSetup; setup && setup->top && setup->top->should_log(msg.level)) setup->top->log(msg);
    }
    void flush() override {
        if (auto setup = threadSetup; setup && setup->top) setup->top->flush();
    }
    // Does nothing, since records are passed on unformatted and the bound sinks do the formatting.
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
};

std::shared_ptr<ThreadBoundSink> sharedSink() {
    static auto sink = std::make_shared<ThreadBoundSink>();
    return sink;
}

// Catches what the wrapped sink throws, so that neither the sinks beside it nor the logger's
// own error handling (which would stop the record there) see it.
class GuardedSink final : public spdlog::sinks::sink {
public:
    GuardedSink(std::shared_ptr<spdlog::sinks::sink> target, std::string what)
        : target_(std::move(target)), what_(std::move(what)) {}
    void log(const spdlog::details::log_msg& msg) override {
        // Callers test the level of this wrapper, not that of the target, so the target's own
        // threshold has to be applied here.
        if (!target_->should_log(msg.level)) return;
        try {
            target_->log(msg);
        } catch (const std::exception& e) {
            failed(e.what());
        } catch (...) {
            failed("unknown error");
        }
    }
    void flush() override {
        try {
            target_->flush();
        } catch (const std::exception& e) {
            failed(e.what());
        } catch (...) {
            failed("unknown error");
        }
    }
    void set_pattern(const std::string& pattern) override { target_->set_pattern(pattern); }
    void set_formatter(std::unique_ptr<spdlog::formatter> formatter) override {
        target_->set_formatter(std::move(formatter));
    }

private:
    void failed(const char* error) {
        // The flag is not set back after a success, so a second breakdown goes untold.
        if (told_.exchange(true)) return;
        std::fprintf(stderr, "altrix: cannot write %s (%s); its records are lost until it can be written again, "
                             "the other logs go on.\n", what_.c_str(), error);
        std::fflush(stderr);
    }

    std::shared_ptr<spdlog::sinks::sink> target_;
    std::string what_;
    std::atomic<bool> told_{false};
};

std::mutex registryMutex;

struct HeldRecord {
    std::string logger;
    spdlog::level::level_enum level;
    std::string text;
};
std::mutex heldMutex;
std::vector<HeldRecord> heldRecords;

}  // namespace

std::shared_ptr<spdlog::logger> get(const std::string& name) {
    std::lock_guard lock(registryMutex);
    // Look-up and registration happen under one lock: two threads could otherwise both miss a new
    // name, and spdlog throws when a name is registered twice.
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, sharedSink());
    // Lets every level through, leaving the choice to the set-up bound to the thread.
    logger->set_level(spdlog::level::trace);
    logger->flush_on(spdlog::level::err);
    spdlog::register_logger(logger);
    return logger;
}

std::shared_ptr<spdlog::sinks::sink> guarded(std::shared_ptr<spdlog::sinks::sink> sink, std::string what) {
    return std::make_shared<GuardedSink>(std::move(sink), std::move(what));
}

bool enabled(spdlog::level::level_enum level) {
    const Setup* setup = threadSetup.get();
    return setup && setup->top && setup->top->should_log(level);
}

void bind(std::shared_ptr<const Setup> setup) {
    threadSetup = std::move(setup);
    // Unbinding leaves the held records waiting for a later `bind`.
    if (!threadSetup) return;
    std::vector<HeldRecord> held;
    {
        std::lock_guard lock(heldMutex);
        // Taken out under the lock and written after it, so each held record is written once and
        // other threads do not wait while the sinks write.
        held.swap(heldRecords);
    }
    for (const auto& record : held) get(record.logger)->log(record.level, record.text);
}

void logOnceBound(const std::string& name, spdlog::level::level_enum level, const std::string& text) {
    if (threadSetup) {
        get(name)->log(level, text);
        return;
    }
    std::lock_guard lock(heldMutex);
    heldRecords.push_back({name, level, text});
}

std::shared_ptr<const Setup> bound() { return threadSetup; }

// Sets the pointer itself instead of calling `bind`, so records held by `logOnceBound` stay held.
ScopedBinding::ScopedBinding(std::shared_ptr<const Setup> setup) : previous_(threadSetup) {
    threadSetup = std::move(setup);
}

// Must run on the thread that made the guard, and nested guards must end in reverse order, or the
// wrong set-up is put back.
ScopedBinding::~ScopedBinding() { threadSetup = std::move(previous_); }

spdlog::level::level_enum levelFromName(const std::string& name) {
    std::string lower(name);
    // `std::tolower` is undefined for negative values, hence the unsigned parameter.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static const std::array<std::pair<const char*, spdlog::level::level_enum>, 5> map{{
        {"critical", spdlog::level::critical},
        {"error", spdlog::level::err},
        {"warning", spdlog::level::warn},
        {"info", spdlog::level::info},
        {"debug", spdlog::level::debug},
    }};
    // "Warning" is lowered and matches; "warn" is not in the table and gives the error level.
    for (const auto& [key, level] : map)
        if (lower == key) return level;
    return spdlog::level::err;
}

}  // namespace altrix::logging
