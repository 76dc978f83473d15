// libFuzzer entry points for the whole EFT import.
#include "tests/fuzz/eftFuzzBody.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    altrix::fuzz::openFuzzGameData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto run = altrix::fuzz::runEftImport(data, size);
    // libFuzzer notices only a process that dies, so a fault is printed and turned into an abort,
    // which marks this input as a finding.
    if (!run.fault.empty()) {
        std::fprintf(stderr, "%s\n", run.fault.c_str());
        std::abort();
    }
    return 0;
}
