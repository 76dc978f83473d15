// The fit service's operations on whole fits beyond the ship browser's lists: every stored fit
// (for the backup and the command-fit menu), iteration over a fit's items (for prices), and the
// choices of the ammo and hardener pattern menus and the mutated-item window.

#include "service/fit.h"

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/mutator.h"
#include "morvast/saveddata/ship.h"
#include "service/damagePattern.h"

#include <map>

namespace altrix::service {
namespace db = morvast::db;

// ---------------------------------------------------------------- pattern and mutation choices

void Fit::setAsPattern(FitID fitID, const std::shared_ptr<const morvast::gamedata::Item>& ammo) {
    if (!fitID) return;
    FitPtr fit = getFit(fitID);
    if (!fit) return;
    static constexpr const char* kName = "Selected Ammo";
    // The pattern is looked up by its fixed name, so a later choice overwrites the amounts of the
    // one found instead of making another.
    auto pattern = DamagePattern::getDamagePattern(kName);
    if (!pattern) {
        pattern = std::make_shared<morvast::DamagePattern>();
        pattern->rawName = kName;
    }
    // Without an ammo item every amount becomes 0, as does a damage attribute the ammo lacks.
    auto damage = [&](const char* attribute) { return ammo ? ammo->getAttribute(attribute, 0.0) : 0.0; };
    pattern->emAmount = damage("emDamage");
    pattern->thermalAmount = damage("thermalDamage");
    pattern->kineticAmount = damage("kineticDamage");
    pattern->explosiveAmount = damage("explosiveDamage");
    // Set before the recalculation so that it already works with the new amounts; the second call
    // below follows the save.
    fit->setDamagePattern(pattern);
    recalc(fit);
    // Stored at once, as every other choice of the fit's pattern is: the pattern first, so that
    // the fit's row names it by its identifier.
    morvast::db::save(pattern);
    fit->setDamagePattern(pattern);
    morvast::db::add(fit);
    morvast::db::commit();
}

// A null pattern leaves the choice empty, which setRahOverride stores as no override at all.
void Fit::setRahPattern(FitID fitID, morvast::Module& module, std::shared_ptr<const morvast::DamagePattern> pattern) {
    std::optional<morvast::RahPatternOverride> choice;
    if (pattern) choice = morvast::RahPatternOverride{false, std::move(pattern)};
    setRahOverride(fitID, module, std::move(choice));
}

// Changes the module and recalculates the fit, but unlike setAsPattern makes no save or commit of
// its own. The module is taken as given: nothing here checks that it belongs to the fit.
void Fit::setRahOverride(FitID fitID, morvast::Module& module, std::optional<morvast::RahPatternOverride> choice) {
    if (!fitID) return;
    FitPtr fit = getFit(fitID);
    if (!fit) return;
    // A choice of neither kind is the fit's own pattern.
    if (choice && !choice->disable && !choice->pattern) choice.reset();
    // Must come before the recalculation, which would otherwise still see the former choice.
    module.rahPatternOverride = std::move(choice);
    recalc(fit);
}

// Returns what the mutator holds afterwards rather than the argument, so a caller sees the value
// setValue really kept. An unchanged value skips the flush; a changed one is flushed but neither
// committed nor followed by a recalculation here.
double Fit::changeMutatedValuePrelim(morvast::MutatorBase& mutator, double value) {
    if (mutator.value() != value) {
        mutator.setValue(value);
        db::flush();
    }
    return mutator.value();
}

// ---------------------------------------------------------------- every stored fit

std::vector<Fit::FitPtr> Fit::getAllFits() { return db::getFitList(); }

std::vector<FitLiteEntry> Fit::getAllFitsLite() {
    std::map<int, std::shared_ptr<const morvast::gamedata::Item>> ships;
    std::vector<FitLiteEntry> entries;
    for (const auto& row : db::getFitListLite()) {
        // The entry is made before the lookup and stays null for an unknown type, so each ship
        // type is asked for once, found or not. Rows of a null type are left out.
        auto [it, added] = ships.try_emplace(row.shipID);
        if (added) it->second = db::getItem(row.shipID);
        if (!it->second) continue;
        entries.push_back({row.ID, row.name, row.shipID, it->second->name, it->second->getShortName()});
    }
    return entries;
}

std::vector<Fit::FitPtr> Fit::getFitsWithModules(const std::vector<int>& typeIDs) {
    return db::getFitsWithModules(typeIDs);
}

std::int64_t Fit::countAllFits() { return db::countAllFits(); }

std::int64_t Fit::countFitsWithShip(const std::vector<int>& shipIDs) {
    // An empty list matches no ship and is answered without a query.
    return shipIDs.empty() ? 0 : db::countFitsWithShip(shipIDs);
}

// ---------------------------------------------------------------- iteration over a fit

void Fit::fitObjectIter(morvast::Fit& fit, const std::function<void(const FitObject&)>& visit, bool forceFitImplants) {
    // The visitor gets plain pointers to objects the fit owns or refers to, so it must not keep
    // them beyond the fit's life, nor add to or remove from the lists being walked.
    if (const morvast::Ship* ship = fit.ship()) visit(ship);
    // Empty slots are modules too, but hold no item; skipping them spares fitItemIter a visit
    // without one.
    for (const auto& module : fit.modules)
        if (module && !module->isEmpty()) visit(module.get());
    for (const auto& drone : fit.drones)
        if (drone) visit(drone.get());
    for (const auto& fighter : fit.fighters)
        if (fighter) visit(fighter.get());
    // With forceFitImplants the fit's own implant list is walked, whatever appliedImplants would
    // choose.
    for (const auto& implant : forceFitImplants ? fit.implants : fit.appliedImplants())
        if (implant) visit(implant.get());
    for (const auto& booster : fit.boosters)
        if (booster) visit(booster.get());
    for (const auto& cargo : fit.cargo)
        if (cargo) visit(cargo.get());
}

void Fit::fitItemIter(morvast::Fit& fit,
                      const std::function<void(const std::shared_ptr<const morvast::gamedata::Item>&)>& visit,
                      bool forceFitImplants) {
    // Builds on fitObjectIter, so order and skipped entries are the same. Each object gives one
    // call for its item, whatever its amount; a caller that needs amounts has to use
    // fitObjectIter.
    fitObjectIter(
        fit,
        [&](const FitObject& object) {
            std::visit(
                [&](const auto* o) {
                    visit(o->item());
                    // Decided at compile time for each object type: one without a charge() drops
                    // this branch, so the same lambda serves them all. A loaded charge follows
                    // directly after its item.
                    if constexpr (requires { o->charge(); })
                        if (o->charge()) visit(o->charge());
                },
                object);
        },
        forceFitImplants);
}

}  // namespace altrix::service
