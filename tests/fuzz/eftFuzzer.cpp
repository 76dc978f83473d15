// libFuzzer entry points for the EFT reader.
#include "tests/fuzz/eftFuzzBody.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    altrix::fuzz::openFuzzGameData();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    altrix::fuzz::runEftReader(data, size);
    return 0;
}
