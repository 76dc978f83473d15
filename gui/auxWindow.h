#pragma once
// The base of every secondary window: it floats over its parent, has no taskbar button of
// its own, and (for most kinds) exists at most once per class through `openOne`.

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/weakref.h>

#include <type_traits>
#include <utility>

namespace altrix::gui {

// The tool-window style: no taskbar button, caption, close box and system menu; floating on
// the parent when there is one; resize border and maximise box when resizeable; plus `extra`.
long auxiliaryStyle(bool hasParent, bool resizeable, long extra, bool dialog);

// Escape without a modifier closes the window; every other key passes on.
void closeOnEscape(wxTopLevelWindow* window);

// Shows a new window the player opened: its contents laid out at its own size before it shows
// (the toolkit lays a new window out as soon as it has its frame, and a widget still at a size of
// nothing then is a toolkit fault on standard error), then brought to the front with the keys,
// so that the player's next key (Escape) goes to it.
void showOpened(wxTopLevelWindow* window);

// Asks `openOne` to replace an open window of the class with a new one.
struct ForceReopen {};

template <typename Derived, typename Base>
class AuxiliaryMixin : public Base {
public:
    AuxiliaryMixin(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& title = wxEmptyString,
                   const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long extraStyle = 0,
                   const wxString& name = wxASCII_STR(wxFrameNameStr), bool resizeable = false)
        : Base(parent, id, title, pos, size,
               auxiliaryStyle(parent != nullptr, resizeable, extraStyle, std::is_base_of_v<wxDialog, Base>), name) {
#ifdef __WXMAC__
        this->Bind(wxEVT_MENU, &AuxiliaryMixin::OnSuppressedAction, this, wxID_COPY);
        this->Bind(wxEVT_MENU, &AuxiliaryMixin::OnSuppressedAction, this, wxID_PASTE);
#endif
#ifdef __WXMSW__
        this->SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE));
#endif
    }

    // Opens the single window of this class, or raises the open one (then `args` are unused).
    template <typename... Args>
    static Derived* openOne(wxWindow* parent, Args&&... args) {
        if (Derived* live = liveInstance()) {
            live->Raise();
            return live;
        }
        return openNew(parent, std::forward<Args>(args)...);
    }
    // Closes an open window of this class and opens a new one with the given arguments.
    template <typename... Args>
    static Derived* openOne(ForceReopen, wxWindow* parent, Args&&... args) {
        if (Derived* live = liveInstance()) live->Close(true);
        return openNew(parent, std::forward<Args>(args)...);
    }
    // The window recorded for this class when it is still alive, else null.
    static Derived* liveInstance() {
        Derived* w = instance_.get();
        // A closed frame waits for its deletion until the loop is idle; it counts as gone.
        return w && !w->IsBeingDeleted() && !wxPendingDelete.Member(w) ? w : nullptr;
    }

    void OnSuppressedAction(wxCommandEvent&) {}

private:
    template <typename... Args>
    static Derived* openNew(wxWindow* parent, Args&&... args) {
        auto* w = new Derived(parent, std::forward<Args>(args)...);
        instance_ = w;
        showOpened(w);
        return w;
    }
    static inline wxWeakRef<Derived> instance_;
};

template <typename Derived>
using AuxiliaryFrame = AuxiliaryMixin<Derived, wxFrame>;
template <typename Derived>
using AuxiliaryDialog = AuxiliaryMixin<Derived, wxDialog>;

}  // namespace altrix::gui
