/*
 * Builds the control area of the graph window and turns what the user sets there into the values a
 * graph is computed from. A switch of graph goes through updateControls, which refills the axis
 * choices first and then rebuilds the input fields, because the fields depend on the chosen axes.
 * Edits to fields, pickers and graph checkboxes restart one shared timer, whose expiry clears the
 * cache and redraws, while axis and display options redraw at once. Values typed earlier are kept
 * by handle and unit, so that rebuilding the fields after an axis change can put them back.
 */
#include "graphs/gui/controlPanel.h"

#include "graphs/data/base/graph.h"
#include "graphs/gui/canvas.h"
#include "graphs/gui/graphFrame.h"
#include "graphs/gui/vectorPicker.h"
#include "graphs/gui/wrapperLists.h"
#include "graphs/view/plotMath.h"
#include "gui/bitmapLoader.h"
#include "gui/contextMenu.h"
#include "gui/floatBox.h"
#include "service/fit.h"
#include "service/settings.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

namespace altrix::graphs {

namespace {
#ifdef __WXGTK__
constexpr int kVectorSize = 90;
#else
constexpr int kVectorSize = 75;
#endif
}  // namespace

// Joins label and unit with a comma, so "Distance" with unit "km" gives "Distance, km"; without a
// unit the label stands alone.
std::string GraphControlPanel::formatLabel(const std::string& label, const Unit& unit) {
    return unit ? label + ", " + *unit : label;
}

// Creates the fixed widgets. Graph-dependent parts stay empty until updateControls runs: axis
// entries, vector labels and input fields.
GraphControlPanel::GraphControlPanel(GraphFrame* graphFrame, wxWindow* parent)
    : wxPanel(parent), graphFrame(graphFrame), inputTimer(this) {
    auto* main = new wxBoxSizer(wxVERTICAL);
    auto* options = new wxBoxSizer(wxHORIZONTAL);
    main->Add(options, 0, wxEXPAND | wxALL, 10);

    auto* common = new wxBoxSizer(wxVERTICAL);
    // The choice is taken as a reference to the member pointer, so the call itself fills in
    // ySelection or xSelection. Both choices share one handler.
    auto axisRow = [&](const wxString& text, wxChoice*& choice) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(this, wxID_ANY, text), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 5);
        choice = new wxChoice(this, wxID_ANY);
        choice->Bind(wxEVT_CHOICE, &GraphControlPanel::OnAxisChange, this);
        row->Add(choice, 1, wxEXPAND);
        common->Add(row, 0, wxEXPAND | wxBOTTOM, 5);
    };
    axisRow(_("Axis Y:"), ySelection);
    axisRow(_("Axis X:"), xSelection);
    showLegendCb = new wxCheckBox(this, wxID_ANY, _("Show legend"));
    showLegendCb->SetValue(true);
    // Display options change no input value, so they redraw without clearing the cache. The member
    // is written with this-> because the constructor parameter of the same name hides it and is
    // not captured.
    showLegendCb->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { this->graphFrame->draw(); });
    common->Add(showLegendCb, 0, wxBOTTOM, 5);
    showY0Cb = new wxCheckBox(this, wxID_ANY, _("Always show Y = 0"));
    showY0Cb->SetValue(true);
    showY0Cb->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { this->graphFrame->draw(); });
    common->Add(showY0Cb);
    options->Add(common, 0, wxRIGHT, 10);

    auto* graphOptions = new wxBoxSizer(wxHORIZONTAL);
    // Left empty here; updateInputs fills it with one row per input and empties it again on each
    // rebuild.
    inputsSizer_ = new wxBoxSizer(wxVERTICAL);
    graphOptions->Add(inputsSizer_, 1, wxEXPAND);
    auto vectorBlock = [&](VectorPicker*& picker, wxStaticText*& label, int gap) {
        auto* block = new wxBoxSizer(wxVERTICAL);
        label = new wxStaticText(this, wxID_ANY, "");
        block->Add(label, 0, wxALIGN_CENTER_HORIZONTAL | wxBOTTOM, 5);
        VectorPicker::Options o;
        o.size = kVectorSize;
        picker = new VectorPicker(this, o, wxBORDER_NONE);
        picker->Bind(EVT_VECTOR_CHANGED, [this](VectorChangedEvent& e) { OnNonMainInputChanged(e); });
        block->Add(picker, 0, wxALIGN_CENTER_HORIZONTAL | wxSHAPED);
        graphOptions->Add(block, 0, wxLEFT, gap);
    };
    vectorBlock(srcVector, srcVectorLabel, 15);
    vectorBlock(tgtVector, tgtVectorLabel, 10);
    options->Add(graphOptions, 1, wxEXPAND);
    contextIcon = new wxStaticText(this, wxID_ANY, wxString::FromUTF8("\xE2\x98\xB0"), wxDefaultPosition,
                                   wxSize(10, -1));
    wxFont iconFont = wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT);
    iconFont.SetPointSize(8);
    contextIcon->SetFont(iconFont);
    // The platform's context menu gesture and a plain left click both open the same menu.
    contextIcon->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) { contextMenuHandler(e); });
    contextIcon->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) { contextMenuHandler(e); });
    options->Add(contextIcon);

    auto* lists = new wxBoxSizer(wxHORIZONTAL);
    sourceList = new SourceWrapperList(graphFrame, this);
    sourceList->SetMinSize(wxSize(270, -1));
    targetList = new TargetWrapperList(graphFrame, this);
    targetList->SetMinSize(wxSize(270, -1));
    lists->Add(sourceList, sourceList->getWidthProportion(), wxEXPAND);
    lists->Add(targetList, targetList->getWidthProportion(), wxEXPAND | wxLEFT, 10);
    main->Add(lists, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizer(main);

    // The boxes pass on only the edits they accept; a refused keystroke does not get here.
    Bind(wxEVT_TEXT, &GraphControlPanel::OnBoxText, this);
    // Runs once the edits have paused. The cache goes first, since results computed from the old
    // inputs would otherwise still be there for the redraw. Binding by timer id keeps other timers
    // of this panel out of this handler.
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        this->graphFrame->clearCache(service::GraphCacheCleanupReason::inputChanged);
        this->graphFrame->draw();
    }, inputTimer.GetId());
    setVectorDefaults();
}

// Needs both pickers to exist, so the constructor calls it last. updateControls calls it too,
// which means that vector values set by the user do not outlive that call.
void GraphControlPanel::setVectorDefaults() {
    srcVector->SetValue(90, 0);
    tgtVector->SetValue(90, 1);
}

// Resets the panel for the frame's current view. Stored values are dropped first, so the new
// fields start from the graph's defaults, and the axis lists must be filled before updateInputs,
// which reads the selected axes. With layout set, Freeze and Thaw bracket the work to avoid
// flicker; a return added in between would leave the panel frozen.
void GraphControlPanel::updateControls(bool layout) {
    if (layout) Freeze();
    storedRanges_.clear();
    storedConsts_.clear();
    refreshAxeLabels();
    setVectorDefaults();
    FitGraph* graph = graphFrame->getView();
    const auto srcDef = graph->srcVectorDef(), tgtDef = graph->tgtVectorDef();
    srcVector->Show(srcDef.has_value());
    srcVectorLabel->Show(srcDef.has_value());
    if (srcDef) srcVectorLabel->SetLabel(wxString::FromUTF8(srcDef->label));
    tgtVector->Show(tgtDef.has_value());
    tgtVectorLabel->Show(tgtDef.has_value());
    if (tgtDef) tgtVectorLabel->SetLabel(wxString::FromUTF8(tgtDef->label));
    refreshColumns();
    targetList->Show(graph->hasTargets());
    updateInputs(false);
    // The icon appears when there is a menu to open for this graph, looked up with the same
    // context that contextMenuHandler uses.
    contextIcon->Show(gui::ContextMenu::hasMenu(this, gui::MenuObject(), {}, {gui::ContextPair(graph->internalName())}));
    if (layout) {
        graphFrame->Layout();
        graphFrame->UpdateWindowSize();
        Thaw();
    }
}

// Restoring goes by position, not by definition: the old index is applied to the new list even if
// another entry now stands there.
void GraphControlPanel::refreshAxeLabels(bool restoreSelection) {
    FitGraph* graph = graphFrame->getView();
    // GetSelection gives -1 when nothing is selected; max turns that into the first entry.
    const int ySel = restoreSelection ? std::max(0, ySelection->GetSelection()) : 0;
    const int xSel = restoreSelection ? std::max(0, xSelection->GetSelection()) : 0;
    // Hidden definitions are listed with the window's hidden graphs only; the choice is enabled
    // when the graph has more than one definition, hidden ones counted.
    auto fill = [this](wxChoice* choice, const auto& all, auto& kept, int selection) {
        // kept mirrors the rows of the choice one to one, which lets yType and xType use the
        // selected row as an index. Both must be cleared and extended together.
        kept.clear();
        choice->Clear();
        for (const auto& d : all)
            if (!d.hidden || graphFrame->includeHidden) {
                kept.push_back(d);
                choice->Append(wxString::FromUTF8(formatLabel(d.selectorLabel(), d.unit)));
            }
        choice->Enable(all.size() > 1);
        // An index past the end is pulled back to the last row: selection 3 with two rows kept
        // gives row 1. SetSelection sends no event, so OnAxisChange does not run from here and the
        // caller has to rebuild the inputs itself.
        if (!kept.empty()) choice->SetSelection(std::min<int>(selection, static_cast<int>(kept.size()) - 1));
    };
    fill(ySelection, graph->yDefs(), yDefs_, ySel);
    fill(xSelection, graph->xDefs(), xDefs_, xSel);
}

// Extra columns can change how much width each list wants, so the sizer proportions are updated
// after them. The lists sit in a nested sizer, hence the recursive GetItem.
void GraphControlPanel::refreshColumns() {
    FitGraph* graph = graphFrame->getView();
    sourceList->refreshExtraColumns(graph->srcExtraCols());
    targetList->refreshExtraColumns(graph->tgtExtraCols());
    if (auto* item = GetSizer()->GetItem(sourceList, true)) item->SetProportion(sourceList->getWidthProportion());
    if (auto* item = GetSizer()->GetItem(targetList, true)) item->SetProportion(targetList->getWidthProportion());
    Layout();
}

// Null when no row is selected. The pointer leads into yDefs_, so it must not be kept across
// refreshAxeLabels, which refills that vector.
const YDef* GraphControlPanel::yType() const {
    const int sel = ySelection->GetSelection();
    return sel >= 0 && sel < static_cast<int>(yDefs_.size()) ? &yDefs_[static_cast<std::size_t>(sel)] : nullptr;
}

const XDef* GraphControlPanel::xType() const {
    const int sel = xSelection->GetSelection();
    return sel >= 0 && sel < static_cast<int>(xDefs_.size()) ? &xDefs_[static_cast<std::size_t>(sel)] : nullptr;
}

bool GraphControlPanel::showLegend() const { return showLegendCb->GetValue(); }
bool GraphControlPanel::showY0() const { return showY0Cb->GetValue(); }
std::vector<SourceWrapper*> GraphControlPanel::sources() const { return sourceList->sources(); }
std::vector<TargetWrapper*> GraphControlPanel::targets() const { return targetList->targets(); }

// Returns the main input as a range and the others as single values. The main handle is left out
// of the second part, so one quantity is never given both as a range and as a constant.
std::pair<InputData, std::vector<InputData>> GraphControlPanel::getValues() const {
    InputData mainValue;
    if (mainInputBox) {
        mainValue.handle = mainInputBox->handle;
        mainValue.unit = mainInputBox->unit;
        // The cast relies on addInputField creating a FloatRangeBox for the main input and a
        // FloatBox for the others.
        mainValue.range = static_cast<gui::FloatRangeBox*>(mainInputBox->textBox)->GetValueRange();
    }
    std::vector<InputData> misc;
    auto add = [&](const std::string& handle, const Unit& unit, std::optional<double> value) {
        if (handle != mainValue.handle) misc.push_back({handle, unit, {}, value});
    };
    FitGraph* graph = graphFrame->getView();
    auto vector = [&](const std::optional<VectorDef>& def, const VectorPicker* picker) {
        if (!def) return;
        // The picker holds length as a fraction and the graph takes a percentage: 0.5 becomes 50.
        // A direction-only picker gives no length, because its length is then the main input.
        if (!picker->IsDirectionOnly()) add(def->lengthHandle, def->lengthUnit, picker->GetLength() * 100);
        add(def->angleHandle, def->angleUnit, picker->GetAngle());
    };
    vector(graph->srcVectorDef(), srcVector);
    vector(graph->tgtVectorDef(), tgtVector);
    for (const auto& box : inputBoxes)
        add(box.handle, box.unit, static_cast<gui::FloatBox*>(box.textBox)->GetValueFloat());
    // Checkboxes travel as 1.0 or 0.0 without a unit, so they fit the same store as the numeric
    // inputs.
    for (const auto& cb : inputCheckboxes) add(cb.handle, std::nullopt, cb.checkBox->GetValue() ? 1.0 : 0.0);
    return {mainValue, misc};
}

// Merges into the stored maps instead of replacing them: an input that is not shown now keeps its
// earlier value and gets it back when an axis change shows it again. The unit is part of the key,
// so one handle in two units keeps two values.
void GraphControlPanel::storeCurrentValues() {
    const auto [mainValue, misc] = getValues();
    if (mainInputBox) storedRanges_[{mainValue.handle, mainValue.unit}] = mainValue.range;
    for (const auto& v : misc) storedConsts_[{v.handle, v.unit}] = v.value;
}

// Replaces the input fields to suit the selected axes. Storing has to come first, as it reads the
// boxes that are destroyed next.
void GraphControlPanel::updateInputs(bool storeInputs) {
    if (storeInputs) storeCurrentValues();
    auto destroy = [](wxWindow* w) {
        if (w) w->Destroy();
    };
    if (mainInputBox) {
        destroy(mainInputBox->textBox);
        destroy(mainInputBox->icon);
        destroy(mainInputBox->label);
    }
    for (auto& box : inputBoxes) {
        destroy(box.textBox);
        destroy(box.icon);
        destroy(box.label);
    }
    for (auto& cb : inputCheckboxes) destroy(cb.checkBox);
    // Destroyed windows detach themselves from their sizers, so what is left to remove here is the
    // row sizers.
    inputsSizer_->Clear(true);
    // These records hold pointers to the windows just destroyed, and OnBoxText and getValues use
    // them, so they must go in the same pass.
    mainInputBox.reset();
    inputBoxes.clear();
    inputCheckboxes.clear();

    FitGraph* graph = graphFrame->getView();
    const XDef* x = xType();
    if (!x) return;
    // Collects the handles already served. Vectors come first, then the main input, then the rest,
    // and the later loops skip a handle found here. The main input is added without that check, so
    // a vector length used as the X axis still gets its range box.
    std::vector<std::string> handles;
    if (auto def = graph->srcVectorDef()) handleVector(srcVector, *def, handles, x->mainInput.first);
    if (auto def = graph->tgtVectorDef()) handleVector(tgtVector, *def, handles, x->mainInput.first);
    const auto inputs = graph->inputMap();
    if (auto it = inputs.find(x->mainInput); it != inputs.end()) addInputField(it->second, handles, true);
    for (const auto& input : graph->inputs())
        if (std::find(handles.begin(), handles.end(), input.handle) == handles.end())
            addInputField(input, handles, false);
    for (const auto& cb : graph->checkboxes())
        if (std::find(handles.begin(), handles.end(), cb.handle) == handles.end()) addInputCheckbox(cb, handles);
}

// Claims both handles for the picker and puts back stored values; a missing or empty one leaves
// the picker as it is.
void GraphControlPanel::handleVector(VectorPicker* picker, const VectorDef& def, std::vector<std::string>& handles,
                                     const std::string& mainHandle) {
    handles.push_back(def.lengthHandle);
    handles.push_back(def.angleHandle);
    // Undoes the scaling in getValues: a stored 50 sets the length to 0.5.
    if (auto it = storedConsts_.find({def.lengthHandle, def.lengthUnit}); it != storedConsts_.end() && it->second)
        picker->SetLength(*it->second / 100);
    if (auto it = storedConsts_.find({def.angleHandle, def.angleUnit}); it != storedConsts_.end() && it->second)
        picker->SetAngle(*it->second);
    // Set on each rebuild, true or false, so the picker regains its length once another quantity
    // becomes the X axis.
    picker->SetDirectionOnly(def.lengthHandle == mainHandle);
}

void GraphControlPanel::addInputField(const Input& input, std::vector<std::string>& handles, bool mainInput) {
    const XDef* x = xType();
    const YDef* y = yType();
    if (!x || !y || !conditionsMatch(input.conditions, x->key(), y->key())) return;
    // Recorded after the conditions have passed, so a rejected input does not block a later one
    // with the same handle.
    handles.push_back(input.handle);
    const wxString tooltip =
        wxString::FromUTF8((mainInput ? input.mainTooltip : input.secondaryTooltip).value_or(std::string()));
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    InputBox box{input.handle, input.unit};
    if (mainInput) {
        auto it = storedRanges_.find(input.key());
        const Range range = it != storedRanges_.end() ? it->second : input.defaultRange;
        box.textBox = new gui::FloatRangeBox(this, {range.first, range.second});
    } else {
        // A stored entry wins even when it holds no value, so a box stored as empty comes back
        // empty and not with the default.
        auto it = storedConsts_.find(input.key());
        const std::optional<double> value = it != storedConsts_.end() ? it->second : input.defaultValue;
        box.textBox = new gui::FloatBox(this, value);
    }
    box.textBox->SetToolTip(tooltip);
    row->Add(box.textBox, 0, wxRIGHT, 5);
    if (input.iconID) {
        const wxBitmap bmp = gui::BitmapLoader::getBitmap(*input.iconID, "icons");
        // Without a usable bitmap the row has no icon; the cleanup in updateInputs accepts a null
        // pointer for it.
        if (bmp.IsOk()) {
            box.icon = new wxStaticBitmap(this, wxID_ANY, bmp);
            box.icon->SetToolTip(tooltip);
            row->Add(box.icon, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 3);
        }
    }
    box.label = new wxStaticText(this, wxID_ANY, wxString::FromUTF8(formatLabel(input.label, input.unit)));
    box.label->SetToolTip(tooltip);
    row->Add(box.label, 0, wxALIGN_CENTER_VERTICAL);
    inputsSizer_->Add(row, 0, wxEXPAND | wxBOTTOM, 5);
    if (mainInput) mainInputBox = box;
    else inputBoxes.push_back(box);
}

void GraphControlPanel::addInputCheckbox(const InputCheckbox& checkbox, std::vector<std::string>& handles) {
    const XDef* x = xType();
    const YDef* y = yType();
    if (!x || !y || !conditionsMatch(checkbox.conditions, x->key(), y->key())) return;
    handles.push_back(checkbox.handle);
    auto* cb = new wxCheckBox(this, wxID_ANY, wxString::FromUTF8(checkbox.label));
    auto it = storedConsts_.find({checkbox.handle, std::nullopt});
    // Here an empty stored value falls back to the default, unlike in the number boxes.
    cb->SetValue(it != storedConsts_.end() && it->second ? *it->second != 0 : checkbox.defaultValue);
    cb->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& e) { OnNonMainInputChanged(e); });
    inputsSizer_->Add(cb, 0, wxBOTTOM, 5);
    inputCheckboxes.push_back({checkbox.handle, cb});
}

// The choice already shows the new axis at this point, but storing still works because it reads
// the old boxes and picker modes, not the axis. The mark is dropped as its position belongs to the
// old X axis, and drawing comes last so it sees the new fields.
void GraphControlPanel::OnAxisChange(wxCommandEvent&) {
    updateInputs(true);
    graphFrame->resetXMark();
    graphFrame->Layout();
    graphFrame->UpdateWindowSize();
    graphFrame->draw();
}

// Stopping first makes a burst of edits cost one redraw: with a delay of 250 ms, edits at 0, 100
// and 200 ms lead to a single redraw at about 450 ms. A numeric setting replaces the 250.
void GraphControlPanel::restartInputTimer() {
    inputTimer.Stop();
    int delay = 250;
    const auto value = service::Fit::getInstance().serviceFittingOptions()->get("marketSearchDelay");
    if (value.is_number()) delay = value.get<int>();
    inputTimer.StartOnce(delay);
}

// Text events rise from child windows to this panel, so the sender is compared with the known
// boxes. Events from other controls are skipped to let further handlers have them.
void GraphControlPanel::OnBoxText(wxCommandEvent& event) {
    wxObject* box = event.GetEventObject();
    if (mainInputBox && box == mainInputBox->textBox) OnMainInputChanged(event);
    else if (std::any_of(inputBoxes.begin(), inputBoxes.end(), [&](const InputBox& b) { return b.textBox == box; }))
        OnNonMainInputChanged(event);
    else event.Skip();
}

// The main input sets the plotted range, so the X mark is removed at once, before the delayed
// redraw.
void GraphControlPanel::OnMainInputChanged(wxCommandEvent&) {
    graphFrame->resetXMark();
    restartInputTimer();
}

// Serves two event types, hence the plain wxEvent. PopupMenu returns after the menu has closed, so
// the unique_ptr keeps the menu alive long enough and then frees it.
void GraphControlPanel::contextMenuHandler(wxEvent& event) {
    const std::string context = graphFrame->getView()->internalName();
    std::unique_ptr<wxMenu> menu(gui::ContextMenu::getMenu(this, gui::MenuObject(), {}, {gui::ContextPair(context)}));
    if (menu) PopupMenu(menu.get());
    event.Skip();
}

// Unlike a change of the main input, this leaves the X mark in place, so the redraw can show the
// new values at the same X.
void GraphControlPanel::OnNonMainInputChanged(wxEvent&) { restartInputTimer(); }

}  // namespace altrix::graphs
