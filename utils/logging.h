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

// "critical", "error", "warning", "info", "debug" (any case) to their levels; anything else is error.
spdlog::level::level_enum levelFromName(const std::string& name);

}  // namespace altrix::logging
