/*
 * Builds the resources, resistances and recharge panels and keeps them in step with the fit.
 * populatePanel creates a panel's controls and must run before refreshPanel, which takes a
 * snapshot of the fit, lets the display functions derive texts from it and writes those into the
 * controls. The choice between effective and raw hit points lives in the resistances view; the
 * recharge view reads it through the pane. A click on the EHP button travels as an event posted to
 * the main frame, to which both views are bound, and ends in a FitChanged event. The resources
 * view also follows the additions notebook, whose page decides which bays are visible.
 */
#include "gui/builtinStatsViews/statsViews.h"
#include "gui/utils/translation.h"

#include "gui/additionsPane.h"
#include "gui/bitmapLoader.h"
#include "gui/chromeTabs.h"
#include "gui/builtinStatsViews/statsSnapshot.h"
#include "gui/gauge.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/statsPane.h"
#include "gui/togglePanel.h"
#include "gui/utils/draw.h"
#include "service/fit.h"

#include <wx/button.h>
#include <wx/gbsizer.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/tooltip.h>

namespace altrix::gui {

namespace {

wxFont gaugeFont() { return wxFont(fonts::NORMAL, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL); }

// The icon of `name`, with its tooltip; null where the picture is missing.
wxWindow* icon(wxWindow* parent, const std::string& name, const char* tooltip) {
    // The parent window owns the bitmap. The result can be null, so callers test it before adding
    // it to a sizer.
    wxStaticBitmap* bitmap = BitmapLoader::getStaticBitmap(name + "_big", parent, "gui");
    if (bitmap && tooltip) bitmap->SetToolTip(wxGetTranslation(tooltip));
    return bitmap;
}

// A missing picture is replaced by an empty spacer, so the sizer gets one item either way.
void addIcon(wxSizer* sizer, wxWindow* parent, const std::string& name, const char* tooltip, int flags = 0) {
    if (wxWindow* w = icon(parent, name, tooltip)) sizer->Add(w, 0, flags);
    else sizer->AddSpacer(0);
}

// Null when the pane's main frame is not a MainFrame, so callers have to check before using the
// additions pane or the active fit.
MainFrame* mainFrameOf(const StatsPane* pane) { return dynamic_cast<MainFrame*>(pane->mainFrame); }

// Announces the active fit as changed, or an empty FitID when there is no MainFrame. The event is
// queued, so its handlers run after the calling handler has returned and see the state that one
// left behind.
void postFitChangedForActive(const StatsPane* pane) {
    MainFrame* frame = mainFrameOf(pane);
    const FitID active = frame ? frame->getActiveFit() : FitID{};
    wxPostEvent(pane->mainFrame, FitChanged({active}));
}

}  // namespace

// Each factory is stored under the view's own name constant. effectiveHpShown searches the pane by
// the same constant for the resistances view, so the two must agree.
void registerBuiltinStatsViews() {
    StatsView::registerView(ResourcesViewFull::name, [](StatsPane* p) { return std::make_unique<ResourcesViewFull>(p); });
    StatsView::registerView(ResistancesViewFull::name,
                            [](StatsPane* p) { return std::make_unique<ResistancesViewFull>(p); });
    StatsView::registerView(RechargeViewFull::name, [](StatsPane* p) { return std::make_unique<RechargeViewFull>(p); });
}

// Without a resistances view in the pane the answer is false, so the recharge panel then shows raw
// figures.
bool effectiveHpShown(const StatsPane* pane) {
    auto it = pane->nameViewMap.find(ResistancesViewFull::name);
    if (it == pane->nameViewMap.end()) return false;
    const auto* view = dynamic_cast<const ResistancesViewFull*>(it->second);
    return view && view->showEffective;
}

// ---------------------------------------------------------------- resources

namespace {
// What populatePanel needs to build one figure's block. The tooltip is kept untranslated and goes
// through wxGetTranslation when the icon is made.
struct ResourceInfo {
    const char* icon;
    const char* tooltip;
    const char* unit;
};
// One row per Resource in enum order. Units begin with a space because they directly follow the
// total, and are UTF-8 because of "m³". The counters' units are empty, and populatePanel does not
// read them.
constexpr std::array<ResourceInfo, kResourceCount> kResourceInfo{{
    {"turret", "Turret hardpoints", ""},
    {"launcher", "Launcher hardpoints", ""},
    {"drones", "Drones active", ""},
    {"fighter", "Fighter squadrons active", ""},
    {"calibration", "Calibration", ""},
    {"cpu", "CPU", " tf"},
    {"pg", "PowerGrid", " MW"},
    {"cargoBay", "Cargo bay", " m³"},
    {"droneBay", "Drone bay", " m³"},
    {"fighterBay", "Fighter bay", " m³"},
    {"droneBandwidth", "Drone bandwidth", " mbit/s"},
}};
}  // namespace

std::string ResourcesViewFull::getHeaderText(const morvast::Fit*) const { return translated("Resources"); }

// Binds only if the frame, its additions pane and the notebook all exist by now. notebook_
// remembers which notebook was bound, so the destructor can undo exactly that binding.
ResourcesViewFull::ResourcesViewFull(StatsPane* pane) : StatsView(pane) {
    MainFrame* frame = mainFrameOf(pane);
    if (frame && frame->additionsPane && frame->additionsPane->notebook) {
        notebook_ = frame->additionsPane->notebook;
        notebook_->Bind(EVT_NOTEBOOK_PAGE_CHANGED, &ResourcesViewFull::pageChanged, this);
    }
}

// Unbind needs the same event, method and object as Bind. Without it the notebook would go on
// calling a destroyed view.
ResourcesViewFull::~ResourcesViewFull() {
    if (notebook_) notebook_->Unbind(EVT_NOTEBOOK_PAGE_CHANGED, &ResourcesViewFull::pageChanged, this);
}

// Skip lets the notebook's other handlers see the page change too.
void ResourcesViewFull::pageChanged(wxEvent& event) {
    event.Skip();
    MainFrame* frame = mainFrameOf(parent);
    if (!frame || !frame->additionsPane) return;
    // The cast holds because this handler is bound to EVT_NOTEBOOK_PAGE_CHANGED alone.
    const int page = static_cast<NotebookTabChangeEvent&>(event).GetSelection();
    toggleContext(bayContextOf(frame->additionsPane->getName(page)));
}

// The content panel must already have a sizer, since the column is added to it. Figures 0 to 4
// become counters in a row, the others gauges in two columns below.
void ResourcesViewFull::populatePanel(wxPanel* contentPanel, wxPanel* header) {
    panel = contentPanel;
    headerPanel = header;
    // Labels and blocks are indexed by Resource, while gauges start at Cpu and are shifted by
    // kCounterCount. Code that indexes them must keep the two numberings apart.
    usedLabels.assign(kResourceCount, nullptr);
    totalLabels.assign(kResourceCount, nullptr);
    blocks.assign(kResourceCount, nullptr);
    gauges.assign(kResourceCount - kCounterCount, nullptr);
    auto* column = new wxBoxSizer(wxVERTICAL);
    contentPanel->GetSizer()->Add(column, 0, wxEXPAND);

    auto* counters = new wxBoxSizer(wxHORIZONTAL);
    counterRow_ = counters;
    column->Add(counters, 0, wxEXPAND);
    counters->AddStretchSpacer();
    for (std::size_t i = 0; i < kCounterCount; ++i) {
        auto* box = new wxBoxSizer(wxHORIZONTAL);
        addIcon(box, contentPanel, kResourceInfo[i].icon, kResourceInfo[i].tooltip, wxALIGN_CENTER_VERTICAL);
        usedLabels[i] = new wxStaticText(contentPanel, wxID_ANY, "0");
        box->Add(usedLabels[i], 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 5);
        box->Add(new wxStaticText(contentPanel, wxID_ANY, "/"), 0, wxALIGN_CENTER_VERTICAL);
        totalLabels[i] = new wxStaticText(contentPanel, wxID_ANY, "0");
        box->Add(totalLabels[i], 0, wxALIGN_CENTER_VERTICAL);
        blocks[i] = box;
        counters->Add(box, 0, wxALIGN_CENTER);
        // Drones and Fighters are not shown together, so they share one slot of the row. A stretch
        // between them would leave a double gap beside whichever is visible.
        if (i != static_cast<std::size_t>(Resource::Drones)) counters->AddStretchSpacer();
    }
    column->Add(new wxStaticLine(contentPanel), 0, wxEXPAND);

    auto* resources = new wxBoxSizer(wxHORIZONTAL);
    column->Add(resources, 1, wxEXPAND);
    wxSizer* columns[2] = {new wxBoxSizer(wxVERTICAL), new wxBoxSizer(wxVERTICAL)};
    resources->Add(columns[0], 1, wxALIGN_CENTER);
    resources->Add(columns[1], 1, wxALIGN_CENTER);
    // The minimum width comes from a long sample text, so that a reading of that length fits in
    // the gauge.
    const wxSize gaugeSize(getTextExtentW("1.999M/1.99M MW"), 23);
    for (std::size_t i = kCounterCount; i < kResourceCount; ++i) {
        const auto r = static_cast<Resource>(i);
        // CPU and powergrid go left, the bays and bandwidth right.
        wxSizer* target = (r == Resource::Cpu || r == Resource::Power) ? columns[0] : columns[1];
        auto* block = new wxBoxSizer(wxHORIZONTAL);
        addIcon(block, contentPanel, kResourceInfo[i].icon, kResourceInfo[i].tooltip, wxALIGN_BOTTOM);
        auto* stack = new wxBoxSizer(wxVERTICAL);
        block->Add(stack, 1, wxEXPAND);
        auto* line = new wxBoxSizer(wxHORIZONTAL);
        usedLabels[i] = new wxStaticText(contentPanel, wxID_ANY, "0");
        line->Add(usedLabels[i], 0, wxALIGN_LEFT | wxLEFT, 3);
        line->Add(new wxStaticText(contentPanel, wxID_ANY, "/"), 0, wxALIGN_LEFT);
        totalLabels[i] = new wxStaticText(contentPanel, wxID_ANY, "0");
        line->Add(totalLabels[i], 0, wxALIGN_LEFT);
        line->Add(new wxStaticText(contentPanel, wxID_ANY, wxString::FromUTF8(kResourceInfo[i].unit)), 0, wxALIGN_LEFT);
        stack->Add(line, 0, wxALIGN_LEFT);
        auto* gauge = new PyGauge(contentPanel, gaugeFont(), 1);
        // Until the first refresh the gauge stands at 0 of 0.
        gauge->SetValueRange(0, 0);
        gauge->SetMinSize(gaugeSize);
        gauge->SetFractionDigits(2);
        stack->Add(gauge, 0, wxALIGN_CENTER);
        gauges[i - kCounterCount] = gauge;
        blocks[i] = block;
        target->Add(block, 1, wxALIGN_CENTER);
    }
    // The panel starts in the drone context, which hides the fighter counter and the cargo and
    // fighter bays until a page change asks for another.
    toggleContext("drone");
}

// Shows or hides whole blocks, with icon, labels and gauge, then lays the panel out again. The
// figures are untouched, and refreshPanel writes hidden ones too, so a block is up to date when it
// reappears.
void ResourcesViewFull::toggleContext(const std::string& context) {
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (blocks[i]) blocks[i]->ShowItems(shownInContext(static_cast<Resource>(i), context));
    layout();
}

void ResourcesViewFull::refreshPanel(morvast::Fit* fit) {
    // The optional stays empty for a null fit, which becomes the null pointer that
    // resourcesDisplay answers with zeros.
    std::optional<StatsSnapshot> snapshot;
    if (fit) snapshot = snapshotOf(*fit);
    const ResourcesDisplay d = resourcesDisplay(snapshot ? &*snapshot : nullptr);
    const wxColour warning(204, 51, 51);
    // Read on each refresh, so a change of the system colours is picked up.
    const wxColour normal = wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT);
    for (std::size_t i = 0; i < kResourceCount; ++i) {
        setLabel(usedLabels[i], d.used[i].text);
        setTooltip(usedLabels[i], d.used[i].tooltip);
        setLabel(totalLabels[i], d.total[i].text);
        setTooltip(totalLabels[i], d.total[i].tooltip);
        // Drops the cached best size, so the layout at the end measures the new texts and not the
        // old ones.
        usedLabels[i]->InvalidateBestSize();
        totalLabels[i]->InvalidateBestSize();
        if (i < kCounterCount) {
            const wxColour& colour = d.over[i] ? warning : normal;
            for (wxStaticText* label : {usedLabels[i], totalLabels[i]}) {
                // Labels that already have the right colour are skipped, which saves a repaint on
                // every refresh.
                if (label->GetForegroundColour() == colour) continue;
                label->SetForegroundColour(colour);
                label->Refresh();
            }
        }
    }
    for (std::size_t g = 0; g < gauges.size(); ++g) gauges[g]->SetValueRange(d.gauges[g].value, d.gauges[g].range);
    layout();
}

// Throws std::out_of_range before populatePanel has filled the label vectors; totalText and
// isShown do the same.
wxString ResourcesViewFull::usedText(Resource figure) const {
    return usedLabels.at(static_cast<std::size_t>(figure))->GetLabel();
}

wxString ResourcesViewFull::totalText(Resource figure) const {
    return totalLabels.at(static_cast<std::size_t>(figure))->GetLabel();
}

// Null for the five counters, which have no gauge. Cpu, index 5, is gauge 0.
PyGauge* ResourcesViewFull::gauge(Resource figure) const {
    const auto i = static_cast<std::size_t>(figure);
    return i < kCounterCount ? nullptr : gauges.at(i - kCounterCount);
}

wxString ResourcesViewFull::gaugeText(Resource figure) const {
    PyGauge* g = gauge(figure);
    return g ? g->currentText() : wxString();
}

// The used label speaks for the whole block, because toggleContext shows or hides a block's items
// together.
bool ResourcesViewFull::isShown(Resource figure) const {
    return usedLabels.at(static_cast<std::size_t>(figure))->IsShown();
}

// ---------------------------------------------------------------- resistances

namespace {
// Bar and background colours by damage type: em, thermal, kinetic, explosive.
const wxColour kBar[4] = {{38, 133, 198}, {198, 38, 38}, {163, 163, 163}, {198, 133, 38}};
const wxColour kBack[4] = {{52, 86, 98}, {83, 65, 67}, {74, 90, 93}, {81, 83, 67}};
}  // namespace

std::string ResistancesViewFull::getHeaderText(const morvast::Fit*) const { return translated("Resistances"); }

ResistancesViewFull::ResistancesViewFull(StatsPane* pane) : StatsView(pane) {
    pane->mainFrame->Bind(EFFECTIVE_HP_TOGGLED, &ResistancesViewFull::ehpSwitch, this);
}

// Undoes the constructor's binding, so the main frame must still exist when the view is destroyed.
ResistancesViewFull::~ResistancesViewFull() {
    parent->mainFrame->Unbind(EFFECTIVE_HP_TOGGLED, &ResistancesViewFull::ehpSwitch, this);
}

void ResistancesViewFull::populatePanel(wxPanel* contentPanel, wxPanel* header) {
    panel = contentPanel;
    headerPanel = header;
    // The header texts join the header's sizer and toggle items only when the header sits in a
    // TogglePanel; otherwise the labels still exist, so refreshPanel can write to them.
    auto* tp = dynamic_cast<TogglePanel*>(header->GetParent());
    headerPrefix = new wxStaticText(header, wxID_ANY, "(" + _("Effective HP: "));
    totalLabel = new wxStaticText(header, wxID_ANY, "0");
    auto* close = new wxStaticText(header, wxID_ANY, ")");
    if (tp) {
        for (wxWindow* w : {static_cast<wxWindow*>(headerPrefix), static_cast<wxWindow*>(totalLabel),
                            static_cast<wxWindow*>(close)}) {
            tp->GetHeaderContentSizer()->Add(w, 0);
            tp->AddToggleItem(w);
        }
    }
    // Six columns: row icon, four damage types, then the hit points. Row 0 holds the type icons
    // and the button, rows 1 to 3 the layers, row 4 a line and row 5 the damage pattern.
    auto* grid = new wxGridBagSizer(0, 0);
    contentPanel->GetSizer()->Add(grid, 0, wxEXPAND);
    const int centred = wxALIGN_CENTER;
    grid->Add(new wxStaticText(contentPanel, wxID_ANY, ""), wxGBPosition(0, 0), wxDefaultSpan, centred);
    static constexpr std::array<const char*, 4> kTypes{"em", "thermal", "kinetic", "explosive"};
    static constexpr std::array<const char*, 4> kTypeTips{"Electromagnetic resistance", "Thermal resistance",
                                                          "Kinetic resistance", "Explosive resistance"};
    for (int t = 0; t < 4; ++t)
        if (wxWindow* w = icon(contentPanel, kTypes[t], kTypeTips[t])) grid->Add(w, wxGBPosition(0, t + 1), wxDefaultSpan, centred);
    stEHPs = new wxButton(contentPanel, wxID_ANY, _("EHP"), wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    stEHPs->SetToolTip(_("Click to toggle between effective HP and raw HP"));
    stEHPs->Bind(wxEVT_BUTTON, &ResistancesViewFull::toggleEHP, this);
    grid->Add(stEHPs, wxGBPosition(0, 5), wxDefaultSpan, centred);

    static constexpr std::array<const char*, 4> kRowIcons{"shield", "armor", "hull", "damagePattern"};
    static constexpr std::array<const char*, 4> kRowTips{"Shield resistance", "Armor resistance", "Hull resistance",
                                                         "Incoming damage pattern"};
    const int boxWidth = getTextExtentW("WWWWk");
    for (int row = 0; row < 4; ++row) {
        // The pattern row (3) moves to grid row 5, leaving grid row 4 free for the separating
        // line.
        const int gridRow = row < 3 ? row + 1 : 5;
        if (wxWindow* w = icon(contentPanel, kRowIcons[row], kRowTips[row]))
            grid->Add(w, wxGBPosition(gridRow, 0), wxDefaultSpan, centred);
        for (int t = 0; t < 4; ++t) {
            auto* gauge = new PyGauge(contentPanel, gaugeFont(), 100);
            gauge->SetMinSize(wxSize(48, 16));
            gauge->SetBackgroundColour(kBack[t]);
            gauge->SetBarColour(kBar[t]);
            gauge->SetFractionDigits(1);
            gauges[row][t] = gauge;
            grid->Add(gauge, wxGBPosition(gridRow, t + 1), wxDefaultSpan, wxALIGN_CENTER | wxEXPAND);
        }
        auto* box = new wxBoxSizer(wxVERTICAL);
        // A minimum width measured from sample text keeps the last column from shrinking with
        // short figures.
        box->SetMinSize(boxWidth, 0);
        auto* label = new wxStaticText(contentPanel, wxID_ANY, row < 3 ? "0" : "");
        box->Add(label, 0, wxALIGN_CENTER);
        // The pattern row has an empty label just to fill its cell; layerLabels has no place for
        // it.
        if (row < 3) layerLabels[row] = label;
        grid->Add(box, wxGBPosition(gridRow, 5), wxDefaultSpan, centred);
    }
    grid->Add(new wxStaticLine(contentPanel), wxGBPosition(4, 0), wxGBSpan(1, 6), wxEXPAND);
    for (int c = 1; c <= 4; ++c) grid->AddGrowableCol(c);
}

void ResistancesViewFull::refreshPanel(morvast::Fit* fit) {
    std::optional<StatsSnapshot> snapshot;
    if (fit) snapshot = snapshotOf(*fit);
    const ResistancesDisplay d = resistancesDisplay(snapshot ? &*snapshot : nullptr, showEffective);
    // With no fit while raw figures are shown, the flag is reset at once, and the event tells the
    // other listeners. Nothing else is written, as the display holds no texts in this case. The
    // event later reaches ehpSwitch, which posts the FitChanged that follows.
    if (d.returnToEffective) {
        showEffective = true;
        wxPostEvent(parent->mainFrame, EffectiveHpToggled(true));
        return;
    }
    if (stEHPs->GetLabel() != d.button) stEHPs->SetLabel(d.button);
    for (std::size_t layer = 0; layer < 3; ++layer) {
        // SetValue gets per cent, matching the range of 100 the gauges were created with.
        for (std::size_t t = 0; t < 4; ++t) gauges[layer][t]->SetValue(d.resist[layer][t]);
        setLabel(layerLabels[layer], d.layerText[layer]);
        // Without a fit the tooltip is absent and the label keeps its last one.
        if (d.layerTooltip[layer]) setTooltip(layerLabels[layer], *d.layerTooltip[layer]);
    }
    setLabel(headerPrefix, d.headerPrefix);
    setLabel(totalLabel, d.total.text);
    setTooltip(totalLabel, d.total.tooltip);
    for (std::size_t t = 0; t < 4; ++t) {
        // SetValueRange changes the range as well, since a pattern's sum need not be 100.
        if (d.pattern[t]) gauges[3][t]->SetValueRange(d.pattern[t]->value, d.pattern[t]->range);
        else gauges[3][t]->SetValue(0);
    }
    layout();
}

wxString ResistancesViewFull::gaugeText(std::size_t row, std::size_t type) const {
    return gauges.at(row).at(type)->currentText();
}

wxString ResistancesViewFull::layerText(std::size_t layer) const { return layerLabels.at(layer)->GetLabel(); }

wxString ResistancesViewFull::layerTooltip(std::size_t layer) const {
    const wxToolTip* tip = layerLabels.at(layer)->GetToolTip();
    return tip ? tip->GetTip() : wxString();
}

// The closing bracket is added by hand because populatePanel does not keep its label.
wxString ResistancesViewFull::headerText() const { return headerPrefix->GetLabel() + totalLabel->GetLabel() + ")"; }

// The button names the mode now shown, so "HP" means raw and a click asks for effective (true),
// while "EHP" asks for raw (false). The flag itself changes in ehpSwitch, when the posted event
// arrives. The test needs the label and _("HP") to come from the same translation.
void ResistancesViewFull::toggleEHP(wxCommandEvent&) {
    wxPostEvent(parent->mainFrame, EffectiveHpToggled(stEHPs->GetLabel() == _("HP")));
}

// Skip passes the event on, so the recharge view can react to it as well. The flag is stored
// before FitChanged is queued, so a refresh caused by that event uses the new mode.
void ResistancesViewFull::ehpSwitch(wxEvent& event) {
    event.Skip();
    showEffective = static_cast<EffectiveHpToggled&>(event).effective;
    postFitChangedForActive(parent);
}

// ---------------------------------------------------------------- recharge

std::string RechargeViewFull::getHeaderText(const morvast::Fit*) const { return translated("Recharge rates"); }

RechargeViewFull::RechargeViewFull(StatsPane* pane) : StatsView(pane) {
    pane->mainFrame->Bind(EFFECTIVE_HP_TOGGLED, &RechargeViewFull::toggleEffective, this);
}

// The main frame must still be alive here, and would otherwise keep calling a destroyed view.
RechargeViewFull::~RechargeViewFull() {
    parent->mainFrame->Unbind(EFFECTIVE_HP_TOGGLED, &RechargeViewFull::toggleEffective, this);
}

void RechargeViewFull::populatePanel(wxPanel* contentPanel, wxPanel* header) {
    panel = contentPanel;
    headerPanel = header;
    // The sizer fills its 3 by 5 cells in the order of the Add calls, so the sequence below is the
    // layout: column icons, reinforced row, sustained row.
    auto* grid = new wxFlexGridSizer(3, 5, 0, 0);
    for (int c = 1; c <= 4; ++c) grid->AddGrowableCol(c);
    contentPanel->GetSizer()->Add(grid, 0, wxEXPAND);
    auto text = [&](const char* s) { return new wxStaticText(contentPanel, wxID_ANY, wxString::FromUTF8(s)); };
    // Creates a figure and its unit in one grid cell and stores both through the references, so
    // the members passed in are set here.
    auto cell = [&](wxStaticText*& value, wxStaticText*& unit) {
        auto* box = new wxBoxSizer(wxHORIZONTAL);
        value = new wxStaticText(contentPanel, wxID_ANY, "0.0", wxDefaultPosition, wxDefaultSize, wxALIGN_RIGHT);
        unit = text(" EHP/s");
        box->Add(value, 0, wxEXPAND);
        box->Add(unit, 0, wxEXPAND);
        grid->Add(box, 0, wxALIGN_CENTER);
    };
    auto iconCell = [&](const char* name, const char* tip) {
        // An empty text takes the place of a missing picture; without it every later cell would
        // move one place to the left.
        if (wxWindow* w = icon(contentPanel, name, tip)) grid->Add(w, 0, wxALIGN_CENTER);
        else grid->Add(text(""), 0, wxALIGN_CENTER);
    };
    grid->Add(text(""), 0, wxALIGN_CENTER);
    iconCell("shieldPassive", "Passive shield recharge");
    iconCell("shieldActive", "Active shield boost");
    iconCell("armorActive", "Armor repair amount");
    iconCell("hullActive", "Hull repair amount");
    iconCell("regenReinforced", "Reinforced");
    // The reinforced row has no passive figure, but its cell must still be filled.
    grid->Add(text(""), 0, wxALIGN_CENTER);
    for (std::size_t i = 0; i < 3; ++i) cell(reinforced[i], reinforcedUnits[i]);
    iconCell("regenSustained", "Sustained");
    cell(passive, passiveUnit);
    for (std::size_t i = 0; i < 3; ++i) cell(sustained[i], sustainedUnits[i]);
}

void RechargeViewFull::refreshPanel(morvast::Fit* fit) {
    std::optional<StatsSnapshot> snapshot;
    if (fit) snapshot = snapshotOf(*fit);
    // The mode is asked from the resistances view on each refresh, so this view holds no flag of
    // its own that could drift from it.
    const RechargeDisplay d = rechargeDisplay(snapshot ? &*snapshot : nullptr, effectiveHpShown(parent));
    for (std::size_t i = 0; i < 3; ++i) {
        // Both rows go through the same statements by pointer. The number and its unit get the
        // same tooltip, so it appears over either.
        for (auto [labels, units, cells] : {std::tuple{&reinforced, &reinforcedUnits, &d.reinforced},
                                            std::tuple{&sustained, &sustainedUnits, &d.sustained}}) {
            setLabel((*units)[i], d.unit);
            setLabel((*labels)[i], (*cells)[i].text);
            setTooltip((*labels)[i], (*cells)[i].tooltip);
            setTooltip((*units)[i], (*cells)[i].tooltip);
        }
    }
    setLabel(passiveUnit, d.unit);
    setLabel(passive, d.passive.text);
    setTooltip(passive, d.passive.tooltip);
    layout();
}

// Row 0 is reinforced and any other row sustained; columns 0 to 2 are shield, armor and hull.
// Passive recharge is not among them and has passiveText.
wxString RechargeViewFull::cellText(std::size_t row, std::size_t column) const {
    const auto& values = row == 0 ? reinforced : sustained;
    const auto& units = row == 0 ? reinforcedUnits : sustainedUnits;
    return values.at(column)->GetLabel() + units.at(column)->GetLabel();
}

wxString RechargeViewFull::passiveText() const { return passive->GetLabel() + passiveUnit->GetLabel(); }

// Takes the event just as a signal to refresh: the mode comes from effectiveHpShown, not from the
// event. ehpSwitch also queues a FitChanged, which is handled after this event.
void RechargeViewFull::toggleEffective(wxEvent& event) {
    event.Skip();
    MainFrame* frame = mainFrameOf(parent);
    const FitID active = frame ? frame->getActiveFit() : FitID{};
    // Without an active fit the pointer is null, and refreshPanel then shows zeros. Holding the
    // pointer here keeps the fit alive during the refresh.
    service::Fit::FitPtr fit = active ? service::Fit::getInstance().getFit(active) : nullptr;
    refreshPanel(fit.get());
}

}  // namespace altrix::gui
