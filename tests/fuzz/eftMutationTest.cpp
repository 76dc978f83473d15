// The whole EFT import under seeded random mutations of the fuzz corpus: for builds without
// libFuzzer, and as a quick regular check. Every mutated text must be imported (or refused)
// without a crash or an exception leaving the import, and a fit it makes must export to a text
// that imports back to the same text.
#include "tests/fuzz/eftFuzzBody.h"
#include "tests/fuzz/seededMutation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace altrix::fuzz {
namespace {

std::vector<std::string> corpus() { return readCorpus({ALTRIX_FUZZ_CORPUS, ALTRIX_EFT_FITS}); }

// Pieces that reach the reader's corners.
const std::vector<std::string> kTokens = {
    "[", "]", ",", " x", "/offline", "/OFFLINE", "\n", "\r\n", "\n\n", "\xe2\x80\xa8", "[1] ",
    "99999999999999999999999", "[Empty Low slot]", "cpu 1e308, cpu ", "\xc3", std::string(1, '\0'), "<pre>", "</pre>",
    "&amp;", "&#39;", "<!--"};

void importOnce(const std::string& text, const std::string& what) {
    ImportRun run;
    EXPECT_NO_THROW(run = runEftImport(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())) << what;
    EXPECT_EQ(run.fault, "") << what;
}

TEST(EftReaderMutations, SeededMutationsAreReadWithoutFailure) {
    openFuzzGameData();
    const auto seeds = corpus();
    ASSERT_FALSE(seeds.empty());
    // ALTRIX_FUZZ_ITERATIONS makes longer runs; the default keeps the check quick.
    const long count = iterations(3000);
    std::mt19937_64 rng(20240611);
    for (const auto& seed : seeds) importOnce(seed, "seed");
    for (long i = 0; i < count; ++i) importOnce(mutate(seeds, kTokens, rng), "iteration " + std::to_string(i));
}

}  // namespace
}  // namespace altrix::fuzz
