#pragma once
// The notebook of fit tabs above the additions pane. It knows nothing of fits: the
// registered tab spawners decide what opens in its tabs. It is never empty once its first
// page exists: removing the last page adds a blank one.

#include "gui/chromeTabs.h"
#include "gui/globalEvents.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace altrix::gui {

class MultiSwitch;

// A page that shows a fit (the fitting view); blank pages are not.
class FitPage {
public:
    virtual ~FitPage() = default;
    virtual FitID getActiveFit() const = 0;
};

// A window that accepts dropped things (for a fit: type "fit" and the fit identifier).
class DragTarget {
public:
    virtual ~DragTarget() = default;
    virtual void handleDrag(const std::string& type, int info) = 0;
};

// The fit drop of the ship browser: starting at `window` (the window under the pointer) and going
// up through its parents to its top-level window, the first DragTarget receives
// handleDrag("fit", fitID) and no other; false when none accepts.
bool handFitDrop(wxWindow* window, int fitID);

// Decides what opens in the tabs of a notebook; one instance of each registered kind is
// made per notebook, in registration order.
class TabSpawner {
public:
    using Factory = std::function<std::unique_ptr<TabSpawner>(MultiSwitch*)>;
    virtual ~TabSpawner() = default;
    // A drop handed on by the notebook; spawners that take no drops ignore it.
    virtual void handleDrag(const std::string& type, int info);

    // The registered kinds, in registration order.
    static std::vector<Factory>& tabTypes();
    template <typename T>
    static void registerSpawner() {
        tabTypes().push_back([](MultiSwitch* notebook) { return std::make_unique<T>(notebook); });
    }
};

// The page of an empty fit tab. It announces that no fit is shown when it is made and
// whenever its tab is selected.
class BlankPage : public wxPanel, public DragTarget {
public:
    explicit BlankPage(MultiSwitch* parent);
    void handleDrag(const std::string& type, int info) override;
    std::function<void(const std::string&, int)> dragHandler;

private:
    void pageChanged(PageChanged& event);
    MultiSwitch* notebook_;
};

class MultiSwitch : public ChromeNotebook {
public:
    explicit MultiSwitch(wxWindow* parent);
    ~MultiSwitch() override;

    // Without a window, adds a blank page; every page is closeable; the title defaults to
    // "Empty Tab".
    void AddPage(wxWindow* tabWnd = nullptr, const wxString& tabTitle = wxString(), const wxImage& tabImage = wxNullImage,
                 bool closeable = true) override;
    // Deletes the page; when none is left, adds a blank one.
    void DeletePage(int n) override;
    // Hands a drop to every spawner.
    void handleDrag(const std::string& type, int info);

    std::vector<std::unique_ptr<TabSpawner>> handlers;
};

}  // namespace altrix::gui
