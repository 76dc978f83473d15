// The update check against a stub release feed on 127.0.0.1.

#include "service/appInfo.h"
#include "service/settings.h"
#include "service/update.h"
#include "tests/service/fakeUiBridge.h"
#include "tests/service/netStubs.h"
#include "tests/support/logCapture.h"
#include "tests/support/tempDir.h"
#include "utils/workers.h"

#include <gtest/gtest.h>

namespace altrix::service {
namespace {

using nlohmann::json;

// Each version is tested only against its right-hand neighbour, so the list has to stay strictly
// ascending. It mixes spellings on purpose: "v1.2.0-alpha.2" must sort after "1.2.0a1", and
// "1.10.0" after "1.2.1", which a comparison as text would get wrong.
TEST(ReleaseVersionOrder, FollowsVersionIdentifiers) {
    const std::vector<std::string> ascending{"1.2.0a1", "v1.2.0-alpha.2", "1.2.0b1", "1.2.0rc1", "1.2.0", "1.2.0.1", "1.2.1",
                                             "1.10.0"};
    for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
        auto lower = ReleaseVersion::parse(ascending[i]);
        auto higher = ReleaseVersion::parse(ascending[i + 1]);
        // Stops the test before the next line dereferences an empty result.
        ASSERT_TRUE(lower && higher) << ascending[i] << " " << ascending[i + 1];
        EXPECT_TRUE(*lower < *higher) << ascending[i] << " < " << ascending[i + 1];
    }
    // Missing trailing parts count as zero, and a leading "v" makes no difference.
    EXPECT_TRUE(*ReleaseVersion::parse("v1.2") == *ReleaseVersion::parse("1.2.0"));
    EXPECT_TRUE(ReleaseVersion::parse("v2.0.0-beta.1")->is_prerelease());
    EXPECT_FALSE(ReleaseVersion::parse("v2.0.0")->is_prerelease());
    for (const char* bad : {"", "v", "latest", "1.2.x", "1.2.0-gamma", "1..2"}) EXPECT_FALSE(ReleaseVersion::parse(bad)) << bad;
}

// One stub server plays both endpoints and answers either with `releases`, so a test sets that
// field, and the two down flags if needed, before it calls `check()`.
class UpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        SettingsProvider::resetForTests();
        SettingsProvider::setSaveFolder(save.path());
        NetworkSettings::getInstance().setMode(NetworkSettings::PROXY_MODE_NONE);
        feed.server.Get("/update_check", [this](const httplib::Request& req, httplib::Response& res) {
            // Counted before the failure branch, so a refused request counts as a hit too.
            ++updateHits;
            query = req.params;
            if (updateDown) {
                res.status = 503;
                return;
            }
            res.set_content(releases.dump(), "application/json");
        });
        // The fallback list, with a down flag of its own so that a test can fail either endpoint
        // alone or both.
        feed.server.Get("/releases", [this](const httplib::Request&, httplib::Response& res) {
            ++listHits;
            if (listDown) {
                res.status = 500;
                return;
            }
            res.set_content(releases.dump(), "application/json");
        });
        // Started only once both handlers are registered, since they must not be added while the
        // server is answering.
        feed.start();
        Update::setEndpoints(feed.url("/update_check"), feed.url("/releases"));
        running("1.2.0");
    }
    void TearDown() override {
        // The handlers capture `this` and use fields declared after `feed`, which are destroyed
        // before it, so the server has to stop here rather than in its destructor.
        feed.stop();
        SettingsProvider::resetForTests();
        setAppInfo({});
    }

    // Sets who the program says it is: the version that releases are compared with, and the client
    // hash that the update request must carry.
    void running(const std::string& version) {
        AppInfo info;
        info.version = version;
        info.clientHash = "abc123";
        setAppInfo(info);
    }
    static json release(const std::string& tag, const std::string& published) {
        return {{"tag_name", tag}, {"published_at", published}, {"body", "notes of " + tag}};
    }
    // The tag announced by one check, or "" when nothing is.
    std::string check() {
        // Drops callbacks left over from an earlier check, so that only this check can fill
        // `announced`. The callback holds that local by reference and therefore has to run,
        // through `runDeferred()`, before this function returns.
        bridge->deferred.clear();
        std::string announced;
        Update::runCheck([&](const json& record, const ReleaseVersion&) { announced = record["tag_name"]; });
        bridge->runDeferred();
        return announced;
    }

    test::TempDir save{"altrix-update"};
    test::StubHttpServer feed;
    test::ScopedFakeUiBridge bridge;
    json releases = json::array();
    bool updateDown = false;
    bool listDown = false;
    // Atomic because the server's threads count while the test's thread reads.
    std::atomic<int> updateHits{0};
    std::atomic<int> listHits{0};
    httplib::Params query;
};

TEST_F(UpdateTest, AnnouncesTheNewestWantedRelease) {
    auto& settings = UpdateSettings::getInstance();
    struct Case {
        std::string name;
        std::string running;
        // The value stored under "prerelease". True leaves pre-releases out for a program running
        // a final release; false lets them in.
        bool prerelease;
        json releases;
        std::string announced;
    };
    // In the UTC case, 01:00 at +02:00 is 23:00Z on 31 May, half an hour before v1.2.0's 23:30Z,
    // so v1.2.0 is the newest although its date text looks older. In the last case, v1.0.1 to
    // v1.0.5 take the five places and are all older than 1.2.0, while v9.0.0 comes sixth by date
    // and is never looked at.
    const std::vector<Case> cases{
        {"a newer pre-release alone is not announced to a final release", "1.2.0", true,
         json{release("v1.3.0-beta.1", "2024-06-01T00:00:00Z")}, ""},
        {"a newer final release dated before the pre-release is", "1.2.0", true,
         json{release("v1.3.0-beta.1", "2024-06-01T00:00:00Z"), release("v1.2.5", "2024-05-01T00:00:00Z")}, "v1.2.5"},
        {"with pre-releases wanted, the pre-release is", "1.2.0", false,
         json{release("v1.2.5", "2024-05-01T00:00:00Z"), release("v1.3.0-beta.1", "2024-06-01T00:00:00Z")},
         "v1.3.0-beta.1"},
        {"a pre-release is announced to a pre-release", "1.3.0b1", true,
         json{release("v1.3.0-rc.1", "2024-06-01T00:00:00Z")}, "v1.3.0-rc.1"},
        {"older and equal releases are not", "1.2.0", true,
         json{release("v1.2.0", "2024-06-01T00:00:00Z"), release("v1.1.0", "2024-05-01T00:00:00Z")}, ""},
        {"dates are compared in UTC", "1.0.0", true,
         json{release("v1.1.0", "2024-06-01T01:00:00+02:00"), release("v1.2.0", "2024-05-31T23:30:00Z")}, "v1.2.0"},
        {"releases beyond the newest five are never considered", "1.2.0", true,
         json{release("v1.0.1", "2024-06-01T00:00:00Z"), release("v1.0.2", "2024-06-02T00:00:00Z"),
              release("v1.0.3", "2024-06-03T00:00:00Z"), release("v1.0.4", "2024-06-04T00:00:00Z"),
              release("v1.0.5", "2024-06-05T00:00:00Z"), release("v9.0.0", "2023-01-01T00:00:00Z")},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        running(c.running);
        settings.set("prerelease", c.prerelease);
        releases = c.releases;
        EXPECT_EQ(check(), c.announced);
    }
    // `query` holds the parameters of the latest request only, so the version expected here is the
    // one the last case runs as.
    EXPECT_EQ(query.find("altrix_version")->second, "1.2.0");
    EXPECT_EQ(query.find("client_hash")->second, "abc123");
}

TEST_F(UpdateTest, TheIgnoredReleaseIsNotAnnouncedAndForgottenOnceInstalled) {
    auto& settings = UpdateSettings::getInstance();
    releases = json{release("v1.3.0", "2024-06-01T00:00:00Z"), release("v1.2.5", "2024-05-01T00:00:00Z")};
    // The "version" setting holds the tag the user chose to ignore.
    settings.set("version", "v1.3.0");
    EXPECT_EQ(check(), "") << "an older release that is also newer is not announced either";
    EXPECT_EQ(settings.get("version"), "v1.3.0");

    // The running version now equals the ignored one, though it is written without the "v", and
    // the check is expected to clear the setting.
    running("1.3.0");
    releases = json{release("v1.3.0", "2024-06-01T00:00:00Z")};
    EXPECT_EQ(check(), "");
    EXPECT_TRUE(settings.get("version").is_null());
}

TEST_F(UpdateTest, TheCodeHostsListStandsInAndFailuresAreOnlyLogged) {
    releases = json{release("v2.0.0", "2024-06-01T00:00:00Z")};
    updateDown = true;
    EXPECT_EQ(check(), "v2.0.0");
    // The single hit shows that the answer came from the list after the first endpoint returned
    // 503.
    EXPECT_EQ(listHits, 1);

    test::LogCapture logs;
    listDown = true;
    EXPECT_EQ(check(), "");
    // Both servers out of reach is no fault of the program: a warning, not an error (which
    // would write the held-back log).
    EXPECT_NE(logs.text().find("[warning] Could not check for updates"), std::string::npos) << logs.text();
    EXPECT_EQ(logs.text().find("[error]"), std::string::npos) << logs.text();

    listDown = updateDown = false;
    // A record without a date, an answer that is no array, a tag that is no version.
    const json bad[] = {json::array({json{{"tag_name", "v3"}}}), json{{"not", "an array"}},
                        json::array({release("newest", "2024-06-01T00:00:00Z")})};
    for (const json& answer : bad) {
        releases = answer;
        // Without this, the message logged for one bad answer would satisfy the expectation for
        // the next.
        logs.clear();
        EXPECT_EQ(check(), "") << answer.dump();
        EXPECT_NE(logs.text().find("Caught exception in run"), std::string::npos) << answer.dump();
    }
}

TEST_F(UpdateTest, NothingIsSentWithoutAccess) {
    releases = json{release("v2.0.0", "2024-06-01T00:00:00Z")};
    // 15 & ~8 is 7: the one missing bit is enough to block the check.
    NetworkSettings::getInstance().setAccess(15 & ~8);
    test::LogCapture logs;
    EXPECT_EQ(check(), "");
    // Neither endpoint was contacted, so a refused check does not try the fallback either.
    EXPECT_EQ(updateHits + listHits, 0);
    EXPECT_NE(logs.text().find("Could not check for updates: Access not enabled"), std::string::npos) << logs.text();
}

TEST_F(UpdateTest, CheckUpdateRunsOnItsWorkerAndCallsBackOnTheMainThread) {
    releases = json{release("v2.0.0", "2024-06-01T00:00:00Z")};
    std::string announced;
    // Starts as the opposite of the expected value, so the final check passes only if the callback
    // has set it.
    bool pre = true;
    auto worker = Update::CheckUpdate([&](const json& record, const ReleaseVersion& version) {
        announced = record["body"];
        pre = version.is_prerelease();
    });
    // The worker must have finished before the deferred callbacks are run, or there might be
    // nothing to run yet.
    ASSERT_TRUE(worker->joinFor(15));
    EXPECT_EQ(announced, "") << "nothing runs before the main loop does";
    bridge->runDeferred();
    EXPECT_EQ(announced, "notes of v2.0.0");
    EXPECT_FALSE(pre);
    Update::waitForChecks(1);
}

}  // namespace
}  // namespace altrix::service
