#pragma once
// The character editor: a tool window in which the user chooses a pilot character, sets its
// skills (the Skills page), and saves, saves under a new name or reverts the pending levels.

#include "gui/auxWindow.h"
#include "gui/builtinContextMenus/implantSetMenus.h"
#include "gui/entityEditor.h"
#include "gui/globalEvents.h"
#include "gui/implantPicker.h"

#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <exception>
#include <map>
#include <vector>
#include <memory>
#include <optional>
#include <set>
#include <string>

class wxButton;
class wxChoice;
class wxNotebook;
class wxSearchCtrl;
class wxSizer;
class wxSpinCtrlDouble;
class wxStaticText;
class wxTreeListCtrl;
class wxTreeListEvent;
class wxTreeListItem;

namespace morvast {
class Character;
}

namespace altrix::gui {

class MainFrame;

// Refuses a blank name and the displayed name of any character.
class CharacterTextValidor : public BaseValidator {
public:
    wxObject* Clone() const override { return new CharacterTextValidor(); }
    bool Validate(wxWindow* parent) override;
};

class CharacterEntityEditor : public EntityEditor {
public:
    explicit CharacterEntityEditor(wxWindow* parent);
    std::shared_ptr<morvast::Character> activeCharacter() const;

protected:
    std::vector<Entity> getEntitiesFromContext() override;
    std::string nameOf(const Entity& entity) const override;
    Entity DoNew(const std::string& name) override;
    Entity DoCopy(const Entity& entity, const std::string& name) override;
    void DoRename(const Entity& entity, const std::string& name) override;
    void DoDelete(const Entity& entity) override;
};

class CharacterEditor;

// The "Skills" page.
class SkillTreeView : public wxPanel {
public:
    SkillTreeView(wxWindow* notebook, CharacterEditor* editor);

    void populateSkillTree(wxEvent* event = nullptr);
    void populateSkillTreeSkillSearch();
    // The search delay's tick: what its timer runs when it fires.
    void searchTimerTick() { populateSkillTreeSkillSearch(); }
    bool searchPending() const { return searchTimer.IsRunning(); }
    // Sets the level (0 to 5, or none for not learned) of the selected skill row.
    void setSelectedLevel(std::optional<int> level);
    // The security status button shows the character's status as stored.
    void updateSecStatusLabel();

    wxChoice* clonesChoice = nullptr;
    wxSearchCtrl* searchInput = nullptr;
    wxTreeListCtrl* skillTreeListCtrl = nullptr;
    wxButton* btnSecStatus = nullptr;
    wxButton* importBtn = nullptr;
    wxButton* exportBtn = nullptr;
    wxTimer searchTimer;

private:
    std::shared_ptr<morvast::Character> character() const;
    bool builtIn() const;
    void charChanged(wxCommandEvent& event);
    void cloneChanged(wxCommandEvent& event);
    void delaySearch(wxCommandEvent& event);
    void expandLookup(wxTreeListEvent& event);
    void expand(wxTreeListEvent& event);
    void spawnMenu(wxTreeListEvent& event);
    void changeLevel(wxCommandEvent& event);
    void kbEvent(wxKeyEvent& event);
    void importSkills(wxCommandEvent& event);
    void exportSkills(wxCommandEvent& event);
    void onSecStatus(wxCommandEvent& event);
    void refreshLevels();
    void appendSkill(const wxTreeListItem& parent, int skillID, const std::string& name);
    std::optional<int> selectedSkill() const;

    CharacterEditor* charEditor;
    int unlearnID;
    std::map<int, int> levelIDs;  // menu identifier -> level
    std::vector<int> levelMenuIDs;  // by level, 0 to 5
};

// The "Implants" page: the implant picker over the selected character's implants.
class ImplantEditorView : public BaseImplantEditorView, public ImplantSetReceiver {
public:
    ImplantEditorView(wxWindow* notebook, CharacterEditor* editor);
    void determineEnabled();
    // Adds each implant's item to the selected character, then tells the window.
    void addImplants(const std::vector<std::shared_ptr<morvast::Implant>>& implants) override;
    // The plugged list's context menu ("Apply Implant Set").
    void spawnMenu(wxContextMenuEvent& event);

protected:
    void bindContext() override;
    std::vector<std::shared_ptr<morvast::Implant>> getImplantsFromContext() override;
    void addImplantToContext(const std::shared_ptr<const morvast::gamedata::Item>& item) override;
    void removeImplantFromContext(const std::shared_ptr<morvast::Implant>& implant) override;

private:
    void onContextChanged(wxEvent& event);
    CharacterEditor* charEditor;
};

// The "EVE SSO" page: links the selected character to a sign-on character of this
// installation, starts a sign-on, and fetches the linked character's skills.
class APIView : public wxPanel {
public:
    APIView(wxWindow* notebook, CharacterEditor* editor);
    ~APIView() override;

    // The record identifier of the chosen sign-on character; none for "None".
    std::optional<int> getActiveCharacter() const;
    void fetchSkills();
    void addCharacter();
    // The result of a skill fetch (null on success); also used by the sign-on characters window.
    static void fetchCallback(std::exception_ptr error = nullptr);

    wxStaticText* noCharactersTip = nullptr;
    wxChoice* charChoice = nullptr;
    wxButton* fetchButton = nullptr;
    wxButton* btnAdd = nullptr;

private:
    void charChanged(wxEvent* event);
    void ssoListChanged(wxEvent& event);
    void ssoCharChanged(wxCommandEvent& event);
    CharacterEditor* charEditor;
    MainFrame* mainFrame_ = nullptr;
    wxSizer* hintRow_ = nullptr;
    std::vector<int> choiceIDs_;  // the record identifier per choice entry after "None"
};

// Shows a failed skill fetch: the web API's own notices for its errors, else
// "Error fetching skill information".
class SkillFetchExceptionHandler {
public:
    explicit SkillFetchExceptionHandler(std::exception_ptr error);
};

// The security status dialog.
class SecStatusDialog : public wxDialog {
public:
    SecStatusDialog(wxWindow* parent, double sec);
    double value() const;
    wxSpinCtrlDouble* floatSpin = nullptr;
};

class CharacterEditor : public AuxiliaryFrame<CharacterEditor> {
public:
    explicit CharacterEditor(wxWindow* parent);
    ~CharacterEditor() override;

    // Asks for a name and saves the character's current levels as a new character; its
    // identifier, or none when cancelled.
    static std::optional<int> SaveCharacterAs(wxWindow* parent, int charID);

    void btnRestrict();
    void restrict();
    void unrestrict();

    CharacterEntityEditor* entityEditor = nullptr;
    MainFrame* mainFrame = nullptr;
    wxNotebook* notebook = nullptr;
    SkillTreeView* sview = nullptr;
    ImplantEditorView* iview = nullptr;
    APIView* aview = nullptr;
    wxButton* btnSaveChar = nullptr;
    wxButton* btnSaveAs = nullptr;
    wxButton* btnRevert = nullptr;
    wxButton* btnOK = nullptr;

private:
    void onSelection(wxCommandEvent& event);
    void onCharListUpdated(wxEvent& event);
    // A change made elsewhere (a skill plan import, a web API update) reaches the main window.
    void onMainCharListUpdated(PlainEvent& event);
    void saveChar(wxCommandEvent& event);
    void saveCharAs(wxCommandEvent& event);
    void revertChar(wxCommandEvent& event);
    void kbEvent(wxKeyEvent& event);
    void closeEvent(wxCloseEvent& event);

    std::set<int> shownCharacters_;  // every character chosen in this window while it was open
};

// Opens the character editor over `parent` (or raises the open one).
CharacterEditor* showCharacterEditor(wxWindow* parent);

}  // namespace altrix::gui
