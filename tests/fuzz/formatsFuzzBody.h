#pragma once
// One run of a fit reader on arbitrary bytes, shared by the libFuzzer targets and the seeded
// random-mutation tests: the DNA, XML fittings, web API JSON and EFT config readers (with the
// additions lists, which share the EFT config's vocabulary). Where the format has a writer, the
// fits read are written, read back and written again until the text settles. The game data
// must be open (openFuzzGameData).

#include "tests/fuzz/eftFuzzBody.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace altrix::fuzz {

enum class FitFormat { DNA, XML, JSON, EFTConfig };

// "dna", "xml", "json", "eftcfg".
std::optional<FitFormat> fitFormatNamed(std::string_view name);

ImportRun runFormatImport(FitFormat format, const std::uint8_t* data, std::size_t size);

}  // namespace altrix::fuzz
