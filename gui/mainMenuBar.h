#pragma once
// The main window's menu bar: six menus, with the items that need an active fit kept
// enabled or disabled as fits change.

#include <wx/menu.h>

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

    MainFrame* mainFrame;
    int characterEditorId, damagePatternEditorId, targetProfileEditorId, implantSetEditorId, graphFrameId,
        backupFitsId, exportSkillsNeededId, copySkillsNeededId, importCharacterId, exportHtmlId, wikiId, forumId,
        saveCharId, saveCharAsId, revertCharId, eveFittingsId, exportToEveId, ssoLoginId, attrEditorId,
        toggleOverridesId, toggleIgnoreRestrictionID, devToolsId, optimizeFitPrice, copyWithDialogId, copyDirectEftId;
    wxMenuItem* ignoreRestrictionItem = nullptr;
};

}  // namespace altrix::gui
