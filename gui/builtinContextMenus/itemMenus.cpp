/*
 * Provides the context menu entries that change objects of the active fit: loading charges,
 * removing, setting amounts, splitting drone stacks and swapping to a variation. In display() an
 * entry decides whether it applies and may store the click for later; a click then becomes list
 * positions, item IDs or objects, which go into a command passed to submit(). Objects are matched
 * to the fit's lists by identity, so one that has left its list drops out of the positions. The
 * active fit, the modifier keys and the amount dialog are reached through replaceable function
 * variables that the entries share. Amount dialogs wait until the popup has closed.
 */
#include "gui/builtinContextMenus/itemMenus.h"

#include "gui/bitmapLoader.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/contextMenu.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/cargo.h"
#include "gui/fitCommands/gui/drones.h"
#include "gui/fitCommands/gui/fighters.h"
#include "gui/fitCommands/gui/fitLinks.h"
#include "gui/fitCommands/gui/implantsBoosters.h"
#include "gui/fitCommands/gui/localModuleBulk.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/fitCommands/gui/projectedItems.h"
#include "gui/fitCommands/helpers.h"
#include "gui/graphLists.h"
#include "gui/mainFrame.h"
#include "gui/textUndo.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/module.h"
#include "service/ammo.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/settings.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <string_view>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/app.h>
#include <wx/utils.h>

namespace altrix::gui::itemMenus {

using menuSupport::trFormat;

// Gives no value when there is no main frame as well as when the frame has no active fit, so
// callers need a single check.
std::function<std::optional<int>()> activeFit = []() -> std::optional<int> {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    return frame ? frame->getActiveFit() : std::nullopt;
};
// The modifiers are compared for equality, so Alt alone or Ctrl alone counts, but Ctrl with Shift
// does not. The keys are read at the moment of the call, which is why this has to be asked while
// handling the click and not after a dialog.
std::function<bool()> similarHeld = [] {
    const int modifiers = wxGetMouseState().GetModifiers();
    return modifiers == wxMOD_ALT || modifiers == wxMOD_CONTROL;
};

// Keeps the digits and points of the first line and reads what stands before the first point:
// "1,200 pcs" gives 1200 and "3.7" gives 3. Text without a digit or point gives no value, which
// callers treat like a cancelled dialog.
std::optional<int> readAmount(const std::string& answer) {
    const auto firstLine = answer.substr(0, answer.find('\n'));
    if (firstLine.find_first_not_of(" \t\r") == std::string::npos) return std::nullopt;
    std::string kept;
    for (char c : firstLine)
        if ((c >= '0' && c <= '9') || c == '.') kept += c;
    const auto whole = kept.substr(0, kept.find('.'));
    // Nothing before the point still counts as a number when a point was kept, so ".5" gives 0,
    // while "abc" keeps nothing and gives no value.
    if (whole.empty()) return kept.empty() ? std::nullopt : std::optional<int>(0);
    // Only digits are left at this point, so the conversion can fail only for a number too large
    // for int.
    try {
        return std::stoi(whole);
    } catch (const std::exception&) {
        return std::nullopt;  // more digits than a number of items can have
    }
}

// Returns the raw text on OK and no value on cancel. The key filter covers typing only, so pasted
// text may hold other characters, and it is left to readAmount() to sort them out.
std::function<std::optional<std::string>(const AmountQuestion&)> askAmount = [](const AmountQuestion& question) {
    MainFrame* frame = MainFrame::getInstanceIfAny();
    wxDialog dialog(frame, wxID_ANY, wxString::FromUTF8(question.title));
    auto* input = menuSupport::layOutOneField(dialog, wxString::FromUTF8(question.label), std::to_string(question.initial));
    // The field edits as every text field does: its own undo history (Ctrl+Z, Ctrl+Y), and the
    // keys held with Ctrl (select all, cut, copy, paste), the control characters (Backspace,
    // Return, Tab), Delete and every special key pass, as do digits; other characters are dropped.
    TextUndo::attach(input);
    // Skip() lets a key through to the field, and a key that is not skipped is swallowed. The
    // letter a (97) lies between the space and Delete and matches no condition, so it is dropped;
    // so is a typed point (46).
    input->Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key >= '0' && key <= '9') || key < ' ' || key == WXK_DELETE || key >= WXK_START || event.ControlDown() ||
            event.RawControlDown())
            event.Skip();
    });
    // Capturing the dialog by reference works because it lives on this function's stack until
    // ShowModal() has returned.
    input->Bind(wxEVT_TEXT_ENTER, [&dialog](wxCommandEvent&) { dialog.EndModal(wxID_OK); });
    menuSupport::finishOneField(dialog, *input);
    // Both returns spell out the same type because a lambda without a declared return type may not
    // mix nullopt and an optional.
    if (dialog.ShowModal() != wxID_OK) return std::optional<std::string>();
    return std::optional<std::string>(input->GetLineText(0).utf8_string());
};

namespace {

using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;
using FitPtr = std::shared_ptr<morvast::Fit>;
// Passed as the amount to remove when a stack has to go completely, whatever its size.
constexpr int kWhole = std::numeric_limits<int>::max();

using menuSupport::fitOf;
using menuSupport::objectAs;
using menuSupport::oneOf;
using menuSupport::submit;

// The clicked object is no empty slot.
bool isFilled(const MenuObject& object) {
    if (!object.has_value()) return false;
    // Only a module can stand for an empty slot; other kinds of object count as filled.
    if (auto* module = objectAs<morvast::Module>(object)) return !module->isEmpty();
    return true;
}

// The item an object of a fit stands for (none for fits and unknown objects).
ItemPtr itemOf(const MenuObject& object) {
    if (auto* module = objectAs<morvast::Module>(object)) return module->isEmpty() ? nullptr : module->item();
    if (auto* drone = objectAs<morvast::Drone>(object)) return drone->item();
    if (auto* fighter = objectAs<morvast::Fighter>(object)) return fighter->item();
    if (auto* implant = objectAs<morvast::Implant>(object)) return implant->item();
    if (auto* booster = objectAs<morvast::Booster>(object)) return booster->item();
    if (auto* cargo = objectAs<morvast::Cargo>(object)) return cargo->item();
    return nullptr;
}

// Positions in `list` of the objects of kind T among `objects`, in the objects' order;
// objects not in the list are skipped (comparison by identity, without touching them).
template <class T, class List>
std::vector<int> positionsIn(const List& list, const std::vector<MenuObject>& objects) {
    // The result follows the selection and not the list: objects chosen at places 4 and 1 give {4,
    // 1}.
    std::vector<int> positions;
    for (const auto& object : objects)
        if (auto* o = objectAs<T>(object))
            if (auto index = list.indexOf(o)) positions.push_back(static_cast<int>(*index));
    return positions;
}

// The helpers that look for similar objects take a plain vector. The copy keeps the order, so an
// index into it is also a position in the list.
template <class List>
auto asVector(const List& list) {
    return std::vector<typename List::Ptr>(list.begin(), list.end());
}

// ---------------------------------------------------------------- charges

class ChangeModuleAmmo : public ContextMenuCombined {
public:
    // Stores the fit, module, selection, source and loadable charges of this click. getSubMenu()
    // and chooseCharge() work from these members, so they need a display() that returned true
    // before them. A module that takes no charges gets no entry.
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem,
                 const std::vector<MenuObject>& sel) override {
        if (source != "fittingModule" && source != "projectedModule") return false;
        fitID_ = activeFit();
        auto* module = objectAs<morvast::Module>(mainItem);
        if (!fitID_ || !module || module->isEmpty()) return false;
        module_ = module;
        selection_ = sel;
        source_ = source;
        charges_ = chargesOf(module);
        return !charges_.empty();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&,
                                     const std::vector<MenuObject>&) override {
        return {translated("Charge")};
    }
    // Lays the charges out according to the kind the ammo service reports: by range for turrets,
    // by damage type for missiles, by ore group for miners, and as a flat list for anything else.
    // Each charge entry is recorded under its id, and that record is what a click is resolved
    // with.
    wxMenu* getSubMenu(wxWindow*, const std::string&, const MenuObject&, const std::vector<MenuObject>&, wxMenu*, int,
                       wxMenuItem*) override {
        // Ids of an earlier menu must not stay behind, or they could still select a charge.
        chargeByID_.clear();
        auto* menu = new wxMenu();
        // A click that comes after this item is gone passes on.
        const auto alive = menuSupport::aliveGuard(*this);
        const auto structured = service::Ammo::getModuleStructuredAmmo(*module_, charges_);
        // Headings are disabled and never enter chargeByID_, so they cannot be chosen.
        auto heading = [](wxMenu* m, const std::string& text) {
            m->Append(ContextMenu::nextID(), wxString::FromUTF8("\u2500 " + text + " \u2500"))->Enable(false);
        };
        // A null charge makes the "Empty" entry. It is stored as null too, which chooseCharge()
        // reads as a request to unload.
        auto chargeEntry = [this](wxMenu* m, const ItemPtr& charge) {
            const int id = ContextMenu::nextID();
            m->Append(id, wxString::FromUTF8(escapeMenuLabel(charge ? charge->name : translated("Empty"))));
            chargeByID_[id] = charge;
        };
        // `image`: the interface image the entry shows, when there is one of that name.
        auto submenuEntry = [&](wxMenu* parent, const std::string& label, const std::string& image = {}) {
            auto* sub = new wxMenu();
            // Each submenu binds the handler for its own entries. The guard is captured by copy
            // because the handler outlives this function, and it is asked before any member is
            // touched.
            sub->Bind(wxEVT_MENU, [this, alive](wxCommandEvent& event) {
                if (alive()) choose(event);
                else event.Skip();
            });
            // The item is built by hand instead of through Append() with a label, because its
            // bitmap has to be set before it joins the menu. When no image of that name can be
            // loaded, the entry stays text only.
            auto* entry = new wxMenuItem(parent, ContextMenu::nextID(), wxString::FromUTF8(escapeMenuLabel(label)),
                                         wxString(), wxITEM_NORMAL, sub);
            if (!image.empty())
                if (const wxBitmap bitmap = BitmapLoader::getBitmap(image, "gui"); bitmap.IsOk()) entry->SetBitmap(bitmap);
            parent->Append(entry);
            return sub;
        };
        if (structured.kind == "ddTurret") {
            // This heading and "Short Range" only name the two ends of the list. The order between
            // them is the one the service delivers, as is the order from less to more damage
            // inside a submenu.
            heading(menu, translated("Long Range"));
            for (const auto& [key, group] : structured.groups) {
                if (group.empty()) continue;
                // A group of one charge is placed directly in the menu, since a submenu would only
                // add a step.
                if (group.size() == 1) {
                    chargeEntry(menu, group.front());
                    continue;
                }
                // The submenu takes the name of its first charge, which is why empty groups are
                // skipped above.
                auto* sub = submenuEntry(menu, group.front()->name);
                heading(sub, translated("Less Damage"));
                for (const auto& charge : group) chargeEntry(sub, charge);
                heading(sub, translated("More Damage"));
            }
            heading(menu, translated("Short Range"));
        } else if (structured.kind == "ddMissile") {
            static const std::map<std::string, std::string> kDamage{
                {"em", "EM"}, {"thermal", "Thermal"}, {"explosive", "Explosive"}, {"kinetic", "Kinetic"}, {"mixed", "Mixed"}};
            for (const auto& [key, group] : structured.groups) {
                // A key that is missing from the table is shown as it is. The image name is built
                // from the same key, so "em" looks for "em_small".
                auto label = kDamage.count(key) ? translated(kDamage.at(key).c_str()) : key;
                auto* sub = submenuEntry(menu, label, key + "_small");
                heading(sub, translated("Less Damage"));
                for (const auto& charge : group) chargeEntry(sub, charge);
                heading(sub, translated("More Damage"));
            }
        } else if (structured.kind == "miner") {
            static const std::array<std::pair<const char*, const char*>, 13> kOre{{
                {"a1", "Asteroid Simple"}, {"a2", "Asteroid Coherent"}, {"a3", "Asteroid Variegated"},
                {"a4", "Asteroid Complex"}, {"a5", "Asteroid Abyssal"}, {"a6", "Asteroid Mercoxit"},
                {"r4", "Moon Ubiquitous"}, {"r8", "Moon Common"}, {"r16", "Moon Uncommon"}, {"r32", "Moon Rare"},
                {"r64", "Moon Exceptional"}, {"err", "Erratic"}, {"misc", "Misc"}}};
            // The table is the outer loop, so the groups appear in the table's order and not in
            // the service's: "a1" comes before "misc" even if it was delivered after it. A group
            // whose key is not in the table is not shown, so a new key needs a row here.
            for (const auto& [key, label] : kOre)
                for (const auto& [groupKey, group] : structured.groups) {
                    if (groupKey != key || group.empty()) continue;
                    if (group.size() == 1) {
                        chargeEntry(menu, group.front());
                        continue;
                    }
                    auto* sub = submenuEntry(menu, translated(label));
                    for (const auto& charge : group) chargeEntry(sub, charge);
                }
        } else {
            for (const auto& [key, group] : structured.groups)
                for (const auto& charge : group) chargeEntry(menu, charge);
        }
        // Unloading is offered last in every layout.
        chargeEntry(menu, nullptr);
        menu->Bind(wxEVT_MENU, [this, alive](wxCommandEvent& event) {
            if (alive()) choose(event);
            else event.Skip();
        });
        return menu;
    }

    // Loads the charge of the entry `id` (null: unloads); false when `id` is no charge entry.
    bool chooseCharge(int id) {
        auto it = chargeByID_.find(id);
        // An id that is not in the map is the only case reported as false, and choose() then
        // passes the event on. The later exits return true even when nothing is loaded, because
        // the click did belong to this menu.
        if (it == chargeByID_.end()) return false;
        // The menu acts only on the fit it was opened for, while the module is still in it.
        if (activeFit() != fitID_) return true;
        auto fit = fitOf(fitID_);
        if (!fit) return true;
        const bool projected = source_ == "projectedModule";
        // Positions are valid only for the list they were taken from, so the list and the command
        // below are both picked by the same flag.
        const auto positions = projected ? positionsToLoad(fit->projectedModules) : positionsToLoad(fit->modules);
        if (!positions) return true;
        const std::optional<int> chargeID = it->second ? std::optional<int>(it->second->ID) : std::nullopt;
        if (projected)
            submit(*fitID_, std::make_unique<fitCommands::GuiChangeProjectedModuleChargesCommand>(*fitID_, *positions, chargeID));
        else
            submit(*fitID_, std::make_unique<fitCommands::GuiChangeLocalModuleChargesCommand>(*fitID_, *positions, chargeID));
        return true;
    }
    const std::map<int, ItemPtr>& chargeEntries() const { return chargeByID_; }

private:
    // The modules of the list the charge goes into; none when the clicked module left it.
    template <class List>
    std::optional<std::vector<int>> positionsToLoad(const List& list) {
        // module_ may point to an object that is gone, so it has to be found in the list by
        // identity before it is dereferenced below.
        if (!list.contains(module_)) return std::nullopt;
        // The modifier reverses the setting: with it off, holding Alt loads all similar modules;
        // with it on, holding Alt limits the change to the selection.
        bool all = service::Fit::getInstance().serviceFittingOptions()->get("ammoChangeAll").get<bool>();
        if (similarHeld()) all = !all;
        const auto mods = asVector(list);
        // Here the whole list is searched and the selection plays no part.
        if (all) return fitCommands::getSimilarModPositions(mods, *module_);
        // A selected module joins in only if every charge it takes is also among those of the
        // clicked one. With 1, 2 and 3 for the clicked module, one that takes 1 and 2 is loaded,
        // and one that takes 2 and 4 is left alone.
        std::vector<int> ownIDs;
        for (const auto& c : charges_) ownIDs.push_back(c->ID);
        std::vector<int> positions;
        for (std::size_t i = 0; i < mods.size(); ++i) {
            auto* m = mods[i].get();
            if (m != module_ && !containsMenuObject(selection_, MenuObject(m))) continue;
            bool subset = true;
            // The clicked module skips the test because ownIDs was made from its own charges.
            if (m != module_)
                for (const auto& c : service::Ammo::getModuleFlatAmmo(m))
                    if (std::find(ownIDs.begin(), ownIDs.end(), c->ID) == ownIDs.end()) subset = false;
            if (subset) positions.push_back(static_cast<int>(i));
        }
        return positions;
    }

    void choose(wxCommandEvent& event) {
        if (!chooseCharge(event.GetId())) event.Skip();
    }
    // The module item's loadable charges, computed once per item for this menu.
    std::vector<ItemPtr> chargesOf(const morvast::Module* module) {
        return service::Ammo::getModuleFlatAmmo(module);
    }

    std::optional<int> fitID_;
    // Not owned. After the menu has been shown it serves as an identity to look up, and may be
    // read only once it was found in the fit.
    morvast::Module* module_ = nullptr;
    std::vector<MenuObject> selection_;
    std::string source_;
    std::vector<ItemPtr> charges_;
    // Menu id to charge, where null means unload. Filled by getSubMenu().
    std::map<int, ItemPtr> chargeByID_;
};

// ---------------------------------------------------------------- removal

class RemoveItem : public ContextMenuCombined {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem,
                 const std::vector<MenuObject>&) override {
        if (!oneOf(source, {"fittingModule", "droneItem", "implantItem", "boosterItem", "projectedModule", "cargoItem",
                            "projectedFit", "projectedDrone", "fighterItem", "projectedFighter", "commandFit",
                            "graphFitList", "graphTgtList"}))
            return false;
        // Kept for getText(), which is not told the source.
        source_ = source;
        return isFilled(mainItem);
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext, const MenuObject&,
                                     const std::vector<MenuObject>&) override {
        // These kinds are held as an amount in one row, and removing the row takes the whole
        // amount, so the label says "Stack".
        const bool stack = oneOf(source_, {"droneItem", "projectedDrone", "cargoItem", "projectedFit"});
        return {trFormat("Remove {}{}", {escapeMenuLabel(itemContext.value_or(translated("Item"))), stack ? translated(" Stack") : ""})};
    }
    void activate(wxWindow* callingWindow, const ContextPair& pair, const MenuObject& mainItem,
                  const std::vector<MenuObject>& sel, int) override {
        // The graph window's lists remove their own rows; no fit changes.
        if (oneOf(pair.source, {"graphFitList", "graphTgtList"})) {
            // The cast-like lookup may find no graph list behind the window, and then nothing
            // happens.
            if (auto* list = graphListOf(callingWindow)) list->removeMenuObjects(sel);
            return;
        }
        const auto fitID = activeFit();
        auto fit = fitOf(fitID);
        if (!fit) return;
        const std::string& source = pair.source;
        // Read once at the click. It replaces the selection for modules and fighters, local or
        // projected; the other kinds ignore it.
        const bool similar = similarHeld();
        using namespace fitCommands;
        if (source == "fittingModule") {
            auto* clicked = objectAs<morvast::Module>(mainItem);
            std::vector<int> positions;
            // With the modifier held, the modules similar to the clicked one are removed and the
            // selection is ignored. The list is asked first because the clicked module is
            // dereferenced right after.
            if (similar) {
                if (clicked && fit->modules.contains(clicked))
                    positions = getSimilarModPositions(asVector(fit->modules), *clicked);
            } else {
                positions = positionsIn<morvast::Module>(fit->modules, sel);
            }
            if (!positions.empty()) submit(*fitID, std::make_unique<GuiRemoveLocalModuleCommand>(*fitID, positions));
        } else if (source == "droneItem") {
            // Drones have no search for similar ones here. The selected stacks go completely,
            // which is what kWhole asks for.
            auto positions = positionsIn<morvast::Drone>(fit->drones, sel);
            if (!positions.empty())
                submit(*fitID, std::make_unique<GuiRemoveLocalDronesCommand>(*fitID, positions, kWhole));
        } else if (source == "fighterItem") {
            // Starts from the selection and replaces it when similar fighters are wanted. That
            // search returns objects and not positions, so the result is wrapped as menu objects
            // and takes the same way through positionsIn() as a selection does.
            std::vector<MenuObject> chosen = sel;
            auto* clicked = objectAs<morvast::Fighter>(mainItem);
            if (similar && clicked && fit->fighters.contains(clicked)) {
                chosen.clear();
                for (const auto& f : getSimilarFighters(asVector(fit->fighters), *clicked)) chosen.emplace_back(f.get());
            }
            auto positions = positionsIn<morvast::Fighter>(fit->fighters, chosen);
            if (!positions.empty()) submit(*fitID, std::make_unique<GuiRemoveLocalFightersCommand>(*fitID, positions));
        } else if (source == "implantItem") {
            auto positions = positionsIn<morvast::Implant>(fit->implants, sel);
            if (!positions.empty()) submit(*fitID, std::make_unique<GuiRemoveImplantsCommand>(*fitID, positions));
        } else if (source == "boosterItem") {
            auto positions = positionsIn<morvast::Booster>(fit->boosters, sel);
            if (!positions.empty()) submit(*fitID, std::make_unique<GuiRemoveBoostersCommand>(*fitID, positions));
        } else if (source == "cargoItem") {
            // The cargo command identifies its entries by item ID and not by position. The list is
            // asked before the item is read.
            std::vector<int> itemIDs;
            for (const auto& object : sel)
                if (auto* cargo = objectAs<morvast::Cargo>(object); cargo && fit->cargo.contains(cargo))
                    itemIDs.push_back(cargo->item()->ID);
            if (!itemIDs.empty()) submit(*fitID, std::make_unique<GuiRemoveCargosCommand>(*fitID, itemIDs));
        } else if (oneOf(source, {"projectedFit", "projectedModule", "projectedDrone", "projectedFighter"})) {
            // The four projected sources share one command that takes the objects themselves, so a
            // selection may mix kinds.
            std::vector<std::any> items;
            // The modifier matters only when a module or a fighter was clicked. For a projected
            // drone or fit, both tests fail and the selection is used as it is.
            if (auto* module = objectAs<morvast::Module>(mainItem); similar && module) {
                if (fit->projectedModules.contains(module))
                    for (int p : getSimilarModPositions(asVector(fit->projectedModules), *module))
                        items.emplace_back(fit->projectedModules[static_cast<std::size_t>(p)].get());
            } else if (auto* fighter = objectAs<morvast::Fighter>(mainItem); similar && fighter) {
                if (fit->projectedFighters.contains(fighter))
                    for (const auto& f : getSimilarFighters(asVector(fit->projectedFighters), *fighter))
                        items.emplace_back(f.get());
            } else {
                for (const auto& object : sel) items.push_back(object);
            }
            if (!items.empty())
                submit(*fitID, std::make_unique<GuiRemoveProjectedItemsCommand>(*fitID, items, kWhole));
        } else if (source == "commandFit") {
            // Command fits are named by their ID, so a fit without one is left out.
            std::vector<int> ids;
            for (const auto& object : sel)
                if (auto* f = objectAs<morvast::Fit>(object); f && f->ID) ids.push_back(*f->ID);
            if (!ids.empty()) submit(*fitID, std::make_unique<GuiRemoveCommandFitsCommand>(*fitID, ids));
        }
    }

private:
    std::string source_;
};

// ---------------------------------------------------------------- amounts and stacks

// The answer of the amount dialog read as a whole number; none when it was cancelled or empty.
std::optional<int> asked(const AmountQuestion& question) {
    auto answer = askAmount(question);
    // An answer of 0 is a value and not the same as none, so callers pass it on to their command.
    return answer ? readAmount(*answer) : std::nullopt;
}

// Runs `ask` once the popup menu has closed: a modal dialog opened from inside the menu's own
// click would run while the menu is still being taken down.
void afterMenu(std::function<void()> ask) {
    // Without an application object there is no event loop to run a queued call, so the question
    // is asked at once.
    if (wxTheApp) wxTheApp->CallAfter(std::move(ask));
    else ask();
}

// Sets a new amount for cargo, drones, fighters or a projected fit. Cargo applies one answer to
// all selected entries, while the other kinds change only the clicked object.
class ChangeItemAmount : public ContextMenuCombined {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem,
                 const std::vector<MenuObject>&) override {
        return oneOf(source, {"droneItem", "projectedDrone", "cargoItem", "projectedFit", "fighterItem",
                              "projectedFighter"}) &&
               mainItem.has_value();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject& mainItem, const std::vector<MenuObject>&) override {
        // The wording differs because for cargo the change covers the selection and not just the
        // clicked entry.
        if (objectAs<morvast::Cargo>(mainItem)) return {translated("Change Selection Quantity")};
        return {trFormat("Change {} Quantity", {escapeMenuLabel(itemContext.value_or(translated("Item")))})};
    }
    void activate(wxWindow*, const ContextPair& pair, const MenuObject& mainItem, const std::vector<MenuObject>& sel,
                  int) override {
        // The source, the object and the selection are copied into the queued call, and change()
        // is static, so nothing relies on this menu item by the time the dialog opens.
        afterMenu([source = pair.source, mainItem, sel] { change(source, mainItem, sel); });
    }

private:
    // The type of the clicked object picks the branch; the source only tells projected drones and
    // fighters from local ones. The active fit is asked again here because this runs after the
    // popup has closed.
    static void change(const std::string& source, const MenuObject& mainItem, const std::vector<MenuObject>& sel) {
        const auto fitID = activeFit();
        auto fit = fitOf(fitID);
        if (!fit) return;
        using namespace fitCommands;
        // Every object is looked up in the fit first: one that left it is neither read nor changed.
        if (auto* cargo = objectAs<morvast::Cargo>(mainItem)) {
            if (!fit->cargo.contains(cargo)) return;
            auto amount = asked({translated("Change Amount"), translated("New Amount:"), static_cast<int>(cargo->amount)});
            if (!amount) return;
            // The selection is matched against the cargo only after the answer, so entries that
            // went away while the dialog was open are left out.
            std::vector<int> itemIDs;
            for (const auto& object : sel)
                if (auto* c = objectAs<morvast::Cargo>(object); c && fit->cargo.contains(c)) itemIDs.push_back(c->item()->ID);
            if (!itemIDs.empty()) submit(*fitID, std::make_unique<GuiChangeCargosAmountCommand>(*fitID, itemIDs, *amount));
        } else if (auto* drone = objectAs<morvast::Drone>(mainItem)) {
            const bool projected = source == "projectedDrone";
            // The index doubles as the test that the stack is still in the list, and it is taken
            // before the amount is read for the dialog.
            auto index = projected ? fit->projectedDrones.indexOf(drone) : fit->drones.indexOf(drone);
            if (!index) return;
            auto amount = asked({translated("Change Amount"), translated("New Amount:"), drone->amount});
            if (!amount) return;
            // The projected command takes the drone's item ID, the local one the position in the
            // list.
            if (projected)
                submit(*fitID, std::make_unique<GuiChangeProjectedDroneAmountCommand>(*fitID, drone->item()->ID, *amount));
            else
                submit(*fitID, std::make_unique<GuiChangeLocalDroneAmountCommand>(*fitID, static_cast<int>(*index), *amount));
        } else if (auto* fighter = objectAs<morvast::Fighter>(mainItem)) {
            const bool projected = source == "projectedFighter";
            auto index = projected ? fit->projectedFighters.indexOf(fighter) : fit->fighters.indexOf(fighter);
            if (!index) return;
            auto amount = asked({translated("Change Amount"), translated("New Amount:"), fighter->amount()});
            if (!amount) return;
            // Unlike with drones, both fighter commands take a position, each in its own list.
            const int position = static_cast<int>(*index);
            if (projected)
                submit(*fitID, std::make_unique<GuiChangeProjectedFighterAmountCommand>(*fitID, position, *amount));
            else
                submit(*fitID, std::make_unique<GuiChangeLocalFighterAmountCommand>(*fitID, position, *amount));
        } else if (auto* projectedFit = objectAs<morvast::Fit>(mainItem)) {
            if (!projectedFit->ID) return;
            // The amount belongs to the projection onto the active fit and not to the projected
            // fit itself. No info means there is no such projection to change.
            auto* info = projectedFit->getProjectionInfo(*fitID);
            if (!info) return;
            auto amount = asked({translated("Change Amount"), trFormat("New Amount ({}-{})", {"0", "20"}), info->amount});
            if (!amount) return;
            submit(*fitID, std::make_unique<GuiChangeProjectedFitAmountCommand>(*fitID, *projectedFit->ID, *amount));
        }
    }
};

// Divides one local drone stack in two by an amount the user enters. The entry appears only for
// stacks of more than one drone, since a single drone cannot be divided.
class DroneSplitStack : public ContextMenuSingle {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem) override {
        auto* drone = objectAs<morvast::Drone>(mainItem);
        return source == "droneItem" && drone && drone->amount > 1;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject&) override {
        return {trFormat("Split {} Stack", {escapeMenuLabel(itemContext.value_or(translated("Item")))})};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject& mainItem, int) override {
        // Copies the clicked object into the queued call, so split() does not need this menu item
        // any more.
        afterMenu([mainItem] { split(mainItem); });
    }

private:
    static void split(const MenuObject& mainItem) {
        const auto fitID = activeFit();
        auto fit = fitOf(fitID);
        auto* drone = objectAs<morvast::Drone>(mainItem);
        // The stack must be found in the fit before its amount is read for the dialog.
        if (!fit || !fit->drones.contains(drone)) return;
        auto amount = asked({"Split Drone Stack", "New Amount:", drone->amount});
        // The stack may have gone while the dialog was open.
        auto index = fit->drones.indexOf(drone);
        // The position is the one found after the dialog: if a stack before this one was removed
        // meanwhile, a stack that was at 3 is now at 2, and an older index would name the wrong
        // one.
        if (!amount || !index) return;
        submit(*fitID, std::make_unique<fitCommands::GuiSplitLocalDroneStackCommand>(*fitID, static_cast<int>(*index), *amount));
    }
};

// ---------------------------------------------------------------- variations

std::vector<ItemPtr> variationsOf(const ItemPtr& item) {
    // No item means no variations, and display() then hides the entry.
    if (!item) return {};
    return service::Market::getInstance().getVariationsByItems({item});
}

// Swaps items for another of their variations. display() collects the variations, lines() puts
// them in order with headings, getSubMenu() makes menu entries of the lines, and swapTo() finds
// the objects to change and picks the command for their source.
class ChangeItemToVariation : public ContextMenuCombined {
public:
    std::optional<std::string> visibilitySetting() const override { return "metaSwap"; }

    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem,
                 const std::vector<MenuObject>& sel) override {
        fitID_ = activeFit();
        if (!fitID_) return false;
        if (!oneOf(source, {"fittingModule", "droneItem", "fighterItem", "boosterItem", "implantItem", "cargoItem",
                            "projectedModule", "projectedDrone", "projectedFighter"}))
            return false;
        if (!isFilled(mainItem)) return false;
        variations_ = variationsOf(itemOf(mainItem));
        // With fewer than two variations there is nothing to choose between.
        if (variations_.size() < 2) return false;
        main_ = mainItem;
        selection_ = sel;
        source_ = source;
        return true;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&,
                                     const std::vector<MenuObject>&) override {
        return {translated("Variations")};
    }

    // The submenu's entries in order: the label, whether it is a heading, whether enabled.
    struct Line {
        std::string label;
        bool heading = false;
        bool enabled = true;
        ItemPtr item;
    };
    // Sorts by several keys through repeated stable sorts, the least important key first: name,
    // then meta level, then meta group. The last sort therefore decides, and the earlier ones
    // settle its ties. Changing the order of the sorts, or using an unstable one, would mix up the
    // list.
    std::vector<Line> lines() const {
        auto& market = service::Market::getInstance();
        std::vector<ItemPtr> items;
        for (const auto& v : variations_) {
            auto group = market.getMetaGroupByItem(v);
            // Variations of meta group 15 are not listed, while those without a group are.
            // variations_ itself keeps them all, because swapTo() compares complete sets.
            if (!group || group->ID != 15) items.push_back(v);
        }
        std::stable_sort(items.begin(), items.end(), [](const ItemPtr& a, const ItemPtr& b) { return a->name < b->name; });
        // A booster with at most seven variations is ordered by the chance attribute, where a
        // missing value counts as 0. Longer booster lists and implants stay in name order.
        if (source_ == "boosterItem" && variations_.size() <= 7) {
            std::stable_sort(items.begin(), items.end(), [](const ItemPtr& a, const ItemPtr& b) {
                return a->getAttribute("boosterEffectChance1", 0) < b->getAttribute("boosterEffectChance1", 0);
            });
        } else if (source_ != "implantItem" && source_ != "boosterItem") {
            std::stable_sort(items.begin(), items.end(), [](const ItemPtr& a, const ItemPtr& b) {
                return a->metaLevel.value_or(0) < b->metaLevel.value_or(0);
            });
            // Swaps the places of groups 5 and 6, and of 52 and 54: groups 4, 5 and 6 get the keys
            // 4, 6 and 5 and are listed as 4, 6, 5. Items without a group get 0 and come first.
            auto key = [&market](const ItemPtr& i) {
                auto group = market.getMetaGroupByItem(i);
                if (!group) return 0;
                switch (group->ID) {
                    case 5: return 6;
                    case 6: return 5;
                    case 52: return 54;
                    case 54: return 52;
                    default: return group->ID;
                }
            };
            std::stable_sort(items.begin(), items.end(),
                             [&key](const ItemPtr& a, const ItemPtr& b) { return key(a) < key(b); });
        }
        auto fit = fitOf(fitID_);
        const bool projected = oneOf(source_, {"projectedModule", "projectedDrone", "projectedFighter"});
        std::vector<Line> out;
        // Starts without a value so that the first group gets a heading even if its name is empty.
        std::optional<std::string> lastGroup;
        for (const auto& item : items) {
            std::string group;
            // Subsystems are headed by their market group instead of their meta group.
            if (item->effects().contains("subSystem")) {
                auto marketGroup = market.getMarketGroupByItem(item);
                group = marketGroup ? marketGroup->name : std::string();
            } else if (auto meta = market.getMetaGroupByItem(item)) {
                group = meta->name;
            } else {
                group = "Tech I";
            }
            // A heading is written when the group differs from that of the line before, which
            // relies on the sorting above to bring equal groups together. Implants and boosters
            // are not sorted by group and get no headings.
            if (source_ != "implantItem" && source_ != "boosterItem" && group != lastGroup) {
                out.push_back({"\u2500 " + escapeMenuLabel(group) + " \u2500", true, false, nullptr});
                lastGroup = group;
            }
            // Projected items are always enabled, since they do not have to fit the ship they act
            // on. Others are greyed out when the fit cannot take them or when there is no fit.
            out.push_back({escapeMenuLabel(item->name), false, projected || (fit && fit->canFit(*item)), item});
        }
        return out;
    }

    wxMenu* getSubMenu(wxWindow*, const std::string&, const MenuObject&, const std::vector<MenuObject>&, wxMenu*, int,
                       wxMenuItem*) override {
        itemByID_.clear();
        auto* menu = new wxMenu();
        for (const auto& line : lines()) {
            const int id = ContextMenu::nextID();
            wxMenuItem* entry = menu->Append(id, wxString::FromUTF8(line.label));
            entry->Enable(line.enabled);
            // Headings are left out of the map, so an entry found there has an item and the click
            // handler can dereference it.
            if (!line.heading) itemByID_[id] = line.item;
        }
        // A click that comes after this item is gone passes on.
        menu->Bind(wxEVT_MENU, [this, alive = menuSupport::aliveGuard(*this)](wxCommandEvent& event) {
            if (!alive()) {
                event.Skip();
                return;
            }
            auto it = itemByID_.find(event.GetId());
            if (it == itemByID_.end()) event.Skip();
            else swapTo(*it->second);
        });
        return menu;
    }

    // Swaps the clicked object, and the selected ones with the same variations, to `item`.
    void swapTo(const morvast::gamedata::Item& item) {
        // The user may have switched to another fit since the menu was opened, and the stored
        // objects do not belong to that one.
        if (activeFit() != fitID_) return;
        auto fit = fitOf(fitID_);
        if (!fit) return;
        const int fitID = *fitID_;
        const int newItemID = item.ID;
        const bool similar = similarHeld();
        // Objects that went away are neither read nor swapped: each is looked up in its list first.
        auto sameVariations = [this](const ItemPtr& other) { return sameSet(variationsOf(other), variations_); };
        using namespace fitCommands;
        // Turns candidates into positions in the given list. A candidate has to be of the list's
        // type, be found in the list before it is read, and be the clicked object itself or have
        // the same set of variations. The clicked one needs no comparison, because variations_ was
        // taken from its item.
        auto pick = [&](const auto& list, auto* clicked, const std::vector<MenuObject>& candidates) {
            using T = std::remove_pointer_t<decltype(clicked)>;
            std::vector<int> positions;
            for (const auto& object : candidates) {
                auto* o = objectAs<T>(object);
                if (!o) continue;
                auto index = list.indexOf(o);
                if (!index) continue;
                // Decided at compile time because only modules are asked for isEmpty(); the other
                // types used here need not have such a method.
                if constexpr (std::is_same_v<T, morvast::Module>)
                    if (o->isEmpty()) continue;
                if (o == clicked || sameVariations(o->item())) positions.push_back(static_cast<int>(*index));
            }
            return positions;
        };
        // With the modifier held, the fighters similar to the clicked one take the place of the
        // selection. They still pass through pick(), so they are checked for the same variations
        // as well.
        auto fightersOf = [&](const auto& list, morvast::Fighter* clicked) {
            std::vector<MenuObject> candidates = selection_;
            if (similar && clicked && list.contains(clicked)) {
                candidates.clear();
                for (const auto& f : getSimilarFighters(asVector(list), *clicked)) candidates.emplace_back(f.get());
            }
            return pick(list, clicked, candidates);
        };
        // With the modifier held, the positions of similar modules are used directly, without the
        // comparison of variations that pick() makes for a selection. If the clicked module has
        // left the list, nothing is swapped.
        auto modulesOf = [&](const auto& list) -> std::vector<int> {
            auto* clicked = objectAs<morvast::Module>(main_);
            if (!list.contains(clicked)) return {};
            return similar ? getSimilarModPositions(asVector(list), *clicked) : pick(list, clicked, selection_);
        };
        if (source_ == "fittingModule") {
            auto positions = modulesOf(fit->modules);
            if (!positions.empty())
                submit(fitID, std::make_unique<GuiChangeLocalModuleMetasCommand>(fitID, positions, newItemID));
        } else if (source_ == "projectedModule") {
            auto positions = modulesOf(fit->projectedModules);
            if (!positions.empty())
                submit(fitID, std::make_unique<GuiChangeProjectedModuleMetasCommand>(fitID, positions, newItemID));
        } else if (source_ == "droneItem") {
            auto positions = pick(fit->drones, objectAs<morvast::Drone>(main_), selection_);
            if (!positions.empty())
                submit(fitID, std::make_unique<GuiChangeLocalDroneMetasCommand>(fitID, positions, newItemID));
        } else if (source_ == "fighterItem") {
            auto positions = fightersOf(fit->fighters, objectAs<morvast::Fighter>(main_));
            if (!positions.empty())
                submit(fitID, std::make_unique<GuiChangeLocalFighterMetasCommand>(fitID, positions, newItemID));
        } else if (source_ == "projectedFighter") {
            auto positions = fightersOf(fit->projectedFighters, objectAs<morvast::Fighter>(main_));
            if (!positions.empty())
                submit(fitID, std::make_unique<GuiChangeProjectedFighterMetasCommand>(fitID, positions, newItemID));
        } else if (source_ == "projectedDrone") {
            // This command takes item IDs, so the positions that pick() found are turned back into
            // the items at those places. Cargo does the same below.
            std::vector<int> itemIDs;
            for (int p : pick(fit->projectedDrones, objectAs<morvast::Drone>(main_), selection_))
                itemIDs.push_back(fit->projectedDrones[static_cast<std::size_t>(p)]->item()->ID);
            if (!itemIDs.empty())
                submit(fitID, std::make_unique<GuiChangeProjectedDroneMetasCommand>(fitID, itemIDs, newItemID));
        } else if (source_ == "cargoItem") {
            std::vector<int> itemIDs;
            for (int p : pick(fit->cargo, objectAs<morvast::Cargo>(main_), selection_))
                itemIDs.push_back(fit->cargo[static_cast<std::size_t>(p)]->item()->ID);
            if (!itemIDs.empty()) submit(fitID, std::make_unique<GuiChangeCargoMetasCommand>(fitID, itemIDs, newItemID));
        } else if (source_ == "implantItem") {
            // Implants and boosters swap only the clicked object; the selection and the modifier
            // have no effect on them.
            if (auto index = fit->implants.indexOf(objectAs<morvast::Implant>(main_)))
                submit(fitID, std::make_unique<GuiChangeImplantMetaCommand>(fitID, static_cast<int>(*index), newItemID));
        } else if (source_ == "boosterItem") {
            if (auto index = fit->boosters.indexOf(objectAs<morvast::Booster>(main_)))
                submit(fitID, std::make_unique<GuiChangeBoosterMetaCommand>(fitID, static_cast<int>(*index), newItemID));
        }
    }

private:
    // Compares by sorted item ID, so neither the order of the items nor which pointers hold them
    // matters: 3, 1 equals 1, 3. Repeated IDs do count, so 1, 1, 3 differs from 1, 3.
    static bool sameSet(std::vector<ItemPtr> a, std::vector<ItemPtr> b) {
        auto ids = [](const std::vector<ItemPtr>& v) {
            std::vector<int> out;
            for (const auto& i : v) out.push_back(i->ID);
            std::sort(out.begin(), out.end());
            return out;
        };
        return ids(a) == ids(b);
    }

    std::optional<int> fitID_;
    // The clicked object as it was at display(). It may have left the fit since, so swapTo() looks
    // it up before reading it.
    MenuObject main_;
    std::vector<MenuObject> selection_;
    std::string source_;
    std::vector<ItemPtr> variations_;
    // Menu id to the item to swap to, filled by getSubMenu() and read in its click handler.
    std::map<int, ItemPtr> itemByID_;
};

}  // namespace

// The factory makes a new object on each call, so the click state kept in the members is not
// shared between instances. The functions below work the same way.
void registerChargeMenu() {
    ContextMenu::registerMenu("ChangeModuleAmmo", [] { return std::make_unique<ChangeModuleAmmo>(); });
}
void registerRemoveItem() {
    ContextMenu::registerMenu("RemoveItem", [] { return std::make_unique<RemoveItem>(); });
}
void registerAmountMenus() {
    ContextMenu::registerMenu("ChangeItemAmount", [] { return std::make_unique<ChangeItemAmount>(); });
}
void registerDroneSplitStack() {
    ContextMenu::registerMenu("DroneSplitStack", [] { return std::make_unique<DroneSplitStack>(); });
}
void registerVariations() {
    ContextMenu::registerMenu("ChangeItemToVariation", [] { return std::make_unique<ChangeItemToVariation>(); });
}

}  // namespace altrix::gui::itemMenus
