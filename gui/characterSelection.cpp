/*
 * Fills the pilot character choice from the character service, keeps it in step with the active
 * fit and runs the skill actions of the indicator's menu. A choice goes through charChanged, which
 * hands the character to the fit service and posts a fit change to the main window. That event
 * comes back to fitChanged, which works out the missing skills, sets the indicator and moves the
 * choice to the fit's own character. ids_ runs parallel to the entries of the choice, so the two
 * have to be filled and cleared together. The main window may be absent; the strip then works
 * without an active fit and posts nothing.
 */
#include "gui/characterSelection.h"

#include "gui/bitmapLoader.h"
#include "gui/characterEditor.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/utils/clipboard.h"
#include "gui/utils/crossThreadRef.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/settings.h"
#include "service/uiBridge.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/statbmp.h>
#include <wx/wx.h>

namespace altrix::gui {
namespace {

auto characterSelectionLog() { return logging::get("gui.characterSelection"); }

// Shares ids_ with the real character IDs. Code that acts on a character tests for a negative ID
// to leave this entry out.
constexpr int kEditorEntry = -1;

}  // namespace

CharacterSelection::CharacterSelection(wxWindow* parent)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL),
      mainFrame_(dynamic_cast<MainFrame*>(parent)) {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, _("Character: ")), 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
    charChoice = new wxChoice(this, wxID_ANY);
    sizer->Add(charChoice, 1, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
    btnRefresh = new wxBitmapButton(this, wxID_ANY, BitmapLoader::getBitmap("refresh", "gui"));
    // Equal minimum and maximum sizes pin the button, so the sizer can neither stretch nor squeeze
    // it.
    btnRefresh->SetMinSize(btnRefresh->GetSize());
    btnRefresh->SetMaxSize(btnRefresh->GetSize());
    btnRefresh->SetToolTip(_("Refresh Skills"));
    sizer->Add(btnRefresh, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 2);
    skillReqsStaticBitmap = new wxStaticBitmap(this, wxID_ANY, BitmapLoader::getBitmap("skill_big", "gui"));
    sizer->Add(skillReqsStaticBitmap, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 3);
    SetSizer(sizer);
    SetMinSize(wxSize(25, -1));

    charChoice->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { charChanged(&event); });
    btnRefresh->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { refreshApi(); });
    skillReqsStaticBitmap->Bind(wxEVT_RIGHT_UP, &CharacterSelection::OnIndicatorMenu, this);
    // On this first fill ids_ is still empty, so there is no character to keep and the list falls
    // back to the all-5 character.
    refreshCharacterList();
    if (mainFrame_) {
        mainFrame_->Bind(CHAR_LIST_UPDATED, &CharacterSelection::charListUpdated, this);
        mainFrame_->Bind(FIT_CHANGED, &CharacterSelection::fitChanged, this);
    }
    updateRefreshButton();
    // Stays disabled until fitChanged sees an active fit.
    charChoice->Enable(false);
}

// The handlers bound on the main window point at this strip, so they have to come off before it is
// gone.
CharacterSelection::~CharacterSelection() {
    if (mainFrame_) {
        mainFrame_->Unbind(CHAR_LIST_UPDATED, &CharacterSelection::charListUpdated, this);
        mainFrame_->Unbind(FIT_CHANGED, &CharacterSelection::fitChanged, this);
    }
}

// The position in the choice is the index into ids_. A position beyond ids_ counts as no choice
// instead of reading past the vector.
std::optional<int> CharacterSelection::getActiveCharacter() const {
    const int selection = charChoice->GetSelection();
    if (selection == wxNOT_FOUND || selection >= static_cast<int>(ids_.size())) return std::nullopt;
    return ids_[static_cast<std::size_t>(selection)];
}

// Remembers the active character, rebuilds both lists and selects that character again if it still
// exists. Reselecting goes through charChanged, so a refresh also hands the character to the fit
// again and posts a fit change.
void CharacterSelection::refreshCharacterList(PlainEvent* event) {
    if (event) event->Skip();
    // Must be read before the clearing below, which loses the selection.
    const auto active = getActiveCharacter();
    charChoice->Clear();
    ids_.clear();
    auto& service = service::Character::getInstance();
    std::vector<characters::Entry> entries;
    // A character without an ID is left out, since ids_ could not lead back to it.
    for (const auto& character : service.getCharacterList())
        if (character && character->ID) entries.push_back({*character->ID, character->name(), character->ro()});
    bool found = false;
    for (const auto& entry : characters::choiceOrder(entries)) {
        charChoice->Append(wxString::FromUTF8(entry.name));
        ids_.push_back(entry.id);
        // The entry and its ID are both in place by now, so charChanged can already look the
        // selection up in the half-filled list. With three IDs stored, the entry just added is at
        // position 2.
        if (active && entry.id == *active) {
            charChoice->SetSelection(static_cast<int>(ids_.size()) - 1);
            found = true;
            charChanged();
        }
    }
    // The character is gone or none was chosen. selectChar moves just the control, so the fit
    // service is told here directly, and this path posts no fit change.
    if (!found) {
        selectChar(service.all5ID());
        const FitID fit = mainFrame_ ? mainFrame_->getActiveFit() : FitID{};
        service::Fit::getInstance().changeChar(fit, service.all5ID());
    }
    charChoice->Append(wxString::FromUTF8("\u2015 ") + _("Open Character Editor") + wxString::FromUTF8(" \u2015"));
    // Keeps ids_ parallel to the choice, with the editor entry last.
    ids_.push_back(kEditorEntry);
    // The position to return to when the editor entry is picked.
    charCache = charChoice->GetSelection();
}

void CharacterSelection::charChanged(wxCommandEvent*) {
    const auto chosen = getActiveCharacter();
    if (!chosen) return;
    // The editor entry is a command, not a character: the choice goes back to the position it had,
    // and neither the fit nor the history changes.
    if (*chosen == kEditorEntry) {
        charChoice->SetSelection(charCache);
        // The character editor opens through its menu item, when this build has it.
        if (mainFrame_ && mainFrame_->menuBar) {
            auto handler = mainFrame_->menuBar->actions.find(menu::Action::CharacterEditor);
            if (handler != mainFrame_->menuBar->actions.end()) handler->second(0);
        }
        return;
    }
    updateRefreshButton();
    const FitID fit = mainFrame_ ? mainFrame_->getActiveFit() : FitID{};
    service::Fit::getInstance().changeChar(fit, *chosen);
    charCache = charChoice->GetSelection();
    noteShown();
    // Posted, not handled at once: fitChanged runs from the event loop after this method has
    // returned. Without an active fit the event carries an empty list.
    if (mainFrame_) wxPostEvent(mainFrame_, FitChanged(fit ? std::vector<FitID>{fit} : std::vector<FitID>{}));
}

// Setting the selection from code sends no choice event, so the fit keeps its character. A caller
// that wants the fit changed too calls charChanged afterwards.
bool CharacterSelection::selectChar(int charID) {
    for (std::size_t i = 0; i < ids_.size(); ++i)
        if (ids_[i] == charID) {
            charChoice->SetSelection(static_cast<int>(i));
            noteShown();
            return true;
        }
    return false;
}

// Compares the character shown now with the one noted last. Going from 7 to 9 records moved(7, 9)
// and notes 9; a second call with 9 records nothing, so selectChar followed by charChanged makes
// one history entry. The very first character is noted without a move.
void CharacterSelection::noteShown() {
    const auto now = getActiveCharacter();
    if (!now || *now == kEditorEntry) return;
    if (shown_ && *shown_ != *now && !updatingFromHistory_) charHistory.moved(*shown_, *now);
    // Also updated for a move made by the history, so that the next move starts from the right
    // character.
    shown_ = now;
}

void CharacterSelection::selectPreviousChar() {
    const auto previous = charHistory.previous(getActiveCharacter());
    if (!previous) return;
    // Covers both calls below, since each of them ends in noteShown. Without it, going back would
    // itself be recorded as a new move.
    updatingFromHistory_ = true;
    if (selectChar(*previous)) charChanged();
    updatingFromHistory_ = false;
}

void CharacterSelection::setIndicator(const std::string& image, const std::string& tooltip) {
    skillImage = image;
    skillTooltip = tooltip;
    skillReqsStaticBitmap->SetBitmap(BitmapLoader::getBitmap(image, "gui"));
    skillReqsStaticBitmap->SetToolTip(wxString::FromUTF8(tooltip));
}

void CharacterSelection::fitChanged(FitChanged& event) {
    event.Skip();
    const FitID active = mainFrame_ ? mainFrame_->getActiveFit() : FitID{};
    // With no active fit no event is filtered out, so the strip can still reset itself.
    if (active && !event.concerns(active)) return;
    charChoice->Enable(active.has_value());
    auto fit = active ? service::Fit::getInstance().getFit(active) : nullptr;
    auto& service = service::Character::getInstance();
    if (!fit) {
        setIndicator("skill_big", _("No active fit").utf8_string());
    } else {
        // Kept in the member because the menu actions use it later, when the user opens the
        // indicator's menu.
        reqs = service.checkRequirements(*fit);
        service.setSkillReqs(service::Character::requirementsRecord(fit->character().name(), reqs));
        if (reqs.empty()) {
            needsSkills = false;
            setIndicator("skillGreen_big", _("All skill prerequisites have been met").utf8_string());
        } else {
            needsSkills = true;
            // A setting that is not a boolean counts as on.
            auto compact = service::Fit::getInstance().serviceFittingOptions()->get("compactSkills");
            setIndicator("skillRed_big",
                         characters::missingSkillsTooltip(reqs, !compact.is_boolean() || compact.get<bool>()));
        }
    }
    if (!fit) {
        selectChar(service.all5ID());
    } else {
        const auto fitChar = fit->character().ID;
        const auto selected = getActiveCharacter();
        // The fit decides: the choice follows the fit's character, not the other way round.
        // Comparing the optionals makes an empty choice count as different.
        if (fitChar && selected != fitChar) {
            selectChar(*fitChar);
            // charChanged posts another fit change, which comes back to this method. By then the
            // choice matches the fit's character, so this branch is not entered again.
            if (!fit->calculated()) charChanged();
        }
    }
    updateRefreshButton();
}

// The button is enabled for a character linked to a signed-on one. The all-0 and all-5 characters
// are ruled out before the lookup, and a lookup that throws leaves the button disabled.
void CharacterSelection::updateRefreshButton() {
    const auto chosen = getActiveCharacter();
    auto& service = service::Character::getInstance();
    bool enable = false;
    if (chosen && *chosen >= 0 && *chosen != service.all0ID() && *chosen != service.all5ID()) {
        try {
            enable = service.getSsoCharacter(*chosen) != nullptr;
        } catch (const std::exception& e) {
            characterSelectionLog()->debug("No signed-on character for {}: {}", *chosen, e.what());
        }
    }
    btnRefresh->Enable(enable);
}

void CharacterSelection::refreshApi() {
    const auto chosen = getActiveCharacter();
    if (!chosen || *chosen < 0) return;
    btnRefresh->Enable(false);
    // The strip may be destroyed before the fetch answers; the callback tests this reference
    // before it touches any member.
    CrossThreadRef<CharacterSelection> self(this);
    service::Character::getInstance().apiFetch(*chosen, service::Character::ApiFailureCallback([self](std::exception_ptr error) {
        if (!self) return;
        self->btnRefresh->Enable(true);
        if (!error) {
            // Reselects the same character through charChanged, so the active fit is worked out
            // with the fetched skills.
            self->refreshCharacterList();
            return;
        }
        characterSelectionLog()->warn("Error fetching skill information");
        SkillFetchExceptionHandler{error};
    }));
}

// An empty label stands for a separator. The order has to match the list of actions in
// OnIndicatorMenu, which pairs the two by index.
std::vector<std::string> CharacterSelection::indicatorMenuLabels() const {
    if (!mainFrame_ || !mainFrame_->getActiveFit()) return {};
    std::vector<std::string> labels;
    if (needsSkills)
        labels = {_("Grant Missing Skills").utf8_string(), _("Copy Missing Skills").utf8_string(),
                  _("Copy Missing Skills (condensed)").utf8_string(), _("Copy Missing Skills (EVEMon)").utf8_string(), ""};
    labels.push_back(_("Import Skills from Clipboard").utf8_string());
    return labels;
}

void CharacterSelection::OnIndicatorMenu(wxMouseEvent&) {
    const auto labels = indicatorMenuLabels();
    if (labels.empty()) return;
    wxMenu menu;
    // With missing skills, indexes 0 to 3 are the skill actions, 4 is the null that pairs with the
    // separator and 5 is the import. Without them the list is cleared, which leaves the import at
    // 0.
    std::vector<void (CharacterSelection::*)()> actions = {&CharacterSelection::grantMissingSkills,
                                                           &CharacterSelection::exportSkills,
                                                           &CharacterSelection::exportSkillsCondensed,
                                                           &CharacterSelection::exportSkillsEveMon, nullptr};
    if (!needsSkills) actions.clear();
    actions.push_back(&CharacterSelection::importSkillsFromClipboard);
    for (std::size_t i = 0; i < labels.size(); ++i) {
        if (labels[i].empty()) {
            menu.AppendSeparator();
            continue;
        }
        wxMenuItem* item = menu.Append(wxID_ANY, wxString::FromUTF8(labels[i]));
        auto action = actions[i];
        menu.Bind(wxEVT_MENU, [this, action](wxCommandEvent&) { (this->*action)(); }, item->GetId());
    }
    // Returns once the menu is dismissed, so the local menu outlives its use.
    PopupMenu(&menu);
}

void CharacterSelection::grantMissingSkills() {
    const auto charID = getActiveCharacter();
    if (!charID || *charID < 0) return;
    auto& service = service::Character::getInstance();
    for (const auto& skill : characters::condensed(reqs)) service.changeLevel(*charID, skill.skillID, skill.level, false, true);
    // Ends in charChanged for the same character. The fit change posted there makes fitChanged
    // work out the requirements again.
    refreshCharacterList();
}

void CharacterSelection::exportSkills() { toClipboard(characters::skillListText(characters::condensed(reqs))); }

void CharacterSelection::exportSkillsCondensed() {
    toClipboard(characters::skillListText(characters::superCondensed(reqs)));
}

void CharacterSelection::exportSkillsEveMon() { toClipboard(characters::skillListText(characters::condensed(reqs), true)); }

// Handles each line by itself: a refused line adds an error and the rest go on, so an import can
// succeed in part. The count is of lines set, so a skill listed twice counts twice.
CharacterSelection::SkillImport CharacterSelection::importSkills(const std::string& text) {
    SkillImport result;
    const auto charID = getActiveCharacter();
    if (!charID || *charID < 0) return result;
    auto& service = service::Character::getInstance();
    const auto& skills = morvast::Character::getSkillNameMap();
    for (const auto& line : characters::readSkillList(text)) {
        if (!line.error.empty()) {
            result.errors.push_back(line.error);
            continue;
        }
        auto skill = skills.find(line.name);
        if (skill == skills.end()) {
            characterSelectionLog()->error("Skill not found: '{}'", line.name);
            result.errors.push_back("Skill not found: " + line.name);
            continue;
        }
        try {
            service.changeLevel(*charID, skill->second->ID, line.level);
            ++result.imported;
        } catch (const std::exception& e) {
            characterSelectionLog()->error("Error processing line '{} {}': {}", line.name, line.level, e.what());
            result.errors.push_back("Error processing line '" + line.name + " " + std::to_string(line.level) +
                                    "': " + e.what());
        }
    }
    // With no line set, nothing has changed and nobody is told.
    if (result.imported > 0) {
        refreshCharacterList();
        if (mainFrame_) {
            wxPostEvent(mainFrame_, CharListUpdated());
            if (const FitID fit = mainFrame_->getActiveFit()) wxPostEvent(mainFrame_, FitChanged({fit}));
        }
    }
    return result;
}

// A text that yields neither an error nor a set skill ends without a message.
void CharacterSelection::importSkillsFromClipboard() {
    if (!getActiveCharacter()) return;
    const auto text = fromClipboard();
    if (!text || text->empty()) {
        wxMessageBox(_("Clipboard is empty"), _("Error"), wxOK | wxICON_ERROR, this);
        return;
    }
    try {
        const auto result = importSkills(*text);
        if (!result.errors.empty()) {
            std::string errors;
            for (const auto& e : result.errors) errors += (errors.empty() ? "" : "\n") + e;
            wxMessageBox(wxString::Format(_("Imported %d skill(s). Errors:\n%s"), result.imported, wxString::FromUTF8(errors)),
                         _("Import Skills"), wxOK | wxICON_WARNING, this);
        } else if (result.imported > 0) {
            wxMessageBox(wxString::Format(_("Successfully imported %d skill(s)"), result.imported), _("Import Skills"),
                         wxOK | wxICON_INFORMATION, this);
        }
    } catch (const std::exception& e) {
        characterSelectionLog()->error("Error importing skills: {}", e.what());
        wxMessageBox(_("Error importing skills. Please check the log file."), _("Error"), wxOK | wxICON_ERROR, this);
    }
}

}  // namespace altrix::gui
