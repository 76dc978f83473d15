#pragma once
// The fit comparison window: the fit it was opened for as EFT text, a second fit pasted beside
// it, and between them the items the second has more and fewer of, following every keystroke.

#include <wx/frame.h>

#include <optional>

class wxButton;
class wxTextCtrl;

namespace altrix::gui {

class FitDiffFrame : public wxFrame {
public:
    FitDiffFrame(wxWindow* parent, std::optional<int> fitID);
    void loadFit1();
    void updateDiff();
    void flip();
    // Makes the three panes (always of one width) wide enough for the longest line of any of
    // them, growing the window as far as its display allows, so that names read whole.
    void widenPanesForLongestLine();

    std::optional<int> fitID;
    wxTextCtrl* fit1Text = nullptr;
    wxTextCtrl* diffText = nullptr;
    wxTextCtrl* fit2Text = nullptr;
    wxButton* flipButton = nullptr;
};

}  // namespace altrix::gui
