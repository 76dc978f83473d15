// The seed of the seeded random tests: the one ALTRIX_TEST_SEED names runs again; a text that
// names no seed is refused rather than replaced by another seed.

#include "tests/support/testSeed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using altrix::test::kSeedVariable;
using altrix::test::seedOfText;
using altrix::test::testSeed;

TEST(TestSeed, ReadsDecimalSeedsOfThirtyTwoBitsOnly) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> seed;
    } cases[] = {{"0", 0u},           {"17", 17u},         {"4294967295", 4294967295u}, {"4294967296", std::nullopt},
                 {"", std::nullopt},  {"-1", std::nullopt}, {" 5", std::nullopt},       {"5 ", std::nullopt},
                 {"0x10", std::nullopt}, {"12a", std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(seedOfText(c.text), c.seed) << '"' << c.text << '"';
}

// The variable set for the test and put back as it was.
class SeedVariable {
public:
    SeedVariable() {
        if (const char* before = std::getenv(kSeedVariable)) before_ = before;
    }
    ~SeedVariable() {
        if (before_)
            ::setenv(kSeedVariable, before_->c_str(), 1);
        else
            ::unsetenv(kSeedVariable);
    }
    void set(const char* value) { ::setenv(kSeedVariable, value, 1); }
    void unset() { ::unsetenv(kSeedVariable); }

private:
    std::optional<std::string> before_;
};

TEST(TestSeed, TheVariableNamesTheSeedAndATypingSlipIsRefused) {
    SeedVariable variable;
    variable.set("3141592653");
    EXPECT_EQ(testSeed(), 3141592653u);
    EXPECT_EQ(testSeed(), 3141592653u) << "the same seed every time it is asked";
    variable.set("31415x");
    EXPECT_THROW(testSeed(), std::invalid_argument);
    // Unset or empty: a seed of its own each run (two runs that drew the same one in a row are
    // as likely as one in four billion; three in a row not at all).
    for (const bool empty : {false, true}) {
        SCOPED_TRACE(empty ? "empty" : "unset");
        if (empty)
            variable.set("");
        else
            variable.unset();
        const auto first = testSeed(), second = testSeed(), third = testSeed();
        EXPECT_FALSE(first == second && second == third);
        // A test that keeps a seed of its own runs it then.
        EXPECT_EQ(testSeed(20261217u), 20261217u);
    }
    // The variable wins over a test's own seed.
    variable.set("7");
    EXPECT_EQ(testSeed(20261217u), 7u);
}

}  // namespace
