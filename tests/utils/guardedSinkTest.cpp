// A log sink that fails (a full disk under the log file) costs its own records only: the sink
// beside it gets every record, the failure is told once on standard error, and the failing
// sink gets records again once it can write.

#include "utils/logging.h"

#include <gtest/gtest.h>

#include <spdlog/logger.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/sinks/dist_sink.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Keeps the text of every record it gets.
class Collecting : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::string> texts;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        texts.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
};

// Fails every record and every flush while `failing` holds, else counts what it gets.
class Failing : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::atomic<bool> failing{true};
    int written = 0;

protected:
    void sink_it_(const spdlog::details::log_msg&) override {
        if (failing) throw spdlog::spdlog_ex("Failed writing to file: No space left on device");
        ++written;
    }
    void flush_() override {
        if (failing) throw std::runtime_error("flush failed");
    }
};

struct BrokenSink {
    const char* name;
    std::function<std::shared_ptr<spdlog::sinks::sink>()> make;
};

TEST(GuardedSink, AFailingSinkNeverSilencesTheSinkBesideIt) {
    const std::vector<BrokenSink> cases{
        {"a sink that throws", [] { return std::make_shared<Failing>(); }},
        // Records longer than the file's buffer, so that the write itself fails.
        {"a file on a full device", [] {
             return std::make_shared<spdlog::sinks::basic_file_sink_mt>("/dev/full", false);
         }},
    };
    for (const auto& broken : cases) {
        SCOPED_TRACE(broken.name);
        if (std::string(broken.name) == "a file on a full device" && !std::filesystem::exists("/dev/full")) continue;
        auto beside = std::make_shared<Collecting>();
        auto stack = std::make_shared<spdlog::sinks::dist_sink_mt>();
        stack->add_sink(altrix::logging::guarded(broken.make(), "the test log"));
        stack->add_sink(beside);
        spdlog::logger logger("guarded-test", stack);
        // A failure the logger itself met would be told here: none may reach it.
        std::atomic<int> loggerErrors{0};
        logger.set_error_handler([&](const std::string&) { ++loggerErrors; });

        testing::internal::CaptureStderr();
        const std::string longText(64 * 1024, 'x');
        for (int i = 0; i < 3; ++i) {
            logger.error("record {} {}", i, longText);
            logger.flush();
        }
        const std::string told = testing::internal::GetCapturedStderr();

        ASSERT_EQ(beside->texts.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(beside->texts[i].rfind("record " + std::to_string(i), 0), 0u);
        EXPECT_EQ(loggerErrors, 0);
        const std::string notice = "altrix: cannot write the test log";
        ASSERT_NE(told.find(notice), std::string::npos) << told;
        EXPECT_EQ(told.find(notice, told.find(notice) + 1), std::string::npos) << "told more than once:\n" << told;
    }
}

TEST(GuardedSink, TheSinkGetsRecordsAgainOnceItCanWrite) {
    auto failing = std::make_shared<Failing>();
    spdlog::logger logger("guarded-resume-test", altrix::logging::guarded(failing, "the test log"));
    testing::internal::CaptureStderr();
    logger.warn("lost");
    failing->failing = false;
    logger.warn("kept");
    logger.warn("kept too");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(failing->written, 2);
}

TEST(GuardedSink, TheWrappedSinksOwnLevelStillHolds) {
    auto target = std::make_shared<Collecting>();
    target->set_level(spdlog::level::warn);
    spdlog::logger logger("guarded-level-test", altrix::logging::guarded(target, "the test log"));
    logger.info("below");
    logger.warn("at");
    ASSERT_EQ(target->texts.size(), 1u);
    EXPECT_EQ(target->texts[0], "at");
}

}  // namespace
