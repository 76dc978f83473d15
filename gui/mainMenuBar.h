#pragma once
// The main window's menu bar: six menus, with the items that need an active fit kept
// enabled or disabled as fits change.

#include "gui/mainActions.h"

#include <wx/menu.h>

#include <map>
#include <optional>

namespace altrix::gui {

class MainFrame;
class FitChanged;
class FitEvent;

class MainMenuBar : public wxMenuBar {
public:
    explicit MainMenuBar(MainFrame* mainFrame);
    void fitChanged(FitChanged& event);
    void fitRenamed(FitEvent& event);
    void refreshUndo();
    // The items that need an active fit, then Undo and Redo, for the fit now shown.
    void refreshFitItems();
    // Undo and Redo of the active fit's history.
    void undo();
    void redo();
    // Whether the item has an action in this build (the others stay disabled).
    bool isAvailable(int id) const;
    // The action of an item, and the item of an action (0 when it has none).
    std::optional<menu::Action> actionOf(int id) const;
    int idOf(menu::Action action) const;
    // The program state the enable rules read, and the rules applied to every item.
    menu::State currentState() const;
    void applyRules();

    // The handlers of the window's actions, shared with its shortcut table.
    std::map<menu::Action, ActionHandler> actions;

    MainFrame* mainFrame;
    int characterEditorId, damagePatternEditorId, targetProfileEditorId, implantSetEditorId, graphFrameId,
        backupFitsId, exportSkillsNeededId, copySkillsNeededId, importCharacterId, exportHtmlId, wikiId, forumId,
        saveCharId, saveCharAsId, revertCharId, eveFittingsId, exportToEveId, ssoLoginId, attrEditorId,
        toggleOverridesId, toggleIgnoreRestrictionID, devToolsId, optimizeFitPrice, copyWithDialogId, copyDirectEftId;
    wxMenuItem* ignoreRestrictionItem = nullptr;
    // Whether attribute overrides apply (relabels their toggle).
    bool overridesOn = false;

private:
    wxMenuItem* addItem(wxMenu* menu, int id, menu::Action action, const wxString& label,
                        const wxString& help = wxEmptyString, const char* image = nullptr);
    std::map<int, menu::Action> itemActions_;
};

}  // namespace altrix::gui
