#include "gui/orderlyClose.h"

#include "gui/errorHandler.h"
#include "gui/mainFrame.h"
#include "gui/noticeDialog.h"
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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// The end of the session has begun (read by workers too).
std::atomic<bool> ending{false};
std::vector<LongWork*> longWork;

// Asks the long work under way to stop; answers whether there was any.
bool cancelLongWork() {
    for (LongWork* work : std::vector<LongWork*>(longWork)) work->cancel();
    return !longWork.empty();
}

// The closing itself, once no long work's loop runs under it.
void closeWindows() {
    static bool closed = false;
    if (closed) return;
    closed = true;
    // Dialogs the program runs itself end at once; their loops then return.
    for (wxWindow* window : wxTopLevelWindows)
        if (auto* dialog = dynamic_cast<wxDialog*>(window); dialog && dialog->IsModal()) dialog->EndModal(wxID_CANCEL);
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (frame && !frame->IsBeingDeleted())
        frame->Close(true);
    else
        wxTheApp->ExitMainLoop();
    // The closed window goes, and the loop ends, when the loop next runs its idle work: a
    // signal arrives outside any event of the toolkit, which alone would ask for that work.
    wxWakeUpIdle();
    // The loop that cannot end (a native dialog) still runs timers.
    auto* stuck = new wxTimer();
    stuck->Bind(wxEVT_TIMER, [](wxTimerEvent&) {
        orderlyCloseLog()->warn("A dialog kept the program from closing; ending it");
        endNow();
    });
    stuck->StartOnce(kStuckCloseMs);
}

// The signals that close the program: SIGTERM and SIGHUP, and Ctrl+C in the terminal that
// started it, SIGINT, unless a shell started it in the background with SIGINT ignored (as it
// then goes on ignoring it). Asked once, before any handler of the program's own is installed.
const std::vector<int>& closingSignals() {
    static const std::vector<int> signals = [] {
        std::vector<int> taken{SIGTERM, SIGHUP};
        struct sigaction current {};
        if (::sigaction(SIGINT, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
            current.sa_handler == SIG_DFL)
            taken.push_back(SIGINT);
        return taken;
    }();
    return signals;
}

// A closing signal that arrived before the toolkit ran, or 0.
volatile sig_atomic_t noted = 0;

void noteSignal(int signal) { noted = signal; }

void onSignal(int signal) {
    orderlyCloseLog()->info("Closing on signal {} ({})", signal, ::strsignal(signal));
    closeInOrder();
}

// ---- the lost display

using XIOErrorHandler = int (*)(void* display);
std::atomic<bool> displayLost{false};

int onDisplayLost(void*) { endOnLostDisplay(); }

// The X library's handler for a broken connection, when the program runs on X (the toolkit's
// own ends the process at once, storing nothing).
void installDisplayLossHandler() {
    using Setter = XIOErrorHandler (*)(XIOErrorHandler);
    auto setter = reinterpret_cast<Setter>(::dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
    if (setter) setter(&onDisplayLost);
}

}  // namespace

void endOnLostDisplay() {
    // The connection is gone: nothing here may ask the display. Storing asks it by mistake at
    // worst, which brings this handler back: the second time only the workers are stopped.
    if (displayLost.exchange(true)) endNow();
    orderlyCloseLog()->warn("The connection to the display is lost: storing the session and ending");
    // Long work gives up first: an import then saves none of its fits, and what Quit stores
    // need not wait for it.
    cancelLongWork();
    ending = true;
    // A main window still being built holds nothing of the session yet, and is not read.
    try {
        if (MainFrame* frame = MainFrame::getInstanceIfAny(); frame && frame->built()) frame->storeSession(true);
    } catch (const std::exception& e) {
        orderlyCloseLog()->error("Storing the session without a display failed: {}", e.what());
    }
    endNow();
}

bool displayAnswers() {
    using Open = void* (*)(const char*);
    using Close = int (*)(void*);
    auto open = reinterpret_cast<Open>(::dlsym(RTLD_DEFAULT, "XOpenDisplay"));
    auto close = reinterpret_cast<Close>(::dlsym(RTLD_DEFAULT, "XCloseDisplay"));
    if (!open || !close) return false;
    void* display = open(nullptr);
    if (!display) return false;
    close(display);
    return true;
}

void closeInOrder() {
    static bool asked = false;
    if (asked) return;
    asked = true;
    // Closing under the loop of long work would take its progress window away under it: the
    // work is cancelled, and the closing follows once it is over.
    const bool workRunning = cancelLongWork();
    ending = true;
    if (!workRunning) closeWindows();
}

bool sessionEnding() { return ending; }

LongWork::LongWork(std::function<void()> cancel) : cancel_(std::move(cancel)) {
    longWork.push_back(this);
    if (ending) cancel_();
}

LongWork::~LongWork() {
    std::erase(longWork, this);
    if (ending && longWork.empty()) wxTheApp->CallAfter([] { closeWindows(); });
}

void LongWork::cancel() const { cancel_(); }

// ---- the boxes of start-up

namespace {

std::function<void()> boxEnd;
int boxSignal = 0;

void onBoxSignal(int signal) {
    if (boxSignal) return;
    boxSignal = signal;
    if (boxEnd) boxEnd();
}

std::string closingText(int signal) {
    return "Closing on signal " + std::to_string(signal) + " (" + ::strsignal(signal) + ")";
}

}  // namespace

StartupBoxSignals::StartupBoxSignals(std::function<void()> end) {
    boxSignal = 0;
    boxEnd = std::move(end);
    // Taken in the box's event loop, where `end` may end it.
    if (wxTheApp)
        for (const int signal : closingSignals()) wxTheApp->SetSignalHandler(signal, &onBoxSignal);
    if (const int signal = noted) boxSignal = signal;
}

StartupBoxSignals::~StartupBoxSignals() {
    boxEnd = nullptr;
    // The toolkit that took them is cleaned up next: a signal from now on is noted again.
    noteSignalsUntilToolkitRuns();
}

int StartupBoxSignals::signal() const { return boxSignal; }

void tellBeforeTheEnd(wxWindow* parent, const wxString& title, const std::string& message) {
    // Long enough to read the box; well short of what a logout waits before it kills.
    constexpr int kEndNoticeMs = 10000;
    NoticeDialog box(parent, message, title, wxOK | wxICON_ERROR);
    StartupBoxSignals signals([&box] {
        if (box.IsModal()) box.EndModal(wxID_CANCEL);
    });
    wxTimer selfClose;
    selfClose.Bind(wxEVT_TIMER, [&box](wxTimerEvent&) {
        if (box.IsModal()) box.EndModal(wxID_OK);
    });
    if (auto timeout = dialogTimeout())
        selfClose.StartOnce(*timeout);
    else if (sessionEnding())
        selfClose.StartOnce(kEndNoticeMs);
    box.ShowModal();
}

EndedDuringStart::EndedDuringStart(int signal) : std::runtime_error(closingText(signal) + " during start-up") {}

void installOrderlyClose() {
    for (const int signal : closingSignals()) wxTheApp->SetSignalHandler(signal, &onSignal);
    installDisplayLossHandler();
    if (const int signal = noted) {
        orderlyCloseLog()->info("Closing on signal {} ({}), which came during start-up", signal, ::strsignal(signal));
        ending = true;
        endNow();
    }
}

void noteSignalsUntilToolkitRuns() {
    struct sigaction noting {};
    noting.sa_handler = &noteSignal;
    sigemptyset(&noting.sa_mask);
    for (const int signal : closingSignals()) ::sigaction(signal, &noting, nullptr);
}

}  // namespace altrix::gui
