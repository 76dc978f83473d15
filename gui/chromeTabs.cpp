/*
 * Draws and drives a notebook with custom painted tabs. ChromeNotebook owns the pages and
 * TabsContainer the strip above them; page i belongs to tab i, so whatever adds, removes or swaps
 * one has to do the same to the other. Each TabRenderer keeps ready-made bitmaps that must be
 * rebuilt when its size, colours, icon or state change, while its title is drawn afresh at paint
 * time. Mouse input reaches the strip, which first raises an event that a listener may refuse,
 * then changes the tabs and pages, and posts the outcome. Resting on an unselected tab can open a
 * fading preview of its page.
 */
#include "gui/chromeTabs.h"

#include "gui/bitmapLoader.h"
#include "gui/tabLayout.h"
#include "gui/utils/draw.h"
#include "gui/utils/focus.h"
#include "service/settings.h"

#include <fmt/format.h>
#include <wx/dcbuffer.h>
#include <wx/dcmemory.h>
#include <wx/settings.h>
#include <wx/wx.h>

#include <algorithm>
#include <cmath>

namespace altrix::gui {

// The changing, closing and adding events are raised before the action, and a refusal stops it.
// The changed, closed and added events are posted once the action is done.
wxDEFINE_EVENT(EVT_NOTEBOOK_PAGE_CHANGING, PageChanging);
wxDEFINE_EVENT(EVT_NOTEBOOK_PAGE_CHANGED, PageChanged);
wxDEFINE_EVENT(EVT_NOTEBOOK_PAGE_CLOSING, PageClosing);
wxDEFINE_EVENT(EVT_NOTEBOOK_PAGE_CLOSED, PageClosed);
wxDEFINE_EVENT(EVT_NOTEBOOK_PAGE_ADDING, PageAdding);
wxDEFINE_EVENT(EVT_NOTEBOOK_PAGE_ADDED, PageAdded);

PageChanging::PageChanging(int o, int s) : NotebookTabChangeEvent(EVT_NOTEBOOK_PAGE_CHANGING, o, s) {}
PageChanged::PageChanged(int o, int s) : NotebookTabChangeEvent(EVT_NOTEBOOK_PAGE_CHANGED, o, s) {}
PageClosing::PageClosing(int i) : wxEvent(0, EVT_NOTEBOOK_PAGE_CLOSING), index(i) {}
// The index is where the page stood before its removal. When the posted event arrives, another
// page may have that position.
PageClosed::PageClosed(int i) : wxEvent(0, EVT_NOTEBOOK_PAGE_CLOSED), index(i) {}
PageAdding::PageAdding() : wxEvent(0, EVT_NOTEBOOK_PAGE_ADDING) {}
PageAdded::PageAdded() : wxEvent(0, EVT_NOTEBOOK_PAGE_ADDED) {}

namespace {

// Halves go to the even neighbour in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
int rnd(double v) { return static_cast<int>(std::nearbyint(v)); }

// The image with an alpha channel; a missing picture becomes a plain black block so the
// tabs still draw without the image set.
wxImage withAlpha(wxImage image, int fallbackW, int fallbackH) {
    if (!image.IsOk()) {
        image = wxImage(fallbackW, fallbackH);
        image.InitAlpha();
        // Opaque, and black as a new wxImage starts out, so recolour can give the block the tab's
        // colour.
        std::fill_n(image.GetAlpha(), fallbackW * fallbackH, static_cast<unsigned char>(255));
        return image;
    }
    if (!image.HasAlpha()) image.InitAlpha();
    return image;
}

// Draws `src` over `dst` at (x, y) by its alpha.
void blend(wxImage& dst, const wxImage& src, int x0, int y0) {
    const int dw = dst.GetWidth(), dh = dst.GetHeight();
    const unsigned char* sa = src.GetAlpha();
    unsigned char* da = dst.GetAlpha();
    unsigned char* dd = dst.GetData();
    const unsigned char* sd = src.GetData();
    for (int y = 0; y < src.GetHeight(); ++y) {
        int ty = y0 + y;
        if (ty < 0 || ty >= dh) continue;
        for (int x = 0; x < src.GetWidth(); ++x) {
            int tx = x0 + x;
            if (tx < 0 || tx >= dw) continue;
            int si = y * src.GetWidth() + x;
            int di = ty * dw + tx;
            // An image without an alpha channel counts as opaque.
            double a = (sa ? sa[si] : 255) / 255.0;
            double b = (da ? da[di] : 255) / 255.0;
            // Coverage of the source over the target. The colour below is divided by it because
            // the pixels are stored without their alpha multiplied in. Source 200 at half alpha
            // over an opaque 100 gives 150; over a fully transparent pixel it stays 200 with alpha
            // 0.5. Where both are transparent the coverage is 0, and the test avoids the division.
            double out = a + b * (1 - a);
            for (int c = 0; c < 3; ++c) {
                double v = out > 0 ? (sd[si * 3 + c] * a + dd[di * 3 + c] * b * (1 - a)) / out : 0;
                dd[di * 3 + c] = static_cast<unsigned char>(std::clamp(rnd(v), 0, 255));
            }
            if (da) da[di] = static_cast<unsigned char>(std::clamp(rnd(out * 255), 0, 255));
        }
    }
}

// A width or height below 1 is raised to 1, so the image is valid even for an empty size.
wxImage transparentImage(int w, int h) {
    wxImage image(std::max(w, 1), std::max(h, 1));
    image.InitAlpha();
    std::fill_n(image.GetAlpha(), image.GetWidth() * image.GetHeight(), static_cast<unsigned char>(0));
    return image;
}

// A copy in which every pure black pixel takes `color`.
wxImage recolour(const wxImage& piece, const wxColour& color) {
    // wxImage shares its pixels between copies. Without a real copy the stored piece would lose
    // its black, and the next recolouring would find nothing to replace.
    wxImage out = piece.Copy();
    unsigned char* d = out.GetData();
    for (int i = 0; i < out.GetWidth() * out.GetHeight(); ++i) {
        if (d[i * 3] == 0 && d[i * 3 + 1] == 0 && d[i * 3 + 2] == 0) {
            d[i * 3] = color.Red();
            d[i * 3 + 1] = color.Green();
            d[i * 3 + 2] = color.Blue();
        }
    }
    return out;
}

bool showTooltipOption() {
    // The fitting options belong to the fit service; these are its defaults.
    static const nlohmann::json defaults = {
        {"showTooltip", true},          {"rackSlots", true},         {"rackLabels", true},
        {"colorFitBySlot", false},      {"openFitInNew", false},     {"expandedMutantNames", false},
        {"showMarketShortcuts", false}, {"additionsLabels", 1},      {"ammoChangeAll", false},
        {"compactSkills", true},        {"useGlobalForceReload", false}};
    // Asked for on each call, so a changed option takes effect at the next mouse motion over the
    // strip.
    auto group = service::SettingsProvider::getInstance().getSettings("altrixServiceFittingOptions", defaults);
    auto value = group->get("showTooltip");
    // A stored value that is not a boolean counts as on.
    return !value.is_boolean() || value.get<bool>();
}

// Whether the keys are in `page` or in one of its windows. A page hidden or destroyed takes the
// keys with it, to nowhere, and a window with the keys nowhere gives its first Ctrl+Tab to the
// toolkit's own move between windows: the page shown in its place takes them instead.
bool holdsTheKeys(wxWindow* page) {
    wxWindow* focus = wxWindow::FindFocus();
    return page && focus && (focus == page || page->IsDescendant(focus));
}

}  // namespace

// ---- TabRenderer -------------------------------------------------------------------------

TabRenderer::TabRenderer(wxSize size, const wxString& title, const wxImage& img, bool close)
    : baseText(title), tab_img(img), closeable(close), tab_size(size) {
    left_ = withAlpha(BitmapLoader::getImage("ctableft", "gui"), 14, 22);
    middle_ = withAlpha(BitmapLoader::getImage("ctabmiddle", "gui"), 1, 22);
    right_ = withAlpha(BitmapLoader::getImage("ctabright", "gui"), 14, 22);
    close_ = withAlpha(BitmapLoader::getImage("ctabclose", "gui"), 8, 8);
    left_width = left_.GetWidth();
    middle_width = middle_.GetWidth();
    right_width = right_.GetWidth();
    close_btn_width = close_.GetWidth();
    // The two edges and one copy of the middle piece. With the fallback pieces that is 14 + 14 + 1
    // = 29 pixels. SetSize does not go below it.
    min_width = left_width + right_width + middle_width;
    min_height = middle_.GetHeight();
    font = wxFont(fonts::NORMAL, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false);
    InitTab();
}

// Rebuilds what depends on the size, the selection or the system colours, then composes the
// bitmaps in _Render. A change of just the hover or disabled state can go straight to _Render.
void TabRenderer::InitTab() {
    tab_width = tab_size.GetWidth();
    tab_height = tab_size.GetHeight();
    content_width = tab_width - left_width - right_width;
    tab_color = wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE);
    inactive_color = toWx(GetSuitable(toRgba(tab_color), 0.25));
    selected_color = toWx(GetSuitable(toRgba(tab_color), 0.1));
    const wxColour& body = selected ? selected_color : inactive_color;

    back_ = transparentImage(tab_width, tab_height);
    blend(back_, recolour(left_, body), 0, 0);
    // A tab no wider than its two edges has no middle, and scaling to a width of 0 or less would
    // be invalid.
    if (content_width > 0) {
        // The middle piece is stretched across the whole space between the edges.
        wxImage middle = recolour(middle_, body).Scale(content_width, middle_.GetHeight(), wxIMAGE_QUALITY_NORMAL);
        blend(back_, middle, left_width, 0);
    }
    blend(back_, recolour(right_, body), content_width + left_width, 0);
    tab_region = wxRect(0, 0, tab_width, tab_height);
    // Centred on the line where the middle meets the right edge. For a tab 200 by 22 with edges of
    // 14 and a button of 8 by 8, the content is 172 wide, so the region starts at x = 172 + 14 - 4
    // = 182 and y = 7.
    close_region = wxRect(rnd(content_width + left_width - close_btn_width / 2.0),
                          rnd((tab_height - close_.GetHeight()) / 2.0), close_btn_width, close_.GetHeight());
    _Render();
}

// The selected tab carries a bar of the system's selection colour along its top edge, across
// its straight part: told apart from the others at a glance, whatever the theme's shades.
void TabRenderer::markSelected(wxImage& canvas) const {
    const wxColour accent = wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT);
    // Leaves out the outer half of each edge. With edges of 14 on a tab 200 wide, the bar covers x
    // from 7 to 192.
    const int from = left_width / 2, to = tab_width - right_width / 2;
    for (int y = 0; y < std::min(kSelectedBarHeight, canvas.GetHeight()); ++y)
        for (int x = std::max(0, from); x < std::min(to, canvas.GetWidth()); ++x) {
            canvas.SetRGB(x, y, accent.Red(), accent.Green(), accent.Blue());
            if (canvas.HasAlpha()) canvas.SetAlpha(x, y, 255);
        }
}

// Composes the tab's body, icon, close button and selection bar once, into three bitmaps for the
// states a tab is painted in. Painting then just copies one of them.
void TabRenderer::_Render() {
    wxImage canvas = back_.Copy();
    // On a tab with 16 pixels of content or less the icon is left out.
    if (tab_img.IsOk() && content_width > 16) {
        wxImage icon = tab_img.HasAlpha() ? tab_img.Copy() : withAlpha(tab_img.Copy(), 1, 1);
        if (disabled_) icon = icon.ConvertToGreyscale();
        // Centred on left_width + padding. titleStart counts from the same centre, so the two have
        // to change together.
        blend(canvas, icon, rnd(left_width + padding - icon.GetWidth() / 2.0), rnd((tab_height - icon.GetHeight()) / 2.0));
    }
    if (closeable) {
        wxImage button = close_btn_hovering ? close_ : AdjustChannels(close_, 0.7, 0.7, 0.7, 0.3);
        blend(canvas, button, rnd(content_width + left_width - button.GetWidth() / 2.0),
              rnd((tab_height - button.GetHeight()) / 2.0));
    }
    // Comes last, so that neither the icon nor the close button covers the bar.
    if (selected) markSelected(canvas);
    tab_bitmap = wxBitmap(canvas);
    paintRest_ = wxBitmap(AdjustChannels(canvas, 1, 1, 1, 0.85));
    paintDrag_ = wxBitmap(AdjustChannels(canvas, 1.2, 1.2, 1.2, 0.7));
}

const wxBitmap& TabRenderer::Render() { return tab_bitmap; }

// An unselected tab looks the same during a drag; the drag bitmap is for the selected one.
const wxBitmap& TabRenderer::paintBitmap(bool dragging) {
    if (!selected) return paintRest_;
    return dragging ? paintDrag_ : tab_bitmap;
}

// With an icon, the title starts at the icon's right edge: its centre plus half its width. Without
// one it starts where the left edge ends.
double TabRenderer::titleStart() const {
    return tab_img.IsOk() ? left_width + padding + tab_img.GetWidth() / 2.0 : left_width;
}

// The pixels between titleStart and the space kept at the right. On a very narrow tab the result
// can be negative, and it is passed on to the title fitting as it is.
int TabRenderer::titleRoom() const {
    // A tab without a close button lends the inner half of its right edge to the title.
    const double end = closeable ? right_width + 4 * padding : right_width / 2.0 + padding;
    return static_cast<int>(tab_width - titleStart() - end);
}

wxString TabRenderer::titleShown(wxDC& dc) const {
    // The font has to be set first, since the measuring below uses whatever font the DC holds.
    dc.SetFont(font);
    auto measure = [&dc](const std::string& text) { return dc.GetTextExtent(wxString::FromUTF8(text)).GetWidth(); };
    return wxString::FromUTF8(tabs::fittedTitle(baseText.utf8_string(), extraText.utf8_string(), titleRoom(), measure));
}

// Draws in the tab's own coordinates, with its top left corner at 0, 0. OnPaint moves the DC's
// origin to the tab before it calls this.
void TabRenderer::DrawText(wxDC& dc) {
    const double start = titleStart();
    dc.SetFont(font);
    const wxColour& c = selected ? selected_color : inactive_color;
    dc.SetTextForeground(toWx(GetSuitable(toRgba(c), 1)));
    const wxString shown = titleShown(dc);
    // An empty title is measured as one letter, so that the height used for centring is still that
    // of a text line.
    wxSize extent = dc.GetTextExtent(shown.IsEmpty() ? wxString("W") : shown);
    dc.DrawText(shown, rnd(start + padding), rnd(tab_height / 2.0 - extent.GetHeight() / 2.0));
}

// The width at which the whole title fits, not the hard floor min_width. It counts 16 pixels for
// an icon whether or not there is one. With edges of 14, a close button of 8 and a title of 100,
// the width is 100 + 14 + 14 + 4 + 16 = 148 plus twice the padding.
wxSize TabRenderer::GetMinSize() const {
    // A memory DC needs a bitmap to draw on; one pixel is enough for measuring text.
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    int textWidth = dc.GetTextExtent(text()).GetWidth();
    return wxSize(textWidth + left_width + right_width + close_btn_width / 2 + 16 + 2 * padding, tab_height);
}

// The width needed for the first `characters` letters and an ellipsis. It takes GetMinSize and
// swaps the full title's width for the shortened one: 248 with a title of 100 and a shortened
// title of 40 gives 188. A title that is already short enough keeps its full width.
int TabRenderer::leastWidth(int characters) const {
    const wxString title = text();
    if (static_cast<int>(title.length()) <= characters) return GetMinSize().GetWidth();
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    const wxString shortened = title.Left(static_cast<std::size_t>(characters)) + wxString::FromUTF8("\xE2\x80\xA6");
    return GetMinSize().GetWidth() - dc.GetTextExtent(title).GetWidth() + dc.GetTextExtent(shortened).GetWidth();
}

void TabRenderer::SetSize(wxSize size) {
    size.SetWidth(std::max(size.GetWidth(), min_width));
    size.SetHeight(std::max(size.GetHeight(), min_height));
    // Raised to the minimum before this test. An unchanged size skips the rebuild, which matters
    // because the strip sets the size of all its tabs at each adjustment.
    if (size == tab_size) return;
    tab_size = size;
    InitTab();
}

void TabRenderer::SetSelected(bool sel) {
    if (sel == selected) return;
    selected = sel;
    // The body colour and the bar both depend on the selection, so composing the old body again in
    // _Render would not do.
    InitTab();
}

void TabRenderer::ShowCloseButtonHovering(bool hover) {
    if (hover == close_btn_hovering) return;
    close_btn_hovering = hover;
    _Render();
}

void TabRenderer::setDisabled(bool value) {
    if (value == disabled_) return;
    disabled_ = value;
    _Render();
}

// Stores the icon without redrawing. The caller has to run InitTab for it to show.
void TabRenderer::SetTabImage(const wxImage& img) { tab_img = img; }

// The point is relative to the tab. The close button is left out, so a press on it does not select
// the tab.
bool TabRenderer::HitsTab(wxPoint p) const {
    if (!tab_region.Contains(p)) return false;
    return !(closeable && close_region.Contains(p));
}

bool TabRenderer::HitsClose(wxPoint p) const { return closeable && close_region.Contains(p); }

std::string TabRenderer::repr() const {
    return fmt::format("_TabRenderer(text={}, disabled={}) at {:#x}", text().utf8_string(), disabled_ ? "True" : "False",
                       reinterpret_cast<std::uintptr_t>(this));
}

// ---- AddRenderer -------------------------------------------------------------------------

AddRenderer::AddRenderer() {
    image_ = withAlpha(BitmapLoader::getImage("ctabadd", "gui"), 16, 12);
    width = image_.GetWidth();
    height = image_.GetHeight();
    region = wxRect(0, 0, width, height);
    Render();
}

// Unless highlighted, the picture is drawn with its alpha reduced to 0.3.
void AddRenderer::Render() { add_bitmap = wxBitmap(AdjustChannels(image_, 1, 1, 1, highlighted ? 1.0 : 0.3)); }

void AddRenderer::Highlight(bool highlight) {
    if (highlight == highlighted) return;
    highlighted = highlight;
    Render();
}

// ---- AXNotebookPagePreview ---------------------------------------------------------------

AXNotebookPagePreview::AXNotebookPagePreview(wxWindow* parent, wxPoint pos, const wxBitmap& bitmap, const wxString& title)
    : wxFrame(parent, wxID_ANY, wxEmptyString, pos, wxDefaultSize, wxBORDER_NONE | wxFRAME_NO_TASKBAR | wxSTAY_ON_TOP),
      title_(title), bitmap_(bitmap), timer_(this) {
    // wxAutoBufferedPaintDC needs this background style.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    wxFont font(fonts::NORMAL, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL);
    wxBitmap scratch(1, 1);
    wxMemoryDC dc(scratch);
    dc.SetFont(font);
    int titleWidth = dc.GetTextExtent(title).GetWidth();
    // Wide enough for the picture or the padded title, whichever is wider. The 16 extra rows hold
    // the title bar that OnWindowPaint draws above the picture.
    SetSize(std::max(bitmap.GetWidth(), titleWidth + 2 * padding), bitmap.GetHeight() + 16);
    // Starts invisible, and the timer fades it in.
    SetTransparent(0);
    Bind(wxEVT_TIMER, &AXNotebookPagePreview::OnTimer, this);
    Bind(wxEVT_PAINT, &AXNotebookPagePreview::OnWindowPaint, this);
}

// Starts a fade and returns at once. After Show(false) the window stays for a moment, then hides
// and destroys itself in OnTimer, so the caller must drop its pointer.
bool AXNotebookPagePreview::Show(bool showWnd) {
    if (showWnd) {
        bool shown = wxFrame::Show(true);
        RaiseParent();
        direction = 1;
        timer_.Start(10);
        return shown;
    }
    direction = -1;
    timer_.Start(10);
    return true;
}

void AXNotebookPagePreview::RaiseParent() {
    wxWindow* top = GetParent();
    while (top && top->GetParent()) top = top->GetParent();
    // Shown on a hover, not a click: a window the player has open over it stays in front.
    if (top) raiseIfActive(top);
}

// Changes the opacity by 20 per tick. Fading out from 220, the eleventh tick reaches 0 and the
// twelfth goes below it, which ends the fade and destroys the window.
void AXNotebookPagePreview::OnTimer(wxTimerEvent&) {
    transp += 20 * direction;
    if (transp > 220) {
        transp = 220;
        timer_.Stop();
    }
    if (transp < 0) {
        transp = 0;
        timer_.Stop();
        // The base class is named on purpose: this class's own Show(false) would start the fade
        // again.
        wxFrame::Show(false);
        Destroy();
        return;
    }
    SetTransparent(static_cast<wxByte>(transp));
}

void AXNotebookPagePreview::OnWindowPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    wxSize size = GetClientSize();
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
    dc.Clear();
    dc.SetFont(wxFont(11, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    // The bar takes the text colour and the title the window colour, the reverse of the normal
    // pair, so they contrast under any system theme that keeps those two apart.
    wxColour barColour = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    dc.SetPen(wxPen(barColour));
    dc.SetBrush(wxBrush(barColour));
    dc.DrawRectangle(0, 0, size.GetWidth(), 16);
    dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    wxSize extent = dc.GetTextExtent(title_);
    dc.DrawText(title_, padding, (16 - extent.GetHeight()) / 2);
    if (bitmap_.IsOk()) dc.DrawBitmap(bitmap_, 0, 16);
    dc.SetPen(wxPen(wxColour("#000000")));
    // Without the transparent brush the rectangle would be filled and cover the picture.
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(0, 16, size.GetWidth(), size.GetHeight() - 16);
}

// ---- TabsContainer -----------------------------------------------------------------------

TabsContainer::TabsContainer(ChromeNotebook* parent, bool canAdd, int mode)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(100, 22), wxTAB_TRAVERSAL | wxBORDER_NONE),
      reserved(canAdd ? tabs::kReservedWithAdd : tabs::kReservedWithoutAdd),
      tab_container_width(width - reserved), tabWidthMode(mode), show_add_button(canAdd), notebook_(parent) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &TabsContainer::OnPaint, this);
    // OnPaint fills the whole strip itself, so erasing it first would only cause flicker.
    Bind(wxEVT_ERASE_BACKGROUND, [](wxEraseEvent&) {});
    Bind(wxEVT_LEFT_DOWN, &TabsContainer::OnLeftDown, this);
    Bind(wxEVT_LEFT_UP, &TabsContainer::OnLeftUp, this);
    Bind(wxEVT_MIDDLE_UP, &TabsContainer::OnMiddleUp, this);
    Bind(wxEVT_MOTION, &TabsContainer::OnMotion, this);
    Bind(wxEVT_LEAVE_WINDOW, &TabsContainer::OnLeaveWindow, this);
    Bind(wxEVT_MOUSEWHEEL, &TabsContainer::OnMouseWheel, this);
    Bind(wxEVT_SYS_COLOUR_CHANGED, &TabsContainer::OnSysColourChanged, this);
    UpdateTabsPosition();
}

// The timer reports to this window and must not fire once it is gone. A window must not be
// destroyed while it holds the mouse.
TabsContainer::~TabsContainer() {
    if (preview_timer) preview_timer->Stop();
    if (HasCapture()) ReleaseMouse();
}

// The new tab becomes the single selected one. ChromeNotebook::AddPage has stored the page by
// then, so both lists have the same length again after this call. The starting width of 200 is
// replaced by AdjustTabsSize.
void TabsContainer::AddTab(const wxString& title, const wxImage& img, bool closeable) {
    ClearTabsSelected();
    auto tab = std::make_unique<TabRenderer>(wxSize(200, 22), title, img, closeable);
    tab->SetSelected(true);
    tabs.push_back(std::move(tab));
    AdjustTabsSize();
    Refresh();
}

void TabsContainer::DeleteTab(int index) {
    if (index < 0 || index >= GetTabsCount()) return;
    bool wasSelected = tabs[static_cast<std::size_t>(index)]->GetSelected();
    // The preview, the drag and the shadow map hold plain pointers to tabs. They have to let go
    // before the tab is erased, or they would point at freed memory or at a later tab that got the
    // same address.
    const TabRenderer* gone = tabs[static_cast<std::size_t>(index)].get();
    if (preview_tab == gone) preview_tab = nullptr;
    if (dragged_tab == gone) dragged_tab = nullptr;
    fxBmps.erase(gone);
    tabs.erase(tabs.begin() + index);
    if (wasSelected && !tabs.empty()) {
        // The tab that moves into the gap is selected, or the last one if there is none. Of five
        // tabs, removing index 2 selects the former index 3, now at 2; removing index 4 selects
        // index 3.
        int next = std::min(index, GetTabsCount() - 1);
        tabs[static_cast<std::size_t>(next)]->SetSelected(true);
    }
    AdjustTabsSize();
    Refresh();
}

void TabsContainer::DisableTab(int index, bool disabled) {
    if (index < 0 || index >= GetTabsCount()) return;
    tabs[static_cast<std::size_t>(index)]->setDisabled(disabled);
    Refresh();
}

TabRenderer* TabsContainer::GetSelectedTab() const {
    for (const auto& t : tabs)
        if (t->GetSelected()) return t.get();
    return nullptr;
}

std::optional<int> TabsContainer::GetSelected() const {
    for (int i = 0; i < GetTabsCount(); ++i)
        if (tabs[static_cast<std::size_t>(i)]->GetSelected()) return i;
    return std::nullopt;
}

// Marks the tab without showing its page; ChromeNotebook::SetSelection does both. An index out of
// range leaves no tab selected.
void TabsContainer::SetSelected(int index) {
    if (TabRenderer* current = GetSelectedTab()) current->SetSelected(false);
    if (index >= 0 && index < GetTabsCount()) tabs[static_cast<std::size_t>(index)]->SetSelected(true);
    scrollToSelected();
    Refresh();
}

std::vector<double> TabsContainer::tabWidths() const {
    std::vector<double> widths;
    for (const auto& t : tabs) widths.push_back(t->GetSize().GetWidth());
    return widths;
}

void TabsContainer::scrollToSelected() {
    // Only a strip whose tabs keep a least width runs past its end.
    const double visible = tabs::visibleExtent(tab_container_width);
    scroll_offset = leastTitleCharacters > 0 ? rnd(tabs::scrollToShow(tabWidths(), GetSelected(), scroll_offset, visible)) : 0;
    // During a drag the dragged tab stays where the mouse has put it.
    UpdateTabsPosition(dragging ? dragged_tab : nullptr);
}

void TabsContainer::OnMouseWheel(wxMouseEvent& event) {
    if (leastTitleCharacters == 0 || event.GetWheelAxis() != wxMOUSE_WHEEL_VERTICAL || event.GetWheelDelta() == 0) return;
    // A notch towards the player scrolls on towards the last tab.
    const int by = -event.GetWheelRotation() * 60 / event.GetWheelDelta();
    // No tab is named, because the wheel need not keep the selected one in view.
    const int offset =
        rnd(tabs::scrollToShow(tabWidths(), std::nullopt, scroll_offset + by, tabs::visibleExtent(tab_container_width)));
    if (offset == scroll_offset) return;
    scroll_offset = offset;
    UpdateTabsPosition();
    Refresh();
}

void TabsContainer::ClearTabsSelected() {
    for (auto& t : tabs) t->SetSelected(false);
}

// Compares addresses, not titles, so tabs with equal titles stay apart. The index holds until the
// next add, delete or swap.
std::optional<int> TabsContainer::GetTabIndex(const TabRenderer* tab) const {
    for (int i = 0; i < GetTabsCount(); ++i)
        if (tabs[static_cast<std::size_t>(i)].get() == tab) return i;
    return std::nullopt;
}

// Turns the strip's coordinates into the tab's own, which the renderer's hit tests expect.
bool TabsContainer::TabHitTest(const TabRenderer* tab, int x, int y) const {
    return tab->HitsTab(wxPoint(x, y) - tab->GetPosition());
}

TabRenderer* TabsContainer::FindTabAtPos(int x, int y) const {
    // Tabs scrolled past the strip's end are hidden behind it.
    if (tabs.empty() || x >= tabs::visibleExtent(tab_container_width)) return nullptr;
    // The selected tab is painted over its neighbours, so where tabs overlap it gets the mouse
    // first.
    if (TabRenderer* selected = GetSelectedTab(); selected && TabHitTest(selected, x, y)) return selected;
    for (const auto& t : tabs)
        if (TabHitTest(t.get(), x, y)) return t.get();
    return nullptr;
}

// Accepts the number of tabs as an index and then gives the last tab. GetTabAtRight likewise
// accepts -1 and gives the first.
TabRenderer* TabsContainer::GetTabAtLeft(int index) const {
    return index > 0 && index <= GetTabsCount() ? tabs[static_cast<std::size_t>(index - 1)].get() : nullptr;
}

TabRenderer* TabsContainer::GetTabAtRight(int index) const {
    return index >= -1 && index + 1 < GetTabsCount() ? tabs[static_cast<std::size_t>(index + 1)].get() : nullptr;
}

// Swaps the tabs and their pages together, which keeps the two lists parallel. Both indexes must
// be valid. The dragged tab is left at its position under the mouse.
void TabsContainer::SwitchTabs(int src, int dst, TabRenderer* dragged) {
    std::swap(tabs[static_cast<std::size_t>(src)], tabs[static_cast<std::size_t>(dst)]);
    notebook_->SwitchPages(src, dst);
    UpdateTabsPosition(dragged);
    Refresh();
}

// The order matters: the widths come first, then the shadows made for those widths, then the
// scroll offset and positions computed from them. Anything that changes a title or the number of
// tabs has to end up here.
void TabsContainer::AdjustTabsSize() {
    std::vector<double> mins, least;
    for (const auto& t : tabs) {
        mins.push_back(t->GetMinSize().GetWidth());
        // Stays empty when the strip sets no least title length.
        if (leastTitleCharacters > 0) least.push_back(t->leastWidth(leastTitleCharacters));
    }
    auto widths = tabs::fitWidths(mins, tab_container_width, tabWidthMode, least);
    for (std::size_t i = 0; i < tabs.size(); ++i) tabs[i]->SetSize(wxSize(rnd(widths[i]), tabs::kStripHeight));
    UpdateTabFX();
    scrollToSelected();
}

// Lays the tabs out from their widths, shifted left by the scroll offset. `skip_tab` keeps its
// place while the others take their slots around it; with null all tabs are placed.
void TabsContainer::UpdateTabsPosition(TabRenderer* skip_tab) {
    const std::vector<double> widths = tabWidths();
    auto xs = tabs::positions(widths);
    for (std::size_t i = 0; i < tabs.size(); ++i)
        if (tabs[i].get() != skip_tab)
            tabs[i]->SetPosition(wxPoint(rnd(xs[i]) - scroll_offset, container_height - height));
    // Past the last tab, or at the strip's end while tabs run past it.
    const double addX = std::min(tabs::addButtonX(widths) - scroll_offset, tabs::visibleExtent(tab_container_width));
    // An add button 12 high ends up at 22 - 11 - 4 = 7.
    add_button.SetPosition(wxPoint(rnd(addX), rnd(22 - 11 - add_button.GetHeight() / 3.0)));
}

void TabsContainer::UpdateSize() {
    int w = GetSize().GetWidth();
    // The height does not affect the tabs, so a change of height alone costs nothing.
    if (w == width) return;
    width = w;
    tab_container_width = width - reserved;
    AdjustTabsSize();
}

// Returns the shadow for a tab of this size from a cache ordered by last use. A hit moves to the
// front; a new size goes in at the front, and beyond 50 entries the one unused longest is dropped.
wxBitmap TabsContainer::GetTabFx(int w, int h) {
    auto key = std::make_pair(w, h);
    for (auto it = fxCache_.begin(); it != fxCache_.end(); ++it) {
        if (it->first == key) {
            // splice relinks the list node without copying it, so the iterator is still valid on
            // the next line.
            fxCache_.splice(fxCache_.begin(), fxCache_, it);
            return it->second;
        }
    }
    // A throwaway tab without title or icon supplies the shape, which is then blurred and
    // darkened.
    TabRenderer ghost(wxSize(w, h), "", wxNullImage, true);
    wxImage image = ghost.Render().ConvertToImage();
    if (!image.HasAlpha()) image.InitAlpha();
    image = AdjustChannels(image.Blur(2), 0.3, 0.3, 0.3, 0.35);
    wxBitmap shadow(image);
    fxCache_.emplace_front(key, shadow);
    if (fxCache_.size() > 50) fxCache_.pop_back();
    return shadow;
}

// The map is keyed by tab pointer and rebuilt whole, so no entry of a removed tab survives. The
// shadow is one pixel taller than the strip's 22.
void TabsContainer::UpdateTabFX() {
    fxBmps.clear();
    for (const auto& t : tabs) fxBmps[t.get()] = GetTabFx(t->GetSize().GetWidth(), 22 + 1);
}

void TabsContainer::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    dc.SetBackground(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE)));
    dc.Clear();
    // Drawn before the clipping below, because the button can stand at the very end of the visible
    // tabs.
    if (show_add_button) dc.DrawBitmap(add_button.add_bitmap, add_button.GetPosition(), true);
    auto drawTab = [&](TabRenderer* t) {
        wxPoint p = t->GetPosition();
        if (auto fx = fxBmps.find(t); fx != fxBmps.end() && fx->second.IsOk()) dc.DrawBitmap(fx->second, p, true);
        dc.DrawBitmap(t->paintBitmap(dragging), p, true);
        // DrawText works from 0, 0, so the origin moves to the tab and goes back before the next
        // bitmap is placed.
        dc.SetDeviceOrigin(p.x, p.y);
        t->DrawText(dc);
        dc.SetDeviceOrigin(0, 0);
    };
    // Tabs scrolled past the strip's end are hidden behind it.
    dc.SetClippingRegion(0, 0, rnd(tabs::visibleExtent(tab_container_width)), GetClientSize().GetHeight());
    TabRenderer* selected = nullptr;
    // From right to left, so that each tab covers the edge of the one to its right. The selected
    // tab is kept for last and lies on top.
    for (auto it = tabs.rbegin(); it != tabs.rend(); ++it) {
        if ((*it)->GetSelected()) selected = it->get();
        else drawTab(it->get());
    }
    if (selected) drawTab(selected);
}

// Tells whether the tab is selected afterwards. An already selected tab passes at once, without an
// event; a disabled tab or a refused change leaves the selection as it was.
bool TabsContainer::CheckTabSelected(TabRenderer* tab, int x, int y) {
    if (tab->GetSelected()) return true;
    if (!TabHitTest(tab, x, y)) return false;
    if (tab->disabled()) return false;
    int oldIndex = GetSelected().value_or(-1);
    int newIndex = GetTabIndex(tab).value_or(-1);
    PageChanging changing(oldIndex, newIndex);
    if (!notebook_->raise(changing)) return false;
    // The notebook finds its previous page through _active_page, not through the tabs, so marking
    // the tab first does not hide the change from it.
    SetSelected(newIndex);
    notebook_->SetSelection(newIndex);
    return true;
}

// A listener can refuse the closing event, and then nothing changes. Otherwise the page and its
// tab are destroyed, so a caller must not use its tab pointer after this.
void TabsContainer::closeTab(int index) {
    PageClosing closing(index);
    if (!notebook_->raise(closing)) return;
    notebook_->DeletePage(index);
    notebook_->post(PageClosed(index));
    if (auto sel = GetSelected()) notebook_->post(PageChanged(-1, *sel));
}

void TabsContainer::CheckTabClose(TabRenderer* tab, int x, int y) {
    if (!tab->closeable) return;
    if (!tab->HitsClose(wxPoint(x, y) - tab->GetPosition())) return;
    if (auto index = GetTabIndex(tab)) closeTab(*index);
}

// Returns whether the click hit the button, not whether a page was added. A refused add also
// returns true, which stops OnLeftUp from treating the click as one on a tab.
bool TabsContainer::CheckAddButton(int x, int y) {
    if (!show_add_button) return false;
    wxRect r = add_button.GetRegion();
    r.Offset(add_button.GetPosition());
    if (!r.Contains(x, y)) return false;
    PageAdding adding;
    if (!notebook_->raise(adding)) return true;
    notebook_->AddPage();
    notebook_->post(PageAdded());
    return true;
}

void TabsContainer::OnLeftDown(wxMouseEvent& event) {
    if (start_drag) return;
    int x = event.GetX(), y = event.GetY();
    TabRenderer* tab = FindTabAtPos(x, y);
    if (tab) {
        CheckTabSelected(tab, x, y);
        // Dragging is offered just on strips with an add button. The press merely arms it;
        // OnMotion decides when it begins.
        if (show_add_button) {
            start_drag = true;
            // Where in the tab the mouse took hold: a press at 130 on a tab at 100 gives 30. The
            // tab then follows the mouse without jumping.
            dragx = x - tab->GetPosition().x;
            dragy = 0;
        }
        Refresh();
    }
    dragged_tab = tab;
}

void TabsContainer::endDrag() {
    start_drag = false;
    dragging = false;
    drag_trigger = drag_trail;
    // No tab is skipped here, so the dragged one drops into its slot.
    UpdateTabsPosition();
    Refresh();
    if (HasCapture()) ReleaseMouse();
}

void TabsContainer::OnLeftUp(wxMouseEvent& event) {
    int x = event.GetX(), y = event.GetY();
    // The release that ends a drag does nothing else, so a close or add button under the mouse is
    // not pressed by it.
    if (dragging) {
        endDrag();
        return;
    }
    if (start_drag) {
        start_drag = false;
        drag_trigger = drag_trail;
        if (HasCapture()) ReleaseMouse();
    }
    if (CheckAddButton(x, y)) return;
    if (tabs.empty()) return;
    // Tested before the others for the same reason as in FindTabAtPos: it lies on top.
    if (TabRenderer* selected = GetSelectedTab();
        selected && selected->HitsClose(wxPoint(x, y) - selected->GetPosition())) {
        CheckTabClose(selected, x, y);
        return;
    }
    // The loop has to end after a close, because closing erases from the list being walked.
    for (const auto& t : tabs) {
        if (t->HitsClose(wxPoint(x, y) - t->GetPosition())) {
            CheckTabClose(t.get(), x, y);
            return;
        }
    }
}

void TabsContainer::OnMiddleUp(wxMouseEvent& event) {
    TabRenderer* tab = FindTabAtPos(event.GetX(), event.GetY());
    if (!tab || !tab->closeable) return;
    if (auto index = GetTabIndex(tab)) closeTab(*index);
}

void TabsContainer::CheckCloseButtons(int x, int y) {
    for (const auto& t : tabs) {
        bool over = t->HitsClose(wxPoint(x, y) - t->GetPosition());
        if (over != t->GetCloseButtonHoverStatus()) {
            t->ShowCloseButtonHovering(over);
            Refresh();
            break;
        }
    }
}

void TabsContainer::OnMotion(wxMouseEvent& event) {
    int x = event.GetX(), y = event.GetY();
    if (start_drag && dragged_tab) {
        if (!dragging) {
            // Counts motions before a press turns into a drag, so a slightly shaky click stays a
            // click. With a drag_trail of 5, the sixth motion brings the counter to -1 and starts
            // the drag.
            --drag_trigger;
            if (drag_trigger < 0) {
                dragging = true;
                drag_trigger = drag_trail;
                // With the mouse captured, the strip keeps getting motions and the release when
                // the pointer leaves it.
                if (!HasCapture()) CaptureMouse();
            }
        }
        if (dragging) {
            // Looked up at each motion, since a swap on an earlier one may have changed it.
            auto index = GetTabIndex(dragged_tab);
            if (!index) return;
            double w = dragged_tab->GetSize().GetWidth();
            double nx = tabs::dragX(x, dragx, w, tab_container_width);
            dragged_tab->SetPosition(wxPoint(rnd(nx), dragged_tab->GetPosition().y));
            // Collected after the dragged tab was moved, so its entry is the position under the
            // mouse while the others are in their slots.
            std::vector<double> xs, widths;
            for (const auto& t : tabs) {
                xs.push_back(t->GetPosition().x);
                widths.push_back(t->GetSize().GetWidth());
            }
            if (auto target = tabs::dragSwapTarget(xs, widths, *index, nx)) SwitchTabs(*index, *target, dragged_tab);
            UpdateTabsPosition(dragged_tab);
            Refresh();
        }
        // While a press is armed or a drag runs, the hover effects, previews and tips below are
        // left out.
        return;
    }
    CheckCloseButtons(x, y);
    if (show_add_button) {
        wxRect r = add_button.GetRegion();
        r.Offset(add_button.GetPosition());
        bool over = r.Contains(x, y);
        if (over != add_button.IsHighlighted()) {
            add_button.Highlight(over);
            Refresh();
        }
    }
    CheckTabPreview(x, y);
    CheckTabTitleTip(x, y);
    event.Skip();
}

void TabsContainer::CheckTabTitleTip(int x, int y) {
    wxString tip;
    if (TabRenderer* tab = FindTabAtPos(x, y)) {
        wxClientDC dc(this);
        // A tip is needed just where the strip shows a shortened title.
        if (tab->titleShown(dc) != tab->text()) tip = tab->text();
    }
    // Motions arrive constantly; leaving an unchanged tip alone keeps it from being set again at
    // each one.
    if (tip == GetToolTipText()) return;
    if (tip.IsEmpty()) UnsetToolTip();
    else SetToolTip(tip);
}

void TabsContainer::fadePreview() {
    if (preview_wnd) {
        preview_wnd->Show(false);
        // The window destroys itself when its fade ends, so the pointer is dropped now.
        preview_wnd = nullptr;
    }
}

void TabsContainer::OnLeaveWindow(wxMouseEvent& event) {
    // Leaving before the drag has begun disarms it. A running drag goes on, since the mouse is
    // captured.
    if (start_drag && !dragging) {
        start_drag = false;
        drag_trigger = drag_trail;
        if (HasCapture()) ReleaseMouse();
    }
    fadePreview();
    event.Skip();
}

void TabsContainer::OnSysColourChanged(wxSysColourChangedEvent& event) {
    // The colours are baked into the bitmaps, so a repaint alone would show the old theme.
    for (auto& t : tabs) t->InitTab();
    UpdateTabFX();
    Refresh();
    event.Skip();
}

void TabsContainer::CheckTabPreview(int x, int y) {
    if (!showTooltipOption()) return;
    // A running timer is left to finish, so small motions over a tab do not keep putting the
    // preview off.
    if (preview_timer && preview_timer->IsRunning()) {
        if (preview_wnd) preview_timer->Stop();
        return;
    }
    fadePreview();
    try {
        for (std::size_t i = 0; i < tabs.size(); ++i) {
            TabRenderer* t = tabs[i].get();
            // The selected tab's page is already in view and gets no preview.
            if (t->GetSelected() || !TabHitTest(t, x, y)) continue;
            if (dynamic_cast<SnapshotSource*>(notebook_->GetPage(static_cast<int>(i)))) {
                preview_tab = t;
                // Created and bound once; later hovers restart the same timer, so the handler is
                // not bound twice.
                if (!preview_timer) {
                    preview_timer = std::make_unique<wxTimer>(this);
                    Bind(wxEVT_TIMER, &TabsContainer::OnTimer, this, preview_timer->GetId());
                }
                preview_timer->StartOnce(500);
            }
            break;
        }
    } catch (...) {
    }
}

// Half a second has passed since the hover, so the tab under the mouse is looked up again. The
// preview opens only if it is still the same tab, still unselected, and its page gives a valid
// picture.
void TabsContainer::OnTimer(wxTimerEvent&) {
    wxPoint screen = wxGetMousePosition();
    wxPoint local = ScreenToClient(screen);
    TabRenderer* tab = FindTabAtPos(local.x, local.y);
    if (!tab || tab != preview_tab || tab->GetSelected()) return;
    auto index = GetTabIndex(tab);
    auto* source = index ? dynamic_cast<SnapshotSource*>(notebook_->GetPage(*index)) : nullptr;
    if (!source) return;
    wxBitmap picture = source->Snapshot();
    if (!picture.IsOk()) return;
    // Opens slightly off the pointer, which stays over the strip; leaving the strip would fade the
    // preview again.
    preview_wnd = new AXNotebookPagePreview(this, wxPoint(screen.x + 3, screen.y + 3), picture, tab->text());
    // A hover shows it: the keys stay in the window the player works in.
    preview_wnd->ShowWithoutActivating();
}

// ---- ChromeNotebook ----------------------------------------------------------------------

ChromeNotebook::ChromeNotebook(wxWindow* parent, bool can_add, int tabWidthMode) : wxPanel(parent, wxID_ANY) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    tabs_container = new TabsContainer(this, can_add, tabWidthMode);
    sizer->Add(tabs_container, 0, wxEXPAND);
#ifdef __WXMSW__
    long border = wxBORDER_DOUBLE;
#else
    long border = wxBORDER_SIMPLE;
#endif
    page_container = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, border);
    page_container->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    sizer->Add(page_container, 1, wxEXPAND | wxBOTTOM, 2);
    SetSizer(sizer);
    Layout();
    // Bound last, because OnSize uses both containers.
    Bind(wxEVT_SIZE, &ChromeNotebook::OnSize, this);
}

// The queue takes ownership of the event it is given, so it gets a copy and the caller may pass a
// temporary. The sender is set to the notebook.
void ChromeNotebook::post(const wxEvent& event) {
    wxEvent* copy = event.Clone();
    copy->SetEventObject(this);
    wxQueueEvent(GetEventHandler(), copy);
}

// Adds the page at the end and shows it in place of the active one. A null window gives an empty
// panel. Pages are children of page_container, so a window from elsewhere is moved there.
void ChromeNotebook::AddPage(wxWindow* win, const wxString& title, const wxImage& image, bool closeable) {
    // Asked before the page is hidden, since hiding it already loses the focus.
    const bool passKeys = holdsTheKeys(_active_page);
    if (_active_page) _active_page->Hide();
    if (!win) win = new wxPanel(page_container);
    if (win->GetParent() != page_container) win->Reparent(page_container);
    _pages.push_back(win);
    tabs_container->AddTab(title.IsEmpty() ? wxString(_("Empty Tab")) : title, image, closeable);
    _active_page = win;
    // Sizes the page while it is still hidden, so it does not appear at its old size first.
    ShowActive(true);
    win->Show();
    if (passKeys) focusIfActive(win);
}

// Destroys the page, then its tab, and lets the strip pick the tab to select next. Removing a page
// in the background leaves the active one in place. With no page left, nothing is active.
void ChromeNotebook::DeletePage(int n) {
    if (n < 0 || n >= GetPageCount()) return;
    wxWindow* page = _pages[static_cast<std::size_t>(n)];
    const bool passKeys = holdsTheKeys(page);
    _pages.erase(_pages.begin() + n);
    if (page == _active_page) _active_page = nullptr;
    page->Destroy();
    tabs_container->DeleteTab(n);
    // DeleteTab has already moved the selection, and _pages has lost the same index, so the
    // position fits both lists.
    if (auto sel = tabs_container->GetSelected()) {
        _active_page = _pages[static_cast<std::size_t>(*sel)];
        ShowActive();
        if (passKeys) focusIfActive(_active_page);
        // The previous index is -1, because a removal has shifted the positions.
        post(PageChanged(-1, *sel));
    } else {
        _active_page = nullptr;
    }
}

// Hides the old page, marks the tab and shows the new page. A bad index or the page already shown
// changes nothing and posts nothing. The page takes the keys if the caller asks for it or if the
// old page had them.
void ChromeNotebook::SetSelection(int n, bool focus) {
    auto old = GetSelection();
    if (n < 0 || n >= GetPageCount()) return;
    if (old && *old == n && _active_page == _pages[static_cast<std::size_t>(n)]) return;
    const bool passKeys = holdsTheKeys(_active_page);
    if (_active_page) _active_page->Hide();
    tabs_container->SetSelected(n);
    _active_page = _pages[static_cast<std::size_t>(n)];
    ShowActive();
    if (focus || passKeys) focusIfActive(_active_page);
    post(PageChanged(old.value_or(-1), n));
}

// Comes from the page shown, not from the strip's selected tab.
std::optional<int> ChromeNotebook::GetSelection() const { return GetPageIndex(_active_page); }

wxWindow* ChromeNotebook::GetPage(int i) const {
    return i >= 0 && i < GetPageCount() ? _pages[static_cast<std::size_t>(i)] : nullptr;
}

std::optional<int> ChromeNotebook::GetPageIndex(wxWindow* page) const {
    if (!page) return std::nullopt;
    auto it = std::find(_pages.begin(), _pages.end(), page);
    if (it == _pages.end()) return std::nullopt;
    return static_cast<int>(it - _pages.begin());
}

// Puts another page behind an existing tab, which keeps its title and icon. The old page is
// destroyed, so `page` must be a different window and the caller must not use the old one again.
void ChromeNotebook::SetPage(int i, wxWindow* page) {
    if (!page || i < 0 || i >= GetPageCount()) return;
    wxWindow* old = _pages[static_cast<std::size_t>(i)];
    if (page->GetParent() != page_container) page->Reparent(page_container);
    _pages[static_cast<std::size_t>(i)] = page;
    bool shown = old == _active_page;
    const bool passKeys = holdsTheKeys(old);
    old->Destroy();
    if (shown) {
        _active_page = page;
        ShowActive();
        if (passKeys) focusIfActive(page);
    } else {
        page->Hide();
    }
}

void ChromeNotebook::ReplaceActivePage(wxWindow* page) {
    if (auto sel = GetSelection()) SetPage(*sel, page);
}

void ChromeNotebook::NextPage() {
    auto sel = GetSelection();
    if (!sel) return;
    // Wraps round: with three pages, index 2 goes to 0.
    int next = (*sel + 1) % GetPageCount();
    SetSelection(next);
    post(PageChanged(*sel, next));
}

void ChromeNotebook::PrevPage() {
    auto sel = GetSelection();
    if (!sel) return;
    // Adding the page count keeps the value from going negative: from 0 with three pages, (0 - 1 +
    // 3) % 3 gives 2.
    int prev = (*sel - 1 + GetPageCount()) % GetPageCount();
    SetSelection(prev);
    post(PageChanged(*sel, prev));
}

// The active page cannot stay in view once disabled, so the first other page that is enabled is
// selected before the tab is marked. If there is none, page 0 is selected.
void ChromeNotebook::DisablePage(wxWindow* page, bool disabled) {
    auto index = GetPageIndex(page);
    if (!index) return;
    if (disabled && page == _active_page) {
        int target = 0;
        for (int i = 0; i < GetPageCount(); ++i) {
            if (i != *index && !tabs_container->tabs[static_cast<std::size_t>(i)]->disabled()) {
                target = i;
                break;
            }
        }
        // Runs after a fit changed, often from a posted event: the keys stay where they are.
        SetSelection(target, false);
    }
    tabs_container->DisableTab(*index, disabled);
}

// The other half of TabsContainer::SwitchTabs, which has swapped the tabs already. The active page
// is held by pointer, so it stays the same at its new index.
void ChromeNotebook::SwitchPages(int src, int dst) {
    std::swap(_pages[static_cast<std::size_t>(src)], _pages[static_cast<std::size_t>(dst)]);
}

wxSize ChromeNotebook::GetBorders() const {
    int bx = wxSystemSettings::GetMetric(wxSYS_BORDER_X, this);
    int by = wxSystemSettings::GetMetric(wxSYS_BORDER_Y, this);
    // The system metric is negative where the platform has no such value; a border of 1 is used
    // then.
    return wxSize(bx < 0 ? 1 : bx, by < 0 ? 1 : by);
}

// Fits the active page into the container, less four border widths each way: with borders of 1, an
// area of 800 by 600 gives 796 by 596. `resize_only` leaves its visibility alone.
void ChromeNotebook::ShowActive(bool resize_only) {
    if (_active_page) {
        wxSize area = page_container->GetClientSize();
        wxSize borders = GetBorders();
        int w = std::max(area.GetWidth() - 4 * borders.GetWidth(), -1);
        int h = std::max(area.GetHeight() - 4 * borders.GetHeight(), -1);
        _active_page->SetSize(0, 0, w, h);
        if (!resize_only) _active_page->Show();
    }
    Layout();
}

// The title is drawn at paint time, so storing it is enough; what may change are the tab widths.
// With `refresh` false, several changes can be made and laid out once at the end.
void ChromeNotebook::SetPageTitle(int i, const wxString& text, bool refresh) {
    if (i < 0 || i >= GetPageCount()) return;
    tabs_container->tabs[static_cast<std::size_t>(i)]->baseText = text;
    if (refresh) {
        tabs_container->AdjustTabsSize();
        Refresh();
    }
}

void ChromeNotebook::SetPageTitleExtra(int i, const wxString& text, bool refresh) {
    if (i < 0 || i >= GetPageCount()) return;
    tabs_container->tabs[static_cast<std::size_t>(i)]->extraText = text;
    if (refresh) {
        tabs_container->AdjustTabsSize();
        Refresh();
    }
}

void ChromeNotebook::SetPageIcon(int i, const wxImage& icon, bool refresh) {
    if (i < 0 || i >= GetPageCount()) return;
    tabs_container->tabs[static_cast<std::size_t>(i)]->SetTabImage(icon);
    if (refresh) {
        // The icon is part of the stored bitmaps. AdjustTabsSize would not redraw them, because a
        // tab whose size stays the same skips its rebuild.
        tabs_container->tabs[static_cast<std::size_t>(i)]->InitTab();
        tabs_container->AdjustTabsSize();
        Refresh();
    }
}

void ChromeNotebook::SetPageTextIcon(int i, const wxString& text, const wxImage& icon) {
    if (i < 0 || i >= GetPageCount()) return;
    tabs_container->tabs[static_cast<std::size_t>(i)]->baseText = text;
    tabs_container->tabs[static_cast<std::size_t>(i)]->SetTabImage(icon);
    tabs_container->tabs[static_cast<std::size_t>(i)]->InitTab();
    tabs_container->AdjustTabsSize();
    Refresh();
}

// Repaints just the strip.
void ChromeNotebook::Refresh(bool, const wxRect*) { tabs_container->Refresh(); }

// The strip gets its new width first, because UpdateSize reads it. The layout then sizes the page
// container, and ShowActive fits the page to that area.
void ChromeNotebook::OnSize(wxSizeEvent& event) {
    tabs_container->SetSize(GetSize().GetWidth(), tabs_container->GetSize().GetHeight());
    tabs_container->UpdateSize();
    Layout();
    ShowActive(true);
    event.Skip();
}

}  // namespace altrix::gui
