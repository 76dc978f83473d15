// A record reaches the set-up bound to its thread only at a level the set-up's top handler
// takes: a console that takes errors alone (the log without a file, outside debug mode) gets
// no records of information.

#include "utils/logging.h"

#include <gtest/gtest.h>
#include <spdlog/logger.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <memory>
#include <string>
#include <vector>

namespace altrix::logging {
namespace bound_level_test {

TEST(BoundSetUp, TakesOnlyTheLevelsOfItsTopHandler) {
    auto errorsOnly = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(10);
    errorsOnly->set_level(spdlog::level::err);
    ScopedBinding binding(std::make_shared<const logging::Setup>(logging::Setup{errorsOnly}));
    auto log = get("boundLevelTest");
    log->info("an information");
    log->warn("a warning");
    log->error("an error");
    const std::vector<std::string> taken = errorsOnly->last_formatted();
    ASSERT_EQ(taken.size(), 1u);
    EXPECT_NE(taken[0].find("an error"), std::string::npos) << taken[0];
}

}  // namespace bound_level_test
}  // namespace altrix::logging
