/*
 * Gives developers a window with two actions: stepping through the saved fits, and printing the
 * command history to standard output. The stepping runs on a worker that only queues selection
 * events, so the main window opens the fits on its own thread. A separate function turns a window
 * and its descendants into indented text.
 */
#include "gui/devTools.h"

#include "gui/fitCommands/command.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/saveddata/fit.h"
#include "utils/workers.h"

#include <wx/wx.h>

#include <iostream>
#include <thread>

namespace altrix::gui {

// The worker owns the ID list and captures no `this`, so it does not depend on this object's
// lifetime. The pause also comes before the first fit and is rounded up to whole steps of 20 ms:
// 50 ms takes three steps, at least 60 ms.
FitTestThread::FitTestThread(std::vector<int> fitIDs, std::chrono::milliseconds pause) {
    worker_ = startWorker("FitTestThread", [fitIDs = std::move(fitIDs), pause](std::stop_token stop) {
        for (int fitID : fitIDs) {
            // Waits in short steps so that a stop is heard at once.
            for (auto waited = std::chrono::milliseconds(0); waited < pause; waited += std::chrono::milliseconds(20)) {
                if (stop.stop_requested()) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            // Catches a stop asked for during the last sleep, or with a zero pause, where the
            // waiting loop never runs.
            if (stop.stop_requested()) return;
            // wxQueueEvent may be called from another thread and takes ownership of the event, so
            // nothing here deletes it.
            if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxQueueEvent(frame, new FitSelected(fitID));
        }
    });
}

FitTestThread::~FitTestThread() { stop(); }

// Only asks the worker to end. worker_ is kept, so running() can still tell whether it has
// finished.
void FitTestThread::stop() {
    if (worker_) worker_->requestStop();
}

bool FitTestThread::running() const { return worker_ && !worker_->finished(); }

std::string commandListing(const fitCommands::CommandProcessor& processor) {
    std::string out = std::string(20, '=') + "\n";
    const fitCommands::Command* current = processor.GetCurrentCommand();
    // The current command is found by address, not by name, so equal commands are not confused;
    // with no current command no line is marked.
    for (const auto& command : processor.GetCommands())
        out += (command.get() == current ? "==> " : "") + command->GetName() + " " + command->description() + "\n";
    return out;
}

DevTools::DevTools(wxWindow* parent)
    : AuxiliaryFrame<DevTools>(parent, wxID_ANY, "Development Tools", wxDefaultPosition,
#ifdef __WXGTK__
                               wxSize(400, 320),
#else
                               wxSize(400, 240),
#endif
                               0, wxASCII_STR(wxFrameNameStr), true) {
    SetMinSize(GetSize());
    auto* panel = new wxPanel(this);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    auto* testFitsButton = new wxButton(panel, wxID_ANY, "Test fits");
    auto* commandButton = new wxButton(panel, wxID_ANY, "Command Print");
    for (wxButton* button : {testFitsButton, commandButton}) sizer->Add(button, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    panel->SetSizer(sizer);
    testFitsButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { testFits(); });
    commandButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { printCommands(); });
    CentreOnParent();
}

DevTools::~DevTools() {
    if (fitTestThread) fitTestThread->stop();
}

void DevTools::testFits() {
    std::vector<int> ids;
    for (const auto& fit : morvast::db::getFitList())
        if (fit && fit->ID) ids.push_back(*fit->ID);
    // The old run is told to stop before the new one starts, or both would keep switching fits.
    // Selections it has already queued still arrive.
    if (fitTestThread) fitTestThread->stop();
    fitTestThread = std::make_unique<FitTestThread>(std::move(ids));
}

void DevTools::printCommands() {
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) std::cout << commandListing(frame->command()) << std::flush;
}

namespace {

// Writes a window before its children, two blanks deeper per level, so a grandchild of the root
// (depth 2) starts after four blanks. The window must not be null; describeWindowTree checks the
// root.
void describe(wxWindow* window, int depth, std::string& out) {
    const wxRect rect = window->GetRect();
    out += std::string(2 * static_cast<std::size_t>(depth), ' ') + wxString(window->GetClassInfo()->GetClassName()).utf8_string() +
           " name=" + window->GetName().utf8_string() + " label=" + window->GetLabel().utf8_string() + " at " +
           std::to_string(rect.x) + "," + std::to_string(rect.y) + " size " + std::to_string(rect.width) + "x" +
           std::to_string(rect.height) + (window->IsShown() ? "" : " hidden") + "\n";
    for (wxWindow* child : window->GetChildren()) describe(child, depth + 1, out);
}

}  // namespace

std::string describeWindowTree(wxWindow* root) {
    std::string out;
    if (root) describe(root, 0, out);
    return out;
}

}  // namespace altrix::gui
