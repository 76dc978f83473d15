/*
 * Builds the wxWidgets side of the stats panels and keeps it up to date. Each view creates its
 * labels in populatePanel and keeps pointers to them, so populatePanel has to run before
 * refreshPanel. A refresh copies figures out of the fit, has a display function or the view's own
 * model turn them into texts, and writes those into the labels; entries a model leaves absent keep
 * what they show. Without a fit, the bombing view returns early, while the others pass a null
 * pointer on and let the text code decide. The firepower and mining views replace each other
 * through the pane, and the price view draws again once requested prices arrive.
 */
#include "gui/builtinStatsViews/panelViews.h"
#include "gui/utils/translation.h"

#include "gui/bitmapLoader.h"
#include "gui/builtinStatsViews/priceLookup.h"
#include "gui/mainFrame.h"
#include "gui/statsPane.h"
#include "gui/togglePanel.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/settings.h"

#include <wx/bmpbuttn.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

#include <algorithm>
#include <functional>

namespace altrix::gui {

namespace {

// Labels hold non-ASCII text such as "m³/s", so the conversion names UTF-8 instead of relying on
// the current locale. Input that is not valid UTF-8 gives an empty string.
wxString utf8(const std::string& text) { return wxString::FromUTF8(text); }

// The parent window owns the new label and deletes it with its other children, so the views keep
// plain pointers and never delete them.
wxStaticText* text(wxWindow* parent, const std::string& label) { return new wxStaticText(parent, wxID_ANY, utf8(label)); }

// The picture `name` from the "gui" location; a spacer holds its place where it is missing.
void addImage(wxSizer* sizer, wxWindow* parent, const std::string& name, int flags = 0, const char* tooltip = nullptr) {
    // Both branches add exactly one sizer item. In a grid sizer the cells fill in the order of
    // adding, so skipping a missing picture would move each later cell one place to the left, as
    // in the bombing table.
    if (wxStaticBitmap* bitmap = BitmapLoader::getStaticBitmap(name, parent, "gui")) {
        // The tooltip is passed in English and translated here, so callers must not translate it
        // first.
        if (tooltip) bitmap->SetToolTip(wxGetTranslation(wxString::FromUTF8(tooltip)));
        sizer->Add(bitmap, 0, flags);
    } else {
        sizer->AddSpacer(0);
    }
}

// Tooltips arrive in English and are translated here. The caller still has to bind the click
// handler and add the button to a sizer.
wxBitmapButton* switchButton(wxWindow* parent, const std::string& image, const char* tooltip) {
    auto* button = new wxBitmapButton(parent, wxID_ANY, BitmapLoader::getBitmap(image, "gui"));
    button->SetToolTip(wxGetTranslation(wxString::FromUTF8(tooltip)));
    return button;
}

// The setters are parameters because this helper stands outside the view classes; each view passes
// the setLabel and setTooltip it sees itself. Both text and tooltip are written, so an empty
// tooltip in the LabelText is passed on as well.
void write(wxStaticText* label, const LabelText& shown, void (*setLabel)(wxStaticText*, const std::string&),
           void (*setTooltip)(wxWindow*, const std::string&)) {
    setLabel(label, shown.text);
    setTooltip(label, shown.tooltip);
}

// Yields null when the pane's main frame is not a MainFrame or when no fit is active, as a default
// FitID counts as none. Callers must accept a null fit.
service::Fit::FitPtr activeFit(const StatsPane* pane) {
    auto* frame = dynamic_cast<MainFrame*>(pane->mainFrame);
    const FitID active = frame ? frame->getActiveFit() : FitID{};
    return active ? service::Fit::getInstance().getFit(active) : nullptr;
}

// Puts a new panel of `name` in the place of `old` once the click that asked for it has been
// handled; a second click before then changes nothing more.
void swapLater(StatsPane* pane, StatsView* old, const char* name, std::function<void()> before = {}) {
    // The button whose click is being handled belongs to the view that goes away, so the
    // replacement waits in the event queue. The lambda copies its arguments because swapLater has
    // returned by the time it runs.
    pane->CallAfter([pane, old, name, before] {
        // Compares the pointer without dereferencing it, because an earlier queued swap may
        // already have removed this view. With two quick clicks, the first call replaces the view
        // and the second finds nothing and returns, so `before` does not run for it either.
        if (std::find(pane->views.begin(), pane->views.end(), old) == pane->views.end()) return;
        if (before) before();
        // The fit is looked up now and not at the click, so the new view gets the one that is
        // active when the swap happens.
        service::Fit::FitPtr fit = activeFit(pane);
        pane->replaceView(old, name, fit.get());
    });
}

}  // namespace

// Ties each view's name to a factory. The toggle buttons hand the firepower and mining names to
// the pane, so these have to be registered before a click can swap the two. The full and minimal
// variants of a panel have separate names.
void registerPanelViews() {
    StatsView::registerView(FirepowerViewFull::name, [](StatsPane* p) { return std::make_unique<FirepowerViewFull>(p); });
    StatsView::registerView(MiningYieldViewFull::name,
                            [](StatsPane* p) { return std::make_unique<MiningYieldViewFull>(p); });
    StatsView::registerView(CapacitorViewFull::name, [](StatsPane* p) { return std::make_unique<CapacitorViewFull>(p); });
    StatsView::registerView(TargetingMiscViewMinimal::name,
                            [](StatsPane* p) { return std::make_unique<TargetingMiscViewMinimal>(p); });
    StatsView::registerView(BombingViewFull::name, [](StatsPane* p) { return std::make_unique<BombingViewFull>(p); });
    StatsView::registerView(PriceViewFull::name, [](StatsPane* p) { return std::make_unique<PriceViewFull>(p); });
    StatsView::registerView(PriceViewMinimal::name, [](StatsPane* p) { return std::make_unique<PriceViewMinimal>(p); });
    StatsView::registerView(OutgoingViewFull::name, [](StatsPane* p) { return std::make_unique<OutgoingViewFull>(p); });
    StatsView::registerView(OutgoingViewMinimal::name,
                            [](StatsPane* p) { return std::make_unique<OutgoingViewMinimal>(p); });
}

// A null window and a window without a tooltip both give an empty string, so the result cannot
// tell these cases apart.
wxString tooltipOf(const wxWindow* window) {
    const wxToolTip* tip = window ? window->GetToolTip() : nullptr;
    return tip ? tip->GetTip() : wxString();
}

// ---------------------------------------------------------------- capacitor

std::string CapacitorViewFull::getHeaderText(const morvast::Fit*) const { return translated("Capacitor"); }

// Lays out two halves side by side: capacity above the stability line on the left, delta above
// resistance on the right. Captions and units are separate labels that no refresh touches; "Lasts
// " is kept in `state` because a refresh may turn it into "Stable: ".
void CapacitorViewFull::populatePanel(wxPanel* contentPanel, wxPanel* header) {
    panel = contentPanel;
    headerPanel = header;
    auto* grid = new wxFlexGridSizer(1, 2, 0, 0);
    contentPanel->GetSizer()->Add(grid, 0, wxEXPAND);

    auto* left = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(left, 0, wxALIGN_LEFT);
    addImage(left, contentPanel, "capacitorInfo_big", wxALIGN_CENTER, "Capacitor stability");
    auto* lines = new wxBoxSizer(wxVERTICAL);
    left->Add(lines, 0, wxALIGN_LEFT);
    auto* total = new wxBoxSizer(wxHORIZONTAL);
    lines->Add(total, 0, wxALIGN_LEFT);
    total->Add(text(contentPanel, translated("Total: ")), 0, wxALIGN_LEFT | wxLEFT, 3);
    capacity = text(contentPanel, "0.0");
    total->Add(capacity, 0, wxALIGN_LEFT);
    total->Add(text(contentPanel, " GJ"), 0, wxALIGN_LEFT);
    auto* lasts = new wxBoxSizer(wxHORIZONTAL);
    lines->Add(lasts, 0, wxALIGN_LEFT);
    state = text(contentPanel, translated("Lasts "));
    lasts->Add(state, 0, wxALIGN_LEFT | wxLEFT, 3);
    time = text(contentPanel, "0s");
    lasts->Add(time, 0, wxALIGN_LEFT);

    auto* right = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(right, 0, wxALIGN_CENTER_HORIZONTAL);
    addImage(right, contentPanel, "capacitorRecharge_big", wxALIGN_CENTER, "Extra stats");
    auto* extra = new wxBoxSizer(wxVERTICAL);
    right->Add(extra, 0, wxALIGN_CENTER);
    delta = text(contentPanel, "0 GJ/s");
    extra->Add(delta, 0, wxALIGN_CENTER);
    resistance = text(contentPanel, "0%");
    extra->Add(resistance, 0, wxALIGN_CENTER);
}

// Keeps no memory of earlier values: all five labels are written on each refresh. A null fit
// becomes null figures, and capacitorDisplay still returns texts for that case. State and time are
// plain strings without tooltips, so they go through setLabel alone.
void CapacitorViewFull::refreshPanel(morvast::Fit* fit) {
    std::optional<CapacitorFigures> figures;
    if (fit) figures = capacitorFigures(*fit);
    const CapacitorDisplay d = capacitorDisplay(figures ? &*figures : nullptr);
    write(capacity, d.capacity, setLabel, setTooltip);
    write(delta, d.delta, setLabel, setTooltip);
    write(resistance, d.resistance, setLabel, setTooltip);
    setLabel(state, d.state);
    setLabel(time, d.time);
    layout();
}

// ---------------------------------------------------------------- firepower

std::string FirepowerViewFull::getHeaderText(const morvast::Fit*) const { return translated("Firepower"); }

void FirepowerViewFull::populatePanel(wxPanel* contentPanel, wxPanel* header) {
    panel = contentPanel;
    headerPanel = header;
    effective = text(header, "( Effective )");
    // The label goes into the header's sizer, outside the content panel, which is why switching
    // away has to remove it separately. Index 0 puts it before the header's other content.
    if (auto* tp = dynamic_cast<TogglePanel*>(header->GetParent())) tp->GetHeaderContentSizer()->Insert(0, effective, 0);
    // Starts hidden, and appears only when a refresh reports effectiveShown.
    effective->Hide();

    auto* grid = new wxFlexGridSizer(1, 4, 0, 0);
    grid->AddGrowableCol(0);
    contentPanel->GetSizer()->Add(grid, 0, wxEXPAND);
    // Adds one picture with a caption above its value and stores the value label under its
    // FirepowerFigure index, the same index refreshPanel uses. The order of the calls decides the
    // grid column: weapon, drone, then totals and the button.
    auto block = [&](const char* image, const char* caption, std::size_t figure, int align) {
        auto* box = new wxBoxSizer(wxHORIZONTAL);
        grid->Add(box, 0, align);
        addImage(box, contentPanel, image);
        auto* column = new wxBoxSizer(wxVERTICAL);
        box->Add(column, 0);
        column->Add(text(contentPanel, translated(caption)), 0, wxALIGN_LEFT);
        labels[figure] = text(contentPanel, "0.0 DPS");
        column->Add(labels[figure], 0, wxALIGN_CENTER);
    };
    block("turret_big", "Weapon", static_cast<std::size_t>(FirepowerFigure::Weapon), wxALIGN_LEFT);
    block("droneDPS_big", "Drone", static_cast<std::size_t>(FirepowerFigure::Drone), wxALIGN_CENTER_HORIZONTAL);

    auto* totals = new wxBoxSizer(wxHORIZONTAL);
    grid->Add(totals, 0, wxALIGN_RIGHT);
    addImage(totals, contentPanel, "volley_big");
    auto* pairs = new wxFlexGridSizer(2, 2, 0, 0);
    totals->Add(pairs, 0);
    // The row captioned DPS shows the Total figure; Volley comes above it. The units are missing
    // from the starting texts here, unlike the "0.0 DPS" of the two blocks.
    for (auto [caption, figure] : {std::pair{" Volley: ", FirepowerFigure::Volley}, std::pair{" DPS: ", FirepowerFigure::Total}}) {
        pairs->Add(text(contentPanel, translated(caption)), 0, wxALIGN_RIGHT);
        labels[static_cast<std::size_t>(figure)] = text(contentPanel, "0.0");
        pairs->Add(labels[static_cast<std::size_t>(figure)], 0, wxALIGN_LEFT);
    }

    miningButton = switchButton(contentPanel, "mining_small", "Click to toggle to Mining Yield");
    miningButton->Bind(wxEVT_BUTTON, &FirepowerViewFull::switchToMiningYieldView, this);
    grid->Add(miningButton, 0, wxALIGN_LEFT);
}

// The spool fraction comes from the settings through defaultSpoolFraction on each refresh, so a
// changed default takes effect the next time. The model also gets a call without a fit, since it
// has to update what it remembers as shown.
void FirepowerViewFull::refreshPanel(morvast::Fit* fit) {
    std::optional<FirepowerFigures> figures;
    if (fit) figures = firepowerFigures(*fit, defaultSpoolFraction());
    const FirepowerUpdate u = model_.refresh(figures ? &*figures : nullptr);
    // Visibility is touched only when it differs from the wanted state; the layout call at the end
    // then makes room for the label or closes the gap.
    if (effective->IsShown() != u.effectiveShown) effective->Show(u.effectiveShown);
    // An absent entry means the label already shows the right text, so it is skipped and neither
    // text nor tooltip is rewritten.
    for (std::size_t i = 0; i < kFirepowerFigureCount; ++i)
        if (u.figures[i]) write(labels[i], *u.figures[i], setLabel, setTooltip);
    layout();
}

void FirepowerViewFull::switchToMiningYieldView(wxCommandEvent&) {
    // This step runs just before replaceView, and only if the view is still in the pane. It clears
    // the remembered figures and takes the "( Effective )" label out of the header. Since
    // refreshPanel dereferences that label, this view must not be refreshed afterwards.
    swapLater(parent, this, MiningYieldViewFull::name, [this] {
        model_ = FirepowerModel();
        // Detach only takes the label out of the sizer and leaves the window alive, so Destroy
        // must follow.
        if (auto* tp = dynamic_cast<TogglePanel*>(headerPanel->GetParent())) tp->GetHeaderContentSizer()->Detach(effective);
        effective->Destroy();
        effective = nullptr;
    });
}

// ---------------------------------------------------------------- mining yield

std::string MiningYieldViewFull::getHeaderText(const morvast::Fit*) const { return translated("Mining Yield"); }

void MiningYieldViewFull::populatePanel(wxPanel* contentPanel, wxPanel* header) {
    panel = contentPanel;
    headerPanel = header;
    auto* grid = new wxFlexGridSizer(1, 4, 0, 0);
    grid->AddGrowableCol(1);
    contentPanel->GetSizer()->Add(grid, 0, wxEXPAND);
    struct Cell {
        const char* image;
        std::string caption;
        int proportion, align;
    };
    // The order has to match MiningRow (miner, drone, total), because the loop index picks the
    // cell here and also the label and model row in refreshPanel.
    const Cell cells[] = {
        {"mining_big", translated("miner"), 1, wxALIGN_LEFT},
        {"drones_big", translated("drone"), 1, wxALIGN_CENTER_HORIZONTAL},
        {"cargoBay_big", translated("Total"), 0, wxALIGN_LEFT},
    };
    for (std::size_t i = 0; i < kMiningRowCount; ++i) {
        std::string caption = cells[i].caption;
        // Only the first two captions are recased, so "miner" becomes "Miner", while "Total" stays
        // as translated. Working on a wxString cuts between characters, where cutting the UTF-8
        // bytes could split an accented first letter.
        if (i < 2) {
            const wxString c = wxString::FromUTF8(caption);
            caption = (c.Left(1).Upper() + c.Mid(1).Lower()).utf8_string();
        }
        auto* box = new wxBoxSizer(wxHORIZONTAL);
        grid->Add(box, cells[i].proportion, cells[i].align);
        addImage(box, contentPanel, cells[i].image, wxALIGN_CENTER);
        auto* column = new wxBoxSizer(wxVERTICAL);
        box->Add(column, 0, i == 2 ? wxEXPAND : 0);
        column->Add(text(contentPanel, caption), 0, wxALIGN_LEFT);
        labels[i] = text(contentPanel, "0.0 m³/s");
        column->Add(labels[i], 0, wxALIGN_LEFT);
    }
    firepowerButton = switchButton(contentPanel, "turret_small", "Click to toggle to Firepower View");
    firepowerButton->Bind(wxEVT_BUTTON, &MiningYieldViewFull::switchToFirepowerView, this);
    grid->Add(firepowerButton, 0, wxALIGN_LEFT);
}

// Rows the model leaves absent keep their label and tooltip. The layout runs even if no row
// changed.
void MiningYieldViewFull::refreshPanel(morvast::Fit* fit) {
    std::optional<MiningFigures> figures;
    if (fit) figures = miningFigures(*fit);
    const auto rows = model_.refresh(figures ? &*figures : nullptr);
    for (std::size_t i = 0; i < kMiningRowCount; ++i)
        if (rows[i]) write(labels[i], *rows[i], setLabel, setTooltip);
    layout();
}

// Needs no preparatory step, because this view puts nothing of its own into the header.
void MiningYieldViewFull::switchToFirepowerView(wxCommandEvent&) { swapLater(parent, this, FirepowerViewFull::name); }

// ---------------------------------------------------------------- remote repairs

std::string OutgoingView::getHeaderText(const morvast::Fit*) const { return translated("Remote Reps"); }

void OutgoingView::populatePanel(wxPanel* contentPanel, wxPanel* header) {
    panel = contentPanel;
    headerPanel = header;
    // Captions and pictures are in RepairFigure order, since one index selects the caption, the
    // picture, the starting text and the label. The minimal view uses the captions, the full view
    // the pictures.
    static constexpr std::array<const char*, kRepairFigureCount> kCaptions{"Capacitor:", "Shield:", "Armor:", "Hull:"};
    static constexpr std::array<const char*, kRepairFigureCount> kImages{"capacitorInfo_big", "shieldActive_big",
                                                                        "armorActive_big", "hullActive_big"};
    auto* grid = new wxGridSizer(1, 4, 0, 0);
    contentPanel->GetSizer()->Add(grid, 0, wxEXPAND);
    for (std::size_t i = 0; i < kRepairFigureCount; ++i) {
        auto* cell = new wxBoxSizer(wxVERTICAL);
        grid->Add(cell, 1, wxALIGN_LEFT);
        if (minimal_) cell->Add(text(contentPanel, kCaptions[i]), 0, wxALIGN_CENTER);
        else addImage(cell, contentPanel, kImages[i], wxALIGN_CENTER);
        // The model starts from zeros and may report a figure as unchanged, leaving its label
        // alone. The label therefore has to begin with the zero text and its tooltip, such as "0
        // GJ/s" for the capacitor.
        const LabelText initial = remoteRepairInitial(static_cast<RepairFigure>(i));
        labels[i] = text(contentPanel, initial.text);
        labels[i]->SetToolTip(utf8(initial.tooltip));
        cell->Add(labels[i], 0, wxALIGN_CENTER);
    }
}

// Works for both the full and minimal variants, as they differ only in what stands above each
// value label.
void OutgoingView::refreshPanel(morvast::Fit* fit) {
    std::optional<RemoteRepairFigures> figures;
    if (fit) figures = remoteRepairFigures(*fit, defaultSpoolFraction());
    const auto shown = model_.refresh(figures ? &*figures : nullptr);
    for (std::size_t i = 0; i < kRepairFigureCount; ++i)
        if (shown[i]) write(labels[i], *shown[i], setLabel, setTooltip);
    layout();
}

// ---------------------------------------------------------------- targeting and misc

std::string TargetingMiscViewMinimal::getHeaderText(const morvast::Fit*) const {
    // A wxWidgets label takes a single ampersand as the mark of a shortcut key, and the doubled
    // one displays as one. The doubled form is also the key for looking up the translation.
    return translated("Targeting && Misc");
}

void TargetingMiscViewMinimal::populatePanel(wxPanel* contentPanel, wxPanel* header) {
    panel = contentPanel;
    headerPanel = header;
    auto* outer = new wxFlexGridSizer(1, 3, 0, 0);
    // The two outer columns share the spare width, and the separator line between them keeps its
    // own.
    outer->AddGrowableCol(0);
    outer->AddGrowableCol(2);
    contentPanel->GetSizer()->Add(outer, 0, wxEXPAND);
    // Builds five caption and value rows starting at the TargetingRow index `first`. column(0)
    // covers Targets to CtrlRange and column(5) covers Speed to Cargo, so adding or moving
    // enumerators changes which rows land in which column.
    auto column = [&](std::size_t first) {
        auto* grid = new wxFlexGridSizer(5, 2, 0, 0);
        grid->AddGrowableCol(1);
        for (std::size_t i = first; i < first + 5; ++i) {
            const TargetingRowInfo& info = targetingRowInfo(static_cast<TargetingRow>(i));
            grid->Add(text(contentPanel, translated(info.caption) + ": "), 0, wxALIGN_LEFT);
            auto* box = new wxBoxSizer(wxHORIZONTAL);
            labels[i] = text(contentPanel, info.initial);
            box->Add(labels[i], 0, wxALIGN_LEFT);
            grid->Add(box, 0, wxALIGN_LEFT);
        }
        return grid;
    };
    outer->Add(column(0), 0, wxALIGN_LEFT | wxALL, 5);
    outer->Add(new wxStaticLine(contentPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLI_VERTICAL), 0, wxEXPAND);
    outer->Add(column(5), 0, wxALIGN_LEFT | wxALL, 5);
}

void TargetingMiscViewMinimal::refreshPanel(morvast::Fit* fit) {
    std::optional<TargetingFigures> figures;
    if (fit) figures = targetingFigures(*fit);
    const auto rows = model_.refresh(figures ? &*figures : nullptr);
    for (std::size_t i = 0; i < kTargetingRowCount; ++i) {
        // Label and tooltip are tested separately, because a row can need a new tooltip while its
        // text stays the same, or the reverse.
        if (rows[i].label) setLabel(labels[i], *rows[i].label);
        if (rows[i].tooltip) setTooltip(labels[i], *rows[i].tooltip);
    }
    layout();
}

// ---------------------------------------------------------------- bombing

std::string BombingViewFull::getHeaderText(const morvast::Fit*) const { return translated("Bombing"); }

void BombingViewFull::populatePanel(wxPanel* contentPanel, wxPanel* header) {
    panel = contentPanel;
    headerPanel = header;
    // Seven rows are one heading row plus kBombLevels (6) levels; five columns are the level plus
    // four damage types. Cells are added row by row, so the order of the calls is the table's
    // layout.
    auto* grid = new wxFlexGridSizer(7, 5, 0, 0);
    for (int c = 1; c <= 4; ++c) grid->AddGrowableCol(c);
    contentPanel->GetSizer()->Add(grid, 0, wxEXPAND);
    // Pictures and tips are ordered em, thermal, kinetic, explosive, like the bombs and resonances
    // in BombingFigures, so column t in the heading matches labels[level][t].
    static constexpr std::array<const char*, 4> kImages{"em_big", "thermal_big", "kinetic_big", "explosive_big"};
    static constexpr std::array<const char*, 4> kTips{"Electron Bomb", "Scorch Bomb", "Concussion Bomb", "Shrapnel Bomb"};
    addImage(grid, contentPanel, "skill_big", wxALIGN_CENTER, "Covert Ops level");
    for (std::size_t t = 0; t < 4; ++t) addImage(grid, contentPanel, kImages[t], wxALIGN_CENTER, kTips[t]);
    for (std::size_t level = 0; level < kBombLevels; ++level) {
        wxStaticText* levelText = text(contentPanel, std::to_string(level));
        levelText->SetToolTip(wxGetTranslation("Covert Ops level"));
        grid->Add(levelText, 0, wxALIGN_CENTER);
        for (std::size_t t = 0; t < 4; ++t) {
            labels[level][t] = text(contentPanel, "0.0");
            grid->Add(labels[level][t], 0, wxALIGN_CENTER);
        }
    }
}

void BombingViewFull::refreshPanel(morvast::Fit* fit) {
    // Without a fit the cells keep their last values. The early return also guarantees that
    // bombingDisplay below gets a non-null pointer, and its result is absent only without a fit,
    // so it can be dereferenced unchecked.
    if (!fit) return;
    const BombingFigures figures = bombingFigures(*fit);
    const auto cells = bombingDisplay(&figures);
    for (std::size_t level = 0; level < kBombLevels; ++level)
        for (std::size_t t = 0; t < 4; ++t) write(labels[level][t], (*cells)[level][t], setLabel, setTooltip);
    layout();
}

// ---------------------------------------------------------------- price

PriceView::PriceView(StatsPane* pane, bool minimal)
    : StatsView(pane), minimal_(minimal), alive_(std::make_shared<bool>(true)) {}

// Clears the flag that the price callback tests, so a callback arriving once destruction has begun
// does not use the view. After the member itself is gone, the callback's weak pointer no longer
// locks.
PriceView::~PriceView() { *alive_ = false; }

std::string PriceView::getHeaderText(const morvast::Fit*) const { return minimal_ ? "Price" : translated("Price"); }

void PriceView::populatePanel(wxPanel* contentPanel, wxPanel* header) {
    panel = contentPanel;
    headerPanel = header;
    auto* statusBox = new wxBoxSizer(wxHORIZONTAL);
    // Empty until a refresh with a fit puts "Updating prices..." here; processPrices empties it
    // again.
    labelEMStatus = text(header, "");
    statusBox->Add(labelEMStatus, 0);
    if (header->GetSizer()) header->GetSizer()->Add(statusBox, 0);
    if (auto* tp = dynamic_cast<TogglePanel*>(header->GetParent())) tp->AddToggleItem(labelEMStatus);

    struct Cell {
        PriceFigure figure;
        const char* caption;
        const char* image;
    };
    static constexpr std::array<Cell, kPriceFigureCount> kFull{{
        {PriceFigure::Ship, "Ship", "ship_big"},
        {PriceFigure::Fittings, "Fittings", "fittingsPrice_big"},
        {PriceFigure::Character, "Character", "character_big"},
        {PriceFigure::Drones, "Drones", "drones_big"},
        {PriceFigure::Cargo, "Cargo bay", "cargoBay_big"},
        {PriceFigure::Total, "Total", "totalPrice_big"},
    }};
    // The full view needs two rows of three for its six figures. The minimal one drops character,
    // drones and cargo, which leaves ship, fittings and total in a single row.
    auto* grid = new wxGridSizer(minimal_ ? 1 : 2, 3, 0, 0);
    contentPanel->GetSizer()->Add(grid, 0, wxEXPAND);
    for (const Cell& cell : kFull) {
        const bool optional = cell.figure == PriceFigure::Character || cell.figure == PriceFigure::Drones ||
                              cell.figure == PriceFigure::Cargo;
        if (minimal_ && optional) continue;
        auto* box = new wxBoxSizer(wxHORIZONTAL);
        grid->Add(box, 0, wxALIGN_TOP);
        addImage(box, contentPanel, cell.image, wxALIGN_CENTER_VERTICAL);
        auto* column = new wxBoxSizer(wxVERTICAL);
        box->Add(column, 1, wxEXPAND);
        wxString caption = wxGetTranslation(wxString::FromUTF8(cell.caption));
        // Puts the full view's captions in one style after translation: the first letter becomes
        // upper case and the rest lower, so "Cargo Bay" would become "Cargo bay".
        if (!minimal_) caption = caption.Left(1).Upper() + caption.Mid(1).Lower();
        column->Add(new wxStaticText(contentPanel, wxID_ANY, caption), 0, wxALIGN_LEFT);
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        // A reference into the member array, so the assignment below stores the label under its
        // PriceFigure index. Figures skipped in the minimal view get no label, which
        // refreshPanelPrices checks for.
        auto& label = labels[static_cast<std::size_t>(cell.figure)];
        label = text(contentPanel, "0.00 ISK");
        line->Add(label, 0, wxALIGN_LEFT);
        column->Add(line, 0, wxALIGN_LEFT);
    }
}

void PriceView::refreshPanel(morvast::Fit* fit) {
    if (fit) {
        // Held weakly so that waiting for prices does not keep the fit alive. processPrices reads
        // this member when it runs, so after a later refresh with another fit it shows that one.
        // It locks only if a shared pointer owns the fit.
        fit_ = fit->weak_from_this();
        // The callback captures a weak pointer to the flag besides `this`, since the view may be
        // gone when the prices arrive. It must test the flag before it touches any member.
        std::weak_ptr<bool> alive = alive_;
        requestPrices(*fit, [this, alive] {
            if (auto a = alive.lock(); a && *a) processPrices();
        });
        setLabel(labelEMStatus, translated("Updating prices..."));
    }
    // Shows what is already known without waiting for the request. An item without a price makes
    // its figure read "? ISK" until processPrices draws again.
    refreshPanelPrices(fit);
    if (headerPanel) headerPanel->Layout();
    panel->Layout();
}

// Shared by the direct refresh and the arrival of prices. It collects the items and reads the
// settings anew each time, so changes to either show up at the next call.
void PriceView::refreshPanelPrices(morvast::Fit* fit) {
    std::optional<PriceItems> items;
    if (fit) items = priceItems(*fit);
    auto& settings = service::MarketPriceSettings::getInstance();
    auto on = [&](const char* key, bool fallback) {
        const nlohmann::json v = settings.get(key);
        // Accepts a switch stored as a boolean or as a number, where 0 is off and 1 or another
        // non-zero value is on. Other types, such as null or a string, give the fallback.
        return v.is_boolean() ? v.get<bool>() : v.is_number() ? v.get<double>() != 0 : fallback;
    };
    // Initialised by position, so the order must stay that of PriceSwitches: drones, cargo,
    // character. The fallbacks repeat that struct's defaults.
    const PriceSwitches switches{on("drones", true), on("cargo", true), on("character", false)};
    const auto figures = priceDisplay(items ? &*items : nullptr, knownPrice, switches, priceFailure);
    for (std::size_t i = 0; i < kPriceFigureCount; ++i)
        if (labels[i]) write(labels[i], figures[i], setLabel, setTooltip);
    panel->Layout();
}

// Runs from the price callback. If the fit has been released meanwhile, the lock gives null and
// the figures are drawn as for no fit; the status text is cleared in both cases.
void PriceView::processPrices() {
    std::shared_ptr<morvast::Fit> fit = fit_.lock();
    refreshPanelPrices(fit.get());
    setLabel(labelEMStatus, "");
    panel->Layout();
}

}  // namespace altrix::gui
