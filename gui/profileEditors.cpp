/*
 * Builds the damage-pattern and target-profile editor windows and keeps their boxes in step with
 * the entry chosen in the list at the top. Choosing an entry runs patternChanged, which loads the
 * boxes; typing restarts inputTimer, and OnInputTimer then writes the boxes into the selected
 * object, saves it where needed and announces the affected fits. Both windows share the templates
 * addFooter and finishEditor, which call the editors' methods by name. finishEditor has to come
 * last in a constructor, since it measures the finished layout and then shows the first entry.
 */
#include "gui/profileEditors.h"
#include "gui/windowPlacement.h"

#include "gui/bitmapLoader.h"
#include "gui/editorImport.h"
#include "gui/floatBox.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/profileEditorRules.h"
#include "gui/utils/clipboard.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/damagePattern.h"
#include "service/fit.h"
#include "service/settings.h"
#include "service/targetProfile.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>
#include <set>

namespace altrix::gui {
namespace {

std::shared_ptr<spdlog::logger> profileEditorsLog() { return logging::get("gui.profileEditors"); }

using PatternPtr = std::shared_ptr<morvast::DamagePattern>;
using ProfilePtr = std::shared_ptr<morvast::TargetProfile>;

// The casts are unchecked and rely on each list holding a single type: getEntitiesFromContext,
// DoNew and DoCopy of one entity editor all hand out the same class. A null entity stays null,
// which the callers of selectedPattern and selectedProfile test for.
PatternPtr asPattern(const EntityEditor::Entity& e) { return std::static_pointer_cast<morvast::DamagePattern>(e); }
ProfilePtr asProfile(const EntityEditor::Entity& e) { return std::static_pointer_cast<morvast::TargetProfile>(e); }

// Each name also forms an image name, as in "em_big". The order must match the amounts and fields
// arrays of DmgPatternEditor, because box i is tied to damage type i by index alone.
constexpr std::array<const char*, 4> kDamageTypes{"em", "thermal", "kinetic", "explosive"};

// Runs a name rule over the dialog's text; a refusal is logged, shown and keeps the dialog open.
bool validateName(wxValidator& validator,
                  const std::function<std::optional<std::string>(const std::string&)>& refusalOf) {
    // A validator attached to anything but a text control fails here, so the dialog cannot be
    // accepted without its name being checked.
    auto* field = dynamic_cast<wxTextCtrl*>(validator.GetWindow());
    if (!field) return false;
    const auto refusal = refusalOf(field->GetValue().utf8_string());
    if (!refusal) return true;
    // The log gets the English sentence; only the message box shows its translation, looked up by
    // that same sentence. Changing the wording of a rule therefore also changes its translation
    // key.
    profileEditorsLog()->error("{}", *refusal);
    wxMessageBox(wxGetTranslation(wxString::FromUTF8(*refusal)), _("Error"), wxOK, field);
    field->SetFocus();
    return false;
}

// The footer: the notice line, then the import and export buttons fixed to their natural size.
// Returns the notice line.
template <typename Editor>
wxStaticText* addFooter(Editor* editor, wxSizer* main, const wxString& importTip, const wxString& exportTip) {
    auto* footer = new wxBoxSizer(wxHORIZONTAL);
    auto* notice = new wxStaticText(editor, wxID_ANY, "");
    // An empty notice keeps its line, so that a message later does not need more room.
    notice->SetMinSize(wxSize(-1, notice->GetCharHeight()));
    // Proportion 1 gives the notice all the spare width, which pushes the two buttons to the right
    // edge.
    footer->Add(notice, 1, wxTOP | wxBOTTOM | wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
    auto* importButton = new wxBitmapButton(editor, wxID_ANY, wxArtProvider::GetBitmap(wxART_FILE_OPEN, wxART_BUTTON));
    auto* exportButton = new wxBitmapButton(editor, wxID_ANY, wxArtProvider::GetBitmap(wxART_FILE_SAVE_AS, wxART_BUTTON));
    for (auto [button, tip] : {std::pair{importButton, importTip}, std::pair{exportButton, exportTip}}) {
        button->SetMinSize(button->GetSize());
        button->SetMaxSize(button->GetSize());
        button->SetToolTip(tip);
        footer->Add(button, 0, wxALIGN_CENTER_VERTICAL);
    }
    // The handlers call the editor by method name, so a class used with this template needs
    // importPatterns and exportPatterns that are accessible here.
    importButton->Bind(wxEVT_BUTTON, [editor](wxCommandEvent&) { editor->importPatterns(); });
    exportButton->Bind(wxEVT_BUTTON, [editor](wxCommandEvent&) { editor->exportPatterns(); });
    main->Add(footer, 0, wxEXPAND);
    return notice;
}

// The end of both editors' construction: a first entry asked for when the list is empty (false
// when the player declines), the size, the bindings and the first showing.
template <typename Editor>
bool finishEditor(Editor* editor, EntityEditor* entities, wxTimer& timer) {
    // This comes before any binding, so a declined first entry leaves no handlers behind. The
    // caller must then give the window up, as both constructors do.
    if (!entities->checkEntitiesExist()) return false;
    // The client area takes the whole layout (the notice line and the import and export buttons
    // included): its height is the layout's, its width at least the layout's; the player may
    // make it larger but not smaller.
    const wxSize least = editor->GetSizer()->ComputeFittingClientSize(editor);
    editor->SetMinClientSize(least);
    const wxSize asked = editor->GetClientSize();
    editor->SetClientSize(wxSize(std::max(asked.x, least.x), least.y));
    editor->Layout();
    editor->CentreOnParent();
    keepFirstPlace(editor, true);
    entities->entityChoices->Bind(wxEVT_CHOICE, [editor](wxCommandEvent& event) {
        event.Skip();
        editor->patternChanged();
    });
    closeOnEscape(editor);
    // The timer's events arrive at the editor, its owner, and the id limits this handler to that
    // one timer.
    editor->Bind(wxEVT_TIMER, [editor](wxTimerEvent&) { editor->OnInputTimer(); }, timer.GetId());
    // Values typed just before the window closes are stored as it closes.
    editor->Bind(wxEVT_CLOSE_WINDOW, [editor, &timer](wxCloseEvent& event) {
        // Skip lets the normal closing go on after this handler. A timer that is not running means
        // there is no typed value waiting; a running one is stopped first so that the same input
        // is not handled a second time.
        event.Skip();
        if (!timer.IsRunning()) return;
        timer.Stop();
        editor->OnInputTimer();
    });
    // The first showing loads the boxes from the active entry, which checkEntitiesExist has made
    // sure of above.
    editor->patternChanged();
    return true;
}

}  // namespace

// ---- damage patterns ----

bool DmgPatternNameValidator::Validate(wxWindow*) {
    return validateName(*this, [](const std::string& text) {
        std::vector<std::string> names;
        // The list is read afresh at each validation, so entries added since the window opened
        // count as taken. It is not filtered as in getEntitiesFromContext: a pattern hidden from
        // the choice still blocks its name.
        for (const auto& pattern : service::DamagePattern::getUserDamagePatternList()) names.push_back(pattern->rawName);
        return damagePatternNameRefusal(text, names);
    });
}

DmgPatternEntityEditor::DmgPatternEntityEditor(wxWindow* parent) : EntityEditor(parent, _("Damage Profile")) {
    // The editor takes a function rather than a validator, so each call yields a new object.
    SetEditorValidator([] { return new DmgPatternNameValidator(); });
    // Stands in this constructor's body because virtual calls reach the overrides of this class
    // only once the base constructor has finished.
    fillOnce(nullptr);
}

std::vector<EntityEditor::Entity> DmgPatternEntityEditor::getEntitiesFromContext() {
    auto patterns = service::DamagePattern::getUserDamagePatternList();
    // The match is exact and by name. A pattern left out here cannot be chosen in this window, and
    // so cannot be edited, renamed or deleted through it.
    std::erase_if(patterns, [](const PatternPtr& p) { return p->rawName == "Selected Ammo"; });
    // Names compare byte by byte, so capitals come before small letters: "Zeta" stands before
    // "alpha". Entries with equal names keep the order the service gave them.
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const PatternPtr& a, const PatternPtr& b) { return a->rawName < b->rawName; });
    return {patterns.begin(), patterns.end()};
}

std::string DmgPatternEntityEditor::nameOf(const Entity& entity) const { return asPattern(entity)->rawName; }

EntityEditor::Entity DmgPatternEntityEditor::DoNew(const std::string& name) {
    return service::DamagePattern::newPattern(name);
}

EntityEditor::Entity DmgPatternEntityEditor::DoCopy(const Entity& entity, const std::string& name) {
    // The copy is made first and then given the name the player entered; the rename is applied to
    // the copy, so the source keeps its own name.
    auto copy = service::DamagePattern::copyPattern(asPattern(entity));
    service::DamagePattern::renamePattern(copy, name);
    return copy;
}

void DmgPatternEntityEditor::DoRename(const Entity& entity, const std::string& name) {
    service::DamagePattern::renamePattern(asPattern(entity), name);
}

void DmgPatternEntityEditor::DoDelete(const Entity& entity) {
    // The deletion runs first, as the argument of the call, and its result tells postFitsChanged
    // which fits to announce.
    postFitsChanged(MainFrame::getInstanceIfAny(), service::DamagePattern::deletePattern(asPattern(entity)));
}

DmgPatternEditor::DmgPatternEditor(wxWindow* parent)
    : AuxiliaryFrame<DmgPatternEditor>(parent, wxID_ANY, _("Damage Pattern Editor"), wxDefaultPosition,
#ifdef __WXGTK__
                                       wxSize(500, 240),
#else
                                       wxSize(400, 240),
#endif
                                       0, wxASCII_STR(wxFrameNameStr), true),
      inputTimer(this) {
    auto* main = new wxBoxSizer(wxVERTICAL);
    entityEditor = new DmgPatternEntityEditor(this);
    main->Add(entityEditor, 0, wxALL | wxEXPAND, 2);
    main->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP | wxBOTTOM, 5);

    // Each damage type fills three cells: image, box and share. Six columns thus hold two types a
    // row, em and thermal above kinetic and explosive. Only the outer columns grow, which keeps
    // the block centred.
    auto* grid = new wxFlexGridSizer(2, 6, 0, 2);
    grid->AddGrowableCol(0);
    grid->AddGrowableCol(5);
    for (std::size_t i = 0; i < kDamageTypes.size(); ++i) {
        auto* image = new wxStaticBitmap(this, wxID_ANY, BitmapLoader::getBitmap(std::string(kDamageTypes[i]) + "_big", "gui"));
        // Odd indexes are the second type of a row and get a gap of 20 pixels to separate them
        // from the first.
        grid->Add(image, 0, wxALIGN_CENTER_VERTICAL | wxALIGN_RIGHT | (i % 2 ? wxLEFT : 0), i % 2 ? 20 : 0);
        boxes[i] = new FloatBox(this, 0.0);
        grid->Add(boxes[i], 0, wxTOP | wxBOTTOM | wxALIGN_CENTER_VERTICAL, 5);
        boxes[i]->Bind(wxEVT_TEXT, &DmgPatternEditor::OnFieldChanged, this);
        // A placeholder: the real shares are written by OnInputTimer, which first runs one input
        // delay after the opening.
        shares[i] = new wxStaticText(this, wxID_ANY, "0%");
        grid->Add(shares[i], 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
    }
    main->Add(grid, 0, wxALL | wxEXPAND, 5);
    main->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP, 5);

    stNotice = addFooter(this, main, _("Import patterns from clipboard"), _("Export patterns to clipboard"));
    // The sizer must be set before finishEditor, which reads it back to work out the smallest
    // window size.
    SetSizer(main);
    if (!finishEditor(this, entityEditor, inputTimer)) {
        // Destroying a top-level window is deferred, so the object outlives its constructor for a
        // while; the flag marks it as one that must not be used.
        abandoned_ = true;
        Destroy();
    }
}

PatternPtr DmgPatternEditor::selectedPattern() const { return asPattern(entityEditor->getActiveEntity()); }

void DmgPatternEditor::restrict(bool restricted) {
    // Only typing, renaming and deleting are switched here. The call is made on every change of
    // entry, so the controls come back when another pattern is chosen.
    for (auto* box : boxes) box->Enable(!restricted);
    entityEditor->btnRename->Enable(!restricted);
    entityEditor->btnDelete->Enable(!restricted);
}

void DmgPatternEditor::patternChanged() {
    // The list can be empty after the last entry was deleted. The player is then asked for a new
    // one, and declining closes the window.
    if (entityEditor->choices.empty() && !entityEditor->enterNewEntity()) {
        Close();
        return;
    }
    auto pattern = selectedPattern();
    if (!pattern) return;
    restrict(pattern->rawName == "Uniform");
    // While block_ is set, OnInputTimer returns at once, so half-loaded boxes can never be written
    // into the pattern.
    block_ = true;
    const double amounts[] = {pattern->emAmount, pattern->thermalAmount, pattern->kineticAmount, pattern->explosiveAmount};
    for (std::size_t i = 0; i < boxes.size(); ++i) boxes[i]->ChangeValueFloat(shownWholeAmount(amounts[i]));
    block_ = false;
    // Loading the boxes need not send a text event, so one is made up here to start the timer; the
    // share labels are then brought up to date by OnInputTimer.
    wxCommandEvent typed(wxEVT_TEXT);
    OnFieldChanged(typed);
}

void DmgPatternEditor::OnFieldChanged(wxCommandEvent& event) {
    event.Skip();
    // Each keystroke starts the wait again. With a delay of 250 ms, three keys typed 100 ms apart
    // lead to one update, 250 ms after the last. The delay is read every time, so a changed option
    // takes effect at the next key.
    inputTimer.Stop();
    inputTimer.StartOnce(editorInputDelay());
}

void DmgPatternEditor::OnInputTimer() {
    if (block_) return;
    auto pattern = selectedPattern();
    if (!pattern) return;
    std::array<double, 4> values{};
    double total = 0;
    // The total needs a pass of its own, since every share depends on all four amounts. Amounts of
    // 10, 30, 0 and 0 add up to 40 and give 25.0%, 75.0%, 0.0% and 0.0%.
    for (std::size_t i = 0; i < boxes.size(); ++i) total += values[i] = boxAmount(boxes[i]->GetValue().utf8_string());
    double* fields[] = {&pattern->emAmount, &pattern->thermalAmount, &pattern->kineticAmount, &pattern->explosiveAmount};
    bool edited = false;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // The comparison must come before the assignment below, which overwrites the old amount.
        // Once one amount differs, edited stays true for the rest of the loop.
        edited = edited || *fields[i] != values[i];
        *fields[i] = values[i];
        shares[i]->SetLabel(wxString::FromUTF8(damageShareText(values[i], total)));
    }
    // A pattern only shown (chosen, or the window opened on it) is stored as it was: no save and
    // no fit recalculated.
    if (edited) postFitsChanged(MainFrame::getInstanceIfAny(), service::DamagePattern::saveChanges(pattern));
    // The labels change width with their text, from "0.0%" to "100.0%" for example, so the row is
    // laid out again.
    Layout();
}

void DmgPatternEditor::importPatterns() {
    if (!importFromClipboardInto<service::DamagePattern::ImportError>(
            *profileEditorsLog(), stNotice, [](const std::string& text) { service::DamagePattern::getInstance().importPatterns(text); },
            _("Patterns successfully imported from clipboard"), _("Could not import from clipboard: unknown errors"),
            "Could not import from clipboard: unknown errors"))
        return;
    // Reached only after a successful import: the list is read again first, because patternChanged
    // loads whatever entry is active in it.
    entityEditor->refreshEntityList();
    patternChanged();
}

void DmgPatternEditor::exportPatterns() {
    if (toClipboard(service::DamagePattern::getInstance().exportPatterns()))
        stNotice->SetLabel(_("Patterns exported to clipboard"));
    else
        stNotice->SetLabel(_("Could not export to clipboard"));
}

// ---- target profiles ----

bool TargetProfileNameValidator::Validate(wxWindow*) {
    return validateName(*this, [](const std::string& text) {
        std::vector<std::string> names;
        for (const auto& profile : service::TargetProfile::getUserTargetProfileList()) names.push_back(profile->rawName);
        return targetProfileNameRefusal(text, names);
    });
}

TargetProfileEntityEditor::TargetProfileEntityEditor(wxWindow* parent) : EntityEditor(parent, _("Target Profile")) {
    SetEditorValidator([] { return new TargetProfileNameValidator(); });
    fillOnce(nullptr);
}

std::vector<EntityEditor::Entity> TargetProfileEntityEditor::getEntitiesFromContext() {
    auto profiles = service::TargetProfile::getUserTargetProfileList();
    // Unlike the damage patterns, no entry is filtered out before sorting.
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const ProfilePtr& a, const ProfilePtr& b) { return a->rawName < b->rawName; });
    return {profiles.begin(), profiles.end()};
}

std::string TargetProfileEntityEditor::nameOf(const Entity& entity) const { return asProfile(entity)->rawName; }

EntityEditor::Entity TargetProfileEntityEditor::DoNew(const std::string& name) {
    return service::TargetProfile::newPattern(name);
}

EntityEditor::Entity TargetProfileEntityEditor::DoCopy(const Entity& entity, const std::string& name) {
    auto copy = service::TargetProfile::copyPattern(asProfile(entity));
    service::TargetProfile::renamePattern(copy, name);
    return copy;
}

void TargetProfileEntityEditor::DoRename(const Entity& entity, const std::string& name) {
    auto profile = asProfile(entity);
    service::TargetProfile::renamePattern(profile, name);
    // A new name changes no numbers, so only the profile event is posted and no fit change. A
    // profile without an ID has nothing to identify it by and is passed over. Posting queues the
    // event, so it is handled after this method has returned.
    if (auto* main = MainFrame::getInstanceIfAny(); main && profile->ID) wxPostEvent(main, TargetProfileChanged(*profile->ID));
}

void TargetProfileEntityEditor::DoDelete(const Entity& entity) {
    auto profile = asProfile(entity);
    // The ID is copied before the deletion, so that the event below does not depend on what the
    // deletion leaves in the profile.
    const auto id = profile->ID;
    postFitsChanged(MainFrame::getInstanceIfAny(), service::TargetProfile::deletePattern(profile));
    if (auto* main = MainFrame::getInstanceIfAny(); main && id) wxPostEvent(main, TargetProfileRemoved(*id));
}

TargetProfileEditor::TargetProfileEditor(wxWindow* parent)
    : AuxiliaryFrame<TargetProfileEditor>(parent, wxID_ANY, _("Target Profile Editor"), wxDefaultPosition,
#ifdef __WXGTK__
                                          wxSize(630, 240),
#else
                                          wxSize(450, 240),
#endif
                                          0, wxASCII_STR(wxFrameNameStr), true),
      inputTimer(this) {
    auto* main = new wxBoxSizer(wxVERTICAL);
    entityEditor = new TargetProfileEntityEditor(this);
    main->Add(entityEditor, 0, wxALL | wxEXPAND, 2);
    main->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP | wxBOTTOM, 5);

    // One row entry: the name selects the image, and the tooltip is shared by image, box and unit.
    // The order of both tables must match the arrays of profileBoxTexts and takeProfileBoxes,
    // which know the boxes by index only.
    struct Field {
        const char* name;
        wxString tooltip;
        const char* unit;
    };
    const Field resists[] = {{"em", _("EM resistance"), "%"},
                             {"thermal", _("Thermal resistance"), "%"},
                             {"kinetic", _("Kinetic resistance"), "%"},
                             {"explosive", _("Explosive resistance"), "%"}};
    const Field attributes[] = {
        {"maxVelocity", _("Maximum speed"), "m/s"},
        {"signatureRadius", _("Signature radius\nLeave blank for infinitely big value"), "m"},
        {"radius", _("Radius\nThe radius of the sphere that represents a ship/drone in space. Affects range calculations."), "m"},
        {"hp", _("Total HP\nAffects how much damage breacher pods can do. Leave blank for infinitely big value"), "hp"}};
    // Takes the table as a reference to an array of exactly four, so a table of another length
    // does not compile. The stretch spacers at both ends centre the row.
    auto row = [this, main](const Field (&fields)[4], std::array<FloatBox*, 4>& boxesOut, bool resist) {
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        sizer->AddStretchSpacer();
        for (std::size_t i = 0; i < 4; ++i) {
            auto* image = new wxStaticBitmap(this, wxID_ANY, BitmapLoader::getBitmap(std::string(fields[i].name) + "_big", "gui"));
            image->SetToolTip(fields[i].tooltip);
            sizer->Add(image, 0, wxALIGN_CENTER_VERTICAL | (i ? wxLEFT : 0), i ? 25 : 0);
            // The boxes start empty and are filled by the first patternChanged. Only resist boxes
            // get the 0 to 100 check; attributes have no upper limit here.
            boxesOut[i] = new FloatBox(this, std::nullopt, wxID_ANY, 0,
                                       resist ? std::make_shared<ResistValidator>() : nullptr, wxDefaultPosition,
                                       wxSize(70, -1));
            boxesOut[i]->SetToolTip(fields[i].tooltip);
            boxesOut[i]->Bind(wxEVT_TEXT, &TargetProfileEditor::OnFieldChanged, this);
            sizer->Add(boxesOut[i], 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
            auto* unit = new wxStaticText(this, wxID_ANY, fields[i].unit);
            unit->SetToolTip(fields[i].tooltip);
            sizer->Add(unit, 0, wxALIGN_CENTER_VERTICAL);
        }
        sizer->AddStretchSpacer();
        main->Add(sizer, 0, wxALL | wxEXPAND, 5);
    };
    row(resists, resistBoxes, true);
    row(attributes, attributeBoxes, false);
    main->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP, 5);

    stNotice = addFooter(this, main, _("Import profiles from clipboard"), _("Export profiles to clipboard"));
    SetSizer(main);
    if (!finishEditor(this, entityEditor, inputTimer)) {
        abandoned_ = true;
        Destroy();
    }
}

TargetProfileEditor* TargetProfileEditor::openOn(wxWindow* parent, const ProfilePtr& selected) {
    auto* editor = openOne(parent);
    // openOne can return null, and without a given profile the editor stays on the entry it
    // already shows.
    if (editor && selected) editor->selectTargetProfile(selected);
    return editor;
}

ProfilePtr TargetProfileEditor::selectedProfile() const { return asProfile(entityEditor->getActiveEntity()); }

void TargetProfileEditor::selectTargetProfile(const ProfilePtr& profile) {
    // The entry must be made active first, because patternChanged reads the boxes' values from the
    // active entity.
    entityEditor->setActiveEntity(profile);
    patternChanged();
}

void TargetProfileEditor::patternChanged() {
    if (entityEditor->choices.empty() && !entityEditor->enterNewEntity()) {
        Close();
        return;
    }
    auto profile = selectedProfile();
    if (!profile) return;
    block_ = true;
    const auto [resists, attributes] = profileBoxTexts(*profile);
    for (std::size_t i = 0; i < 4; ++i) {
        // ChangeValue, unlike SetValue, sends no text event in wxWidgets, so loading a profile
        // does not itself start the input timer.
        resistBoxes[i]->ChangeValue(wxString::FromUTF8(resists[i]));
        attributeBoxes[i]->ChangeValue(wxString::FromUTF8(attributes[i]));
    }
    block_ = false;
    // Called directly instead of through the timer: showing a profile checks its boxes but neither
    // saves it nor posts a change.
    validateFields();
}

void TargetProfileEditor::OnFieldChanged(wxCommandEvent& event) {
    event.Skip();
    inputTimer.Stop();
    inputTimer.StartOnce(editorInputDelay());
}

bool TargetProfileEditor::validateFields() {
    auto profile = selectedProfile();
    if (!profile) return false;
    std::array<std::string, 4> resists, attributes;
    for (std::size_t i = 0; i < 4; ++i) {
        resists[i] = resistBoxes[i]->GetValue().utf8_string();
        attributes[i] = attributeBoxes[i]->GetValue().utf8_string();
    }
    // This is more than a check: the accepted values are written into the selected profile in
    // memory. Saving is left to OnInputTimer.
    const auto refusal = takeProfileBoxes(resists, attributes, *profile);
    // An empty label removes the message of an earlier refusal once the boxes pass.
    stNotice->SetLabel(refusal ? wxGetTranslation(wxString::FromUTF8(*refusal)) : wxString());
    Refresh();
    return !refusal;
}

void TargetProfileEditor::OnInputTimer() {
    // A refused resist ends the update before anything is saved or posted. When validateFields
    // returns true a profile is selected, so the pointer fetched next needs no null test.
    if (block_ || !validateFields()) return;
    auto profile = selectedProfile();
    // The profile is saved before either announcement, so listeners that react to the events find
    // the new values stored.
    postFitsChanged(MainFrame::getInstanceIfAny(), service::TargetProfile::saveChanges(profile));
    if (auto* main = MainFrame::getInstanceIfAny(); main && profile->ID) wxPostEvent(main, TargetProfileChanged(*profile->ID));
}

void TargetProfileEditor::importPatterns() {
    if (!importFromClipboardInto<service::TargetProfile::ImportError>(
            *profileEditorsLog(), stNotice, [](const std::string& text) { service::TargetProfile::getInstance().importPatterns(text); },
            _("Profiles successfully imported from clipboard"), _("Could not import from clipboard:"),
            "Could not import from clipboard:"))
        return;
    // As with the patterns, a failed import returns above and leaves the list and the boxes as
    // they were.
    entityEditor->refreshEntityList();
    patternChanged();
}

void TargetProfileEditor::exportPatterns() {
    if (toClipboard(service::TargetProfile::getInstance().exportPatterns()))
        stNotice->SetLabel(_("Profiles exported to clipboard"));
    else
        stNotice->SetLabel(_("Could not export to clipboard"));
}

}  // namespace altrix::gui
