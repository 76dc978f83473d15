#pragma once
// Drawing helpers of the self-drawn widgets: colours from the toolkit, the dark-desktop
// test, gradient and filled bitmaps, drop shadows, text cut to a width and font sizes.

#include "gui/utils/color.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/image.h>

#include <optional>
#include <string>

class wxDC;

namespace altrix::gui {

Rgba toRgba(const wxColour& c);
wxColour toWx(Rgba c);

// True when the desktop's appearance is dark (never on Windows; false when unknown).
bool isDark();

wxBitmap DrawFilledBitmap(double width, double height, const wxColour& color);
// Two bands running downwards: `start` to `mid` over height / fillRatio, then `mid` to `end`;
// an invalid bitmap when width or height is 0.
wxBitmap DrawGradientBar(int width, int height, const wxColour& gStart, const wxColour& gEnd,
                         std::optional<wxColour> gMid = std::nullopt, int fillRatio = 4);
wxBitmap RenderGradientBar(const wxColour& windowColor, int width, int height, double sFactor, double eFactor,
                           std::optional<double> mFactor = std::nullopt, int fillRatio = 2);
// The bitmap as a black silhouette with its alpha multiplied by `opacity`.
wxBitmap CreateDropShadowBitmap(const wxBitmap& bitmap, double opacity);

// A copy with each channel multiplied by its factor (kept within 0..255); an alpha channel
// is added when missing.
wxImage AdjustChannels(const wxImage& image, double r, double g, double b, double a);

// The text cut to `maxWidth` in the context's font, with as much of the ellipsis as fits.
wxString GetPartialText(wxDC& dc, const wxString& text, int maxWidth, const wxString& defEllipsis = "...");

// Point sizes of the self-drawn widgets.
namespace fonts {
#ifdef __WXMAC__
inline constexpr int SMALL = 10, NORMAL = 11, BIG = 12;
#else
inline constexpr int SMALL = 7, NORMAL = 8, BIG = 9;
#endif
}  // namespace fonts

}  // namespace altrix::gui
