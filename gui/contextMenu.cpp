/*
 * Turns the registered menu-item classes into a popup menu and routes its clicks back to them.
 * getMenu resets the identifier cursor, lets plan ask a fresh instance of each registered class
 * whether it displays for each context pair, then builds the toolkit entries from the resulting
 * plan. The root menu keeps copies of the contexts and the selection plus a shared hold on each
 * item, so a click can still be answered after getMenu has returned. The registry, the identifier
 * pool and its cursor are process-wide state.
 */
#include "gui/contextMenu.h"

#include "gui/builtinContextMenus/jumpMenus.h"
#include "service/settings.h"
#include "utils/logging.h"

namespace morvast {
// Forward declarations are enough here, because objects are compared by address and never
// dereferenced.
class Module;
class Mode;
class Drone;
class Fighter;
class Cargo;
class Implant;
class Booster;
class Fit;
namespace gamedata {
class Item;
}
}  // namespace morvast

#include <spdlog/spdlog.h>
#include <typeinfo>
#include <wx/menu.h>
#include <wx/utils.h>
#include <wx/windowid.h>

namespace altrix::gui {

std::string escapeMenuLabel(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '&') out += "&&";
        else if (c == '\t') out += ' ';
        else out += c;
    }
    return out;
}

namespace {

// The address of an object handed to a menu: the fit model's and game data's objects travel
// as pointers (game items also as shared pointers).
template <class T>
const void* addressAs(const MenuObject& object) {
    // The pointer form of any_cast gives null on a type mismatch instead of throwing. It matches
    // the stored type exactly, so const and shared variants each need their own attempt.
    if (auto* p = std::any_cast<T*>(&object)) return *p;
    if (auto* p = std::any_cast<const T*>(&object)) return *p;
    if (auto* p = std::any_cast<std::shared_ptr<T>>(&object)) return p->get();
    if (auto* p = std::any_cast<std::shared_ptr<const T>>(&object)) return p->get();
    return nullptr;
}

const void* addressOf(const MenuObject& object) {
    if (!object.has_value()) return nullptr;
    for (auto* address : {addressAs<morvast::Module>(object), addressAs<morvast::Mode>(object),
                          addressAs<morvast::Drone>(object), addressAs<morvast::Fighter>(object),
                          addressAs<morvast::Cargo>(object), addressAs<morvast::Implant>(object),
                          addressAs<morvast::Booster>(object), addressAs<morvast::Fit>(object),
                          addressAs<morvast::gamedata::Item>(object)})
        if (address) return address;
    return nullptr;
}

}  // namespace

// Objects are matched by address whatever their wrapper: a raw pointer and a shared pointer to one
// item are equal. An empty object, a null pointer or a type outside the list has no address and is
// reported as not contained.
bool containsMenuObject(const std::vector<MenuObject>& objects, const MenuObject& object) {
    const void* address = addressOf(object);
    if (!address) return false;
    for (const auto& o : objects)
        if (addressOf(o) == address) return true;
    return false;
}

std::vector<MenuObject>& completedSelection(const MenuObject& mainItem, std::vector<MenuObject>& selection) {
    if (mainItem.has_value() && !containsMenuObject(selection, mainItem)) selection.push_back(mainItem);
    return selection;
}

std::vector<ContextMenu::Registration>& ContextMenu::menus() {
    static std::vector<Registration> registered;
    // The built-in entries join the registry on its first use.
    static bool builtinsLoaded = false;
    // The flag is set before the call because registerMenu itself comes back through menus(); set
    // afterwards, the loading would start again inside itself. Built-ins therefore also precede an
    // entry whose registration is the first use.
    if (!builtinsLoaded) {
        builtinsLoaded = true;
        registerBuiltinMenus();
    }
    return registered;
}

void ContextMenu::registerMenu(const std::string& className, Factory factory) {
    logging::get("altrix.gui.contextMenu")->debug("registering context menu class {}", className);
    menus().push_back({className, std::move(factory)});
}

void ContextMenu::registerMenu(Factory factory) {
    // One instance is made just to read its dynamic type. The resulting name is whatever typeid
    // gives on this compiler, so getRegistered must be asked with that same string.
    const std::unique_ptr<ContextMenu> probe = factory();
    registerMenu(probe ? typeid(*probe).name() : std::string(), std::move(factory));
}

const ContextMenu::Registration* ContextMenu::getRegistered(const std::string& className) {
    // The first match wins when a name is registered twice. The returned pointer is into the
    // vector, so a later registration may invalidate it.
    for (const auto& registration : menus())
        if (registration.name == className) return &registration;
    return nullptr;
}

std::function<bool(const std::string&)> ContextMenu::visibilityLookup = [](const std::string& key) {
    // A switch that is true (or any number but 0) shows the item; a missing key counts as on.
    const nlohmann::json value = service::ContextMenuSettings::getInstance().get(key);
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number()) return value.get<double>() != 0;
    return true;
};
std::function<bool()> ContextMenu::overrideHeld = [] {
    auto state = wxGetMouseState();
    // The comparison is exact: Control together with Shift does not count as the override.
    return state.GetModifiers() == wxMOD_CONTROL;
};
std::function<int()> ContextMenu::newToolkitID = [] { return static_cast<int>(wxIdManager::ReserveId(1)); };

namespace {

std::vector<int>& idPool() {
    static std::vector<int> ids;
    return ids;
}
long idCursor = -1;

// The popup's own record of its entries, for the click dispatch.
class RootMenu : public wxMenu {
public:
    // Keyed by toolkit identifier. The entries share ownership of their items, which keeps each
    // item alive as long as the menu.
    std::map<int, ContextMenu::Entry> info;
    std::vector<ContextPair> pairs;
    wxWindow* callingWindow = nullptr;
    MenuObject mainItem;
    std::vector<MenuObject> selection;

    void handler(wxCommandEvent& event) {
        auto it = info.find(event.GetId());
        if (it == info.end()) {
            // An identifier not recorded here, such as one of a submenu's own entries, is passed
            // on so that other handlers can receive it.
            event.Skip();
            return;
        }
        const auto& entry = it->second;
        entry.item->_baseActivate(callingWindow, pairs[entry.pairIndex], mainItem, selection, entry.index);
    }
};

}  // namespace

// Advances the cursor and grows the pool only when it runs past the end. With two pooled
// identifiers, the first two calls after a reset reuse them and the third creates a new one.
int ContextMenu::nextID() {
    auto& ids = idPool();
    ++idCursor;
    if (idCursor >= static_cast<long>(ids.size())) {
        ids.push_back(newToolkitID());
        // The pool keeps its identifiers in use: a menu entry frees the identifier it was made
        // with when it is destroyed, and the toolkit would then hand it out again (to an entry
        // of the next menu, beside the pool's own entry of the same number).
        static std::vector<wxWindowIDRef> held;
        held.emplace_back(ids.back());
    }
    return ids[static_cast<std::size_t>(idCursor)];
}

// Rewinding makes the next menu reuse the same numbers, so identifiers are distinct within one
// build but not between two menus.
void ContextMenu::resetIDs() { idCursor = -1; }
std::size_t ContextMenu::poolSize() { return idPool().size(); }
void ContextMenu::clearIDPool() {
    idPool().clear();
    idCursor = -1;
}

std::vector<ContextMenu::Entry> ContextMenu::plan(wxWindow* callingWindow, const MenuObject& mainItem,
                                                  std::vector<MenuObject>& selection,
                                                  const std::vector<ContextPair>& pairs) {
    const bool override = overrideHeld();
    std::vector<Entry> entries;
    bool anyShown = false;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        const auto& pair = pairs[p];
        int shown = 0;
        for (const auto& registration : menus()) {
            std::shared_ptr<ContextMenu> item = registration.factory();
            auto key = item->visibilitySetting();
            // The override bypasses only the switch; the item must still agree to display below.
            // The lookup is skipped when there is no key or the override is held.
            const bool eligible = !key || override || visibilityLookup(*key);
            if (!eligible || !item->_baseDisplay(callingWindow, pair.source, mainItem, selection)) continue;
            ++shown;
            // Labels are asked for with the item context, while display, bitmaps and submenus get
            // the source context.
            auto labels = item->_baseGetText(callingWindow, pair.item, mainItem, selection);
            auto bitmaps = item->_baseGetBitmap(callingWindow, pair.source, mainItem, selection);
            for (std::size_t it = 0; it < labels.size(); ++it) {
                Entry e;
                e.id = nextID();
                e.label = labels[it];
                e.checked = item->isChecked(static_cast<int>(it));
                e.enabled = item->enabled();
                // A single bitmap is repeated on every label. Otherwise they pair up by position:
                // with three labels and two bitmaps, the third entry has none.
                if (bitmaps.size() == 1) e.bitmap = bitmaps.front();
                else if (it < bitmaps.size()) e.bitmap = bitmaps[it];
                e.item = item;
                e.pairIndex = p;
                e.index = static_cast<int>(it);
                entries.push_back(std::move(e));
            }
        }
        if (shown > 0) {
            anyShown = true;
            if (p + 1 < pairs.size()) {
                Entry separator;
                separator.separator = true;
                entries.push_back(std::move(separator));
            }
        }
    }
    if (!anyShown) entries.clear();
    return entries;
}

wxMenu* ContextMenu::getMenu(wxWindow* callingWindow, const MenuObject& mainItem, const std::vector<MenuObject>& selection,
                             const std::vector<ContextPair>& pairs) {
    resetIDs();
    const auto before = poolSize();
    auto* root = new RootMenu();
    root->pairs = pairs;
    root->callingWindow = callingWindow;
    root->mainItem = mainItem;
    // The menu works on its own copy, since planning may add the clicked item to it. The click
    // handler later passes this same vector, so items act on the selection they were planned with.
    root->selection = selection;
    auto entries = plan(callingWindow, mainItem, root->selection, pairs);
    if (entries.empty()) {
        delete root;
        return nullptr;
    }
    for (auto& e : entries) {
        if (e.separator) {
            root->AppendSeparator();
            continue;
        }
        // The test is whether a state is present, not its value: an item reporting false still
        // becomes a check entry, just unticked. This also keeps the later Check call to checkable
        // entries.
        auto* menuItem = new wxMenuItem(root, e.id, wxString::FromUTF8(e.label), wxEmptyString,
                                        e.checked ? wxITEM_CHECK : wxITEM_NORMAL);
        const auto& pair = pairs[e.pairIndex];
        // Only entries without a submenu are bound to the root's handler; an item that returns a
        // submenu has to handle the clicks inside it itself.
        if (wxMenu* sub = e.item->_baseGetSubMenu(callingWindow, pair.source, mainItem, root->selection, root, e.index,
                                                  menuItem)) {
            menuItem->SetSubMenu(sub);
        } else {
            root->Bind(wxEVT_MENU, &RootMenu::handler, root, e.id);
        }
        if (e.bitmap.IsOk()) menuItem->SetBitmap(e.bitmap);
        root->Append(menuItem);
        if (e.checked) menuItem->Check(*e.checked);
        menuItem->Enable(e.enabled);
        root->info[e.id] = e;
    }
    if (poolSize() > before)
        logging::get("altrix.gui.contextMenu")->debug("{} new IDs created for this menu", poolSize() - before);
    return root;
}

// Stops at the first item that agrees to display, taking no identifiers and not consulting the
// visibility switches. Items may extend the selection, so they get a local copy shared across all
// pairs.
bool ContextMenu::hasMenu(wxWindow* callingWindow, const MenuObject& mainItem, const std::vector<MenuObject>& selection,
                          const std::vector<ContextPair>& pairs) {
    std::vector<MenuObject> sel = selection;
    for (const auto& pair : pairs)
        for (const auto& registration : menus())
            if (registration.factory()->_baseDisplay(callingWindow, pair.source, mainItem, sel)) return true;
    return false;
}

}  // namespace altrix::gui
