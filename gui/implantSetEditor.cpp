/*
 * Puts a chooser of saved implant sets above an implant picker that edits the chosen set. The
 * chooser's active set is the state they share: the picker asks for it at each read, add and
 * remove instead of keeping a copy, and a choice event makes it read again. Changes go straight to
 * the ImplantSets service, so there is no separate saving step here. The chooser must be built
 * before the picker, whose constructor already binds to it and reads from it.
 */
#include "gui/implantSetEditor.h"

#include "gui/editorImport.h"
#include "gui/profileEditorRules.h"
#include "gui/utils/clipboard.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/implantSet.h"
#include "service/implantSet.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include <algorithm>

namespace altrix::gui {
namespace {

std::shared_ptr<spdlog::logger> implantSetEditorLog() { return logging::get("gui.implantSetEditor"); }

using SetPtr = std::shared_ptr<morvast::ImplantSet>;

// The cast is unchecked and relies on this editor's entities being implant sets, as the overrides
// below supply them.
SetPtr asSet(const EntityEditor::Entity& entity) { return std::static_pointer_cast<morvast::ImplantSet>(entity); }

}  // namespace

// The names are read afresh at each check, so sets made since the dialog opened count. The refusal
// is both verdict and message: it is logged as it is and shown translated. Returning false stops
// the dialog from accepting the name, and the focus goes back to the field.
bool ImplantTextValidor::Validate(wxWindow*) {
    auto* field = dynamic_cast<wxTextCtrl*>(GetWindow());
    if (!field) return false;
    std::vector<std::string> names;
    for (const auto& set : service::ImplantSets::getImplantSetList()) names.push_back(set->name);
    const auto refusal = implantSetNameRefusal(field->GetValue().utf8_string(), names);
    if (!refusal) return true;
    implantSetEditorLog()->error("{}", *refusal);
    wxMessageBox(wxGetTranslation(wxString::FromUTF8(*refusal)), _("Error"), wxOK, field);
    field->SetFocus();
    return false;
}

// The validator is given as a factory, so each use gets a new object. Filling happens in this
// constructor because the overrides of this class are not in force while the base constructor
// runs.
ImplantSetEntityEditor::ImplantSetEntityEditor(wxWindow* parent) : EntityEditor(parent, _("Implant Set")) {
    SetEditorValidator([] { return new ImplantTextValidor(); });
    fillOnce(nullptr);
}

SetPtr ImplantSetEntityEditor::activeSet() const { return asSet(getActiveEntity()); }

std::vector<EntityEditor::Entity> ImplantSetEntityEditor::getEntitiesFromContext() {
    auto sets = service::ImplantSets::getImplantSetList();
    // Sorts a local list by plain string comparison, so capitals come before small letters; sets
    // with equal names keep their order.
    std::stable_sort(sets.begin(), sets.end(), [](const SetPtr& a, const SetPtr& b) { return a->name < b->name; });
    return {sets.begin(), sets.end()};
}

std::string ImplantSetEntityEditor::nameOf(const Entity& entity) const { return asSet(entity)->name; }

EntityEditor::Entity ImplantSetEntityEditor::DoNew(const std::string& name) { return service::ImplantSets::newSet(name); }

// The copy is made first and then gets the chosen name through the same call that renames a set.
EntityEditor::Entity ImplantSetEntityEditor::DoCopy(const Entity& entity, const std::string& name) {
    auto copy = service::ImplantSets::copySet(asSet(entity));
    service::ImplantSets::renameSet(copy, name);
    return copy;
}

void ImplantSetEntityEditor::DoRename(const Entity& entity, const std::string& name) {
    service::ImplantSets::renameSet(asSet(entity), name);
}

void ImplantSetEntityEditor::DoDelete(const Entity& entity) { service::ImplantSets::deleteSet(asSet(entity)); }

// The editor pointer is stored before start(), whose hooks use it at once to reach the chooser.
ImplantSetEditorView::ImplantSetEditorView(wxWindow* parent, ImplantSetEditor* editor)
    : BaseImplantEditorView(parent), editor_(editor) {
#ifdef __WXMSW__
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
#endif
    start();
}

void ImplantSetEditorView::bindContext() {
    // The picker follows the chooser through this event. Skipping it lets the chooser's other
    // handlers run as well.
    editor_->entityEditor->entityChoices->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        contextChanged(event);
        event.Skip();
    });
}

std::vector<std::shared_ptr<morvast::Implant>> ImplantSetEditorView::getImplantsFromContext() {
    auto set = editor_->entityEditor->activeSet();
    // With no active set, or one that has no ID yet, the list is empty; adding and removing do
    // nothing in the same cases.
    if (!set || !set->ID) return {};
    return service::ImplantSets::getImplants(*set->ID);
}

void ImplantSetEditorView::addImplantToContext(const std::shared_ptr<const morvast::gamedata::Item>& item) {
    auto set = editor_->entityEditor->activeSet();
    // Just stores the item; the picker's itemSelected() refreshes the list afterwards.
    if (set && set->ID && item) service::ImplantSets::addImplants(*set->ID, {item->ID});
}

void ImplantSetEditorView::removeImplantFromContext(const std::shared_ptr<morvast::Implant>& implant) {
    auto set = editor_->entityEditor->activeSet();
    if (set && set->ID) service::ImplantSets::removeImplant(*set->ID, implant);
}

// Builds the window, then takes one of two ways: it creates the set it was given, or makes sure
// there is a set to edit and gives up if there is none. The handlers are bound last, after both
// ways have settled what the chooser holds.
ImplantSetEditor::ImplantSetEditor(wxWindow* parent, ImplantSetToAdd dataToAdd)
    : AuxiliaryFrame<ImplantSetEditor>(parent, wxID_ANY, _("Implant Set Editor"), wxDefaultPosition,
#ifdef __WXGTK__
                                       wxSize(950, 500),
#else
                                       wxSize(850, 420),
#endif
                                       0, wxASCII_STR(wxFrameNameStr), true) {
    auto* main = new wxBoxSizer(wxVERTICAL);
    // Has to come before the picker, whose constructor goes through this member.
    entityEditor = new ImplantSetEntityEditor(this);
    main->Add(entityEditor, 0, wxALL | wxEXPAND, 2);
    main->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    implantView = new ImplantSetEditorView(this, this);
    main->Add(implantView, 1, wxALL | wxEXPAND, 5);
    main->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP, 5);

    auto* footer = new wxBoxSizer(wxHORIZONTAL);
    stNotice = new wxStaticText(this, wxID_ANY, "");
    footer->Add(stNotice, 1, wxTOP | wxBOTTOM | wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
    auto* importButton = new wxBitmapButton(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_FILE_OPEN, wxART_BUTTON));
    auto* exportButton = new wxBitmapButton(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_FILE_SAVE_AS, wxART_BUTTON));
    importButton->SetToolTip(_("Import implant sets from clipboard"));
    exportButton->SetToolTip(_("Export implant sets to clipboard"));
    for (auto* button : {importButton, exportButton}) {
        // Equal minimum and maximum sizes hold the button at the size it was created with.
        button->SetMinSize(button->GetSize());
        button->SetMaxSize(button->GetSize());
        footer->Add(button, 0, wxALIGN_CENTER_VERTICAL);
    }
    main->Add(footer, 0, wxALL | wxEXPAND, 5);
    SetSizer(main);
    Layout();

    if (dataToAdd) {
        auto set = asSet(entityEditor->DoNew(dataToAdd->first));
        std::vector<int> itemIDs;
        // Implants that are null or have no item are passed over: of three with one lacking an
        // item, two IDs are stored.
        for (const auto& implant : dataToAdd->second)
            if (implant && implant->item()) itemIDs.push_back(implant->item()->ID);
        // An empty list is not sent, but the new set stays and is shown without implants.
        if (set && set->ID && !itemIDs.empty()) service::ImplantSets::addImplants(*set->ID, itemIDs);
        entityEditor->refreshEntityList(set);
        wxCommandEvent selected(wxEVT_CHOICE, entityEditor->entityChoices->GetId());
        selected.SetEventObject(entityEditor->entityChoices);
        selected.SetInt(entityEditor->entityChoices->GetSelection());
        // Changing a wxChoice from code sends no choice event, so one is made by hand. It is
        // posted rather than processed at once, so it is delivered after the constructor has bound
        // entityChanged().
        wxPostEvent(entityEditor->entityChoices, selected);
    } else if (!entityEditor->checkEntitiesExist()) {
        // The caller still holds the pointer and may call Show(). Destroy() on a top-level window
        // puts off the deletion, and the flag makes Show() refuse until then.
        abandoned_ = true;
        Destroy();
        return;
    }
    // The picker first read its list in its own constructor, before the set above was created and
    // filled, so it has to read again.
    implantView->update();

    entityEditor->entityChoices->Bind(wxEVT_CHOICE, &ImplantSetEditor::entityChanged, this);
    closeOnEscape(this);
    importButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { importSets(); });
    exportButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { exportSets(); });
    SetMinSize(GetSize());
    CentreOnParent();
}

void ImplantSetEditor::entityChanged(wxCommandEvent& event) {
    // wxWidgets calls the handler bound last first, so this one runs before the picker's. Without
    // the skip the picker would not hear of the new choice.
    event.Skip();
    // With no set left the user is asked for a new one, and the window closes if none is made.
    if (entityEditor->choices.empty() && !entityEditor->enterNewEntity()) Close();
}

// After a failed import nothing is read again. After a good one the chooser is refreshed first,
// because the picker asks it for the active set.
void ImplantSetEditor::importSets() {
    if (!importFromClipboardInto<service::ImplantSets::ImportError>(
            *implantSetEditorLog(), stNotice,
            [](const std::string& text) { service::ImplantSets::getInstance().importSets(text); },
            _("Patterns successfully imported from clipboard"), _("Could not import from clipboard: unknown errors")))
        return;
    entityEditor->refreshEntityList();
    implantView->update();
}

// The result is told in the footer's notice, whether the clipboard took the text or not.
void ImplantSetEditor::exportSets() {
    if (toClipboard(service::ImplantSets::getInstance().exportSets()))
        stNotice->SetLabel(_("Sets exported to clipboard"));
    else
        stNotice->SetLabel(_("Could not export to clipboard"));
}

}  // namespace altrix::gui
