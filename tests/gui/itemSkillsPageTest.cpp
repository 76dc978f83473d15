// The Skills page of a hull's information window, on the real game data: its bold headings
// show whole.
#include "gui/contextMenu.h"
#include "gui/globalEvents.h"
#include "gui/itemStats/itemStatsFrame.h"
#include "gui/itemStats/itemStatsPages.h"
#include "gui/mainFrame.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "tests/gui/itemStatsWindow.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/wx.h>

#include <optional>
#include <string>
#include <string_view>

using namespace altrix;
using namespace altrix::gui;

namespace itemSkillsPage {

class ItemSkillsPage : public test::MainWindowFixture {
protected:
    ItemSkillsPage() : MainWindowFixture(test::GameData::Real) {}
    void TearDown() override {
        if (stats) {
            stats->Close();
            test::settle();
        }
        if (fitID) service::Fit::getInstance().deleteFit(*fitID);
        MainWindowFixture::TearDown();
    }

    std::optional<int> fitID;
    ItemStatsFrame* stats = nullptr;
};

// "Components" above the boxes and "Skills" above the skill plan are bold: each label is as
// wide and as high as its text in its bold font, so no letter is cut off.
TEST_F(ItemSkillsPage, BoldHeadingsShowWhole) {
    auto& fits = service::Fit::getInstance();
    auto rifter = morvast::db::getItem(std::string_view("Rifter"));
    ASSERT_TRUE(rifter);
    fitID = fits.newFit(rifter->ID, std::string("Skills page headings"));
    wxPostEvent(frame, FitSelected(*fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == fitID; })) << "the fit was never shown";
    auto fit = fits.getFit(*fitID);
    ASSERT_TRUE(fit && fit->ship());
    stats = ItemStatsFrame::open(MenuObject(fit->ship()), ContextPair("fittingShip", "Ship"));
    ASSERT_NE(stats, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return stats->IsShownOnScreen(); })) << "the window never showed";
    // Wide enough for every tab of the hull's window.
    stats->SetSize(wxSize(1100, 650));
    test::settle();
    ASSERT_NO_FATAL_FAILURE(test::clickTab(stats, "Skills"));
    auto* page = dynamic_cast<ItemSkills*>(stats->container->page("Skills"));
    ASSERT_NE(page, nullptr);
    for (const char* label : {"Components", "Skills"}) {
        auto* heading = dynamic_cast<wxStaticText*>(wxWindow::FindWindowByLabel(label, page));
        ASSERT_NE(heading, nullptr) << label;
        ASSERT_TRUE(test::awaitLaidOut(heading)) << label;
        EXPECT_TRUE(heading->GetFont().GetWeight() >= wxFONTWEIGHT_BOLD) << label << " is not bold";
        // The label's own font is the bold one it draws with.
        const wxSize text = heading->GetTextExtent(label);
        const wxSize shown = heading->GetSize();
        EXPECT_GE(shown.x, text.x) << label << ": " << shown.x << " pixels wide for a text of " << text.x;
        EXPECT_GE(shown.y, text.y) << label << ": " << shown.y << " pixels high for a text of " << text.y;
    }
}

}  // namespace itemSkillsPage
