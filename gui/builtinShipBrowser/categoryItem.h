#pragma once
// The row of one ship group: a small ship icon and the group's name; choosing it lists the
// group's ships.

#include "gui/builtinShipBrowser/sfBrowserItem.h"

#include <wx/font.h>

#include <string>

namespace altrix::gui {

class ShipBrowser;

class CategoryItem : public SFBrowserItem {
public:
    CategoryItem(wxWindow* parent, int categoryID, std::string name);
    static constexpr int kHeight = 16;
    int GetType() const override { return 1; }
    // Asks the browser for the ships of this group.
    void selectCategory();

    void DrawItem(wxDC& dc) override;
    void MouseLeftUp(wxMouseEvent& event) override;
    void OnKeyUp(wxKeyEvent& event) override;

    int categoryID;
    std::string name;
    ShipBrowser* shipBrowser = nullptr;

private:
    wxBitmap shipBmp_;
    wxBitmap dropShadow_;
    wxFont font_;
    static constexpr int padding = 4;
};

}  // namespace altrix::gui
