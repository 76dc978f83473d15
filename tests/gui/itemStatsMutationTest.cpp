// The Mutations page of the item information window under a virtual X server, on the small
// drone game database (borrowing the window tests' data layer).
#include "gui/contextMenu.h"
#include "gui/itemStats/itemStatsFrame.h"
#include "gui/itemStats/itemStatsPages.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/mutator.h"
#include "tests/gui/fixtureFitTest.h"
#include "tests/gui/guiSession.h"

#include <gtest/gtest.h>
#include <wx/spinctrl.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>
#include <wx/wx.h>

using namespace std::chrono_literals;

namespace {

// The Mutations page of a mutated drone on the small drone database, with the application
// running: the Up key on a value's spin control stores the next step in the drone's mutator at
// once and the attribute page shows it; the window closes without a command, as the drone is
// in no fit of the main window.
class SessionFirst {
protected:
    SessionFirst() { altrix::test::guiSession(); }
};

class ItemStatsMutationWindow : private SessionFirst, public altrix::test::FixtureFitTest {
protected:
    ItemStatsMutationWindow() : FixtureFitTest("drones.json", 9001, "mutation window") {}
};

TEST_F(ItemStatsMutationWindow, TheUpKeyStoresTheNextStepInTheMutator) {
    auto drone = std::make_shared<morvast::Drone>(morvast::db::getItem(9311), morvast::db::getItem(9310),
                                                  morvast::db::getDynamicItem(9320));
    fit_->addDrone(drone);
    fit_->calculateModifiedAttributes();
    using altrix::gui::ItemStatsFrame;
    ItemStatsFrame* stats = ItemStatsFrame::open(altrix::gui::MenuObject(drone.get()),
                                                 altrix::gui::ContextPair("droneItem", "Drone"));
    ASSERT_NE(stats, nullptr);
    ASSERT_TRUE(altrix::test::pumpUntil([&] { return stats->IsShownOnScreen(); }));
    altrix::test::pumpFor(300ms);
    auto* page = dynamic_cast<altrix::gui::ItemMutatorPanel*>(stats->container->page("Mutations"));
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(page->editable());
    ASSERT_EQ(page->sliders.size(), 3u);
    auto& velocity = page->sliders[1];  // maxVelocity 80 .. 120, step 2
    EXPECT_EQ(velocity.data.attrID, 37);
    stats->Raise();
    velocity.spin->SetFocus();
    altrix::test::pumpFor(100ms);
    wxUIActionSimulator sim;
    sim.Char(WXK_UP);
    EXPECT_TRUE(altrix::test::pumpUntil([&] { return drone->mutator(37)->value() == 102.0; }))
        << drone->mutator(37)->value();
    EXPECT_TRUE(page->isModified);
    wxWeakRef<ItemStatsFrame> window(stats);
    stats->Close();
    EXPECT_TRUE(altrix::test::pumpUntil([&] { return !window; }));
    altrix::test::pumpFor(100ms);
    // The drone keeps the stored value; no command went to a fit.
    EXPECT_DOUBLE_EQ(drone->mutator(37)->value(), 102.0);
}

}  // namespace
