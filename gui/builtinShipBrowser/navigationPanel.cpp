/*
 * Turns button clicks and typed search text into requests to the ship browser. Handlers change the
 * flags or texts in the browser's model, adjust the look of their own button and then post a stage
 * for the browser to show. The filter flag, the recent-fits flag and the last search live in that
 * model, so the panel keeps only bitmaps, a font and its controls. Drawing runs through the base
 * class: Refresh renews the background, and Paint calls DrawItem before it renders the toolbar.
 */
#include "gui/builtinShipBrowser/navigationPanel.h"

#include "gui/textUndo.h"

#include "gui/bitmapLoader.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "gui/shipBrowser.h"
#include "gui/utils/draw.h"
#include "gui/utils/helpers.h"
#include "service/fit.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <wx/dc.h>
#include <wx/settings.h>
#include <wx/textctrl.h>

#include <cmath>

namespace altrix::gui {

namespace {

std::shared_ptr<spdlog::logger> navigationPanelLog() { return logging::get("gui.builtinShipBrowser.navigationPanel"); }

// The normal look of a button: its picture slightly brightened.
wxBitmap brightened(const wxImage& image) {
    return image.IsOk() ? wxBitmap(AdjustChannels(image, 1.05, 1.05, 1.05, 1)) : wxBitmap();
}
// The off look of a toggle: its picture faded.
wxBitmap faded(const wxImage& image) { return image.IsOk() ? wxBitmap(AdjustChannels(image, 1, 1, 1, 0.4)) : wxBitmap(); }

}  // namespace

NavigationPanel::NavigationPanel(ShipBrowser* parent)
    : SFBrowserItem(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 24)),
      shipBrowser(parent),
      font_(fonts::SMALL, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL) {
    SetMinSize(wxSize(-1, 24));
    auto image = [](const char* name) { return BitmapLoader::getImage(name, "gui"); };
    // The order of these calls is the order of the buttons from left to right. The brightened
    // picture is the normal look and the untouched one the hover look; a picture that did not load
    // gives an empty bitmap, which has size 0 and cannot be hit.
    auto addButton = [&](const char* name, const wxString& label, std::function<void()> callback) {
        const wxImage img = image(name);
        return toolbar.AddButton(brightened(img), label.utf8_string(), std::move(callback),
                                 img.IsOk() ? wxBitmap(img) : wxNullBitmap);
    };
    addButton("freset_small", _("Ship groups"), [this] { OnHistoryReset(); });
    addButton("frewind_small", _("Back"), [this] { OnHistoryBack(); });
    btnNew = addButton("fit_add_small", _("New fitting"), [this] { OnNewFitting(); });
    btnNew->Hide();

    const wxImage switchImg = image("fit_switch_view_mode_small");
    switchOn_ = brightened(switchImg);
    switchOff_ = faded(switchImg);
    // Starts in the off look. The label names what the next click will do, not the current state,
    // and ToggleEmptyGroupsView swaps both together.
    btnSwitch = toolbar.AddButton(switchOff_, _("Hide empty ship groups").utf8_string(), [this] { ToggleEmptyGroupsView(); },
                                  switchImg.IsOk() ? wxBitmap(switchImg) : wxNullBitmap);
    btnSwitch->Hide();

    const wxImage recentImg = image("frecent_small");
    recentOn_ = brightened(recentImg);
    recentOff_ = faded(recentImg);
    btnRecent = toolbar.AddButton(recentOff_, _("Recent Fits").utf8_string(), [this] { ToggleRecentShips(); },
                                  recentImg.IsOk() ? wxBitmap(recentImg) : wxNullBitmap);

#ifdef __WXMAC__
    const wxString modifier = "CMD";
#else
    const wxString modifier = "CTRL";
#endif
    addButton("fsearch_small", _("Search fittings") + wxString::Format(" (%s+F)", modifier), [this] { ToggleSearchBox(); });

#ifdef __WXGTK__
    BrowserSearchBox = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(-1, 22), wxBORDER_NONE);
#else
    BrowserSearchBox = new wxTextCtrl(this, wxID_ANY, wxEmptyString);
#endif
    BrowserSearchBox->Hide();
    // Runs on typing and on SetValue, but not on ChangeValue, which sends no text event.
    BrowserSearchBox->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { OnSearchText(); });
    BrowserSearchBox->Bind(wxEVT_KEY_DOWN, &NavigationPanel::OnSearchKey, this);
    TextUndo::attach(BrowserSearchBox);
    Bind(wxEVT_SIZE, &NavigationPanel::OnResize, this);
}

const std::string& NavigationPanel::lastSearch() const { return shipBrowser->model().lastSearch; }

// Ignores the row state, so hover and focus leave the strip's background alone; only the
// empty-groups filter changes it. The base class compares these factors with those of its cached
// bitmap, so a flipped filter shows at the next Refresh.
SFBrowserItem::Factors NavigationPanel::BackgroundFactors(int) const {
    if (shipBrowser->model().filterShipsWithNoFits) return {0.15, 0.25, 0.1};
    return {0.1, 0.2, 0.1};
}

void NavigationPanel::OnResize(wxSizeEvent& event) {
    Refresh();
    event.Skip();
}

void NavigationPanel::ToggleSearchBox() {
    if (BrowserSearchBox->IsShown()) {
        BrowserSearchBox->Hide();
    } else {
        BrowserSearchBox->Show();
        // ChangeValue empties the field without a text event, so opening it does not run
        // OnSearchText.
        BrowserSearchBox->ChangeValue(wxEmptyString);
    }
    BrowserSearchBox->SetFocus();
    Refresh();
}

void NavigationPanel::OnSearchText() {
    const std::string text = BrowserSearchBox->GetValue().utf8_string();
    // Text refused here leaves both the last search and the listed results as they were.
    if (!searchTextLongEnough(text)) return;
    shipBrowser->model().lastSearch = text;
    shipBrowser->postStage({4, text, false});
}

void NavigationPanel::OnSearchKey(wxKeyEvent& event) {
    // Escape counts only without modifiers. It returns without Skip, so the text control does not
    // see the key.
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
        BrowserSearchBox->Hide();
        Refresh();
        return;
    }
    if (event.GetKeyCode() == WXK_BACK && event.GetModifiers() == wxMOD_CONTROL) {
        const TextEdit edit = deleteWordBefore(BrowserSearchBox->GetValue().utf8_string(),
                                               BrowserSearchBox->GetInsertionPoint());
        // SetValue sends a text event, so the shortened text is searched at once through
        // OnSearchText. It also moves the insertion point, which is why the cursor is set
        // afterwards.
        BrowserSearchBox->SetValue(wxString::FromUTF8(edit.text));
        BrowserSearchBox->SetInsertionPoint(edit.cursor);
        return;
    }
    // Without Skip the control would never receive ordinary keys and nothing could be typed.
    event.Skip();
}

void NavigationPanel::ToggleRecentShips(std::optional<bool> state, bool emitEvent) {
    ShipBrowserModel& model = shipBrowser->model();
    // With no state given the model's flag is flipped: if recent fits are on, `on` becomes false,
    // the button returns to "Recent Fits" with the faded picture, and a null list goes to
    // toggleRecent.
    const bool on = state.value_or(!model.recentFits);
    model.recentFits = on;
    btnRecent->SetLabel((on ? _("Hide Recent Fits") : _("Recent Fits")).utf8_string());
    btnRecent->SetBitmap(on ? recentOn_ : recentOff_);
    Refresh();
    // The history handlers stop here because they post a stage of their own; going on would post
    // two for one click.
    if (!emitEvent) return;
    FitListPtr recent;
    if (on) recent = std::make_shared<FitList>(service::Fit::getInstance().getRecentFits());
    shipBrowser->postStage(model.toggleRecent(on, recent));
}

void NavigationPanel::ToggleEmptyGroupsView() {
    auto request = shipBrowser->model().toggleEmptyGroups();
    // Read after toggleEmptyGroups, so that the label and the picture match the state the model
    // ended up in.
    const bool on = shipBrowser->model().filterShipsWithNoFits;
    btnSwitch->SetLabel((on ? _("Show empty ship groups") : _("Hide empty ship groups")).utf8_string());
    btnSwitch->SetBitmap(on ? switchOn_ : switchOff_);
    Refresh();
    if (request) shipBrowser->postStage(*request);
}

void NavigationPanel::ShowNewFitButton(bool show) {
    // A hidden button takes no width in the toolbar, so the hover label and the search field move
    // sideways at the next paint.
    btnNew->Show(show);
    Refresh();
}

void NavigationPanel::ShowSwitchEmptyGroupsButton(bool show) {
    btnSwitch->Show(show);
    Refresh();
}

std::optional<int> NavigationPanel::OnNewFitting() {
    // The stage is checked first because the stage data is read as a ship ID only for stage 3.
    if (shipBrowser->GetActiveStage() != 3) return std::nullopt;
    const int shipID = std::get<int>(shipBrowser->GetStageData(3));
    int fitID = 0;
    try {
        fitID = service::Fit::getInstance().newFit(shipID, shipBrowser->GetStage3ShipName() + " fit");
    } catch (const std::invalid_argument& e) {
        // Only invalid_argument is handled: it is logged and nothing is posted. Other exceptions
        // pass to the caller.
        navigationPanelLog()->error("Could not create a fit on {}: {}", shipID, e.what());
        return std::nullopt;
    }
    // Set before the stage is posted, so that the ID is already in the model when the ship's fits
    // are listed again.
    shipBrowser->model().fitIDMustEditName = fitID;
    shipBrowser->postStage({3, shipID, false});
    // wxQueueEvent takes ownership of the event and delivers it later from the event loop. Without
    // a main window the fit is still made and returned, but no event is sent.
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxQueueEvent(frame, new FitSelected(fitID));
    tellFitMade(fitID);
    return fitID;
}

void NavigationPanel::OnHistoryReset() {
    // Switches the recent-fits button off silently, so that the only stage posted is the one from
    // the history.
    ToggleRecentShips(false, false);
    shipBrowser->postStage(shipBrowser->model().historyReset());
}

void NavigationPanel::OnHistoryBack() {
    ToggleRecentShips(false, false);
    // The model may have no step to go back to; then no stage is posted.
    if (auto request = shipBrowser->model().historyBack()) shipBrowser->postStage(*request);
}

void NavigationPanel::gotoStage(int stage, const StageData& data) {
    shipBrowser->postStage(shipBrowser->model().gotoStage({stage, data}));
}

void NavigationPanel::DrawItem(wxDC& dc) {
    const wxSize size = GetClientSize();
    const Rgba window = toRgba(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    // Paint renders the toolbar after this method, so the position takes effect in the same paint.
    // A toolbar 16 high in a strip 24 high gets y = 4.
    toolbar.SetPosition({padding, (size.GetHeight() - toolbar.GetHeight()) / 2});
    // The toolbar's width includes a gap of 2 after each visible button. Four buttons 16 wide give
    // 4 * 18 = 72, so text starts at 76, two pixels after the last picture ends at 74.
    const int textX = toolbar.GetWidth() + padding;
    dc.SetFont(font_);
    dc.SetTextForeground(toWx(GetSuitable(window, 1)));
    if (!toolbar.hoverLabel.empty()) {
        const wxString label = wxString::FromUTF8(toolbar.hoverLabel);
        const wxSize extent = dc.GetTextExtent(label);
        // Halves round to the even number in the default rounding mode: a text 13 high in 24 gives
        // 5.5 and lands at 6, one 15 high gives 4.5 and lands at 4.
        dc.DrawText(label, textX, static_cast<int>(std::nearbyint((size.GetHeight() - extent.GetHeight()) / 2.0)));
    }
    if (BrowserSearchBox->IsShown()) {
        const wxSize box = BrowserSearchBox->GetSize();
        // The field follows the toolbar's current width at each paint. The lower bound of 1 keeps
        // a narrow strip from asking for a zero or negative width: 60 - 76 - 4 = -20 becomes 1.
        BrowserSearchBox->SetSize(textX, (size.GetHeight() - box.GetHeight()) / 2,
                                  std::max(1, size.GetWidth() - textX - padding), box.GetHeight());
    }
    dc.SetPen(wxPen(toWx(GetSuitable(window, 0.2))));
    dc.DrawLine(0, size.GetHeight() - 1, size.GetWidth(), size.GetHeight() - 1);
}

}  // namespace altrix::gui
