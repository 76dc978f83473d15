/*
 * Finds pictures by name and location, reads them from a zip archive or the local image folder,
 * and hands them out as bitmaps, images or static controls. getBitmap goes through the cache to
 * loadBitmap, which tries an SVG file first and then PNG files of falling scale. The archive, the
 * scale, the cache and the cache switch live in one shared state that is set up on first use.
 * After reset() the next use sets it up again from the current configuration.
 */
#include "gui/bitmapLoader.h"

#include "config.h"
#include "gui/imageCache.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/app.h>
#include <wx/bmpbndl.h>
#include <wx/mstream.h>
#include <wx/statbmp.h>
#include <wx/window.h>
#include <zip.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace altrix::gui {
namespace {

auto bitmapLoaderLog() { return logging::get("gui.bitmapLoader"); }

// Lets unique_ptr close the archive. zip_discard closes it without writing anything back, which
// suits an archive opened read-only.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};

struct LoaderState {
    bool initialised = false;
    std::unique_ptr<zip_t, ZipCloser> archive;
    std::optional<int> scalingFactor;
    bool dontUseCache = false;
    InsertionCache<wxBitmap> cache{images::kMaxCachedBitmaps};

    // Runs once until reset() clears the flag. An empty zip path or a failed zip_open leaves the
    // archive null, and readPictureFile then reads from the image folder.
    void init() {
        if (initialised) return;
        initialised = true;
        // wxImage can decode PNG only with this handler registered; the check avoids adding a
        // second one, and wxImage takes ownership of it.
        if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) wxImage::AddHandler(new wxPNGHandler);
        archive.reset();
        if (!config::imgsZIP.empty()) {
            int error = 0;
            archive.reset(zip_open(config::imgsZIP.string().c_str(), ZIP_RDONLY, &error));
        }
        bitmapLoaderLog()->info(archive ? "Using zipped image files." : "Using local image files.");
    }
};

LoaderState& state() {
    static LoaderState s;
    // Called on each access, not just when the static is made, so that the state comes up again
    // after reset().
    s.init();
    return s;
}

// The scale is worked out once and kept until reset(). The cast drops the fraction, so a factor of
// 1.5 counts as 1; with no top window yet, 1 is stored.
int scalingFactor() {
    auto& s = state();
    if (!s.scalingFactor) {
#ifdef __WXGTK__
        s.scalingFactor = 1;
#else
        wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        s.scalingFactor = top ? static_cast<int>(top->GetContentScaleFactor()) : 1;
#endif
    }
    return *s.scalingFactor;
}

wxImage decode(const std::vector<char>& bytes) {
    wxMemoryInputStream stream(bytes.data(), bytes.size());
    wxImage image;
    // Silences the toolkit's own log messages while it decodes; a failure shows only as an image
    // whose IsOk() is false.
    wxLogNull quiet;
    image.LoadFile(stream, wxBITMAP_TYPE_PNG);
    return image;
}

}  // namespace

namespace {

// The bytes of a file of the archive or of the image folder; none when it is not there.
std::optional<std::vector<char>> readPictureFile(const std::string& filename, const std::string& location,
                                                 bool warnMissing) {
    auto& s = state();
    // With an archive open, the image folder is not consulted, even for a member the archive
    // lacks.
    if (s.archive) {
        std::string member = images::memberName(location, filename);
        zip_stat_t st;
        zip_stat_init(&st);
        // The size must be reported as valid because the buffer below is allocated from it.
        if (zip_stat(s.archive.get(), member.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
            if (warnMissing) bitmapLoaderLog()->warn("Missing icon file from zip: {0}", member);
            return std::nullopt;
        }
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> file(zip_fopen(s.archive.get(), member.c_str(), 0), &zip_fclose);
        if (!file) return std::nullopt;
        std::vector<char> bytes(st.size);
        // A short or failed read counts as no file, so a partly filled buffer does not reach the
        // decoder.
        if (zip_fread(file.get(), bytes.data(), bytes.size()) != static_cast<zip_int64_t>(bytes.size())) return std::nullopt;
        return bytes;
    }
    auto path = config::altrixPath / "imgs" / location / filename;
    // The error_code overload makes a bad path return false instead of throwing.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) return std::nullopt;
    return bytes;
}

// The size an SVG picture is drawn at: its root element's width and height in pixels.
std::optional<wxSize> svgSize(const std::string& text) {
    auto attribute = [&](const char* key) -> std::optional<int> {
        const auto root = text.find("<svg");
        if (root == std::string::npos) return std::nullopt;
        // The leading space keeps a key such as "width" from matching inside "stroke-width". A
        // match past the root tag's closing bracket belongs to another element and is rejected on
        // the next line.
        const auto at = text.find(std::string(" ") + key + "=\"", root);
        if (at == std::string::npos || at > text.find('>', root)) return std::nullopt;
        try {
            // The 3 skips the space, the equals sign and the quote: for "width" the number starts
            // 8 characters after the match. stoi stops at the first non-digit, so "64px" gives 64;
            // text without a number throws and ends as no size.
            const int value = std::stoi(text.substr(at + std::strlen(key) + 3));
            return value > 0 && value <= 4096 ? std::optional<int>(value) : std::nullopt;
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    auto w = attribute("width"), h = attribute("height");
    if (!w || !h) return std::nullopt;
    return wxSize(*w, *h);
}

// The picture drawn from its SVG file at its own size times the display's scale; an invalid
// bitmap when there is no such file or it cannot be read.
wxBitmap loadSvg(const std::string& name, const std::string& location, int scale) {
    // No warning for a missing SVG, since loadBitmap goes on to look for a PNG.
    auto bytes = readPictureFile(name + ".svg", location, false);
    if (!bytes) return {};
    const std::string text(bytes->begin(), bytes->end());
    auto size = svgSize(text);
    if (!size) {
        bitmapLoaderLog()->warn("Unreadable picture: {0}/{1}.svg", location, name);
        return {};
    }
    wxBitmapBundle bundle = wxBitmapBundle::FromSVG(text.c_str(), *size);
    if (!bundle.IsOk()) return {};
    // A 16 by 16 picture at scale 2 is drawn at 32 by 32 and then marked with factor 2, so its
    // logical size stays 16 by 16. The lower bound of 1 guards against a zero size.
    wxBitmap bitmap = bundle.GetBitmap(*size * std::max(scale, 1));
    if (scale > 1) bitmap.SetScaleFactor(scale);
    return bitmap;
}

}  // namespace

wxImage BitmapLoader::loadImage(const std::string& filename, const std::string& location) {
    auto bytes = readPictureFile(filename, location, true);
    return bytes ? decode(*bytes) : wxImage();
}

// Returns the file name along with the image so that loadBitmap can name the last file it tried in
// its warning.
std::pair<std::string, wxImage> BitmapLoader::loadScaledBitmap(const std::string& name, const std::string& location,
                                                               int scale) {
    std::string file = images::fileName(name, scale);
    return {file, loadImage(file, location)};
}

wxBitmap BitmapLoader::loadBitmap(const std::string& name, const std::string& location) {
    // Both parts become a file path or an archive member name, so they are checked before any
    // read.
    if (!images::isSafeName(name) || !images::isSafeName(location)) {
        bitmapLoaderLog()->warn("Refused image name: {0}/{1}", location, name);
        return {};
    }
    int scale = scalingFactor();
    // The program's own pictures are drawn from SVG, sharp at any scale.
    if (wxBitmap drawn = loadSvg(name, location, scale); drawn.IsOk()) return drawn;
    auto [file, image] = loadScaledBitmap(name, location, scale);
    // Steps down until a file decodes: from scale 2 it tries 2, 1 and then 0. Afterwards scale
    // belongs to the file that was found, and the rescaling below depends on that.
    while (!image.IsOk() && scale > 0) {
        --scale;
        std::tie(file, image) = loadScaledBitmap(name, location, scale);
    }
    if (!image.IsOk()) {
        bitmapLoaderLog()->warn("Missing icon file: {0}/{1}", location, file);
        return {};
    }
    // Brings a larger variant back to its base size: a 32 by 32 picture found at scale 2 becomes
    // 16 by 16.
    if (scale > 1) image.Rescale(image.GetWidth() / scale, image.GetHeight() / scale, wxIMAGE_QUALITY_HIGH);
    return wxBitmap(image);
}

wxBitmap BitmapLoader::getBitmap(const std::string& name, const std::string& location) {
    auto& s = state();
    // Bypassing the cache neither fills nor empties it; entries stored earlier serve again once
    // the switch is turned off.
    if (s.dontUseCache) return loadBitmap(name, location);
    return s.cache.get(images::cacheKey(name, location), [&] { return loadBitmap(name, location); });
}

wxImage BitmapLoader::getImage(const std::string& name, const std::string& location) {
    wxBitmap bitmap = getBitmap(name, location);
    return bitmap.IsOk() ? bitmap.ConvertToImage() : wxImage();
}

// An empty name is looked up as "0". Returns null when no picture loads, so callers must check;
// otherwise the parent window owns the new control and deletes it.
wxStaticBitmap* BitmapLoader::getStaticBitmap(const std::string& name, wxWindow* parent, const std::string& location) {
    wxBitmap bitmap = getBitmap(name.empty() ? "0" : name, location);
    if (!bitmap.IsOk()) return nullptr;
    return new wxStaticBitmap(parent, wxID_ANY, bitmap);
}

void BitmapLoader::setDontUseCachedBitmaps(bool value) { state().dontUseCache = value; }

std::size_t BitmapLoader::cachedCount() { return state().cache.size(); }

// Drops the cached bitmaps, the scale and the archive, but leaves the setDontUseCachedBitmaps
// switch as it was. Clearing the flag last makes the next state() call reopen the archive from
// config::imgsZIP.
void BitmapLoader::reset() {
    auto& s = state();
    s.cache.clear();
    s.scalingFactor.reset();
    s.archive.reset();
    s.initialised = false;
}

}  // namespace altrix::gui
