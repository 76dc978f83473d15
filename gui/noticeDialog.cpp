/*
 * Fits a message to the screen just before the dialog appears. Show takes the limit from
 * lineWidth, has wrapToWidth break each static text by its measured pixel width, and then lays the
 * dialog out again. The wrapping sees the font only through widthOf, so it needs no window.
 */
#include "gui/noticeDialog.h"

#include <wx/display.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>

namespace altrix::gui {

namespace {

// The longest start of `word` (one character at least) that fits in `width`, ended after its
// last "/" when that lies in the second half of it.
std::size_t fittingStart(const wxString& word, int width, const std::function<int(const wxString&)>& widthOf) {
    // Binary search that needs a word of two or more characters that is too wide as a whole. With
    // ten characters of which four fit, tooLong drops to 5, then fits rises to 3 and 4. The result
    // is always shorter than the word.
    std::size_t fits = 1, tooLong = word.length();
    while (tooLong - fits > 1) {
        const std::size_t middle = (fits + tooLong) / 2;
        (widthOf(word.Left(middle)) <= width ? fits : tooLong) = middle;
    }
    const std::size_t slash = word.Left(fits).rfind('/');
    // With 10 characters fitting, a last slash at index 6 cuts after 7; one at index 2 is too
    // early, and all 10 are kept.
    return slash != wxString::npos && slash + 1 >= fits / 2 && slash + 1 < fits ? slash + 1 : fits;
}

}  // namespace

wxArrayString wrapToWidth(const wxString& text, int width, const std::function<int(const wxString&)>& widthOf) {
    // The '\0' turns off wxSplit's escape character, so the backslashes of a path survive.
    const wxArrayString words = wxSplit(text, ' ', '\0');
    wxArrayString lines;
    wxString line;
    for (std::size_t i = 0; i < words.size(); ++i) {
        wxString word = words[i];
        if (i > 0) {
            if (widthOf(line + ' ' + word) <= width) {
                line += ' ' + word;
                continue;
            }
            lines.push_back(line);
        }
        // Each cut takes at least one character, so this ends. Counting characters with width 5,
        // "ab cdefghij k" gives "ab", "cdefg" and "hij k": the rest of a broken word still takes
        // the words after it.
        while (word.length() > 1 && widthOf(word) > width) {
            const std::size_t cut = fittingStart(word, width, widthOf);
            lines.push_back(word.Left(cut));
            word = word.Mid(cut);
        }
        line = word;
    }
    lines.push_back(line);
    return lines;
}

NoticeDialog::NoticeDialog(wxWindow* parent, const std::string& message, const wxString& caption, long style)
    : wxGenericMessageDialog(parent, wxString::FromUTF8(message), caption, style) {}

int NoticeDialog::lineWidth() const {
    const wxWindow* near = GetParent() ? GetParent() : this;
    const int index = wxDisplay::GetFromWindow(near);
    const int display = wxDisplay(index == wxNOT_FOUND ? 0u : static_cast<unsigned>(index)).GetClientArea().width;
    // Without DPI scaling, a display 1000 wide gives 500 and one 1920 wide gives 600.
    return std::max(FromDIP(200), std::min(FromDIP(600), display / 2));
}

bool NoticeDialog::Show(bool show) {
    if (show && GetSizer()) {
        const int width = lineWidth();
        for (wxWindow* child : GetChildren())
            if (auto* line = dynamic_cast<wxStaticText*>(child)) {
                // GetLabelText and SetLabelText go together: the first removes the mnemonic markup
                // and the second escapes it, so an "&" in the message stays visible.
                const auto lines = wrapToWidth(line->GetLabelText(), width,
                                               [line](const wxString& part) { return line->GetTextExtent(part).x; });
                line->SetLabelText(wxJoin(lines, '\n', '\0'));
            }
        // The new line breaks change the size the text needs, so the dialog is refitted first and
        // centred by its final size.
        GetSizer()->SetSizeHints(this);
        Centre(wxBOTH | wxCENTER_FRAME);
    }
    return wxGenericMessageDialog::Show(show);
}

}  // namespace altrix::gui
