#pragma once
// Whether a row of the ship browser's list is drawn with the frame of the row that has the keys.

#include "gui/builtinShipBrowser/sfBrowserItem.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

namespace altrix::test {

// Whether the row, painted on its own, shows the dotted frame of the focused row: its second
// line of pixels, plain in the background's colour otherwise, alternates. Looked at from `fromX`
// on (a fit row draws its ship's picture over the line's left end).
inline bool drawnFramed(gui::SFBrowserItem* row, int fromX = 2) {
    const wxSize size = row->GetClientSize();
    wxBitmap bitmap(size);
    {
        wxMemoryDC dc(bitmap);
        row->Paint(dc);
    }
    const wxImage image = bitmap.ConvertToImage();
    for (int x = fromX + 1; x < size.GetWidth() - 3; ++x)
        if (image.GetRed(x, 1) != image.GetRed(fromX, 1) || image.GetGreen(x, 1) != image.GetGreen(fromX, 1) ||
            image.GetBlue(x, 1) != image.GetBlue(fromX, 1))
            return true;
    return false;
}

}  // namespace altrix::test
