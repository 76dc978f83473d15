/*
 * Declares the panel through which a graph's inputs, sources and targets are chosen. GraphFrame
 * creates it, calls updateControls() when a graph is selected, and uses the two lists directly to
 * pass on fit and profile events. What the user has entered is read back through getValues(),
 * xType(), yType(), sources() and targets().
 */
#pragma once
// The lower half of the graph window: the axis choices, the display options, the input fields
// and checkboxes of the chosen axes, the two velocity pickers and the lists of sources and
// targets.

#include "graphs/data/base/defs.h"

#include <wx/panel.h>
#include <wx/timer.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class wxBoxSizer;
class wxCheckBox;
class wxChoice;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace altrix::graphs {

class GraphFrame;
class SourceWrapper;
class SourceWrapperList;
class TargetWrapper;
class TargetWrapperList;
class VectorPicker;

class GraphControlPanel : public wxPanel {
public:
    struct InputBox {
        std::string handle;
        Unit unit;
        // A gui::FloatRangeBox for the main input, a gui::FloatBox otherwise.
        wxTextCtrl* textBox = nullptr;
        wxWindow* icon = nullptr;
        wxStaticText* label = nullptr;
    };
    struct CheckBox {
        std::string handle;
        wxCheckBox* checkBox = nullptr;
    };

    // GraphFrame creates the panel before it adds any graph, so graphFrame->getView() still
    // returns null while this constructor runs.
    GraphControlPanel(GraphFrame* graphFrame, wxWindow* parent);

    // The frame passes false for the first fill, since it sets its own sizer and lays everything
    // out afterwards; a graph switch passes true.
    void updateControls(bool layout = true);
    void refreshAxeLabels(bool restoreSelection = false);
    void refreshColumns();
    std::pair<InputData, std::vector<InputData>> getValues() const;
    bool showLegend() const;
    bool showY0() const;
    const YDef* yType() const;
    const XDef* xType() const;
    std::vector<SourceWrapper*> sources() const;
    std::vector<TargetWrapper*> targets() const;
    static std::string formatLabel(const std::string& label, const Unit& unit);

    GraphFrame* graphFrame;
    // The frame's event handlers use both lists without a null check, so they must exist before
    // the frame binds its events.
    SourceWrapperList* sourceList = nullptr;
    TargetWrapperList* targetList = nullptr;
    wxChoice* ySelection = nullptr;
    wxChoice* xSelection = nullptr;
    wxCheckBox* showLegendCb = nullptr;
    wxCheckBox* showY0Cb = nullptr;
    VectorPicker* srcVector = nullptr;
    VectorPicker* tgtVector = nullptr;
    wxStaticText* srcVectorLabel = nullptr;
    wxStaticText* tgtVectorLabel = nullptr;
    // "☰": the graph's option menu; shown only when some item of it displays.
    wxStaticText* contextIcon = nullptr;
    std::optional<InputBox> mainInputBox;
    std::vector<InputBox> inputBoxes;
    std::vector<CheckBox> inputCheckboxes;
    // Public because GraphFrame::OnClose stops it along with its own timer.
    wxTimer inputTimer;

private:
    void updateInputs(bool storeInputs = true);
    void storeCurrentValues();
    void addInputField(const Input& input, std::vector<std::string>& handles, bool mainInput);
    void addInputCheckbox(const InputCheckbox& checkbox, std::vector<std::string>& handles);
    void handleVector(VectorPicker* picker, const VectorDef& def, std::vector<std::string>& handles,
                      const std::string& mainHandle);
    void setVectorDefaults();
    void OnAxisChange(wxCommandEvent&);
    void OnBoxText(wxCommandEvent& event);
    void OnMainInputChanged(wxCommandEvent&);
    void OnNonMainInputChanged(wxEvent&);
    void restartInputTimer();
    void contextMenuHandler(wxEvent& event);

    wxBoxSizer* inputsSizer_ = nullptr;
    std::vector<YDef> yDefs_;
    std::vector<XDef> xDefs_;
    std::map<HandleUnit, Range> storedRanges_;
    // A missing key and a key stored with an empty optional are different states, so a lookup has
    // to check both.
    std::map<HandleUnit, std::optional<double>> storedConsts_;
};

}  // namespace altrix::graphs
