// One table over the readers of JSON that comes from outside the program: a document nested to
// the deepest level read is read; one level more, or a hundred thousand levels, is refused the
// way that reader refuses a broken document, and the program goes on.

#include "db_update.h"
#include "morvast/saveddata/price.h"
#include "service/appInfo.h"
#include "service/port/dynamicItem.h"
#include "service/port/port.h"
#include "service/price.h"
#include "service/priceSources.h"
#include "service/settings.h"
#include "service/update.h"
#include "tests/service/fakeUiBridge.h"
#include "tests/service/netStubs.h"
#include "tests/support/logCapture.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <mutex>

namespace fs = std::filesystem;
using namespace altrix;
using namespace altrix::service;

namespace {

// What a reader made of a document: empty when it read it, else what it said.
using Reading = std::string;

struct Reader {
    const char* name;
    // The document around the nested value, and how deep it nests around it.
    std::string before;
    std::string after;
    int depthAround;
    std::function<Reading(const std::string&)> read;
};

class JsonNesting : public ::testing::Test {
protected:
    void SetUp() override {
        AppInfo info;
        info.version = "1.0.0";
        setAppInfo(info);
        stub.server.Get(".*", [this](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(mutex);
            response.set_content(answer, "application/json");
        });
        stub.start();
        Update::setEndpoints(stub.url("/update_check"), stub.url("/releases"));
    }
    void TearDown() override {
        stub.stop();
        SettingsProvider::resetForTests();
        LocaleSettings::setProgramFolder(std::nullopt);
        setAppInfo({});
    }

    // The settings store set up afresh, with every request going to the stub.
    void freshStore() {
        SettingsProvider::resetForTests();
        SettingsProvider::setSaveFolder(save.path());
        NetworkSettings::getInstance().setMode(NetworkSettings::PROXY_MODE_NONE);
        SettingsProvider::getInstance().getSettings("altrixPriceSourceSettings")->set("fuzzwork", stub.url(""));
    }
    // The settings store set up afresh on a save folder whose group "group" holds `text`.
    void restartWithGroupFile(const std::string& text) {
        SettingsProvider::resetForTests();
        fs::remove_all(save.path() / "settings");
        fs::create_directories(save.path() / "settings");
        std::ofstream(save.path() / "settings" / "group", std::ios::binary) << text;
        SettingsProvider::setSaveFolder(save.path());
    }
    void answerWith(const std::string& text) {
        std::lock_guard lock(mutex);
        answer = text;
    }

    // The store's records of what it kept aside, which would otherwise wait for a later test's logging.
    test::LogCapture logs;
    test::TempDir save{"altrix-json-nesting"};
    test::TempDir program{"altrix-json-nesting-program"};
    test::StubHttpServer stub;
    test::ScopedFakeUiBridge bridge;
    std::mutex mutex;
    std::string answer;
};

// The deepest nesting read, as the program promises it (not taken from the code under test).
constexpr int kDeepestRead = 512;

std::string nestedArrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

template <class Error = std::exception>
Reading refusal(const std::function<void()>& read) {
    try {
        read();
        return {};
    } catch (const Error& e) {
        return std::string("refused: ") + e.what();
    }
}

TEST_F(JsonNesting, EveryReaderReadsUpToTheLimitAndRefusesDeeperText) {
    const std::string fitting = R"({"name": "Deep", "description": "", "ship_type_id": "none", "items": [], "x": )";
    const auto importText = [](const fs::path& path) {
        return [path](const std::string& text) {
            return refusal<PortError>([&] { EXPECT_TRUE(Port::importAuto(text, path)); });
        };
    };
    const Reader readers[] = {
        {"pasted web-API fitting", fitting, "}", 1, importText({})},
        {"web-API fitting file", fitting, "}", 1, importText("deep.json")},
        {"list of web-API fittings", "[" + fitting, "}]", 2, importText({})},
        {"settings group file", R"({"mode": 2, "x": )", "}", 1,
         [this](const std::string& text) -> Reading {
             restartWithGroupFile(text);
             auto& store = SettingsProvider::getInstance();
             std::string told;
             for (const auto& notice : store.takeNotices()) told += notice;
             const auto mode = store.getSettings("group", {{"mode", 1}})->get("mode");
             EXPECT_EQ(mode, told.empty() ? 2 : 1);
             return told;
         }},
        {"translation progress table", R"({"fr_FR": {"translated_progress": 87, "x": )", "}}", 2,
         [this](const std::string& text) {
             fs::create_directories(program.path() / "locale");
             std::ofstream(program.path() / "locale" / "progress.json", std::ios::trunc) << text;
             LocaleSettings::setProgramFolder(program.path());
             return refusal<std::runtime_error>([] {
                 EXPECT_EQ(LocaleSettings::getInstance().get_progress("fr_FR")["translated_progress"], 87);
             });
         }},
        {"game-data dumps", R"([{"field_name": "client_build", "field_value": 7, "x": )", "}]", 2,
         [this](const std::string& text) -> Reading {
             fs::create_directories(program.path() / "staticdata" / "vorlane");
             std::ofstream(program.path() / "staticdata" / "vorlane" / "metadata.0.json", std::ios::trunc) << text;
             // Without a game database a readable dump asks for one to be built.
             const auto needed = db_needs_update(program.path(), program.path() / "eve.db");
             return needed ? Reading() : "refused: the dumps' version is unknown";
         }},
        {"web-API dynamic item", R"({"source_type_id": "none", "x": )", "}", 1,
         [](const std::string& text) {
             return refusal<std::runtime_error>([&] { port::readDynamicItem(text); });
         }},
        {"market price answer", R"({"34": {"sell": {"percentile": "5.5"}}, "x": )", "}", 1,
         [this](const std::string& text) {
             freshStore();
             answerWith(text);
             auto record = std::make_shared<morvast::Price>(34);
             PriceMap prices;
             prices.insert(record);
             return refusal<std::runtime_error>([&] {
                 priceSources::fetchFuzzwork(prices, 5, std::nullopt);
                 EXPECT_DOUBLE_EQ(record->price, 5.5);
             });
         }},
        {"release list", R"([{"tag_name": "v2.0.0", "published_at": "2026-01-01T00:00:00Z", "x": )", "}]", 2,
         [this](const std::string& text) -> Reading {
             freshStore();
             answerWith(text);
             std::string announced;
             bridge->deferred.clear();
             Update::runCheck([&](const nlohmann::json& record, const ReleaseVersion&) {
                 announced = record["tag_name"];
             });
             bridge->runDeferred();
             return announced == "v2.0.0" ? Reading() : "refused: nothing announced";
         }},
    };
    struct Depth {
        int depth;
        bool read;
    };
    for (const Depth& d : {Depth{3, true}, Depth{kDeepestRead, true}, Depth{kDeepestRead + 1, false},
                           Depth{100000, false}}) {
        for (const Reader& reader : readers) {
            SCOPED_TRACE(std::string(reader.name) + " nested " + std::to_string(d.depth) + " deep");
            const std::string text =
                reader.before + nestedArrays(d.depth - reader.depthAround) + reader.after;
            const Reading reading = reader.read(text);
            EXPECT_EQ(reading.empty(), d.read) << reading;
            // Those that tell the player why say so in words, quoting none of the text.
            EXPECT_LT(reading.size(), 400u);
        }
    }
}

// The readers of pastes and settings files tell the player what was too deep.
TEST_F(JsonNesting, PastesAndSettingsFilesSayWhatWasTooDeep) {
    const std::string deep = nestedArrays(100000);
    try {
        Port::importAuto(R"({"name": "Deep", "description": )" + deep + "}");
        ADD_FAILURE() << "a fitting nested 100,000 deep was read";
    } catch (const PortError& e) {
        EXPECT_STREQ(e.what(), "The fitting is no JSON: its arrays and objects nest deeper than 512 levels");
    }
    restartWithGroupFile(R"({"mode": )" + deep + "}");
    const auto notices = SettingsProvider::getInstance().takeNotices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("cannot be read: its values are nested deeper than 512 levels."), std::string::npos)
        << notices[0];
}

}  // namespace
