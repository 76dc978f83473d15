#pragma once
// Answers every message box as the player would with one answer, without showing it, and keeps
// what each box said: no modal box is left open in a test.

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <string>
#include <vector>

namespace altrix::test {

struct MessageBoxAnswers : wxModalDialogHook {
    explicit MessageBoxAnswers(int answerWith) : answer(answerWith) { Register(); }
    ~MessageBoxAnswers() override { Unregister(); }
    int Enter(wxDialog* dialog) override {
        auto* box = dynamic_cast<wxMessageDialog*>(dialog);
        if (!box) return wxID_NONE;
        messages.push_back(box->GetMessage().utf8_string());
        captions.push_back(box->GetTitle().utf8_string());
        return answer;
    }
    void Exit(wxDialog*) override {}
    int answer;
    std::vector<std::string> messages;
    std::vector<std::string> captions;
};

}  // namespace altrix::test
