#include "service/port/port.h"

#include "morvast/db/db.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/db/trackedRow.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/changeStamping.h"
#include "morvast/saveddata/drone.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/saveFailures.h"
#include "service/settings.h"
#include "utils/progressHelper.h"
#include "tests/service/fakeUiBridge.h"
#include "tests/service/port/portFixture.h"
#include "tests/support/logCapture.h"
#include "tests/support/tempDir.h"
#include "tests/support/waits.h"
#include "tests/support/testSeed.h"

#include <gtest/gtest.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <any>
#include <memory>
#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <iostream>
#include <cstdlib>
#include <stdexcept>

#include <chrono>
#include <fstream>
#include <thread>

namespace altrix::service {
namespace {

const char* kTackle = "[Rifter, Tackle]\n\nDamage Control II\n";

class PortService : public test::PortGameDataTest {
protected:
    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        auto path = dir / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    test::TempDir dir;
};

TEST_F(PortService, BufferImportSavesTheFitsItMakes) {
    auto result = Port::importFitFromBuffer(kTackle);
    EXPECT_EQ(result.format, "EFT");
    ASSERT_EQ(result.fits.size(), 1u);
    EXPECT_TRUE(result.fits[0]->ID.has_value());  // saved
    EXPECT_EQ(result.fits[0]->name, "Tackle");
    ASSERT_EQ(result.saved.size(), 1u);
    EXPECT_EQ(result.saved[0].ID, result.fits[0]->ID);
    EXPECT_EQ(result.saved[0].name, "Tackle");
    EXPECT_EQ(result.saved[0].ship, result.fits[0]->ship()->item());

    // A header naming no ship makes no fit; the reason is told.
    auto none = Port::importFitFromBuffer("[Nothing, x]\n\nDamage Control II");
    EXPECT_EQ(none.format, "EFT");
    EXPECT_TRUE(none.fits.empty());
    EXPECT_TRUE(none.saved.empty());
    EXPECT_NE(none.notes.find("Unknown ship"), std::string::npos);
}

// Each fit an import reads is calculated once, for the state check before it is saved; a fit
// with subsystems once more, before its other modules are placed. (A large file takes the time
// of one calculation a fit.)
TEST_F(PortService, AnImportCalculatesEachFitOnce) {
    test::LogCapture logs;
    const auto path = write("fits.xml",
                            "<?xml version=\"1.0\" ?>\n<fittings>"
                            "<fitting name=\"Frigate\"><description value=\"\"/><shipType value=\"Rifter\"/>"
                            "<hardware slot=\"low slot 0\" type=\"Damage Control II\"/></fitting>"
                            "<fitting name=\"Drones\"><description value=\"\"/><shipType value=\"Vexor\"/>"
                            "<hardware qty=\"2\" slot=\"drone bay\" type=\"Hobgoblin II\"/></fitting>"
                            "<fitting name=\"Cruiser\"><description value=\"\"/><shipType value=\"Tengu\"/>"
                            "<hardware slot=\"subsystem slot 0\" type=\"Tengu Defensive - Covert Reconfiguration\"/>"
                            "</fitting></fittings>");
    auto result = Port::importFitFromFiles({path});
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(result.saved.size(), 3u);
    EXPECT_EQ(logs.count("==========recalc: Frigate=========="), 1) << logs.text();
    EXPECT_EQ(logs.count("==========recalc: Drones=========="), 1) << logs.text();
    EXPECT_EQ(logs.count("==========recalc: Cruiser=========="), 2) << logs.text();
    // The fits are let go once saved (thousands of fits may be read); the window loads and
    // calculates a fit when it opens it.
    const auto fromFile = test::loadSaved(result.saved[0]);
    ASSERT_TRUE(fromFile);
    EXPECT_FALSE(fromFile->calculated());
    EXPECT_EQ(test::loadSaved(result.saved[1])->drones.size(), 1u);

    logs.clear();
    auto pasted = Port::importFitFromBuffer(kTackle);
    ASSERT_EQ(pasted.fits.size(), 1u);
    EXPECT_EQ(logs.count("==========recalc: Tackle=========="), 1) << pasted.notes;
    EXPECT_TRUE(pasted.fits[0]->calculated()) << "a pasted fit comes back calculated";
    // The fits of a paste of several are listed, not opened: as those of a file, they are let go
    // once saved.
    auto several = Port::importFitFromBuffer(std::string(kTackle) + "\n[Rifter, Second]\nDamage Control II\n");
    ASSERT_EQ(several.saved.size(), 2u) << several.notes;
    EXPECT_TRUE(several.fits.empty());
    EXPECT_EQ(logs.count("==========recalc: Second=========="), 1) << several.notes;

    // Calculated again, a fit of the file has the figures of the same fit pasted.
    auto& fitService = Fit::getInstance();
    fitService.recalc(fromFile);
    auto same = Port::importFitFromBuffer("[Rifter, Frigate]\n\nDamage Control II\n").fits.at(0);
    for (const char* attribute : {"cpuOutput", "hp", "maxVelocity"})
        EXPECT_EQ(fromFile->ship()->getModifiedItemAttr(attribute), same->ship()->getModifiedItemAttr(attribute)) << attribute;
    auto damageControlCpu = [](const morvast::Fit& fit) {
        for (const auto& m : fit.modules)
            if (m && !m->isEmpty()) return m->getModifiedItemAttr("cpu");
        return -1.0;
    };
    EXPECT_GT(damageControlCpu(*fromFile), 0.0);
    EXPECT_EQ(damageControlCpu(*fromFile), damageControlCpu(*same));
}

TEST_F(PortService, ImportedFitsGetTheNewFitSettings) {
    auto& fitService = Fit::getInstance();
    ASSERT_TRUE(fitService.character());
    // A pattern chosen on a fit becomes the current one that new fits get.
    auto first = Port::importFitFromBuffer(kTackle);
    ASSERT_EQ(first.fits.size(), 1u);
    auto chosen = std::make_shared<const morvast::DamagePattern>(10, 20, 30, 40);
    fitService.setDamagePattern(first.fits[0]->ID, chosen);
    ASSERT_EQ(fitService.pattern(), chosen);

    auto plain = Port::importFitFromBuffer(kTackle);
    auto withImplant = Port::importFitFromBuffer("[Rifter, Implanted]\n\nDamage Control II\n\n\nInherent Implants 'Squire' Capacitor Management EM-801\n");
    ASSERT_EQ(plain.fits.size(), 1u);
    ASSERT_EQ(withImplant.fits.size(), 1u);
    for (const auto* result : {&plain, &withImplant}) {
        auto& fit = *result->fits[0];
        EXPECT_EQ(&fit.character(), fitService.character().get()) << fit.name;
        EXPECT_EQ(fit.damagePattern(), chosen) << fit.name;
        EXPECT_EQ(fit.targetProfile(), fitService.targetProfile()) << fit.name;
    }
    // A fit without implants takes the character's (the option is on by default); one that
    // holds implants keeps its own.
    EXPECT_EQ(plain.fits[0]->implantLocation, morvast::ImplantLocation::CHARACTER);
    EXPECT_EQ(withImplant.fits[0]->implantLocation, morvast::ImplantLocation::FIT);

    fitService.serviceFittingOptions()->set("useCharacterImplantsByDefault", false);
    auto own = Port::importFitFromBuffer(kTackle);
    ASSERT_EQ(own.fits.size(), 1u);
    EXPECT_EQ(own.fits[0]->implantLocation, morvast::ImplantLocation::FIT);
    fitService.serviceFittingOptions()->set("useCharacterImplantsByDefault", true);
}

TEST_F(PortService, BufferImportFailures) {
    EXPECT_THROW(Port::importFitFromBuffer(""), PortError);
    EXPECT_THROW(Port::importFitFromBuffer("just some chat"), PortError);
    // A DNA string whose ship identifier names no hull, and an XML text that is not well-formed.
    EXPECT_THROW(Port::importFitFromBuffer("2048:448;1::"), PortError);
    EXPECT_THROW(Port::importFitFromBuffer("<?xml version=\"1.0\"?><fittings>"), MalformedXml);
    EXPECT_THROW(Port::importFitFromBuffer(std::string(Port::kMaxTextBytes + 1, 'a')), PortError);
    // Binary junk is simply not a fit.
    std::string junk;
    for (int i = 0; i < 4096; ++i) junk += static_cast<char>((i * 7919) & 0xff);
    EXPECT_THROW(Port::importFitFromBuffer(junk), PortError);
}

TEST_F(PortService, MutatedItemBlockNeedsAnOpenFit) {
    const char* block = "Stasis Webifier II\n  Unstable Stasis Webifier Mutaplasmid\n  cpu 26.5";
    EXPECT_THROW(Port::importFitFromBuffer(block), PortError);
    auto result = Port::importFitFromBuffer(block, 1);
    EXPECT_EQ(result.format, "FittingItem");
    EXPECT_FALSE(result.makesFits);
    ASSERT_TRUE(result.item && result.item->baseItem && result.item->mutaplasmid);
    EXPECT_EQ(result.item->baseItem->ID, 527);
    // Preceded by a blank line it names no base item and is not recognised.
    std::string afterBlank = "\n";
    afterBlank += block;
    EXPECT_THROW(Port::importFitFromBuffer(afterBlank, 1), PortError);
}

TEST_F(PortService, EftTextFilesImportLikePastedText) {
    // An EFT text read from a file is EFT whatever the file is named, a byte-order mark and
    // Windows line ends included.
    const auto named = write("Rifter.cfg", kTackle);
    const auto windows = write("tackle.txt", "\xef\xbb\xbf[Rifter, Tackle]\r\n\r\nDamage Control II\r\n");
    auto result = Port::importFitFromFiles({named, windows});
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(result.saved.size(), 2u);
    for (const auto& fit : result.saved) EXPECT_EQ(fit.name, "Tackle");
    EXPECT_EQ(Port::exportEft(*test::loadSaved(result.saved[0]), port::eft::allOptions()),
              Port::exportEft(*test::loadSaved(result.saved[1]), port::eft::allOptions()));
    EXPECT_EQ(Port::importFitFromBuffer("\xef\xbb\xbf[Rifter, Tackle]\r\n\r\nDamage Control II").format, "EFT");
}

TEST_F(PortService, FileImportSavesTheFitsOfEveryFileOrNone) {
    // Read from a file, a bracketed first line that is no EFT header of a hull starts an EFT
    // config file. An empty file is passed over with a note that it holds no fit, in the words
    // a pasted text without a fit is refused with.
    const auto eftConfig = write("Rifter.cfg", "[Tackle, cheap]\nDamage Control II\n");
    const auto blank = write("blank.txt", "");
    const auto dna = write("dna.txt", "587:2048;1::");
    ProgressHelper progress("Importing", 0);
    auto result = Port::importFitFromFiles({eftConfig, blank, dna}, &progress);
    ASSERT_TRUE(result.ok) << result.message;
    ASSERT_EQ(result.saved.size(), 2u);
    EXPECT_EQ(result.saved[0].name, "Tackle, cheap");
    EXPECT_EQ(result.saved[1].name, "Rifter - DNA Imported");
    EXPECT_EQ(result.notes, std::string("blank.txt: ") + Port::kNotAFit);
    try {
        Port::importFitFromBuffer("no fit in here");
        ADD_FAILURE() << "a text without a fit was taken";
    } catch (const PortError& e) {
        EXPECT_STREQ(e.what(), Port::kNotAFit);
    }
    EXPECT_FALSE(progress.workerWorking);
    EXPECT_FALSE(progress.error().has_value());

    // A file that cannot be read, is not a fit, or is broken XML stops the whole import before
    // anything is saved, and the message names it.
    const auto malformed = write("broken.xml", "<?xml version=\"1.0\"?>\n<fittings><fitting>");
    struct Case {
        std::filesystem::path bad;
        std::string message;  // found in the result's message and the progress error
    };
    const std::vector<Case> cases = {
        {write("junk.txt", "no fit in here"), "junk.txt"},
        {write("blanks.txt", "\n  \n\t\n"), "blanks.txt"},  // blank lines alone are no fit
        {dir / "missing.txt", "missing.txt"},
        {malformed, "Malformed XML in " + malformed.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad.string());
        const auto before = Fit::getInstance().countAllFits();
        ProgressHelper failing("Importing", 0);
        test::LogCapture log;
        auto none = Port::importFitFromFiles({eftConfig, c.bad, dna}, &failing);
        // The player's file, told in the window: nothing of error level, which would write the
        // records held back for an error into the log file.
        EXPECT_EQ(log.text().find("[error]"), std::string::npos) << log.text();
        EXPECT_EQ(log.text().find("[critical]"), std::string::npos) << log.text();
        EXPECT_FALSE(none.ok);
        EXPECT_TRUE(none.saved.empty());
        EXPECT_NE(none.message.find(c.message), std::string::npos) << none.message;
        EXPECT_NE(failing.error().value_or("").find(c.message), std::string::npos);
        EXPECT_FALSE(failing.workerWorking);
        EXPECT_EQ(Fit::getInstance().countAllFits(), before);
    }
    // The message names the file, then where the document breaks.
    EXPECT_EQ(Port::importFitFromFiles({malformed}).message,
              "Malformed XML in " + malformed.string() + "\nStart-end tags mismatch at line 2, column 19");

    ProgressHelper onlyBlank("Importing", 0);
    auto nothing = Port::importFitFromFiles({blank}, &onlyBlank);
    EXPECT_TRUE(nothing.ok);
    EXPECT_TRUE(nothing.saved.empty());
    EXPECT_EQ(nothing.notes, std::string("blank.txt: ") + Port::kNotAFit);
    EXPECT_FALSE(onlyBlank.workerWorking);
}

TEST_F(PortService, CancelledImportAndTheWorkerThread) {
    const auto junk = write("junk.txt", "no fit in here");
    ProgressHelper cancelled("Importing", 0);
    cancelled.dlgWorking = false;
    auto result = Port::importFitFromFiles({junk}, &cancelled);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "Cancelled by user");
    EXPECT_FALSE(cancelled.workerWorking);

    auto progress = std::make_shared<ProgressHelper>("Importing", 0);
    Port::importFitsThreaded({junk}, progress);
    test::waitUntil([&] { return !progress->workerWorking; });
    ASSERT_FALSE(progress->workerWorking);
    EXPECT_NE(progress->error().value_or("").find("junk.txt"), std::string::npos);
    EXPECT_FALSE(progress->working());
}

// Counts the commits on the saved-data connection while it lives.
class CommitCounter {
public:
    CommitCounter() {
        std::lock_guard lock(morvast::db::sd_lock());
        handle_ = morvast::db::saveddata_session().db().getHandle();
        sqlite3_commit_hook(handle_, &CommitCounter::counted, this);
    }
    ~CommitCounter() {
        std::lock_guard lock(morvast::db::sd_lock());
        sqlite3_commit_hook(handle_, nullptr, nullptr);
    }
    int commits() const { return commits_; }

private:
    static int counted(void* self) {
        ++static_cast<CommitCounter*>(self)->commits_;
        return 0;
    }
    sqlite3* handle_ = nullptr;
    std::atomic<int> commits_{0};
};

// The fits of one import are written in one transaction: one commit (and its syncs to disk)
// for all of them, pasted or read from files.
TEST_F(PortService, AllTheFitsOfOneImportAreSavedInOneCommit) {
    std::string xml = "<?xml version=\"1.0\"?>\n<fittings>";
    for (int i = 0; i < 60; ++i)
        xml += "<fitting name=\"Fleet " + std::to_string(i) + "\"><description value=\"\"/><shipType value=\"Rifter\"/>"
               "<hardware slot=\"low slot 0\" type=\"Damage Control II\"/>"
               "<hardware qty=\"100\" slot=\"cargo\" type=\"EMP S\"/></fitting>";
    xml += "</fittings>";
    const auto fleet = write("fleet.xml", xml);
    const auto tackle = write("tackle.txt", kTackle);
    const auto before = Fit::getInstance().countAllFits();
    // The built-in characters are saved when first asked for (at start-up, in the program), not
    // by an import.
    morvast::Character::getAll0();
    morvast::Character::getAll5();
    int seventh = 0;
    {
        CommitCounter counter;
        ProgressHelper progress("Importing", 0);
        auto result = Port::importFitFromFiles({fleet, tackle}, &progress);
        ASSERT_TRUE(result.ok) << result.message;
        ASSERT_EQ(result.saved.size(), 61u);
        EXPECT_EQ(counter.commits(), 1);
        EXPECT_EQ(result.saved[59].name, "Fleet 59");
        EXPECT_EQ(result.saved[60].name, "Tackle");
        EXPECT_FALSE(progress.workerWorking);
        seventh = result.saved[7].ID;
    }
    EXPECT_EQ(Fit::getInstance().countAllFits(), before + 61);
    {
        CommitCounter counter;
        auto pasted = Port::importFitFromBuffer(xml);
        EXPECT_EQ(pasted.saved.size(), 60u);
        EXPECT_EQ(counter.commits(), 1);
    }
    EXPECT_EQ(Fit::getInstance().countAllFits(), before + 121);
    // Stored as read: the module and the cargo of a fit are in its rows.
    std::lock_guard lock(morvast::db::sd_lock());
    auto& sql = morvast::db::saveddata_session().db();
    SQLite::Statement modules(sql, "SELECT COUNT(*) FROM modules WHERE fitID = ? AND itemID IS NOT NULL");
    modules.bind(1, seventh);
    ASSERT_TRUE(modules.executeStep());
    EXPECT_EQ(modules.getColumn(0).getInt(), 1);
    SQLite::Statement cargo(sql, "SELECT amount FROM cargo WHERE fitID = ?");
    cargo.bind(1, seventh);
    ASSERT_TRUE(cargo.executeStep());
    EXPECT_EQ(cargo.getColumn(0).getInt(), 100);
    EXPECT_FALSE(cargo.executeStep());
}

int storedFitRows(SQLite::Database& db) {
    SQLite::Statement count(db, "SELECT COUNT(*) FROM fits");
    count.executeStep();
    return count.getColumn(0).getInt();
}

// Runs the hook set here with each fit written, from inside its write, on the writing thread
// (through the saved data's listener of changed fit contents, which a new fit's write calls).
std::function<void(morvast::Fit&)>& fitWriteHook() {
    static std::function<void(morvast::Fit&)> hook;
    static std::once_flag once;
    std::call_once(once, [] {
        morvast::addFitContentListener([](morvast::Fit& fit) {
            if (hook) hook(fit);
        });
    });
    return hook;
}

// Sets the fit write hook for its life.
class FitWriteHook {
public:
    explicit FitWriteHook(std::function<void(morvast::Fit&)> hook) { fitWriteHook() = std::move(hook); }
    ~FitWriteHook() { fitWriteHook() = nullptr; }
    FitWriteHook(const FitWriteHook&) = delete;
    FitWriteHook& operator=(const FitWriteHook&) = delete;
};

// The fits of an import are written into one transaction as they are read; a cancel (or a
// failed write) that comes at any fit gives up the whole import: the fits already written go
// with the rest, and no later commit brings them back. Stops at random fits of a file import and
// of a paste (which has no cancel: a failure), seeded.
TEST_F(PortService, CancelOrFailureWhileSavingKeepsNoFitOfTheImport) {
    constexpr int kFleet = 200;
    std::string xml = "<?xml version=\"1.0\"?>\n<fittings>";
    for (int i = 0; i < kFleet; ++i)
        xml += "<fitting name=\"Given up " + std::to_string(i) +
               "\"><description value=\"\"/><shipType value=\"Rifter\"/>"
               "<hardware slot=\"low slot 0\" type=\"Damage Control II\"/></fitting>";
    xml += "</fittings>";
    std::string pasted;
    for (int i = 0; i < kFleet; ++i) pasted += "[Rifter, Given up " + std::to_string(i) + "]\nDamage Control II\n\n";
    const auto fleet = write("fleet.xml", xml);
    const auto tackle = write("tackle.txt", kTackle);
    morvast::Character::getAll0();
    morvast::Character::getAll5();

    enum class Stop { Cancel, Failure };
    struct Case {
        bool file;
        Stop stop;
        int atFit;  // the fit (from 1) whose write cancels or fails
    };
    std::vector<Case> cases = {{true, Stop::Cancel, 1}, {true, Stop::Cancel, kFleet + 1}, {true, Stop::Failure, 2},
                               {false, Stop::Failure, 1}, {false, Stop::Failure, kFleet}};
    std::mt19937 random(20261216);
    for (int i = 0; i < 12; ++i) {
        const bool file = random() % 2 == 0;
        const int fits = file ? kFleet + 1 : kFleet;
        cases.push_back({file, file && random() % 2 == 0 ? Stop::Cancel : Stop::Failure,
                         static_cast<int>(random() % static_cast<unsigned>(fits)) + 1});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file ? "file import, " : "paste, ") +
                     (c.stop == Stop::Cancel ? "cancel" : "failure") + " at fit " + std::to_string(c.atFit));
        const auto before = Fit::getInstance().countAllFits();
        int rowsBefore = 0;
        {
            std::lock_guard lock(morvast::db::sd_lock());
            rowsBefore = storedFitRows(morvast::db::saveddata_session().db());
        }
        ProgressHelper progress("Importing", 0);
        int written = 0;
        int rowsWhenStopped = -1;
        std::optional<FitWriteHook> hook;
        hook.emplace([&](morvast::Fit&) {
            if (++written != c.atFit) return;
            rowsWhenStopped = storedFitRows(morvast::db::saveddata_session().db());
            if (c.stop == Stop::Cancel) progress.dlgWorking = false;
            else throw std::runtime_error("disk I/O error");
        });
        if (c.file) {
            auto result = Port::importFitFromFiles({tackle, fleet}, &progress);
            EXPECT_FALSE(result.ok);
            EXPECT_TRUE(result.saved.empty());
            EXPECT_FALSE(progress.workerWorking);
            if (c.stop == Stop::Cancel) {
                EXPECT_EQ(result.message, "Cancelled by user");
                EXPECT_FALSE(progress.error().has_value());
            } else {
                EXPECT_NE(result.message.find("disk I/O error"), std::string::npos) << result.message;
                EXPECT_NE(progress.error().value_or("").find("disk I/O error"), std::string::npos);
            }
        } else {
            EXPECT_THROW(Port::importFitFromBuffer(pasted), std::runtime_error);
        }
        hook.reset();
        // The fits before the one that stopped the import had been written into the transaction.
        EXPECT_EQ(rowsWhenStopped, rowsBefore + c.atFit);
        EXPECT_EQ(Fit::getInstance().countAllFits(), before);
        // A later save of something else carries none of them with it.
        auto later = Port::importFitFromBuffer(kTackle);
        ASSERT_EQ(later.saved.size(), 1u);
        EXPECT_EQ(Fit::getInstance().countAllFits(), before + 1);
        std::lock_guard lock(morvast::db::sd_lock());
        SQLite::Statement givenUp(morvast::db::saveddata_session().db(),
                                  "SELECT COUNT(*) FROM fits WHERE name LIKE 'Given up %'");
        ASSERT_TRUE(givenUp.executeStep());
        EXPECT_EQ(givenUp.getColumn(0).getInt(), 0);
    }

    // Left alone, the same imports save every fit.
    const auto before = Fit::getInstance().countAllFits();
    ProgressHelper progress("Importing", 0);
    auto result = Port::importFitFromFiles({tackle, fleet}, &progress);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_EQ(result.saved.size(), static_cast<std::size_t>(kFleet + 1));
    EXPECT_EQ(Port::importFitFromBuffer(pasted).saved.size(), static_cast<std::size_t>(kFleet));
    EXPECT_EQ(Fit::getInstance().countAllFits(), before + 2 * kFleet + 1);
}

// A saved record that asks the import to stop from inside its write, once armed: written by
// the flush that the import's commit makes first, it lands a Cancel just before the commit.
class CancellingRecord : public morvast::db::SavedRecord {
public:
    explicit CancellingRecord(ProgressHelper& progress) : progress_(progress) {}
    void flushTo(SQLite::Database&) override {
        if (!armed) return;
        armed = false;
        progress_.dlgWorking = false;
        ++cancels;
    }
    void deleteFrom(SQLite::Database&) override {}
    bool armed = false;
    int cancels = 0;

private:
    ProgressHelper& progress_;
};

// Runs `hook` when the saved-data connection begins a commit (before the data is durable),
// while it lives.
class CommitHook {
public:
    explicit CommitHook(std::function<void()> hook) : hook_(std::move(hook)) {
        std::lock_guard lock(morvast::db::sd_lock());
        handle_ = morvast::db::saveddata_session().db().getHandle();
        sqlite3_commit_hook(handle_, &CommitHook::called, this);
    }
    ~CommitHook() {
        std::lock_guard lock(morvast::db::sd_lock());
        sqlite3_commit_hook(handle_, nullptr, nullptr);
    }

private:
    static int called(void* self) {
        static_cast<CommitHook*>(self)->hook_();
        return 0;
    }
    std::function<void()> hook_;
    sqlite3* handle_ = nullptr;
};

// A Cancel that lands after the last fit is written but before the commit begins keeps
// nothing and is told as a cancel; one that lands once the commit has begun comes too late:
// every fit is stored, and the import reports them saved, as it does without a Cancel.
TEST_F(PortService, ACancelBeforeTheCommitKeepsNothingAndOneDuringItIsTooLate) {
    constexpr int kFleet = 30;
    std::string xml = "<?xml version=\"1.0\"?>\n<fittings>";
    for (int i = 0; i < kFleet; ++i)
        xml += "<fitting name=\"Late " + std::to_string(i) + "\"><description value=\"\"/><shipType value=\"Rifter\"/>"
               "<hardware slot=\"low slot 0\" type=\"Damage Control II\"/></fitting>";
    xml += "</fittings>";
    const auto fleet = write("late.xml", xml);
    morvast::Character::getAll0();
    morvast::Character::getAll5();
    auto lateFitsStored = [] {
        std::lock_guard lock(morvast::db::sd_lock());
        SQLite::Statement count(morvast::db::saveddata_session().db(), "SELECT COUNT(*) FROM fits WHERE name LIKE 'Late %'");
        count.executeStep();
        return count.getColumn(0).getInt();
    };

    {
        SCOPED_TRACE("a Cancel just before the commit");
        ProgressHelper progress("Importing", 0);
        auto record = std::make_shared<CancellingRecord>(progress);
        {
            std::lock_guard lock(morvast::db::sd_lock());
            morvast::db::saveddata_session().track(record, [](morvast::db::SavedRecord& r) {
                return static_cast<CancellingRecord&>(r).armed;
            });
        }
        int written = 0;
        int committed = 0;
        std::optional<FitWriteHook> arm;
        arm.emplace([&](morvast::Fit&) {
            if (++written == kFleet) record->armed = true;  // after the last fit's write
        });
        CommitHook commits([&] { ++committed; });
        auto result = Port::importFitFromFiles({fleet}, &progress);
        arm.reset();
        {
            std::lock_guard lock(morvast::db::sd_lock());
            morvast::db::saveddata_session().untrack(*record);
        }
        EXPECT_EQ(record->cancels, 1) << "the Cancel never landed";
        EXPECT_EQ(written, kFleet);
        EXPECT_EQ(committed, 0) << "the import committed";
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.message, "Cancelled by user");
        EXPECT_TRUE(result.saved.empty());
        EXPECT_TRUE(progress.cbArgs().empty());
        EXPECT_FALSE(progress.workerWorking);
        EXPECT_EQ(lateFitsStored(), 0);
    }
    {
        SCOPED_TRACE("a Cancel once the commit has begun");
        ProgressHelper progress("Importing", 0);
        int cancels = 0;
        CommitHook cancelling([&] {
            progress.dlgWorking = false;
            ++cancels;
        });
        auto result = Port::importFitFromFiles({fleet}, &progress);
        EXPECT_EQ(cancels, 1);
        EXPECT_TRUE(result.ok) << result.message;
        EXPECT_EQ(result.saved.size(), static_cast<std::size_t>(kFleet));
        EXPECT_EQ(lateFitsStored(), kFleet);
        // The saved fits reach the window as those of an import that was not cancelled do.
        const auto args = progress.cbArgs();
        ASSERT_FALSE(args.empty());
        const auto* listed = std::any_cast<std::vector<Port::SavedFit>>(&args.front());
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->size(), static_cast<std::size_t>(kFleet));
        EXPECT_FALSE(progress.error().has_value());
        EXPECT_FALSE(progress.workerWorking);
    }
}

// What keeps the saved data from being written while an import runs: the file locked by another
// program all through it, a full disk (the file may grow no further), or a link at the journal's
// name; each with the reason the player is told.
class UnwritableSavedData {
public:
    struct Block {
        const char* what;
        std::function<void()> block, unblock;
        std::string reason;
    };
    std::vector<Block> blocks() {
        auto& session = morvast::db::saveddata_session();
        const std::filesystem::path journal = session.db().getFilename() + "-journal";
        return {
            {"locked",
             [this, &session] {
                 {
                     std::lock_guard lock(morvast::db::sd_lock());
                     session.db().setBusyTimeout(0);
                 }
                 other_ = std::make_unique<SQLite::Database>(session.db().getFilename(), SQLite::OPEN_READWRITE);
                 other_->exec("BEGIN IMMEDIATE");
             },
             [this, &session] {
                 other_.reset();
                 std::lock_guard lock(morvast::db::sd_lock());
                 session.db().setBusyTimeout(5000);
             },
             "another program is using the saved-data file (it is locked)"},
            {"full",
             [&session] {
                 // The file may not grow past the pages it has: what a full disk does to a write.
                 std::lock_guard lock(morvast::db::sd_lock());
                 session.db().exec("PRAGMA max_page_count = " +
                                   std::to_string(session.db().execAndGet("PRAGMA page_count").getInt()));
             },
             [&session] {
                 std::lock_guard lock(morvast::db::sd_lock());
                 session.db().exec("PRAGMA max_page_count = 1073741823");
             },
             "the disk is full"},
            // Made while the program runs: SQLite makes no journal through a link.
            {"a link at the journal's name",
             [journal] { std::filesystem::create_symlink(journal.parent_path() / "nothing-here", journal); },
             [journal] { std::filesystem::remove(journal); },
             "altrix cannot use the journal of your saved data (" + journal.string() +
                 "): it is a link, not a file; move it away, then try again"},
        };
    }
    // How many fits named "Unwritten ..." the saved-data file holds.
    static int unwrittenStored() {
        std::lock_guard lock(morvast::db::sd_lock());
        SQLite::Statement count(morvast::db::saveddata_session().db(),
                                "SELECT COUNT(*) FROM fits WHERE name LIKE 'Unwritten %'");
        count.executeStep();
        return count.getColumn(0).getInt();
    }
    // An XML fittings list of `fits` Rifters named "Unwritten <n>", each with a description of
    // `descriptionBytes`: together more than the file holds free.
    static std::string fittings(int fits, std::size_t descriptionBytes) {
        std::string xml = "<?xml version=\"1.0\"?>\n<fittings>";
        for (int i = 0; i < fits; ++i)
            xml += "<fitting name=\"Unwritten " + std::to_string(i) + "\"><description value=\"" +
                   std::string(descriptionBytes, 'x') +
                   "\"/><shipType value=\"Rifter\"/><hardware slot=\"low slot 0\" type=\"Damage Control II\"/>"
                   "<hardware qty=\"100\" slot=\"cargo\" type=\"EMP S\"/></fitting>";
        return xml + "</fittings>";
    }

private:
    std::unique_ptr<SQLite::Database> other_;
};

// An import whose write of the saved data fails names what failed, in the words a failed save
// is told in, and keeps nothing: with the saved-data file locked by another program, and with
// the disk full. It is told once, as the import's result, not also in the box every failed
// save brings. A file of many fits, a file of one (told as a pasted fit is) and two files of
// one each.
TEST_F(PortService, AnImportThatCannotWriteSaysWhatFailed) {
    installSaveFailureReporting("saveddata.db");
    test::ScopedFakeUiBridge ui;
    struct Import {
        const char* what;
        std::vector<std::filesystem::path> files;
        int fits;
        std::string told, kept;  // the message's first words and its end
    };
    const auto one = write("fit1.xml", UnwritableSavedData::fittings(1, 400 * 1024));
    const std::vector<Import> imports = {
        {"a file of many fits", {write("fleet.xml", UnwritableSavedData::fittings(200, 2000))}, 200,
         "The fits of fleet.xml", ". None of them was kept."},
        {"a file of one fit", {one}, 1, "The fit of fit1.xml", "."},
        {"two files of one fit", {one, write("fit2.xml", UnwritableSavedData::fittings(1, 400 * 1024))}, 2,
         "The fits of fit1.xml, fit2.xml", ". None of them was kept."},
    };
    morvast::Character::getAll0();
    morvast::Character::getAll5();
    UnwritableSavedData unwritable;
    // Fits of that name that other tests of the suite left in the saved data.
    const int storedBefore = UnwritableSavedData::unwrittenStored();
    for (const auto& import : imports) {
        for (const auto& c : unwritable.blocks()) {
            SCOPED_TRACE(std::string(import.what) + ", " + c.what);
            const std::string message = import.told + " could not be saved: " + c.reason + import.kept;
            const auto before = Fit::getInstance().countAllFits();
            ProgressHelper progress("Importing", 0);
            c.block();
            auto result = Port::importFitFromFiles(import.files, &progress);
            c.unblock();
            EXPECT_FALSE(result.ok);
            EXPECT_EQ(result.message, message);
            EXPECT_EQ(progress.error().value_or(""), message);
            EXPECT_TRUE(result.saved.empty());
            EXPECT_FALSE(progress.workerWorking);
            EXPECT_EQ(UnwritableSavedData::unwrittenStored(), storedBefore);
            EXPECT_EQ(Fit::getInstance().countAllFits(), before);
            ui->runDeferred();
            EXPECT_TRUE(ui->errors.empty()) << "told twice: " << ui->errors.front().second;
        }
    }
    // Once the file may be written again, the same import saves every fit.
    int stored = storedBefore;
    for (const auto& import : imports) {
        SCOPED_TRACE(import.what);
        auto result = Port::importFitFromFiles(import.files);
        ASSERT_TRUE(result.ok) << result.message;
        stored += import.fits;
        EXPECT_EQ(UnwritableSavedData::unwrittenStored(), stored);
    }
}

// A paste whose write fails is told as a file import's is, in its own words: once, by the
// message the paste fails with, and not also in the box of a failed save. A paste of one fit
// (which the window would open at once) as well as one of many; nothing of either is kept, not
// even by a later write once the file can be written again.
TEST_F(PortService, APasteThatCannotWriteSaysWhatFailed) {
    installSaveFailureReporting("saveddata.db");
    test::ScopedFakeUiBridge ui;
    morvast::Character::getAll0();
    morvast::Character::getAll5();
    struct Paste {
        const char* what;
        std::string text;
        std::string fits, kept;  // the message's first words and its end
    };
    const std::vector<Paste> pastes = {
        {"many", UnwritableSavedData::fittings(200, 2000), "The pasted fits", ". None of them was kept."},
        {"one", UnwritableSavedData::fittings(1, 400 * 1024), "The pasted fit", "."},
    };
    UnwritableSavedData unwritable;
    // Fits of that name that other tests of the suite left in the saved data.
    const int storedBefore = UnwritableSavedData::unwrittenStored();
    for (const auto& paste : pastes) {
        for (const auto& c : unwritable.blocks()) {
            SCOPED_TRACE(std::string(paste.what) + ", " + c.what);
            const auto before = Fit::getInstance().countAllFits();
            c.block();
            std::optional<std::string> failure;
            try {
                Port::importFitFromBuffer(paste.text);
            } catch (const FitsNotSaved& e) {
                failure = e.what();
            } catch (const std::exception& e) {
                failure = std::string("not told as a failed write: ") + e.what();
            }
            c.unblock();
            EXPECT_EQ(failure.value_or("no failure"), paste.fits + " could not be saved: " + c.reason + paste.kept);
            ui->runDeferred();
            EXPECT_TRUE(ui->errors.empty()) << "told twice: " << ui->errors.front().second;
            // A write that goes through now keeps nothing of the paste either.
            morvast::db::commit();
            EXPECT_EQ(UnwritableSavedData::unwrittenStored(), storedBefore);
            EXPECT_EQ(Fit::getInstance().countAllFits(), before);
        }
    }
    // Once the file may be written again, the paste saves its fits.
    auto result = Port::importFitFromBuffer(pastes[0].text);
    EXPECT_EQ(result.saved.size(), 200u);
    EXPECT_EQ(UnwritableSavedData::unwrittenStored(), storedBefore + 200);
}

// An import of many fits keeps nothing of them once they are saved: no fit, module or other
// part of one is alive after the import (nor the calculation stores they carry), and the saved
// data remembers no row of them; a fit is loaded, complete, when it is opened, and saves as a
// loaded fit does. Pasted and read from a file.
TEST_F(PortService, AnImportHoldsNothingOfTheFitsItSaved) {
    constexpr int kFits = 40;
    std::string pasted;
    std::string xml = "<?xml version=\"1.0\"?>\n<fittings>";
    for (int i = 0; i < kFits; ++i) {
        pasted += "[Vexor, Held " + std::to_string(i) + "]\nDamage Control II\n\n\n\nHobgoblin II x2\n\nEMP S x100\n\n";
        xml += "<fitting name=\"Filed " + std::to_string(i) +
               "\"><description value=\"\"/><shipType value=\"Vexor\"/>"
               "<hardware slot=\"low slot 0\" type=\"Damage Control II\"/>"
               "<hardware qty=\"2\" slot=\"drone bay\" type=\"Hobgoblin II\"/>"
               "<hardware qty=\"100\" slot=\"cargo\" type=\"EMP S\"/></fitting>";
    }
    xml += "</fittings>";
    const auto file = write("held.xml", xml);
    for (const bool fromFile : {false, true}) {
        SCOPED_TRACE(fromFile ? "file" : "paste");
        std::vector<std::weak_ptr<const void>> parts;  // each fit, its modules, drones and cargo
        std::vector<int> ids;
        std::optional<FitWriteHook> hook;
        hook.emplace([&](morvast::Fit& fit) {
            if (fit.ID) ids.push_back(*fit.ID);
            parts.push_back(fit.weak_from_this());
            for (const auto& module : fit.modules) parts.push_back(module);
            for (const auto& drone : fit.drones) parts.push_back(drone);
            for (const auto& cargo : fit.cargo) parts.push_back(cargo);
        });
        // The result is kept, as the import window keeps it.
        ProgressHelper progress("Importing", 0);
        std::optional<Port::FilesResult> filed;
        std::optional<Port::AutoResult> read;
        if (fromFile) filed = Port::importFitFromFiles({file}, &progress);
        else read = Port::importFitFromBuffer(pasted);
        hook.reset();
        const auto& saved = fromFile ? filed->saved : read->saved;
        ASSERT_EQ(ids.size(), static_cast<std::size_t>(kFits));
        ASSERT_EQ(saved.size(), ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(saved[i].ID, ids[i]);
        ASSERT_GE(parts.size(), ids.size() * 4);
        std::size_t alive = 0;
        for (const auto& part : parts) alive += part.expired() ? 0 : 1;
        EXPECT_EQ(alive, 0u) << "parts of the imported fits still held";
        {
            std::lock_guard lock(morvast::db::sd_lock());
            std::size_t remembered = 0;
            for (int id : ids) {
                std::string content;
                remembered += morvast::db::rememberedText("fitContent", id, content) ? 1 : 0;
                remembered += morvast::db::storedMembers("modules", id).size();
                remembered += morvast::db::storedMembers("drones", id).size();
                remembered += morvast::db::storedMembers("cargo", id).size();
            }
            EXPECT_EQ(remembered, 0u) << "rows of the imported fits remembered by the saved data";
        }

        // Opened, a fit is complete; changed and saved, it stores the change alone.
        auto fit = morvast::db::getFit(ids[7]);
        ASSERT_TRUE(fit);
        ASSERT_EQ(fit->drones.size(), 1u);
        EXPECT_EQ(fit->drones[0]->amount, 2);
        ASSERT_EQ(fit->cargo.size(), 1u);
        EXPECT_EQ(std::count_if(fit->modules.begin(), fit->modules.end(), [](const auto& m) { return m && !m->isEmpty(); }), 1);
        const auto stack = fit->cargo[0];
        fit->cargo.remove(stack);
        morvast::db::save(fit);
        fit.reset();
        auto again = morvast::db::getFit(ids[7], false);
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->cargo.empty());
        EXPECT_EQ(again->drones.size(), 1u);
        auto neighbour = morvast::db::getFit(ids[8]);
        ASSERT_TRUE(neighbour);
        EXPECT_EQ(neighbour->cargo.size(), 1u);
    }
}

// The ways a fit is made, each giving the numbers of the fits it made: a new fit, a copy, a paste
// of one fit and of several, and a file of several (as a backup read back is).
class FitMakers {
public:
    explicit FitMakers(const std::filesystem::path& folder) {
        auto tackle = Port::importFitFromBuffer(kTackle);
        if (tackle.saved.empty() || !tackle.saved[0].ship) throw std::runtime_error("the Rifter was not read");
        rifter_ = tackle.saved[0].ship->ID;
        copied_ = tackle.saved[0].ID;
        std::string xml = "<?xml version=\"1.0\"?>\n<fittings>";
        for (int i = 0; i < 3; ++i)
            xml += "<fitting name=\"Backed up " + std::to_string(i) + "\"><description value=\"\"/>"
                   "<shipType value=\"Rifter\"/><hardware slot=\"low slot 0\" type=\"Damage Control II\"/></fitting>";
        xml += "</fittings>";
        backup_ = folder / "backup.xml";
        std::ofstream(backup_, std::ios::binary) << xml;
    }
    struct Maker {
        const char* name;
        std::function<std::vector<int>()> make;
    };
    std::vector<Maker> all() const {
        auto ids = [](const std::vector<Port::SavedFit>& saved) {
            std::vector<int> out;
            for (const auto& fit : saved) out.push_back(fit.ID);
            return out;
        };
        return {
            {"new fit", [this] { return std::vector<int>{Fit::getInstance().newFit(rifter_)}; }},
            {"copy",
             [this] {
                 const auto copy = Fit::getInstance().copyFit(copied_);
                 return copy ? std::vector<int>{*copy} : std::vector<int>{};
             }},
            {"paste of one", [ids] { return ids(Port::importFitFromBuffer(kTackle).saved); }},
            {"paste of several",
             [ids] {
                 return ids(Port::importFitFromBuffer(std::string(kTackle) + "\n[Rifter, Second]\nDamage Control II\n\n"
                                                      "[Rifter, Third]\nDamage Control II\n")
                                .saved);
             }},
            {"file of several", [this, ids] { return ids(Port::importFitFromFiles({backup_}).saved); }},
        };
    }
    int rifter() const { return rifter_; }
    // The fit every copy is made of; never deleted.
    int copied() const { return copied_; }

private:
    int rifter_ = 0, copied_ = 0;
    std::filesystem::path backup_;
};

int newestFit() {
    std::lock_guard lock(morvast::db::sd_lock());
    SQLite::Statement newest(morvast::db::saveddata_session().db(), "SELECT MAX(ID) FROM fits");
    newest.executeStep();
    return newest.getColumn(0).getInt();
}

// The history of a fit's commands names the fits it links by number: a fit made after the newest
// fit was deleted never takes the deleted fit's number, however it is made, and neither do the
// fits made after it.
TEST_F(PortService, AFitMadeAfterTheNewestWasDeletedTakesANewNumber) {
    FitMakers makers(dir.path());
    for (const auto& maker : makers.all()) {
        SCOPED_TRACE(maker.name);
        const int deleted = Fit::getInstance().newFit(makers.rifter());
        ASSERT_EQ(newestFit(), deleted);
        Fit::getInstance().deleteFit(deleted);
        ASSERT_FALSE(Fit::getInstance().getFit(deleted, true));
        const auto made = maker.make();
        ASSERT_FALSE(made.empty());
        for (int id : made) EXPECT_GT(id, deleted);
        const int next = Fit::getInstance().newFit(makers.rifter());
        EXPECT_GT(next, made.back());
        EXPECT_EQ(newestFit(), next);
    }
}

// Whatever fits were made and deleted before, in whatever order, no fit is ever given a number
// a fit had before in this run of the program. Seeded (ALTRIX_TEST_SEED replays a run).
TEST_F(PortService, NoNumberOfAFitIsGivenTwice) {
    const std::uint32_t seed = altrix::test::testSeed(20261217);
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    FitMakers makers(dir.path());
    const auto ways = makers.all();
    // Fits of the suite's earlier tests may have been deleted: every number is above those held.
    const int start = newestFit();
    std::set<int> given;  // every number given in this test
    std::vector<int> alive;
    for (int step = 0; step < 150; ++step) {
        const unsigned roll = random() % 10;
        if (alive.empty() || roll < 5) {
            const auto& way = ways[random() % ways.size()];
            const auto made = way.make();
            ASSERT_FALSE(made.empty()) << way.name;
            for (int id : made) {
                EXPECT_TRUE(given.insert(id).second)
                    << "step " << step << ", " << way.name << ": " << id << " given again";
                EXPECT_GT(id, start) << "step " << step << ", " << way.name;
                alive.push_back(id);
            }
        } else {
            // The newest fit most often: its number is the one the file would give next.
            const std::size_t at = roll < 8 ? alive.size() - 1 : random() % alive.size();
            const int id = alive[at];
            alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(at));
            Fit::getInstance().deleteFit(id);
            ASSERT_FALSE(Fit::getInstance().getFit(id, true)) << "step " << step;
        }
    }
    EXPECT_TRUE(Fit::getInstance().getFit(makers.copied(), true)) << "the fit copied is kept";
}

TEST_F(PortService, TextDecoding) {
    EXPECT_EQ(Port::decodeText("\xef\xbb\xbf[Rifter, x]"), "[Rifter, x]");
    EXPECT_EQ(Port::decodeText("plain"), "plain");
    // UTF-8 with broken parts keeps its characters; each broken part is U+FFFD.
    EXPECT_EQ(Port::decodeText("\xef\xbb\xbf" "a\xff"), "a\xef\xbf\xbd");
    EXPECT_EQ(Port::decodeText("Caf\xc3\xa9 \xff"), "Caf\xc3\xa9 \xef\xbf\xbd");
    EXPECT_TRUE(Port::is_tag_replace());
}

}  // namespace
}  // namespace altrix::service
