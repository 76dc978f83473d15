#pragma once
// Drives a right-click menu with the keys as a player does, and finds the entries to go
// through in the opened popup.

#include <wx/menu.h>
#include <wx/timer.h>
#include <wx/uiaction.h>
#include <wx/window.h>

#include "tests/gui/guiSession.h"
#include "tests/gui/mainWindowFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace altrix::test {

// Chooses entries of a right-click menu with the keys as a player does: Down until the entry
// of each level is highlighted, Right into its submenu, Return on the last. `pathOf` finds,
// in the opened popup, the identifiers of the entries to go through (empty: not there).
class MenuDriver {
public:
    MenuDriver(wxWindow* frame, wxUIActionSimulator& sim, std::function<std::vector<int>(wxMenu&)> pathOf)
        : frame_(frame), sim_(sim), pathOf_(std::move(pathOf)) {
        frame_->Bind(wxEVT_MENU_OPEN, &MenuDriver::opened, this);
        frame_->Bind(wxEVT_MENU_HIGHLIGHT, &MenuDriver::highlighted, this);
        timer_.Bind(wxEVT_TIMER, &MenuDriver::step, this);
    }
    ~MenuDriver() {
        timer_.Stop();
        frame_->Unbind(wxEVT_MENU_OPEN, &MenuDriver::opened, this);
        frame_->Unbind(wxEVT_MENU_HIGHLIGHT, &MenuDriver::highlighted, this);
    }
    bool done = false;
    bool failed = false;
    std::string why;  // what went wrong when failed
    bool popupOpened = false;

    // A right click of the real pointer at `screen`, made again while no popup menu opens (a
    // click a busy machine lost); answers whether a menu opened.
    bool rightClickAt(const wxPoint& screen) {
        return rightClickUntil(screen, [&] { return popupOpened || done || failed; });
    }

private:
    void opened(wxMenuEvent& event) {
        event.Skip();
        if (event.IsPopup()) popupOpened = true;
        if (!event.IsPopup() || path_.size() || failed || closing_) return;
        path_ = pathOf_(*event.GetMenu());
        if (path_.empty()) {
            why = "no path in the opened menu:";
            for (wxMenuItem* item : event.GetMenu()->GetMenuItems()) why += " [" + item->GetItemLabelText().utf8_string() + "]";
            // Escape once the popup has taken the keys: pressed now, it can come before the
            // popup grabs them and leave the menu open.
            closing_ = true;
        }
        timer_.Start(120);
    }
    void highlighted(wxMenuEvent& event) {
        event.Skip();
        highlight_ = event.GetMenuId();
        moved_ = true;
    }
    void step(wxTimerEvent&) {
        if (closing_) {
            if (++waited_ < 3) return;
            timer_.Stop();
            sim_.Char(WXK_ESCAPE);
            failed = true;
            return;
        }
        // On a busy machine a key's highlight comes late: the next key waits for it a while.
        if (!moved_ && ++waited_ < 6) return;
        moved_ = false;
        waited_ = 0;
        if (level_ >= path_.size() || ++steps_ > 80) {
            timer_.Stop();
            if (!done) {
                why = "gave up at level " + std::to_string(level_) + " highlighting " + std::to_string(highlight_) +
                      " instead of " + std::to_string(level_ < path_.size() ? path_[level_] : 0);
                failed = true;
                sim_.Char(WXK_ESCAPE);
            }
            return;
        }
        if (highlight_ != path_[level_]) {
            sim_.Char(WXK_DOWN);
            return;
        }
        if (level_ + 1 < path_.size()) {
            sim_.Char(WXK_RIGHT);
            ++level_;
            return;
        }
        sim_.Char(WXK_RETURN);
        done = true;
        ++level_;
    }

    wxWindow* frame_;
    wxUIActionSimulator& sim_;
    std::function<std::vector<int>(wxMenu&)> pathOf_;
    std::vector<int> path_;
    std::size_t level_ = 0;
    int highlight_ = wxID_NONE;
    int steps_ = 0;
    bool moved_ = true;
    bool closing_ = false;
    int waited_ = 0;
    wxTimer timer_;
};

// The identifiers down to the first entry, at any depth, whose label `wanted` accepts.
inline std::vector<int> pathTo(wxMenu& menu, const std::function<bool(const std::string&)>& wanted) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator() || !item->IsEnabled()) continue;
        if (wxMenu* sub = item->GetSubMenu()) {
            auto below = pathTo(*sub, wanted);
            if (!below.empty()) {
                below.insert(below.begin(), item->GetId());
                return below;
            }
        } else if (wanted(item->GetItemLabelText().utf8_string())) {
            return {item->GetId()};
        }
    }
    return {};
}

// The entry of that label among the menu's own entries (not its submenus'), or null.
inline wxMenuItem* entryLabelled(wxMenu& menu, const std::string& label) {
    for (wxMenuItem* item : menu.GetMenuItems())
        if (!item->IsSeparator() && item->GetItemLabelText().utf8_string() == label) return item;
    return nullptr;
}

// The identifiers along the submenus of those labels, ending at the first enabled leaf of the
// last one accepted by `leaf`; empty when the path is not there.
inline std::vector<int> pathThrough(wxMenu& menu, const std::vector<std::string>& labels,
                             const std::function<bool(wxMenuItem&)>& leaf) {
    std::vector<int> path;
    wxMenu* current = &menu;
    for (const auto& label : labels) {
        wxMenuItem* item = entryLabelled(*current, label);
        if (!item || !item->GetSubMenu()) return {};
        path.push_back(item->GetId());
        current = item->GetSubMenu();
    }
    for (wxMenuItem* item : current->GetMenuItems())
        if (!item->IsSeparator() && item->IsEnabled() && !item->GetSubMenu() && leaf(*item)) {
            path.push_back(item->GetId());
            return path;
        }
    return {};
}

}  // namespace altrix::test
