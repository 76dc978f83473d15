#pragma once
// A fresh saved-data file over the fit commands' own game data
// (tests/fixtures/gamedata/fitCommands.json), with the fit and market services reset, a bridge
// that records FitChanged events, and a capture of what the thread logs.

#include "gui/fitCommands/command.h"
#include "morvast/db/db.h"
#include "morvast/saveddata/effectCarrier.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"
#include "tests/gui/fitCommands/recordingBridge.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/logCapture.h"
#include "tests/support/testPaths.h"
#include "utils/logging.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>

namespace altrix::test {

namespace cmdfixture {
constexpr int kFrigate = 9001;  // 2 high, 2 medium, 1 low, 2 subsystem slots; 20 drone bandwidth
constexpr int kCarrier = 9002;  // 2 fighter tubes; 2 light and 1 support squadron
constexpr int kAutoCannon = 9101;
constexpr int kAutoCannonII = 9102;
constexpr int kScatterCannon = 9103;  // same group and market group, one effect more
constexpr int kLargeCannon = 9111;    // charge size 2: cannot take kEmpS; capacity 2
constexpr int kLongCannon = 9112;     // capacity 2: holds 200 of kEmpS
constexpr int kShieldBooster = 9104;  // active, can overheat
constexpr int kBlockedBooster = 9105; // activationBlocked 1
constexpr int kDamageControl = 9106;  // passive, low slot
constexpr int kSubsystemA = 9107;     // subsystem slot 125
constexpr int kSubsystemB = 9108;     // subsystem slot 125
constexpr int kSubsystemC = 9109;     // subsystem slot 126, one more high slot
constexpr int kSmallBooster = 9110;   // active, cannot overheat
constexpr int kCargoExpander = 9113;      // low slot, volume 5: the hold's 5 m3 doubled
constexpr int kWeakCargoExpander = 9114;  // low slot, volume 5: the hold's 5 m3 times 1.5
constexpr int kEmpS = 9201;
constexpr int kDrone = 9301;       // volume 5
constexpr int kHeavyDrone = 9302;  // volume 25
constexpr int kWebDrone = 9303;    // projectable (a stasis webifier), volume 5
constexpr int kWebDroneII = 9304;  // a variation of kWebDrone
constexpr int kHeavyWebDrone = 9305;  // projectable, volume 25
constexpr int kImplant = 9401;
constexpr int kBooster = 9402;  // side effects 2735 and 2736
constexpr int kImplantII = 9403;         // the slot of kImplant
constexpr int kSecondSlotImplant = 9404;
constexpr int kBoosterII = 9405;         // the slot of kBooster; side effect 2735
constexpr int kLightFighter = 9501;
constexpr int kLightFighterII = 9502;
constexpr int kLightFighterPrototype = 9503;  // same group, fewer abilities
constexpr int kSupportFighter = 9504;
constexpr int kWebFighter = 9505;    // projectable (a stasis webifier ability), 6 a squadron
constexpr int kWebFighterII = 9506;  // a variation of kWebFighter
constexpr int kWebAbility = 6435;
constexpr int kMwdAbility = 6441;
constexpr int kAttackAbility = 6465;
}  // namespace cmdfixture

using altrix::test::LogCapture;

class FitCommandsFixture : public ServiceTest<service::Market, service::Fit> {
protected:
    FitCommandsFixture()
        : ServiceTest(std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "fitCommands.json",
                      "altrix-fit-commands") {}

    void SetUp() override {
        morvast::registerEffectsOnce();
        ServiceTest::SetUp();
    }
    void TearDown() override {
        for (int fitID : fits_) fitCommands::dropCommandProcessor(fitID);
        ServiceTest::TearDown();
    }

    // A new fit, loaded and filled, with its rows committed.
    int newFit(int shipID) {
        int id = service::Fit::getInstance().newFit(shipID);
        service::Fit::getInstance().getFit(id);
        morvast::db::commit();
        fits_.insert(id);
        return id;
    }
    std::shared_ptr<morvast::Fit> fit(int fitID) { return service::Fit::getInstance().getFit(fitID); }
    // How often the service calculated fits since the capture started.
    int recalcs() const { return logs.count("==========recalc: "); }

    ScopedRecordingUiBridge bridge;
    LogCapture logs;

private:
    std::set<int> fits_;
};

}  // namespace altrix::test
