#pragma once
// Small helpers the built-in menu items share: reading the clicked objects, finding the fit
// the entries act on and submitting a command to its history.

#include "gui/contextMenu.h"
#include "gui/fitCommands/command.h"
#include "gui/utils/translation.h"
#include "service/fit.h"

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class wxDialog;
class wxString;
class wxTextCtrl;

namespace altrix::gui::menuSupport {

// The object as a pointer of kind T (the lists hand out pointers, const or not), or null.
template <class T>
T* objectAs(const MenuObject& object) {
    if (auto* const* p = std::any_cast<T*>(&object)) return *p;
    if (auto* const* p = std::any_cast<const T*>(&object)) return const_cast<T*>(*p);
    return nullptr;
}

inline bool oneOf(const std::string& source, std::initializer_list<std::string_view> contexts) {
    return std::find(contexts.begin(), contexts.end(), source) != contexts.end();
}

inline std::shared_ptr<morvast::Fit> fitOf(std::optional<int> fitID) {
    return fitID ? service::Fit::getInstance().getFit(*fitID) : nullptr;
}

// For a handler the item binds on a submenu: whether the item still lives. A menu holds its
// items shared; an item held otherwise (by a caller that keeps it while its submenu shows)
// counts as living.
inline std::function<bool()> aliveGuard(ContextMenu& item) {
    std::weak_ptr<ContextMenu> weak = item.weak_from_this();
    if (weak.expired()) return [] { return true; };
    return [weak] { return !weak.expired(); };
}

// The translated format with each "{}" filled by the next argument, in order.
std::string trFormat(const char* format, std::initializer_list<std::string> args);

// Submits one command to the history of the fit, telling in the main window what it did
// otherwise than asked; whether it changed the fit.
bool submit(int fitID, std::unique_ptr<fitCommands::Command> command);

}  // namespace altrix::gui::menuSupport

class wxMenu;

namespace altrix::gui::menuSupport {

// An item whose submenu is a list of entries that can be read and chosen without a window;
// the toolkit submenu is built from the same list.
class ListedSubmenu {
public:
    enum class Kind { Plain, Check, Radio, Separator };
    struct Line {
        std::string label;
        Kind kind = Kind::Plain;
        bool checked = false;
    };
    virtual ~ListedSubmenu() = default;
    // The entries of the submenu, in order (asked once per opening, after the display test).
    virtual std::vector<Line> subLines() = 0;
    // The entry at `index` of the last `subLines` was chosen.
    virtual void chooseLine(std::size_t index) = 0;
};

// The toolkit submenu of the lines: identifiers from the menu's pool, clicks sent to
// `chooseLine` (other identifiers pass on).
wxMenu* buildSubmenu(ListedSubmenu& item);

// Lays out the menus' one-field dialogs: the label, the field holding `initial` (Enter sends a
// text-enter event), a line and OK and Cancel. The caller binds the field, then `finishOneField`
// sizes and centres the dialog and gives the field the focus with its text selected.
wxTextCtrl* layOutOneField(wxDialog& dialog, const wxString& label, const wxString& initial);
void finishOneField(wxDialog& dialog, wxTextCtrl& input);

}  // namespace altrix::gui::menuSupport
