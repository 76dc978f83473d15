// altrix: the entry point.

#include "gui/altrixApp.h"
#include "graphs/gui/graphFrame.h"
#include "gui/errorHandler.h"
#include "gui/graphOpener.h"
#include "service/precheck.h"
#include "startup.h"

#include <wx/version.h>

#include <csignal>
#include <filesystem>
#include <iostream>

int main(int argc, char** argv) {
    // A write past the file-size limit the shell set (ulimit -f) fails with EFBIG and is told
    // as any failed write is, rather than ending the program with SIGXFSZ where it stands,
    // leaving half-written files behind.
    std::signal(SIGXFSZ, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    altrix::Options options = altrix::parseOptions(args);
    if (options.help) {
        std::cout << altrix::usageText(std::filesystem::path(argv[0]).filename().string());
        return 0;
    }
    try {
        altrix::service::version_precheck(wxVERSION_NUM_DOT_STRING);
    } catch (const altrix::service::PreCheckException& e) {
        // The session's end while the box shows ends the program as Quit does.
        return altrix::gui::PreCheckMessage(e.what()) ? 0 : 1;
    }
    altrix::gui::setGraphOpener(
        [](wxWindow* parent, bool includeHidden) { altrix::graphs::showGraphFrame(parent, includeHidden); });
    return altrix::gui::run(argc, argv, options);
}
