/*
 * Lets the user pick, create, rename, copy and delete named records, while a subclass does the
 * work on the records themselves. The button actions share one path: ask for a name or a
 * confirmation, call the subclass, read the whole list again, select a record and queue a choice
 * event. The choices vector and the items of the drop-down are filled together in the same order,
 * so an index into one is valid for the other, and the lookups rest on that. The list starts
 * empty, because the base constructor cannot reach the subclass's overrides; the subclass fills it
 * from its own constructor.
 */
#include "gui/entityEditor.h"

#include "gui/bitmapLoader.h"
#include "gui/serviceBridge.h"

#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>

#include <algorithm>
#include <optional>

namespace altrix::gui {
namespace {

// Trims both ends and yields UTF-8, the encoding in which the subclass receives names.
std::string trimmedText(const wxString& text) {
    wxString copy = text;
    copy.Trim(true).Trim(false);
    return copy.ToStdString(wxConvUTF8);
}

}  // namespace

TextEntryValidatedDialog::TextEntryValidatedDialog(wxWindow* parentWindow, const ValidatorFactory& validator,
                                                   const wxString& message, const wxString& caption)
    : wxTextEntryDialog(parentWindow, message, caption), parent(parentWindow), txtctrl(m_textctrl) {
    if (validator) {
        std::unique_ptr<wxValidator> instance(validator());
        // SetValidator keeps a clone, so the instance made by the factory can be freed at the end
        // of this block.
        txtctrl->SetValidator(*instance);
    }
}

EntityEditor::EntityEditor(wxWindow* parent, const wxString& entityWord)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL), entityName(entityWord) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    entityChoices = new wxChoice(this, wxID_ANY);
    row->Add(entityChoices, 1, wxALL, 5);
    const wxSize artSize(16, 16);
    btnNew = new wxBitmapButton(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_NEW, wxART_BUTTON, artSize));
    btnRename = new wxBitmapButton(this, wxID_ANY, BitmapLoader::getBitmap("rename", "gui"));
    btnCopy = new wxBitmapButton(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_COPY, wxART_BUTTON, artSize));
    btnDelete = new wxBitmapButton(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_DELETE, wxART_BUTTON, artSize));
    // The best size of the New button is forced on all four, so bitmaps from two sources still
    // give an even row.
    const wxSize size = btnNew->GetBestSize();
    const std::pair<wxBitmapButton*, const char*> buttons[] = {
        {btnNew, "New"}, {btnRename, "Rename"}, {btnCopy, "Copy"}, {btnDelete, "Delete"}};
    for (auto [button, word] : buttons) {
        button->SetMinSize(size);
        button->SetMaxSize(size);
        button->SetToolTip(wxString(word) + " " + entityName);
        row->Add(button, 0, wxALL | wxALIGN_CENTER_VERTICAL, 2);
    }
    btnNew->Bind(wxEVT_BUTTON, &EntityEditor::OnNew, this);
    btnRename->Bind(wxEVT_BUTTON, &EntityEditor::OnRename, this);
    btnCopy->Bind(wxEVT_BUTTON, &EntityEditor::OnCopy, this);
    btnDelete->Bind(wxEVT_BUTTON, &EntityEditor::OnDelete, this);
    SetSizer(row);
    Layout();
}

std::optional<std::string> EntityEditor::askName(const wxString& message, const wxString& caption,
                                                 const wxString& start) {
    // Once the box closes, the keys are the editor's again (Escape closes it).
    KeysGoBack keys;
    TextEntryValidatedDialog dlg(this, validator_, message, caption);
    // ChangeValue sends no text event, unlike SetValue.
    dlg.txtctrl->ChangeValue(start);
    dlg.txtctrl->SetInsertionPointEnd();
    dlg.CenterOnParent();
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    return trimmedText(dlg.txtctrl->GetValue());
}

// Setting a selection from code sends no wxEVT_CHOICE, so listeners are told by hand. The event is
// queued and handled after the current handler returns; it carries the index read now, which is -1
// when the list is empty.
void EntityEditor::postSelection() {
    wxCommandEvent notice(wxEVT_CHOICE, entityChoices->GetId());
    notice.SetEventObject(entityChoices);
    notice.SetInt(entityChoices->GetSelection());
    wxPostEvent(entityChoices, notice);
}

bool EntityEditor::doNewAction() {
    auto name = askName(wxString::Format("Enter a name for your new %s:", entityName),
                        wxString::Format("New %s", entityName), wxString());
    if (!name) return false;
    Entity created = DoNew(*name);
    refreshEntityList(created);
    postSelection();
    return true;
}

void EntityEditor::OnNew(wxCommandEvent&) { doNewAction(); }

void EntityEditor::OnCopy(wxCommandEvent&) {
    Entity active = getActiveEntity();
    if (!active) return;  // nothing selected: nothing to copy
    auto name = askName(wxString::Format("Enter a name for your %s copy:", entityName),
                        wxString::Format("Copy %s", entityName),
                        wxString::Format("%s Copy", wxString::FromUTF8(nameOf(active))));
    if (!name) return;
    Entity copy = DoCopy(active, *name);
    refreshEntityList(copy);
    postSelection();
}

void EntityEditor::OnRename(wxCommandEvent&) {
    Entity active = getActiveEntity();
    if (!active) return;
    auto name = askName(wxString::Format("Enter a new name for your %s:", entityName),
                        wxString::Format("Rename %s", entityName), wxString::FromUTF8(nameOf(active)));
    if (!name) return;
    DoRename(active, *name);
    // The same pointer is looked up in the fresh list, so the record stays selected even if its
    // new name moves it, as long as the subclass hands out the same pointer again.
    refreshEntityList(active);
    postSelection();
}

void EntityEditor::OnDelete(wxCommandEvent&) {
    Entity active = getActiveEntity();
    if (!active) return;
    KeysGoBack keys;
    wxMessageDialog dlg(this,
                        wxString::Format("Do you really want to delete the %s %s?",
                                         wxString::FromUTF8(nameOf(active)), entityName),
                        "Confirm Delete", wxYES_NO | wxICON_QUESTION);
    dlg.CenterOnParent();
    if (dlg.ShowModal() != wxID_YES) return;
    DoDelete(active);
    // With no record to look for, the first remaining one becomes selected.
    refreshEntityList();
    postSelection();
}

// Rebuilds the vector and the drop-down together to keep their indexes matched. A selected record
// found at index 2 gives selection 2, while a null or unlisted one falls back to index 0. An empty
// list is left without a selection.
void EntityEditor::refreshEntityList(const Entity& selected) {
    choices = getEntitiesFromContext();
    entityChoices->Clear();
    for (const auto& entity : choices) entityChoices->Append(wxString::FromUTF8(nameOf(entity)));
    if (choices.empty()) return;
    auto found = selected ? std::find(choices.begin(), choices.end(), selected) : choices.end();
    entityChoices->SetSelection(found == choices.end() ? 0 : static_cast<int>(found - choices.begin()));
}

// Translates the drop-down's index into a record. The result is null when nothing is selected, and
// the copy, rename and delete handlers then do nothing.
EntityEditor::Entity EntityEditor::getActiveEntity() const {
    const int selection = entityChoices->GetSelection();
    if (choices.empty() || selection < 0 || selection >= static_cast<int>(choices.size())) return nullptr;
    return choices[static_cast<std::size_t>(selection)];
}

// Posts no choice event, unlike the button actions. A null or unlisted entity leaves the selection
// as it was.
bool EntityEditor::setActiveEntity(const Entity& entity) {
    auto found = std::find(choices.begin(), choices.end(), entity);
    if (!entity || found == choices.end()) return false;
    entityChoices->SetSelection(static_cast<int>(found - choices.begin()));
    return true;
}

// Asks for a name only when the list is empty, so false means that the list was empty and the
// dialog was cancelled.
bool EntityEditor::checkEntitiesExist() { return !choices.empty() || enterNewEntity(); }

bool EntityEditor::enterNewEntity() {
    // The window steps aside while the name is asked for; one still being built stays hidden
    // until it is shown at its size.
    wxWindow* owner = GetParent();
    const bool ownerShown = owner && owner->IsShown();
    if (ownerShown) owner->Hide();
    // After a cancel the owner is not shown again; the false result tells the caller so.
    if (!doNewAction()) return false;
    if (ownerShown) owner->Show();
    return true;
}

}  // namespace altrix::gui
