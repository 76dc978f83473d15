// What the main window tells after an import: the report's texts, and, on the real game data
// under a virtual X server, the bar that shows them after a paste with Ctrl+V, a paste of
// something that is no fit, a long paste read behind the progress window, a paste of more fits
// than the Fittings browser lists, a paste that cannot be saved, and a file import.
#include "config.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitTransfer.h"
#include "gui/importReport.h"
#include "gui/importReportText.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/utils/clipboard.h"
#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/saveddata/prepare.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "tests/gui/heldBackLogFile.h"
#include "gui/shipBrowser.h"
#include "gui/builtinShipBrowser/events.h"
#include "gui/builtinShipBrowser/fitItem.h"
#include "gui/builtinShipBrowser/listPane.h"
#include "gui/builtinShipBrowser/navigationPanel.h"
#include "gui/builtinShipBrowser/shipItem.h"
#include "morvast/gamedata.h"
#include "morvast/db/gamedata/queries.h"
#include "service/saveFailures.h"
#include "service/settings.h"
#include "utils/heldFolder.h"
#include "tests/gui/rowButtons.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/messageBoxAnswers.h"
#include "tests/gui/modalHand.h"
#include "tests/support/fileText.h"
#include "tests/support/tempDir.h"
#include "tests/support/testPaths.h"
#include "utils/logging.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>
#include <spdlog/spdlog.h>
#include <wx/button.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <unistd.h>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ------------------------------------------------------------------ texts

TEST(ImportReportText, HeadlineAndDetailsTellWhatTheImportDid) {
    ImportOutcome one;
    one.format = "EFT";
    one.fits = {"Rifter: Tackle"};
    one.notes = "Unknown item \"Foo\"\nUnknown item \"Bar\"";
    EXPECT_EQ(importHeadline(one), "Imported 1 fit from the clipboard (EFT); it opens in a tab. 2 notes below.");
    EXPECT_EQ(importDetails(one), "Saved: Rifter: Tackle\nUnknown item \"Foo\"\nUnknown item \"Bar\"");

    ImportOutcome files;
    files.source = ImportOutcome::Source::Files;
    files.files = 2;
    for (int i = 0; i < 12; ++i) files.fits.push_back("Rifter: Fit " + std::to_string(i));
    EXPECT_EQ(importHeadline(files), "Imported 12 fits from 2 files; they are listed in the Fittings browser.");
    const auto details = importDetails(files);
    EXPECT_TRUE(contains(details, "Saved: Rifter: Fit 9\n... and 2 more fits")) << details;
    EXPECT_FALSE(contains(details, "Fit 10")) << details;

    // In a session that saves nothing each fit is told as not saved, with why in a few words.
    ImportOutcome unsaved = one;
    unsaved.saved = false;
    unsaved.notSavedWhy = "other users can change your save folder";
    EXPECT_EQ(importDetails(unsaved), "Not saved (other users can change your save folder): Rifter: Tackle\nUnknown "
                                      "item \"Foo\"\nUnknown item \"Bar\"");
    unsaved.notSavedWhy.clear();
    EXPECT_EQ(importDetails(unsaved), "Not saved: Rifter: Tackle\nUnknown item \"Foo\"\nUnknown item \"Bar\"");
    ImportOutcome unsavedMany = files;
    unsavedMany.saved = false;
    unsavedMany.notSavedWhy = "your saved data is read-only";
    EXPECT_TRUE(contains(importDetails(unsavedMany),
                         "Not saved (your saved data is read-only): Rifter: Fit 9\n... and 2 more fits"))
        << importDetails(unsavedMany);
    EXPECT_FALSE(contains(importDetails(unsavedMany), "Saved:")) << importDetails(unsavedMany);
    EXPECT_EQ(notSavedLine("Rifter: Rifter fit", "your save folder cannot be written"),
              "Not saved (your save folder cannot be written): Rifter: Rifter fit");

    ImportOutcome none;
    none.format = "EFT";
    none.notes = "Unknown ship \"Nothing\"";
    EXPECT_EQ(importHeadline(none), "No fit could be made from the clipboard (EFT). 1 note below.");
    EXPECT_EQ(importDetails(none), "Unknown ship \"Nothing\"");

    ImportOutcome added;
    added.format = "Mutated Item";
    added.addedToOpenFit = true;
    added.notes = "The game data has no mutaplasmid data";
    EXPECT_EQ(importHeadline(added), "Added what the clipboard (Mutated Item) holds to the open fit. 1 note below.");

    ImportOutcome failed;
    failed.failure = "The text is not a fit in any known format";
    EXPECT_EQ(importHeadline(failed), "Nothing was imported from the clipboard.");
    EXPECT_EQ(importDetails(failed), "The text is not a fit in any known format");
}

// The Fittings browser lists the first fits of an import by ship and fit name: a headline of
// more fits than that says which are listed.
TEST(ImportReportText, MoreFitsThanTheBrowserListsAreToldAsTheFirstOnes) {
    const std::string listed = "; they are listed in the Fittings browser.";
    const std::string first = "; the first " + std::to_string(kMaxListedImports) +
                              " by ship and fit name are listed in the Fittings browser.";
    const std::pair<std::size_t, std::string> cases[] = {
        {2, listed}, {kMaxListedImports, listed}, {kMaxListedImports + 1, first}, {10000, first}};
    for (const auto& [fits, end] : cases) {
        ImportOutcome outcome;
        outcome.format = "EFT";
        outcome.fits.assign(fits, "Rifter: Many");
        EXPECT_EQ(importHeadline(outcome), "Imported " + std::to_string(fits) + " fits from the clipboard (EFT)" + end);
        outcome.source = ImportOutcome::Source::Files;
        outcome.files = 3;
        EXPECT_EQ(importHeadline(outcome), "Imported " + std::to_string(fits) + " fits from 3 files" + end);
    }
}

// ------------------------------------------------------------------ the window

class ImportReportWindow : public test::MainWindowFixture {
protected:
    ImportReportWindow() : MainWindowFixture(test::GameData::Real) {}
    void SetUp() override {
        MainWindowFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        before = storedFits();
    }
    void TearDown() override {
        if (frame) {
            for (int id : storedFits())
                if (!before.count(id)) service::Fit::getInstance().deleteFit(id);
        }
        std::filesystem::remove_all(folder());
        MainWindowFixture::TearDown();
    }
    static std::set<int> storedFits() {
        std::set<int> ids;
        for (const auto& fit : morvast::db::getFitList()) ids.insert(*fit->ID);
        return ids;
    }
    // The fits made since the test began, oldest first.
    std::vector<int> madeFits() const {
        std::vector<int> made;
        for (int id : storedFits())
            if (!before.count(id)) made.push_back(id);
        return made;
    }
    std::size_t newFits() const {
        std::size_t n = 0;
        for (int id : storedFits()) n += before.count(id) ? 0 : 1;
        return n;
    }
    static std::filesystem::path folder() {
        return std::filesystem::temp_directory_path() / ("altrix-report-" + std::to_string(::getpid()));
    }
    ImportReportBar* bar() const { return ImportReportBar::of(frame); }
    std::string headline() const { return bar()->headline->GetLabel().utf8_string(); }
    std::string details() const { return bar()->details->GetValue().utf8_string(); }
    bool reportShown() const { return bar()->IsShownOnScreen(); }

    // Ctrl+V as the player presses it, with the focus in the fit tabs: a bar still shown is
    // dismissed first, and the keys are pressed again when they did not land (nothing was
    // reported).
    void pasteWithKeys(const std::string& text, std::chrono::milliseconds deadline = test::kWaitLimit) {
        toClipboard(text);
        if (reportShown()) dismissWithPointer();
        for (int attempt = 0; attempt < 3; ++attempt) {
            frame->Raise();
            frame->fitMultiSwitch->SetFocus();
            ASSERT_TRUE(test::pumpUntil([&] {
                wxWindow* focus = wxWindow::FindFocus();
                return focus && wxGetTopLevelParent(focus) == frame;
            })) << "the main window did not take the focus";
            wxUIActionSimulator sim;
            sim.Char('v', wxMOD_CONTROL);
            if (test::pumpUntil([&] { return reportShown(); }, deadline)) return;
        }
        FAIL() << "Ctrl+V showed no import report";
    }
    // The Dismiss button clicked with the real pointer; the bar goes.
    void dismissWithPointer() {
        wxButton* button = bar()->dismissButton;
        ASSERT_TRUE(button->IsShownOnScreen());
        for (int attempt = 0; attempt < 3 && reportShown(); ++attempt) {
            test::clickAt(test::centreOf(button));
            test::pumpUntil([&] { return !reportShown(); });
        }
        EXPECT_FALSE(reportShown()) << "Dismiss did not hide the report";
    }

    std::set<int> before;
};

// An EFT fit with three unknown modules and an unknown drone: the fit opens without them and
// the bar names each one, and the drones the Rifter keeps in its cargo (it has no drone bay);
// Dismiss takes the bar away.
TEST_F(ImportReportWindow, APasteWithUnknownNamesShowsItsNotes) {
    // The drones stand before the last section: a last section of drones alone is the cargo the
    // writer puts there, read without a note.
    pasteWithKeys("[Rifter, Report test]\nDamage Control II\nNo Such Plating II\n\nNo Such Scrambler\n\n\n"
                  "Warrior II x2\nNo Such Drone x3\n\n200mm AutoCannon I\nNo Such Cannon\n");
    if (HasFatalFailure()) return;
    EXPECT_EQ(headline(), "Imported 1 fit from the clipboard (EFT); it opens in a tab. 5 notes below.");
    for (const char* name : {"No Such Plating II", "No Such Scrambler", "No Such Cannon", "No Such Drone"})
        EXPECT_TRUE(contains(details(), std::string("Unknown item \"") + name + "\"")) << details();
    EXPECT_TRUE(contains(details(), "\"Warrior II x2\": the Rifter has no drone bay; put in the cargo")) << details();
    EXPECT_TRUE(contains(details(), "Saved: Rifter: Report test")) << details();
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit().has_value(); })) << "the fit did not open";
    auto fit = service::Fit::getInstance().getFit(frame->getActiveFit());
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->name, "Report test");
    EXPECT_NE(wxWindow::FindFocus(), bar()->details) << "the bar took the focus";
    test::saveScreenshot(frame, std::filesystem::path(ALTRIX_BINARY_DIR) / "importReport.png");
    dismissWithPointer();
}

// A text that is no fit: nothing is stored and the bar says why.
TEST_F(ImportReportWindow, APasteOfSomethingElseSaysSo) {
    pasteWithKeys("Dear diary, today I flew a Rifter.\nIt was fun.\n");
    if (HasFatalFailure()) return;
    EXPECT_EQ(headline(), "Nothing was imported from the clipboard.");
    EXPECT_EQ(details(), "The text is not a fit in any known format");
    EXPECT_EQ(newFits(), 0u);

    // A DNA text whose ship is no ship: the reader's reason.
    pasteWithKeys("2048:486;1::");
    if (HasFatalFailure()) return;
    EXPECT_EQ(headline(), "Nothing was imported from the clipboard.");
    EXPECT_TRUE(contains(details(), "names no ship or structure")) << details();
    EXPECT_EQ(newFits(), 0u);
    dismissWithPointer();
}

// A session that saves nothing (its save folder could not be written: the saved data is kept
// in memory for the run, and start-up gave why): a paste makes its fit, and the bar says that
// it is not saved, and why.
class ImportReportReadOnlyWindow : public ImportReportWindow {
protected:
    static constexpr const char* kWhy = "your save folder cannot be written";
    void SetUp() override {
        if (test::realGameDatabase()) {
            test::guiSession(test::GameData::Real);
            useSavedDataInMemory(true);
            service::setSessionNotSavedReason(kWhy);
        }
        ImportReportWindow::SetUp();
    }
    void TearDown() override {
        ImportReportWindow::TearDown();
        if (test::realGameDatabase()) {
            service::setSessionNotSavedReason(std::nullopt);
            useSavedDataInMemory(false);
        }
    }

private:
    // The saved data reopened in memory (as a copy of the file), or on the file again.
    static void useSavedDataInMemory(bool inMemory) {
        morvast::db::closeForTests();
        morvast::config::saveddata_connectionstring = inMemory ? ":memory:" : config::saveDB.string();
        morvast::db::open();
        if (inMemory) morvast::db::prepareSavedDataInMemory(config::saveDB);
    }
};

TEST_F(ImportReportReadOnlyWindow, APastedFitIsToldAsNotSaved) {
    ASSERT_FALSE(morvast::db::savedDataSavesToFile());
    const std::string before = test::readFileBytes(config::saveDB);
    pasteWithKeys("[Rifter, Kept in memory]\nDamage Control II\n");
    if (HasFatalFailure()) return;
    EXPECT_EQ(headline(), "Imported 1 fit from the clipboard (EFT); it opens in a tab.");
    EXPECT_EQ(details(), "Not saved (your save folder cannot be written): Rifter: Kept in memory");
    EXPECT_EQ(newFits(), 1u) << "the fit is there for the session";
    EXPECT_EQ(test::readFileBytes(config::saveDB), before) << "the saved-data file was written";
    dismissWithPointer();
}

// The ship browser's rows, found by what they list and scrolled into view.
template <class Row, class Info, class Wanted>
Row* browserRow(ShipBrowser* browser, Wanted wanted) {
    const auto& infos = browser->rowInfos();
    for (std::size_t i = infos.size(); i-- > 0;)
        if (auto* info = std::get_if<Info>(&infos[i]); info && wanted(*info))
            return dynamic_cast<Row*>(browser->lpane->ShowRow(i));
    return nullptr;
}

// Fits the player makes in the ship browser, with the real pointer and keys: a new fit from the
// Rifter's row (its New button, then Return in the name field), one from the bar's New fitting
// button and a copy from a fit row's button. Answers the bar's headline after each (empty when
// the bar is not shown), the bar dismissed before each.
class FitsMadeByHand {
public:
    // `made`: the fits made since the test began, oldest first.
    FitsMadeByHand(MainFrame* frame, std::function<std::vector<int>()> made, std::function<void()> dismiss)
        : frame_(frame), browser_(frame->shipBrowser), made_(std::move(made)), dismiss_(std::move(dismiss)) {}

    std::vector<std::string> make() {
        std::vector<std::string> told;
        auto rifter = morvast::db::getItem(std::string_view("Rifter"));
        if (!rifter || !rifter->groupID) {
            ADD_FAILURE() << "no Rifter in the game data";
            return told;
        }
        EXPECT_TRUE(test::activate(frame_)) << "the window never became active";
        wxQueueEvent(browser_, new Stage2Selected(*rifter->groupID));
        ShipItem* ship = nullptr;
        if (!test::pumpUntil([&] {
                ship = browserRow<ShipItem, ShipRowInfo>(browser_, [](const auto& row) { return row.name == "Rifter"; });
                return browser_->GetActiveStage() == 2 && ship;
            })) {
            ADD_FAILURE() << "the frigates never arrived";
            return told;
        }
        const auto newButton = test::rowButtonOnScreen(ship, ship->newBtn);
        if (!newButton) {
            ADD_FAILURE() << "the ship's row never drew its buttons";
            return told;
        }
        if (!test::clickAt(*newButton, [&] { return ship->editorShown() && ship->tcFitName->HasFocus(); },
                           "a click on the ship's New button"))
            return told;
        if (!test::pressKeyUntil(frame_, WXK_RETURN, wxMOD_NONE, [&] { return made_().size() == 1; },
                                 "Return in the new fit's name field", 1))
            return told;
        told.push_back(headline());

        // The ship's fits are listed now, with the bar's New fitting button.
        if (!test::pumpUntil([&] { return browser_->GetActiveStage() == 3 && browser_->navpanel->btnNew->IsVisible(); })) {
            ADD_FAILURE() << "the ship's fits were never listed";
            return told;
        }
        dismiss_();
        const auto navButton = test::rowButtonOnScreen(browser_->navpanel, browser_->navpanel->btnNew);
        if (!navButton) {
            ADD_FAILURE() << "the bar never drew its buttons";
            return told;
        }
        if (!test::clickAt(*navButton, [&] { return made_().size() == 2; }, "a click on New fitting", 1)) return told;
        told.push_back(headline());

        // The copy of the first fit made, from its row.
        dismiss_();
        const int first = made_().front();
        FitItem* row = nullptr;
        if (!test::pumpUntil([&] {
                row = browserRow<FitItem, FitRowInfo>(browser_, [&](const auto& info) { return info.fitID == first; });
                return row != nullptr;
            })) {
            ADD_FAILURE() << "the first fit's row was never listed";
            return told;
        }
        const auto copyButton = test::rowButtonOnScreen(row, row->copyBtn);
        if (!copyButton) {
            ADD_FAILURE() << "the fit's row never drew its buttons";
            return told;
        }
        if (!test::clickAt(*copyButton, [&] { return made_().size() == 3; }, "a click on the fit's Copy button", 1))
            return told;
        told.push_back(headline());
        return told;
    }

private:
    std::string headline() const {
        test::settle();
        auto* bar = ImportReportBar::of(frame_);
        return bar && bar->IsShownOnScreen() ? bar->headline->GetLabel().utf8_string() : std::string();
    }

    MainFrame* frame_;
    ShipBrowser* browser_;
    std::function<std::vector<int>()> made_;
    std::function<void()> dismiss_;
};

// Each fit made by hand in a session that saves nothing is told once in the bar, as the fits of
// a paste are told, with why; the fits are there for the session, and the saved-data file is
// not written.
TEST_F(ImportReportReadOnlyWindow, FitsMadeByHandAreToldAsNotSaved) {
    const std::string before = test::readFileBytes(config::saveDB);
    FitsMadeByHand hand(frame, [&] { return madeFits(); }, [&] {
        if (reportShown()) dismissWithPointer();
    });
    const auto told = hand.make();
    if (HasFailure()) return;
    const std::string line = std::string("Not saved (") + kWhy + "): Rifter: ";
    EXPECT_EQ(told, (std::vector<std::string>{line + "Rifter fit", line + "Rifter fit",
                                              line + morvast::copyFitName("Rifter fit")}));
    EXPECT_EQ(newFits(), 3u);
    EXPECT_EQ(test::readFileBytes(config::saveDB), before) << "the saved-data file was written";
}

// In a session that saves, a fit made by hand is saved as ever, and the bar tells nothing of it.
TEST_F(ImportReportWindow, FitsMadeByHandInASessionThatSavesAreNotTold) {
    FitsMadeByHand hand(frame, [&] { return madeFits(); }, [&] {
        if (reportShown()) dismissWithPointer();
    });
    const auto told = hand.make();
    if (HasFailure()) return;
    EXPECT_EQ(told, (std::vector<std::string>{"", "", ""}));
    EXPECT_EQ(newFits(), 3u);
}

// The save folder moved away while the session runs (as `mv ~/.altrix ~/altrix-old`): the saved
// data goes on in memory. Restored for the next test: the folder back at its name, held afresh,
// and the saved data on its file again.
class ImportReportLostFolderWindow : public ImportReportWindow {
protected:
    static constexpr const char* kWhy = "your save folder was moved or replaced during this session";
    void SetUp() override {
        ImportReportWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_TRUE(morvast::db::savedDataSavesToFile());
        save = config::savePath;
        aside = save.parent_path() / (save.filename().string() + "-old");
        std::filesystem::rename(save, aside);
        moved = true;
        keptBytes = test::readFileBytes(aside / "saveddata.db");
    }
    void TearDown() override {
        try {
            ImportReportWindow::TearDown();
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the window's end: " << e.what();
        }
        if (!moved) return;
        std::error_code ignored;
        std::filesystem::remove_all(save, ignored);
        std::filesystem::rename(aside, save);
        heldFolder::hold(save);
        service::setSessionNotSavedReason(std::nullopt);
        service::SettingsProvider::setKeepFiles(false);
        morvast::db::closeForTests();
        morvast::config::saveddata_connectionstring = config::saveDB.string();
        morvast::db::open();
    }
    // Nothing was made at the folder's old name, and the moved folder's saved data is as the
    // move left it.
    void expectNothingWritten() {
        EXPECT_FALSE(std::filesystem::exists(save)) << "something was made at " << save;
        EXPECT_EQ(test::readFileBytes(aside / "saveddata.db"), keptBytes) << "the moved saved data was written";
        for (const char* journal : {"saveddata.db-journal", "saveddata.db-wal"})
            EXPECT_FALSE(std::filesystem::exists(aside / journal)) << journal;
    }

    std::filesystem::path save, aside;
    std::string keptBytes;
    bool moved = false;
};

// The first paste after the move finds it: the bar tells the fit as not saved, and why, with
// the notice of the moved folder under the headline (no box that a key could close unread), and
// so does every later paste; nothing reaches a file.
TEST_F(ImportReportLostFolderWindow, PastesAfterTheMoveAreToldAsNotSaved) {
    pasteWithKeys("[Drake, Six HML]\nBallistic Control System II\n");
    if (HasFatalFailure()) return;
    EXPECT_FALSE(morvast::db::savedDataSavesToFile());
    EXPECT_EQ(details(), std::string("Not saved (") + kWhy + "): Drake: Six HML");
    EXPECT_TRUE(contains(headline(), "Your save folder (" + save.string() + ") was moved or replaced during this session"))
        << headline();
    EXPECT_EQ(test::modalDialog<wxDialog>(), nullptr) << "a box opened";
    pasteWithKeys("[Rifter, Second]\nDamage Control II\n");
    if (HasFatalFailure()) return;
    EXPECT_EQ(headline(), "Imported 1 fit from the clipboard (EFT); it opens in a tab.") << "the notice told twice";
    EXPECT_EQ(details(), std::string("Not saved (") + kWhy + "): Rifter: Second");
    EXPECT_EQ(newFits(), 2u) << "the fits are there for the session";
    expectNothingWritten();
}

// The move found by a look that saves nothing (as a search in the Fittings browser makes) is told
// in the bar alone; fits made by hand after it (New on the ship's row, the bar's New fitting, a
// copy) are each told as not saved, and so is a change of a fit (an undo by its key); nothing
// reaches a file.
TEST_F(ImportReportLostFolderWindow, FitsMadeAndChangedAfterTheMoveAreToldAsNotSaved) {
    // The next look at the folder (whatever reads or writes there first) finds it moved: the bar
    // tells it on its own, in no box.
    EXPECT_FALSE(heldFolder::admits(config::saveDB));
    const std::string notice = "Your save folder (" + save.string() + ") was moved or replaced during this session";
    EXPECT_TRUE(test::pumpUntil([&] { return reportShown() && contains(headline(), notice); }))
        << "the bar tells: " << headline();
    EXPECT_EQ(test::modalDialog<wxDialog>(), nullptr) << "a box opened";
    dismissWithPointer();
    FitsMadeByHand hand(frame, [&] { return madeFits(); }, [&] {
        if (reportShown()) dismissWithPointer();
    });
    const auto told = hand.make();
    if (HasFailure()) return;
    ASSERT_EQ(told.size(), 3u);
    const std::string line = std::string("Not saved (") + kWhy + "): Rifter: ";
    EXPECT_EQ(told[0], line + "Rifter fit");
    EXPECT_EQ(told[1], line + "Rifter fit");
    EXPECT_EQ(told[2], line + morvast::copyFitName("Rifter fit"));

    // A change, and its undo by the Fit menu's key.
    const int fitID = madeFits().front();
    auto voidS = morvast::db::getItem(std::string_view("Void S"));
    ASSERT_TRUE(voidS);
    auto& history = fitCommands::getCommandProcessor(fitID);
    ASSERT_TRUE(history.Submit(std::make_unique<fitCommands::GuiAddCargoCommand>(fitID, voidS->ID, 10)));
    if (reportShown()) dismissWithPointer();
    wxQueueEvent(frame, new FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == FitID(fitID); }));
    ASSERT_TRUE(test::pressKeyUntil(frame, 'Z', wxMOD_CONTROL, [&] { return history.doneCount() == 0; },
                                    "Ctrl+Z of the cargo added"));
    EXPECT_TRUE(test::pumpUntil([&] { return reportShown() && headline() == line + "Rifter fit"; }))
        << "the bar tells: " << headline();
    expectNothingWritten();
}

// Texts and files that hold no fit are the player's mistake, told in the bar: they write
// nothing into the log file, where an error would have written every record held back. An
// empty file is told in the words a pasted text without a fit is.
TEST_F(ImportReportWindow, NoFitPastedOrOpenedLeavesTheLogFileEmpty) {
    test::HeldBackLogFile log;
    logging::get("altrix.test")->info("A record held back");
    for (const char* text : {"Dear diary, today I flew a Rifter.\n", "2048:486;1::", "just some chat", "Not a fit"}) {
        pasteWithKeys(text);
        if (HasFatalFailure()) return;
        EXPECT_EQ(headline(), "Nothing was imported from the clipboard.") << text;
    }
    std::filesystem::create_directories(folder());
    const auto empty = folder() / "empty.cfg";
    std::ofstream{empty};
    dismissWithPointer();
    importFitFiles(*frame, {empty});
    ASSERT_TRUE(test::pumpUntil([&] { return reportShown(); })) << "no import report";
    EXPECT_EQ(headline(), "No fit could be made from 1 file. 1 note below.");
    EXPECT_EQ(details(), "empty.cfg: The text is not a fit in any known format");
    EXPECT_EQ(newFits(), 0u);
    EXPECT_EQ(log.text(), "");
}

// A long paste (a fittings list of the web API, 60 fits) is read behind the progress window,
// which the window keeps drawing; all its fits are stored and the bar counts them.
TEST_F(ImportReportWindow, ALongPasteRunsBehindTheProgressWindow) {
    std::string text = "[";
    for (int i = 0; i < 60; ++i) {
        if (i) text += ",\n";
        text += "{\"description\":\"Fleet doctrine fit number " + std::to_string(i) +
                " with a description long enough to make the list long\",\"fitting_id\":" + std::to_string(i) +
                ",\"items\":[{\"flag\":11,\"quantity\":1,\"type_id\":2048},{\"flag\":27,\"quantity\":1,\"type_id\":486},"
                "{\"flag\":28,\"quantity\":1,\"type_id\":486},{\"flag\":5,\"quantity\":200,\"type_id\":185}],"
                "\"name\":\"Doctrine " + std::to_string(i) + "\",\"ship_type_id\":587}";
    }
    text += "]";
    ASSERT_GT(text.size(), 16u * 1024u) << "the text must be long enough to go to the worker";
    std::set<wxString> titles;
    int ticks = 0;
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        ++ticks;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxProgressDialog*>(window); dialog && dialog->IsShown())
                titles.insert(dialog->GetTitle());
    });
    watch.Start(20);
    pasteWithKeys(text, 60s);
    watch.Stop();
    if (HasFatalFailure()) return;
    EXPECT_TRUE(titles.count("Importing fits")) << "no progress window while the worker read the text";
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(newFits(), 60u);
    EXPECT_EQ(headline(), "Imported 60 fits from the clipboard (JSON); they are listed in the Fittings browser.");
    dismissWithPointer();
}

// A paste of 101 fits: the browser lists the first 100 by ship and fit name, and the bar says so.
TEST_F(ImportReportWindow, APasteOfMoreFitsThanTheBrowserListsSaysWhichAreListed) {
    std::string text;
    char name[16];
    for (int i = 0; i <= static_cast<int>(kMaxListedImports); ++i) {
        std::snprintf(name, sizeof name, "%03d", i);
        text += std::string("[Rifter, Listed ") + name + "]\n\n";
    }
    pasteWithKeys(text, 60s);
    if (HasFatalFailure()) return;
    EXPECT_EQ(headline(), "Imported 101 fits from the clipboard (EFT); the first 100 by ship and fit name are listed "
                          "in the Fittings browser.");
    EXPECT_EQ(newFits(), 101u);
    ASSERT_TRUE(test::pumpUntil([&] { return frame->shipBrowser->rowInfos().size() == kMaxListedImports; }, 30s))
        << frame->shipBrowser->rowInfos().size() << " rows listed";
    for (const auto& row : frame->shipBrowser->rowInfos())
        if (const auto* fit = std::get_if<FitRowInfo>(&row)) {
            EXPECT_NE(fit->fitName, "Listed 100");
        }
    dismissWithPointer();
}

// A paste whose fits cannot be saved (another program holds the saved-data file; the disk is
// full) is told once, in the bar, in the words a failed save is told in; no "Not saved" box
// follows, and no fit is kept. Two short fits read at once, and one long fit read behind the
// progress window.
TEST_F(ImportReportWindow, APasteThatCannotBeSavedIsToldOnceInTheBar) {
    auto fittings = [](int fits, std::size_t descriptionBytes) {
        std::string xml = "<?xml version=\"1.0\"?>\n<fittings>";
        for (int i = 0; i < fits; ++i)
            xml += "<fitting name=\"Unsaved " + std::to_string(i) + "\"><description value=\"" +
                   std::string(descriptionBytes, 'x') +
                   "\"/><shipType value=\"Rifter\"/><hardware slot=\"low slot 0\" type=\"Damage Control II\"/>"
                   "</fitting>";
        return xml + "</fittings>";
    };
    auto& session = morvast::db::saveddata_session();
    auto pragma = [&](const std::string& sql) {
        std::lock_guard lock(morvast::db::sd_lock());
        return session.db().execAndGet(sql).getInt();
    };
    std::unique_ptr<SQLite::Database> other;
    int busyTimeout = 0;
    const std::filesystem::path journal = config::saveDB.string() + "-journal";
    const std::filesystem::path notes = config::saveDB.parent_path() / "notes.txt";
    const std::string journalTold = "altrix cannot use the journal of your saved data (" + journal.string() +
                                    "): it is a link, not a file; move it away, then try again";
    struct Case {
        const char* what;
        std::string text;
        std::function<void()> block, unblock;
        std::string told;
    };
    const std::vector<Case> cases = {
        {"locked", fittings(2, 10),
         [&] {
             busyTimeout = pragma("PRAGMA busy_timeout");
             pragma("PRAGMA busy_timeout = 0");
             other = std::make_unique<SQLite::Database>(config::saveDB.string(), SQLite::OPEN_READWRITE);
             other->exec("BEGIN IMMEDIATE");
         },
         [&] {
             other.reset();
             pragma("PRAGMA busy_timeout = " + std::to_string(busyTimeout));
         },
         "The pasted fits could not be saved: another program is using the saved-data file (it is locked). None of "
         "them was kept."},
        {"full", fittings(1, 400 * 1024),
         [&] {
             // The file may not grow past the pages it has: what a full disk does to a write.
             pragma("PRAGMA max_page_count = " + std::to_string(pragma("PRAGMA page_count")));
         },
         [&] { pragma("PRAGMA max_page_count = 1073741823"); },
         "The pasted fit could not be saved: the disk is full."},
        // A link at the journal's name, made while the program runs: SQLite does not follow it.
        // To nothing, the write of the fits fails; to a file of the player's (which SQLite would
        // take for a journal to roll back), the saved data cannot be read for the paste at all.
        // Either way the player is told which file, why and what to do; nothing is made or
        // changed where the link leads.
        {"a link to nothing at the journal's name", fittings(2, 10),
         [&] { std::filesystem::create_symlink(notes, journal); },
         [&] {
             std::filesystem::remove(journal);
             EXPECT_FALSE(std::filesystem::exists(notes));
         },
         "The pasted fits could not be saved: " + journalTold + ". None of them was kept."},
        {"a link to the player's notes at the journal's name", fittings(2, 10),
         [&] {
             std::ofstream(notes) << "the player's notes\n";
             std::filesystem::create_symlink(notes, journal);
         },
         [&] {
             std::filesystem::remove(journal);
             EXPECT_EQ(test::readFileBytes(notes), "the player's notes\n");
             std::filesystem::remove(notes);
         },
         "The pasted text could not be imported: " + journalTold + "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::MessageBoxAnswers boxes(wxID_OK);
        c.block();
        pasteWithKeys(c.text, 60s);
        c.unblock();
        if (HasFatalFailure()) return;
        EXPECT_EQ(headline(), "Nothing was imported from the clipboard.");
        EXPECT_EQ(details(), c.told);
        test::settle();
        EXPECT_TRUE(boxes.messages.empty()) << "told again in a box: " << boxes.messages.front();
        EXPECT_EQ(newFits(), 0u);
    }
    dismissWithPointer();
}

// A file written in Windows-1252: its fit keeps its Western name, and the bar says under the
// file's name which character set its text was read as.
TEST_F(ImportReportWindow, AFileInAWesternCodePageSaysWhichCharacterSetItWasReadAs) {
    std::filesystem::create_directories(folder());
    const auto file = folder() / "western.txt";
    std::ofstream(file, std::ios::binary) << "[Rifter, \xd1o\xf1o espa\xf1ol]\n\nDamage Control II\n";
    ASSERT_FALSE(reportShown()) << "a report before the import";
    importFitFiles(*frame, {file});
    ASSERT_TRUE(test::pumpUntil([&] { return reportShown(); })) << "no import report";
    EXPECT_TRUE(contains(headline(), "1 note below")) << headline();
    EXPECT_TRUE(contains(details(), "western.txt: The text is not UTF-8: it was read as Windows-1252")) << details();
    EXPECT_TRUE(contains(details(), "Saved: Rifter: \xc3\x91o\xc3\xb1o espa\xc3\xb1ol")) << details();
    EXPECT_EQ(newFits(), 1u);
    dismissWithPointer();
}

// A file import: the fits of both files are stored and the notes come under each file's name.
TEST_F(ImportReportWindow, AFileImportShowsItsNotes) {
    std::filesystem::create_directories(folder());
    const auto dna = folder() / "rifter.txt";
    std::ofstream(dna) << "587:2048;1:486;-3:486;2::";
    const auto eft = folder() / "thanatos.cfg";
    std::ofstream(eft) << "[Thanatos, Tubes]\n\nDamage Control II\n\n\n\n\nTemplar II x9\nAmetat II x6\n";
    ASSERT_FALSE(reportShown()) << "a report before the import";
    importFitFiles(*frame, {dna, eft});
    ASSERT_TRUE(test::pumpUntil([&] { return reportShown(); })) << "no import report";
    EXPECT_EQ(headline(), "Imported 2 fits from 2 files; they are listed in the Fittings browser. 2 notes below.");
    EXPECT_TRUE(contains(details(), "rifter.txt: DNA entry \"486;-3\": the count -3 is below zero; left out"))
        << details();
    EXPECT_TRUE(contains(details(), "thanatos.cfg: \"Ametat II x6\": the Thanatos has no launch tube for Ametat II"))
        << details();
    EXPECT_EQ(newFits(), 2u);
    dismissWithPointer();
}

}  // namespace
