#pragma once
// Fits between the program and the clipboard: the clipboard text imported into the active
// fit or as new fits, the active fit copied as EFT text.

#include "service/port/eft.h"

#include <memory>
#include <vector>

namespace morvast {
class Fit;
}

namespace altrix::gui {

class MainFrame;

// The EFT options stored with the export settings (every option on by default).
service::port::eft::ExportOptions storedEftOptions();

// Imports the clipboard's text: an item goes into the active fit, fits are stored and shown.
// A failure is logged with the text and shows nothing.
void importFromClipboard(MainFrame& frame);
// Puts the active fit on the clipboard as EFT text (nothing without an active fit).
void exportToClipboardDirectEft(MainFrame& frame);
// Shows freshly imported fits: one opens in a new tab and the ship browser lists its ship's
// fits; several are listed in the ship browser (the first 100 by ship and fit name).
void openAfterImport(MainFrame& frame, const std::vector<std::shared_ptr<morvast::Fit>>& fits);

}  // namespace altrix::gui
