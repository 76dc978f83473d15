// The "Change Module Skills" submenu of an autocannon flown by "All 5", on the real game data,
// opened with the real pointer and gone through with the keys: what the opened menu shows of its
// entries (checked or not, their images), read from the toolkit's own menu entries.
#include "gui/builtinViews/fittingView.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/viewColumn.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/character.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/menuDriver.h"
#include "tests/gui/nativeToolkit.h"

#include <gtest/gtest.h>
#include <wx/menu.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace affectingSkillsMenu {

// What the submenus showed while the keys went through "All".
struct Seen {
    bool allShown = false;                // an entry of "All" was highlighted
    std::vector<std::string> allChecked;  // the entries of "All" shown checked then
    // Per skill entry: its label, the levels its own submenu shows checked, whether its image
    // was shown (the toolkit's image widget visible and on screen) while the submenu was open.
    struct Skill {
        std::string name;
        std::vector<std::string> checked;
        bool hasImage = false;
        bool imageShown = false;
    };
    std::vector<Skill> skills;
};

// The labels of a menu's entries that the toolkit shows checked.
std::vector<std::string> checkedIn(wxMenu& menu) {
    std::vector<std::string> out;
    for (wxMenuItem* item : menu.GetMenuItems())
        if (item->IsCheckable() && item->IsChecked()) out.push_back(item->GetItemLabelText().utf8_string());
    return out;
}

// Whether the toolkit shows the image of a menu entry: its entry is an image entry whose image
// widget is visible and mapped (drawn with its menu).
bool imageShown(wxMenuItem& item) {
#ifdef __WXGTK__
    using TypeGetter = unsigned long (*)();
    using TypeCheck = int (*)(void*, unsigned long);
    using ImageOf = void* (*)(void*);
    using WidgetFlag = int (*)(void*);
    TypeGetter imageItemType = nullptr;
    TypeCheck isA = nullptr;
    ImageOf imageOf = nullptr;
    WidgetFlag visible = nullptr, mapped = nullptr;
    test::native::load(imageItemType, "gtk_image_menu_item_get_type");
    test::native::load(isA, "g_type_check_instance_is_a");
    test::native::load(imageOf, "gtk_image_menu_item_get_image");
    test::native::load(visible, "gtk_widget_get_visible");
    test::native::load(mapped, "gtk_widget_get_mapped");
    void* widget = item.GetMenuItem();
    if (!imageItemType || !isA || !imageOf || !visible || !mapped || !widget || !isA(widget, imageItemType()))
        return false;
    void* image = imageOf(widget);
    return image && visible(image) && mapped(image);
#else
    return item.GetBitmap().IsOk();
#endif
}

class AffectingSkillsMenu : public test::MainWindowFixture {
protected:
    AffectingSkillsMenu() : MainWindowFixture(test::GameData::Real) {}
    void TearDown() override {
        // Skipped without the real game data: nothing was changed.
        if (!frame) return MainWindowFixture::TearDown();
        auto& characters = service::Character::getInstance();
        characters.revertCharacter(characters.all5ID());
        if (fitID) service::Fit::getInstance().deleteFit(*fitID);
        MainWindowFixture::TearDown();
    }
    FittingView* view() const { return dynamic_cast<FittingView*>(frame->fitMultiSwitch->GetCurrentPage()); }

    // A Rifter with a 200mm AutoCannon I, flown by "All 5", shown; its right-click menu opened
    // on the autocannon and Change Module Skills > All > Level 5 chosen with the keys (every
    // skill of "All 5" is at 5 already). Answers what the submenus showed on the way.
    Seen goThroughAll() {
        Seen seen;
        auto& fits = service::Fit::getInstance();
        auto rifter = morvast::db::getItem(std::string_view("Rifter"));
        auto cannon = morvast::db::getItem(std::string_view("200mm AutoCannon I"));
        EXPECT_TRUE(rifter && cannon);
        if (!rifter || !cannon) return seen;
        fitID = fits.newFit(rifter->ID, std::string("Affecting skills menu"));
        fits.changeChar(*fitID, service::Character::getInstance().all5ID());
        EXPECT_TRUE(fitCommands::getCommandProcessor(fitID).Submit(
            std::make_unique<fitCommands::GuiAddLocalModuleCommand>(*fitID, cannon->ID)));
        wxPostEvent(frame, FitSelected(*fitID));
        auto cannonRow = [&]() -> long {
            if (!view() || view()->getActiveFit() != fitID) return -1;
            const auto& rows = view()->rows();
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (auto* const* m = std::get_if<morvast::Module*>(&rows[i]); m && *m && !(*m)->isEmpty()) return long(i);
            return -1;
        };
        EXPECT_TRUE(test::pumpUntil([&] { return cannonRow() >= 0; })) << "the autocannon's row never showed";
        if (cannonRow() < 0) return seen;
        test::settle();
        const auto nameColumn = view()->getColIndex(ViewColumn::getColumn("Base Name").classKey);
        EXPECT_TRUE(nameColumn.has_value());
        if (!nameColumn) return seen;

        wxMenu* skillsMenu = nullptr;  // "Change Module Skills"'s submenu, once the popup opened
        wxMenu* allMenu = nullptr;
        test::MenuDriver driver(frame, sim, [&](wxMenu& menu) {
            if (wxMenuItem* entry = test::entryLabelled(menu, "Change Module Skills")) skillsMenu = entry->GetSubMenu();
            if (skillsMenu)
                if (wxMenuItem* entry = test::entryLabelled(*skillsMenu, "All")) allMenu = entry->GetSubMenu();
            return test::pathThrough(menu, {"Change Module Skills", "All"},
                                     [](wxMenuItem& item) { return item.GetItemLabelText() == "Level 5"; });
        });
        // Read while an entry of "All" is highlighted: "All" is open, and the skills' submenu
        // beside it has been open since the keys went into it.
        auto look = [&](wxMenuEvent& event) {
            event.Skip();
            if (seen.allShown || !allMenu || !skillsMenu || !allMenu->FindChildItem(event.GetMenuId())) return;
            seen.allShown = true;
            seen.allChecked = checkedIn(*allMenu);
            for (wxMenuItem* item : skillsMenu->GetMenuItems()) {
                const std::string label = item->GetItemLabelText().utf8_string();
                if (item->IsSeparator() || !item->GetSubMenu() || label == "All") continue;
                seen.skills.push_back({label, checkedIn(*item->GetSubMenu()), item->GetBitmap().IsOk(), imageShown(*item)});
            }
        };
        frame->Bind(wxEVT_MENU_HIGHLIGHT, look);
        EXPECT_TRUE(driver.rightClickAt(test::cellOnScreen(view(), cannonRow(), *nameColumn))) << "the menu never opened";
        EXPECT_TRUE(test::pumpUntil([&] { return driver.done || driver.failed; })) << "the menu was never gone through";
        EXPECT_FALSE(driver.failed) << driver.why;
        frame->Unbind(wxEVT_MENU_HIGHLIGHT, look);
        test::settle();
        EXPECT_TRUE(seen.allShown) << "no entry of \"All\" was highlighted";
        return seen;
    }

    std::optional<int> fitID;
    wxUIActionSimulator sim;
};

// "All" sets or raises every listed skill at once: it has no current level, and none of its
// entries shows as chosen. A skill's own levels show its current one.
TEST_F(AffectingSkillsMenu, NothingUnderAllShowsAsChosen) {
    const Seen seen = goThroughAll();
    if (HasFatalFailure() || !seen.allShown) return;
    EXPECT_TRUE(seen.allChecked.empty()) << "shown as chosen: " << testing::PrintToString(seen.allChecked);
    ASSERT_FALSE(seen.skills.empty());
    for (const auto& skill : seen.skills)
        EXPECT_EQ(skill.checked, std::vector<std::string>{"Level 5"}) << skill.name;
}

// A learned skill's entry carries the image of its level, and the open menu shows it.
TEST_F(AffectingSkillsMenu, TheSkillsLevelImagesShow) {
    const Seen seen = goThroughAll();
    if (HasFatalFailure() || !seen.allShown) return;
    ASSERT_FALSE(seen.skills.empty());
    for (const auto& skill : seen.skills) {
        EXPECT_TRUE(skill.hasImage) << skill.name << " carries no image";
        EXPECT_TRUE(skill.imageShown) << skill.name << ": its image is not shown";
    }
}

}  // namespace affectingSkillsMenu
