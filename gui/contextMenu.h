#pragma once
// The right-click menus: registered menu items, each deciding for a context pair (source
// context, item context) whether it shows, with which labels, and what a click does. A list
// asks `ContextMenu::getMenu` with its contexts and pops the answer up.

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxMenu;
class wxMenuItem;
class wxWindow;
class wxCommandEvent;

namespace altrix::gui {

// (source context, item context); the item context may be absent.
struct ContextPair {
    ContextPair(std::string src, std::optional<std::string> itm = std::nullopt)
        : source(std::move(src)), item(std::move(itm)) {}
    std::string source;
    std::optional<std::string> item;
};

// The clicked object and the selection, as the calling list hands them over.
using MenuObject = std::any;

// Escapes a user-given name for a menu label: "&" shows as written (not as a mnemonic) and a
// tab, which would start an accelerator, shows as a blank.
std::string escapeMenuLabel(const std::string& text);

class ContextMenu {
public:
    virtual ~ContextMenu() = default;

    // The name of the visibility switch, or none for items always shown.
    virtual std::optional<std::string> visibilitySetting() const { return std::nullopt; }

    virtual bool display(wxWindow* callingWindow, const std::string& srcContext, const MenuObject& mainItem,
                         const std::vector<MenuObject>& selection) = 0;
    // One label or several (each its own entry).
    virtual std::vector<std::string> getText(wxWindow* callingWindow, const std::optional<std::string>& itmContext,
                                             const MenuObject& mainItem, const std::vector<MenuObject>& selection) = 0;
    // A submenu for the label at `index`, or null for a plain entry.
    virtual wxMenu* getSubMenu(wxWindow* callingWindow, const std::string& srcContext, const MenuObject& mainItem,
                               const std::vector<MenuObject>& selection, wxMenu* rootMenu, int index, wxMenuItem* entry);
    virtual void activate(wxWindow* callingWindow, const ContextPair& pair, const MenuObject& mainItem,
                          const std::vector<MenuObject>& selection, int index);
    // None: a plain entry; a value: a check entry in that state.
    virtual std::optional<bool> isChecked(int index) { (void)index; return std::nullopt; }
    virtual bool enabled() const { return true; }

    // --- the registry
    using Factory = std::function<std::unique_ptr<ContextMenu>()>;
    static void registerMenu(Factory factory);
    static std::vector<Factory>& menus();

    // The switches of the visibility keys (from the context-menu settings); a missing key is on.
    static std::function<bool(const std::string&)> visibilityLookup;
    // The modifier state of the mouse; the override shows items whose switch is off.
    static std::function<bool()> overrideHeld;

    // One entry of an assembled menu.
    struct Entry {
        bool separator = false;
        int id = 0;
        std::string label;
        std::optional<bool> checked;
        bool enabled = true;
        std::shared_ptr<ContextMenu> item;
        std::size_t pairIndex = 0;
        int index = 0;
    };
    // The entries a menu for these pairs would hold, ids taken from the pool (empty: no menu).
    // Submenus are not built here.
    static std::vector<Entry> plan(wxWindow* callingWindow, const MenuObject& mainItem,
                                   const std::vector<MenuObject>& selection, const std::vector<ContextPair>& pairs);
    // The popup menu, or null when no item applies to any pair. The caller owns it.
    static wxMenu* getMenu(wxWindow* callingWindow, const MenuObject& mainItem, const std::vector<MenuObject>& selection,
                           const std::vector<ContextPair>& pairs);
    static bool hasMenu(wxWindow* callingWindow, const MenuObject& mainItem, const std::vector<MenuObject>& selection,
                        const std::vector<ContextPair>& pairs);

    // The identifier pool: every menu build starts again from its first identifier.
    static int nextID();
    static void resetIDs();
    static std::size_t poolSize();
    // Makes a fresh toolkit identifier (replaceable for tests without a toolkit).
    static std::function<int()> newToolkitID;
};

}  // namespace altrix::gui
