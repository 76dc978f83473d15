// The whole EFT import under seeded random mutations of the fuzz corpus: for builds without
// libFuzzer, and as a quick regular check. Every mutated text must be imported (or refused)
// without a crash or an exception leaving the import, and a fit it makes must export to a text
// that imports back to the same text.
#include "tests/fuzz/eftFuzzBody.h"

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

std::vector<std::string> corpus() {
    std::vector<std::string> seeds;
    for (const auto* dir : {ALTRIX_FUZZ_CORPUS, ALTRIX_EFT_FITS}) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream ss;
            ss << in.rdbuf();
            seeds.push_back(ss.str());
        }
    }
    std::sort(seeds.begin(), seeds.end());  // directory order is not fixed; the run should be
    return seeds;
}

// Pieces that reach the reader's corners.
const std::array<std::string, 16> kTokens = {
    "[", "]", ",", " x", "/offline", "/OFFLINE", "\n", "\r\n", "\n\n", "\xe2\x80\xa8", "[1] ",
    "99999999999999999999999", "[Empty Low slot]", "cpu 1e308, cpu ", "\xc3", std::string(1, '\0')};

std::string mutate(const std::vector<std::string>& seeds, std::mt19937_64& rng) {
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::string text = seeds[pick(seeds.size())];
    const int steps = 1 + static_cast<int>(pick(8));
    for (int s = 0; s < steps; ++s) {
        const std::size_t at = pick(text.size() + 1);
        switch (pick(6)) {
            case 0:  // flip a byte
                if (!text.empty()) text[pick(text.size())] = static_cast<char>(pick(256));
                break;
            case 1:  // insert a token
                text.insert(at, kTokens[pick(kTokens.size())]);
                break;
            case 2:  // erase a run
                text.erase(at, pick(16));
                break;
            case 3: {  // splice a piece of another seed
                const auto& other = seeds[pick(seeds.size())];
                const std::size_t from = pick(other.size() + 1);
                text.insert(at, other.substr(from, pick(200)));
                break;
            }
            case 4:  // repeat a piece
                if (!text.empty()) {
                    const std::size_t from = pick(text.size());
                    const std::string piece = text.substr(from, 1 + pick(40));
                    for (std::size_t k = pick(50); k > 0; --k) text.insert(at, piece);
                }
                break;
            default:  // random bytes
                for (std::size_t k = pick(32); k > 0; --k) text.insert(text.begin() + static_cast<long>(at), static_cast<char>(pick(256)));
                break;
        }
    }
    return text;
}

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
    const char* env = std::getenv("ALTRIX_FUZZ_ITERATIONS");
    const long iterations = env ? std::max(1L, std::atol(env)) : 3000;
    std::mt19937_64 rng(20240611);
    for (const auto& seed : seeds) importOnce(seed, "seed");
    for (long i = 0; i < iterations; ++i) importOnce(mutate(seeds, rng), "iteration " + std::to_string(i));
}

}  // namespace
}  // namespace altrix::fuzz
