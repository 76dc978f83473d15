#pragma once
// The strip above the statistics pane that chooses the pilot character of the active fit: the
// character choice, the skill refresh button and the skill indicator, whose tooltip lists the
// missing skills. Keeps the history of the characters shown, which Shift+Tab walks back.

#include "gui/characterChoice.h"

#include <wx/panel.h>

#include <optional>

class wxChoice;
class wxBitmapButton;
class wxStaticBitmap;
class wxCommandEvent;
class wxMouseEvent;

namespace altrix::gui {

class FitChanged;
class PlainEvent;
class MainFrame;

class CharacterSelection : public wxPanel {
public:
    explicit CharacterSelection(wxWindow* parent);
    ~CharacterSelection() override;

    // The character chosen (-1 for the editor entry), none without a choice.
    std::optional<int> getActiveCharacter() const;
    // Rebuilds the choice; as a character-list listener lets the event go on.
    void refreshCharacterList(PlainEvent* event = nullptr);
    // A choice was made (null event: by the strip itself).
    void charChanged(wxCommandEvent* event = nullptr);
    // Selects the entry of that character; false when there is none.
    bool selectChar(int charID);
    // Back to the character chosen before.
    void selectPreviousChar();
    void fitChanged(FitChanged& event);
    void refreshApi();

    // The indicator's menu actions.
    void grantMissingSkills();
    void exportSkills();
    void exportSkillsCondensed();
    void exportSkillsEveMon();
    void importSkillsFromClipboard();
    // Sets the chosen character's skills from a skill-list text: how many were set, and the
    // error of each refused line.
    struct SkillImport {
        int imported = 0;
        std::vector<std::string> errors;
    };
    SkillImport importSkills(const std::string& text);
    // The indicator's menu labels for the state now (empty without an active fit).
    std::vector<std::string> indicatorMenuLabels() const;

    wxChoice* charChoice = nullptr;
    wxBitmapButton* btnRefresh = nullptr;
    wxStaticBitmap* skillReqsStaticBitmap = nullptr;
    int charCache = 0;
    characters::History charHistory;
    bool needsSkills = false;
    service::RequirementMap reqs;
    // The indicator's tooltip as last set.
    std::string skillTooltip;
    std::string skillImage;

private:
    void charListUpdated(PlainEvent& event) { refreshCharacterList(&event); }
    void OnIndicatorMenu(wxMouseEvent& event);
    void updateRefreshButton();
    void setIndicator(const std::string& image, const std::string& tooltip);
    // The choice shows the character now selected: a move from the one it showed before goes
    // into the history (unless the history itself made it).
    void noteShown();
    std::vector<int> ids_;
    // The character the choice showed last.
    std::optional<int> shown_;
    MainFrame* mainFrame_ = nullptr;
    bool updatingFromHistory_ = false;
};

}  // namespace altrix::gui
