#pragma once
// The base of the ship browser's self-drawn rows (and of its navigation bar): a window that
// paints a state-dependent gradient background, the derived row's content and a toolbar of
// bitmap buttons, tracks hover and focus, captures the mouse while a button is held and
// hands the remaining mouse and key events to hooks of the derived rows.

#include <wx/bitmap.h>
#include <wx/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxDC;
class wxTextCtrl;

namespace altrix::gui {

class MainFrame;

// Row state bits.
inline constexpr int SB_ITEM_NORMAL = 0;
inline constexpr int SB_ITEM_SELECTED = 1;
inline constexpr int SB_ITEM_HIGHLIGHTED = 2;
inline constexpr int SB_ITEM_DISABLED = 4;

// Button state bits.
inline constexpr int BTN_NORMAL = 1;
inline constexpr int BTN_PRESSED = 2;
inline constexpr int BTN_HOVER = 4;
inline constexpr int BTN_DISABLED = 8;

class AXBaseButton {
public:
    explicit AXBaseButton(const wxBitmap& bitmap, std::string label = "", std::function<void()> callback = {},
                          const wxBitmap& hoverBitmap = wxNullBitmap, const wxBitmap& disabledBitmap = wxNullBitmap,
                          bool show = true);

    void Show(bool show = true) { shown_ = show; }
    void Hide() { shown_ = false; }
    bool IsVisible() const { return shown_; }
    void SetCallback(std::function<void()> callback) { callback_ = std::move(callback); }
    const std::function<void()>& GetCallback() const { return callback_; }
    void DoCallback() {
        if (callback_) callback_();
    }
    void SetState(int state = BTN_NORMAL) { state_ = state; }
    int GetState() const { return state_; }
    wxSize GetSize() const;
    const wxBitmap& GetBitmap() const { return bitmap_; }
    void SetBitmap(const wxBitmap& bitmap);
    const std::string& GetLabel() const { return label_; }
    void SetLabel(std::string label) { label_ = std::move(label); }
    const wxBitmap& GetHoverBitmap() const { return hoverBitmap_.IsOk() ? hoverBitmap_ : bitmap_; }
    const wxBitmap& GetDisabledBitmap() const { return disabledBitmap_.IsOk() ? disabledBitmap_ : bitmap_; }
    void SetHoverBitmap(const wxBitmap& bitmap) { hoverBitmap_ = bitmap; }
    const wxBitmap& GetDropShadowBitmap() const { return shadow_; }

    static constexpr double DROP_SHADOW_OPACITY = 0.2;

private:
    wxBitmap bitmap_;
    wxBitmap shadow_;
    wxBitmap hoverBitmap_;
    wxBitmap disabledBitmap_;
    std::string label_;
    bool shown_ = true;
    std::function<void()> callback_;
    int state_ = BTN_NORMAL;
};

class AXToolbar {
public:
    explicit AXToolbar(wxWindow* parent) : parent_(parent) {}

    void SetPosition(const wxPoint& position) { x_ = position.x, y_ = position.y; }
    AXBaseButton* AddButton(const wxBitmap& bitmap, std::string label = "", std::function<void()> clickCallback = {},
                            const wxBitmap& hoverBitmap = wxNullBitmap, const wxBitmap& disabledBitmap = wxNullBitmap,
                            bool show = true);
    void ClearState();
    // Hover tracking; true when the row must repaint.
    bool MouseMove(const wxPoint& pointer);
    // Press and release tracking: the button hit, or the marker of a press released elsewhere.
    struct Click {
        AXBaseButton* button = nullptr;
        bool releasedElsewhere = false;
    };
    Click MouseClick(const wxPoint& pointer, bool down);
    int GetWidth() const;
    int GetHeight() const;
    // Strictly inside the rectangle at `position` of size `area`: border pixels do not count.
    static bool HitTest(const wxPoint& position, const wxPoint& pointer, const wxSize& area);
    void Render(wxDC& dc) const;

    const std::vector<std::unique_ptr<AXBaseButton>>& buttons() const { return buttons_; }
    wxPoint GetPosition() const { return {x_, y_}; }

    std::string hoverLabel;
    static constexpr int padding = 2;

private:
    wxWindow* parent_;
    std::vector<std::unique_ptr<AXBaseButton>> buttons_;
    int x_ = 0, y_ = 0;
};

class SFBrowserItem;

// Hides a row's text editor at once and forgets it; the editor is destroyed once its own
// event handlers (it may be inside one) have run. An editor that has the keys hands them back
// to its row. Nothing for no editor.
void closeRowEditor(SFBrowserItem* row, wxTextCtrl*& editor);

// A row's editor of a fit name, `width` pixels wide, Return sent to it: it takes no more
// characters than a fit's name may have, and a paste that would make its text longer leaves the
// text cut as such a name is (pasteIntoFitName), said in the main window's bar.
wxTextCtrl* newFitNameEditor(SFBrowserItem* row, int width);

class SFBrowserItem : public wxWindow {
public:
    SFBrowserItem(wxWindow* parent, wxWindowID id = wxID_ANY, const wxPoint& pos = wxDefaultPosition,
                  const wxSize& size = wxSize(0, 16), long style = 0);

    void SetDraggable(bool mode = true) { canBeDragged = mode; }
    void SetSelected(bool select = true) { selected = select; }
    void SetHighlighted(bool highlight = true) { highlighted = highlight; }
    virtual int GetState() const;
    virtual void RenderBackground();
    void Refresh(bool eraseBackground = true, const wxRect* rect = nullptr) override;
    // Draws the whole row: background, the derived row's content, the toolbar and, while the
    // row has the keyboard focus, a dotted frame just inside its edges.
    void Paint(wxDC& dc);
    // Whether the row has the keyboard focus (it is drawn so).
    bool focused() const { return focused_; }
    // 1 ship group, 2 ship, 3 fit, -1 anything else.
    virtual int GetType() const { return -1; }
    // The row takes the keys back from its closing name editor. The release of the key that
    // closed the editor (Return, Escape) is not the row's: it opens nothing.
    void takeKeysBack();

    // Hooks of the derived rows.
    virtual void DrawItem(wxDC& dc) { (void)dc; }
    virtual void OnKeyUp(wxKeyEvent& event) { event.Skip(); }
    virtual void MouseLeftUp(wxMouseEvent& event) { (void)event; }
    virtual void MouseLeftDown(wxMouseEvent& event) { (void)event; }
    virtual void MouseMove(wxMouseEvent& event) { (void)event; }

    AXToolbar toolbar{this};
    bool highlighted = false;
    bool selected = false;
    bool canBeDragged = false;
    MainFrame* mainFrame = nullptr;

protected:
    // The gradient factors of the background in a state: start, middle (none: the mean of
    // start and end), end.
    struct Factors {
        double start = 0;
        std::optional<double> middle;
        double end = 0;
        bool operator==(const Factors&) const = default;
    };
    virtual Factors BackgroundFactors(int state) const;

    wxBitmap bkBitmap;
    std::optional<Factors> bkFactors;

private:
    void OnPaint(wxPaintEvent& event);
    void OnLeftDown(wxMouseEvent& event);
    void OnLeftUp(wxMouseEvent& event);
    void OnMotion(wxMouseEvent& event);
    void OnEnterWindow(wxMouseEvent& event);
    void OnLeaveWindow(wxMouseEvent& event);
    void OnFocus(wxFocusEvent& event);
    void OnKillFocus(wxFocusEvent& event);
    void OnKeyUpEvent(wxKeyEvent& event);

    // The row is highlighted while the pointer is over it or it has the keyboard focus.
    bool hovered_ = false;
    bool focused_ = false;
    // The next key release is that of a key pressed in the editor (until a key is pressed here).
    bool editorKeyUp_ = false;
};

}  // namespace altrix::gui
