// The DNA, XML fittings, web API JSON and EFT config readers under seeded random mutations of
// their fuzz corpora: every mutated text is read (or refused) without a crash or an exception
// leaving the reader, and what a writer writes reads back and settles.
#include "tests/fuzz/formatsFuzzBody.h"
#include "tests/fuzz/seededMutation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace altrix::fuzz {
namespace {

struct Target {
    const char* name;
    FitFormat format;
    std::vector<std::string> tokens;  // pieces that reach the reader's corners
};

// Named by their reader, so test listings show "dna" rather than the bytes of the struct.
void PrintTo(const Target& target, std::ostream* out) { *out << target.name; }

const std::string kCorpusRoot = ALTRIX_FUZZ_CORPUS_ROOT;

class FormatMutations : public ::testing::TestWithParam<Target> {};

TEST_P(FormatMutations, SeededMutationsAreReadWithoutFailure) {
    openFuzzGameData();
    const auto& target = GetParam();
    const auto seeds = readCorpus({kCorpusRoot + "/" + target.name});
    ASSERT_FALSE(seeds.empty());
    std::mt19937_64 rng(20261214);
    std::size_t fitsFromSeeds = 0;
    auto once = [&](const std::string& text, const std::string& what) {
        ImportRun run;
        EXPECT_NO_THROW(run = runFormatImport(target.format, reinterpret_cast<const std::uint8_t*>(text.data()),
                                              text.size()))
            << what << "\n" << text;
        EXPECT_EQ(run.fault, "") << what << "\n" << text;
        if (what == "seed") fitsFromSeeds += run.fitsRead;
    };
    for (const auto& seed : seeds) once(seed, "seed");
    EXPECT_GT(fitsFromSeeds, 0u) << "the corpus makes no fit: the run would not reach the fit building";
    const long count = iterations(1500);
    for (long i = 0; i < count; ++i) once(mutate(seeds, target.tokens, rng), "iteration " + std::to_string(i));
}

const std::string kNul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Readers, FormatMutations,
    ::testing::Values(
        Target{"dna", FitFormat::DNA, {":", ";", "::", "*", "587", "2048", "-1", "99999999999999999999", "2147483648",
                                        "<url=fitting:", "</url>", ">", "DNA:", "<a href=\"fitting:",
                                        "https://eveship.fit/?fit=dna:", "</a>", "<!--", "-->", "<script>", "</script>",
                                        "&amp;", kNul}},
        Target{"xml", FitFormat::XML, {"<", ">", "/>", "\"", "&lt;", "&amp;", "<br>", "qty=\"", "slot=\"cargo\"",
                                        "<hardware ", "</fitting>", "<![CDATA[", "<!DOCTYPE x [", "&#0;", "-1",
                                        "4294967296", "&lt;localized hint=&quot;", kNul}},
        Target{"json", FitFormat::JSON, {"{", "}", "[", "]", ",", ":", "\"", "\"flag\": ", "\"HiSlot0\"", "5", "-1",
                                          "1e400", "3000000000", "null", "\\u0000", "\\ud800", kNul}},
        Target{"eftcfg", FitFormat::EFTConfig, {"[", "]", ",", "\n", "Drones_Active=", "Drones_Inactive=",
                                                 "Implant_Active=", "Booster_Inactive=", "Cargohold=", "Description=",
                                                 "|", " x", "[1] ", "99999999999", kNul}}),
    [](const ::testing::TestParamInfo<Target>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace altrix::fuzz
