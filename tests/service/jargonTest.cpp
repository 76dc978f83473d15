// Search jargon: the expansion table, the parsing and merging of jargon files, and the loader
// with the user's file in a temporary save folder.

#include "service/jargon/jargon.h"
#include "tests/support/tempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>

namespace fs = std::filesystem;
using namespace altrix::service::jargon;

namespace {

using Words = std::vector<std::string>;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Moves the file's modification time, so a rewrite within the clock's resolution still counts
// as a change (or, moved back, does not).
void setTime(const fs::path& path, fs::file_time_type time) { fs::last_write_time(path, time); }

TEST(Jargon, ApplyReplacesKnownTermsByAnAlternation) {
    Jargon jargon({{"mwd", Words{"microwarpdrive", "micro warp drive"}},
                   {"Ab", Words{"afterburner"}},
                   {"мвд", Words{"microwarpdrive"}},
                   {"empty", Words{}},
                   {"nothing", std::nullopt},
                   {"", Words{"never"}}});
    const struct {
        const char* name;
        Words words;
        Words expected;
    } cases[] = {
        {"term", {"mwd"}, {"(microwarpdrive|micro warp drive)"}},
        {"term in upper case", {"MWD"}, {"(microwarpdrive|micro warp drive)"}},
        {"term written with capitals", {"ab", "AB"}, {"(afterburner)", "(afterburner)"}},
        {"term of another script in upper case", {"МВД"}, {"(microwarpdrive)"}},
        {"other words stay in place", {"10mn", "mwd", "ii"}, {"10mn", "(microwarpdrive|micro warp drive)", "ii"}},
        {"empty list", {"empty"}, {"empty"}},
        {"null alternatives", {"nothing"}, {"nothing"}},
        {"not a term", {"shield"}, {"shield"}},
        {"empty word", {""}, {""}},
        {"no words", {}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(jargon.apply(c.words), c.expected) << c.name;
}

TEST(Jargon, LookUpIgnoresCaseAndTheLaterOfTwoCaseVariantsWins) {
    Jargon jargon({{"dc", Words{"damage control"}}, {"DC", Words{"dc replacement"}}});
    ASSERT_NE(jargon.get("Dc"), nullptr);
    EXPECT_EQ(*jargon.get("Dc"), Words{"dc replacement"});
    EXPECT_EQ(jargon.get("unknown"), nullptr);
    // The raw data stays as given.
    ASSERT_EQ(jargon.get_rawdata().size(), 2u);
    EXPECT_EQ(jargon.get_rawdata()[0].first, "dc");
}

TEST(JargonParsing, DocumentsAndEntries) {
    const struct {
        const char* name;
        std::string text;
        RawJargon expected;
    } cases[] = {
        {"empty document", "", {}},
        {"comments only", headerText() + "\n\n", {}},
        {"terms in file order", "b: ['x', 'y']\na: [z]\n", {{"b", Words{"x", "y"}}, {"a", Words{"z"}}}},
        {"null and empty lists kept", "n:\ne: []\n", {{"n", std::nullopt}, {"e", Words{}}}},
        {"numbers are text", "10: [ten]\nt: [1]\n", {{"10", Words{"ten"}}, {"t", Words{"1"}}}},
        {"entries that are not lists of texts are left out",
         "ok: [fine]\nscalar: text\nnested: [[a]]\nmap: {a: b}\n",
         {{"ok", Words{"fine"}}}},
    };
    for (const auto& c : cases) EXPECT_EQ(parseJargon(c.text), c.expected) << c.name;
}

TEST(JargonParsing, TextsThatAreNoMappingOfTermsFail) {
    for (const char* text : {"- a\n- b\n", "just text", "a: [b\n"}) EXPECT_THROW(parseJargon(text), std::runtime_error) << text;
}

TEST(JargonParsing, UserEntriesReplaceOrFollowTheDefaults) {
    RawJargon defaults{{"a", Words{"1"}}, {"b", Words{"2"}}, {"c", Words{"3"}}};
    RawJargon user{{"b", Words{"two"}}, {"d", Words{"4"}}, {"C", Words{"three"}}};
    EXPECT_EQ(mergeJargon(defaults, user),
              (RawJargon{{"a", Words{"1"}}, {"b", Words{"two"}}, {"c", Words{"3"}}, {"d", Words{"4"}}, {"C", Words{"three"}}}));
}

TEST(JargonParsing, TheProgramsOwnTextsAreValid) {
    auto defaults = parseJargon(defaultsText());
    Jargon jargon(defaults);
    ASSERT_NE(jargon.get("mwd"), nullptr);
    EXPECT_EQ(jargon.apply({"mwd"}), Words{"(microwarpdrive|micro warp drive)"});
    for (const auto& [term, alternatives] : defaults) {
        EXPECT_FALSE(term.empty());
        ASSERT_TRUE(alternatives) << term;
        EXPECT_FALSE(alternatives->empty()) << term;
    }
    EXPECT_TRUE(parseJargon(headerText()).empty());
}

class JargonLoaderTest : public ::testing::Test {
protected:
    fs::path userFile() const { return save.path() / USER_JARGON_FILE; }
    altrix::test::TempDir save{"altrix-jargon"};
    const std::string defaults = "mwd: [microwarpdrive]\nab: [afterburner]\n";
};

TEST_F(JargonLoaderTest, FirstStartCreatesTheUserFileWithTheHeader) {
    JargonLoader::init_user_jargon(userFile());
    EXPECT_EQ(readFile(userFile()), headerText() + "\n\n");
    // The player's alone, as everything the program keeps in the save folder.
    EXPECT_EQ(std::filesystem::status(userFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    JargonLoader loader(userFile(), defaults);
    EXPECT_EQ(loader.get_jargon()->get_rawdata(), parseJargon(defaults));
}

TEST_F(JargonLoaderTest, AnExistingUserFileIsNeverTouched) {
    writeFile(userFile(), "mine: [own]\n");
    std::filesystem::permissions(userFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                                 std::filesystem::perms::group_read | std::filesystem::perms::others_read);
    JargonLoader::init_user_jargon(userFile());
    EXPECT_EQ(readFile(userFile()), "mine: [own]\n");
    // Only its access: the player's alone.
    EXPECT_EQ(std::filesystem::status(userFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// An empty file of the player's (left by a start whose write of the template failed, on a full
// disk) holds no term: it gets the template, and keeps its access.
TEST_F(JargonLoaderTest, AnEmptyUserFileGetsTheHeader) {
    writeFile(userFile(), "");
    std::filesystem::permissions(userFile(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    JargonLoader::init_user_jargon(userFile());
    EXPECT_EQ(readFile(userFile()), headerText() + "\n\n");
    EXPECT_EQ(std::filesystem::status(userFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(JargonLoaderTest, UserTermsReplaceAndAddToTheDefaults) {
    writeFile(userFile(), "mwd: [mwd override]\nMWD: [case variant]\nscram: [warp scrambler]\n");
    JargonLoader loader(userFile(), defaults);
    auto jargon = loader.get_jargon();
    const struct {
        const char* word;
        const char* expected;
    } cases[] = {
        {"mwd", "(case variant)"},  // the later case variant wins over both
        {"ab", "(afterburner)"},
        {"scram", "(warp scrambler)"},
        {"web", "web"},
    };
    for (const auto& c : cases) EXPECT_EQ(jargon->apply({c.word}), Words{c.expected}) << c.word;
}

TEST_F(JargonLoaderTest, WithoutUserFileOrSaveFolderTheDefaultsApply) {
    JargonLoader noFile(userFile(), defaults);
    EXPECT_EQ(noFile.get_jargon()->get_rawdata(), parseJargon(defaults));
    JargonLoader noFolder(std::nullopt, defaults);
    EXPECT_EQ(noFolder.get_jargon()->get_rawdata(), parseJargon(defaults));
    EXPECT_FALSE(fs::exists(userFile()));
}

TEST_F(JargonLoaderTest, AnUnreadableUserFileLeavesTheDefaults) {
    for (const char* text : {"mwd: [broken\n", "- a list\n", ""}) {
        writeFile(userFile(), text);
        JargonLoader loader(userFile(), defaults);
        EXPECT_EQ(loader.get_jargon()->get_rawdata(), parseJargon(defaults)) << text;
    }
}

TEST_F(JargonLoaderTest, AChangedUserFileTakesEffectAtTheNextRequest) {
    writeFile(userFile(), "mwd: [first]\n");
    const auto firstTime = fs::last_write_time(userFile());
    JargonLoader loader(userFile(), defaults);
    auto first = loader.get_jargon();
    EXPECT_EQ(first->apply({"mwd"}), Words{"(first)"});

    // Unchanged file: the same table, not read again.
    EXPECT_EQ(loader.get_jargon(), first);

    // Same modification time although the text changed: not read again either.
    writeFile(userFile(), "mwd: [unseen]\n");
    setTime(userFile(), firstTime);
    EXPECT_EQ(loader.get_jargon(), first);

    // A save of the file: the next request sees it; the earlier table stays valid.
    writeFile(userFile(), "mwd: [second]\n");
    setTime(userFile(), firstTime + std::chrono::seconds(5));
    auto second = loader.get_jargon();
    EXPECT_EQ(second->apply({"mwd"}), Words{"(second)"});
    EXPECT_EQ(first->apply({"mwd"}), Words{"(first)"});

    // Deleting the file brings back the defaults alone.
    fs::remove(userFile());
    EXPECT_EQ(loader.get_jargon()->apply({"mwd"}), Words{"(microwarpdrive)"});

    // A file created again is read.
    writeFile(userFile(), "mwd: [third]\n");
    EXPECT_EQ(loader.get_jargon()->apply({"mwd"}), Words{"(third)"});
}

// What cannot be read as the user's file is told once, at the first reading, and left out: a
// pipe is not waited on, a file past the bound is not read.
TEST_F(JargonLoaderTest, AUserFileThatCannotBeReadIsToldOnceAndLeftOut) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        std::string why;
    } cases[] = {
        {"a pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "it is a pipe, not a file"},
        {"a folder", [](const fs::path& p) { fs::create_directory(p); }, "it is a folder, not a file"},
        {"past the bound",
         [](const fs::path& p) {
             writeFile(p, "mwd: [mine]\n");
             fs::resize_file(p, JargonLoader::kUserFileLimit + 1);
         },
         "it is larger than 4 MiB"},
        {"no mapping", [](const fs::path& p) { writeFile(p, "- a list\n"); }, "jargon text is not a mapping of terms"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(userFile());
        c.make(userFile());
        JargonLoader loader(userFile(), defaults);
        EXPECT_EQ(loader.takeNotice(), "Your jargon file (" + userFile().string() + ") cannot be read: " + c.why +
                                           ". altrix goes on without it: searches know the program's own jargon only.");
        EXPECT_EQ(loader.get_jargon()->get_rawdata(), parseJargon(defaults));
        EXPECT_EQ(loader.takeNotice(), std::nullopt);
    }
    // A file that reads is no notice.
    fs::remove_all(userFile());
    writeFile(userFile(), "mwd: [mine]\n");
    JargonLoader loader(userFile(), defaults);
    EXPECT_EQ(loader.takeNotice(), std::nullopt);
    EXPECT_EQ(loader.get_jargon()->apply({"mwd"}), Words{"(mine)"});
}

}  // namespace
