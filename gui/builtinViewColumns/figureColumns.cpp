// Columns that show one figure per row: an item attribute, the capacitor balance, the range
// and the market price.
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/utils/translation.h"
#include "gui/builtinViewColumns/priceText.h"
#include "gui/builtinViewColumns/rowAccess.h"
#include "gui/display.h"
#include "gui/mainFrame.h"
#include "gui/statsPane.h"
#include "gui/utils/crossThreadRef.h"
#include "gui/utils/numberFormatter.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "morvast/utils/float.h"
#include "service/market.h"
#include "service/price.h"

#include <wx/intl.h>
#include <wx/weakref.h>

#include <array>
#include <cctype>

namespace altrix::gui::columns {

namespace {

// Supplies list columns that turn a row's Entry into one figure or short text, with a header icon
// or name and mostly a tooltip. Helper functions first find out what the row holds (fit content,
// cargo, a plain game item), and the column classes then read, combine and format the value. An
// empty string from getText means the row has nothing to show; Price alone also returns nullopt,
// for a price that is not current, and delayedText writes that cell later. AttributeDisplay can
// load its values for the whole list in beforeRefresh, which must run before its getText.
// registerFigureColumns makes the classes available together with their parameters.
int image(Display* view, const std::string& name, const std::string& location) {
    return view ? view->imageIndex(name, location) : -1;
}

// The fit content behind a row that has an item of its own.
morvast::EffectCarrier* carrierOf(const Entry& entry) {
    // An empty slot ends the search with null at once. Cargo is not covered here, so a column that
    // wants its values must ask for it separately, as AttributeDisplay does.
    if (auto* m = moduleOf(entry)) return m->isEmpty() ? nullptr : m;
    if (auto* m = modeOf(entry)) return m;
    if (auto* d = entryAs<morvast::Drone>(entry)) return d;
    if (auto* f = entryAs<morvast::Fighter>(entry)) return f;
    if (auto* i = entryAs<morvast::Implant>(entry)) return i;
    if (auto* b = entryAs<morvast::Booster>(entry)) return b;
    return nullptr;
}

// How many items a row stands for (drone stacks, fighter squadrons, cargo entries).
std::optional<double> amountOf(const Entry& entry) {
    // No value means that the row does not stand for a stack; Price then counts it as 1, and the
    // volume text leaves out the total.
    if (auto* d = entryAs<morvast::Drone>(entry)) return d->amount;
    if (auto* f = entryAs<morvast::Fighter>(entry)) return f->amount();
    if (auto* c = entryAs<morvast::Cargo>(entry)) return static_cast<double>(c->amount);
    return std::nullopt;
}

// Header of an attribute column: the attribute's icon and/or its name.
void attributeHeader(ViewColumn& column, const morvast::gamedata::AttributeInfo* info, const std::string& attribute,
                     bool showIcon, bool displayName) {
    if (showIcon) {
        // Tested before the attribute's own icon, so "power" gets this picture whatever icon its
        // info names.
        if (attribute == "power") {
            column.imageId = image(column.fittingView, "pg_small", "gui");
            column.bitmapName = "pg_small";
            column.bitmapLocation = "gui";
        } else if (info && info->iconID) {
            column.imageId = image(column.fittingView, std::to_string(*info->iconID), "icons");
            column.bitmapName = std::to_string(*info->iconID);
            column.bitmapLocation = "icons";
        }
    }
    // An image index of -1, which image() gives without a view, would leave the header blank, so
    // the name is then shown even if displayName is off. The display name is preferred, then the
    // internal name, then the raw attribute text when the attribute is unknown.
    if (displayName || column.imageId == -1) {
        if (info) column.columnText = info->displayName.empty() ? info->name : info->displayName;
        else column.columnText = attribute;
    }
}

// Shows one item attribute, chosen by the "attribute" parameter. Fit content shows its modified
// value; cargo and plain game items show the item's own value, or for a direct column the one the
// market returned.
class AttributeDisplay : public RegisteredColumn<AttributeDisplay> {
public:
    AttributeDisplay(Display* view, const std::optional<ColumnParams>& params) : RegisteredColumn(view) {
        // The gui:: qualifier is needed: inside the class the plain name columnText finds the
        // header text field, not the function that reads a parameter.
        attribute_ = gui::columnText(params, "attribute", "");
        direct_ = columnBool(params, "direct", false);
        info_ = attribute_.empty() ? nullptr : morvast::db::getAttributeInfo(std::string_view(attribute_));
        attributeHeader(*this, info_.get(), attribute_, columnBool(params, "showIcon", true),
                        columnBool(params, "displayName", false));
    }
    static const std::string& columnName() { static const std::string n = "attr"; return n; }

    // A direct column asks the market for the attribute of all the list's game items at once.
    void beforeRefresh(const std::vector<Entry>& entries) override {
        if (!direct_) return;
        // Cleared before the early return below, so a list without game items, or an unknown
        // attribute, leaves no values from the previous refresh behind.
        directInfo_.clear();
        std::vector<service::Market::ItemPtr> items;
        // The deleter does nothing because the items belong to someone else; with the default one,
        // dropping this vector would delete them.
        for (const auto& entry : entries)
            if (auto* item = plainItemOf(entry))
                items.emplace_back(item, [](const morvast::gamedata::Item*) {});  // borrowed for the query
        if (items.empty() || !info_) return;
        directInfo_ = service::Market::getInstance().directAttrRequest(items, {info_});
    }

    std::optional<std::string> getText(const Entry& entry) override {
        std::optional<double> value;
        // The order decides which value is shown: fit content comes first with its modified
        // attribute, then cargo, then plain items. In a direct column a plain item missing from
        // the market's answer stays without a value and does not fall back to its own attribute.
        if (auto* carrier = carrierOf(entry)) {
            value = carrier->getModifiedItemAttr(attribute_);
        } else if (auto* cargo = entryAs<morvast::Cargo>(entry)) {
            if (cargo->item()) value = cargo->item()->getAttribute(attribute_);
        } else if (auto* item = plainItemOf(entry)) {
            if (direct_) {
                auto it = directInfo_.find(item->ID);
                if (it != directInfo_.end()) value = it->second;
            } else {
                value = item->getAttribute(attribute_);
            }
        }
        // Zero and missing look alike: both leave the cell blank.
        if (!value || *value == 0) return std::string();
        // Volume also shows the total of a stack. For 5 drones of 10 m³ each, the text gives 10
        // for one and then 50 in brackets; a single item, or a row without an amount, gives only
        // the first part.
        if (attribute_ == "volume") {
            const std::string unit = formatAmount(*value, 3, 0, 6) + " m\xC2\xB3";
            auto amount = amountOf(entry);
            if (!amount || *amount == 1) return unit;
            return unit + " (" + formatAmount(*value * *amount, 3, 0, 6) + " m\xC2\xB3)";
        }
        return formatAmount(*value, 3, 0, 3);
    }
    std::optional<std::string> getToolTip(const Entry&) override {
        // Handled apart because the capitalisation below would turn it into "Cpu".
        if (attribute_ == "cpu") return std::string("CPU");
        std::string name = info_ ? info_->name : attribute_;
        // Lower-cases the whole name and then raises its first letter, so "shieldCapacity" becomes
        // "Shieldcapacity". The casts to unsigned char matter because tolower and toupper are
        // undefined for negative char values.
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        return name;
    }

private:
    std::string attribute_;
    bool direct_ = false;
    // Null when the attribute is empty or not found; the header then falls back to the raw text
    // and a direct column asks for nothing.
    morvast::gamedata::AttributeInfoPtr info_;
    // Values by item ID from the last beforeRefresh; filled only in a direct column.
    std::map<int, double> directInfo_;
};

// The groups whose modules change the capacitor's regeneration rather than draw from it.
bool regenerationGroup(const morvast::gamedata::Item& item) {
    static const std::array<const char*, 9> groups{
        "Capacitor Battery",      "Structure Capacitor Battery", "Capacitor Power Relay",
        "Structure Capacitor Power Relay", "Capacitor Recharger", "Power Diagnostic System",
        "Capacitor Flux Coil",    "Rig Core",                    "Shield Power Relay"};
    // The name must match exactly, and an item without a group has an empty name, which matches
    // none of these.
    for (const char* g : groups)
        if (groupName(item) == g) return true;
    return false;
}

// Shows what a module does to the capacitor as one signed figure: draw counts as negative, gained
// regeneration as positive. Rows that are not modules stay blank.
class CapacitorUse : public RegisteredColumn<CapacitorUse> {
public:
    CapacitorUse(Display* view, const std::optional<ColumnParams>&) : RegisteredColumn(view) {
        imageId = image(view, "capacitorRecharge_small", "gui");
        bitmapName = "capacitorRecharge_small";
        bitmapLocation = "gui";
    }
    static const std::string& columnName() { static const std::string n = "Capacitor Usage"; return n; }

    std::optional<std::string> getText(const Entry& entry) override {
        auto* m = moduleOf(entry);
        // The owner is required because the regeneration gain is worked out by the fit; a module
        // outside a fit therefore shows nothing.
        if (!m || m->isEmpty() || !m->owner()) return std::string();
        // The sign is turned so that use lowers the balance: a use of 8 gives -8. A module of a
        // regeneration group with no use and a gain of 3 ends at 3. A use of 0 gives negative
        // zero, which still equals 0 below, so the cell stays blank.
        double balance = -m->capUse();
        if (regenerationGroup(*m->gameItem())) balance += m->owner()->getCapRegenGainFromMod(*m);
        balance = morvast::utils::floatUnerr(balance);
        if (balance == 0) return std::string();
        return formatAmount(balance, 3, 0, 3, false, true);
    }
    std::optional<std::string> getToolTip(const Entry& entry) override {
        auto* m = moduleOf(entry);
        if (!m || m->isEmpty()) return std::string();
        // The group is tested before the use, so a regeneration module that also draws capacitor
        // still gets this text. No owner is needed here, unlike in getText.
        if (regenerationGroup(*m->gameItem())) return std::string("Effect on peak capacitor regeneration");
        if (m->capUse() != 0) return std::string("Capacitor usage");
        return std::string();
    }
};

// Shows range and falloff in one cell, for modules, drones, fighters and plain game items. The
// tooltip adds the possible flight ranges where a module has missile data.
class MaxRange : public RegisteredColumn<MaxRange> {
public:
    MaxRange(Display* view, const std::optional<ColumnParams>& params) : RegisteredColumn(view) {
        info_ = morvast::db::getAttributeInfo(std::string_view("maxRange"));
        // Only the attribute's own icon here: the power-grid picture is for "attr:power".
        attributeHeader(*this, info_.get(), "maxRange", columnBool(params, "showIcon", true),
                        columnBool(params, "displayName", false));
    }
    static const std::string& columnName() { static const std::string n = "Max Range"; return n; }

    std::optional<std::string> getText(const Entry& entry) override {
        std::optional<double> range, falloff;
        if (auto* m = moduleOf(entry)) {
            if (m->isEmpty()) return std::string();
            range = m->maxRange();
            falloff = m->falloff();
        } else if (auto* d = entryAs<morvast::Drone>(entry)) {
            range = d->maxRange();
            falloff = d->falloff();
        } else if (auto* f = entryAs<morvast::Fighter>(entry)) {
            range = f->maxRange();
            falloff = f->falloff();
        } else if (auto* mode = modeOf(entry)) {
            (void)mode;
            return std::string();
        } else if (auto* item = plainItemOf(entry)) {
            range = item->getAttribute("maxRange");
            falloff = item->getAttribute("falloff");
        }
        std::string falloffPart;
        // A falloff under 5 is left out. With a range of 10000 a falloff of 4 shows the range
        // alone, while 4000 adds a second part after a plus sign. If the range is zero or missing,
        // the falloff part stands alone with its plus sign, and without either the cell is blank.
        if (falloff && *falloff >= 5) falloffPart = "+" + formatAmount(*falloff, 3, 0, 3) + "m";
        if (range && *range != 0) return formatAmount(*range, 3, 0, 3) + "m" + falloffPart;
        return falloffPart;
    }
    std::optional<std::string> getToolTip(const Entry& entry) override {
        auto* m = moduleOf(entry);
        if (!m || m->isEmpty()) return std::string("Optimal + Falloff");
        auto missile = m->missileMaxRangeData();
        // Modules without missile range data get the general wording, as do empty slots and rows
        // that are not modules.
        if (!missile) return std::string("Optimal + Falloff");
        std::string text = "Missile flight range";
        // The rounded chance serves only for the test: at 0 or 1 one range is practically certain
        // and the extra lines would say nothing. The lines themselves use the unrounded chance.
        // With a higherChance of 0.25 the lower range gets a share of 0.75 and is listed first,
        // then the higher range with 0.25.
        const double chance = morvast::utils::roundToPrec(missile->higherChance, 3);
        if (chance != 0 && chance != 1) {
            auto line = [](double share, double metres) {
                return formatAmount(share * 100, 3, 0, 0) + "% chance to fly " + formatAmount(metres, 3, 0, 3) + "m";
            };
            text += "\n" + line(1 - missile->higherChance, missile->lower);
            text += "\n" + line(missile->higherChance, missile->higher);
        }
        return text;
    }

private:
    morvast::gamedata::AttributeInfoPtr info_;
};

// The game item whose market price a row shows (null for rows without one: empty slots, rack
// separators, tactical modes, mutated modules, which the market does not sell as such).
const morvast::gamedata::Item* pricedItem(const Entry& entry) {
    const morvast::gamedata::Item* item = nullptr;
    // A plain game item is taken first; the other branches apply only to rows that have none.
    if (auto* plain = plainItemOf(entry)) item = plain;
    else if (auto* m = moduleOf(entry)) item = m->isEmpty() || m->isMutated() ? nullptr : m->item().get();
    else if (auto* d = entryAs<morvast::Drone>(entry)) item = d->item().get();
    else if (auto* f = entryAs<morvast::Fighter>(entry)) item = f->item().get();
    else if (auto* c = entryAs<morvast::Cargo>(entry)) item = c->item().get();
    else if (auto* i = entryAs<morvast::Implant>(entry)) item = i->item().get();
    else if (auto* b = entryAs<morvast::Booster>(entry)) item = b->item().get();
    // Checked last, on whichever item was found, so the group is left out for plain and cargo rows
    // too and not only for fit content.
    if (item && groupName(*item) == "Ship Modifiers") return nullptr;
    return item;
}

// Market prices: a price that is not current shows the pending mark until the next fetch that
// covers the item, which the column waits for without starting one of its own.
class Price : public RegisteredColumn<Price> {
public:
    Price(Display* view, const std::optional<ColumnParams>&) : RegisteredColumn(view) {
        imageId = image(view, "totalPrice_small", "gui");
        bitmapName = "totalPrice_small";
        bitmapLocation = "gui";
    }
    static const std::string& columnName() { static const std::string n = "Price"; return n; }
    std::optional<std::string> getToolTip(const Entry& entry) override {
        const auto* item = pricedItem(entry);
        const auto record = item ? item->price() : nullptr;
        // Rows without a priced item or a price record keep the general text; otherwise the
        // tooltip also takes the last failure of the price service into account.
        if (!record) return std::string("Price");
        return priceToolTip(service::Price::read(*record), service::Price::lastFailure());
    }

    // The three results differ in meaning. An empty string says the row has no price to wait for,
    // nullopt says the price is pending and leaves the cell to delayedText, and other text is the
    // finished price. One reading serves both the test and the text, so the two agree.
    std::optional<std::string> getText(const Entry& entry) override {
        const auto* item = pricedItem(entry);
        if (!item) return std::string();
        const auto record = item->price();
        if (!record) return std::string();
        const auto reading = service::Price::read(*record);
        if (!priceIsCurrent(reading)) return std::nullopt;
        return formatPrice(amountOf(entry).value_or(1.0), reading);
    }

    // Completes a cell for which getText returned nullopt. The callback captures copies only,
    // neither the entry nor this column, so it does not depend on either still existing when the
    // price arrives.
    void delayedText(const Entry& entry, Display* list, long row, int column) override {
        const auto* item = pricedItem(entry);
        if (!item || !list) return;
        // The row's entry may be gone by the time the price arrives: keep only what the text needs.
        // The price worker carries the request: the list is named by a reference that thread may
        // copy and drop.
        const double amount = amountOf(entry).value_or(1.0);
        CrossThreadRef<Display> target(list);
        // One ID is requested, so only the first price of the answer matters. The target is tested
        // first because the later conditions and SetItem use the list. The price record is read
        // when the callback runs, not when the request is made.
        service::Price::getInstance().getPrices(
            std::vector<service::Price::ItemRef>{item->ID},
            [target, row, column, amount](const std::vector<service::Price::PricePtr>& prices) {
                // A list closed meanwhile, or rows gone: the next refresh of a list writes anew.
                if (!target || prices.empty() || !prices.front() || row >= target->GetItemCount()) return;
                target->SetItem(row, column, wxString::FromUTF8(formatPrice(amount, service::Price::read(*prices.front()))));
            },
            30, true);
    }
};

// Asked anew for each text and tooltip, so a column keeps no copy of the setting that could differ
// from the pane.
bool showsEffectiveHp() { return statsPaneShowsEffectiveHp(); }

// A drone stack or fighter squadron behind a row (null for other rows).
morvast::EffectCarrier* droneOrFighter(const Entry& entry) {
    // Lets the drone columns treat both types alike; null tells their tooltips to stay empty.
    if (auto* d = entryAs<morvast::Drone>(entry)) return d;
    if (auto* f = entryAs<morvast::Fighter>(entry)) return f;
    return nullptr;
}

// The hit points of one drone or fighter of the row: effective or raw as the statistics pane
// shows them.
class DroneEhp : public RegisteredColumn<DroneEhp> {
public:
    DroneEhp(Display* view, const std::optional<ColumnParams>& params) : RegisteredColumn(view) {
        auto info = morvast::db::getAttributeInfo(std::string_view("shieldCapacity"));
        attributeHeader(*this, info.get(), "shieldCapacity", columnBool(params, "showIcon", true),
                        columnBool(params, "displayName", false));
        // The picture is borrowed from shield capacity; the words say what the column holds.
        if (!columnText.empty()) columnText = translated("HP");
    }
    static const std::string& columnName() { static const std::string n = "Drone HP"; return n; }
    std::optional<std::string> getText(const Entry& entry) override {
        // Hit points by layer name. Which of the two maps is used follows the pane at the moment
        // of the call.
        std::map<std::string, double> layers;
        if (auto* d = entryAs<morvast::Drone>(entry)) layers = showsEffectiveHp() ? d->ehp() : d->hp();
        else if (auto* f = entryAs<morvast::Fighter>(entry)) layers = showsEffectiveHp() ? f->ehp() : f->hp();
        else return std::string();
        // The layers are simply added: 100, 50 and 25 give 175. The size of the stack is not
        // multiplied in, and a sum of zero is still printed.
        double total = 0;
        for (const auto& [layer, amount] : layers) total += amount;
        return formatAmount(total, 3, 0, 9);
    }
    std::optional<std::string> getToolTip(const Entry& entry) override {
        if (!droneOrFighter(entry)) return std::string();
        return translated(showsEffectiveHp() ? "Effective HP" : "HP");
    }
};

// The peak passive shield regeneration of one drone or fighter of the row.
class DroneRegen : public RegisteredColumn<DroneRegen> {
public:
    DroneRegen(Display* view, const std::optional<ColumnParams>& params) : RegisteredColumn(view) {
        // Sets its header itself because the picture is a named one from "gui" and not the icon of
        // an attribute.
        if (columnBool(params, "showIcon", true)) {
            imageId = image(view, "shieldPassive_small", "gui");
            bitmapName = "shieldPassive_small";
            bitmapLocation = "gui";
        }
        // As in attributeHeader, the words step in when there is no picture, even if displayName
        // is off.
        if (columnBool(params, "displayName", false) || imageId == -1) columnText = translated("Shield Regen");
    }
    static const std::string& columnName() { static const std::string n = "Drone Regen"; return n; }
    std::optional<std::string> getText(const Entry& entry) override {
        double regen = 0;
        // Needed after the branches for its damage pattern; it may stay null for a drone or
        // fighter that belongs to no fit.
        morvast::Fit* owner = nullptr;
        if (auto* d = entryAs<morvast::Drone>(entry)) {
            regen = d->calculateShieldRecharge();
            owner = d->owner();
        } else if (auto* f = entryAs<morvast::Fighter>(entry)) {
            regen = f->calculateShieldRecharge();
            owner = f->owner();
        } else {
            return std::string();
        }
        // The conversion needs an owner with a damage pattern; without one the raw figure is shown
        // even while the pane shows effective values. droneOrFighter cannot return null at this
        // point, since other rows have already returned.
        if (showsEffectiveHp() && owner)
            if (auto pattern = owner->damagePattern()) regen = pattern->effectivify(*droneOrFighter(entry), regen, "shield");
        return formatAmount(regen, 3, 0, 9) + "/s";
    }
    std::optional<std::string> getToolTip(const Entry& entry) override {
        if (!droneOrFighter(entry)) return std::string();
        return translated(showsEffectiveHp() ? "Effective Shield Regeneration" : "Shield Regeneration");
    }
};

// The active side effects of a booster.
class SideEffects : public RegisteredColumn<SideEffects> {
public:
    SideEffects(Display* view, const std::optional<ColumnParams>&) : RegisteredColumn(view) {
        columnText = translated("Active Side Effects");
    }
    static const std::string& columnName() { static const std::string n = "Side Effects"; return n; }
    int proportionWidth() const override { return 4; }
    // A booster with no active effect shows "None", while a row that is no booster stays blank.
    std::optional<std::string> getText(const Entry& entry) override {
        auto* booster = entryAs<morvast::Booster>(entry);
        if (!booster) return std::string();
        std::string text;
        // The separator is chosen before the append, so it is left out in front of the first
        // active effect. If A and C are active and B is not, the text is "A, C".
        for (const auto& effect : booster->sideEffects())
            if (effect.active) text += (text.empty() ? "" : ", ") + effect.name();
        return text.empty() ? std::string("None") : text;
    }
};

// The range at which a projected item or fit applies.
class ProjectionRange : public RegisteredColumn<ProjectionRange> {
public:
    ProjectionRange(Display* view, const std::optional<ColumnParams>&) : RegisteredColumn(view) {
        imageId = image(view, "1391", "icons");
        bitmapName = "1391";
        bitmapLocation = "icons";
    }
    static const std::string& columnName() { static const std::string n = "Projection Range"; return n; }
    std::optional<std::string> getText(const Entry& entry) override {
        std::optional<double> range;
        if (auto* fit = entryAs<morvast::Fit>(entry)) {
            // A projected fit holds its range in its link to the active fit, since the same fit
            // can be projected onto several others. Without an active fit or a link, the cell
            // stays blank.
            const auto active = activeFitID();
            if (auto* link = active ? fit->getProjectionInfo(*active) : nullptr) range = link->projectionRange;
        } else if (auto* m = moduleOf(entry)) {
            range = m->projectionRange;
        } else if (auto* d = entryAs<morvast::Drone>(entry)) {
            range = d->projectionRange;
        } else if (auto* f = entryAs<morvast::Fighter>(entry)) {
            range = f->projectionRange;
        }
        // Tests for a missing range only: a range of 0 is a real distance and is shown, unlike a
        // zero in the attribute columns.
        if (!range) return std::string();
        return formatAmount(*range, 3, 0, 3, false, false, std::string("m"));
    }
    std::optional<std::string> getToolTip(const Entry&) override { return std::string("Projection Range"); }
};

// One numeric figure of the row's item, its header from a game attribute.
class PropertyDisplay : public RegisteredColumn<PropertyDisplay> {
public:
    PropertyDisplay(Display* view, const std::optional<ColumnParams>& params) : RegisteredColumn(view) {
        property_ = gui::columnText(params, "property", "");
        // The property supplies the values, while attributeSlave, if given, only replaces the
        // attribute behind the header's icon and name. Without it the property serves for both.
        std::string slave = gui::columnText(params, "attributeSlave", "");
        const std::string header = slave.empty() ? property_ : slave;
        auto info = header.empty() ? nullptr : morvast::db::getAttributeInfo(std::string_view(header));
        attributeHeader(*this, info.get(), header, columnBool(params, "showIcon", true),
                        columnBool(params, "displayName", false));
    }
    static const std::string& columnName() { static const std::string n = "prop"; return n; }
    std::optional<std::string> getText(const Entry& entry) override {
        // Only fit content has modified attributes, so cargo and plain game items stay blank here,
        // where AttributeDisplay would show their own value.
        auto* carrier = carrierOf(entry);
        if (!carrier || property_.empty()) return std::string();
        const double value = carrier->getModifiedItemAttr(property_);
        if (value == 0) return std::string();
        return formatAmount(value, 3, 0, 3);
    }
    std::optional<std::string> getToolTip(const Entry&) override { return std::nullopt; }

private:
    std::string property_;
};

}  // namespace

// An item without a group gives an empty name, so callers can compare the result without a null
// test. It stands outside the unnamed namespace because the addition names use it too.
std::string groupName(const morvast::gamedata::Item& item) {
    auto group = item.group();
    return group ? group->name : std::string();
}

std::string categoryName(const morvast::gamedata::Item& item) {
    auto category = item.category();
    return category ? category->name : std::string();
}

// The defaults declared here are repeated as fallbacks in the constructors, for example showIcon
// true and displayName false. Change both together, or a column made without parameters will
// differ from what is declared.
void registerFigureColumns() {
    AttributeDisplay::registerClass({{"attribute", ColumnParamDecl::Type::Text, std::string()},
                                     {"displayName", ColumnParamDecl::Type::Bool, false},
                                     {"showIcon", ColumnParamDecl::Type::Bool, true},
                                     {"direct", ColumnParamDecl::Type::Bool, false}});
    CapacitorUse::registerClass();
    MaxRange::registerClass({{"displayName", ColumnParamDecl::Type::Bool, false}, {"showIcon", ColumnParamDecl::Type::Bool, true}});
    Price::registerClass();
    // Shared by the two drone columns, which take the same header parameters.
    const std::vector<ColumnParamDecl> header{{"displayName", ColumnParamDecl::Type::Bool, false},
                                              {"showIcon", ColumnParamDecl::Type::Bool, true}};
    DroneEhp::registerClass(header);
    DroneRegen::registerClass(header);
    SideEffects::registerClass();
    ProjectionRange::registerClass();
    PropertyDisplay::registerClass({{"property", ColumnParamDecl::Type::Text, std::string()},
                                    {"attributeSlave", ColumnParamDecl::Type::Text, std::string()},
                                    {"displayName", ColumnParamDecl::Type::Bool, false},
                                    {"showIcon", ColumnParamDecl::Type::Bool, true}});
}

}  // namespace altrix::gui::columns
