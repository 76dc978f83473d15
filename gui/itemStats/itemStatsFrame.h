#pragma once
// The item information window: a tool window over the main window with a notebook of pages
// (traits, mutations, description, attributes, compare, requirements, dependents, effects,
// affected by, skills, properties) for one game item, on its own or as it sits in a fit.
// Several may be open at once; they cascade over the main window.

#include "gui/auxWindow.h"
#include "gui/contextMenu.h"
#include "gui/itemStats/itemStatsLogic.h"

#include <wx/listctrl.h>
#include <wx/panel.h>

#include <optional>
#include <string>
#include <vector>

class wxNotebook;

namespace altrix::gui {

// A report list whose resize column fills the remaining width and whose every other row,
// from the first, is tinted.
class AutoListCtrl : public wxListCtrl {
public:
    AutoListCtrl(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize, long style = 0);
    // The column that stretches (the last one when none is set) and its least width.
    void setResizeColumn(int column, int minWidth = 0);
    // Applies the tint again after a refill.
    void RefreshRows();

private:
    void onSize(wxSizeEvent& event);
    void stretch();
    std::optional<int> resizeColumn_;
    int minWidth_ = 0;
};

// A page of the window; the container calls `OnWindowClose` of those that need it.
class ItemStatsPage : public wxPanel {
public:
    using wxPanel::wxPanel;
    virtual void OnWindowClose() {}
    // Refetches and refills (the pages with a Refresh button).
    virtual void RefreshValues() {}
};

class ItemStatsContainer : public wxPanel {
public:
    ItemStatsContainer(wxWindow* parent, const std::optional<itemStats::Stuff>& stuff, const itemStats::ItemPtr& item,
                       const std::optional<std::string>& context);
    void OnWindowClose();
    // The page of that tab title, or null.
    ItemStatsPage* page(const std::string& title) const;

    wxNotebook* notebook = nullptr;
    std::vector<std::pair<std::string, ItemStatsPage*>> pages;

private:
    void onLeftDown(wxMouseEvent& event);
};

class ItemStatsFrame : public AuxiliaryFrame<ItemStatsFrame> {
public:
    // Builds the window for a clicked object (a pointer to a thing of a fit or to a game item)
    // and the context pair; the caller shows it. Use `open`, which refuses empty slots.
    ItemStatsFrame(const itemStats::Victim& victim, const ContextPair& context, const wxPoint& pos = wxDefaultPosition,
                   const wxSize& size = wxDefaultSize, bool maximized = false);
    ~ItemStatsFrame() override;

    // Builds and shows the window; null (nothing opens) for an empty slot or an object that is
    // neither a thing of a fit nor a game item.
    static ItemStatsFrame* open(const MenuObject& object, const ContextPair& context,
                                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                                bool maximized = false);

    // The shared cascade counter of all these windows.
    static itemStats::Cascade& cascade();

    int dlgOrder = 0;
    std::optional<std::string> context;
    ItemStatsContainer* container = nullptr;
    wxWindow* parentWnd = nullptr;
    itemStats::ItemPtr shownItem;

private:
    void OnActivate(wxActivateEvent& event);
    void kbEvent(wxKeyEvent& event);
    void OnClose(wxCloseEvent& event);
    bool closed_ = false;
};

// Registers the item-information menu entry ("{} Stats").
void registerItemStatsMenu();

}  // namespace altrix::gui
