#pragma once
// The base of the graph tests on the real game data: the game database opened (or the test
// skipped) and every graph option back at its default before each test.

#include "service/settings.h"
#include "tests/realdata/realGameData.h"

#include <nlohmann/json.hpp>

namespace altrix::test {

class GraphRealDataTest : public RealGameDataTest {
protected:
    void SetUp() override {
        RealGameDataTest::SetUp();
        if (IsSkipped()) return;
        auto& settings = service::GraphSettings::getInstance();
        for (const auto& [key, value] : service::GraphSettings::defaults().items()) settings.set(key, value);
    }
};

}  // namespace altrix::test
