#include "gui/orderlyClose.h"

#include "gui/mainFrame.h"
#include "startup.h"
#include "utils/logging.h"

#include <spdlog/sinks/sink.h>
#include <spdlog/spdlog.h>
#include <wx/dialog.h>
#include <wx/timer.h>
#include <wx/wx.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace altrix::gui {
namespace {

auto orderlyCloseLog() { return logging::get("gui.orderlyClose"); }

// A dialog that cannot be ended (the toolkit's native message box runs a loop of its own)
// holds the closing up at most this long.
constexpr int kStuckCloseMs = 5000;

void flushLog() {
    if (auto setup = logging::bound(); setup && setup->top) setup->top->flush();
}

// The last steps of `run` when the event loop cannot end: what Quit stores is stored, the
// workers stop and the data layer closes; the toolkit is left as it is.
[[noreturn]] void endNow() {
    shutDown();
    orderlyCloseLog()->info("altrix ended");
    flushLog();
    std::fflush(nullptr);
    ::_exit(0);
}

void onSignal(int signal) {
    orderlyCloseLog()->info("Closing on signal {} ({})", signal, ::strsignal(signal));
    closeInOrder();
}

// ---- the lost display

using XIOErrorHandler = int (*)(void* display);
std::atomic<bool> displayLost{false};

int onDisplayLost(void*) {
    // The connection is gone: nothing here may ask the display. Storing asks it by mistake at
    // worst, which brings this handler back: the second time only the workers are stopped.
    if (displayLost.exchange(true)) endNow();
    orderlyCloseLog()->warn("The connection to the display is lost: storing the session and ending");
    try {
        if (MainFrame* frame = MainFrame::getInstanceIfAny()) frame->storeSession(true);
    } catch (const std::exception& e) {
        orderlyCloseLog()->error("Storing the session without a display failed: {}", e.what());
    }
    endNow();
}

// The X library's handler for a broken connection, when the program runs on X (the toolkit's
// own ends the process at once, storing nothing).
void installDisplayLossHandler() {
    using Setter = XIOErrorHandler (*)(XIOErrorHandler);
    auto setter = reinterpret_cast<Setter>(::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
    if (setter) setter(&onDisplayLost);
}

}  // namespace

void closeInOrder() {
    static bool closing = false;
    if (closing) return;
    closing = true;
    // Dialogs the program runs itself end at once; their loops then return.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (frame && !frame->IsBeingDeleted())
        frame->Close(true);
    else
        wxTheApp->ExitMainLoop();
    // The loop that cannot end (a native dialog) still runs timers.
    auto* stuck = new wxTimer();
    stuck->Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        orderlyCloseLog()->warn("A dialog kept the program from closing; ending it");
        endNow();
    });
    stuck->StartOnce(kStuckCloseMs);
}

void installOrderlyClose() {
    for (const int signal : {SIGTERM, SIGHUP}) wxTheApp->SetSignalHandler(signal, &onSignal);
    installDisplayLossHandler();
}

}  // namespace altrix::gui
