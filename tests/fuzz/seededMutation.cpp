/*
 * Supplies the repeatable inputs of the mutation tests: readCorpus loads the seed texts, mutate
 * derives one changed text per call, and iterations says how many to make. The random generator
 * belongs to the caller and advances with every draw, so each text depends on all the draws before
 * it. Adding, removing or reordering a draw changes every later text of a run.
 */
#include "tests/fuzz/seededMutation.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace altrix::fuzz {

std::vector<std::string> readCorpus(const std::vector<std::string>& folders) {
    std::vector<std::string> seeds;
    for (const auto& dir : folders) {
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

// Needs at least one seed, since pick returns 0 for an empty range and seeds is indexed with it.
// That zero case also keeps n - 1 from wrapping around.
std::string mutate(const std::vector<std::string>& seeds, const std::vector<std::string>& tokens, std::mt19937_64& rng) {
    auto pick = [&](std::size_t n) { return n == 0 ? std::size_t{0} : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng); };
    std::string text = seeds[pick(seeds.size())];
    const int steps = 1 + static_cast<int>(pick(8));
    for (int s = 0; s < steps; ++s) {
        // Drawn again at each step because the length changes; the extra 1 allows the end of the
        // text, where an insert appends and an erase removes nothing.
        const std::size_t at = pick(text.size() + 1);
        switch (pick(6)) {
            case 0:  // flip a byte
                if (!text.empty()) text[pick(text.size())] = static_cast<char>(pick(256));
                break;
            case 1:  // insert a token
                if (!tokens.empty()) text.insert(at, tokens[pick(tokens.size())]);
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
                    // Copied before the inserts change the text. A piece of 1 to 40 bytes goes in
                    // 0 to 49 times, so one step adds at most 1960 bytes.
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

long iterations(long fallback) {
    const char* env = std::getenv("ALTRIX_FUZZ_ITERATIONS");
    // atol gives 0 for text that is not a number, so such a value, like 0 or a negative one, means
    // one iteration and not the fallback.
    return env ? std::max(1L, std::atol(env)) : fallback;
}

}  // namespace altrix::fuzz
