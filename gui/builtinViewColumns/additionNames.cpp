// Name texts of the rows of the addition lists.
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/builtinViewColumns/rowAccess.h"
#include "gui/builtinViews/fittingViewRows.h"
#include "gui/mainFrame.h"
#include "gui/utils/numberFormatter.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/targetProfile.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

namespace altrix::gui::columns {

namespace {

// Builds the name text that a row of an addition list shows. additionName tries the possible row
// types one after another and formats the first that matches, with counts, squadron sizes or ship
// names where they apply. A fit row depends on the list as well: in a ProjectedView its count
// comes from its link to the active fit, found through activeFitID. An empty string means a known
// row without an item, while nullopt means a row type not handled here.
bool containerGroup(const std::string& group) {
    return group == "Cargo Container" || group == "Secure Cargo Container" || group == "Audit Log Secure Container" ||
           group == "Freight Container";
}

// Empty when the fit has no ship or the ship has no game item, so a caller's text then ends in
// "()".
std::string shipName(const morvast::Fit& fit) {
    return fit.ship() && fit.ship()->gameItem() ? fit.ship()->gameItem()->name : std::string();
}

}  // namespace

FitID activeFitID() {
    // Without a main window there is no active fit, and callers must test the result before using
    // it.
    MainFrame* frame = MainFrame::getInstanceIfAny();
    return frame ? frame->getActiveFit() : std::nullopt;
}

std::optional<std::string> additionName(const Entry& entry, Display* view) {
    if (auto* d = entryAs<morvast::Drone>(entry)) {
        std::string name = d->gameItem() ? d->gameItem()->name : std::string();
        // The longer name of a mutated drone replaces the plain one only when the option is on; it
        // counts as off when unset.
        if (d->isMutated() && fittingOption("expandedMutantNames", false)) name = d->fullName();
        return std::to_string(d->amount) + "x " + name;
    }
    // Current over maximum squadron size: 6 fighters with a maximum of 9 give "6/9 " and the name.
    // The cast drops the decimals of the attribute.
    if (auto* f = entryAs<morvast::Fighter>(entry))
        return std::to_string(f->amount()) + "/" +
               std::to_string(static_cast<long long>(f->getModifiedItemAttr("fighterSquadronMaxSize"))) + " " +
               (f->item() ? f->item()->name : std::string());
    if (auto* c = entryAs<morvast::Cargo>(entry)) {
        if (!c->item()) return std::string();
        std::string text = std::to_string(c->amount) + "x " + c->item()->name;
        if (containerGroup(groupName(*c->item())))
            if (auto capacity = c->item()->getAttribute("capacity"); capacity && *capacity != 0)
                text += " (" + formatAmount(*capacity, 3, 0, 6) + " m\xC2\xB3)";
        return text;
    }
    if (auto* i = entryAs<morvast::Implant>(entry)) return i->item() ? i->item()->name : std::string();
    if (auto* b = entryAs<morvast::Booster>(entry)) return b->item() ? b->item()->name : std::string();
    if (auto* fit = entryAs<morvast::Fit>(entry)) {
        // A null view also fails this cast, so the fit then gets the plain form without a count.
        if (dynamic_cast<ProjectedView*>(view)) {
            const FitID active = activeFitID();
            auto* link = active ? fit->getProjectionInfo(*active) : nullptr;
            if (!link) {
                logging::get("altrix.gui.columns")
                    ->warn("Projected View trying to display things that aren't there. stuff: {}, info: {}",
                              fit->name, "none");
                return std::string("<unknown>");
            }
            return std::to_string(link->amount) + "x " + fit->name + " (" + shipName(*fit) + ")";
        }
        return fit->name + " (" + shipName(*fit) + ")";
    }
    if (auto* profile = entryAs<morvast::TargetProfile>(entry)) return profile->shortName();
    if (auto* dummy = std::any_cast<DummyItem>(&entry)) return dummy->name;
    return std::nullopt;
}

}  // namespace altrix::gui::columns
