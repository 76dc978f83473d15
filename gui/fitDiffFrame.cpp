/*
 * Shows two editable fit texts with their differences between them. Loading the fit, an edit in
 * either outer pane and a flip all end in updateDiff, which compares the two texts, writes the
 * result and then fits the pane widths to it. Text set by the code goes in through ChangeValue,
 * which sends no text event, so one change leads to one comparison.
 */
#include "gui/fitDiffFrame.h"
#include "gui/auxWindow.h"
#include "gui/windowPlacement.h"

#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/fitDiff.h"
#include "service/port/port.h"

#include <wx/arrstr.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <array>

namespace altrix::gui {
namespace {

// Room beside a pane's longest line: the text's own margins and the frame around it.
constexpr int kTextMargins = 16;

// The width in pixels of the longest line of the text, in the text's font.
int longestLineWidth(wxTextCtrl* text) {
    wxClientDC dc(text);
    dc.SetFont(text->GetFont());
    // The null escape character turns escaping off in wxSplit, so a backslash in a fit's text
    // stays an ordinary character. An empty text gives 0.
    int longest = 0;
    for (const wxString& line : wxSplit(text->GetValue(), '\n', '\0'))
        longest = std::max(longest, dc.GetTextExtent(line).x);
    return longest;
}

}  // namespace

FitDiffFrame::FitDiffFrame(wxWindow* parent, std::optional<int> id)
    : wxFrame(parent, wxID_ANY, _("Fit Diff"), wxDefaultPosition, wxSize(1000, 600),
              wxDEFAULT_FRAME_STYLE | wxRESIZE_BORDER),
      fitID(id) {
    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(new wxStaticText(this, wxID_ANY, _("Paste fits in EFT format to compare")), 1,
             wxALL | wxALIGN_CENTER_VERTICAL, 5);
    flipButton = new wxButton(this, wxID_ANY, _("Flip"));
    top->Add(flipButton, 0, wxALL, 5);
    main->Add(top, 0, wxEXPAND);
    auto* panes = new wxBoxSizer(wxHORIZONTAL);
    // The text control is a child of the static box, as wxWidgets expects for controls laid out
    // inside one.
    auto pane = [this, panes](const wxString& title, long extra) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, title);
        auto* text = new wxTextCtrl(box->GetStaticBox(), wxID_ANY, "", wxDefaultPosition, wxDefaultSize,
                                    wxTE_MULTILINE | wxTE_DONTWRAP | extra);
        box->Add(text, 1, wxALL | wxEXPAND, 5);
        panes->Add(box, 1, wxALL | wxEXPAND, 5);
        return text;
    };
    fit1Text = pane(_("Fit 1"), 0);
    diffText = pane(_("Differences"), wxTE_READONLY);
    fit2Text = pane(_("Fit 2"), 0);
    main->Add(panes, 1, wxEXPAND);
    SetSizer(main);
    Layout();

    for (auto* text : {fit1Text, fit2Text})
        text->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            event.Skip();
            updateDiff();
        });
    flipButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { flip(); });
    closeOnEscape(this);
    // Loading needs the panes and the sizer in place and may widen the window, so it comes after
    // the layout and before the centring.
    loadFit1();
    CentreOnParent();
    keepFirstPlace(this, true);
    showOpened(this);
}

void FitDiffFrame::loadFit1() {
    auto fit = fitID ? service::Fit::getInstance().getFit(fitID) : nullptr;
    if (!fit) return;
    fit1Text->ChangeValue(wxString::FromUTF8(service::Port::exportEft(*fit, service::port::eft::allOptions())));
    updateDiff();
}

void FitDiffFrame::updateDiff() {
    diffText->ChangeValue(wxString::FromUTF8(
        service::fitdiff::diffText(fit1Text->GetValue().utf8_string(), fit2Text->GetValue().utf8_string())));
    widenPanesForLongestLine();
}

void FitDiffFrame::widenPanesForLongestLine() {
    const std::array<wxTextCtrl*, 3> texts{fit1Text, diffText, fit2Text};
    int longest = 0;
    for (wxTextCtrl* text : texts) longest = std::max(longest, longestLineWidth(text));
    int paneWidth = longest + kTextMargins + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
    for (wxTextCtrl* text : texts) text->SetMinSize(wxSize(paneWidth, -1));
    // The window's width for such panes; beyond the display's, the panes share what it leaves.
    const wxRect area = wxDisplay(this).GetClientArea();
    const int wanted = GetSizer()->GetMinSize().x + GetSize().x - GetClientSize().x;
    if (wanted > area.width) {
        // The excess is shared by three panes and rounded up: 80 pixels too many give (80 + 2) / 3
        // = 27 each, 81 in all. The lower bound of 0 matters because -1 would mean no minimum.
        paneWidth = std::max(0, paneWidth - (wanted - area.width + 2) / 3);
        for (wxTextCtrl* text : texts) text->SetMinSize(wxSize(paneWidth, -1));
    }
    // Shorter text does not shrink the window: at 1000 wide with 700 wanted it stays 1000, unless
    // the display is narrower.
    const int width = std::min(std::max(GetSize().x, wanted), area.width);
    if (width != GetSize().x) {
        // Grown to the right as far as the display goes, then to the left.
        SetSize(std::min(GetPosition().x, area.GetRight() + 1 - width), GetPosition().y, width, GetSize().y);
    }
    // Needed even when the window kept its size, since new minimum widths alone do not move the
    // panes.
    Layout();
}

void FitDiffFrame::flip() {
    const wxString first = fit1Text->GetValue();
    fit1Text->ChangeValue(fit2Text->GetValue());
    fit2Text->ChangeValue(first);
    updateDiff();
}

}  // namespace altrix::gui
