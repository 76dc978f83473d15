// The real program on settings files that cannot be read: a group file that is a folder, that
// nests its values two hundred thousand levels deep or that is no JSON, and a settings "folder"
// that is a plain file. Each is told at start-up on standard error (and in the window, from the
// same notices); the program runs on with the default settings, ends in order with status 0 and
// writes every other settings group as usual.

#include "tests/process/programFolder.h"
#include "tests/support/childProcess.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using altrix::test::fileBytes;
using altrix::test::haveDisplay;
using altrix::test::ProcessEnd;
using altrix::test::ProgramFolder;

namespace {

// What the program wrote as a settings group: a JSON object.
bool holdsSettings(const fs::path& file) {
    const auto parsed = nlohmann::json::parse(fileBytes(file), nullptr, false);
    return parsed.is_object();
}

TEST(SettingsFiles, AFileThatCannotBeReadIsToldKeptAsideAndTheRestIsSaved) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;  // given the group file's path
        const char* why;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& file) { fs::create_directories(file / "inside"); }, "it is a folder"},
        {"nested 200,000 deep",
         [](const fs::path& file) {
             std::ofstream(file) << R"({"wnd_width": )" << std::string(200000, '[') << std::string(200000, ']') << "}";
         },
         "its values are nested deeper than 512 levels"},
        {"no JSON", [](const fs::path& file) { std::ofstream(file) << "{\"wnd_width\": 1"; }, "it is not JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        folder.addGameDatabase();
        const fs::path settings = folder.save() / "settings";
        const fs::path file = settings / "altrixMainWindowAttribs";
        fs::create_directories(settings);
        c.make(file);
        const bool isFolder = fs::is_directory(file);
        const std::string before = isFolder ? std::string() : fileBytes(file);

        auto child = altrix::test::startRunning(folder, folder.asPlainUser());
        ASSERT_TRUE(child);
        child->sendSignal(SIGTERM);
        const ProcessEnd end = child->wait(60s);
        ASSERT_TRUE(end.exitStatus) << end.describe();
        EXPECT_EQ(*end.exitStatus, 0) << end.describe();
        EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
        EXPECT_EQ(end.out.find("kept the program from closing"), std::string::npos) << end.describe();

        std::vector<fs::path> copies;
        for (const auto& entry : fs::directory_iterator(settings))
            if (entry.path().filename().string().rfind("altrixMainWindowAttribs.unreadable-", 0) == 0)
                copies.push_back(entry.path());
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_NE(end.err.find("Your settings file (" + file.string() + ") cannot be read: " + c.why +
                               ". It is kept unchanged as " + copies[0].string()),
                  std::string::npos)
            << end.describe();
        if (isFolder)
            EXPECT_TRUE(fs::is_directory(copies[0] / "inside"));
        else
            EXPECT_EQ(fileBytes(copies[0]), before);
        // The session's settings were all written, the window's anew.
        for (const char* group : {"altrixMainWindowAttribs", "altrixPrevOpenFits", "localeSettings"})
            EXPECT_TRUE(holdsSettings(settings / group)) << group;
    }
}

TEST(SettingsFiles, ASettingsEntryThatIsAPlainFileIsToldAndLeftAsItIs) {
    if (!haveDisplay()) GTEST_SKIP() << "The program needs a display (run under xvfb-run).";
    ProgramFolder folder;
    folder.addGameDatabase();
    const fs::path entry = folder.save() / "settings";
    std::ofstream(entry) << "a file of the player's";

    auto child = altrix::test::startRunning(folder, folder.asPlainUser());
    ASSERT_TRUE(child);
    child->sendSignal(SIGTERM);
    const ProcessEnd end = child->wait(60s);
    ASSERT_TRUE(end.exitStatus) << end.describe();
    EXPECT_EQ(*end.exitStatus, 0) << end.describe();
    EXPECT_NE(end.err.find("Your settings folder (" + entry.string() + ") is not a folder. altrix goes on with its "
                           "default settings, and settings you change in this session are not saved."),
              std::string::npos)
        << end.describe();
    EXPECT_EQ(end.out.find("[critical]"), std::string::npos) << end.describe();
    EXPECT_EQ(fileBytes(entry), "a file of the player's");
}

}  // namespace
