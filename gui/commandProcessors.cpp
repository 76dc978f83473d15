/*
 * Undo histories live in one function-local map that owns them.
 */
#include "gui/commandProcessors.h"

#include <wx/cmdproc.h>

#include <map>
#include <memory>

namespace altrix::gui {
namespace {
std::map<FitID, std::unique_ptr<wxCommandProcessor>>& processors() {
    static std::map<FitID, std::unique_ptr<wxCommandProcessor>> map;
    return map;
}
}  // namespace

wxCommandProcessor& getCommandProcessor(const FitID& fitID) {
    auto& slot = processors()[fitID];
    if (!slot) slot = std::make_unique<wxCommandProcessor>(100);
    return *slot;
}

// References obtained earlier for this fit dangle afterwards; erasing an identifier without a
// history does nothing.
void dropCommandProcessor(const FitID& fitID) { processors().erase(fitID); }

}  // namespace altrix::gui
