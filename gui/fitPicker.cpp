/*
 * Lets the user gather fits by moving them from a list of offered ones to a list of chosen ones.
 * The dialog loads the records once into allFits, and the left list is refilled from there, either
 * by a search or by leaving out what the right list holds. Both lists share the same record
 * objects, and moves take them out of one list and into the other. The caller reads the outcome
 * through getFitIDsToAdd.
 */
#include "gui/fitPicker.h"

#include "gui/profileEditorRules.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

namespace altrix::gui {

FitListView::FitListView(wxWindow* parent) : Display(parent, {"Base Name"}, wxDefaultSize, wxBORDER_NONE) {}

void FitListView::updateData(std::vector<FitLitePtr> shown) {
    // The entries are raw pointers into records that `fits` keeps alive, so it is replaced first.
    // Row n of the display stands for fits[n], which the selection and double-click code rely on.
    fits = std::move(shown);
    std::vector<Entry> entries;
    for (const auto& fit : fits) entries.emplace_back(fit.get());
    update(&entries);
}

// A fit already in the list is not added twice, and the result is sorted again.
void FitListView::addFits(const std::vector<FitLitePtr>& added) { updateData(withFits(fits, added)); }

void FitListView::removeFits(const std::vector<FitLitePtr>& removed) { updateData(withoutFits(fits, removed)); }

std::vector<FitLitePtr> FitListView::GetSelectedFits() const {
    std::vector<FitLitePtr> selected;
    // Rows outside the list are skipped, so the result may be shorter than the selection.
    for (long row : getSelectedRows())
        if (row >= 0 && static_cast<std::size_t>(row) < fits.size()) selected.push_back(fits[static_cast<std::size_t>(row)]);
    return selected;
}

FitBrowserLiteDialog::FitBrowserLiteDialog(wxWindow* parent, const wxString& title, const std::set<int>& excludedFitIDs)
    : wxDialog(parent, wxID_ANY, title.empty() ? _("Add Fits") : title), inputTimer(this) {
    std::vector<FitLitePtr> records;
    for (auto& entry : service::Fit::getInstance().getAllFitsLite())
        records.push_back(std::make_shared<service::FitLiteEntry>(std::move(entry)));
    allFits = offeredFits(std::move(records), excludedFitIDs);

    auto* main = new wxBoxSizer(wxVERTICAL);
    searchText = new wxTextCtrl(this, wxID_ANY);
    main->Add(searchText, 0, wxALL | wxEXPAND, 5);
    auto* lists = new wxBoxSizer(wxHORIZONTAL);
#ifdef __WXGTK__
    const int width = 250;
#else
    const int width = 200;
#endif
    fromList = new FitListView(this);
    fromList->SetMinSize(wxSize(width, -1));
    lists->Add(fromList, 1, wxALL | wxEXPAND, 5);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    addButton = new wxButton(this, wxID_ANY, ">>", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    removeButton = new wxButton(this, wxID_ANY, "<<", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    buttons->AddStretchSpacer();
    buttons->Add(addButton, 0, wxALL, 2);
    buttons->Add(removeButton, 0, wxALL, 2);
    buttons->AddStretchSpacer();
    lists->Add(buttons, 0, wxEXPAND);
    toList = new FitListView(this);
    toList->SetMinSize(wxSize(width, -1));
    lists->Add(toList, 1, wxALL | wxEXPAND, 5);
    main->Add(lists, 1, wxEXPAND);
    main->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 5);
    SetSizer(main);
    SetMinSize(wxSize(400, 400));
    Fit();
    CentreOnParent();

    searchText->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        event.Skip();
        // Each keystroke starts the wait afresh, so the search runs once typing pauses.
        inputTimer.Stop();
        inputTimer.StartOnce(editorInputDelay());
    });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { runSearch(); }, inputTimer.GetId());
    addButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { moveRight(); });
    removeButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { moveLeft(); });
    auto doubleClick = [this](FitListView* from, bool toRight) {
        from->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this, from, toRight](wxListEvent& event) {
            const long row = event.GetIndex();
            if (row < 0 || static_cast<std::size_t>(row) >= from->fits.size()) return;
            // This copy keeps the record alive and reachable while removeFits replaces the list
            // that the row refers to.
            const std::vector<FitLitePtr> one{from->fits[static_cast<std::size_t>(row)]};
            from->removeFits(one);
            (toRight ? toList : fromList)->addFits(one);
            fromList->unselectAll();
            toList->unselectAll();
        });
    };
    doubleClick(fromList, true);
    doubleClick(toList, false);
    resetContents();
    searchText->SetFocus();
}

void FitBrowserLiteDialog::resetContents() { fromList->updateData(withoutFits(allFits, toList->fits)); }

void FitBrowserLiteDialog::runSearch() {
    wxString text = searchText->GetValue();
    text.Trim(true).Trim(false);
    // A blank text brings the full offer back, because searchFits would return nothing for it.
    if (text.empty()) {
        resetContents();
        return;
    }
    fromList->updateData(searchFits(allFits, text.utf8_string()));
}

void FitBrowserLiteDialog::moveRight() {
    // The selection is copied before either list changes, since removing rows shifts the positions
    // it was read from.
    const auto selected = fromList->GetSelectedFits();
    if (selected.empty()) return;
    fromList->removeFits(selected);
    toList->addFits(selected);
    fromList->unselectAll();
    toList->unselectAll();
}

void FitBrowserLiteDialog::moveLeft() {
    const auto selected = toList->GetSelectedFits();
    if (selected.empty()) return;
    toList->removeFits(selected);
    fromList->addFits(selected);
    fromList->unselectAll();
    toList->unselectAll();
}

std::vector<int> FitBrowserLiteDialog::getFitIDsToAdd() const {
    // The IDs come in the right list's order, by ship and then fit name, and are given whether the
    // dialog was confirmed or cancelled.
    std::vector<int> ids;
    for (const auto& fit : toList->fits) ids.push_back(fit->ID);
    return ids;
}

}  // namespace altrix::gui
