#pragma once
// A test on a fit of a fixture game database's hull, without a window. When the window tests
// of this program have started the application, its data layer is borrowed for the fixture
// database and handed back afterwards.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <wx/app.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace altrix::test {

class FixtureFitTest : public ::testing::Test {
protected:
    // `fixture`: a file of tests/fixtures/gamedata; the fit is of the hull `hullID`; game
    // data is read in the language `lang`.
    FixtureFitTest(const std::string& fixture, int hullID, const std::string& fitName, const std::string& lang = "en")
        : gameConnection_(morvast::config::gamedata_connectionstring),
          savedConnection_(morvast::config::saveddata_connectionstring) {
        gameDb_.emplace(lang, std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / fixture);
        morvast::registerEffectsOnce();
        {
            std::lock_guard lock(morvast::db::sd_lock());
            morvast::db::saveddata_meta().createAll(morvast::db::saveddata_session().db());
        }
        fit_ = morvast::Fit::create(morvast::db::getItem(hullID), fitName);
    }
    ~FixtureFitTest() override {
        fit_.reset();
        gameDb_.reset();
        if (wxTheApp && !gameConnection_.empty()) {
            morvast::config::gamedata_connectionstring = gameConnection_;
            morvast::config::saveddata_connectionstring = savedConnection_;
            morvast::db::open();
        }
    }

    // Fits a module of the type in the given state, loaded with the charge when one is named.
    morvast::Module* fitted(int typeID, morvast::FittingModuleState state = morvast::FittingModuleState::ONLINE,
                            std::optional<int> chargeID = std::nullopt) {
        auto m = std::make_shared<morvast::Module>(morvast::db::getItem(typeID));
        m->setState(state);
        if (chargeID) {
            EXPECT_TRUE(m->setCharge(morvast::db::getItem(*chargeID)));
        }
        fit_->addModule(m);
        return m.get();
    }

    std::shared_ptr<morvast::Fit> fit_;

private:
    std::string gameConnection_, savedConnection_;
    std::optional<FixtureGameDb> gameDb_;
};

}  // namespace altrix::test
