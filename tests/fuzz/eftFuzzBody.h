#pragma once
// One run of the EFT reader on arbitrary bytes, shared by the libFuzzer target and the seeded
// random-mutation test. The game data must be open (openFuzzGameData).

#include <cstddef>
#include <cstdint>

namespace altrix::fuzz {

// Opens the import tests' game data for the rest of the process.
void openFuzzGameData();

// Detects the format of the bytes and reads them as an EFT text. Returns normally for every input.
void runEftReader(const std::uint8_t* data, std::size_t size);

}  // namespace altrix::fuzz
