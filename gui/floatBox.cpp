/*
 * Filters typing by letting the edit happen first and then judging the whole resulting text. Each
 * box keeps the last accepted text in storedValue_; its text handler either moves that copy
 * forward or puts it back through refuse. ChangeValue overwrites the copy too, so text set by the
 * program becomes the new fallback without passing the typing filter. The optional validator of
 * FloatBox only colours the text and never blocks it.
 */
#include "gui/floatBox.h"

#include <wx/settings.h>

namespace altrix::gui {
namespace {

wxSize boxSize(const wxSize& size) {
#ifdef __WXMAC__
    if (size == wxDefaultSize) return wxSize(97, 26);
#endif
    return size;
}

// Undoes a refused keystroke: the stored text comes back without a change event, the caret
// where it was before the keystroke.
void refuse(wxTextCtrl& box, const wxString& stored) {
    // Typing x after the 1 of "12" gives "1x2" with the caret at 2: grown is 1, so the caret
    // returns to 1. A refused deletion makes grown negative and moves the caret right.
    const long grown = static_cast<long>(box.GetValue().length()) - static_cast<long>(stored.length());
    const long at = std::max(0L, box.GetInsertionPoint() - grown);
    // The qualified call skips the boxes' own override, which would store and recolour again.
    box.wxTextCtrl::ChangeValue(stored);
    box.SetInsertionPoint(std::min(at, static_cast<long>(stored.length())));
}

}  // namespace

FloatBox::FloatBox(wxWindow* parent, std::optional<double> value, wxWindowID id, long style,
                   std::shared_ptr<InputValidator> validator, const wxPoint& pos, const wxSize& size)
    : wxTextCtrl(parent, id, wxEmptyString, pos, boxSize(size), style), validator_(std::move(validator)) {
    ChangeValueFloat(value);
    Bind(wxEVT_TEXT, &FloatBox::OnText, this);
}

void FloatBox::ChangeValue(const wxString& value) {
    storedValue_ = value;
    wxTextCtrl::ChangeValue(value);
    updateColor();
}

bool FloatBox::isValid() const { return !validator_ || validator_->validate(GetValue().utf8_string()); }

std::optional<std::string> FloatBox::getInvalidationReason() const {
    if (!validator_) return std::nullopt;
    return validator_->getReason(GetValue().utf8_string());
}

void FloatBox::updateColor() {
    SetForegroundColour(isValid() ? wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT) : *wxRED);
}

void FloatBox::OnText(wxCommandEvent& event) {
    const wxString text = GetValue();
    if (text == storedValue_) {
        event.Skip();
        return;
    }
    if (acceptsNumberText(text.utf8_string())) {
        storedValue_ = text;
        updateColor();
        event.Skip();
        return;
    }
    refuse(*this, storedValue_);
}

FloatRangeBox::FloatRangeBox(wxWindow* parent, const std::vector<std::optional<double>>& value, wxWindowID id,
                             long style, const wxPoint& pos, const wxSize& size)
    : wxTextCtrl(parent, id, wxEmptyString, pos, boxSize(size), style) {
    ChangeValue(wxString::FromUTF8(rangeToStr(value)));
    Bind(wxEVT_TEXT, &FloatRangeBox::OnText, this);
}

void FloatRangeBox::ChangeValue(const wxString& value) {
    storedValue_ = value;
    wxTextCtrl::ChangeValue(value);
}

void FloatRangeBox::OnText(wxCommandEvent& event) {
    const wxString text = GetValue();
    // The stored text passes even if the filter would refuse it, as ChangeValue may have set it.
    if (text == storedValue_ || acceptsRangeText(text.utf8_string())) {
        storedValue_ = text;
        event.Skip();
        return;
    }
    refuse(*this, storedValue_);
}

}  // namespace altrix::gui
