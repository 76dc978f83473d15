// Fits through files with the progress window, and the character selection, on the real
// game data under a virtual X server.
#include "gui/additionsPane.h"
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/characterSelection.h"
#include "gui/fitTransfer.h"
#include "gui/globalEvents.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/multiSwitch.h"
#include "gui/shipBrowser.h"
#include "gui/statsPane.h"
#include "gui/utils/clipboard.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/character.h"
#include "service/fit.h"
#include "service/port/port.h"
#include "utils/atomicFile.h"
#include "tests/gui/dialogTyper.h"
#include "tests/gui/filePathTyper.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/gui/modalHand.h"
#include "tests/gui/nativeToolkit.h"
#include "tests/gui/recordingBridge.h"
#include "tests/support/gate.h"
#include "tests/support/logCapture.h"

#include <gtest/gtest.h>
#include <wx/busyinfo.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/modalhook.h>
#include <wx/progdlg.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>
#include <wx/wx.h>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <thread>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

class MainTransfer : public test::MainWindowFixture {
protected:
    MainTransfer() : MainWindowFixture(test::GameData::Real) {}
    void TearDown() override {
        for (int id : made) service::Fit::getInstance().deleteFit(id);
        MainWindowFixture::TearDown();
    }
    // Every fit stored now.
    std::set<int> storedFits() const {
        std::set<int> ids;
        for (const auto& fit : morvast::db::getFitList()) ids.insert(*fit->ID);
        return ids;
    }
    std::filesystem::path writeFile(const std::string& name, const std::string& text) {
        auto folder = std::filesystem::temp_directory_path() / ("altrix-import-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / name) << text;
        return folder / name;
    }
    std::vector<int> made;
};

const char* const kRifterText = "[Rifter, Imported One]\nDamage Control I\n\n1MN Afterburner I\n\n200mm AutoCannon I\n";
const char* const kSlasher = "[Slasher, Imported Two]\n\n1MN Afterburner I\n";

// Makes the window's top-level window the active one and puts the focus into the window,
// waiting until the toolkit reports it there (inside it, for a window whose child takes it).
bool focusInto(wxWindow* window) {
    if (!test::activate(window)) return false;
    auto inside = [window] {
        wxWindow* focus = wxWindow::FindFocus();
        return focus && (focus == window || window->IsDescendant(focus));
    };
    for (int attempt = 0; attempt < 3 && !inside(); ++attempt) {
        window->SetFocus();
        test::pumpUntil(inside, test::tryWait(attempt, 3));
    }
    return inside();
}

// Notes every progress dialog that shows while the import runs.
struct ProgressWatch {
    wxTimer timer;
    std::set<wxString> titles;
    ProgressWatch() {
        timer.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* dialog = dynamic_cast<wxProgressDialog*>(window); dialog && dialog->IsShown())
                    titles.insert(dialog->GetTitle());
        });
        timer.Start(20);
    }
};

}  // namespace

TEST_F(MainTransfer, ImportingFilesShowsProgressAndThenTheFits) {
    const auto before = storedFits();
    const auto one = writeFile("one.cfg", kRifterText);
    const auto two = writeFile("two.cfg", kSlasher);
    {
        ProgressWatch watch;
        importFitFiles(*frame, {one, two});
        EXPECT_TRUE(watch.titles.count("Importing fits")) << "no progress window";
    }
    std::vector<int> added;
    for (int id : storedFits())
        if (!before.count(id)) added.push_back(id);
    made.insert(made.end(), added.begin(), added.end());
    ASSERT_EQ(added.size(), 2u);
    // Two fits are listed in the ship browser; no tab opens.
    ASSERT_TRUE(test::pumpUntil([&] { return frame->shipBrowser->rowInfos().size() == 2; }))
        << frame->shipBrowser->rowInfos().size();
    EXPECT_EQ(frame->getActiveFit(), std::nullopt);

    // One fit opens in a tab of its own.
    const auto third = writeFile("three.cfg", "[Rifter, Imported Three]\n\n\n200mm AutoCannon I\n");
    importFitFiles(*frame, {third});
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit().has_value(); })) << "the fit did not open";
    made.push_back(*frame->getActiveFit());
    auto fit = service::Fit::getInstance().getFit(frame->getActiveFit());
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->name, "Imported Three");
    std::filesystem::remove_all(one.parent_path());
}

// One import of files in three formats: EFT, DNA and XML each give their fit.
TEST_F(MainTransfer, ImportingEftDnaAndXmlFilesMakesTheirFits) {
    const auto before = storedFits();
    const auto eft = writeFile("slasher.cfg", kSlasher);
    const auto dna = writeFile("rifter.txt", "587:486;2::");
    const auto xml = writeFile("rifter.xml",
                               "<?xml version=\"1.0\" ?>\n<fittings>\n  <fitting name=\"Imported Xml\">\n"
                               "    <description value=\"\"/>\n    <shipType value=\"Rifter\"/>\n"
                               "    <hardware slot=\"hi slot 0\" type=\"200mm AutoCannon I\"/>\n"
                               "  </fitting>\n</fittings>\n");
    {
        ProgressWatch watch;
        importFitFiles(*frame, {eft, dna, xml});
        EXPECT_TRUE(watch.titles.count("Importing fits")) << "no progress window";
    }
    std::map<std::string, std::shared_ptr<morvast::Fit>> byShipAndName;
    for (int id : storedFits())
        if (!before.count(id)) {
            made.push_back(id);
            auto fit = service::Fit::getInstance().getFit(id);
            ASSERT_TRUE(fit);
            byShipAndName[fit->ship()->item()->name + "/" + fit->name] = fit;
        }
    ASSERT_EQ(made.size(), 3u);
    ASSERT_TRUE(byShipAndName.count("Slasher/Imported Two"));
    ASSERT_TRUE(byShipAndName.count("Rifter/Imported Xml"));
    int cannonsOfDnaFit = 0;
    for (const auto& [key, fit] : byShipAndName) {
        if (key == "Slasher/Imported Two" || key == "Rifter/Imported Xml") continue;
        EXPECT_EQ(fit->ship()->item()->name, "Rifter") << key;
        for (const auto& module : fit->modules)
            if (module->item() && module->item()->ID == 486) ++cannonsOfDnaFit;
    }
    EXPECT_EQ(cannonsOfDnaFit, 2) << "the DNA fit holds its two cannons";
    const auto& xmlModules = byShipAndName["Rifter/Imported Xml"]->modules;
    EXPECT_TRUE(std::any_of(xmlModules.begin(), xmlModules.end(),
                            [](const auto& module) { return module->item() && module->item()->ID == 486; }));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->shipBrowser->rowInfos().size() == 3; }))
        << frame->shipBrowser->rowInfos().size();
    std::filesystem::remove_all(eft.parent_path());
}

TEST_F(MainTransfer, ImportOfANonFitFileStoresNothing) {
    const auto before = storedFits();
    const auto junk = writeFile("junk.cfg", "no fit in here\n");
    test::ScopedRecordingBridge recording;
    importFitFiles(*frame, {junk});
    ASSERT_TRUE(test::pumpUntil([&] { return !recording.bridge->errors.empty(); })) << "no error was shown";
    test::settle();
    ASSERT_EQ(recording.bridge->errors.size(), 1u);
    EXPECT_EQ(recording.bridge->errors[0].rfind("Import Error: The following error was generated\n\n", 0), 0u);
    EXPECT_NE(recording.bridge->errors[0].find("junk.cfg"), std::string::npos);
    EXPECT_EQ(storedFits(), before);
    EXPECT_EQ(frame->getActiveFit(), std::nullopt);
    std::filesystem::remove_all(junk.parent_path());
}

// Fit > Export Fitting writes the active fit as XML; the same file writing carries the EFT and
// DNA texts, and every file reads back as the fit that was exported.
TEST_F(MainTransfer, TheActiveFitExportsToEachFormatAndReadsBack) {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Export test"));
    made.push_back(fitID);
    {
        auto fit = fits.getFit(fitID);
        fit->addModule(std::make_shared<morvast::Module>(morvast::db::getItem(486)));
        fits.recalc(fitID);
    }
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    ASSERT_TRUE(frame->menuBar->IsEnabled(wxID_SAVEAS));
    auto fit = fits.getFit(frame->getActiveFit());
    EXPECT_EQ(proposedExportName(*fit), "Rifter - Export test.xml");

    const auto folder = writeFile("placeholder", "").parent_path();
    const auto xml = exportFitToFile(fit, folder / "rifter");
    EXPECT_EQ(xml, folder / "rifter.xml") << "the extension is added to a name without one";
    const auto eft = folder / "rifter.cfg";
    writeFileAtomically(eft, service::Port::exportEft(*fit, storedEftOptions()));
    const auto dna = folder / "rifter.txt";
    writeFileAtomically(dna, service::Port::exportDna(*fit, {}));

    struct Case {
        std::filesystem::path path;
        const char* format;
        bool named;
    };
    for (const Case& c : {Case{xml, "XML", true}, Case{eft, "EFT", true}, Case{dna, "DNA", false}}) {
        SCOPED_TRACE(c.path.string());
        std::ifstream in(c.path);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto read = service::Port::importAuto(text, c.path);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->format, c.format);
        ASSERT_EQ(read->fits.size(), 1u);
        ASSERT_TRUE(read->fits[0]);
        EXPECT_EQ(read->fits[0]->ship()->item()->name, "Rifter");
        if (c.named) {
            EXPECT_EQ(read->fits[0]->name, "Export test");
        }
        ASSERT_EQ(read->fits[0]->modules.size() > 0, true);
        bool cannon = false;
        for (const auto& module : read->fits[0]->modules)
            if (module->item() && module->item()->ID == 486) cannon = true;
        EXPECT_TRUE(cannon) << "the cannon is in the fit read back";
    }
    std::filesystem::remove_all(folder);
}

// A failed export throws and leaves no file behind, not even part of one.
TEST_F(MainTransfer, AFailedExportLeavesNoFile) {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Export failure"));
    made.push_back(fitID);
    auto fit = fits.getFit(fitID);
    const auto folder = writeFile("placeholder", "").parent_path();
    EXPECT_ANY_THROW(exportFitToFile(fit, folder / "missing" / "fit.xml"));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));

    // A name that is taken by a folder cannot be replaced: the folder stays and no temporary
    // file is left beside it.
    std::filesystem::create_directory(folder / "taken.xml");
    std::ofstream(folder / "taken.xml" / "inside") << "kept";
    EXPECT_ANY_THROW(exportFitToFile(fit, folder / "taken.xml"));
    EXPECT_TRUE(std::filesystem::exists(folder / "taken.xml" / "inside"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
    std::filesystem::remove_all(folder);
}

// File > Backup All Fittings: every saved fit goes into one XML file behind the progress window.
TEST_F(MainTransfer, BackupWritesEverySavedFitToOneXmlFile) {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Backup test"));
    made.push_back(fitID);
    const auto folder = writeFile("placeholder", "").parent_path();
    test::ScopedRecordingBridge recording;
    {
        ProgressWatch watch;
        backupFitsTo(*frame, folder / "backup");
        EXPECT_TRUE(watch.titles.count("Backup fits")) << "no progress window";
    }
    EXPECT_TRUE(recording.bridge->errors.empty());
    std::ifstream in(folder / "backup.xml");
    ASSERT_TRUE(in) << "the extension is added to a name without one";
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto read = service::Port::importAuto(text, folder / "backup.xml");
    ASSERT_TRUE(read);
    EXPECT_EQ(read->format, "XML");
    EXPECT_EQ(static_cast<std::int64_t>(read->fits.size()), fits.countAllFits());
    EXPECT_TRUE(std::any_of(read->fits.begin(), read->fits.end(),
                            [](const auto& fit) { return fit && fit->name == "Backup test"; }));
    std::filesystem::remove_all(folder);
}

namespace {

// Holds a worker when it starts reading the modules of the `at`-th fit it loads (as loading a
// fit does first), until `release` opens: seen through a trace of the statements the saved-data
// connection runs; statements of the main thread are not counted.
class HeldFitLoad {
public:
    explicit HeldFitLoad(int at) : at_(at), main_(std::this_thread::get_id()) {
        std::lock_guard lock(morvast::db::sd_lock());
        handle_ = morvast::db::saveddata_session().db().getHandle();
        sqlite3_trace_v2(handle_, SQLITE_TRACE_STMT, &HeldFitLoad::traced, this);
    }
    ~HeldFitLoad() {
        release.open();
        std::lock_guard lock(morvast::db::sd_lock());
        sqlite3_trace_v2(handle_, 0, nullptr, nullptr);
    }
    test::Gate reached, release;

private:
    static int traced(unsigned, void* self, void* statement, void*) {
        auto& held = *static_cast<HeldFitLoad*>(self);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (std::this_thread::get_id() == held.main_ || !sql || !std::strstr(sql, "dummySlot, chargeID")) return 0;
        if (++held.loads_ != held.at_) return 0;
        held.reached.open();
        held.release.wait();
        return 0;
    }
    int at_;
    int loads_ = 0;
    std::thread::id main_;
    sqlite3* handle_ = nullptr;
};

// The seconds a progress window's elapsed-time clock shows ("H:MM:SS"), or none.
std::optional<int> clockSeconds(wxWindow& dialog) {
    for (wxWindow* child : dialog.GetChildren()) {
        auto* label = dynamic_cast<wxStaticText*>(child);
        if (!label) continue;
        unsigned hours = 0, minutes = 0, seconds = 0;
        char tail = 0;
        if (std::sscanf(label->GetLabel().utf8_string().c_str(), "%u:%2u:%2u%c", &hours, &minutes, &seconds, &tail) == 3)
            return static_cast<int>(hours * 3600 + minutes * 60 + seconds);
    }
    return std::nullopt;
}

}  // namespace

// Backup All Fittings shows its progress from the first fits on: held while it loads a fit in
// the middle of the saved ones, its bar already shows the fits before, and its clock goes on.
TEST_F(MainTransfer, BackupShowsProgressWhileTheFitsAreLoaded) {
    auto& fits = service::Fit::getInstance();
    constexpr int kFits = 12;
    for (int i = 0; i < kFits; ++i) made.push_back(fits.newFit(587, std::string("Backup progress ") + std::to_string(i)));
    const auto folder = writeFile("placeholder", "").parent_path();
    test::ScopedRecordingBridge recording;
    HeldFitLoad held(kFits / 2);

    // Inside the progress loop (which pumps the events itself): once the worker is held, the
    // bar is read, and the worker let go once the clock has shown a second (or after the wait
    // limit, when the clock never moves).
    wxTimer watch;
    int barWhileHeld = -1;
    int rangeWhileHeld = 0;
    std::optional<int> clockWhileHeld;
    std::optional<std::chrono::steady_clock::time_point> heldSince;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (!held.reached.isOpen() || held.release.isOpen()) return;
        if (!heldSince) heldSince = std::chrono::steady_clock::now();
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxProgressDialog*>(window);
            if (!dialog || !dialog->IsShown()) continue;
            for (wxWindow* child : dialog->GetChildren())
                if (auto* gauge = dynamic_cast<wxGauge*>(child)) {
                    barWhileHeld = std::max(barWhileHeld, gauge->GetValue());
                    rangeWhileHeld = gauge->GetRange();
                }
            if (auto shown = clockSeconds(*dialog)) clockWhileHeld = std::max(clockWhileHeld.value_or(0), *shown);
        }
        if (clockWhileHeld.value_or(0) >= 1 || std::chrono::steady_clock::now() - *heldSince > test::kWaitLimit) held.release.open();
    });
    watch.Start(50);
    backupFitsTo(*frame, folder / "progress.xml");
    watch.Stop();
    ASSERT_TRUE(held.reached.isOpen()) << "the backup loaded no fit on its worker";
    EXPECT_GE(barWhileHeld, kFits / 2 - 1) << "of " << rangeWhileHeld << ": the bar did not move while the fits loaded";
    EXPECT_GE(clockWhileHeld.value_or(0), 1) << "the clock stood still while the fits loaded";
    EXPECT_TRUE(recording.bridge->errors.empty());
    std::ifstream in(folder / "progress.xml");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto read = service::Port::importAuto(text, folder / "progress.xml");
    ASSERT_TRUE(read);
    EXPECT_EQ(static_cast<std::int64_t>(read->fits.size()), fits.countAllFits());
    std::filesystem::remove_all(folder);
}

// Fit > Disable/Enable Fitting Restrictions asks first; a No changes nothing, a Yes flips the
// fit's restrictions and relabels the entry.
TEST_F(MainTransfer, TheRestrictionToggleAsksAndFlipsTheFit) {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Restriction test"));
    made.push_back(fitID);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    MainMenuBar* bar = frame->menuBar;
    ASSERT_TRUE(bar->IsEnabled(bar->toggleIgnoreRestrictionID));
    test::ScopedRecordingBridge recording;
    recording.bridge->answer = false;
    frame->ProcessCommand(bar->toggleIgnoreRestrictionID);
    ASSERT_EQ(recording.bridge->questions.size(), 1u);
    EXPECT_EQ(recording.bridge->questions[0],
              "Confirm: Are you sure you wish to ignore fitting restrictions for the current fit? This could lead to "
              "wildly inaccurate results and possible errors.");
    EXPECT_FALSE(fits.getFit(fitID)->ignoreRestrictions);

    recording.bridge->answer = true;
    frame->ProcessCommand(bar->toggleIgnoreRestrictionID);
    EXPECT_TRUE(fits.getFit(fitID)->ignoreRestrictions);
    EXPECT_TRUE(test::pumpUntil([&] { return bar->GetLabel(bar->toggleIgnoreRestrictionID) == "Enable Fitting Re&strictions"; }))
        << bar->GetLabel(bar->toggleIgnoreRestrictionID);

    frame->ProcessCommand(bar->toggleIgnoreRestrictionID);
    ASSERT_EQ(recording.bridge->questions.size(), 3u);
    EXPECT_EQ(recording.bridge->questions[2],
              "Confirm: Re-enabling fitting restrictions for this fit will also remove any illegal items from the fit. "
              "Do you want to continue?");
    EXPECT_FALSE(fits.getFit(fitID)->ignoreRestrictions);
    EXPECT_TRUE(test::pumpUntil([&] { return bar->GetLabel(bar->toggleIgnoreRestrictionID) == "Disable Fitting Re&strictions"; }));
}

// A player picks "All 0" for a Rifter flown by "All 5": the CPU the ship gives drops from
// 130 x 1.25 to its base 130, and the cannon needs its full 9 tf.
TEST_F(MainTransfer, SwitchingTheCharacterChangesTheStatistics) {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(587, std::string("Character test"));
    made.push_back(fitID);
    fits.changeChar(fitID, morvast::Character::getAll5()->ID);
    {
        auto fit = fits.getFit(fitID);
        auto cannon = std::make_shared<morvast::Module>(morvast::db::getItem(486));
        cannon->setState(morvast::FittingModuleState::ONLINE);
        fit->addModule(cannon);
        fits.recalc(fitID);
    }
    wxPostEvent(frame, FitSelected(fitID));
    auto* resources = dynamic_cast<ResourcesViewFull*>(frame->statsPane->nameViewMap["resourcesViewFull"]);
    ASSERT_NE(resources, nullptr);
    ASSERT_TRUE(test::pumpUntil([&] { return resources->totalText(Resource::Cpu) == "162.5"; }));
    // Copy Skills Needed: the skills of All 5 that act on the fit, each as levels 1 to 5.
    toClipboard("");
    frame->ProcessCommand(frame->menuBar->copySkillsNeededId);
    const std::string copied = fromClipboard().value_or("");
    EXPECT_NE(copied.find("Small Projectile Turret 1\nSmall Projectile Turret 2\nSmall Projectile Turret 3\n"
                        "Small Projectile Turret 4\nSmall Projectile Turret 5\n"),
              std::string::npos)
        << copied;
    EXPECT_NE(copied.find("Weapon Upgrades 5\n"), std::string::npos) << copied;
    CharacterSelection* selection = frame->charSelection;
    ASSERT_TRUE(test::pumpUntil([&] { return selection->charChoice->IsEnabled(); }));
    EXPECT_EQ(selection->charChoice->GetStringSelection(), "All 5");
    EXPECT_EQ(selection->charChoice->GetString(0), "All 0") << "read-only characters come first";
    EXPECT_EQ(selection->skillImage, "skillGreen_big");
    EXPECT_EQ(selection->skillTooltip, "All skill prerequisites have been met");

    // Choose the entry above with the keyboard, as a player would.
    ASSERT_TRUE(test::chooseWithKeys(selection->charChoice, "All 0"));
    EXPECT_TRUE(test::pumpUntil([&] { return resources->totalText(Resource::Cpu) == "130"; }))
        << resources->totalText(Resource::Cpu);
    EXPECT_EQ(resources->usedText(Resource::Cpu), "9");
    EXPECT_EQ(fits.getFit(fitID)->character().ID, morvast::Character::getAll0()->ID);
    // All 0 misses the cannon's skills: the indicator turns red and names them.
    EXPECT_EQ(selection->skillImage, "skillRed_big");
    EXPECT_EQ(selection->skillTooltip.rfind("Skills required:\n", 0), 0u) << selection->skillTooltip;
    // The indicator's menu offers the grant and the copies; the copy lists the missing skills.
    EXPECT_EQ(selection->indicatorMenuLabels(),
              (std::vector<std::string>{"Grant Missing Skills", "Copy Missing Skills", "Copy Missing Skills (condensed)",
                                        "Copy Missing Skills (EVEMon)", "", "Import Skills from Clipboard"}));
    selection->exportSkills();
    EXPECT_NE(fromClipboard().value_or("").find("Small Projectile Turret 1\n"), std::string::npos)
        << fromClipboard().value_or("");

    // Export Skills Needed with the text filter and the name "plan" writes plan.txt.
    const auto folder = writeFile("unused.txt", "").parent_path();
    writeSkillsNeeded(*frame, folder / "plan", 2);
    ASSERT_TRUE(test::pumpUntil([&] { return !frame->waitDialog && std::filesystem::exists(folder / "plan.txt"); }))
        << "no plan written";
    std::ifstream plan(folder / "plan.txt");
    const std::string planText((std::istreambuf_iterator<char>(plan)), std::istreambuf_iterator<char>());
    EXPECT_NE(planText.find("Gunnery"), std::string::npos) << planText;
    std::filesystem::remove_all(folder);

    // Skills from a text: the good line is set on All 0 (a pending change), the others are
    // reported; All 0 is read-only, so only Save As and Revert are offered.
    MainMenuBar* menu = frame->menuBar;
    EXPECT_FALSE(menu->IsEnabled(menu->revertCharId));
    const auto imported = selection->importSkills("Spaceship Command V\nGunnery 6\nGunnery\nNo Such Skill 3\n");
    EXPECT_EQ(imported.imported, 1);
    EXPECT_EQ(imported.errors, (std::vector<std::string>{"Level must be between 0 and 5: Gunnery 6",
                                                         "Invalid format: Gunnery", "Skill not found: No Such Skill"}));
    ASSERT_TRUE(test::pumpUntil([&] { return menu->IsEnabled(menu->revertCharId); }));
    EXPECT_FALSE(menu->IsEnabled(menu->saveCharId)) << "All 0 is read-only";
    // Granting the missing skills turns the indicator green.
    selection->grantMissingSkills();
    EXPECT_TRUE(test::pumpUntil([&] { return selection->skillImage == "skillGreen_big"; })) << selection->skillTooltip;
    frame->ProcessCommand(menu->revertCharId);
    ASSERT_TRUE(test::pumpUntil([&] { return selection->skillImage == "skillRed_big"; })) << "revert kept the skills";
    EXPECT_TRUE(test::pumpUntil([&] { return !menu->IsEnabled(menu->revertCharId); }));
    EXPECT_FALSE(menu->IsEnabled(menu->saveCharAsId));

    // Save Character As keeps the pending levels under a new name typed by the player; All 0
    // drops them and keeps its own.
    auto& characters = service::Character::getInstance();
    const int all0 = morvast::Character::getAll0()->ID.value_or(0);
    constexpr int kSpaceshipCommand = 3327;
    ASSERT_EQ(selection->importSkills("Spaceship Command V\n").imported, 1);
    ASSERT_TRUE(test::pumpUntil([&] { return menu->IsEnabled(menu->saveCharAsId); }));
    {
        test::DialogTyper typer("Copied Pilot");
        frame->ProcessCommand(menu->saveCharAsId);
        EXPECT_TRUE(typer.done) << "no name was asked";
    }
    std::shared_ptr<morvast::Character> savedAs;
    for (const auto& character : characters.getCharacterList())
        if (character && character->name() == "Copied Pilot") savedAs = character;
    ASSERT_TRUE(savedAs) << "no character saved under the new name";
    using Level = service::Character::Level;
    EXPECT_TRUE(characters.getSkillLevel(*savedAs->ID, kSpaceshipCommand).first == Level(5));
    EXPECT_TRUE(characters.getSkillLevel(all0, kSpaceshipCommand).first == Level(0));
    EXPECT_TRUE(test::pumpUntil([&] { return !menu->IsEnabled(menu->saveCharAsId); }));
    ASSERT_TRUE(test::pumpUntil([&] {
        for (unsigned i = 0; i < selection->charChoice->GetCount(); ++i)
            if (selection->charChoice->GetString(i) == "Copied Pilot") return true;
        return false;
    })) << "the character list was not renewed";
    characters.deleteCharacter(savedAs);

    // A second tab whose fit "All 5" flies: the choice follows the fit shown, and Shift+Tab
    // gives that fit the character chosen before, "All 0"; a second Shift+Tab "All 5" again.
    const int second = fits.newFit(587, std::string("Character test two"));
    made.push_back(second);
    fits.changeChar(second, morvast::Character::getAll5()->ID);
    wxPostEvent(frame, FitSelected(second));
    ASSERT_TRUE(test::pumpUntil([&] {
        return frame->getActiveFit() == second && selection->charChoice->GetStringSelection() == "All 5";
    })) << selection->charChoice->GetStringSelection();
    // Shift+Tab swaps the character back and forth, so it is pressed once, with the focus
    // waited for in the fit's page.
    auto shiftTab = [&] {
        ASSERT_TRUE(focusInto(frame->fitMultiSwitch->GetCurrentPage()));
        wxUIActionSimulator().Char(WXK_TAB, wxMOD_SHIFT);
    };
    shiftTab();
    EXPECT_TRUE(test::pumpUntil([&] { return selection->charChoice->GetStringSelection() == "All 0"; }))
        << selection->charChoice->GetStringSelection();
    EXPECT_EQ(fits.getFit(second)->character().ID, morvast::Character::getAll0()->ID);
    shiftTab();
    EXPECT_TRUE(test::pumpUntil([&] { return selection->charChoice->GetStringSelection() == "All 5"; }))
        << selection->charChoice->GetStringSelection();
    EXPECT_EQ(fits.getFit(second)->character().ID, morvast::Character::getAll5()->ID);
}

// The extension goes on before anyone asks whether the file may be replaced.
TEST(SkillPlanFile, FormatByFilterAndExtensionOnlyWithoutADot) {
    EXPECT_EQ(skillPlanFormat(0), "emp");
    EXPECT_EQ(skillPlanFormat(1), "xml");
    EXPECT_EQ(skillPlanFormat(2), "txt");
    EXPECT_EQ(skillPlanFormat(7), "txt");
    EXPECT_EQ(withExtension("/tmp/plan", "txt"), std::filesystem::path("/tmp/plan.txt"));
    EXPECT_EQ(withExtension("/tmp/plan.bak", "txt"), std::filesystem::path("/tmp/plan.bak"));
    EXPECT_EQ(withExtension("/tmp/a.b/plan", "emp"), std::filesystem::path("/tmp/a.b/plan.emp"));
}

// The question about replacing a file is asked of the name with its extension, and only when
// that file exists; a No keeps it.
TEST(FitExportFile, TheReplaceQuestionNamesTheFileThatWillBeWritten) {
    const auto folder = std::filesystem::temp_directory_path() / ("altrix-replace-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    test::ScopedRecordingBridge recording;
    const auto chosen = withExtension(folder / "fit", "xml");
    EXPECT_TRUE(mayReplace(chosen));
    EXPECT_TRUE(recording.bridge->questions.empty()) << "nothing to ask about a new file";
    std::ofstream(chosen) << "old";
    recording.bridge->answer = false;
    EXPECT_FALSE(mayReplace(chosen));
    ASSERT_EQ(recording.bridge->questions.size(), 1u);
    EXPECT_EQ(recording.bridge->questions[0],
              "Confirm: " + (folder / "fit.xml").string() + " already exists.\nDo you want to replace it?");
    recording.bridge->answer = true;
    EXPECT_TRUE(mayReplace(chosen));
    std::filesystem::remove_all(folder);
}

// Copy Skills Needed with nothing to copy (an empty hull, or a fit only untrained skills act
// on) says so and leaves the clipboard as it was.
TEST_F(MainTransfer, CopySkillsNeededWithNothingToCopySaysSo) {
    test::ScopedRecordingBridge recording;
    auto& fits = service::Fit::getInstance();
    struct Case {
        const char* label;
        std::optional<int> module;
        std::shared_ptr<morvast::Character> pilot;
    };
    for (const Case& c : {Case{"an empty Rifter flown by All 5", std::nullopt, morvast::Character::getAll5()},
                          Case{"a cannon Rifter flown by All 0", 486, morvast::Character::getAll0()}}) {
        SCOPED_TRACE(c.label);
        const int fitID = fits.newFit(587, std::string("Skills test"));
        made.push_back(fitID);
        fits.changeChar(fitID, c.pilot->ID);
        if (c.module) {
            auto cannon = std::make_shared<morvast::Module>(morvast::db::getItem(*c.module));
            cannon->setState(morvast::FittingModuleState::ONLINE);
            fits.getFit(fitID)->addModule(cannon);
        }
        fits.recalc(fitID);
        wxPostEvent(frame, FitSelected(fitID));
        ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
        ASSERT_TRUE(frame->menuBar->IsEnabled(frame->menuBar->copySkillsNeededId));
        toClipboard("kept");
        recording.bridge->infos.clear();
        frame->ProcessCommand(frame->menuBar->copySkillsNeededId);
        EXPECT_EQ(recording.bridge->infos,
                  std::vector<std::string>{"Copy Skills Needed: No trained skill of the character acts on this fit, so "
                                           "there are no skills to copy; the clipboard was not changed."});
        EXPECT_EQ(fromClipboard().value_or(""), "kept");
    }
}

// A backup is proposed under the UTC date and time it is made.
TEST(BackupFile, ProposedNameCarriesTheUtcDateAndTime) {
    using namespace std::chrono;
    const auto at = sys_days{year{2026} / 12 / 14} + hours{19} + minutes{5} + seconds{7};
    EXPECT_EQ(proposedBackupName(at), "altrix-fits-20261214_190507.xml");
}

// Ctrl+V with a list of drones or of cargo on the clipboard adds it to the shown Tristan and
// brings up its page; on a blank tab the same text adds nothing and is only logged.
TEST_F(MainTransfer, PastedListsGoIntoTheShownFitAndShowTheirPage) {
    auto& fits = service::Fit::getInstance();
    const int fitID = fits.newFit(593, std::string("Paste test"));
    made.push_back(fitID);
    wxPostEvent(frame, FitSelected(fitID));
    ASSERT_TRUE(test::pumpUntil([&] { return frame->getActiveFit() == std::optional<int>(fitID); }));
    // Each paste adds what it holds, so Ctrl+V is pressed once, with the focus waited for; the
    // caller waits for what the paste did.
    auto pasteByKeys = [&](const std::string& text) {
        toClipboard(text);
        ASSERT_TRUE(focusInto(frame->fitMultiSwitch));
        wxUIActionSimulator().Char('v', wxMOD_CONTROL);
    };
    auto holds = [&](auto list, const std::string& name, std::int64_t amount) {
        for (const auto& entry : list(*fits.getFit(fitID)))
            if (entry.first == name && entry.second == amount) return true;
        return false;
    };
    auto drones = [](const morvast::Fit& fit) {
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (const auto& d : fit.drones) out.emplace_back(d->item()->name, d->amount);
        return out;
    };
    auto cargo = [](const morvast::Fit& fit) {
        std::vector<std::pair<std::string, std::int64_t>> out;
        for (const auto& c : fit.cargo) out.emplace_back(c->item()->name, c->amount);
        return out;
    };
    AdditionsPane* pane = frame->additionsPane;
    pane->select("Notes", false);
    pasteByKeys("Hobgoblin I x5");
    ASSERT_TRUE(test::pumpUntil([&] { return holds(drones, "Hobgoblin I", 5); })) << "no drones added";
    EXPECT_EQ(pane->getName(pane->notebook->GetSelection().value_or(-1)), "Drones");

    pane->select("Notes", false);
    pasteByKeys("Hobgoblin I x2\nEMP S x100");
    ASSERT_TRUE(test::pumpUntil([&] { return holds(cargo, "EMP S", 100); })) << "no cargo added";
    EXPECT_TRUE(holds(cargo, "Hobgoblin I", 2));
    EXPECT_EQ(pane->getName(pane->notebook->GetSelection().value_or(-1)), "Cargo");
    EXPECT_TRUE(holds(drones, "Hobgoblin I", 5)) << "the drone bay is as it was";

    // A blank tab takes nothing.
    test::LogCapture log;
    const auto before = storedFits();
    frame->fitMultiSwitch->AddPage();
    ASSERT_TRUE(test::pumpUntil([&] { return !frame->getActiveFit(); }));
    pasteByKeys("Hobgoblin I x7");
    ASSERT_TRUE(test::pumpUntil([&] { return log.count("Attempt to import failed") == 1; })) << log.text();
    EXPECT_EQ(storedFits(), before);
    EXPECT_FALSE(holds(drones, "Hobgoblin I", 7));
    EXPECT_FALSE(holds(drones, "Hobgoblin I", 12));
}

// Ctrl+T and then Ctrl+V: the pasted fit opens in the new empty tab, no empty tab stays behind,
// and it is flown by the character the window showed there ("All 5", as on every empty tab),
// not by the one chosen last for another fit.
TEST_F(MainTransfer, CtrlTThenCtrlVFillsTheNewTabWithTheCharacterItShowed) {
    auto& fits = service::Fit::getInstance();
    auto& characters = service::Character::getInstance();
    auto chosenElsewhere = characters.newCharacter("Chosen Elsewhere");
    ASSERT_TRUE(chosenElsewhere && chosenElsewhere->ID);
    wxPostEvent(frame, CharListUpdated());
    CharacterSelection* selection = frame->charSelection;
    ASSERT_TRUE(selection);
    const int flown = fits.newFit(587, std::string("Flown by the chosen one"));
    made.push_back(flown);
    wxPostEvent(frame, FitSelected(flown));
    ASSERT_TRUE(test::pumpUntil([&] {
        return frame->getActiveFit() == std::optional<int>(flown) &&
               selection->charChoice->FindString("Chosen Elsewhere") != wxNOT_FOUND;
    }));
    ASSERT_TRUE(test::chooseWithKeys(selection->charChoice, "Chosen Elsewhere"));
    ASSERT_TRUE(test::pumpUntil([&] { return fits.getFit(flown)->character().ID == chosenElsewhere->ID; }));

    MultiSwitch* tabs = frame->fitMultiSwitch;
    const int tabCount = tabs->GetPageCount();
    ASSERT_TRUE(focusInto(tabs));
    wxUIActionSimulator().Char('t', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] { return tabs->GetPageCount() == tabCount + 1 && !frame->getActiveFit(); }))
        << "Ctrl+T opened no empty tab";
    ASSERT_TRUE(test::pumpUntil([&] { return selection->charChoice->GetStringSelection() == "All 5"; }))
        << "the empty tab shows " << selection->charChoice->GetStringSelection();

    const auto before = storedFits();
    toClipboard(kRifterText);
    ASSERT_TRUE(focusInto(tabs));
    wxUIActionSimulator().Char('v', wxMOD_CONTROL);
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto active = frame->getActiveFit();
        return active && !before.count(*active);
    })) << "the pasted fit did not open";
    const int pasted = *frame->getActiveFit();
    made.push_back(pasted);
    ASSERT_TRUE(test::settle());
    EXPECT_EQ(tabs->GetPageCount(), tabCount + 1) << "an empty tab stayed behind";
    for (int i = 0; i < tabs->GetPageCount(); ++i)
        EXPECT_FALSE(dynamic_cast<BlankPage*>(tabs->GetPage(i))) << "tab " << i << " is empty";
    EXPECT_EQ(fits.getFit(pasted)->character().ID, morvast::Character::getAll5()->ID);
    EXPECT_EQ(selection->charChoice->GetStringSelection(), "All 5");
    characters.deleteCharacter(chosenElsewhere);
}

using test::FilePathTyper;
using test::NativeFileDialog;

// Fit > Import (Ctrl+O) with a file typed into the file dialog: the fit it makes is flown by
// the character the window shows ("All 0", the pilot of the fit shown), as a pasted fit is,
// not by the one chosen last elsewhere ("All 5").
TEST_F(MainTransfer, CtrlOImportsTheFileForTheCharacterTheWindowShows) {
    auto& fits = service::Fit::getInstance();
    const int shown = fits.newFit(587, std::string("Flown by All 0"));
    made.push_back(shown);
    fits.changeChar(shown, morvast::Character::getAll0()->ID);
    const int elsewhere = fits.newFit(587, std::string("Flown by All 5"));
    made.push_back(elsewhere);
    fits.changeChar(elsewhere, morvast::Character::getAll5()->ID);
    wxPostEvent(frame, FitSelected(shown));
    CharacterSelection* selection = frame->charSelection;
    ASSERT_TRUE(test::pumpUntil([&] {
        return frame->getActiveFit() == std::optional<int>(shown) && selection->charChoice->IsEnabled() &&
               selection->charChoice->GetStringSelection() == "All 0";
    })) << "the window shows " << selection->charChoice->GetStringSelection();

    ASSERT_TRUE(NativeFileDialog().available()) << "the native toolkit's functions are missing";
    const auto file = writeFile("flown.cfg", kSlasher);
    const auto before = storedFits();
    {
        FilePathTyper typer(file.string());
        ASSERT_TRUE(test::pressKeyUntil(frame, 'o', wxMOD_CONTROL, [&] { return typer.opened; },
                                        "Ctrl+O opened no file dialog"));
        ASSERT_TRUE(test::pumpUntil([&] { return !typer.dialogOpen(); }, 60s));
        ASSERT_FALSE(typer.gaveUp) << "the file dialog never took the path";
    }
    ASSERT_TRUE(test::pumpUntil([&] {
        const auto active = frame->getActiveFit();
        return active && !before.count(*active);
    }, 30s)) << "the imported fit did not open";
    const int imported = *frame->getActiveFit();
    made.push_back(imported);
    EXPECT_EQ(fits.getFit(imported)->name, "Imported Two");
    EXPECT_EQ(fits.getFit(imported)->character().ID, morvast::Character::getAll0()->ID)
        << "flown by " << fits.getFit(imported)->character().name();
    EXPECT_TRUE(test::pumpUntil([&] { return selection->charChoice->GetStringSelection() == "All 0"; }))
        << "the window shows " << selection->charChoice->GetStringSelection();
    std::filesystem::remove_all(file.parent_path());
}

// Character > Import Character File with a file typed into the file dialog that is no
// character sheet: the window says so, naming the file and why, and no character is made.
TEST_F(MainTransfer, ACharacterFileThatIsNoSheetIsTold) {
    ASSERT_TRUE(NativeFileDialog().available()) << "the native toolkit's functions are missing";
    const auto file = writeFile("not a sheet.xml", "<?xml version=\"1.0\"?>\n<plan name=\"Training\"/>\n");
    auto& chars = service::Character::getInstance();
    const auto charactersBefore = chars.getCharacterList().size();
    test::ScopedRecordingBridge recording;
    {
        FilePathTyper typer(file.string());
        frame->ProcessCommand(frame->menuBar->importCharacterId);
        ASSERT_TRUE(typer.opened) << "no file dialog opened";
        ASSERT_FALSE(typer.gaveUp) << "the file dialog never took the path";
    }
    ASSERT_TRUE(test::pumpUntil([&] { return !recording.bridge->errors.empty(); }, 30s)) << "nothing was told";
    ASSERT_EQ(recording.bridge->errors.size(), 1u);
    const std::string& told = recording.bridge->errors.front();
    EXPECT_EQ(told.rfind("Import Character File: This file is not a character sheet that can be read", 0), 0u) << told;
    EXPECT_NE(told.find("not a sheet.xml: Incorrect EVEMon XML sheet"), std::string::npos) << told;
    test::settle();
    EXPECT_EQ(chars.getCharacterList().size(), charactersBefore);
    std::filesystem::remove_all(file.parent_path());
}

// Character > Import Character File with a file typed into the file dialog that is no regular
// file or is far larger than any sheet: a pipe no writer ever opens, the endless /dev/zero and
// a file past the bound. Each is refused at once: the busy notice goes, the box names the file
// with what it is, and no character is made.
TEST_F(MainTransfer, ACharacterFileThatIsNoRegularFileOrTooLargeIsToldAtOnce) {
    ASSERT_TRUE(NativeFileDialog().available()) << "the native toolkit's functions are missing";
    const auto folder = writeFile("sheet.xml", "").parent_path();
    const auto pipe = folder / "a pipe.xml";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0) << std::strerror(errno);
    const auto huge = writeFile("huge.xml", "<?xml version=\"1.0\"?>\n<SerializableCCPCharacter><name>Huge</name>");
    std::filesystem::resize_file(huge, service::Character::kSheetFileLimit + 1);
    struct Case {
        std::filesystem::path file;
        std::string told;
    };
    const Case cases[] = {
        {pipe, "a pipe.xml: it is a pipe, not a file"},
        {huge, "huge.xml: it is larger than 16 MiB"},
        {"/dev/zero", "zero: it is a device, not a file"},
    };
    auto& chars = service::Character::getInstance();
    const auto charactersBefore = chars.getCharacterList().size();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        test::ScopedRecordingBridge recording;
        {
            FilePathTyper typer(c.file.string());
            frame->ProcessCommand(frame->menuBar->importCharacterId);
            ASSERT_TRUE(typer.opened) << "no file dialog opened";
            ASSERT_FALSE(typer.gaveUp) << "the file dialog never took the path";
        }
        const bool told = test::pumpUntil([&] { return !recording.bridge->errors.empty(); }, 30s);
        if (!told) {
            // A read that waits on the pipe: a writer that comes and goes lets it end.
            const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
        }
        ASSERT_TRUE(told) << "nothing was told";
        ASSERT_EQ(recording.bridge->errors.size(), 1u);
        const std::string& box = recording.bridge->errors.front();
        EXPECT_EQ(box, "Import Character File: This file is not a character sheet that can be read; no character "
                       "was made from it:\n\n" + c.told);
        EXPECT_FALSE(frame->waitDialog) << "the busy notice stays";
        EXPECT_EQ(chars.getCharacterList().size(), charactersBefore);
    }
    EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
    std::filesystem::remove_all(folder);
}

namespace {

// A record of another part of the program, tracked by the saved-data session: the first
// flush after it is made writes it, in the same transaction as whatever that flush writes,
// and its write waits at `release` (on the thread that writes) once it has opened `reached`.
// What holds a writer at a given point, however fast the machine.
class HeldRecord : public morvast::db::SavedRecord {
public:
    void flushTo(SQLite::Database&) override {
        if (written.exchange(true)) return;
        reached.open();
        release.wait();
        left = true;
    }
    void deleteFrom(SQLite::Database&) override {}
    test::Gate reached, release;
    std::atomic<bool> written{false}, left{false};
};

// The saved-data lock taken without waiting: no writer is busy and no transaction is open.
bool savedDataIdle() {
    std::unique_lock lock(morvast::db::sd_lock(), std::try_to_lock);
    return lock.owns_lock() && !morvast::db::saveddata_session().inTransaction();
}

}  // namespace

// Cancel pressed with the pointer in the progress window while the import writes its fits:
// the import stops, none of its fits is stored (not then, nor by a later save), no fit list
// shows and no error box comes.
TEST_F(MainTransfer, CancelInTheProgressWindowStopsTheImport) {
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 3; ++i)
        paths.push_back(writeFile("many" + std::to_string(i) + ".cfg",
                                  "[Rifter, Cancel " + std::to_string(i) + "]\nDamage Control I\n\n1MN Afterburner I\n"
                                  "\n200mm AutoCannon I\n200mm AutoCannon I\n"));
    const auto before = storedFits();
    const std::size_t listedBefore = frame->shipBrowser->rowInfos().size();
    test::ScopedRecordingBridge recording;

    // The import's writer is held inside its first write of the fits until the test lets it go.
    auto held = std::make_shared<HeldRecord>();
    test::OpenAtEnd letGo(held->release);
    {
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::saveddata_session().track(
            held, [](morvast::db::SavedRecord& record) { return !static_cast<HeldRecord&>(record).written; });
    }

    // Inside the progress loop (which pumps the events itself; nothing here may pump them): once
    // the writer is held and the window shows, the pointer goes to its Cancel button and clicks
    // when the toolkit reports it there; a click that did not end the window is given again.
    // The timer is started anew after each turn, so that the loop's own event handling always
    // finds a moment with nothing pending.
    wxTimer canceller;
    wxPoint target;
    int clicks = 0;
    int turnsSinceClick = 0;
    auto turn = [&] {
        if (!held->reached.isOpen()) return;
        wxWindow* cancel = nullptr;
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxProgressDialog*>(window); dialog && dialog->IsShown())
                cancel = dialog->FindWindow(wxID_CANCEL);
        if (!cancel || !cancel->IsShownOnScreen()) return;
        if (target != test::centreOf(cancel) || wxGetMousePosition() != target) {
            target = test::centreOf(cancel);
            wxUIActionSimulator().MouseMove(target);
        } else if (clicks == 0 || ++turnsSinceClick > 10) {
            wxUIActionSimulator().MouseClick();
            ++clicks;
            turnsSinceClick = 0;
        }
    };
    canceller.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        turn();
        canceller.StartOnce(100);
    });
    canceller.StartOnce(100);
    importFitFiles(*frame, paths);
    canceller.Stop();
    ASSERT_GT(clicks, 0) << "Cancel was never pressed";
    // The window closed while the import was still held in the middle of writing its fits.
    EXPECT_FALSE(held->left) << "the import ended before Cancel";

    held->release.open();
    ASSERT_TRUE(test::pumpUntil([&] { return held->left && savedDataIdle(); }))
        << "the import did not finish once let go";
    {
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::saveddata_session().untrack(*held);
    }
    std::vector<int> added;
    for (int id : storedFits())
        if (!before.count(id)) added.push_back(id);
    made.insert(made.end(), added.begin(), added.end());
    EXPECT_TRUE(added.empty()) << added.size() << " fits of the cancelled import were stored";
    // A later save of anything carries none of them with it.
    morvast::db::commit();
    EXPECT_EQ(storedFits(), before) << "fits of the cancelled import were stored by a later save";
    // Once the import has ended, the window's bar says that nothing was kept.
    auto* bar = ImportReportBar::of(frame);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(test::pumpUntil([&] {
        return bar->IsShown() && bar->headline->GetLabelText() == "The import was cancelled: none of its fits was saved.";
    })) << "the bar tells: " << (bar->IsShown() ? bar->headline->GetLabelText() : wxString("nothing"));
    test::settle();
    EXPECT_EQ(frame->shipBrowser->rowInfos().size(), listedBefore) << "a fit list showed";
    EXPECT_EQ(frame->getActiveFit(), std::nullopt);
    EXPECT_TRUE(recording.bridge->errors.empty()) << recording.bridge->errors.front();
    std::filesystem::remove_all(paths.front().parent_path());
}
