#pragma once
// One run of the whole EFT import on arbitrary bytes, shared by the libFuzzer target and the
// seeded random-mutation test: format detection, the reader, the building of the fit (with the
// fit service's calculation and fill), the export, and the import of the exported text. The
// game data must be open (openFuzzGameData).

#include <cstddef>
#include <cstdint>
#include <string>

namespace altrix::fuzz {

// Opens the import tests' game data, an empty saved-data store and the fit service for the
// rest of the process.
void openFuzzGameData();

// What one run found wrong; empty when nothing was.
struct ImportRun {
    std::string fault;  // the exported text did not read back to itself
    std::size_t fitsRead = 0;  // the fits the text made (where the run counts them)
};

// Imports the bytes as pasted text and as a file's text; a fit made is exported and the export
// imported again. Readers' refusals are part of the run; any other failure leaves it.
ImportRun runEftImport(const std::uint8_t* data, std::size_t size);

}  // namespace altrix::fuzz
