#include "gui/builtinContextMenus/implantSetMenus.h"

#include "gui/contextMenu.h"
#include "morvast/saveddata/implantSet.h"
#include "service/implantSet.h"
#include "utils/logging.h"

#include <wx/menu.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <stdexcept>
#include <spdlog/spdlog.h>

namespace altrix::gui {

int gradeRank(const std::string& grade) {
    static const std::array<std::string, 3> order{"low-grade", "mid-grade", "high-grade"};
    std::string lower = grade;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    const auto at = std::find(order.begin(), order.end(), lower);
    return static_cast<int>(at - order.begin());
}

std::vector<ImplantSetMenuEntry> implantSetMenuPlan(const service::PrecalcedImplantSets::Structured& gameSets,
                                                    const std::vector<std::shared_ptr<morvast::ImplantSet>>& savedSets) {
    using Kind = ImplantSetMenuEntry::Kind;
    std::vector<ImplantSetMenuEntry> plan;
    auto sets = gameSets;
    std::sort(sets.begin(), sets.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, grades] : sets) {
        if (grades.empty()) continue;
        if (grades.size() == 1) {
            plan.push_back({Kind::GameSet, name, grades.front().second, nullptr, {}});
            continue;
        }
        auto ordered = grades;
        std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
            const std::string an = a.first.value_or(""), bn = b.first.value_or("");
            const int ar = gradeRank(an), br = gradeRank(bn);
            return ar != br ? ar < br : an < bn;
        });
        ImplantSetMenuEntry parent{Kind::Parent, name, {}, nullptr, {}};
        for (const auto& [grade, implants] : ordered)
            parent.children.push_back({Kind::GameSet, grade.value_or(""), implants, nullptr, {}});
        plan.push_back(std::move(parent));
    }
    std::vector<std::shared_ptr<morvast::ImplantSet>> saved;
    for (const auto& set : savedSets)
        if (set) saved.push_back(set);
    if (!plan.empty() && !saved.empty()) plan.push_back({});
    if (!saved.empty()) {
        std::sort(saved.begin(), saved.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
        ImplantSetMenuEntry parent{Kind::Parent, "Saved Sets", {}, nullptr, {}};
        for (const auto& set : saved) parent.children.push_back({Kind::SavedSet, set->name, {}, set, {}});
        plan.push_back(std::move(parent));
    }
    return plan;
}

namespace {

class ImplantSetApply : public ContextMenuUnconditional {
public:
    bool display(wxWindow* callingWindow, const std::string& srcContext) override {
        if (srcContext != "implantItemMisc" && srcContext != "implantEditor") return false;
        // Only a list that takes a whole set offers it.
        if (!dynamic_cast<ImplantSetReceiver*>(callingWindow)) return false;
        plan_ = implantSetMenuPlan(service::PrecalcedImplantSets::getStructuredSets(),
                                   service::ImplantSets::getImplantSetList());
        return !plan_.empty();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {_("Apply Implant Set").utf8_string()};
    }
    wxMenu* getSubMenu(wxWindow* callingWindow, const std::string&, wxMenu*, int, wxMenuItem*) override {
        callingWindow_ = callingWindow;
        chosen_.clear();
        return build(plan_);
    }

private:
    wxMenu* build(const std::vector<ImplantSetMenuEntry>& entries) {
        auto* menu = new wxMenu();
        for (const auto& entry : entries) {
            using Kind = ImplantSetMenuEntry::Kind;
            if (entry.kind == Kind::Separator) {
                menu->AppendSeparator();
                continue;
            }
            const int id = ContextMenu::nextID();
            const wxString label = wxString::FromUTF8(escapeMenuLabel(entry.label));
            if (entry.kind == Kind::Parent) {
                menu->Append(id, label, build(entry.children));
                continue;
            }
            menu->Append(id, label);
            chosen_[id] = &entry;
        }
        menu->Bind(wxEVT_MENU, [this](wxCommandEvent& event) {
            const auto it = chosen_.find(event.GetId());
            if (it == chosen_.end()) {
                event.Skip();
                return;
            }
            apply(*it->second);
        });
        return menu;
    }

    void apply(const ImplantSetMenuEntry& entry) {
        std::vector<std::shared_ptr<morvast::Implant>> implants;
        if (entry.kind == ImplantSetMenuEntry::Kind::SavedSet) {
            implants = entry.saved->implants();
        } else {
            try {
                implants = service::PrecalcedImplantSets::stringToImplants(entry.implants);
            } catch (const std::invalid_argument& error) {
                logging::get("altrix.gui.implantSetMenus")->warn("implant set {}: {}", entry.label, error.what());
                return;
            }
        }
        if (auto* receiver = dynamic_cast<ImplantSetReceiver*>(callingWindow_)) receiver->addImplants(implants);
    }

    std::vector<ImplantSetMenuEntry> plan_;
    std::map<int, const ImplantSetMenuEntry*> chosen_;
    wxWindow* callingWindow_ = nullptr;
};

}  // namespace

void registerImplantSetMenus() {
    ContextMenu::registerMenu("ImplantSetApply", [] { return std::make_unique<ImplantSetApply>(); });
}

}  // namespace altrix::gui
