#pragma once
// Seeded random mutations of a fuzz corpus, for the regular test runs and for builds without
// libFuzzer: the same texts on every run for one seed.

#include <random>
#include <string>
#include <vector>

namespace altrix::fuzz {

// Every file of the folders, in a fixed order.
std::vector<std::string> readCorpus(const std::vector<std::string>& folders);

// A seed changed by a few random steps: flipped bytes, inserted tokens, erased runs, pieces of
// other seeds, repeated pieces and random bytes.
std::string mutate(const std::vector<std::string>& seeds, const std::vector<std::string>& tokens, std::mt19937_64& rng);

// The number of mutations a run makes: ALTRIX_FUZZ_ITERATIONS, else `fallback`.
long iterations(long fallback);

}  // namespace altrix::fuzz
