#pragma once
// A player at the toolkit's native file dialog: the path of a file typed into its location
// field, then Return.

#include "tests/gui/nativeToolkit.h"

#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>

namespace altrix::test {

// The file dialog is the native toolkit's own window: whether it has the keys, and the text of
// its field that has them (none when no text field has them), are asked of the native toolkit.
struct NativeFileDialog {
    NativeFileDialog() {
        test::native::load(active, "gtk_window_is_active");
        test::native::load(focusOf, "gtk_window_get_focus");
        test::native::load(entryType, "gtk_entry_get_type");
        test::native::load(isA, "g_type_check_instance_is_a");
        test::native::load(textOf, "gtk_entry_get_text");
    }
    bool available() const { return active && focusOf && entryType && isA && textOf; }
    bool hasKeys(wxDialog& dialog) const { return active(dialog.GetHandle()) != 0; }
    std::optional<std::string> fieldText(wxDialog& dialog) const {
        void* focus = focusOf(dialog.GetHandle());
        if (!focus || !isA(focus, entryType())) return std::nullopt;
        return test::native::text(textOf(focus));
    }
    int (*active)(void*) = nullptr;
    void* (*focusOf)(void*) = nullptr;
    unsigned long (*entryType)() = nullptr;
    int (*isA)(void*, unsigned long) = nullptr;
    const char* (*textOf)(void*) = nullptr;
};

// The file dialog shown now (it is none of the toolkit's listed top-level windows).
struct ShownFileDialog : wxModalDialogHook {
    ShownFileDialog() { Register(); }
    ~ShownFileDialog() override { Unregister(); }
    int Enter(wxDialog* shown) override {
        if (auto* file = dynamic_cast<wxFileDialog*>(shown)) dialog = file;
        return wxID_NONE;
    }
    void Exit(wxDialog* closed) override {
        if (closed == dialog) dialog = nullptr;
    }
    wxFileDialog* dialog = nullptr;
};

// Answers the file dialog, from a timer that runs inside the dialog's own loop, as a player
// who types the file's path: the dialog brought forward, Ctrl+L for the location field, the
// path typed over whatever it holds until the field shows it, then Return. Keys that were lost
// are pressed again; a dialog still open after `patience` is ended with Cancel.
class FilePathTyper : public wxTimer {
public:
    explicit FilePathTyper(std::string path, std::chrono::milliseconds patience = std::chrono::seconds(40))
        : path_(std::move(path)), patience_(patience) {
        Start(200);
    }
    ~FilePathTyper() override { Stop(); }
    bool dialogOpen() const { return shown_.dialog != nullptr; }
    void Notify() override {
        wxFileDialog* dialog = shown_.dialog;
        if (!dialog) return;
        if (!opened) {
            began_ = std::chrono::steady_clock::now();
            folderAtOpen = dialog->GetDirectory().utf8_string();
        }
        opened = true;
        if (std::chrono::steady_clock::now() - began_ > patience_) {
            gaveUp = true;
            dialog->EndModal(wxID_CANCEL);
            return;
        }
        // The toolkit's own activity flag is never set for the native dialog.
        if (!native_.hasKeys(*dialog)) {
            dialog->Raise();
            return;
        }
        wxUIActionSimulator sim;
        const bool again = ticks_++ % 5 == 0;
        const auto field = native_.fieldText(*dialog);
        if (!field) {
            if (again) sim.Char('l', wxMOD_CONTROL);
        } else if (*field != path_) {
            if (again) {
                sim.Char('a', wxMOD_CONTROL);
                sim.Text(path_.c_str());
            }
        } else if (again) {
            sim.Char(WXK_RETURN);
        }
    }
    bool opened = false;
    bool gaveUp = false;
    // The folder the program gave the dialog, as it opened (empty: none).
    std::string folderAtOpen;

private:
    std::string path_;
    std::chrono::milliseconds patience_;
    std::chrono::steady_clock::time_point began_;
    int ticks_ = 0;
    NativeFileDialog native_;
    ShownFileDialog shown_;
};


}  // namespace altrix::test
