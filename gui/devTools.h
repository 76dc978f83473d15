#pragma once
// The developers' window of debug mode: loads every saved fit one after the other, and prints
// the active fit's command history. Nothing here reads memory at an address that was typed in.

#include "gui/auxWindow.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace altrix {
class Worker;
}
namespace altrix::fitCommands {
class CommandProcessor;
}

namespace altrix::gui {

// Posts a fit selection to the main window for each fit in turn, `pause` apart; posts nothing
// once stopped.
class FitTestThread {
public:
    FitTestThread(std::vector<int> fitIDs, std::chrono::milliseconds pause = std::chrono::seconds(1));
    ~FitTestThread();
    void stop();
    bool running() const;

private:
    std::shared_ptr<Worker> worker_;
};

// The history as "Command Print" writes it: a line of 20 "=", then one line per command, oldest
// first (its name, a blank and its description), the current one marked "==> ".
std::string commandListing(const fitCommands::CommandProcessor& processor);

class DevTools : public AuxiliaryFrame<DevTools> {
public:
    explicit DevTools(wxWindow* parent);
    ~DevTools() override;
    void testFits();
    void printCommands();
    std::unique_ptr<FitTestThread> fitTestThread;
};

// Help > Open Widgets Inspect tool: the window tree under the pointer (or of the main window),
// with each window's class, name, label, position and size, on standard output.
std::string describeWindowTree(wxWindow* root);

}  // namespace altrix::gui
