/*
 * Lays out the market page and connects its widgets to a MarketModel, which holds the filter
 * rules. The search box sits on top, the group tree and the item list share a splitter, and two
 * rows of toggles lie below. A click on a toggle goes to the model by its index; the model answers
 * through the hooks set in the constructor, which fill the list and redraw the toggles. Each
 * button points at a ToggleState inside the model, so the model's toggle lists must not be
 * reallocated while the buttons live, and the destructor takes the widgets down before the model.
 */
#include "gui/marketBrowser.h"

#include "gui/builtinMarketBrowser/itemView.h"
#include "gui/builtinMarketBrowser/marketSource.h"
#include "gui/builtinMarketBrowser/searchBox.h"
#include "gui/mainFrame.h"
#include "morvast/gamedata.h"
#include "service/market.h"
#include "service/settings.h"

#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/wrapsizer.h>

#include <algorithm>

namespace altrix::gui {

// ---- MetaButton ---------------------------------------------------------------------------

MetaButton::MetaButton(wxWindow* parent, const wxString& label, market::ToggleState* state)
    : wxToggleButton(parent, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT), state_(state) {
    // Four toggles share the browser's default width: the small variant keeps each label whole.
    SetWindowVariant(wxWINDOW_VARIANT_SMALL);
    // The variant changes the font, so the best size is worked out again from the smaller label.
    SetInitialSize(wxDefaultSize);
    // Every toggle starts pressed, and this writes to the model's state as well; the slot toggles
    // are released again right after they are made.
    setUserSelection(true);
}

// Copies the shared state to the widget, touching only what differs. SetValue raises no toggle
// event, so this cannot loop back into the click handlers.
void MetaButton::apply() {
    if (IsEnabled() != state_->enabled) Enable(state_->enabled);
    if (GetValue() != state_->pressed) SetValue(state_->pressed);
}

void MetaButton::setUserSelection(bool isSelected) {
    state_->setUserSelection(isSelected);
    apply();
}

void MetaButton::setMetaAvailable(bool isAvailable) {
#ifdef __WXMSW__
    state_->setMetaAvailable(isAvailable, true);
#else
    state_->setMetaAvailable(isAvailable, false);
#endif
    apply();
}

void MetaButton::reset() {
    state_->reset();
    apply();
}

// ---- MarketBrowser ------------------------------------------------------------------------

namespace {

bool unpressDisabled() {
#ifdef __WXMSW__
    return true;
#else
    return false;
#endif
}

// Asks for an existing window only: getInstance would make one when there is none, which a mere
// query must not do.
std::optional<int> activeFit() {
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) return frame->getActiveFit();
    return std::nullopt;
}

}  // namespace

MarketBrowser::MarketBrowser(wxWindow* parent) : wxPanel(parent) {
    auto* vbox = new wxBoxSizer(wxVERTICAL);

    search = new SearchBox(this);
    vbox->Add(search, 0, wxEXPAND);

    sMkt = &service::Market::getInstance();
    settings = &service::MarketPriceSettings::getInstance();
    // The source receives the function rather than a fit id, so it can ask for the fit that is
    // active at the time.
    source = std::make_unique<market::ServiceMarketSource>(&activeFit);
    model = market::MarketModel::create(*source, unpressDisabled());

    splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE);
    vbox->Add(splitter, 1, wxEXPAND);
    marketView = new MarketTree(splitter, this);
    itemView = new ItemView(splitter, this);
    splitter->SplitHorizontally(marketView, itemView);
    // Neither pane can be dragged below 250 pixels, so a splitter 600 high leaves the sash about
    // 100 pixels of travel. A minimum above zero also keeps a drag from closing a pane.
    splitter->SetMinimumPaneSize(250);

    model->treeSelection = [this] { return marketView->selectedNode(); };
    model->clearTreeSelection = [this] {
        // Unselecting can raise selection events; the flag marks them as the program's own and not
        // a choice by the player.
        suppressTreeEvents = true;
        marketView->UnselectAll();
        suppressTreeEvents = false;
    };
    model->show = [this](const std::vector<int>& rows) { itemView->showItems(rows); };
    model->showFromTop = [this] {
        if (itemView->GetItemCount() > 0) itemView->EnsureVisible(0);
    };

    auto* buttonPanel = new wxPanel(this);
    auto* buttonBox = new wxBoxSizer(wxVERTICAL);
    buttonPanel->SetSizer(buttonBox);
    vbox->Add(buttonPanel, 0, wxEXPAND);

    auto* metaRow = new wxWrapSizer(wxHORIZONTAL, wxREMOVE_LEADING_SPACES);
    buttonBox->Add(metaRow, 0, wxEXPAND);
    for (auto& toggle : model->metaButtons) {
        // The loop variable must stay a reference: the button keeps the address of toggle.state,
        // which in a copy would be gone after this pass.
        auto* button = new MetaButton(buttonPanel, wxString::FromUTF8(toggle.label()), &toggle.state);
        button->metaName = toggle.metaName;
        button->Bind(wxEVT_TOGGLEBUTTON, &MarketBrowser::toggleMetaButton, this);
        metaRow->Add(button, 1, wxALIGN_CENTER);
        // Buttons are stored in the model's order, because the click handlers pass their position
        // on as the model's index.
        metaButtons.push_back(button);
        if (toggle.metaName == "normal") normal = button;
        else if (toggle.metaName == "faction") faction = button;
        else if (toggle.metaName == "complex") complex = button;
        else if (toggle.metaName == "officer") officer = button;
    }

    auto* slotRow = new wxWrapSizer(wxHORIZONTAL, wxREMOVE_LEADING_SPACES);
    buttonBox->Add(slotRow, 0, wxEXPAND);
    for (auto& toggle : model->slotButtons) {
        auto* button = new MetaButton(buttonPanel, wxString::FromUTF8(toggle.label), &toggle.state);
        button->filterType = toggle.filterType;
        button->slotType = toggle.slotType;
        button->setUserSelection(false);
        button->Bind(wxEVT_TOGGLEBUTTON, &MarketBrowser::toggleSlotButton, this);
        slotRow->Add(button, 1, wxALIGN_CENTER);
        slotButtons.push_back(button);
        if (toggle.filterType == "fits") fits = button;
        else if (toggle.slotType == morvast::FittingSlot::HIGH) slot_high = button;
        else if (toggle.slotType == morvast::FittingSlot::MED) slot_med = button;
        else if (toggle.slotType == morvast::FittingSlot::LOW) slot_low = button;
        else if (toggle.slotType == morvast::FittingSlot::RIG) slot_rig = button;
    }
    // Every toggle keeps its whole label, whatever width the page gets and in whatever order
    // its sizes come: a row too narrow for its toggles goes on in a further line, and the
    // panel grows by it (at least two toggles high plus 10).
    const int leastHeight = metaButtons.empty() ? 0 : metaButtons.front()->GetBestSize().GetHeight() * 2 + 10;
    buttonPanel->SetMinSize(wxSize(-1, leastHeight));
    buttonPanel->Bind(wxEVT_SIZE, [this, buttonPanel, metaRow, slotRow, leastHeight](wxSizeEvent& event) {
        event.Skip();
        int height = 0;
        for (wxSizer* row : {static_cast<wxSizer*>(metaRow), static_cast<wxSizer*>(slotRow)}) {
            // A wrap sizer knows its height only for a given width, so the new width is announced
            // before CalcMin. With toggles 24 high the least height is 58; if one row wraps to two
            // lines, 24 + 48 = 72 wins.
            row->InformFirstDirection(wxHORIZONTAL, event.GetSize().GetWidth(), -1);
            height += row->CalcMin().GetHeight();
        }
        height = std::max(height, leastHeight);
        // Layout resizes the panel and so brings another size event; this return ends the cycle
        // once the height has settled.
        if (height == buttonPanel->GetMinSize().GetHeight()) return;
        buttonPanel->SetMinSize(wxSize(-1, height));
        Layout();
    });

    model->togglesChanged = [this] { syncToggles(); };
    // The availability pass over the still empty store.
    model->setToggles();

    SetSizer(vbox);
    Layout();
}

MarketBrowser::~MarketBrowser() {
    // The list and the tree go first, while the rules they call still exist.
    model->togglesChanged = nullptr;
    model->show = nullptr;
    model->showFromTop = nullptr;
    model->treeSelection = nullptr;
    model->clearTreeSelection = nullptr;
    // Left to the base class, the children would go only after the members, model and source
    // included, had been destroyed. The hooks are cleared beforehand so that nothing the model
    // does meanwhile reaches a dying widget.
    DestroyChildren();
}

market::Mode MarketBrowser::mode() const { return model->mode(); }

void MarketBrowser::setMode(market::Mode newMode) { model->setMode(newMode); }

void MarketBrowser::syncToggles() {
    for (auto* button : metaButtons) button->apply();
    for (auto* button : slotButtons) button->apply();
}

// The button has already flipped when the event arrives, so GetValue is the new value. The
// modifier must be held alone: Ctrl+Shift counts as a plain click.
void MarketBrowser::toggleMetaButton(wxCommandEvent& event) {
    auto* clicked = dynamic_cast<MetaButton*>(event.GetEventObject());
    for (std::size_t i = 0; i < metaButtons.size(); ++i) {
        if (metaButtons[i] != clicked) continue;
#ifdef __WXMAC__
        const bool onlyControl = wxGetMouseState().GetModifiers() == wxMOD_CMD;
#else
        const bool onlyControl = wxGetMouseState().GetModifiers() == wxMOD_CONTROL;
#endif
        model->metaClicked(i, clicked->GetValue(), onlyControl);
        return;
    }
}

void MarketBrowser::toggleSlotButton(wxCommandEvent& event) {
    auto* clicked = dynamic_cast<MetaButton*>(event.GetEventObject());
    for (std::size_t i = 0; i < slotButtons.size(); ++i) {
        if (slotButtons[i] != clicked) continue;
        model->slotClicked(i, clicked->GetValue());
        return;
    }
}

bool MarketBrowser::getFitsFilter() const { return model->getFitsFilter(); }

// The mode, the tree and the meta toggles are set before selectionMade reloads the list, since the
// search below runs over the reloaded rows. Items are compared by ID, not by pointer; if the item
// is not among the rows, nothing is selected here.
void MarketBrowser::jump(const ItemPtr& item) {
    if (!item) return;
    model->setMode(market::Mode::Normal);
    marketView->jump(item);
    model->jumpTab(sMkt->getMetaGroupIdByItem(item));
    itemView->selectionMade("jump");
    // The item itself is the one selected in the reloaded list.
    const auto& listed = itemView->active;
    for (std::size_t row = 0; row < listed.size(); ++row) {
        if (!listed[row] || listed[row]->ID != item->ID) continue;
        itemView->unselectAll();
        itemView->SetItemState(static_cast<long>(row), wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                               wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
        itemView->EnsureVisible(static_cast<long>(row));
        break;
    }
}

bool MarketBrowser::selectNth(int n) {
    // Checked before the cast, which would turn -1 into a huge index.
    if (n < 1) return false;
    auto id = model->nth(static_cast<std::size_t>(n));
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (!id || !frame) return false;
    // Posted, not handled at once: true means that the request was queued, not that the fit took
    // the item.
    wxPostEvent(frame, ItemSelected(*id, false));
    return true;
}

void MarketBrowser::focusSearch() { search->Focus(); }

void MarketBrowser::sendSearch(const wxString& text) {
    // ChangeValue raises no text event, so the search is scheduled explicitly below; stopping the
    // timer first drops a search still pending from earlier typing.
    search->ChangeValue(text);
    itemView->searchTimer.Stop();
    model->scheduleSearch(search->GetLineText(0).utf8_string());
}

MarketBrowser::ItemPtr MarketBrowser::itemOf(int itemID) const { return source->item(itemID); }

}  // namespace altrix::gui
