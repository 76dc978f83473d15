#pragma once
// The real-data tests that go through the services: the settings (saved in the test's folder),
// the market and the fit service are built afresh over the real game data for each test.

#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"
#include "tests/realdata/realGameData.h"

namespace altrix::test {

class RealServicesTest : public RealGameDataTest {
protected:
    void SetUp() override {
        RealGameDataTest::SetUp();
        if (!opened()) return;
        service::SettingsProvider::resetForTests();
        service::SettingsProvider::setSaveFolder(savedDir());
        service::Market::resetForTests();
        service::Fit::resetForTests();
    }
    void TearDown() override {
        if (opened()) {
            service::Fit::resetForTests();
            service::Market::resetForTests();
            service::SettingsProvider::resetForTests();
        }
        RealGameDataTest::TearDown();
    }
};

}  // namespace altrix::test
