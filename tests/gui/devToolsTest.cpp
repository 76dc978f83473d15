// The developers' window: the command listing, the fit test worker stopping at once, and the
// window itself.
#include "gui/devTools.h"
#include "gui/fitCommands/command.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "tests/gui/mainWindowFixture.h"

#include <gtest/gtest.h>
#include <wx/weakref.h>
#include <wx/wx.h>

using namespace altrix;
using namespace altrix::gui;
using namespace std::chrono_literals;

namespace {

class Named : public fitCommands::Command {
public:
    explicit Named(std::string name) : Command(std::move(name)) {}
    bool Do() override { return true; }
    bool Undo() override { return true; }
};

class DevToolsWindow : public test::MainWindowFixture {};

}  // namespace

TEST(DevToolsListing, MarksTheCurrentCommand) {
    fitCommands::CommandProcessor processor;
    EXPECT_EQ(commandListing(processor), "====================\n");
    processor.Submit(std::make_unique<Named>("Add Module"));
    processor.Submit(std::make_unique<Named>("Remove Module"));
    processor.Undo();
    // Each command's name, a blank and what the command is.
    EXPECT_EQ(commandListing(processor),
              "====================\n==> Add Module (anonymous namespace)::Named\nRemove Module (anonymous namespace)::Named\n");
}

TEST_F(DevToolsWindow, OpensOnceAndItsFitTestStopsWithoutPosting) {
    DevTools* tools = DevTools::openOne(frame);
    ASSERT_NE(tools, nullptr);
    EXPECT_EQ(tools->GetTitle(), "Development Tools");
    EXPECT_EQ(tools->GetSize(), wxSize(400, 320));
    EXPECT_EQ(DevTools::openOne(frame), tools) << "one at a time";

    int selections = 0;
    auto count = [&](FitSelected& e) {
        ++selections;
        e.Skip(false);
    };
    frame->Bind(FIT_SELECTED, count);
    // Posts one selection per fit, a pause apart.
    {
        FitTestThread quick({-1, -2}, 10ms);
        ASSERT_TRUE(test::pumpUntil([&] { return selections == 2; })) << selections;
    }
    // Stopped during its wait: it ends at once and posts nothing.
    selections = 0;
    FitTestThread slow({-1, -2}, 10s);
    slow.stop();
    ASSERT_TRUE(test::pumpUntil([&] { return !slow.running(); }));
    test::settle();
    EXPECT_EQ(selections, 0);
    frame->Unbind(FIT_SELECTED, count);
    wxWeakRef<DevTools> closing(tools);
    tools->Close(true);
    EXPECT_TRUE(test::pumpUntil([&] { return !closing; })) << "the window was not deleted";
}
