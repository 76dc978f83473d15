// A chat link to a dynamic item pasted with Ctrl+V into the shown fit on the real game data:
// the item is read from the stub web API on 127.0.0.1 on a worker while the window answers,
// the base item goes into the fit with a note where the game data has no record of the
// mutaplasmid, and a failed request is told in the import bar and changes nothing.
#include "gui/fitCommands/command.h"
#include "gui/globalEvents.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/utils/clipboard.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/webApiStubSession.h"
#include "tests/support/tempDir.h"
#include "tests/support/gameTypes.h"

#include <gtest/gtest.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <memory>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

// Stasis Webifier II and the mutaplasmid that makes it an Abyssal Stasis Webifier (47702).
constexpr int kWebifier = 527, kMutaplasmid = 47700;
constexpr const char* kLink = "<url=showinfo:47702//1040000001>Abyssal Stasis Webifier</url>";

class DynamicItemPaste : public test::MainWindowFixture {
protected:
    DynamicItemPaste() : MainWindowFixture(test::GameData::Real) {}
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        web = std::make_unique<test::WebApiStubSession>(folder.path());
        fitID = service::Fit::getInstance().newFit(kRifter, std::string("Dynamic item paste"));
        wxPostEvent(frame, FitSelected(fitID));
        ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    }
    void TearDown() override {
        if (fitID) service::Fit::getInstance().deleteFit(fitID);
        MainWindowFixture::TearDown();
        web.reset();
    }
    // Ctrl+V over the fit, as a player pastes; true once the stub was asked for the item.
    bool pasteByKeys(const std::string& text) {
        const auto asked = requests();
        toClipboard(text);
        for (int tries = 0; tries < 3 && requests() == asked; ++tries) {
            frame->Raise();
            frame->fitMultiSwitch->SetFocus();
            test::pumpUntil([&] {
                auto* focused = wxWindow::FindFocus();
                return focused && wxGetTopLevelParent(focused) == frame;
            }, test::tryWait(tries, 3, 2s));
            wxUIActionSimulator keys;
            keys.Char('v', wxMOD_CONTROL);
            test::pumpUntil([&] { return requests() > asked; }, test::tryWait(tries, 3, 3s));
        }
        return requests() > asked;
    }
    // What the import bar shows: its headline and its lines, once it is shown.
    bool reported() const {
        auto* bar = ImportReportBar::of(frame);
        return bar && bar->IsShownOnScreen();
    }
    std::string headline() const { return ImportReportBar::of(frame)->headline->GetLabel().utf8_string(); }
    std::string details() const { return ImportReportBar::of(frame)->details->GetValue().utf8_string(); }
    std::size_t requests() {
        std::lock_guard lock(web->stub->mutex);
        return web->stub->dynamicItemPaths.size();
    }
    int webifiers() {
        int count = 0;
        for (const auto& m : service::Fit::getInstance().getFit(fitID)->modules)
            if (m && !m->isEmpty() && m->item()->ID == kWebifier) ++count;
        return count;
    }

    test::TempDir folder{"altrix-dynamic-paste"};
    std::unique_ptr<test::WebApiStubSession> web;
    int fitID = 0;
};

TEST_F(DynamicItemPaste, TheBaseItemGoesIntoTheFitWithANote) {
    // This export of the game data has no mutaplasmid records: the mutation cannot be applied.
    ASSERT_EQ(morvast::db::getDynamicItem(kMutaplasmid), nullptr);
    {
        std::lock_guard lock(web->stub->mutex);
        web->stub->dynamicItem = nlohmann::json{{"source_type_id", kWebifier},
                                                {"mutator_type_id", kMutaplasmid},
                                                {"dogma_attributes", {{{"attribute_id", 20}, {"value", -62.5}}}}}
                                     .dump();
    }
    ASSERT_TRUE(pasteByKeys(kLink)) << "the paste never asked the web API";
    ASSERT_TRUE(test::pumpUntil([&] { return webifiers() == 1 && reported(); }))
        << "webifiers " << webifiers() << ", bar shown " << reported();
    EXPECT_FALSE(wxIsBusy());
    EXPECT_EQ(headline().rfind("Added what the clipboard", 0), 0u) << headline();
    EXPECT_EQ(details(),
              "The game data has no mutaplasmid data for Stasis Webifier II: it was added without its mutations");
    {
        std::lock_guard lock(web->stub->mutex);
        EXPECT_EQ(web->stub->dynamicItemPaths, std::vector<std::string>{"/v1/dogma/dynamic/items/47702/1040000001/"});
    }
    // Undo takes the item out again: the paste was one command of the fit.
    ASSERT_TRUE(frame->getCommandForFit(fitID).Undo());
    ASSERT_TRUE(test::pumpUntil([&] { return webifiers() == 0; }));
}

TEST_F(DynamicItemPaste, AFailedRequestIsToldAndChangesNothing) {
    {
        std::lock_guard lock(web->stub->mutex);
        web->stub->dynamicItemError = std::pair<int, std::string>{404, "Item not found"};
    }
    ASSERT_TRUE(pasteByKeys(kLink));
    ASSERT_TRUE(test::pumpUntil([&] { return reported() && !wxIsBusy(); }));
    EXPECT_EQ(headline(), "Nothing was imported from the clipboard.");
    EXPECT_EQ(details().rfind("The linked item could not be added to the fit:", 0), 0u) << details();
    EXPECT_EQ(webifiers(), 0);
    EXPECT_FALSE(wxIsBusy());
}

}  // namespace
