// The interface's own pictures as a player sees them: each one the program names is drawn
// from its SVG pictogram, at its size, and no two of them look the same. A sheet of all of
// them is written to the build folder for a look.
#include "gui/bitmapLoader.h"
#include "tests/gui/mainWindowFixture.h"
#include "tests/support/testPaths.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/image.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

using namespace altrix;
using namespace altrix::gui;

namespace {

namespace fs = std::filesystem;

class Pictograms : public test::MainWindowFixture {};

// The pixels of a picture on white, so that transparent parts compare alike.
std::vector<unsigned char> pixelsOnWhite(const wxBitmap& bitmap) {
    wxImage image = bitmap.ConvertToImage();
    std::vector<unsigned char> out;
    out.reserve(static_cast<std::size_t>(image.GetWidth() * image.GetHeight() * 3 + 2));
    out.push_back(static_cast<unsigned char>(image.GetWidth()));
    out.push_back(static_cast<unsigned char>(image.GetHeight()));
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const double a = image.HasAlpha() ? image.GetAlpha(x, y) / 255.0 : 1.0;
            for (unsigned char c : {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)})
                out.push_back(static_cast<unsigned char>(c * a + 255 * (1 - a) + 0.5));
        }
    return out;
}

TEST_F(Pictograms, EveryInterfacePictureIsDrawnAndNoTwoLookAlike) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(fs::path(ALTRIX_BINARY_DIR) / "imgs" / "gui"))
        if (entry.path().extension() == ".svg") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    ASSERT_GT(names.size(), 150u);

    std::map<std::string, wxBitmap> drawn;
    for (const auto& name : names) {
        wxBitmap bitmap = BitmapLoader::getBitmap(name, "gui");
        ASSERT_TRUE(bitmap.IsOk()) << name;
        const int expected = name.ends_with("_big") || name.starts_with("prefs_") || name.starts_with("settings_") ||
                                     name == "altrix" || name == "eve"
                                 ? 32
                                 : 16;
        if (!name.starts_with("ctab")) {
            EXPECT_EQ(bitmap.GetSize(), wxSize(expected, expected)) << name;
        }
        drawn[name] = bitmap;
    }
    // Pairwise: the same picture under two names would tell the player nothing.
    std::map<std::vector<unsigned char>, std::string> seen;
    for (const auto& [name, bitmap] : drawn) {
        auto [at, added] = seen.emplace(pixelsOnWhite(bitmap), name);
        EXPECT_TRUE(added) << name << " looks exactly like " << at->second;
    }
    // Every picture but the transparent one shows something.
    const auto blank = pixelsOnWhite(drawn.at("transparent16x16"));
    for (const auto& [name, bitmap] : drawn)
        if (name != "transparent16x16") {
            EXPECT_NE(pixelsOnWhite(bitmap), blank) << name << " is empty";
        }

    // The sheet: 12 pictures a row, each in a 40-pixel cell.
    const int columns = 12, cell = 40;
    const int rows = (static_cast<int>(drawn.size()) + columns - 1) / columns;
    wxBitmap sheet(columns * cell, rows * cell);
    {
        wxMemoryDC dc(sheet);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        int i = 0;
        for (const auto& [name, bitmap] : drawn) {
            dc.DrawBitmap(bitmap, (i % columns) * cell + 4, (i / columns) * cell + 4, true);
            ++i;
        }
    }
    const fs::path path = fs::path(ALTRIX_BINARY_DIR) / "pictograms.png";
    ASSERT_TRUE(sheet.SaveFile(wxString::FromUTF8(path.string()), wxBITMAP_TYPE_PNG));
    std::cerr << "pictograms: " << path.string() << "\n";
}

}  // namespace
