// Seeded random command sequences on the real game data. On the four strategic cruisers:
// subsystem changes through the variations command, by replacement, by adding one and from the
// cargo, mixed with modules added, removed, replaced, cloned, swapped and moved to and from the
// cargo, state changes, charges, drones and cargo, commands the fit refuses, and undo and redo
// at random points. On hulls with propulsion drives (a frigate, cruisers, a strategic cruiser)
// the same, with microwarpdrives and afterburners among the modules and whole fits projected
// onto the hull (warp scramblers, stasis webifiers, energy neutralisers, a warp disruptor),
// projected modules, and projected webifying drone stacks and fighter squadrons (on a carrier
// too): added, their amount, state, range and variation changed, their abilities switched,
// removed; and two fits of the sequence's own, projected and linked as command fits (added,
// switched, taken away), then deleted now and then through the fit service as the browser
// deletes, between any two steps and between the undos and the redos of undoing and redoing
// everything at the end. After every undo and redo the fit is as it was at that point of the
// history (saved rows and module states, the module list in order with its empty slots, drones,
// cargo, projections in list order with their ranges, figures to a relative 1e-12); a refused
// command changes nothing and leaves the history alone; undoing everything gives the start,
// redoing everything the end. A deletion drops the deleted fit's links and nothing else; undo
// and redo then go on without a refusal, and the points of the history lose their links to it
// (and the figures they made). A redo gives back exactly the fit its undo took away, less those
// links: module states, charges and everything the fit saves; redoing everything gives back the
// fit there was before undoing everything. An undo to a point before the first that linked the
// deleted fit is exact; one to a point from it on may keep module states the deleted fit
// lowered until the history is undone below it, so such a point is learnt as the undo leaves
// it. Each seed gives the same sequence on every run.
//
// A run takes 75 sequences of 30 steps per strategic cruiser (in three parts of 25, each a suite
// of its own: StrategicCruisersTengu1/EveryHull and so on) and 40 of 40 steps per hull with
// drives; ALTRIX_CRUISER_SEQUENCES sets how many per hull for both (500 for the long run), and
// ALTRIX_TEST_SEED the first seed (0 by default; the seed of a failing sequence is in
// its trace). A few sequences a tester met are kept as fixed cases.

#include "gui/fitCommands/calc/drones.h"
#include "gui/fitCommands/calc/fitLinks.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/fitLinks.h"
#include "gui/fitCommands/gui/localModuleBulk.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/moves.h"
#include "gui/fitCommands/gui/projectedItems.h"
#include "morvast/db/db.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "tests/gui/fitCommands/recordingBridge.h"
#include "tests/realdata/cruiserFit.h"
#include "tests/realdata/realServices.h"
#include "tests/support/testSeed.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace altrix::fitCommands {
namespace {

using FitService = service::Fit;
using morvast::FittingSlot;
using test::CruiserFit;
using test::cruiserFit;
using test::typeIDNamed;

int sequencesPerHull(int byDefault) {
    const char* env = std::getenv("ALTRIX_CRUISER_SEQUENCES");
    return env ? std::max(1, std::atoi(env)) : byDefault;
}

// The seed of a hull's first sequence (ALTRIX_TEST_SEED starts at the seed a failure names).
std::uint32_t firstSeed() { return altrix::test::testSeed(0); }

// Whether the saved row links the fit (a projection or a command link of it).
bool linksFit(const std::string& row, int linkedID) {
    const std::string id = std::to_string(linkedID) + "|";
    return row.starts_with("projected: " + id) || row.starts_with("command: " + id);
}

// A fit's history beside the states it passes through: `states_[n]` is the fit as it was last
// seen with the first n commands of the processor done. Every step is checked against them.
class CheckedHistory {
public:
    explicit CheckedHistory(int fitID) : fitID_(fitID), processor_(getCommandProcessor(fitID)) {
        states_.push_back({cruiserFit(fitID), false});
    }

    // A fit linked to this one deleted: its links are gone and nothing else changed. The points
    // of the history lose their links to it, and with them figures that can no longer be
    // compared; those from the first that held a link to it are learnt anew by the undo.
    void fitDeleted(int deletedID) {
        const auto now = cruiserFit(fitID_);
        const CruiserFit& before = states_[processor_.doneCount()].fit;
        auto rows = before.rows;
        std::erase_if(rows, [&](const std::string& row) { return linksFit(row, deletedID); });
        EXPECT_EQ(now.rows, rows) << "deleted " << deletedID << trail();
        EXPECT_EQ(now.modules, before.modules) << "deleted " << deletedID << trail();
        EXPECT_EQ(now.bays, before.bays) << "deleted " << deletedID << trail();
        EXPECT_EQ(now.projected, before.projected) << "deleted " << deletedID << trail();
        for (std::size_t n = 0; n < states_.size(); ++n) {
            if (!dropLinks(states_[n].fit, deletedID)) continue;
            states_[n].linksDropped = true;
            dirtyFrom_ = std::min(dirtyFrom_, n);
        }
        states_[processor_.doneCount()] = {now, false};
        deleted_.push_back(deletedID);
        trail_.push_back("delete fit " + std::to_string(deletedID));
    }

    // Submits the command; a refusal must leave the fit and the history as they were.
    bool submit(std::unique_ptr<Command> command, const std::string& what) {
        const auto kept = processor_.GetCommands().size();
        const bool couldRedo = processor_.CanRedo();
        if (!processor_.Submit(std::move(command))) {
            EXPECT_EQ(processor_.GetCommands().size(), kept) << "refused: " << what << trail();
            EXPECT_EQ(processor_.CanRedo(), couldRedo) << "refused: " << what << trail();
            EXPECT_TRUE(test::isSameFit(cruiserFit(fitID_), states_[processor_.doneCount()].fit)) << "refused: " << what << trail();
            trail_.push_back("(refused) " + what);
            return false;
        }
        states_.resize(processor_.doneCount());
        states_.push_back({cruiserFit(fitID_), false});
        expectNoDeletedLinks("submitted " + what);
        trail_.push_back(what);
        return true;
    }

    void undo() {
        ASSERT_TRUE(processor_.CanUndo()) << trail();
        ASSERT_TRUE(processor_.Undo()) << "undo refused" << trail();
        trail_.push_back("undo");
        const std::size_t done = processor_.doneCount();
        if (done < dirtyFrom_) {
            dirtyFrom_ = kClean;
            expectKept("undo");
        } else {
            expectNoDeletedLinks("undo");
        }
        states_[done] = {cruiserFit(fitID_), false};
    }

    // A redo gives back exactly the fit its undo took away, whatever was deleted since.
    void redo() {
        ASSERT_TRUE(processor_.CanRedo()) << trail();
        ASSERT_TRUE(processor_.Redo()) << "redo refused" << trail();
        trail_.push_back("redo");
        expectKept("redo");
        states_[processor_.doneCount()] = {cruiserFit(fitID_), false};
    }

    // Undoes everything, then redoes everything, each step checked and `between` run after
    // each; the end is the fit last seen at the end of the history, less the links of the fits
    // deleted meanwhile.
    void undoAllThenRedoAll(const std::function<void()>& between = [] {}) {
        Point end = states_.back();
        const std::size_t deletedBefore = deleted_.size();
        while (processor_.doneCount() > 0) {
            undo();
            if (::testing::Test::HasFatalFailure()) return;
            between();
        }
        EXPECT_FALSE(processor_.CanUndo());
        while (processor_.CanRedo()) {
            redo();
            if (::testing::Test::HasFatalFailure()) return;
            between();
        }
        EXPECT_EQ(processor_.doneCount(), states_.size() - 1);
        for (std::size_t i = deletedBefore; i < deleted_.size(); ++i)
            end.linksDropped = dropLinks(end.fit, deleted_[i]) || end.linksDropped;
        expectSame(end, "undone and redone all");
    }

    CommandProcessor& processor() { return processor_; }
    std::size_t done() const { return processor_.doneCount(); }

    std::string trail() const {
        std::string out = "\nafter:";
        for (const auto& step : trail_) out += "\n  " + step;
        return out;
    }

private:
    struct Point {
        CruiserFit fit;
        bool linksDropped;  // links of a deleted fit taken out since it was seen: figures differ
    };

    // Takes the rows linking the deleted fit out of the fit; whether there were any.
    static bool dropLinks(CruiserFit& fit, int deletedID) {
        return std::erase_if(fit.rows, [&](const std::string& row) { return linksFit(row, deletedID); }) > 0;
    }

    void expectKept(const char* when) { expectSame(states_[processor_.doneCount()], when); }

    // The fit is the one kept, its figures too unless links were dropped from the one kept.
    void expectSame(Point expected, const char* when) {
        const auto now = cruiserFit(fitID_);
        if (expected.linksDropped) expected.fit.figures = now.figures;
        ASSERT_TRUE(test::isSameFit(now, expected.fit)) << when << trail();
    }

    void expectNoDeletedLinks(const std::string& when) {
        for (const auto& row : test::savedRows(fitID_))
            for (int deletedID : deleted_) ASSERT_FALSE(linksFit(row, deletedID)) << when << ": " << row << trail();
    }

    static constexpr std::size_t kClean = std::numeric_limits<std::size_t>::max();

    int fitID_;
    CommandProcessor& processor_;
    std::vector<Point> states_;
    std::size_t dirtyFrom_ = kClean;  // the first point an undo learns anew, after a deletion
    std::vector<int> deleted_;
    std::vector<std::string> trail_;
};

// Whole fits and modules projected onto the hull under test, kept for a run of sequences.
struct Projections {
    std::vector<int> fits;      // identifiers of the fits to project
    std::vector<int> modules;   // items to project as modules
    std::vector<int> drones;    // items to project as drone stacks, each a variation of the others
    std::vector<int> fighters;  // items to project as fighter squadrons, likewise
};

class StrategicCruiserSequences : public test::RealServicesTest {
protected:
    void SetUp() override {
        test::RealServicesTest::SetUp();
        if (!opened()) return;
        // Thousands of commits: the test's own throw-away file need not wait for the disk.
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::saveddata_session().db().exec("PRAGMA synchronous = OFF");
    }

    // A new fit of the hull with the modules (subsystems first) fitted; its history empty.
    static int cruiser(const char* hull, const std::vector<int>& subsystems) {
        const int fitID = FitService::getInstance().newFit(typeIDNamed(hull));
        auto& processor = getCommandProcessor(fitID);
        for (int subsystem : subsystems)
            EXPECT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, subsystem))) << subsystem;
        dropCommandProcessor(fitID);
        return fitID;
    }

    static int fitWith(const char* hull, const std::vector<const char*>& modules) {
        std::vector<int> items;
        for (const char* name : modules) items.push_back(typeIDNamed(name));
        return cruiser(hull, items);
    }

    // Fits that slow, scramble and drain a target, one of each, and a warp scrambler and a
    // stasis webifier to project as modules.
    static Projections projections() {
        return {{fitWith("Rifter", {"Warp Scrambler II", "Stasis Webifier II"}),
                 fitWith("Rifter", {"Warp Scrambler II"}),
                 fitWith("Vexor", {"Stasis Webifier II", "Medium Energy Neutralizer II", "Warp Disruptor II"}),
                 fitWith("Rifter", {"Small Energy Neutralizer II", "Warp Disruptor II"})},
                {typeIDNamed("Warp Scrambler II"), typeIDNamed("Stasis Webifier II")},
                {typeIDNamed("Berserker SW-900"), typeIDNamed("Valkyrie SW-600"), typeIDNamed("Warrior SW-300")},
                {typeIDNamed("Dromi II"), typeIDNamed("Dromi I")}};
    }

    static int positionOf(int fitID, int itemID) {
        auto fit = FitService::getInstance().getFit(fitID);
        for (std::size_t i = 0; i < fit->modules.size(); ++i)
            if (!fit->modules[i]->isEmpty() && fit->modules[i]->item()->ID == itemID) return static_cast<int>(i);
        return -1;
    }

    // `drives`: propulsion modules the sequence adds often; `projected`: what it projects, none
    // for sequences without projections.
    void runSequence(const char* hull, std::uint32_t seed, int steps, const std::vector<const char*>& drives = {},
                     const Projections* projected = nullptr);

    test::ScopedRecordingUiBridge bridge_;
};

void StrategicCruiserSequences::runSequence(const char* hull, std::uint32_t seed, int steps,
                                            const std::vector<const char*>& drives, const Projections* projected) {
    SCOPED_TRACE(std::string(hull) + ", seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    auto any = [&](const std::vector<int>& from) { return from[pick(from.size())]; };

    std::vector<std::vector<int>> groups;  // subsystems by group
    std::vector<int> subsystems;           // one of each group, to start with
    for (const auto& [group, items] : test::subsystemsOf(typeIDNamed(hull))) {
        groups.emplace_back();
        for (const auto& item : items) groups.back().push_back(item->ID);
        subsystems.push_back(any(groups.back()));
    }
    ASSERT_TRUE(groups.empty() || groups.size() == 4u) << hull;
    static const std::vector<const char*> moduleNames = {
        "Damage Control II", "Drone Damage Amplifier II", "1600mm Steel Plates II", "10MN Afterburner II",
        "Medium Shield Extender II", "Warp Scrambler II", "Heavy Electron Blaster II",
        "Heavy Assault Missile Launcher II", "Small Energy Neutralizer II", "Medium Trimark Armor Pump I",
        "Medium Core Defense Field Extender I"};
    std::vector<int> modules;
    for (const char* name : moduleNames) modules.push_back(typeIDNamed(name));
    std::vector<int> driveItems;
    for (const char* name : drives) {
        driveItems.push_back(typeIDNamed(name));
        modules.push_back(driveItems.back());
    }
    const std::vector<int> charges = {typeIDNamed("Void M"), typeIDNamed("Antimatter Charge M"),
                                      typeIDNamed("Scourge Heavy Assault Missile")};
    const std::vector<int> drones = {typeIDNamed("Hobgoblin II"), typeIDNamed("Hammerhead II")};
    const std::vector<int> cargo = {typeIDNamed("Void M"), typeIDNamed("Nanite Repair Paste"),
                                    typeIDNamed("10MN Afterburner II")};
    // Within a warp scrambler's reach, beyond it, well beyond a webifier's, and no range.
    const std::vector<std::optional<double>> ranges = {std::nullopt, 5000.0, 12000.0, 40000.0};

    // The sequence's own fits to link and to delete: a scrambling and webifying one and a
    // draining one. `live` are those not deleted yet.
    std::vector<int> own, live;
    if (projected) {
        own = {fitWith("Rifter", {"Warp Scrambler II", "Stasis Webifier II"}),
               fitWith("Rifter", {"Small Energy Neutralizer II"})};
        live = own;
    }
    std::vector<int> projectable;  // the fits a projection may name
    auto refreshProjectable = [&] {
        projectable.clear();
        if (!projected) return;
        projectable = projected->fits;
        projectable.insert(projectable.end(), live.begin(), live.end());
    };
    refreshProjectable();

    const int fitID = cruiser(hull, subsystems);
    CheckedHistory history(fitID);
    // One of the own fits deleted, linked or not, as the browser deletes.
    auto deleteOwnFit = [&] {
        if (live.empty()) return;
        const auto at = pick(live.size());
        const int deleted = live[at];
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        refreshProjectable();
        FitService::getInstance().deleteFit(deleted);
        // Calculated afresh without it, as a command or the fitting view does next.
        FitService::getInstance().recalc(FitService::getInstance().getFit(fitID));
        history.fitDeleted(deleted);
    };
    for (int step = 0; step < steps && !HasFailure(); ++step) {
        auto fit = FitService::getInstance().getFit(fitID);
        std::vector<int> fitted, empty, fittedSubsystems;
        for (std::size_t i = 0; i < fit->modules.size(); ++i) {
            const auto& module = fit->modules[i];
            if (module->isEmpty())
                empty.push_back(static_cast<int>(i));
            else if (module->slot() == FittingSlot::SUBSYSTEM)
                fittedSubsystems.push_back(static_cast<int>(i));
            else
                fitted.push_back(static_cast<int>(i));
        }
        const int anyPosition = static_cast<int>(pick(fit->modules.size()));
        // Another subsystem of the group of the one at `position`.
        auto otherSubsystem = [&](int position) {
            const int current = fit->modules[static_cast<std::size_t>(position)]->item()->ID;
            for (const auto& group : groups) {
                if (std::find(group.begin(), group.end(), current) == group.end()) continue;
                int other = current;
                while (other == current) other = any(group);
                return other;
            }
            return current;
        };
        // One of the fits to project, as the projected list holds it when it is projected.
        auto projectedFit = [&](int sourceID) -> std::any {
            for (const auto& source : fit->projectedFits())
                if (source->ID == sourceID) return source.get();
            return FitService::getInstance().getFit(sourceID, true).get();
        };

        // A projected stack or squadron, as the projected list holds it.
        auto anyStack = [&]() -> std::any { return fit->projectedDrones[pick(fit->projectedDrones.size())].get(); };
        auto anySquadron = [&]() -> std::any {
            return fit->projectedFighters[pick(fit->projectedFighters.size())].get();
        };
        auto squadronAt = [&](const std::any& squadron) {
            return static_cast<int>(*fit->projectedFighters.indexOf(std::any_cast<morvast::Fighter*>(squadron)));
        };
        // Another item of the list than `current`.
        auto variation = [&](const std::vector<int>& items, int current) {
            int other = current;
            while (other == current) other = any(items);
            return other;
        };

        std::unique_ptr<Command> command;
        std::ostringstream what;
        switch (pick(projected ? 42 : 22)) {
            case 0:
            case 1: {
                if (fittedSubsystems.empty()) continue;
                const int position = any(fittedSubsystems);
                const int target = otherSubsystem(position);
                what << "variation of the subsystem at " << position << " to " << target;
                command = std::make_unique<GuiChangeLocalModuleMetasCommand>(fitID, std::vector<int>{position}, target);
                break;
            }
            case 2: {
                if (fittedSubsystems.empty()) continue;
                const int position = any(fittedSubsystems);
                const int target = otherSubsystem(position);
                what << "replace the subsystem at " << position << " by " << target;
                command = std::make_unique<GuiReplaceLocalModuleCommand>(fitID, target, std::vector<int>{position});
                break;
            }
            case 3: {
                if (groups.empty()) continue;
                // Now and then the subsystem already fitted: refused.
                const int target = any(groups[pick(groups.size())]);
                what << "add subsystem " << target;
                command = std::make_unique<GuiAddLocalModuleCommand>(fitID, target);
                break;
            }
            case 4: {
                if (fittedSubsystems.empty()) continue;
                const int position = any(fittedSubsystems);
                const int target = otherSubsystem(position);
                what << "subsystem " << target << " from the cargo to " << position;
                if (!history.submit(std::make_unique<GuiAddCargoCommand>(fitID, target, 1), "cargo " + std::to_string(target)))
                    continue;
                command = std::make_unique<GuiCargoToLocalModuleCommand>(fitID, target, position, pick(2) == 0);
                break;
            }
            case 5:
            case 6:
            case 7: {
                const int item = any(modules);
                what << "add module " << item;
                command = std::make_unique<GuiAddLocalModuleCommand>(fitID, item);
                break;
            }
            case 8:
                if (fitted.empty()) continue;
                {
                    const int position = any(fitted);
                    what << "remove module at " << position;
                    command = std::make_unique<GuiRemoveLocalModuleCommand>(fitID, std::vector<int>{position});
                }
                break;
            case 9: {
                // Into an empty slot or over a module, of its rack or not.
                const int item = any(modules);
                what << "replace at " << anyPosition << " by " << item;
                command = std::make_unique<GuiReplaceLocalModuleCommand>(fitID, item, std::vector<int>{anyPosition});
                break;
            }
            case 10:
            case 11:
                if (fitted.empty()) continue;
                {
                    // Within the rack mostly; across racks and into subsystem slots are refused.
                    const int from = any(fitted);
                    std::vector<int> same;
                    for (std::size_t i = 0; i < fit->modules.size(); ++i)
                        if (static_cast<int>(i) != from &&
                            fit->modules[i]->slot() == fit->modules[static_cast<std::size_t>(from)]->slot())
                            same.push_back(static_cast<int>(i));
                    const int to = !same.empty() && pick(5) != 0 ? any(same) : anyPosition;
                    what << "move " << from << " to " << to;
                    command = std::make_unique<GuiSwapLocalModulesCommand>(fitID, from, to);
                }
                break;
            case 12:
                if (fitted.empty() || empty.empty()) continue;
                {
                    const int from = any(fitted);
                    const int to = any(empty);
                    what << "clone " << from << " to " << to;
                    command = std::make_unique<GuiCloneLocalModuleCommand>(fitID, from, to);
                }
                break;
            case 13:
                if (fitted.empty()) continue;
                {
                    const int position = any(fitted);
                    what << "module at " << position << " to the cargo";
                    command = std::make_unique<GuiLocalModuleToCargoCommand>(fitID, position, std::nullopt, pick(2) == 0);
                }
                break;
            case 14: {
                const int item = typeIDNamed("10MN Afterburner II");
                what << "afterburner from the cargo to " << anyPosition;
                command = std::make_unique<GuiCargoToLocalModuleCommand>(fitID, item, anyPosition, pick(2) == 0);
                break;
            }
            case 15:
                if (fitted.empty()) continue;
                {
                    const int main = any(fitted);
                    const char* click = pick(2) == 0 ? "left" : "right";
                    what << "state " << click << " at " << main;
                    command = std::make_unique<GuiChangeLocalModuleStatesCommand>(fitID, main, std::vector<int>{main}, click);
                }
                break;
            case 16:
                if (fitted.empty()) continue;
                {
                    std::optional<int> charge;
                    if (pick(4) != 0) charge = any(charges);
                    what << "charge " << charge.value_or(0);
                    command = std::make_unique<GuiChangeLocalModuleChargesCommand>(fitID, fitted, charge);
                }
                break;
            case 17: {
                const int item = any(drones);
                const int amount = 1 + static_cast<int>(pick(5));
                what << "add drones " << item << " x" << amount;
                command = std::make_unique<GuiAddLocalDroneCommand>(fitID, item, amount);
                break;
            }
            case 18:
                if (fit->drones.empty()) continue;
                {
                    const int position = static_cast<int>(pick(fit->drones.size()));
                    if (pick(2) == 0) {
                        what << "remove a drone of stack " << position;
                        command = std::make_unique<GuiRemoveLocalDronesCommand>(fitID, std::vector<int>{position}, 1);
                    } else {
                        what << "toggle drone stack " << position;
                        command = std::make_unique<GuiToggleLocalDroneStatesCommand>(fitID, position,
                                                                                     std::vector<int>{position});
                    }
                }
                break;
            case 19: {
                const int item = any(cargo);
                const int amount = 1 + static_cast<int>(pick(100));
                what << "cargo " << item << " x" << amount;
                command = std::make_unique<GuiAddCargoCommand>(fitID, item, amount);
                break;
            }
            case 20:
                if (fit->cargo.empty()) continue;
                {
                    const int item = fit->cargo[pick(fit->cargo.size())]->item()->ID;
                    what << "remove cargo " << item;
                    command = std::make_unique<GuiRemoveCargosCommand>(fitID, std::vector<int>{item});
                }
                break;
            case 21:
                // Undo now and then, and redo some of what was undone.
                if (history.done() > 0 && pick(3) != 0) {
                    history.undo();
                } else if (history.processor().CanRedo()) {
                    history.redo();
                }
                continue;
            case 22:
            case 23: {
                if (driveItems.empty()) continue;
                // A drive fitted, or the state of one fitted clicked (on under a scrambler: refused).
                std::vector<int> fittedDrives;
                for (int position : fitted)
                    if (std::find(driveItems.begin(), driveItems.end(),
                                  fit->modules[static_cast<std::size_t>(position)]->item()->ID) != driveItems.end())
                        fittedDrives.push_back(position);
                if (fittedDrives.empty() || pick(2) == 0) {
                    const int item = any(driveItems);
                    what << "add drive " << item;
                    command = std::make_unique<GuiAddLocalModuleCommand>(fitID, item);
                } else {
                    const int main = any(fittedDrives);
                    const char* click = pick(3) == 0 ? "right" : "left";
                    what << "drive state " << click << " at " << main;
                    command = std::make_unique<GuiChangeLocalModuleStatesCommand>(fitID, main, std::vector<int>{main}, click);
                }
                break;
            }
            case 24:
            case 25: {
                // A new projection, or more copies of one there is.
                const int source = any(projectable);
                const int amount = 1 + static_cast<int>(pick(2));
                what << "project fit " << source << " x" << amount;
                command = std::make_unique<GuiAddProjectedFitsCommand>(fitID, std::vector<int>{source}, amount);
                break;
            }
            case 26: {
                // 0 takes the projection away; a fit not projected (or deleted) is refused.
                const int source = pick(4) == 0 ? any(own) : any(projectable);
                const int amount = static_cast<int>(pick(4));
                what << "projected fit " << source << " amount " << amount;
                command = std::make_unique<GuiChangeProjectedFitAmountCommand>(fitID, source, amount);
                break;
            }
            case 27: {
                // One or two fits and a projected module taken away, one copy or all.
                std::vector<std::any> selection{projectedFit(any(projectable))};
                what << "remove projected fit " << std::any_cast<morvast::Fit*>(selection[0])->ID.value_or(0);
                if (pick(2) == 0) {
                    selection.push_back(projectedFit(any(projectable)));
                    what << " and " << std::any_cast<morvast::Fit*>(selection[1])->ID.value_or(0);
                }
                if (!fit->projectedModules.empty() && pick(3) == 0) {
                    const auto position = pick(fit->projectedModules.size());
                    selection.push_back(fit->projectedModules[position].get());
                    what << " and projected module " << position;
                }
                const int amount = pick(2) == 0 ? 1 : CalcRemoveProjectedFitCommand::kAll;
                what << " x" << amount;
                command = std::make_unique<GuiRemoveProjectedItemsCommand>(fitID, selection, amount);
                break;
            }
            case 28: {
                // A projection switched off or on.
                const std::any source = projectedFit(any(projectable));
                what << "projected fit " << std::any_cast<morvast::Fit*>(source)->ID.value_or(0) << " switched";
                command = std::make_unique<GuiChangeProjectedItemStatesCommand>(fitID, source, std::vector<std::any>{source},
                                                                                "left");
                break;
            }
            case 29: {
                // Brought in reach of the scramblers and webifiers or out of it.
                std::vector<std::any> selection{projectedFit(any(projectable))};
                if (!fit->projectedModules.empty() && pick(2) == 0)
                    selection.push_back(fit->projectedModules[pick(fit->projectedModules.size())].get());
                // Now and then the projected stacks and squadrons alone.
                if (pick(3) == 0 && (!fit->projectedDrones.empty() || !fit->projectedFighters.empty())) selection.clear();
                if (!fit->projectedDrones.empty() && pick(2) == 0) selection.push_back(anyStack());
                if (!fit->projectedFighters.empty() && pick(2) == 0) selection.push_back(anySquadron());
                if (selection.empty()) continue;
                const auto range = ranges[pick(ranges.size())];
                what << "projection range " << range.value_or(-1) << " for " << selection.size();
                command = std::make_unique<GuiChangeProjectedItemsProjectionRangeCommand>(fitID, selection, range);
                break;
            }
            case 30: {
                const int item = any(projected->modules);
                what << "project module " << item;
                command = std::make_unique<GuiAddProjectedModuleCommand>(fitID, item);
                break;
            }
            case 31:
                if (fit->projectedModules.empty()) continue;
                {
                    const auto position = pick(fit->projectedModules.size());
                    const std::any module = fit->projectedModules[position].get();
                    if (pick(3) == 0) {
                        what << "remove projected module " << position;
                        command = std::make_unique<GuiRemoveProjectedItemsCommand>(fitID, std::vector<std::any>{module}, 1);
                    } else {
                        const char* click = pick(3) == 0 ? "right" : "left";
                        what << "projected module " << position << " state " << click;
                        command = std::make_unique<GuiChangeProjectedItemStatesCommand>(
                            fitID, module, std::vector<std::any>{module}, click);
                    }
                }
                break;
            case 32: {
                // A new stack, or one more drone in the stack there is.
                const int item = any(projected->drones);
                what << "project drone " << item;
                command = std::make_unique<GuiAddProjectedDroneCommand>(fitID, item);
                break;
            }
            case 33:
            case 34: {
                if (fit->projectedDrones.empty()) continue;
                const std::any stack = anyStack();
                const int item = std::any_cast<morvast::Drone*>(stack)->itemID();
                switch (pick(4)) {
                    case 0: {
                        // 0 takes the stack away.
                        const int amount = static_cast<int>(pick(5));
                        what << "projected drone " << item << " amount " << amount;
                        command = std::make_unique<GuiChangeProjectedDroneAmountCommand>(fitID, item, amount);
                        break;
                    }
                    case 1: {
                        const int other = variation(projected->drones, item);
                        what << "projected drone " << item << " to " << other;
                        command = std::make_unique<GuiChangeProjectedDroneMetasCommand>(fitID, std::vector<int>{item}, other);
                        break;
                    }
                    case 2: {
                        const int amount = pick(2) == 0 ? 1 : kAllDrones;
                        what << "remove projected drone " << item << " x" << amount;
                        command = std::make_unique<GuiRemoveProjectedItemsCommand>(fitID, std::vector<std::any>{stack}, amount);
                        break;
                    }
                    default:
                        what << "projected drone " << item << " switched";
                        command = std::make_unique<GuiChangeProjectedItemStatesCommand>(fitID, stack,
                                                                                        std::vector<std::any>{stack}, "left");
                        break;
                }
                break;
            }
            case 35: {
                const int item = any(projected->fighters);
                what << "project fighter " << item;
                command = std::make_unique<GuiAddProjectedFighterCommand>(fitID, item);
                break;
            }
            case 36:
            case 37: {
                if (fit->projectedFighters.empty()) continue;
                const std::any squadron = anySquadron();
                const int position = squadronAt(squadron);
                const auto* fighter = std::any_cast<morvast::Fighter*>(squadron);
                switch (pick(5)) {
                    case 0: {
                        const int amount = static_cast<int>(pick(5));
                        what << "projected squadron " << position << " amount " << amount;
                        command = std::make_unique<GuiChangeProjectedFighterAmountCommand>(fitID, position, amount);
                        break;
                    }
                    case 1: {
                        const int other = variation(projected->fighters, fighter->itemID());
                        what << "projected squadron " << position << " to " << other;
                        command = std::make_unique<GuiChangeProjectedFighterMetasCommand>(fitID, std::vector<int>{position},
                                                                                          other);
                        break;
                    }
                    case 2:
                        what << "remove projected squadron " << position;
                        command = std::make_unique<GuiRemoveProjectedItemsCommand>(fitID, std::vector<std::any>{squadron},
                                                                                   CalcRemoveProjectedFitCommand::kAll);
                        break;
                    case 3: {
                        if (fighter->abilities().empty()) continue;
                        const int effectID = fighter->abilities()[pick(fighter->abilities().size())].effectID;
                        what << "projected squadron " << position << " ability " << effectID;
                        command = std::make_unique<GuiToggleProjectedFighterAbilityStateCommand>(
                            fitID, position, std::vector<int>{position}, effectID);
                        break;
                    }
                    default:
                        what << "projected squadron " << position << " switched";
                        command = std::make_unique<GuiChangeProjectedItemStatesCommand>(
                            fitID, squadron, std::vector<std::any>{squadron}, "left");
                        break;
                }
                break;
            }
            case 38: {
                // One or both of the own fits boosting the hull; one linked already is refused.
                if (live.empty()) continue;
                std::vector<int> boosters{any(live)};
                if (live.size() > 1 && pick(2) == 0) boosters = live;
                what << "command fits";
                for (int id : boosters) what << " " << id;
                command = std::make_unique<GuiAddCommandFitsCommand>(fitID, boosters);
                break;
            }
            case 39: {
                // Switched by one of the own fits, the other with it now and then; a fit not
                // linked or deleted is refused.
                const int main = any(own);
                std::vector<int> others;
                for (int id : own)
                    if (id != main && pick(2) == 0) others.push_back(id);
                what << "command fit " << main << " switched with " << others.size();
                command = std::make_unique<GuiToggleCommandFitStatesCommand>(fitID, main, others);
                break;
            }
            case 40: {
                const int booster = any(own);
                what << "remove command fit " << booster;
                command = std::make_unique<GuiRemoveCommandFitsCommand>(fitID, std::vector<int>{booster});
                break;
            }
            case 41: {
                deleteOwnFit();
                continue;
            }
        }
        history.submit(std::move(command), what.str());
    }
    // Now and then one more deleted between two undos or two redos.
    if (!HasFailure()) history.undoAllThenRedoAll([&] {
        if (pick(4) == 0) deleteOwnFit();
    });
    dropCommandProcessor(fitID);
    for (int id : live) FitService::getInstance().deleteFit(id);
}

// One part of a strategic cruiser's sequences: the hull's sequences are parted into kHullParts
// runs of consecutive seeds, each a suite of its own, so that a run of the tests in groups runs
// them side by side and none takes long.
struct HullPart {
    const char* hull;
    int part;  // 0 to kHullParts - 1
};
constexpr int kHullParts = 3;

void PrintTo(const HullPart& part, std::ostream* os) { *os << part.hull << " part " << part.part + 1; }

class EveryHull : public StrategicCruiserSequences, public ::testing::WithParamInterface<HullPart> {};

TEST_P(EveryHull, UndoAndRedoGiveBackExactlyWhatWasThere) {
    const int sequences = sequencesPerHull(75);
    const int first = sequences * GetParam().part / kHullParts;
    const int end = sequences * (GetParam().part + 1) / kHullParts;
    if (first == end)
        GTEST_SKIP() << sequences << " sequence(s) for each hull leave this part of the " << GetParam().hull << " none";
    for (int i = first; i < end; ++i) {
        runSequence(GetParam().hull, firstSeed() + static_cast<std::uint32_t>(i), 30);
        if (HasFailure()) return;
    }
}

std::string hullPartName(const ::testing::TestParamInfo<HullPart>& info) {
    return std::string(info.param.hull) + "Part" + std::to_string(info.param.part + 1);
}

#define ALTRIX_HULL_PARTS(Hull)                                                                            \
    INSTANTIATE_TEST_SUITE_P(StrategicCruisers##Hull##1, EveryHull, ::testing::Values(HullPart{#Hull, 0}), \
                             hullPartName);                                                                \
    INSTANTIATE_TEST_SUITE_P(StrategicCruisers##Hull##2, EveryHull, ::testing::Values(HullPart{#Hull, 1}), \
                             hullPartName);                                                                \
    INSTANTIATE_TEST_SUITE_P(StrategicCruisers##Hull##3, EveryHull, ::testing::Values(HullPart{#Hull, 2}), \
                             hullPartName)
static_assert(kHullParts == 3, "ALTRIX_HULL_PARTS instantiates each part");
ALTRIX_HULL_PARTS(Tengu);
ALTRIX_HULL_PARTS(Proteus);
ALTRIX_HULL_PARTS(Loki);
ALTRIX_HULL_PARTS(Legion);
#undef ALTRIX_HULL_PARTS

// A hull and the propulsion drives it takes.
struct DriveHull {
    const char* hull;
    std::vector<const char*> drives;
};

void PrintTo(const DriveHull& hull, std::ostream* os) { *os << hull.hull; }

class EveryDriveHull : public StrategicCruiserSequences, public ::testing::WithParamInterface<DriveHull> {};

TEST_P(EveryDriveHull, UndoAndRedoGiveBackExactlyWhatWasThereUnderProjections) {
    const Projections projected = projections();
    const int sequences = sequencesPerHull(40);
    for (int i = 0; i < sequences; ++i) {
        runSequence(GetParam().hull, firstSeed() + static_cast<std::uint32_t>(i), 40, GetParam().drives, &projected);
        if (HasFailure()) return;
    }
}

// Two suites, so that a run of the tests in groups runs them side by side.
INSTANTIATE_TEST_SUITE_P(FrigateAndCruiser, EveryDriveHull,
                         ::testing::Values(DriveHull{"Rifter", {"5MN Microwarpdrive II", "1MN Afterburner II"}},
                                           DriveHull{"Vexor", {"50MN Microwarpdrive II", "10MN Afterburner II"}}),
                         [](const auto& info) { return std::string(info.param.hull); });
INSTANTIATE_TEST_SUITE_P(StrategicCruiserAndBattlecruiser, EveryDriveHull,
                         ::testing::Values(DriveHull{"Loki", {"50MN Microwarpdrive II", "10MN Afterburner II"}},
                                           DriveHull{"Hurricane", {"50MN Microwarpdrive II", "10MN Afterburner II"}}),
                         [](const auto& info) { return std::string(info.param.hull); });
INSTANTIATE_TEST_SUITE_P(Carrier, EveryDriveHull,
                         ::testing::Values(DriveHull{"Thanatos", {"50000MN Microwarpdrive II", "10000MN Afterburner II"}}),
                         [](const auto& info) { return std::string(info.param.hull); });

// A Rifter, a 5MN Microwarpdrive II and a fit projecting a Warp Scrambler II and a Stasis
// Webifier II onto it with no range, for the default character (every skill at level V).
//   Rifter: maxVelocity 365 m/s, mass 1,067,000 kg, signatureRadius 35 m. Navigation V (+5 % a
//   level): 365 × 1.25 = 456.25 m/s with the drive online.
//   5MN Microwarpdrive II: speedFactor 510 %, Acceleration Control V (+5 % a level) makes it
//   637.5 %; speedBoostFactor 1,500,000 over the mass with its massAddition of 500,000 kg:
//   456.25 × (1 + 6.375 × 1,500,000 / 1,567,000) = 3,240.48 m/s active; signatureRadiusBonus
//   500 %: 35 × (1 + 5) = 210 m active.
//   Stasis Webifier II: speedFactor -60 %: 456.25 × 0.4 = 182.5 m/s online, 3,240.48 × 0.4 =
//   1,296.19 m/s active.
//   Warp Scrambler II: activationBlockedStrenght 1 on the drive, maxRange 9,000 m (no range set
//   passes its gate): an active drive is not valid under it.
// The drive goes online under the scrambler whether it was fitted before the projection came or
// after; undo and redo give back exactly the states and figures there were, and so does undoing
// the projection's removal while the drive still runs under a scrambler switched on in its own
// fit after the projection came.
TEST_F(StrategicCruiserSequences, RifterDriveUnderAProjectedScramblerIsOnlineWhicheverCameFirst) {
    using morvast::FittingModuleState;
    constexpr double kOnlineSpeed = 365 * 1.25, kWebbedOnlineSpeed = kOnlineSpeed * 0.4;
    constexpr double kActiveSpeed = kOnlineSpeed * (1 + 5.10 * 1.25 * 1'500'000 / (1'067'000 + 500'000));
    constexpr double kWebbedActiveSpeed = kActiveSpeed * 0.4;
    static_assert(kWebbedOnlineSpeed == 182.5 && kActiveSpeed > 3240.48 && kActiveSpeed < 3240.49 &&
                  kWebbedActiveSpeed > 1296.19 && kWebbedActiveSpeed < 1296.20);
    constexpr double kSignature = 35.0, kActiveSignature = 210.0;
    const int drive = typeIDNamed("5MN Microwarpdrive II");
    const int scrambler = fitWith("Rifter", {"Warp Scrambler II", "Stasis Webifier II"});
    struct Seen {
        FittingModuleState state;
        double speed;
        double signature;
    };
    auto seen = [&](int fitID) {
        auto fit = FitService::getInstance().getFit(fitID);
        const int position = positionOf(fitID, drive);
        EXPECT_GE(position, 0);
        return Seen{position < 0 ? FittingModuleState::OFFLINE : fit->modules[static_cast<std::size_t>(position)]->state(),
                    fit->maxSpeed(), fit->ship()->getModifiedItemAttr("signatureRadius")};
    };
    auto expectSeen = [&](int fitID, FittingModuleState state, double speed, double signature, const char* when) {
        const Seen now = seen(fitID);
        EXPECT_EQ(now.state, state) << when;
        EXPECT_NEAR(now.speed, speed, 1e-9 * speed) << when;
        EXPECT_NEAR(now.signature, signature, 1e-9) << when;
    };
    auto projection = [&](int targetID, int sourceID) {
        return std::make_unique<GuiAddProjectedFitsCommand>(targetID, std::vector<int>{sourceID}, 1);
    };
    auto removal = [&](int targetID, int sourceID) {
        std::vector<std::any> selection{FitService::getInstance().getFit(sourceID, true).get()};
        return std::make_unique<GuiRemoveProjectedItemsCommand>(targetID, selection, CalcRemoveProjectedFitCommand::kAll);
    };

    {
        SCOPED_TRACE("the drive first");
        const int target = fitWith("Rifter", {"5MN Microwarpdrive II"});
        CheckedHistory history(target);
        expectSeen(target, FittingModuleState::ACTIVE, kActiveSpeed, kActiveSignature, "fitted");
        ASSERT_TRUE(history.submit(projection(target, scrambler), "projection"));
        expectSeen(target, FittingModuleState::ONLINE, kWebbedOnlineSpeed, kSignature, "projected");
        ASSERT_TRUE(history.submit(removal(target, scrambler), "removal"));
        expectSeen(target, FittingModuleState::ONLINE, kOnlineSpeed, kSignature, "removed");
        history.undoAllThenRedoAll();
        history.undo();
        expectSeen(target, FittingModuleState::ONLINE, kWebbedOnlineSpeed, kSignature, "removal undone");
        history.undo();
        expectSeen(target, FittingModuleState::ACTIVE, kActiveSpeed, kActiveSignature, "projection undone");
    }
    {
        SCOPED_TRACE("the projection first");
        const int target = fitWith("Rifter", {});
        CheckedHistory history(target);
        ASSERT_TRUE(history.submit(projection(target, scrambler), "projection"));
        ASSERT_TRUE(history.submit(std::make_unique<GuiAddLocalModuleCommand>(target, drive), "drive"));
        expectSeen(target, FittingModuleState::ONLINE, kWebbedOnlineSpeed, kSignature, "fitted under the scrambler");
        ASSERT_TRUE(history.submit(removal(target, scrambler), "removal"));
        expectSeen(target, FittingModuleState::ONLINE, kOnlineSpeed, kSignature, "removed");
        history.undo();
        expectSeen(target, FittingModuleState::ONLINE, kWebbedOnlineSpeed, kSignature, "removal undone");
        history.redo();
        expectSeen(target, FittingModuleState::ONLINE, kOnlineSpeed, kSignature, "removal redone");
        history.undoAllThenRedoAll();
    }
    {
        SCOPED_TRACE("the scrambler switched on after the projection came");
        const int offScrambler = fitWith("Rifter", {"Warp Scrambler II", "Stasis Webifier II"});
        const int scramblerPosition = positionOf(offScrambler, typeIDNamed("Warp Scrambler II"));
        auto& own = getCommandProcessor(offScrambler);
        ASSERT_TRUE(own.Submit(std::make_unique<GuiChangeLocalModuleStatesCommand>(
            offScrambler, scramblerPosition, std::vector<int>{scramblerPosition}, "ctrl")));
        const int target = fitWith("Rifter", {"5MN Microwarpdrive II"});
        ASSERT_TRUE(getCommandProcessor(target).Submit(projection(target, offScrambler)));
        dropCommandProcessor(target);
        expectSeen(target, FittingModuleState::ACTIVE, kWebbedActiveSpeed, kActiveSignature, "webbed, not scrambled");
        for (int click = 0; click < 2; ++click)  // offline, online, active
            ASSERT_TRUE(own.Submit(std::make_unique<GuiChangeLocalModuleStatesCommand>(
                offScrambler, scramblerPosition, std::vector<int>{scramblerPosition}, "left")));
        dropCommandProcessor(offScrambler);
        FitService::getInstance().recalc(FitService::getInstance().getFit(target));
        EXPECT_GT(FitService::getInstance().getFit(target)->ship()->getModifiedItemAttr("warpScrambleStatus"), 0.0);

        CheckedHistory history(target);
        ASSERT_TRUE(history.submit(removal(target, offScrambler), "removal"));
        expectSeen(target, FittingModuleState::ACTIVE, kActiveSpeed, kActiveSignature, "removed");
        history.undo();
        expectSeen(target, FittingModuleState::ACTIVE, kWebbedActiveSpeed, kActiveSignature, "removal undone");
        history.redo();
        expectSeen(target, FittingModuleState::ACTIVE, kActiveSpeed, kActiveSignature, "removal redone");
    }
}

// A Merlin with an active 5MN Microwarpdrive II, a fit projecting a Warp Scrambler II onto it,
// and that fit deleted at some point: every redo gives back the fit its undo took away, whatever
// was deleted in between; for the default character (every skill at level V).
//   Merlin: maxVelocity 310 m/s, mass 997,000 kg. Navigation V (+5 % a level): 310 × 1.25 =
//   387.5 m/s with the drive online or offline.
//   5MN Microwarpdrive II: speedFactor 510 %, Acceleration Control V makes it 637.5 %;
//   speedBoostFactor 1,500,000 over the mass with its massAddition of 500,000 kg:
//   387.5 × (1 + 6.375 × 1,500,000 / 1,497,000) = 2,862.76 m/s active.
//   Warp Scrambler II: an active drive is not valid under it; a left click on the drive then
//   goes from online to offline, without it from online to active.
TEST_F(StrategicCruiserSequences, MerlinDriveRedoneAfterTheScramblerFitIsDeletedIsAsItWas) {
    using morvast::FittingModuleState;
    constexpr double kSpeed = 310 * 1.25;
    constexpr double kActiveSpeed = kSpeed * (1 + 5.10 * 1.25 * 1'500'000 / (997'000 + 500'000));
    static_assert(kSpeed == 387.5 && kActiveSpeed > 2862.75 && kActiveSpeed < 2862.77);
    const int drive = typeIDNamed("5MN Microwarpdrive II");
    struct Case {
        const char* name;
        const char* steps;  // p: project the scrambler fit, d: delete it, c: left click on the drive, u: undo, r: redo
        FittingModuleState state;
        double speed;
    };
    const Case cases[] = {
        {"deleted, clicked active, undone twice and redone twice", "pdcuurr", FittingModuleState::ACTIVE, kActiveSpeed},
        {"clicked offline under the scrambler, undone, deleted, redone", "pcuudrr", FittingModuleState::OFFLINE, kSpeed},
        {"clicked offline, deleted between the undos and between the redos", "pcudurdr", FittingModuleState::OFFLINE, kSpeed},
        {"the projection deleted, undone and redone", "pdur", FittingModuleState::ONLINE, kSpeed},
        {"the projection undone, deleted and redone", "pudr", FittingModuleState::ONLINE, kSpeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int merlin = fitWith("Merlin", {"5MN Microwarpdrive II"});
        const int scrambler = fitWith("Rifter", {"Warp Scrambler II"});
        auto& processor = getCommandProcessor(merlin);
        auto driveModule = [&] {
            return FitService::getInstance().getFit(merlin)->modules[static_cast<std::size_t>(positionOf(merlin, drive))];
        };
        ASSERT_EQ(driveModule()->state(), FittingModuleState::ACTIVE);
        for (const char* step = c.steps; *step; ++step) {
            SCOPED_TRACE(std::string("step ") + *step);
            switch (*step) {
                case 'p':
                    ASSERT_TRUE(processor.Submit(
                        std::make_unique<GuiAddProjectedFitsCommand>(merlin, std::vector<int>{scrambler}, 1)));
                    EXPECT_EQ(driveModule()->state(), FittingModuleState::ONLINE);
                    break;
                case 'd':
                    FitService::getInstance().deleteFit(scrambler);
                    FitService::getInstance().recalc(FitService::getInstance().getFit(merlin));
                    break;
                case 'c': {
                    const int position = positionOf(merlin, drive);
                    ASSERT_TRUE(processor.Submit(std::make_unique<GuiChangeLocalModuleStatesCommand>(
                        merlin, position, std::vector<int>{position}, "left")));
                    break;
                }
                case 'u':
                    ASSERT_TRUE(processor.Undo());
                    break;
                case 'r':
                    ASSERT_TRUE(processor.Redo());
                    break;
            }
        }
        EXPECT_FALSE(processor.CanRedo());
        EXPECT_EQ(driveModule()->state(), c.state);
        EXPECT_NEAR(FitService::getInstance().getFit(merlin)->maxSpeed(), c.speed, 1e-9 * c.speed);
        dropCommandProcessor(merlin);
    }
}

// The Merlin and the scrambler fit above, the scrambler fit deleted at some point: an undo
// right after a redo gives back the fit as it was before that redo, the drive's state and speed
// alike. A redo of the projection after the deletion has nothing to project, and gives back the
// drive's state its undo took away: the undo after it takes that back too, which the
// projection's own undo (nothing to take back) would not.
TEST_F(StrategicCruiserSequences, MerlinUndoneRightAfterARedoIsAsBeforeTheRedo) {
    using morvast::FittingModuleState;
    const int drive = typeIDNamed("5MN Microwarpdrive II");
    struct Case {
        const char* name;
        const char* steps;  // p: project the scrambler fit, d: delete it, c: left click on the drive, u: undo, r: redo
    };
    const Case cases[] = {
        {"the projection deleted, undone, redone and undone", "pduru"},
        {"the projection undone, deleted, redone and undone", "pudru"},
        {"the projection and a click undone, deleted, both redone and undone", "pcuudrruu"},
        {"clicked, deleted between the undos, redone and undone", "pcudurruu"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int merlin = fitWith("Merlin", {"5MN Microwarpdrive II"});
        const int scrambler = fitWith("Rifter", {"Warp Scrambler II"});
        auto& processor = getCommandProcessor(merlin);
        auto driveState = [&] {
            const auto fit = FitService::getInstance().getFit(merlin);
            return morvast::toInt(fit->modules[static_cast<std::size_t>(positionOf(merlin, drive))]->state());
        };
        auto speed = [&] { return FitService::getInstance().getFit(merlin)->maxSpeed(); };
        // The fit before each redo not yet undone again, the latest last.
        std::vector<std::pair<int, double>> beforeRedos;
        int compared = 0;
        for (const char* step = c.steps; *step; ++step) {
            SCOPED_TRACE(std::string("step ") + std::to_string(step - c.steps) + " " + *step);
            switch (*step) {
                case 'p':
                    ASSERT_TRUE(processor.Submit(
                        std::make_unique<GuiAddProjectedFitsCommand>(merlin, std::vector<int>{scrambler}, 1)));
                    beforeRedos.clear();
                    break;
                case 'd':
                    FitService::getInstance().deleteFit(scrambler);
                    FitService::getInstance().recalc(FitService::getInstance().getFit(merlin));
                    beforeRedos.clear();
                    break;
                case 'c': {
                    const int position = positionOf(merlin, drive);
                    ASSERT_TRUE(processor.Submit(std::make_unique<GuiChangeLocalModuleStatesCommand>(
                        merlin, position, std::vector<int>{position}, "left")));
                    beforeRedos.clear();
                    break;
                }
                case 'u':
                    ASSERT_TRUE(processor.Undo());
                    if (!beforeRedos.empty()) {
                        EXPECT_EQ(driveState(), beforeRedos.back().first);
                        EXPECT_NEAR(speed(), beforeRedos.back().second, 1e-9 * beforeRedos.back().second);
                        beforeRedos.pop_back();
                        ++compared;
                    }
                    break;
                case 'r':
                    beforeRedos.emplace_back(driveState(), speed());
                    ASSERT_TRUE(processor.Redo());
                    break;
            }
        }
        EXPECT_GT(compared, 0) << "no undo right after a redo";
        dropCommandProcessor(merlin);
    }
}

// A Thorax with an active 10MN Afterburner II and a projected Berserker SW-900 stack or Dromi II
// squadron, for the default character (every skill at level V).
//   Thorax: maxVelocity 240 m/s, mass 11,280,000 kg. Navigation V (+5 % a level): 240 × 1.25 =
//   300 m/s.
//   10MN Afterburner II: speedFactor 135 %, Acceleration Control V (+5 % a level) makes it
//   168.75 %; speedBoostFactor 15,000,000 over the mass with its massAddition of 5,000,000 kg:
//   300 × (1 + 1.6875 × 15,000,000 / 16,280,000) = 766.45 m/s.
//   Berserker SW-900 (one drone): speedFactor -20 %, maxRange 10,000 m, applied only within it:
//   no range set, 766.45 × 0.8 = 613.16 m/s; at 40 km it does not reach: 766.45 m/s.
//   Valkyrie SW-600: maxRange 7,500 m, so at 40 km it does not reach either: 766.45 m/s.
//   Dromi II (a squadron of 3): fighterAbilityStasisWebifierSpeedPenalty -15 % a fighter, optimal
//   16,000 m with no falloff: no range set, 766.45 × (1 - 0.45) = 421.55 m/s; at 40 km none.
// Taken away (removed, or its amount set to 0) and put back by undo, the stack or squadron is
// back at 40 km (766.45 m/s), the range change before it undoes to no range (613.16 or 421.55)
// and the addition before that to nothing (766.45). A variation keeps the range; a stack put back
// stands at its old place in the projected list.
TEST_F(StrategicCruiserSequences, ThoraxProjectedWebifiersKeepTheirRangeThroughUndo) {
    constexpr double kSpeed = 240 * 1.25 * (1 + 1.35 * 1.25 * 15'000'000 / (11'280'000 + 5'000'000));
    constexpr double kBerserkerSpeed = kSpeed * 0.8, kDromiSpeed = kSpeed * (1 - 0.15 * 3);
    static_assert(kSpeed > 766.445 && kSpeed < 766.455 && kBerserkerSpeed > 613.155 && kBerserkerSpeed < 613.165 &&
                  kDromiSpeed > 421.545 && kDromiSpeed < 421.555);
    const std::optional<double> k40km = 40'000.0;
    auto speed = [](int fitID) { return FitService::getInstance().getFit(fitID)->maxSpeed(); };
    auto expectSpeed = [&](int fitID, double expected, const std::string& when) {
        EXPECT_NEAR(speed(fitID), expected, 1e-9 * expected) << when;
    };
    // The range of the one projected stack or squadron (none when there is none).
    auto rangeOf = [](int fitID) {
        auto fit = FitService::getInstance().getFit(fitID);
        if (!fit->projectedDrones.empty()) return fit->projectedDrones[0]->projectionRange;
        if (!fit->projectedFighters.empty()) return fit->projectedFighters[0]->projectionRange;
        return std::optional<double>();
    };
    auto first = [](int fitID) -> std::any {
        auto fit = FitService::getInstance().getFit(fitID);
        if (!fit->projectedDrones.empty()) return fit->projectedDrones[0].get();
        return fit->projectedFighters[0].get();
    };
    struct Case {
        const char* name;
        bool squadron;
        bool amountOfNothing;  // else removed
        double webbedSpeed;
    };
    const Case cases[] = {
        {"Berserker SW-900 removed", false, false, kBerserkerSpeed},
        {"Berserker SW-900 amount 0", false, true, kBerserkerSpeed},
        {"Dromi II removed", true, false, kDromiSpeed},
        {"Dromi II amount 0", true, true, kDromiSpeed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int target = fitWith("Thorax", {"10MN Afterburner II"});
        CheckedHistory history(target);
        expectSpeed(target, kSpeed, "fitted");
        const int item = typeIDNamed(c.squadron ? "Dromi II" : "Berserker SW-900");
        if (c.squadron)
            ASSERT_TRUE(history.submit(std::make_unique<GuiAddProjectedFighterCommand>(target, item), "add"));
        else
            ASSERT_TRUE(history.submit(std::make_unique<GuiAddProjectedDroneCommand>(target, item), "add"));
        expectSpeed(target, c.webbedSpeed, "projected");
        ASSERT_TRUE(history.submit(std::make_unique<GuiChangeProjectedItemsProjectionRangeCommand>(
                                       target, std::vector<std::any>{first(target)}, k40km),
                                   "40 km"));
        expectSpeed(target, kSpeed, "at 40 km");
        std::unique_ptr<Command> away;
        if (!c.amountOfNothing)
            away = std::make_unique<GuiRemoveProjectedItemsCommand>(target, std::vector<std::any>{first(target)},
                                                                    CalcRemoveProjectedFitCommand::kAll);
        else if (c.squadron)
            away = std::make_unique<GuiChangeProjectedFighterAmountCommand>(target, 0, 0);
        else
            away = std::make_unique<GuiChangeProjectedDroneAmountCommand>(target, item, 0);
        ASSERT_TRUE(history.submit(std::move(away), "taken away"));
        expectSpeed(target, kSpeed, "taken away");
        history.undo();
        if (HasFatalFailure()) return;
        EXPECT_EQ(rangeOf(target), k40km) << "put back";
        expectSpeed(target, kSpeed, "put back");
        history.undo();
        if (HasFatalFailure()) return;
        EXPECT_EQ(rangeOf(target), std::nullopt) << "range undone";
        expectSpeed(target, c.webbedSpeed, "range undone");
        history.undo();
        if (HasFatalFailure()) return;
        expectSpeed(target, kSpeed, "addition undone");
        EXPECT_FALSE(history.processor().CanUndo());
        history.undoAllThenRedoAll();
        dropCommandProcessor(target);
    }
    {
        SCOPED_TRACE("Berserker SW-900 to Valkyrie SW-600 at 40 km");
        const int target = fitWith("Thorax", {"10MN Afterburner II"});
        CheckedHistory history(target);
        const int berserker = typeIDNamed("Berserker SW-900"), valkyrie = typeIDNamed("Valkyrie SW-600");
        ASSERT_TRUE(history.submit(std::make_unique<GuiAddProjectedDroneCommand>(target, berserker), "add"));
        ASSERT_TRUE(history.submit(std::make_unique<GuiChangeProjectedItemsProjectionRangeCommand>(
                                       target, std::vector<std::any>{first(target)}, k40km),
                                   "40 km"));
        ASSERT_TRUE(history.submit(std::make_unique<GuiChangeProjectedDroneMetasCommand>(
                                       target, std::vector<int>{berserker}, valkyrie),
                                   "variation"));
        EXPECT_EQ(FitService::getInstance().getFit(target)->projectedDrones[0]->itemID(), valkyrie);
        EXPECT_EQ(rangeOf(target), k40km) << "the variation";
        expectSpeed(target, kSpeed, "the variation");
        history.undoAllThenRedoAll();
        dropCommandProcessor(target);
    }
    {
        SCOPED_TRACE("Warrior SW-300 and Berserker SW-900, the Warrior taken away and put back");
        const int target = fitWith("Thorax", {"10MN Afterburner II"});
        CheckedHistory history(target);
        const int warrior = typeIDNamed("Warrior SW-300"), berserker = typeIDNamed("Berserker SW-900");
        ASSERT_TRUE(history.submit(std::make_unique<GuiAddProjectedDroneCommand>(target, warrior), "Warrior"));
        ASSERT_TRUE(history.submit(std::make_unique<GuiAddProjectedDroneCommand>(target, berserker), "Berserker"));
        ASSERT_TRUE(history.submit(std::make_unique<GuiRemoveProjectedItemsCommand>(
                                       target, std::vector<std::any>{first(target)}, kAllDrones),
                                   "Warrior taken away"));
        history.undo();
        if (HasFatalFailure()) return;
        auto fit = FitService::getInstance().getFit(target);
        ASSERT_EQ(fit->projectedDrones.size(), 2u);
        EXPECT_EQ(fit->projectedDrones[0]->itemID(), warrior);
        EXPECT_EQ(fit->projectedDrones[1]->itemID(), berserker);
        history.undoAllThenRedoAll();
        dropCommandProcessor(target);
    }
}

// A rig, a subsystem change that moves a medium slot to the low rack, an armour plate in the new
// low slot; undone three times, each undo gives the fit before its step.
TEST_F(StrategicCruiserSequences, ProteusPlatesAfterAPlatingSubsystemUndoToTheStart) {
    const int fitID = cruiser("Proteus", {typeIDNamed("Proteus Core - Electronic Efficiency Gate"),
                                          typeIDNamed("Proteus Defensive - Covert Reconfiguration"),
                                          typeIDNamed("Proteus Offensive - Hybrid Encoding Platform"),
                                          typeIDNamed("Proteus Propulsion - Interdiction Nullifier")});
    {
        auto& processor = getCommandProcessor(fitID);
        for (const char* name : {"Damage Control II", "Drone Damage Amplifier II", "10MN Afterburner II",
                                 "Heavy Electron Blaster II"})
            ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, typeIDNamed(name)))) << name;
        const int blaster = positionOf(fitID, typeIDNamed("Heavy Electron Blaster II"));
        ASSERT_TRUE(processor.Submit(
            std::make_unique<GuiChangeLocalModuleChargesCommand>(fitID, std::vector<int>{blaster}, typeIDNamed("Void M"))));
        ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalDroneCommand>(fitID, typeIDNamed("Hobgoblin II"), 5)));
        ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalDroneCommand>(fitID, typeIDNamed("Hammerhead II"), 2)));
        ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddCargoCommand>(fitID, typeIDNamed("Void M"), 100)));
        dropCommandProcessor(fitID);
    }
    auto fit = FitService::getInstance().getFit(fitID);
    ASSERT_DOUBLE_EQ(fit->calibrationUsed(), 0.0);

    CheckedHistory history(fitID);
    ASSERT_TRUE(history.submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, typeIDNamed("Medium Trimark Armor Pump I")),
                               "rig"));
    const int defensive = positionOf(fitID, typeIDNamed("Proteus Defensive - Covert Reconfiguration"));
    ASSERT_TRUE(history.submit(std::make_unique<GuiChangeLocalModuleMetasCommand>(
                                   fitID, std::vector<int>{defensive}, typeIDNamed("Proteus Defensive - Augmented Plating")),
                               "plating subsystem"));
    ASSERT_TRUE(
        history.submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, typeIDNamed("1600mm Steel Plates II")), "plates"));
    for (int i = 0; i < 3; ++i) {
        history.undo();
        if (HasFatalFailure()) return;
    }
    EXPECT_DOUBLE_EQ(fit->calibrationUsed(), 0.0);
    history.undoAllThenRedoAll();
}

// A core subsystem change, then a second damage control the hull refuses: the refusal changes
// nothing, and the undo gives the fit before the change.
TEST_F(StrategicCruiserSequences, LokiRefusalAfterACoreChangeChangesNothing) {
    const int fitID = cruiser("Loki", {typeIDNamed("Loki Core - Dissolution Sequencer"),
                                       typeIDNamed("Loki Defensive - Covert Reconfiguration"),
                                       typeIDNamed("Loki Offensive - Projectile Scoping Array"),
                                       typeIDNamed("Loki Propulsion - Interdiction Nullifier")});
    {
        auto& processor = getCommandProcessor(fitID);
        for (const char* name : {"Damage Control II", "Drone Damage Amplifier II", "10MN Afterburner II"})
            ASSERT_TRUE(processor.Submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, typeIDNamed(name)))) << name;
        dropCommandProcessor(fitID);
    }
    CheckedHistory history(fitID);
    const int core = positionOf(fitID, typeIDNamed("Loki Core - Dissolution Sequencer"));
    ASSERT_TRUE(history.submit(std::make_unique<GuiChangeLocalModuleMetasCommand>(
                                   fitID, std::vector<int>{core}, typeIDNamed("Loki Core - Augmented Nuclear Reactor")),
                               "core subsystem"));
    EXPECT_FALSE(history.submit(std::make_unique<GuiAddLocalModuleCommand>(fitID, typeIDNamed("Damage Control II")),
                                "second damage control"));
    history.undo();
    if (HasFatalFailure()) return;
    history.undoAllThenRedoAll();
}

}  // namespace
}  // namespace altrix::fitCommands
