#pragma once
// Pop-up grids that pick the colour of a source line, and the lightness and line style of a
// target line.

#include <wx/popupwin.h>

#include <functional>
#include <string>
#include <vector>

class wxStaticBitmap;

namespace altrix::graphs {

class BaseWrapper;
class BaseWrapperList;

class StylePickerPopup : public wxPopupTransientWindow {
public:
    struct Choice {
        int id;
        std::string name;
        std::string iconName;
    };
    StylePickerPopup(BaseWrapperList* parent, BaseWrapper* wrapper, std::vector<Choice> choices, int ncols, int nrows,
                     std::function<void(BaseWrapper&, int)> setter);
    // The icons in grid order (row by row), each carrying its identifier.
    std::vector<std::pair<wxStaticBitmap*, int>> icons;

private:
    void pick(int id);
    BaseWrapperList* list_;
    BaseWrapper* wrapper_;
    std::function<void(BaseWrapper&, int)> setter_;
};

StylePickerPopup* makeColorPickerPopup(BaseWrapperList* parent, BaseWrapper* wrapper);
StylePickerPopup* makeLightnessPickerPopup(BaseWrapperList* parent, BaseWrapper* wrapper);
StylePickerPopup* makeLineStylePickerPopup(BaseWrapperList* parent, BaseWrapper* wrapper);

}  // namespace altrix::graphs
