#pragma once
// The main window's menu bar: six menus, with the items that need an active fit kept
// enabled or disabled as fits change.

#include <wx/menu.h>

#include <set>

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

    MainFrame* mainFrame;
    int characterEditorId, damagePatternEditorId, targetProfileEditorId, implantSetEditorId, graphFrameId,
        backupFitsId, exportSkillsNeededId, copySkillsNeededId, importCharacterId, exportHtmlId, wikiId, forumId,
        saveCharId, saveCharAsId, revertCharId, eveFittingsId, exportToEveId, ssoLoginId, attrEditorId,
        toggleOverridesId, toggleIgnoreRestrictionID, devToolsId, optimizeFitPrice, copyWithDialogId, copyDirectEftId;
    wxMenuItem* ignoreRestrictionItem = nullptr;

private:
    std::set<int> available_;
};

}  // namespace altrix::gui
