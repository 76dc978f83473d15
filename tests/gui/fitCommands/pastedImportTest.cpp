// Pasted texts that are no fit, read by the import service and added to an open fit through the
// command the paste chooses: the fit holds what the text names, the page to show is the list's,
// and one undo takes it all back.

#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/pasted.h"
#include "morvast/db/db.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/mutator.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/port/port.h"
#include "tests/service/port/portFixture.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

// In the import tests' game data: Vexor 626 (drone bay), Thanatos 23911 (fighter tubes),
// Stasis Webifier II 527 and its mutaplasmid 47700. Implants list in slot order; the two
// boosters pasted take different slots.
class PastedImport : public test::ServiceTest<service::Market, service::Fit> {
protected:
    PastedImport() : ServiceTest(test::portGameDataFixture(), "altrix-pasted-import") {}
    void SetUp() override {
        // Effects are registered before the services start, so the fits made by the tests can be
        // calculated with them.
        morvast::registerEffectsOnce();
        ServiceTest::SetUp();
    }
    void TearDown() override {
        // A test may open several fits, each with its own processor, so all identifiers handed out
        // by newFit are gone through before the services are torn down.
        for (int id : fits) dropCommandProcessor(id);
        ServiceTest::TearDown();
    }
    // Commits the fit before a paste is applied to it and notes its identifier for TearDown. Fits
    // made directly through the service would be missing from that list and keep their processors.
    int newFit(int shipID) {
        const int id = service::Fit::getInstance().newFit(shipID);
        service::Fit::getInstance().getFit(id);
        morvast::db::commit();
        fits.push_back(id);
        return id;
    }
    std::vector<int> fits;
};

// What a fit holds, as "item xamount" texts per list.
std::vector<std::string> contents(const morvast::Fit& fit) {
    // Lists come out in a fixed order: modules, drones, fighters, implants, boosters, cargo. Empty
    // slots are skipped, so a fit with nothing but its ship gives an empty result, which is what
    // the undo checks look for. A mutated module also names its base item and mutaplasmid; a
    // mutated drone does not.
    std::vector<std::string> out;
    for (const auto& m : fit.modules)
        if (!m->isEmpty())
            out.push_back("module " + m->item()->name +
                          (m->isMutated() ? " from " + m->baseItem()->name + " by " + m->mutaplasmid()->item()->name : ""));
    for (const auto& d : fit.drones) out.push_back("drone " + d->item()->name + " x" + std::to_string(d->amount));
    for (const auto& f : fit.fighters) out.push_back("fighter " + f->item()->name + " x" + std::to_string(f->amount()));
    for (const auto& i : fit.implants) out.push_back("implant " + i->item()->name);
    for (const auto& b : fit.boosters) out.push_back("booster " + b->item()->name);
    for (const auto& c : fit.cargo) out.push_back("cargo " + c->item()->name + " x" + std::to_string(c->amount));
    return out;
}

TEST_F(PastedImport, EachKindOfPasteAddsItsItemsAndOneUndoTakesThemBack) {
    struct Case {
        const char* label;
        int ship;
        const char* text;
        // The page to show after the paste; it is empty for modules, plain or mutated.
        const char* page;
        std::vector<std::string> after;
    };
    // The kind is chosen for the text as a whole: "Hobgoblin II x5" goes to the drone bay when
    // only drones follow, but the same line beside "EMP S x200" becomes cargo. The implants are
    // expected in the opposite order to the one pasted, because of their slots.
    const std::vector<Case> cases{
        {"a module", 626, "Stasis Webifier II", "", {"module Stasis Webifier II"}},
        {"a mutated module",
         626,
         "Stasis Webifier II\n  Unstable Stasis Webifier Mutaplasmid\n  cpu 26.5",
         "",
         {"module Abyssal Stasis Webifier from Stasis Webifier II by Unstable Stasis Webifier Mutaplasmid"}},
        {"drones", 626, "Hobgoblin II x5\nHammerhead II x2", "Drones", {"drone Hobgoblin II x5", "drone Hammerhead II x2"}},
        {"fighters", 23911, "\nTemplar I x9", "Fighters", {"fighter Templar I x9"}},
        {"implants",
         626,
         "\nInherent Implants 'Squire' Capacitor Management EM-801\nEifyr and Co. 'Gunslinger' Motion Prediction MR-703",
         "Implants",
         {"implant Eifyr and Co. 'Gunslinger' Motion Prediction MR-703",
          "implant Inherent Implants 'Squire' Capacitor Management EM-801"}},
        {"boosters",
         626,
         "\nStandard Blue Pill Booster\nStandard Drop Booster",
         "Boosters",
         {"booster Standard Blue Pill Booster", "booster Standard Drop Booster"}},
        {"cargo", 626, "Hobgoblin II x5\nEMP S x200", "Cargo", {"cargo Hobgoblin II x5", "cargo EMP S x200"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case gets a fit of its own, so the contents compared are those of a single paste,
        // and the ship can suit it: fighters need the Thanatos.
        const int fitID = newFit(c.ship);
        auto result = service::Port::importFitFromBuffer(c.text, fitID);
        auto pasted = pastedImport(result, fitID);
        ASSERT_TRUE(pasted) << result.format;
        EXPECT_EQ(pasted->page, c.page);
        auto& history = getCommandProcessor(fitID);
        // The processor takes over the command here, so pasted->command must not be used
        // afterwards.
        ASSERT_TRUE(history.Submit(std::move(pasted->command)));
        EXPECT_EQ(contents(*service::Fit::getInstance().getFit(fitID)), c.after);
        // A single Undo has to clear texts of two lines as well, so both items must have gone in
        // as one step of the history.
        ASSERT_TRUE(history.Undo());
        EXPECT_TRUE(contents(*service::Fit::getInstance().getFit(fitID)).empty());
    }
}

TEST_F(PastedImport, TextsThatMakeFitsOrNameNothingGiveNoCommand) {
    const int fitID = newFit(626);
    // The bracketed header with a ship and a name makes this a whole fit, which is not something
    // to add to the open one.
    auto fit = service::Port::importFitFromBuffer("[Rifter, Pasted]\n\nDamage Control II\n", fitID);
    ASSERT_TRUE(fit.makesFits);
    EXPECT_FALSE(pastedImport(fit, fitID));
    // Built by hand with a format and a flag only. "FittingItem" is the format a pasted mutated
    // drone really gets, so this covers a known format whose content is absent; the next check
    // covers an unknown format.
    service::Port::AutoResult unknown;
    unknown.format = "FittingItem";
    unknown.makesFits = false;
    EXPECT_FALSE(pastedImport(unknown, fitID)) << "an item block without its item";
    unknown.format = "SomethingElse";
    EXPECT_FALSE(pastedImport(unknown, fitID));
    // The import may have saved the fits it made. Only those with an identifier can be deleted, so
    // null entries and fits without one are passed over.
    for (const auto& made : fit.fits)
        if (made && made->ID) service::Fit::getInstance().deleteFit(*made->ID);
}


// The drone database's mutated drone: mutaplasmid 9320 turns Test Mutable Drone (maxVelocity
// 100, speedFactor -10) into Test Mutated Drone, each within x0.8 .. x1.2.
class PastedMutatedDrone : public test::ServiceTest<service::Market, service::Fit> {
protected:
    PastedMutatedDrone()
        : ServiceTest(std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "drones.json",
                      "altrix-pasted-mutated-drone") {}
    void SetUp() override {
        morvast::registerEffectsOnce();
        ServiceTest::SetUp();
    }
    void TearDown() override {
        // The test opens just one fit, so a single identifier is enough here in place of the list
        // PastedImport keeps.
        dropCommandProcessor(fitID);
        ServiceTest::TearDown();
    }
    int fitID = 0;
};

TEST_F(PastedMutatedDrone, OneMutatedDroneWithItsValuesAndOneUndoTakesItBack) {
    auto& fits = service::Fit::getInstance();
    fitID = fits.newFit(9001);
    fits.getFit(fitID);
    morvast::db::commit();
    // Both values lie inside their ranges: 110 within 80 to 120, and -11.5 within -12 to -8, where
    // the negative base makes x1.2 the lower end. They should arrive unclamped.
    auto result = service::Port::importFitFromBuffer(
        "Test Mutable Drone\n  Decayed Test Drone Mutaplasmid\n  maxVelocity 110, speedFactor -11.5", fitID);
    ASSERT_EQ(result.format, "FittingItem");
    auto pasted = pastedImport(result, fitID);
    ASSERT_TRUE(pasted);
    // The command's type is checked before the submission, because moving the pointer away leaves
    // it null.
    EXPECT_NE(dynamic_cast<GuiImportLocalMutatedDroneCommand*>(pasted->command.get()), nullptr);
    auto& history = getCommandProcessor(fitID);
    ASSERT_TRUE(history.Submit(std::move(pasted->command)));
    auto fit = fits.getFit(fitID);
    // The text gives no amount and one drone is added. This line would look the same whatever the
    // mutated values were, so the checks below read the drone itself.
    EXPECT_EQ(contents(*fit), std::vector<std::string>{"drone Test Mutated Drone x1"});
    ASSERT_EQ(fit->drones.size(), 1u);
    const auto& drone = *fit->drones[0];
    ASSERT_TRUE(drone.isMutated());
    EXPECT_EQ(drone.baseItem()->name, "Test Mutable Drone");
    EXPECT_EQ(drone.mutaplasmid()->item()->name, "Decayed Test Drone Mutaplasmid");
    // Attribute 37 is maxVelocity and 20 is speedFactor, the two values named in the text.
    EXPECT_DOUBLE_EQ(drone.mutator(37)->value(), 110);
    EXPECT_DOUBLE_EQ(drone.mutator(20)->value(), -11.5);
    EXPECT_DOUBLE_EQ(drone.getModifiedItemAttr("maxVelocity"), 110) << "the fit is calculated with the value";
    ASSERT_TRUE(history.Undo());
    EXPECT_TRUE(contents(*fits.getFit(fitID)).empty());
    ASSERT_TRUE(history.Redo());
    // The fit and its drone are fetched again after the redo, to show that the drone put back has
    // its mutated value and not only its item.
    EXPECT_DOUBLE_EQ(fits.getFit(fitID)->drones[0]->mutator(37)->value(), 110);
}

}  // namespace
}  // namespace altrix::fitCommands
