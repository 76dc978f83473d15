#include "tests/fuzz/eftFuzzBody.h"

#include "service/port/detect.h"
#include "service/port/eftParse.h"
#include "service/port/mutation.h"
#include "service/port/text.h"
#include "tests/support/fixtureGameDb.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace altrix::fuzz {

void openFuzzGameData() {
    static auto db = std::make_unique<test::FixtureGameDb>(
        "en", std::filesystem::path(ALTRIX_TEST_FIXTURES) / "port" / "gamedata.json");
}

void runEftReader(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using namespace service::port;
    detectFormat(text, "", false);
    detectFormat(text, "fuzz.cfg", true);
    auto lines = splitLines(text);
    parseMutant(lines);
    eft::ImportNotes notes;
    eft::parseEft(lines, notes);
}

}  // namespace altrix::fuzz
