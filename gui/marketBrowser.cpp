#include "gui/marketBrowser.h"

#include <wx/splitter.h>
#include <wx/wx.h>

namespace altrix::gui {

MarketBrowser::MarketBrowser(wxWindow* parent) : wxPanel(parent) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    splitter = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE);
    marketView = new wxPanel(splitter);
    itemView = new wxPanel(splitter);
    splitter->SplitHorizontally(marketView, itemView);
    sizer->Add(splitter, 1, wxEXPAND);
    SetSizer(sizer);
}

}  // namespace altrix::gui
