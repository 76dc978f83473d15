// libFuzzer entry points for one fit reader, chosen when the program is built
// (ALTRIX_FUZZ_FORMAT: "dna", "xml", "json" or "eftcfg").
#include "tests/fuzz/formatsFuzzBody.h"

#include <cstdio>
#include <cstdlib>

namespace {
const auto kFormat = *altrix::fuzz::fitFormatNamed(ALTRIX_FUZZ_FORMAT);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    altrix::fuzz::openFuzzGameData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto run = altrix::fuzz::runFormatImport(kFormat, data, size);
    if (!run.fault.empty()) {
        std::fprintf(stderr, "%s\n", run.fault.c_str());
        std::abort();
    }
    return 0;
}
