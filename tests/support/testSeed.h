#pragma once
// The seed of a seeded random test: the one the environment variable ALTRIX_TEST_SEED names
// when it is set, so that a run that failed can be run again as it was, else the test's own
// fixed seed where it keeps one, else a new one on every run. The seed is written to standard error with how to run it again; a test names it in its
// failures too (SCOPED_TRACE).

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

namespace altrix::test {

inline constexpr const char* kSeedVariable = "ALTRIX_TEST_SEED";

// A seed written in decimal digits that fits 32 bits; none for any other text.
inline std::optional<std::uint32_t> seedOfText(std::string_view text) {
    std::uint32_t seed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seed);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return seed;
}

// The seed named by ALTRIX_TEST_SEED, or when it is unset or empty `fixed` or a new one; throws
// std::invalid_argument when it names no seed (a typing slip must not run another seed).
inline std::uint32_t testSeed(std::optional<std::uint32_t> fixed = std::nullopt) {
    std::uint32_t seed = 0;
    const char* given = std::getenv(kSeedVariable);
    if (given && *given) {
        const auto read = seedOfText(given);
        if (!read) throw std::invalid_argument(std::string(kSeedVariable) + "=" + given + " is no seed");
        seed = *read;
    } else {
        seed = fixed ? *fixed : std::random_device{}();
    }
    std::cerr << "seed " << seed << " (" << kSeedVariable << "=" << seed << " runs it again)" << std::endl;
    return seed;
}

}  // namespace altrix::test
