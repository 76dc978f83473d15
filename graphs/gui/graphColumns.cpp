// The value columns of the graph window's lists: one figure of the row's fit or target profile
// per column, the scan resolution dampening of a fit and the resistances of a target.

#include "graphs/gui/graphColumns.h"

#include "graphs/calc.h"
#include "graphs/gui/wrapperLists.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/targetProfile.h"
#include "morvast/utils/float.h"
#include "service/numberFormatter.h"

#include <wx/listbase.h>

#include <cmath>
#include <functional>

namespace altrix::graphs {

namespace {

// The pointer form of any_cast returns null for an entry of another type instead of throwing, so
// callers can test one row type after the other.
morvast::Fit* fitOf(const gui::Entry& entry) {
    auto* const* fit = std::any_cast<morvast::Fit*>(&entry);
    return fit ? *fit : nullptr;
}

// any_cast matches the stored type exactly. The cast therefore names the non-const pointer
// although the result is const; with const added, entries stored as TargetProfile* would no longer
// match.
const morvast::TargetProfile* profileOf(const gui::Entry& entry) {
    auto* const* profile = std::any_cast<morvast::TargetProfile*>(&entry);
    return profile ? *profile : nullptr;
}

// A fit without a ship yields 0, which the columns treat as a real figure and not as a missing
// one.
double shipAttr(const morvast::Fit& fit, const char* attr) {
    return fit.ship() ? fit.ship()->getModifiedItemAttr(attr) : 0.0;
}

// Adds up the three named layers only. A layer absent from the map counts as nothing: shield 1000
// and armor 500 without a hull entry give 1500.
double fullHp(const morvast::Fit& fit) {
    double sum = 0;
    const auto hp = fit.hp();
    for (const char* layer : {"shield", "armor", "hull"})
        if (auto it = hp.find(layer); it != hp.end()) sum += it->second;
    return sum;
}

// One member of the family: what it shows of a fit and, for the columns of the target list, of
// a target profile.
struct ValueSpec {
    // Also the column's registered name; the address of its characters serves as the class key.
    std::string name;
    int icon;
    int prec, lowest, highest;
    bool stickPrefixToValue;
    std::optional<std::string> unit;
    std::string tooltip;
    // Called without a check for emptiness, so each spec has to provide it.
    std::function<double(morvast::Fit&)> ofFit;
    std::function<double(const morvast::TargetProfile&)> ofProfile;  // empty: fits only
};

// Built on the first call and never changed afterwards. Columns keep references to the elements,
// and the registry receives pointers into their names, so the vector must not be copied, grown or
// reordered at run time.
const std::vector<ValueSpec>& valueSpecs() {
    using P = const morvast::TargetProfile&;
    // A trailing {} leaves ofProfile empty, which blanks the cell and tooltip of a profile row.
    // The two recharge attributes are divided by 1000 to match their unit "s": an attribute of
    // 625000 becomes 625.
    static const std::vector<ValueSpec> specs{
        {"Dps", 1432, 3, 0, 0, false, std::nullopt, "Declared DPS",
         [](morvast::Fit& f) { return f.getTotalDps(defaultSpoolOptions()).total(); }, {}},
        {"Volley", 1397, 3, 0, 0, false, std::nullopt, "Declared volley",
         [](morvast::Fit& f) { return f.getTotalVolley(defaultSpoolOptions()).total(); }, {}},
        {"Speed", 1389, 3, 0, 3, false, "m/s", "Maximum speed",
         [](morvast::Fit& f) { return shipAttr(f, "maxVelocity"); }, [](P p) { return p.maxVelocity(); }},
        {"Agility", 1401, 3, 0, 0, false, std::nullopt, "Agility factor",
         [](morvast::Fit& f) { return f.alignTime(); }, {}},
        {"Radius", 3266, 3, 0, 3, false, "m", "Radius", [](morvast::Fit& f) { return shipAttr(f, "radius"); },
         [](P p) { return p.radius(); }},
        {"SigRadius", 1390, 3, 0, 3, false, "m", "Signature radius",
         [](morvast::Fit& f) { return shipAttr(f, "signatureRadius"); }, [](P p) { return p.signatureRadius(); }},
        {"FullHP", 68, 3, 0, 3, true, "hp", "Total raw HP", [](morvast::Fit& f) { return fullHp(f); },
         [](P p) { return p.hp(); }},
        {"ShieldAmount", 1384, 3, 0, 3, true, "HP", "Maximum shield amount",
         [](morvast::Fit& f) { return shipAttr(f, "shieldCapacity"); }, {}},
        {"ShieldTime", 1392, 3, 0, 0, false, "s", "Time to regenerate shield from 0% to 98.7%",
         [](morvast::Fit& f) { return shipAttr(f, "shieldRechargeRate") / 1000; }, {}},
        {"CapAmount", 1668, 3, 0, 3, true, "GJ", "Maximum capacitor amount",
         [](morvast::Fit& f) { return shipAttr(f, "capacitorCapacity"); }, {}},
        {"CapTime", 1392, 3, 0, 0, false, "s", "Time to regenerate capacitor from 0% to 98.7%",
         [](morvast::Fit& f) { return shipAttr(f, "rechargeRate") / 1000; }, {}},
        {"WarpSpeed", 1389, 3, 0, 0, false, "AU/s", "Warp speed", [](morvast::Fit& f) { return f.warpSpeed(); }, {}},
        {"WarpDistance", 1391, 3, 0, 0, false, "AU", "Maximum warp distance",
         [](morvast::Fit& f) { return f.maxWarpDistance(); }, {}},
        {"ScanResolution", 74, 3, 0, 3, true, "mm", "Scan Resolution",
         [](morvast::Fit& f) { return shipAttr(f, "scanResolution"); }, {}},
        {"ShieldRR", 1384, 3, 0, 3, true, "HP/s", "Declared shield repair speed",
         [](morvast::Fit& f) { return f.getRemoteReps(defaultSpoolOptions()).shield; }, {}},
        {"ArmorRR", 80, 3, 0, 3, true, "HP/s", "Declared armor repair speed",
         [](morvast::Fit& f) { return f.getRemoteReps(defaultSpoolOptions()).armor; }, {}},
        {"HullRR", 67, 3, 0, 3, true, "HP/s", "Declared hull repair speed",
         [](morvast::Fit& f) { return f.getRemoteReps(defaultSpoolOptions()).hull; }, {}},
    };
    return specs;
}

// A column with the game icon `icon` of "icons" as its header and no header text.
class IconHeaderColumn : public gui::ViewColumn {
public:
    // `name` is kept by reference, so it must outlive the column. The names in valueSpecs() and
    // the constants below do; a temporary string would leave name_ dangling.
    IconHeaderColumn(gui::Display* view, const std::string& name, int icon) : gui::ViewColumn(view), name_(name) {
        bitmapName = std::to_string(icon);
        bitmapLocation = "icons";
        // Without a view there is no image list to ask, and -1 stands for no image.
        imageId = view ? view->imageIndex(bitmapName, bitmapLocation) : -1;
        mask = wxLIST_MASK_TEXT;
    }
    const std::string& name() const override { return name_; }
    // The key is an address, not a text. It equals the pointer given to registerColumn because
    // both come from the same string object; an equal text stored elsewhere would be a different
    // key.
    const void* classKey() const override { return name_.c_str(); }

private:
    // The registry keeps the names for the program's life.
    const std::string& name_;
};

class GraphValueColumn : public IconHeaderColumn {
public:
    GraphValueColumn(gui::Display* view, const ValueSpec& spec) : IconHeaderColumn(view, spec.name, spec.icon), spec_(spec) {}
    int proportionWidth() const override { return 2; }
    std::optional<std::string> getText(const gui::Entry& entry) override {
        std::optional<double> value;
        // An entry that is neither a fit nor a profile, or a profile whose spec has no ofProfile,
        // leaves `value` empty, and graphValueText then returns the empty text. A profile row
        // under "Dps" is such a case.
        if (auto* fit = fitOf(entry)) value = spec_.ofFit(*fit);
        else if (auto* profile = profileOf(entry); profile && spec_.ofProfile) value = spec_.ofProfile(*profile);
        return graphValueText(value, spec_.unit, spec_.prec, spec_.lowest, spec_.highest, spec_.stickPrefixToValue);
    }
    std::optional<std::string> getToolTip(const gui::Entry& entry) override {
        // Uses the same condition as getText, so a cell without a figure has no tooltip text
        // either.
        if (fitOf(entry) || (profileOf(entry) && spec_.ofProfile)) return spec_.tooltip;
        return std::string();
    }

private:
    const ValueSpec& spec_;
};

// Columns refer to these objects and the registration passes their c_str() as the class key, so
// both places have to use the same two strings.
const std::string kDampName = "Damp ScanRes", kResistsName = "Target Resists";

class DampScanResColumn : public IconHeaderColumn {
public:
    DampScanResColumn(gui::Display* view, const std::optional<gui::ColumnParams>&)
        : IconHeaderColumn(view, kDampName, 74) {
        // Runs after the base constructor and replaces the text mask set there.
        mask = wxLIST_MASK_IMAGE;
    }
    std::optional<std::string> getText(const gui::Entry& entry) override {
        auto* fit = fitOf(entry);
        // dampScanResText tests for exactly 1, so the multiplier goes through floatUnerr first. A
        // row that is not a fit passes 1.0 and thereby gets an empty cell.
        return dampScanResText(fit ? morvast::utils::floatUnerr(fit->getDampMultScanRes()) : 1.0);
    }
    std::optional<std::string> getToolTip(const gui::Entry&) override { return "Scan resolution dampening"; }
};

class TargetResistsColumn : public IconHeaderColumn {
public:
    TargetResistsColumn(gui::Display* view, const std::optional<gui::ColumnParams>&)
        : IconHeaderColumn(view, kResistsName, 1393) {}
    int proportionWidth() const override { return 5; }
    std::optional<std::string> getText(const gui::Entry& entry) override {
        // The entry alone does not carry the resist mode, so the row's wrapper is looked up
        // through the list. If the view is not a wrapper list, or the wrapper is not a target, the
        // cell stays blank.
        auto* list = dynamic_cast<BaseWrapperList*>(fittingView);
        auto* target = list ? dynamic_cast<TargetWrapper*>(list->wrapperOfEntry(entry)) : nullptr;
        if (!target) return std::string();
        const TargetResists resists = target->getResists();
        return targetResistsText(resists, target->isFit() ? std::optional(target->resistMode) : std::nullopt);
    }
    std::optional<std::string> getToolTip(const gui::Entry&) override {
        return "Target resistances\nEM / Thermal / Kinetic / Explosive";
    }
};

}  // namespace

std::string graphValueText(std::optional<double> value, const std::optional<std::string>& unit, int prec, int lowest,
                           int highest, bool stickPrefixToValue) {
    // Only a missing value gives the empty text; 0 is formatted like any other number.
    if (!value) return {};
    if (stickPrefixToValue) {
        // The unit is withheld from formatAmount and appended after a space, which keeps the order
        // suffix on the number. The other branch hands the unit over and lets formatAmount join
        // the two.
        std::string text = service::formatAmount(value, prec, lowest, highest);
        return unit ? text + " " + *unit : text;
    }
    return service::formatAmount(value, prec, lowest, highest, false, false, unit);
}

std::string dampScanResText(double multiplier) {
    if (multiplier == 1) return {};
    // The change relative to 1 in percent: 0.75 gives -25 and 1.5 gives 50. The percent sign is
    // appended afterwards, not passed as a unit.
    return service::formatAmount((multiplier - 1) * 100, 3, 0, 0, false, true) + "%";
}

// Resistances come in as fractions, so 0.2 is shown as 20. They are written in stored order, which
// must match the damage types listed in the tooltip of TargetResistsColumn.
std::string targetResistsText(const TargetResists& resists, std::optional<service::TargetResistMode> mode) {
    std::string text;
    for (std::size_t i = 0; i < resists.resists.size(); ++i) {
        if (i) text += "/";
        text += service::formatAmount(resists.resists[i] * 100, 3, 0, 0);
    }
    // Without a mode, as for a target profile, the text ends after the numbers.
    if (!mode) return text;
    using Mode = service::TargetResistMode;
    std::string suffix;
    // Each mode needs its own case; a mode without one would leave the suffix empty and the text
    // ending in " ()". In the automatic mode the layer is added when known: "shield" gives "auto
    // shield", an empty layer just "auto".
    switch (*mode) {
    case Mode::auto_: suffix = resists.layer.empty() ? "auto" : "auto " + resists.layer; break;
    case Mode::shield: suffix = "shield"; break;
    case Mode::armor: suffix = "armor"; break;
    case Mode::hull: suffix = "hull"; break;
    case Mode::weightedAverage: suffix = "average"; break;
    }
    return text + " (" + suffix + ")";
}

void registerGraphValueColumns() {
    // The factory captures `spec` by reference and runs long after this loop. That works because
    // the reference leads to an element of the static vector and not to a local copy.
    for (const auto& spec : valueSpecs())
        gui::ViewColumn::registerColumn(
            {spec.name,
             [&spec](gui::Display* view, const std::optional<gui::ColumnParams>&) -> std::unique_ptr<gui::ViewColumn> {
                 return std::make_unique<GraphValueColumn>(view, spec);
             },
             {}, spec.name.c_str()});
    // The last two columns do not fit the pattern of one figure with a unit, so they have classes
    // of their own and are registered separately.
    gui::ViewColumn::registerColumn(
        {kDampName,
         [](gui::Display* view, const std::optional<gui::ColumnParams>& p) -> std::unique_ptr<gui::ViewColumn> {
             return std::make_unique<DampScanResColumn>(view, p);
         },
         {}, kDampName.c_str()});
    gui::ViewColumn::registerColumn(
        {kResistsName,
         [](gui::Display* view, const std::optional<gui::ColumnParams>& p) -> std::unique_ptr<gui::ViewColumn> {
             return std::make_unique<TargetResistsColumn>(view, p);
         },
         {}, kResistsName.c_str()});
}

}  // namespace altrix::graphs
