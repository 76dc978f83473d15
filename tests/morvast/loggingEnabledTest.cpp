// Whether a record of a level goes anywhere follows the logging set-up bound to the calling
// thread, so that costly log text is built only when it is taken.

#include "utils/logging.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/null_sink.h>

#include <memory>
#include <thread>

namespace {

using altrix::logging::enabled;
using altrix::logging::ScopedBinding;
using altrix::logging::Setup;
namespace level = spdlog::level;

std::shared_ptr<const Setup> setupAt(level::level_enum lowest) {
    auto sink = std::make_shared<spdlog::sinks::null_sink_mt>();
    sink->set_level(lowest);
    return std::make_shared<const Setup>(Setup{sink});
}

TEST(LoggingEnabled, FollowsTheLevelOfTheCallingThreadsSetUp) {
    {
        ScopedBinding none(nullptr);
        EXPECT_FALSE(enabled(level::critical)) << "a thread without a set-up logs nothing";
    }
    {
        ScopedBinding warnings(setupAt(level::warn));
        EXPECT_FALSE(enabled(level::debug));
        EXPECT_FALSE(enabled(level::info));
        EXPECT_TRUE(enabled(level::warn));
        EXPECT_TRUE(enabled(level::err));
        // Another thread has its own (here: none).
        bool elsewhere = true;
        std::thread([&elsewhere] { elsewhere = enabled(level::err); }).join();
        EXPECT_FALSE(elsewhere);
    }
    {
        ScopedBinding everything(setupAt(level::trace));
        EXPECT_TRUE(enabled(level::debug));
    }
    ScopedBinding emptyStack{std::make_shared<const altrix::logging::Setup>()};
    EXPECT_FALSE(enabled(level::critical)) << "a set-up without handlers takes nothing";
}

}  // namespace
