// The "Miscellanea" column: one key figure per row, chosen by what kind of item the row holds
// (tracking of a turret, bonuses of a weapon upgrade, neutralisation of a neutralizer...).
// The rows themselves are worked out by `miscellaneaOf`; this file reads the fit's contents
// for it.
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/builtinViewColumns/miscRows.h"
#include "gui/builtinViewColumns/rowAccess.h"
#include "gui/display.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "gui/statsPane.h"

#include "morvast/config.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "morvast/utils/cycles.h"
#include "morvast/utils/stats.h"
#include "service/fit.h"
#include "service/market.h"

#include <wx/intl.h>
#include <wx/listctrl.h>

#include <nlohmann/json.hpp>

namespace altrix::gui::columns {

namespace {

// The figures are passed by position, so their order has to follow the field order of MiscRepairs:
// shield, armor, hull, capacitor.
MiscRepairs repairs(const morvast::utils::RRTypes& rr) { return {rr.shield, rr.armor, rr.hull, rr.capacitor}; }

// Any fit content with an item: attributes and the item's group, category and effects.
class CarrierSource : public MiscSource {
public:
    // The pointer is borrowed and may be null; hasItem reports that case.
    explicit CarrierSource(const morvast::EffectCarrier* carrier) : carrier_(carrier) {}
    // This is the gate for the methods below, which dereference the carrier without testing it.
    // miscellaneaOf asks it before anything else and returns an empty cell when it is false.
    bool hasItem() const override { return carrier_ && carrier_->gameItem(); }
    std::string group() const override { return groupName(*carrier_->gameItem()); }
    std::string category() const override { return categoryName(*carrier_->gameItem()); }
    bool hasEffect(const std::string& effect) const override { return carrier_->gameItem()->effects().contains(effect); }
    double attr(const std::string& name) const override { return carrier_->getModifiedItemAttr(name); }
    // The type number arrives as a double because it is itself read from an item attribute. An
    // item that is not found gives an empty name.
    std::string itemName(double typeID) const override {
        auto item = service::Market::getInstance().getItem(typeID);
        return item ? item->name : std::string();
    }

private:
    const morvast::EffectCarrier* carrier_;
};

// A fitted (or projected) module, with its statistics; the ancillary rows also read the fit
// the view shows and whether the statistics pane shows effective hit points.
class ModuleSource : public CarrierSource {
public:
    ModuleSource(const morvast::Module& module, Display* view)
        : CarrierSource(module.isEmpty() ? nullptr : &module), module_(module), view_(view) {}
    std::optional<std::string> chargeGroup() const override {
        // nullopt marks a module without a charge, which is what lets miscellaneaOf skip the rows
        // chosen by charge.
        auto* charge = module_.chargeItem();
        if (!charge) return std::nullopt;
        return groupName(*charge);
    }
    double chargeAttr(const std::string& name) const override { return module_.getModifiedChargeAttr(name); }
    std::map<double, double> volleyTotals() const override {
        // The map keeps the moments in ascending order; doomsdayRow relies on that when it takes
        // the first and last key as the time span.
        std::map<double, double> totals;
        for (const auto& [moment, volley] : module_.getVolleyParameters(std::nullopt, nullptr, true))
            totals[moment] = volley.total();
        return totals;
    }
    std::optional<double> averageCycleTime() const override {
        auto cycles = module_.getCycleParameters();
        if (!cycles) return std::nullopt;
        return cycles->averageTime();
    }
    double spoolSeconds(const morvast::utils::SpoolOptions& options) const override {
        return module_.getSpoolData(options).second;
    }
    MiscRepairs remoteReps(const std::optional<morvast::utils::SpoolOptions>& options) const override {
        return repairs(module_.getRemoteReps(options, true));
    }
    double miningYield() const override { return module_.getMiningYPS(true); }
    double miningDrain() const override { return module_.getMiningDPS(true); }
    int numShots() const override { return module_.numShots(); }
    double rawCycleTime() const override { return module_.rawCycleTime(); }
    double hpBeforeReload() const override { return module_.hpBeforeReload(); }
    // Gives the factor from raw to effective hit points of one layer, or nullopt when raw figures
    // should stay. It needs the main frame with its statistics pane, a resistance panel set to
    // effective values, and a view that is a fit page with an active fit. A layer with 5000 raw
    // and 20000 effective hit points gives 4.
    std::optional<double> effectiveRatio(const std::string& layer) const override {
        MainFrame* frame = MainFrame::getInstanceIfAny();
        if (!frame || !frame->statsPane) return std::nullopt;
        auto panel = frame->statsPane->nameViewMap.find(ResistancesViewFull::name);
        if (panel == frame->statsPane->nameViewMap.end()) return std::nullopt;
        auto* resistances = dynamic_cast<ResistancesViewFull*>(panel->second);
        if (!resistances || !resistances->showEffective) return std::nullopt;
        // The fit is taken from the view that holds the row; in a view that is not a fit page the
        // figure stays raw.
        auto* page = dynamic_cast<FitPage*>(view_);
        if (!page || !page->getActiveFit()) return std::nullopt;
        auto fit = service::Fit::getInstance().getFit(page->getActiveFit());
        if (!fit) return std::nullopt;
        const double raw = fit->hp()[layer];
        // A layer without hit points has nothing to scale: take the raw figure.
        if (raw == 0) return 1.0;
        return fit->ehp().at(layer) / raw;
    }

private:
    // Held by reference, so the module has to outlive this object. miscellanea builds the source
    // as a temporary that lasts just for the call to miscellaneaOf.
    const morvast::Module& module_;
    Display* view_;
};

// Supplies the statistics of a drone stack. It overrides no charge, volley or spool method, so
// those answers come from the base classes.
class DroneSource : public CarrierSource {
public:
    explicit DroneSource(const morvast::Drone& drone) : CarrierSource(&drone), drone_(drone) {}
    std::optional<double> averageCycleTime() const override {
        auto cycles = drone_.getCycleParameters();
        if (!cycles) return std::nullopt;
        return cycles->averageTime();
    }
    // The spool options are ignored because the drone's repair figure is asked for without them.
    MiscRepairs remoteReps(const std::optional<morvast::utils::SpoolOptions>&) const override {
        return repairs(drone_.getRemoteReps(true));
    }
    double miningYield() const override { return drone_.getMiningYPS(true); }
    double miningDrain() const override { return drone_.getMiningDPS(true); }
    // Gives the number of drones in the stack, which logisticDroneRow uses to turn the stack's
    // repair into a figure per drone.
    int stackSize() const override { return drone_.amount; }

private:
    const morvast::Drone& drone_;
};

}  // namespace

// Wraps the row's content in a matching source and lets miscellaneaOf choose the figure. Both the
// cell text and the tooltip come from this one result, so they describe the same figure. Entries
// that are not a module, mode, drone or booster get empty text and no tooltip.
MiscCell miscellanea(const Entry& entry, Display* view) {
    const double spool = defaultSpoolFraction();
    if (auto* module = moduleOf(entry)) return miscellaneaOf(ModuleSource(*module, view), spool);
    if (auto* mode = modeOf(entry)) return miscellaneaOf(CarrierSource(mode), spool);
    if (auto* drone = entryAs<morvast::Drone>(entry)) return miscellaneaOf(DroneSource(*drone), spool);
    if (auto* booster = entryAs<morvast::Booster>(entry)) return miscellaneaOf(CarrierSource(booster), spool);
    return {std::string(), std::nullopt};
}

namespace {

class Miscellanea : public RegisteredColumn<Miscellanea> {
public:
    Miscellanea(Display* view, const std::optional<ColumnParams>& params) : RegisteredColumn(view) {
        // The fallback value here repeats the default declared in registerMiscColumn; the two have
        // to be changed together.
        if (columnBool(params, "showIcon", true)) {
            imageId = view ? view->imageIndex("column_misc", "gui") : -1;
            bitmapName = "column_misc";
            bitmapLocation = "gui";
            mask = wxLIST_MASK_IMAGE;
        }
        // This step has to follow the icon step because it reads the image index. If the icon was
        // requested but could not be found, the header shows the text instead, so that it is not
        // left blank.
        if (columnBool(params, "displayName", false) || imageId == -1) {
            columnText = wxGetTranslation("Misc data").utf8_string();
            // The flag is added to the mask, not assigned, so a column with both options on keeps
            // its image as well as its text.
            mask |= wxLIST_MASK_TEXT;
        }
    }
    static const std::string& columnName() { static const std::string n = "Miscellanea"; return n; }
    std::optional<std::string> getText(const Entry& entry) override { return miscellanea(entry, fittingView).first; }
    std::optional<std::string> getToolTip(const Entry& entry) override { return miscellanea(entry, fittingView).second; }
};

}  // namespace

void registerMiscColumn() {
    // Declares the two switches the constructor reads, with their types and defaults. The names
    // must match the strings passed to columnBool.
    Miscellanea::registerClass({{"displayName", ColumnParamDecl::Type::Bool, false},
                                {"showIcon", ColumnParamDecl::Type::Bool, true}});
}

}  // namespace altrix::gui::columns
