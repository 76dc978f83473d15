#include "gui/builtinAdditionPanes/additionViews.h"

#include "gui/utils/numberFormatter.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "service/fit.h"
#include "service/settings.h"

#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace altrix::gui {

std::optional<std::string> additionsCountText(int option, std::optional<double> activeCount, double allCount,
                                              bool formatted) {
    if (option != 1 && option != 2) return std::nullopt;
    const double count = option == 1 && activeCount ? *activeCount : allCount;
    if (count == 0) return std::nullopt;
    const std::string text =
        formatted ? formatAmount(count, 2, 0, 3) : std::to_string(static_cast<long long>(count));
    return " (" + text + ")";
}

int additionsLabelsOption() {
    try {
        auto value = service::Fit::getInstance().serviceFittingOptions()->get("additionsLabels");
        if (value.is_number_integer()) return value.get<int>();
        if (value.is_number()) return static_cast<int>(value.get<double>());
    } catch (const std::exception&) {
    }
    return 1;
}

// ---------------------------------------------------------------- list pages

AdditionListView::AdditionListView(wxWindow* parent, const std::vector<std::string>& columns)
    : Display(parent, columns, wxDefaultSize, wxBORDER_NONE) {}

void AdditionListView::showFit(const std::shared_ptr<morvast::Fit>& fit) {
    fit_ = fit;
    rows_ = fit_ ? entriesOf(*fit_) : std::vector<Entry>();
    update(&rows_);
}

std::optional<std::string> AdditionListView::getTabExtraText() const {
    if (!fit_) return std::nullopt;
    auto [active, all] = counts(*fit_);
    return additionsCountText(additionsLabelsOption(), active, all);
}

namespace {

template <class List>
std::vector<Entry> pointers(const List& list) {
    std::vector<Entry> out;
    for (const auto& item : list)
        if (item) out.emplace_back(item.get());
    return out;
}

}  // namespace

DroneView::DroneView(wxWindow* parent)
    : AdditionListView(parent, {"State", "Base Icon", "Base Name", "attr:droneBandwidthUsed", "Max Range"}) {}
std::vector<Entry> DroneView::entriesOf(morvast::Fit& fit) const { return pointers(fit.drones); }
std::pair<double, double> DroneView::counts(morvast::Fit& fit) const {
    double active = 0, all = 0;
    for (const auto& d : fit.drones) {
        active += d->amountActive;
        all += d->amount;
    }
    return {active, all};
}

FighterView::FighterView(wxWindow* parent) : AdditionListView(parent, {"State", "Base Icon", "Base Name", "Max Range"}) {}
std::vector<Entry> FighterView::entriesOf(morvast::Fit& fit) const { return pointers(fit.fighters); }
std::pair<double, double> FighterView::counts(morvast::Fit& fit) const {
    double active = 0;
    for (const auto& f : fit.fighters) active += f->active ? 1 : 0;
    return {active, static_cast<double>(fit.fighters.size())};
}

CargoView::CargoView(wxWindow* parent) : AdditionListView(parent, {"Base Icon", "Base Name"}) {}
std::vector<Entry> CargoView::entriesOf(morvast::Fit& fit) const { return pointers(fit.cargo); }
std::pair<double, double> CargoView::counts(morvast::Fit& fit) const {
    const auto n = static_cast<double>(fit.cargo.size());
    return {n, n};
}

ImplantView::ImplantView(wxWindow* parent) : AdditionListView(parent, {"State", "attr:implantness", "Base Name"}) {}
std::vector<Entry> ImplantView::entriesOf(morvast::Fit& fit) const { return pointers(fit.appliedImplants()); }
std::pair<double, double> ImplantView::counts(morvast::Fit& fit) const {
    double active = 0;
    const auto& implants = fit.appliedImplants();
    for (const auto& i : implants) active += i->active ? 1 : 0;
    return {active, static_cast<double>(implants.size())};
}

BoosterView::BoosterView(wxWindow* parent) : AdditionListView(parent, {"State", "attr:boosterness", "Base Name"}) {}
std::vector<Entry> BoosterView::entriesOf(morvast::Fit& fit) const { return pointers(fit.boosters); }
std::pair<double, double> BoosterView::counts(morvast::Fit& fit) const {
    double active = 0;
    for (const auto& b : fit.boosters) active += b->active ? 1 : 0;
    return {active, static_cast<double>(fit.boosters.size())};
}

ProjectedView::ProjectedView(wxWindow* parent) : AdditionListView(parent, {"State", "Base Icon", "Base Name"}) {}
std::vector<Entry> ProjectedView::entriesOf(morvast::Fit& fit) const {
    std::vector<Entry> out;
    for (const auto& f : fit.projectedFits()) out.emplace_back(f.get());
    for (auto e : pointers(fit.projectedModules)) out.push_back(std::move(e));
    for (auto e : pointers(fit.projectedDrones)) out.push_back(std::move(e));
    for (auto e : pointers(fit.projectedFighters)) out.push_back(std::move(e));
    return out;
}
std::pair<double, double> ProjectedView::counts(morvast::Fit& fit) const {
    double active = 0, all = 0;
    for (const auto& f : fit.projectedFits()) {
        ++all;
        if (auto* link = fit.ID ? f->getProjectionInfo(*fit.ID) : nullptr; link && link->active) ++active;
    }
    for (const auto& m : fit.projectedModules) {
        ++all;
        if (m->state() > morvast::FittingModuleState::OFFLINE) ++active;
    }
    for (const auto& d : fit.projectedDrones) {
        ++all;
        if (d->amountActive > 0) ++active;
    }
    for (const auto& f : fit.projectedFighters) {
        ++all;
        if (f->active) ++active;
    }
    return {active, all};
}

CommandView::CommandView(wxWindow* parent) : AdditionListView(parent, {"State", "Base Name"}) {}
std::vector<Entry> CommandView::entriesOf(morvast::Fit& fit) const {
    std::vector<Entry> out;
    for (const auto& f : fit.commandFits()) out.emplace_back(f.get());
    return out;
}
std::pair<double, double> CommandView::counts(morvast::Fit& fit) const {
    double active = 0, all = 0;
    for (const auto& f : fit.commandFits()) {
        ++all;
        if (auto* link = fit.ID ? f->getCommandInfo(*fit.ID) : nullptr; link && link->active) ++active;
    }
    return {active, all};
}

// ---------------------------------------------------------------- notes

NotesView::NotesView(wxWindow* parent) : wxPanel(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    editNotes_ = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_MULTILINE | wxTE_READONLY);
    sizer->Add(editNotes_, 1, wxEXPAND);
    SetSizer(sizer);
}

void NotesView::showFit(const std::shared_ptr<morvast::Fit>& fit) {
    hasFit_ = fit != nullptr;
    editNotes_->ChangeValue(fit && fit->notes ? wxString::FromUTF8(*fit->notes) : wxString());
}

std::string NotesView::text() const { return editNotes_->GetValue().utf8_string(); }

std::optional<std::string> NotesView::getTabExtraText() const {
    if (!hasFit_) return std::nullopt;
    const double length = static_cast<double>(editNotes_->GetValue().length());
    return additionsCountText(additionsLabelsOption(), length, length, true);
}

}  // namespace altrix::gui
