#pragma once
// Text boxes for non-negative decimal numbers that refuse any keystroke that would not leave
// such a number; the twin box takes a number or a range of two numbers joined by "-".

#include "gui/utils/numberInput.h"

#include <wx/textctrl.h>

#include <memory>
#include <optional>

namespace altrix::gui {

class FloatBox : public wxTextCtrl {
public:
    FloatBox(wxWindow* parent, std::optional<double> value, wxWindowID id = wxID_ANY, long style = 0,
             std::shared_ptr<InputValidator> validator = nullptr, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);
    // Shows the text without a text-change event, then recolours.
    void ChangeValue(const wxString& value) override;
    void ChangeValueFloat(std::optional<double> value) { ChangeValue(wxString::FromUTF8(valToStr(value))); }
    std::optional<double> GetValueFloat() const { return strToFloat(GetValue().utf8_string()); }
    bool isValid() const;
    std::optional<std::string> getInvalidationReason() const;

private:
    void OnText(wxCommandEvent& event);
    void updateColor();
    std::shared_ptr<InputValidator> validator_;
    wxString storedValue_;
};

class FloatRangeBox : public wxTextCtrl {
public:
    FloatRangeBox(wxWindow* parent, const std::vector<std::optional<double>>& value, wxWindowID id = wxID_ANY,
                  long style = 0, const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    void ChangeValue(const wxString& value) override;
    std::pair<std::optional<double>, std::optional<double>> GetValueRange() const {
        return strToRange(GetValue().utf8_string());
    }

private:
    void OnText(wxCommandEvent& event);
    wxString storedValue_;
};

}  // namespace altrix::gui
