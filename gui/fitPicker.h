#pragma once
// The fit picker: a search field over two lists, the offered fits on the left and the chosen
// fits on the right, with buttons to move fits between them.

#include "gui/display.h"
#include "gui/fitPickerRules.h"

#include <wx/dialog.h>
#include <wx/timer.h>

#include <set>
#include <vector>

class wxButton;
class wxTextCtrl;

namespace altrix::gui {

class FitListView : public Display {
public:
    explicit FitListView(wxWindow* parent);
    void updateData(std::vector<FitLitePtr> shown);
    void addFits(const std::vector<FitLitePtr>& added);
    void removeFits(const std::vector<FitLitePtr>& removed);
    std::vector<FitLitePtr> GetSelectedFits() const;
    std::vector<FitLitePtr> fits;
};

class FitBrowserLiteDialog : public wxDialog {
public:
    FitBrowserLiteDialog(wxWindow* parent, const wxString& title = wxString(), const std::set<int>& excludedFitIDs = {});
    std::vector<int> getFitIDsToAdd() const;
    // The search, as the input timer runs it.
    void runSearch();
    void resetContents();
    void moveRight();
    void moveLeft();

    std::vector<FitLitePtr> allFits;
    wxTextCtrl* searchText = nullptr;
    FitListView* fromList = nullptr;
    FitListView* toList = nullptr;
    wxButton* addButton = nullptr;
    wxButton* removeButton = nullptr;
    wxTimer inputTimer;
};

}  // namespace altrix::gui
