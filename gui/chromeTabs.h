#pragma once
// The program's own notebook: a self-drawn strip of slanted, overlapping tabs above a page
// area, with an optional add button, close buttons, closing by the middle button,
// reordering by dragging, disabled tabs and a hover preview of hidden pages.

#include <wx/bitmap.h>
#include <wx/event.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace altrix::gui {

// A page that can show a picture of itself in the hover preview of its tab.
class SnapshotSource {
public:
    virtual ~SnapshotSource() = default;
    virtual wxBitmap Snapshot() = 0;
};

// Flag of the events whose handlers may refuse the action.
class VetoAble {
public:
    void Veto() { vetoed_ = true; }
    bool isVetoed() const { return vetoed_; }

private:
    bool vetoed_ = false;
};

class NotebookTabChangeEvent : public wxEvent {
public:
    NotebookTabChangeEvent(wxEventType type, int oldSel, int sel) : wxEvent(0, type), OldSelection(oldSel), Selection(sel) {}
    int GetOldSelection() const { return OldSelection; }
    int GetSelection() const { return Selection; }
    int OldSelection;
    int Selection;
};

class PageChanging : public NotebookTabChangeEvent, public VetoAble {
public:
    PageChanging(int oldSel, int sel);
    wxEvent* Clone() const override { return new PageChanging(*this); }
};

class PageChanged : public NotebookTabChangeEvent {
public:
    PageChanged(int oldSel, int sel);
    wxEvent* Clone() const override { return new PageChanged(*this); }
};

class PageClosing : public wxEvent, public VetoAble {
public:
    explicit PageClosing(int index);
    wxEvent* Clone() const override { return new PageClosing(*this); }
    int GetSelection() const { return index; }
    int index;
};

class PageClosed : public wxEvent {
public:
    explicit PageClosed(int index);
    wxEvent* Clone() const override { return new PageClosed(*this); }
    int index;
};

class PageAdding : public wxEvent, public VetoAble {
public:
    PageAdding();
    wxEvent* Clone() const override { return new PageAdding(*this); }
};

class PageAdded : public wxEvent {
public:
    PageAdded();
    wxEvent* Clone() const override { return new PageAdded(*this); }
};

wxDECLARE_EVENT(EVT_NOTEBOOK_PAGE_CHANGING, PageChanging);
wxDECLARE_EVENT(EVT_NOTEBOOK_PAGE_CHANGED, PageChanged);
wxDECLARE_EVENT(EVT_NOTEBOOK_PAGE_CLOSING, PageClosing);
wxDECLARE_EVENT(EVT_NOTEBOOK_PAGE_CLOSED, PageClosed);
wxDECLARE_EVENT(EVT_NOTEBOOK_PAGE_ADDING, PageAdding);
wxDECLARE_EVENT(EVT_NOTEBOOK_PAGE_ADDED, PageAdded);

// One tab: its background composed from the "ctableft", "ctabmiddle" and "ctabright" images
// recoloured to the system colours, its icon and close button; the title is drawn at paint.
class TabRenderer {
public:
    explicit TabRenderer(wxSize size = wxSize(36, 24), const wxString& text = "", const wxImage& img = wxNullImage,
                         bool closeable = true);

    const wxBitmap& Render();
    void DrawText(wxDC& dc);
    // The title as the tab draws it in the room it has: whole, or (when it does not fit) the
    // count after it alone, or nothing.
    wxString titleShown(wxDC& dc) const;
    int titleRoom() const;
    double titleStart() const;
    wxSize GetMinSize() const;
    // The width that shows the title's first `characters` characters, with an ellipsis when
    // the title is longer (the whole title when it is not).
    int leastWidth(int characters) const;
    void SetSize(wxSize size);
    wxSize GetSize() const { return tab_size; }
    void SetSelected(bool sel = true);
    bool GetSelected() const { return selected; }
    bool IsSelected() const { return selected; }
    void ShowCloseButtonHovering(bool hover = true);
    bool GetCloseButtonHoverStatus() const { return close_btn_hovering; }
    bool disabled() const { return disabled_; }
    void setDisabled(bool value);
    void SetTabImage(const wxImage& img);
    void InitTab();
    wxRect GetTabRegion() const { return tab_region; }
    wxRect GetCloseButtonRegion() const { return close_region; }
    wxPoint GetPosition() const { return position; }
    void SetPosition(wxPoint p) { position = p; }
    // Whether the point, relative to the tab's position, is on the tab (its close button
    // left out for closeable tabs) or on the close button.
    bool HitsTab(wxPoint p) const;
    bool HitsClose(wxPoint p) const;
    // The finished tab, with its alpha scaled for painting (0.85 at rest, or dragged).
    const wxBitmap& paintBitmap(bool dragging);
    std::string repr() const;

    wxString baseText, extraText;
    wxString text() const { return baseText + extraText; }
    wxImage tab_img;
    bool closeable;
    bool selected = false;
    bool close_btn_hovering = false;
    wxPoint position{0, 0};
    wxSize tab_size;
    int tab_width = 0, tab_height = 0, content_width = 0;
    int left_width = 0, middle_width = 0, right_width = 0, close_btn_width = 0;
    int min_width = 0, min_height = 0;
    static constexpr int padding = 4;
    // Height of the bar in the selection colour across the top of the selected tab.
    static constexpr int kSelectedBarHeight = 3;
    wxFont font;
    wxColour tab_color, inactive_color, selected_color;
    wxBitmap tab_bitmap;

private:
    void _Render();
    void markSelected(wxImage& canvas) const;
    bool disabled_ = false;
    wxImage left_, middle_, right_, close_;
    wxImage back_;
    wxRect tab_region, close_region;
    wxBitmap paintRest_, paintDrag_;
};

// The add button at the end of the strip; it fades in while hovered.
class AddRenderer {
public:
    AddRenderer();
    void Render();
    void Highlight(bool highlight = false);
    bool IsHighlighted() const { return highlighted; }
    wxRect GetRegion() const { return region; }
    wxPoint GetPosition() const { return position; }
    void SetPosition(wxPoint p) { position = p; }
    wxSize GetSize() const { return {width, height}; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    wxBitmap add_bitmap;

private:
    wxImage image_;
    int width = 0, height = 0;
    wxRect region;
    wxPoint position{0, 0};
    bool highlighted = false;
};

// The small borderless window that fades in with a picture of a hidden tab's page.
class AXNotebookPagePreview : public wxFrame {
public:
    AXNotebookPagePreview(wxWindow* parent, wxPoint pos, const wxBitmap& bitmap, const wxString& title);
    bool Show(bool showWnd = true) override;
    void OnTimer(wxTimerEvent& event);
    void OnWindowPaint(wxPaintEvent& event);
    void RaiseParent();
    int transp = 0;
    int direction = 1;
    static constexpr int padding = 15;

private:
    wxString title_;
    wxBitmap bitmap_;
    wxTimer timer_;
};

class ChromeNotebook;

// The tab strip.
class TabsContainer : public wxPanel {
public:
    TabsContainer(ChromeNotebook* parent, bool canAdd, int tabWidthMode);
    ~TabsContainer() override;

    void AddTab(const wxString& title = "", const wxImage& img = wxNullImage, bool closeable = false);
    void DeleteTab(int index);
    void DisableTab(int index, bool disabled = true);
    TabRenderer* GetSelectedTab() const;
    std::optional<int> GetSelected() const;
    void SetSelected(int index);
    void ClearTabsSelected();
    int GetTabsCount() const { return static_cast<int>(tabs.size()); }
    std::optional<int> GetTabIndex(const TabRenderer* tab) const;
    TabRenderer* FindTabAtPos(int x, int y) const;
    bool TabHitTest(const TabRenderer* tab, int x, int y) const;
    TabRenderer* GetTabAtLeft(int index) const;
    TabRenderer* GetTabAtRight(int index) const;
    void SwitchTabs(int src, int dst, TabRenderer* dragged_tab = nullptr);
    void AdjustTabsSize();
    void UpdateTabsPosition(TabRenderer* skip_tab = nullptr);
    void UpdateSize();
    void UpdateTabFX();
    wxBitmap GetTabFx(int width, int height);
    void CheckTabPreview(int x, int y);
    // A tab too narrow for its whole title shows the title as the strip's tooltip.
    void CheckTabTitleTip(int x, int y);

    // Actions of the mouse, reachable for callers that act as the user would.
    bool CheckTabSelected(TabRenderer* tab, int x, int y);
    void CheckTabClose(TabRenderer* tab, int x, int y);
    bool CheckAddButton(int x, int y);

    std::vector<std::unique_ptr<TabRenderer>> tabs;
    int width = 100, height = 22;
    int container_height = 22;
    static constexpr int inclination = 7;
    int reserved;
    int tab_container_width;
    int tabWidthMode;
    // When set, no tab gets narrower than the width that shows that many characters of its
    // title: tabs that then do not fit run past the strip's end, which scrolls (with the wheel,
    // and to show the selected tab). At 0 tabs shrink to their icons, their titles in a tooltip.
    int leastTitleCharacters = 0;
    // How far the tabs are scrolled towards their start, in pixels.
    int scroll_offset = 0;
    bool show_add_button;
    bool start_drag = false, dragging = false;
    static constexpr int drag_trail = 5;
    int drag_trigger = drag_trail;
    int dragx = 0, dragy = 0;
    TabRenderer* dragged_tab = nullptr;
    AddRenderer add_button;
    std::map<const TabRenderer*, wxBitmap> fxBmps;
    std::unique_ptr<wxTimer> preview_timer;
    AXNotebookPagePreview* preview_wnd = nullptr;
    TabRenderer* preview_tab = nullptr;
    // Installed by the fit spawner: a fit dropped on the strip.
    std::function<void(const std::string& type, int info)> handleDrag;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMiddleUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnMouseWheel(wxMouseEvent& event);
    // The scroll offset that shows the selected tab; the tabs placed there.
    void scrollToSelected();
    std::vector<double> tabWidths() const;
    void OnSysColourChanged(wxSysColourChangedEvent& event);
    void OnTimer(wxTimerEvent& event);
    void CheckCloseButtons(int x, int y);
    void closeTab(int index);
    void endDrag();
    void fadePreview();

    ChromeNotebook* notebook_;
    std::list<std::pair<std::pair<int, int>, wxBitmap>> fxCache_;
};

class ChromeNotebook : public wxPanel {
public:
    explicit ChromeNotebook(wxWindow* parent, bool can_add = true, int tabWidthMode = 0);

    // Appends a page (a new empty panel when `win` is null) and selects it.
    virtual void AddPage(wxWindow* win = nullptr, const wxString& title = wxString(), const wxImage& image = wxNullImage,
                         bool closeable = true);
    virtual void DeletePage(int n);
    void SetSelection(int n, bool focus = true);
    std::optional<int> GetSelection() const;
    wxWindow* GetPage(int i) const;
    int GetPageCount() const { return static_cast<int>(_pages.size()); }
    std::optional<int> GetPageIndex(wxWindow* page) const;
    wxWindow* GetSelectedPage() const { return _active_page; }
    wxWindow* GetCurrentPage() const { return _active_page; }
    bool IsActive(wxWindow* page) const { return page && page == _active_page; }
    void SetPage(int i, wxWindow* page);
    void ReplaceActivePage(wxWindow* page);
    void NextPage();
    void PrevPage();
    void DisablePage(wxWindow* page, bool disabled);
    void SwitchPages(int src, int dst);
    void ShowActive(bool resize_only = false);
    wxSize GetBorders() const;
    void SetPageTitle(int i, const wxString& text, bool refresh = true);
    void SetPageTitleExtra(int i, const wxString& text, bool refresh = true);
    void SetPageIcon(int i, const wxImage& icon, bool refresh = true);
    void SetPageTextIcon(int i, const wxString& text = "", const wxImage& icon = wxNullImage);
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;

    // Raises a vetoable event at once through the notebook's handlers; true when not vetoed.
    template <typename E>
    bool raise(E& event) {
        event.SetEventObject(this);
        GetEventHandler()->ProcessEvent(event);
        return !event.isVetoed();
    }
    // Queues an event for the notebook's handlers.
    void post(const wxEvent& event);

    TabsContainer* tabs_container = nullptr;
    wxPanel* page_container = nullptr;

protected:
    std::vector<wxWindow*> _pages;
    wxWindow* _active_page = nullptr;

private:
    void OnSize(wxSizeEvent& event);
};

}  // namespace altrix::gui
