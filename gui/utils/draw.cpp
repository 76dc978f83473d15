/*
 * Makes the bitmaps and shortened texts that self-drawn widgets show. Colours are converted to
 * plain channel values for the shade arithmetic and back for drawing. RenderGradientBar derives
 * its shades from one window colour and passes them to DrawGradientBar, while drop shadows go
 * through AdjustChannels. Text is measured with the caller's device context.
 */
#include "gui/utils/draw.h"

#include "gui/utils/helpers.h"

#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/settings.h>

#include <algorithm>
#include <cmath>

namespace altrix::gui {

Rgba toRgba(const wxColour& c) { return {c.Red(), c.Green(), c.Blue(), c.Alpha()}; }

// The casts wrap rather than clamp, so 256 would become 0; channels must already lie within
// 0..255.
wxColour toWx(Rgba c) {
    return wxColour(static_cast<unsigned char>(c.r), static_cast<unsigned char>(c.g), static_cast<unsigned char>(c.b),
                    static_cast<unsigned char>(c.a));
}

bool isDark() {
#ifdef __WXMSW__
    return false;
#else
    try {
        return wxSystemSettings::GetAppearance().IsDark();
    } catch (...) {
        return false;
    }
#endif
}

wxBitmap DrawFilledBitmap(double width, double height, const wxColour& color) {
    wxBitmap bitmap(static_cast<int>(std::nearbyint(width)), static_cast<int>(std::nearbyint(height)));
    wxMemoryDC dc(bitmap);
    dc.SetBackground(wxBrush(color));
    dc.Clear();
    // Releases the bitmap from the context, since one still selected cannot be relied on
    // elsewhere.
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmap DrawGradientBar(int width, int height, const wxColour& gStart, const wxColour& gEnd,
                         std::optional<wxColour> gMid, int fillRatio) {
    if (width == 0 || height == 0) return wxNullBitmap;
    // Without a middle colour the top band is plain gStart.
    wxColour mid = gMid.value_or(gStart);
    // Height 10 with ratio 4 gives bands of 2 and 8 pixels: 2.5 rounds to the even 2, and 7 gains
    // one for the remainder. The ratio is a divisor and must not be 0.
    GradientBands bands = gradientBands(height, fillRatio);
    wxBitmap bitmap(width, height);
    wxMemoryDC dc(bitmap);
    dc.GradientFillLinear(wxRect(0, 0, width, bands.top), gStart, mid, wxDOWN);
    dc.GradientFillLinear(wxRect(0, bands.top, width, bands.bottom), mid, gEnd, wxDOWN);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmap RenderGradientBar(const wxColour& windowColor, int width, int height, double sFactor, double eFactor,
                           std::optional<double> mFactor, int fillRatio) {
    if (sFactor == 0 && eFactor == 0 && !mFactor) return DrawFilledBitmap(width, height, windowColor);
    Rgba base = toRgba(windowColor);
    wxColour start = toWx(GetSuitable(base, sFactor));
    wxColour end = toWx(GetSuitable(base, eFactor));
    // A middle factor of 0 counts as not given, and the mean is used: 0.2 and 0.6 give 0.4.
    wxColour mid = (mFactor && *mFactor != 0) ? toWx(GetSuitable(base, *mFactor))
                                              : toWx(GetSuitable(base, sFactor + (eFactor - sFactor) / 2));
    return DrawGradientBar(width, height, start, end, mid, fillRatio);
}

wxBitmap CreateDropShadowBitmap(const wxBitmap& bitmap, double opacity) {
    wxImage image = bitmap.ConvertToImage();
    if (!image.HasAlpha()) image.InitAlpha();
    // Zero factors turn every pixel black, so the shape survives only in the alpha channel.
    image = AdjustChannels(image, 0, 0, 0, opacity);
    return wxBitmap(image);
}

wxImage AdjustChannels(const wxImage& source, double r, double g, double b, double a) {
    // Plain wxImage copies share their pixels; Copy keeps the writes below out of the source.
    wxImage image = source.Copy();
    if (!image.HasAlpha()) image.InitAlpha();
    unsigned char* d = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const double factors[3] = {r, g, b};
    auto scale = [](unsigned char v, double f) {
        return static_cast<unsigned char>(std::clamp(static_cast<int>(std::nearbyint(v * f)), 0, 255));
    };
    for (int i = 0; i < image.GetWidth() * image.GetHeight(); ++i) {
        // Colours lie as three bytes per pixel, while alpha is a separate array with one byte
        // each.
        for (int c = 0; c < 3; ++c) d[i * 3 + c] = scale(d[i * 3 + c], factors[c]);
        alpha[i] = scale(alpha[i], a);
    }
    return image;
}

// Widths follow the font set in dc, so the font must be chosen before this call.
wxString GetPartialText(wxDC& dc, const wxString& text, int maxWidth, const wxString& defEllipsis) {
    auto measure = [&dc](const std::string& s) { return dc.GetTextExtent(wxString::FromUTF8(s)).GetWidth(); };
    return wxString::FromUTF8(partialText(text.utf8_string(), maxWidth, defEllipsis.utf8_string(), measure));
}

}  // namespace altrix::gui
