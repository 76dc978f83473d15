/*
 * Builds the pop-ups in which a source's colour or a target's lightness and line style is picked.
 * Each make function turns a table of styles into choices and supplies a setter; a click on an
 * icon runs pick(), which applies the setter to the wrapper, tells the list and closes the pop-up.
 */
#include "graphs/gui/stylePickers.h"

#include "graphs/gui/wrapperLists.h"
#include "graphs/style.h"
#include "graphs/view/plotMath.h"
#include "gui/bitmapLoader.h"

#include <wx/intl.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

namespace altrix::graphs {

StylePickerPopup::StylePickerPopup(BaseWrapperList* parent, BaseWrapper* wrapper, std::vector<Choice> choices,
                                   int ncols, int nrows, std::function<void(BaseWrapper&, int)> setter)
    : wxPopupTransientWindow(parent, wxBORDER_SIMPLE), list_(parent), wrapper_(wrapper), setter_(std::move(setter)) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* grid = new wxGridSizer(nrows, ncols, 0, 0);
    for (const auto& c : choices) {
        wxBitmap bmp = gui::BitmapLoader::getBitmap(c.iconName, "gui");
        // A missing icon is replaced by a blank bitmap, so the choice keeps its cell and can still
        // be clicked.
        if (!bmp.IsOk()) bmp = wxBitmap(16, 16);
        auto* icon = new wxStaticBitmap(this, wxID_ANY, bmp);
        icon->SetToolTip(wxGetTranslation(wxString::FromUTF8(c.name)));
        const int id = c.id;
        icon->Bind(wxEVT_LEFT_DOWN, [this, id](wxMouseEvent&) { pick(id); });
        grid->Add(icon, 0, wxALL, 3);
        icons.emplace_back(icon, id);
    }
    box->Add(grid);
    SetSizerAndFit(box);
    Layout();
}

// The wrapper must still exist when the click arrives. The new style is stored before the list is
// told, and Destroy() comes last because no member may be used after it.
void StylePickerPopup::pick(int id) {
    setter_(*wrapper_, id);
    list_->OnLineStyleChange();
    Dismiss();
    Destroy();
}

namespace {
// The pop-up's choices: the identifiers in grid order with the names and icons of their table.
template <class Id, class Table, class Icon>
std::vector<StylePickerPopup::Choice> choicesOf(const std::vector<Id>& order, const Table& table, Icon icon) {
    std::vector<StylePickerPopup::Choice> choices;
    // The result follows `order`, not the table; an identifier the table lacks is left out.
    for (auto id : order)
        for (const auto& [key, data] : table)
            if (key == id) choices.push_back({static_cast<int>(id), data.name, icon(data)});
    return choices;
}
}  // namespace

StylePickerPopup* makeColorPickerPopup(BaseWrapperList* parent, BaseWrapper* wrapper) {
    auto choices = choicesOf(colorPickerOrder(), BASE_COLORS(), [](const ColorData& d) { return d.iconName; });
    return new StylePickerPopup(parent, wrapper, std::move(choices), 4, 2, [](BaseWrapper& w, int id) {
        // Only sources have a colour, so any other wrapper stays unchanged. The cast reverses the
        // conversion to int in choicesOf.
        if (auto* s = dynamic_cast<SourceWrapper*>(&w)) s->colorID = static_cast<service::GraphColor>(id);
    });
}

StylePickerPopup* makeLightnessPickerPopup(BaseWrapperList* parent, BaseWrapper* wrapper) {
    auto choices = choicesOf(lightnessPickerOrder(), LIGHTNESSES(), [](const LightnessData& d) { return d.iconName; });
    return new StylePickerPopup(parent, wrapper, std::move(choices), 3, 1, [](BaseWrapper& w, int id) {
        // Lightness belongs to targets; a source is left as it is.
        if (auto* t = dynamic_cast<TargetWrapper*>(&w)) t->lightnessID = static_cast<service::GraphLightness>(id);
    });
}

StylePickerPopup* makeLineStylePickerPopup(BaseWrapperList* parent, BaseWrapper* wrapper) {
    const wxColour bg = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW);
    // The line icons depend on how light their background is, so this reads the same system colour
    // that the pop-up's constructor sets as its background.
    const double lightness = backgroundLightness(bg.Red(), bg.Green(), bg.Blue());
    auto choices = choicesOf(lineStylePickerOrder(), STYLES(),
                             [lightness](const LineStyleData& d) { return d.iconName(lightness); });
    return new StylePickerPopup(parent, wrapper, std::move(choices), 4, 1, [](BaseWrapper& w, int id) {
        if (auto* t = dynamic_cast<TargetWrapper*>(&w)) t->lineStyleID = static_cast<service::GraphLineStyle>(id);
    });
}

}  // namespace altrix::graphs
