#pragma once
// Named loggers and per-thread logging set-ups.
//
// Every module asks for its own named logger. A record reaches the log only when the
// thread that writes it has bound a logging set-up (start-up binds it on the main
// thread; worker threads that should log bind it themselves). Records of threads that
// never bind one go nowhere.

#include <spdlog/common.h>

#include <memory>
#include <string>

namespace spdlog {
class logger;
namespace sinks { class sink; }
}  // namespace spdlog

namespace altrix::logging {

// The sink stack that records of bound threads are handed to.
struct Setup {
    std::shared_ptr<spdlog::sinks::sink> top;
};

// The named logger `name`, created on first use; every logger sees every level.
std::shared_ptr<spdlog::logger> get(const std::string& name);

// Whether a record of `level` written by the calling thread goes anywhere: the thread has a
// set-up bound whose top handler takes that level. Test it before building log text that costs
// (descriptions of fits, items, effects) on paths that run often.
bool enabled(spdlog::level::level_enum level);

// Binds `setup` to the calling thread (null unbinds it). Records held by `logOnceBound` are
// written now, through the newly bound set-up.
void bind(std::shared_ptr<const Setup> setup);

// Logs the record now when the calling thread has a set-up bound; otherwise holds it until a
// thread binds one (for what start-up meets before its logging exists).
void logOnceBound(const std::string& name, spdlog::level::level_enum level, const std::string& text);

// The set-up bound to the calling thread, or null.
std::shared_ptr<const Setup> bound();

// Binds a set-up for the life of the guard, restoring the previous one afterwards.
class ScopedBinding {
public:
    explicit ScopedBinding(std::shared_ptr<const Setup> setup);
    ~ScopedBinding();
    ScopedBinding(const ScopedBinding&) = delete;
    ScopedBinding& operator=(const ScopedBinding&) = delete;

private:
    std::shared_ptr<const Setup> previous_;
};

// A sink whose failures stay its own: a record it cannot write (a full disk, a log file that
// is gone) is lost to it alone, the sinks beside it still get every record, and the first
// failure is told once on standard error (naming `what`, e.g. the log file). Records are
// tried again, so the sink resumes once writing works again.
std::shared_ptr<spdlog::sinks::sink> guarded(std::shared_ptr<spdlog::sinks::sink> sink, std::string what);

// "critical", "error", "warning", "info", "debug" (any case) to their levels; anything else is error.
spdlog::level::level_enum levelFromName(const std::string& name);

}  // namespace altrix::logging
