// The columns that say what a row is: state, icons, name and loaded charge.
#include "gui/builtinAdditionPanes/additionViews.h"
#include "gui/utils/translation.h"
#include "gui/builtinViewColumns/rowAccess.h"
#include "gui/builtinViews/fittingViewRows.h"
#include "gui/display.h"
#include "gui/viewColumn.h"

#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/fit.h"

#include <wx/intl.h>

namespace altrix::gui {

namespace {

using morvast::FittingModuleState;
using morvast::FittingSlot;

// Without a view the result is -1, the same value the columns return for a row without a picture,
// so a column can be asked for images while no list control exists.
int image(Display* view, const std::string& name, const std::string& location) {
    return view ? view->imageIndex(name, location) : -1;
}

// The word has two uses: it is built into image names such as "state_online_small", and its
// capitalised form is the tooltip of the state column. Changing a word here therefore also changes
// which image is requested.
std::string stateWord(FittingModuleState state) {
    switch (state) {
        case FittingModuleState::OFFLINE: return "offline";
        case FittingModuleState::ONLINE: return "online";
        case FittingModuleState::ACTIVE: return "active";
        case FittingModuleState::OVERHEATED: return "overheated";
    }
    // Reached only by a value that is none of the enumerators; such a module is shown as offline.
    return "offline";
}

// The word goes into image names such as "slot_high_small" and, capitalised, into the names of
// empty slots, so it has to agree with the image files. Slot kinds without a case of their own
// read as "system".
std::string slotWord(FittingSlot slot) {
    switch (slot) {
        case FittingSlot::HIGH: return "high";
        case FittingSlot::MED: return "med";
        case FittingSlot::LOW: return "low";
        case FittingSlot::RIG: return "rig";
        case FittingSlot::SUBSYSTEM: return "subsystem";
        case FittingSlot::SERVICE: return "service";
        case FittingSlot::MODE: return "mode";
        default: return "system";
    }
}

std::string capitalised(std::string word) {
    // The inner cast matters because std::toupper is undefined for negative values, which a plain
    // char can hold for non-ASCII bytes.
    if (!word.empty()) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
    return word;
}

using columns::entryAs;
using columns::modeOf;
using columns::moduleOf;

// Null covers two cases: the entry holds no fitting row at all, or it holds a row of another kind.
// Callers can then use one test before treating the entry as a rack.
const Rack* rackOf(const Entry& entry) {
    if (auto* r = columns::rowOf(entry)) return std::get_if<Rack>(r);
    return nullptr;
}

// Any fit content with an item of its own (drones, fighters, implants, boosters).
const morvast::EffectCarrier* carrierOf(const Entry& entry) {
    // Each successful test converts the concrete pointer to the common base, so itemOf can ask for
    // the game item in one way whatever the kind.
    if (auto* d = entryAs<morvast::Drone>(entry)) return d;
    if (auto* f = entryAs<morvast::Fighter>(entry)) return f;
    if (auto* i = entryAs<morvast::Implant>(entry)) return i;
    if (auto* b = entryAs<morvast::Booster>(entry)) return b;
    return nullptr;
}

// Tries the kinds in turn and returns the first match. Callers must accept null, since racks, fits
// and target profiles match none of these tests.
const morvast::gamedata::Item* itemOf(const Entry& entry) {
    if (auto* m = moduleOf(entry)) return m->gameItem();
    if (auto* m = modeOf(entry)) return m->gameItem();
    if (auto* c = carrierOf(entry)) return c->gameItem();
    if (auto* c = entryAs<morvast::Cargo>(entry)) return c->item().get();
    // The pointer form of any_cast gives null instead of throwing when the entry holds another
    // type. When it does hold an item pointer, that pointer is returned as stored, even if it is
    // null itself.
    if (auto* i = std::any_cast<const morvast::gamedata::Item*>(&entry)) return *i;
    return nullptr;
}

// Whether an implant row is the character's (the fit takes the character's implants and the
// implant is not among the fit's own).
bool characterImplant(const morvast::Implant& implant) {
    // With no active fit, or with a fit that uses its own implants, the answer is false before the
    // list is searched.
    const auto active = columns::activeFitID();
    if (!active) return false;
    auto fit = service::Fit::getInstance().getFit(active);
    if (!fit || fit->implantSource() != morvast::ImplantLocation::CHARACTER) return false;
    // The comparison is by address, not by item: a second implant object of the same type as one
    // of the fit's own still counts as the character's.
    for (const auto& own : fit->implants)
        if (own.get() == &implant) return false;
    return true;
}

// The link of a fit row to the active fit: the command link in the command list, the
// projection link elsewhere; none without one.
std::optional<bool> fitLinkActive(const morvast::Fit& fit, Display* view) {
    // The result has three outcomes: true and false give the state of an existing link, while
    // nullopt says there is no link to show. The state column draws no image for nullopt, which
    // keeps it distinct from an inactive link.
    const auto active = columns::activeFitID();
    if (!active) return std::nullopt;
    // A null view makes this cast fail, so the lookup then goes to the projection link. The
    // command branch returns by itself and does not fall back to a projection.
    if (dynamic_cast<CommandView*>(view)) {
        if (auto* link = fit.getCommandInfo(*active)) return link->active;
        return std::nullopt;
    }
    if (auto* link = fit.getProjectionInfo(*active)) return link->active;
    return std::nullopt;
}

// The names of a squadron's active abilities, or "None".
std::string activeAbilities(const morvast::Fighter& fighter) {
    // The separator is put in front of each name after the first, so active abilities A and B give
    // "A, B". An empty result means that no ability was active.
    std::string text;
    for (const auto& ability : fighter.abilities())
        if (ability.active) text += (text.empty() ? "" : ", ") + ability.name();
    return text.empty() ? std::string("None") : text;
}

int iconImage(Display* view, const morvast::gamedata::Item* item) {
    // Both tests are needed before the icon number is dereferenced; an item without an icon gives
    // -1, like a missing item.
    if (!item || !item->iconID) return -1;
    return image(view, std::to_string(*item->iconID), "icons");
}

// Shows the state of a row as a small image, with a tooltip for fitted modules. Modules use all
// four states; the other kinds are reduced to active or offline, apart from the character's
// implants, which use the online image.
class State : public RegisteredColumn<State> {
public:
    State(Display* view, const std::optional<ColumnParams>&) : RegisteredColumn(view) {
        size = 16;
        maxsize = 16;
    }
    static const std::string& columnName() { static const std::string n = "State"; return n; }
    int getImageId(const Entry& entry) override {
        auto state = [&](bool active) { return image(fittingView, active ? "state_active_small" : "state_offline_small", "gui"); };
        // One active drone is enough for the whole stack to show as active: 1 of 5 gives the
        // active image, 0 of 5 the offline one.
        if (auto* d = entryAs<morvast::Drone>(entry)) return state(d->amountActive > 0);
        if (rackOf(entry)) return -1;
        if (auto* m = moduleOf(entry)) {
            if (m->isEmpty()) return -1;
            return image(fittingView, "state_" + stateWord(m->state()) + "_small", "gui");
        }
        if (auto* fit = entryAs<morvast::Fit>(entry)) {
            // The link's state is shown, not a state of the fit itself. Without a link the cell
            // stays blank instead of showing offline.
            auto link = fitLinkActive(*fit, fittingView);
            return link ? state(*link) : -1;
        }
        if (auto* i = entryAs<morvast::Implant>(entry)) {
            // This test comes before the active flag, so an implant taken from the character shows
            // the online image whatever its own flag says.
            if (characterImplant(*i)) return image(fittingView, "state_online_small", "gui");
            return state(i->active);
        }
        if (auto* f = entryAs<morvast::Fighter>(entry)) return state(f->active);
        if (auto* b = entryAs<morvast::Booster>(entry)) return state(b->active);
        return -1;
    }
    std::optional<std::string> getToolTip(const Entry& entry) override {
        auto* m = moduleOf(entry);
        if (!m || m->isEmpty()) return std::nullopt;
        return capitalised(stateWord(m->state()));
    }
};

// Shows a picture for the kind of row, and falls back to the icon of the row's item. Kinds that
// need something other than their item's icon have to be tested before the final fallback, which
// would otherwise pick the item icon for them.
class BaseIcon : public RegisteredColumn<BaseIcon> {
public:
    BaseIcon(Display* view, const std::optional<ColumnParams>&) : RegisteredColumn(view) {
        size = 24;
        maxsize = 24;
    }
    static const std::string& columnName() { static const std::string n = "Base Icon"; return n; }
    int getImageId(const Entry& entry) override {
        if (entryAs<morvast::Drone>(entry)) return -1;
        if (entryAs<morvast::Fit>(entry)) return image(fittingView, "ship_small", "gui");
        if (rackOf(entry)) return -1;
        // The image tells where the implant comes from, the character or the fit, rather than
        // which implant it is.
        if (auto* i = entryAs<morvast::Implant>(entry))
            return image(fittingView, characterImplant(*i) ? "character_small" : "ship_small", "gui");
        if (auto* m = moduleOf(entry)) {
            // An empty slot has no item to take an icon from, so the slot kind selects the image
            // instead.
            if (m->isEmpty()) return image(fittingView, "slot_" + slotWord(m->slot()) + "_small", "gui");
            return iconImage(fittingView, m->gameItem());
        }
        if (entryAs<morvast::TargetProfile>(entry)) return image(fittingView, "target_small", "gui");
        // Modes, fighters, boosters, cargo and plain items arrive here. Anything without an item
        // yields null, which iconImage turns into -1.
        return iconImage(fittingView, itemOf(entry));
    }
};

// Finds the text that names a row. Racks and modules are handled first because they need text
// built from slot data; after them come the names of additions, then item names, then fit names
// with their ship.
class BaseName : public RegisteredColumn<BaseName> {
public:
    BaseName(Display* view, const std::optional<ColumnParams>&) : RegisteredColumn(view) { columnText = translated("Name"); }
    static const std::string& columnName() { static const std::string n = "Base Name"; return n; }
    int proportionWidth() const override { return 7; }
    std::optional<std::string> getText(const Entry& entry) override {
        if (auto* rack = rackOf(entry)) {
            if (!fittingOption("rackLabels", true)) return std::string();
            std::string inner;
            // A rack without a count is the tactical mode rack. This test has to precede the other
            // branch, which dereferences the count.
            if (!rack->num) {
                inner = translated("Tactical Mode");
            } else {
                static const std::map<FittingSlot, const char*> names{
                    {FittingSlot::HIGH, "High"}, {FittingSlot::MED, "Med"},         {FittingSlot::LOW, "Low"},
                    {FittingSlot::SUBSYSTEM, "Subsystem"}, {FittingSlot::RIG, "Rig"}, {FittingSlot::SERVICE, "Service"}};
                auto it = names.find(rack->slot);
                // A slot kind that is not in the table still gets a label, made from its slot word
                // without translation.
                std::string kind = it != names.end() ? translated(it->second) : capitalised(slotWord(rack->slot));
                // Only a count of exactly 1 takes the singular, so 0 reads as "0 High Slots". The
                // placeholders are translated together with the sentence.
                wxString format = *rack->num == 1 ? wxGetTranslation("{} {} Slot") : wxGetTranslation("{} {} Slots");
                std::string f = format.utf8_string();
                auto first = f.find("{}");
                if (first != std::string::npos) f.replace(first, 2, std::to_string(*rack->num));
                // The search starts from the beginning again and finds the remaining placeholder,
                // because the first one has been replaced by digits. A count of 3 and the kind
                // "High" give "3 High Slots". A translation with fewer placeholders loses a value
                // but does not fail.
                auto second = f.find("{}");
                if (second != std::string::npos) f.replace(second, 2, kind);
                inner = f;
            }
            return "\xE2\x94\x80 " + inner + " \xE2\x94\x80";
        }
        if (auto* m = moduleOf(entry)) {
            // Empty slots must return here, since the lines below dereference the module's item.
            if (m->isEmpty()) return capitalised(slotWord(m->slot())) + " Slot";
            if (m->isMutated() && fittingOption("expandedMutantNames", false)) return m->fullName();
            return m->gameItem()->customName();
        }
        // This comes before the item name, so where the addition has a name of its own for this
        // view, that name wins.
        if (auto name = columns::additionName(entry, fittingView)) return name;
        if (auto* item = itemOf(entry)) return item->name;
        if (auto* lite = entryAs<service::FitLiteEntry>(entry)) return lite->name + " (" + lite->shipName + ")";
        return std::string();
    }
};

// Shows the icon of the loaded charge and names the charge in the tooltip. Rows that are not
// modules, and modules without a charge, give neither.
class AmmoIcon : public RegisteredColumn<AmmoIcon> {
public:
    AmmoIcon(Display* view, const std::optional<ColumnParams>&) : RegisteredColumn(view) {
        size = 24;
        maxsize = 24;
    }
    static const std::string& columnName() { static const std::string n = "Ammo Icon"; return n; }
    int getImageId(const Entry& entry) override {
        auto* m = moduleOf(entry);
        if (!m || !m->chargeItem()) return -1;
        return iconImage(fittingView, m->chargeItem());
    }
    std::optional<std::string> getToolTip(const Entry& entry) override {
        auto* m = moduleOf(entry);
        if (!m || !m->chargeItem()) return std::nullopt;
        return m->chargeItem()->name;
    }
};

class Ammo : public RegisteredColumn<Ammo> {
public:
    Ammo(Display* view, const std::optional<ColumnParams>&) : RegisteredColumn(view) {
        imageId = image(view, "damagePattern_small", "gui");
        bitmapName = "damagePattern_small";
        bitmapLocation = "gui";
    }
    static const std::string& columnName() { static const std::string n = "Ammo"; return n; }
    std::optional<std::string> getText(const Entry& entry) override {
        // Fighters carry no charge here, so the column lists their active abilities in its place.
        if (auto* f = entryAs<morvast::Fighter>(entry)) return activeAbilities(*f);
        auto* m = moduleOf(entry);
        if (!m || !m->chargeItem()) return std::string();
        const int c = m->numCharges();
        const int s = m->numShots();
        const std::string& name = m->chargeItem()->name;
        if (c > 0) {
            // The shot count is added only when it tells more than the charge count. With 10
            // charges and 5 shots the suffix is " (10, 5 cycles)"; with 10 and 10, or with no
            // shots, it is " (10)".
            if (s != 0 && s != c) return name + " (" + std::to_string(c) + ", " + std::to_string(s) + " cycles)";
            return name + " (" + std::to_string(c) + ")";
        }
        return name;
    }
};

class Abilities : public RegisteredColumn<Abilities> {
public:
    Abilities(Display* view, const std::optional<ColumnParams>&) : RegisteredColumn(view) {
        columnText = translated("Active Abilities");
    }
    static const std::string& columnName() { static const std::string n = "Fighter Abilities"; return n; }
    std::optional<std::string> getText(const Entry& entry) override {
        if (auto* f = entryAs<morvast::Fighter>(entry)) return activeAbilities(*f);
        return std::string();
    }
};

}  // namespace

void ViewColumn::registerBuiltins() {
    // The static local makes the lambda run on the first call only, so calling this again does not
    // register the columns twice. A new column class has to be added to this list to be registered
    // here.
    static const bool done = [] {
        Abilities::registerClass();
        State::registerClass();
        BaseIcon::registerClass();
        BaseName::registerClass();
        AmmoIcon::registerClass();
        Ammo::registerClass();
        columns::registerFigureColumns();
        columns::registerMiscColumn();
        return true;
    }();
    (void)done;
}

}  // namespace altrix::gui
