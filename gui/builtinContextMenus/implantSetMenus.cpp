/*
 * Offers two menu entries: one hands a whole implant set to the list the menu was opened from, the
 * other keeps a fit's applied implants as a new saved set. For the first, the game's and the
 * user's sets are planned as a tree of entries, the tree is turned into nested menus, and a
 * clicked id leads back to its entry and from there to implants. The id map points into the tree,
 * so display() must come before getSubMenu(), and the tree must not change while the menu is in
 * use. The second copies the implants in display() and asks for a name later, from a queued call.
 */
#include "gui/builtinContextMenus/implantSetMenus.h"

#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/contextMenu.h"
#include "gui/implantSetEditor.h"
#include "gui/mainFrame.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/implantSet.h"
#include "service/implantSet.h"
#include "utils/logging.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <stdexcept>
#include <spdlog/spdlog.h>

namespace altrix::gui {

// The rank is the position in the fixed order: "Mid-Grade" gives 1, while an unknown or empty name
// gives 3, the end of the array, and so sorts last.
int gradeRank(const std::string& grade) {
    static const std::array<std::string, 3> order{"low-grade", "mid-grade", "high-grade"};
    std::string lower = grade;
    // std::tolower() is undefined for negative values, so bytes above 127 have to arrive as
    // unsigned char.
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
        // Skipping sets without grades also keeps the front() call below valid.
        if (grades.empty()) continue;
        if (grades.size() == 1) {
            plan.push_back({Kind::GameSet, name, grades.front().second, nullptr, {}});
            continue;
        }
        auto ordered = grades;
        // Unknown grades all rank 3 and fall back to name order. A missing grade counts as an
        // empty name, so it comes before the other unknown ones.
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
    // Null pointers are dropped here because the sort and the labels below read the name of each
    // set.
    std::vector<std::shared_ptr<morvast::ImplantSet>> saved;
    for (const auto& set : savedSets)
        if (set) saved.push_back(set);
    // A default-constructed entry is a separator.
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

// Keeps the planned tree between display() and the click, and resolves a set to implants only when
// it is chosen.
class ImplantSetApply : public ContextMenuUnconditional {
public:
    bool display(wxWindow* callingWindow, const std::string& srcContext) override {
        if (srcContext != "implantItemMisc" && srcContext != "implantEditor") return false;
        // Only a list that takes a whole set offers it; the fit's implant list only with a fit.
        if (!dynamic_cast<ImplantSetReceiver*>(callingWindow)) return false;
        if (srcContext == "implantItemMisc" && !itemMenus::activeFit()) return false;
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
    // Calls itself for the children of a parent entry. All levels share one id map but bind their
    // own handler, and an id that is not in the map is skipped so that other handlers can still
    // see it.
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
            // The address is that of an element of plan_ or of its nested children, so the entries
            // must be passed by reference all the way down.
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

    // Saved sets already hold implant objects, while game sets are text that is parsed now. Text
    // that is refused as invalid is logged and nothing is applied.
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

    // Owns the entries that chosen_ points to; display() replaces it, and getSubMenu() clears the
    // map before filling it again.
    std::vector<ImplantSetMenuEntry> plan_;
    std::map<int, const ImplantSetMenuEntry*> chosen_;
    wxWindow* callingWindow_ = nullptr;
};

// The name of a new implant set.
class NameDialog : public wxDialog {
public:
    NameDialog(wxWindow* parent, const wxString& value) : wxDialog(parent, wxID_ANY, _("New Implant Set")) {
        input = menuSupport::layOutOneField(*this, _("Enter a name for your new Implant Set:"), value);
        input->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { EndModal(wxID_OK); });
        menuSupport::finishOneField(*this, *input);
    }
    wxTextCtrl* input = nullptr;
};

// The applied implants of the active fit as a new saved set, named by the user.
class ImplantSetSave : public ContextMenuUnconditional {
public:
    // Clears the list before filling it, so implants of an earlier fit cannot linger. Without a
    // fit or without applied implants the entry is not shown.
    bool display(wxWindow*, const std::string& srcContext) override {
        if (srcContext != "implantItemMisc" && srcContext != "implantItemMiscChar") return false;
        auto fit = menuSupport::fitOf(itemMenus::activeFit());
        implants_.clear();
        if (fit)
            for (const auto& implant : fit->appliedImplants()) implants_.push_back(implant);
        return !implants_.empty();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {_("Save as New Implant Set").utf8_string()};
    }
    // The queued call takes its own copy of the list and nothing else of this object, so it does
    // not depend on the menu item still existing.
    void activate(wxWindow*, const ContextPair&, int) override {
        // The dialog runs once the popup has let the keys go.
        wxTheApp->CallAfter([implants = implants_] {
            MainFrame* frame = MainFrame::getInstanceIfAny();
            NameDialog dialog(frame, wxString());
            if (dialog.ShowModal() != wxID_OK) return;
            const auto name = implantSetName(dialog.input->GetLineText(0).utf8_string());
            if (name.empty()) return;
            ImplantSetEditor::openOne(frame, ImplantSetToAdd{{name, implants}});
        });
    }

private:
    std::vector<std::shared_ptr<morvast::Implant>> implants_;
};

}  // namespace

// Keeps the first line without surrounding blanks: from "  Alpha \nBeta" the line is "  Alpha ",
// first is 2, the last kept character is at 6, and 5 characters remain. A blank line gives an
// empty name, on which the save entry stops.
std::string implantSetName(const std::string& text) {
    const std::string line = text.substr(0, text.find('\n'));
    const auto first = line.find_first_not_of(" \t\r\f\v");
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t\r\f\v") - first + 1);
}

void registerImplantSetMenus() {
    ContextMenu::registerMenu("ImplantSetApply", [] { return std::make_unique<ImplantSetApply>(); });
}
void registerImplantSetSave() {
    ContextMenu::registerMenu("ImplantSetSave", [] { return std::make_unique<ImplantSetSave>(); });
}

}  // namespace altrix::gui
