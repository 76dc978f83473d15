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

#include <wx/bitmap.h>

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

// Whether `object` is among `objects`: the same object of the fit model or game data (objects
// are handed to menus as pointers; two pointers of one kind and address are the same object).
bool containsMenuObject(const std::vector<MenuObject>& objects, const MenuObject& object);

// The base of every menu item. Items derive from one of the four adapters below, which
// implement the framework's five operations by forwarding to simpler ones. A menu holds its
// items shared; handlers an item binds on its submenus can ask whether it still lives.
class ContextMenu : public std::enable_shared_from_this<ContextMenu> {
public:
    virtual ~ContextMenu() = default;

    // The name of the visibility switch, or none for items always shown.
    virtual std::optional<std::string> visibilitySetting() const { return std::nullopt; }

    // The framework's operations. `selection` is the menu's own selection: the Selection and
    // Combined adapters add the clicked item to it when it is missing, so every later item of
    // the same menu and the click see it. An item deriving from this base directly answers
    // through `display` and `getText` below, and sees the selection as the list gave it.
    virtual bool _baseDisplay(wxWindow* callingWindow, const std::string& srcContext, const MenuObject& mainItem,
                              std::vector<MenuObject>& selection) {
        return display(callingWindow, srcContext, mainItem, selection);
    }
    // One label or several (each its own entry).
    virtual std::vector<std::string> _baseGetText(wxWindow* callingWindow, const std::optional<std::string>& itmContext,
                                                  const MenuObject& mainItem, std::vector<MenuObject>& selection) {
        return getText(callingWindow, itmContext, mainItem, selection);
    }
    // No bitmap (empty), one for every label, or one per label (an invalid one: none for it).
    virtual std::vector<wxBitmap> _baseGetBitmap(wxWindow*, const std::string&, const MenuObject&,
                                                 std::vector<MenuObject>&) {
        return {};
    }
    // A submenu for the label at `index`, or null for a plain entry.
    virtual wxMenu* _baseGetSubMenu(wxWindow*, const std::string&, const MenuObject&, std::vector<MenuObject>&, wxMenu*,
                                    int, wxMenuItem*) {
        return nullptr;
    }
    virtual void _baseActivate(wxWindow*, const ContextPair&, const MenuObject&, std::vector<MenuObject>&, int) {}

    // The answers of an item deriving from this base directly.
    virtual bool display(wxWindow*, const std::string&, const MenuObject&, const std::vector<MenuObject>&) {
        return false;
    }
    virtual std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&,
                                             const std::vector<MenuObject>&) {
        return {};
    }
    // None: a plain entry; a value: a check entry in that state.
    virtual std::optional<bool> isChecked(int index) { (void)index; return std::nullopt; }
    virtual bool enabled() const { return true; }

    // --- the registry
    using Factory = std::function<std::unique_ptr<ContextMenu>()>;
    struct Registration {
        std::string name;  // the class name
        Factory factory;
    };
    // Appends a menu-item class; registration order is the order of entries in every menu.
    static void registerMenu(const std::string& className, Factory factory);
    // The same, named after the class the factory makes.
    static void registerMenu(Factory factory);
    static std::vector<Registration>& menus();
    // The registered class of that name, or null.
    static const Registration* getRegistered(const std::string& className);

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
        wxBitmap bitmap;
        std::shared_ptr<ContextMenu> item;
        std::size_t pairIndex = 0;
        int index = 0;
    };
    // The entries a menu for these pairs would hold, ids taken from the pool (empty: no menu).
    // Submenus are not built here. `selection` may grow (see `_baseDisplay`).
    static std::vector<Entry> plan(wxWindow* callingWindow, const MenuObject& mainItem,
                                   std::vector<MenuObject>& selection, const std::vector<ContextPair>& pairs);
    // The popup menu, or null when no item applies to any pair. The caller owns it.
    static wxMenu* getMenu(wxWindow* callingWindow, const MenuObject& mainItem, const std::vector<MenuObject>& selection,
                           const std::vector<ContextPair>& pairs);
    static bool hasMenu(wxWindow* callingWindow, const MenuObject& mainItem, const std::vector<MenuObject>& selection,
                        const std::vector<ContextPair>& pairs);

    // The identifier pool: every menu build starts again from its first identifier.
    static int nextID();
    static void resetIDs();
    static std::size_t poolSize();
    // Forgets every pooled identifier, for tests that swap `newToolkitID`: identifiers they made
    // must not reach a real menu afterwards.
    static void clearIDPool();
    // Makes a fresh toolkit identifier (replaceable for tests without a toolkit).
    static std::function<int()> newToolkitID;
};

// Items that depend on neither the clicked item nor the selection.
class ContextMenuUnconditional : public ContextMenu {
public:
    virtual bool display(wxWindow* callingWindow, const std::string& srcContext) = 0;
    virtual std::vector<std::string> getText(wxWindow* callingWindow, const std::optional<std::string>& itmContext) = 0;
    virtual std::vector<wxBitmap> getBitmap(wxWindow*, const std::string&) { return {}; }
    virtual wxMenu* getSubMenu(wxWindow*, const std::string&, wxMenu*, int, wxMenuItem*) { return nullptr; }
    virtual void activate(wxWindow*, const ContextPair&, int) {}

    bool _baseDisplay(wxWindow* w, const std::string& src, const MenuObject&, std::vector<MenuObject>&) final {
        return display(w, src);
    }
    std::vector<std::string> _baseGetText(wxWindow* w, const std::optional<std::string>& itm, const MenuObject&,
                                          std::vector<MenuObject>&) final {
        return getText(w, itm);
    }
    std::vector<wxBitmap> _baseGetBitmap(wxWindow* w, const std::string& src, const MenuObject&,
                                         std::vector<MenuObject>&) final {
        return getBitmap(w, src);
    }
    wxMenu* _baseGetSubMenu(wxWindow* w, const std::string& src, const MenuObject&, std::vector<MenuObject>&, wxMenu* root,
                            int i, wxMenuItem* entry) final {
        return getSubMenu(w, src, root, i, entry);
    }
    void _baseActivate(wxWindow* w, const ContextPair& full, const MenuObject&, std::vector<MenuObject>&, int i) final {
        activate(w, full, i);
    }
};

// Items that depend on the clicked item.
class ContextMenuSingle : public ContextMenu {
public:
    virtual bool display(wxWindow* callingWindow, const std::string& srcContext, const MenuObject& mainItem) = 0;
    virtual std::vector<std::string> getText(wxWindow* callingWindow, const std::optional<std::string>& itmContext,
                                             const MenuObject& mainItem) = 0;
    virtual std::vector<wxBitmap> getBitmap(wxWindow*, const std::string&, const MenuObject&) { return {}; }
    virtual wxMenu* getSubMenu(wxWindow*, const std::string&, const MenuObject&, wxMenu*, int, wxMenuItem*) {
        return nullptr;
    }
    virtual void activate(wxWindow*, const ContextPair&, const MenuObject&, int) {}

    bool _baseDisplay(wxWindow* w, const std::string& src, const MenuObject& main, std::vector<MenuObject>&) final {
        return display(w, src, main);
    }
    std::vector<std::string> _baseGetText(wxWindow* w, const std::optional<std::string>& itm, const MenuObject& main,
                                          std::vector<MenuObject>&) final {
        return getText(w, itm, main);
    }
    std::vector<wxBitmap> _baseGetBitmap(wxWindow* w, const std::string& src, const MenuObject& main,
                                         std::vector<MenuObject>&) final {
        return getBitmap(w, src, main);
    }
    wxMenu* _baseGetSubMenu(wxWindow* w, const std::string& src, const MenuObject& main, std::vector<MenuObject>&,
                            wxMenu* root, int i, wxMenuItem* entry) final {
        return getSubMenu(w, src, main, root, i, entry);
    }
    void _baseActivate(wxWindow* w, const ContextPair& full, const MenuObject& main, std::vector<MenuObject>&,
                       int i) final {
        activate(w, full, main, i);
    }
};

// The selection completed with the clicked item: a clicked item that is not selected is added
// to the menu's selection (in place).
std::vector<MenuObject>& completedSelection(const MenuObject& mainItem, std::vector<MenuObject>& selection);

// Items that depend on the selection (the clicked item as fallback).
class ContextMenuSelection : public ContextMenu {
public:
    virtual bool display(wxWindow* callingWindow, const std::string& srcContext, const std::vector<MenuObject>& sel) = 0;
    virtual std::vector<std::string> getText(wxWindow* callingWindow, const std::optional<std::string>& itmContext,
                                             const std::vector<MenuObject>& sel) = 0;
    virtual std::vector<wxBitmap> getBitmap(wxWindow*, const std::string&, const std::vector<MenuObject>&) { return {}; }
    virtual wxMenu* getSubMenu(wxWindow*, const std::string&, const std::vector<MenuObject>&, wxMenu*, int, wxMenuItem*) {
        return nullptr;
    }
    virtual void activate(wxWindow*, const ContextPair&, const std::vector<MenuObject>&, int) {}

    bool _baseDisplay(wxWindow* w, const std::string& src, const MenuObject& main, std::vector<MenuObject>& sel) final {
        return display(w, src, completedSelection(main, sel));
    }
    std::vector<std::string> _baseGetText(wxWindow* w, const std::optional<std::string>& itm, const MenuObject& main,
                                          std::vector<MenuObject>& sel) final {
        return getText(w, itm, completedSelection(main, sel));
    }
    std::vector<wxBitmap> _baseGetBitmap(wxWindow* w, const std::string& src, const MenuObject& main,
                                         std::vector<MenuObject>& sel) final {
        return getBitmap(w, src, completedSelection(main, sel));
    }
    wxMenu* _baseGetSubMenu(wxWindow* w, const std::string& src, const MenuObject& main, std::vector<MenuObject>& sel,
                            wxMenu* root, int i, wxMenuItem* entry) final {
        return getSubMenu(w, src, completedSelection(main, sel), root, i, entry);
    }
    void _baseActivate(wxWindow* w, const ContextPair& full, const MenuObject& main, std::vector<MenuObject>& sel,
                       int i) final {
        activate(w, full, completedSelection(main, sel), i);
    }
};

// Items that depend on both the clicked item and the selection.
class ContextMenuCombined : public ContextMenu {
public:
    virtual bool display(wxWindow* callingWindow, const std::string& srcContext, const MenuObject& mainItem,
                         const std::vector<MenuObject>& sel) = 0;
    virtual std::vector<std::string> getText(wxWindow* callingWindow, const std::optional<std::string>& itmContext,
                                             const MenuObject& mainItem, const std::vector<MenuObject>& sel) = 0;
    virtual std::vector<wxBitmap> getBitmap(wxWindow*, const std::string&, const MenuObject&,
                                            const std::vector<MenuObject>&) {
        return {};
    }
    virtual wxMenu* getSubMenu(wxWindow*, const std::string&, const MenuObject&, const std::vector<MenuObject>&, wxMenu*,
                               int, wxMenuItem*) {
        return nullptr;
    }
    virtual void activate(wxWindow*, const ContextPair&, const MenuObject&, const std::vector<MenuObject>&, int) {}

    bool _baseDisplay(wxWindow* w, const std::string& src, const MenuObject& main, std::vector<MenuObject>& sel) final {
        return display(w, src, main, completedSelection(main, sel));
    }
    std::vector<std::string> _baseGetText(wxWindow* w, const std::optional<std::string>& itm, const MenuObject& main,
                                          std::vector<MenuObject>& sel) final {
        return getText(w, itm, main, completedSelection(main, sel));
    }
    std::vector<wxBitmap> _baseGetBitmap(wxWindow* w, const std::string& src, const MenuObject& main,
                                         std::vector<MenuObject>& sel) final {
        return getBitmap(w, src, main, completedSelection(main, sel));
    }
    wxMenu* _baseGetSubMenu(wxWindow* w, const std::string& src, const MenuObject& main, std::vector<MenuObject>& sel,
                            wxMenu* root, int i, wxMenuItem* entry) final {
        return getSubMenu(w, src, main, completedSelection(main, sel), root, i, entry);
    }
    void _baseActivate(wxWindow* w, const ContextPair& full, const MenuObject& main, std::vector<MenuObject>& sel,
                       int i) final {
        activate(w, full, main, completedSelection(main, sel), i);
    }
};

}  // namespace altrix::gui
