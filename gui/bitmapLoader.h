#pragma once
// The one source of the interface's pictures: files by name and location ("gui", "icons",
// "renders") from the image archive beside the program, or from its `imgs` folder when there
// is no usable archive, kept in a cache of 500 bitmaps. A picture is drawn from `<name>.svg`
// when there is one (the program's own pictograms), else read from its PNG file.

#include <wx/bitmap.h>
#include <wx/image.h>

#include <string>
#include <utility>

class wxStaticBitmap;
class wxWindow;

namespace altrix::gui {

class BitmapLoader {
public:
    // The bitmap, from the cache or loaded; an invalid bitmap when no file exists.
    static wxBitmap getBitmap(const std::string& name, const std::string& location);
    static wxBitmap getBitmap(long name, const std::string& location) { return getBitmap(std::to_string(name), location); }
    // The same picture as an image; an invalid image when missing.
    static wxImage getImage(const std::string& name, const std::string& location);
    // A new static bitmap under `parent` showing the picture (an empty name counts as "0"),
    // or null when the picture is missing.
    static wxStaticBitmap* getStaticBitmap(const std::string& name, wxWindow* parent, const std::string& location);
    // The picture without the cache, falling back from the scaled variant to the plain file.
    static wxBitmap loadBitmap(const std::string& name, const std::string& location);
    // The file name tried and the image found (invalid when missing).
    static std::pair<std::string, wxImage> loadScaledBitmap(const std::string& name, const std::string& location,
                                                            int scale = 0);
    // The image read from the archive or the folder; invalid when missing.
    static wxImage loadImage(const std::string& filename, const std::string& location);

    // When true every request loads afresh and nothing is cached.
    static void setDontUseCachedBitmaps(bool value);
    static std::size_t cachedCount();
    // Forgets the archive, the scale and the cache, so the next request starts afresh.
    static void reset();
};

}  // namespace altrix::gui
