#pragma once
// Records what the calling thread logs (and the workers it starts, which take its logging
// set-up) while it lives. Reading is safe while other threads still log.

#include "utils/logging.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include <memory>
#include <mutex>
#include <string>

namespace altrix::test {

class LogCapture {
public:
    LogCapture() : sink_(std::make_shared<Sink>()), binding_(std::make_shared<logging::Setup>(logging::Setup{sink_})) {}

    std::string text() const { return sink_->text(); }
    void clear() { sink_->clear(); }
    // How often `needle` was logged.
    int count(const std::string& needle) const {
        const std::string all = text();
        int n = 0;
        for (auto pos = all.find(needle); pos != std::string::npos; pos = all.find(needle, pos + needle.size())) ++n;
        return n;
    }

private:
    class Sink : public spdlog::sinks::base_sink<std::mutex> {
    public:
        std::string text() {
            std::lock_guard lock(mutex_);
            return text_;
        }
        void clear() {
            std::lock_guard lock(mutex_);
            text_.clear();
        }

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            spdlog::memory_buf_t formatted;
            formatter_->format(msg, formatted);
            text_.append(formatted.data(), formatted.size());
        }
        void flush_() override {}

    private:
        std::string text_;
    };

    std::shared_ptr<Sink> sink_;
    logging::ScopedBinding binding_;
};

}  // namespace altrix::test
