#pragma once
// The dialog "Select a format" that copies the active fit to the clipboard in a chosen format,
// with option boxes per format, remembering the choice in the export settings.

#include "service/copyFormats.h"

#include <wx/dialog.h>

#include <map>
#include <memory>
#include <utility>

class wxBusyInfo;
class wxCheckBox;
class wxRadioButton;

namespace altrix::gui {

class MainFrame;

class CopySelectDialog : public wxDialog {
public:
    explicit CopySelectDialog(MainFrame* mainFrame);
    ~CopySelectDialog() override;
    int GetSelected() const { return copyFormat; }
    service::copyformat::Options GetOptions() const;
    // OK: stores the choice, copies (now or once the prices are known), and keeps the dialog
    // open until the copy is done.
    bool Validate() override;

    int copyFormat = service::copyformat::Eft;
    std::map<int, wxRadioButton*> radios;
    std::map<std::pair<int, int>, wxCheckBox*> boxes;

private:
    void enableBoxes();
    void copied(const std::string& text);
    MainFrame* mainFrame_;
    std::unique_ptr<wxBusyInfo> busy_;
};

// Fit > To Clipboard (Select Format): runs the dialog while a fit is open.
void exportToClipboardWithDialog(MainFrame& frame);

}  // namespace altrix::gui
