// Skill plans written from the skill requirements record (text, XML, gzip-compressed XML) and
// character sheets read into new characters, over the characters fixture game database.

#include "morvast/db/db.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/skill.h"
#include "service/character.h"
#include "tests/service/fakeUiBridge.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/fileText.h"
#include "tests/support/childProcess.h"
#include "tests/support/logCapture.h"
#include "tests/support/testPaths.h"
#include "utils/workers.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using altrix::service::Character;
using altrix::service::SkillRequirements;

namespace {

// The ServiceTest base asks for a type with a reset hook; this one does nothing, because the
// fixture below resets Character itself in SetUp and TearDown.
struct NoReset {
    static void resetForTests() {}
};

// The rule between the groups of a text plan. It is as wide as the line of 79 '=' under the plan's
// title, so the two widths must change together.
const std::string kHyphens(79, '-');

// Two items needing Gunnery 3 (one with Gunnery's own prerequisite below it), and a skill
// needed at two levels.
SkillRequirements sampleRecord() {
    // Each row holds the item, the skill's type ID and name, the level needed, and the depth in
    // the prerequisite tree. Depth sets the indent in the text plan: depth 1 gives 4 spaces, depth
    // 2 gives 8. The angle brackets in the pilot's name are there to test the XML escaping.
    return {"Pilot <One>",
            {{"125mm Gatling AutoCannon I", 3310, "Rapid Firing", 1, 1},
             {"125mm Gatling AutoCannon I", 3300, "Gunnery", 3, 2},
             {"Limited Ocular Filter", 3300, "Gunnery", 3, 1},
             {"Limited Ocular Filter", 3300, "Gunnery", 4, 1}}};
}

class SkillPlansTest : public altrix::test::ServiceTest<NoReset> {
protected:
    SkillPlansTest()
        : ServiceTest(fs::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "characters.json", "altrix-skill-plans") {}
    // The base is set up before Character is reset, and TearDown undoes this in the opposite
    // order, so both resets run while the base's set-up is in place.
    void SetUp() override {
        ServiceTest::SetUp();
        Character::resetForTests();
    }
    void TearDown() override {
        Character::resetForTests();
        ServiceTest::TearDown();
    }
    Character& service() { return Character::getInstance(); }

    // Runs the worker to its end and the deferred calls; true when the callback ran.
    bool finish(const std::shared_ptr<altrix::Worker>& worker, bool& called) {
        // The join comes first because the worker has to end before its callback can be sure to be
        // waiting in the queue. The flag is taken by reference since it changes during
        // runDeferred; a copy would still hold the value from before the call. A failed join is
        // recorded, but the function goes on.
        EXPECT_TRUE(worker->joinFor(10));
        ui->runDeferred();
        return called;
    }

    altrix::test::ScopedFakeUiBridge ui;
    altrix::test::LogCapture logs;
    altrix::test::TempDir files{"altrix-skill-plan-files"};
};

TEST_F(SkillPlansTest, TextPlanGroupsConsecutiveEntriesOfOneItem) {
    // A heading appears only where the item differs from the row before. A rule opens the list and
    // another closes each group, so two items give three rules, and the empty record further down
    // gives just one.
    const std::string expected = "Altrix exported plan for \"Pilot <One>\"\n" + std::string(79, '=') + "\n\n" + kHyphens +
                                 "\nSkills required for 125mm Gatling AutoCannon I:\n"
                                 "    Rapid Firing: 1\n"
                                 "        Gunnery: 3\n" +
                                 kHyphens +
                                 "\nSkills required for Limited Ocular Filter:\n"
                                 "    Gunnery: 3\n"
                                 "    Gunnery: 4\n" +
                                 kHyphens + "\n";
    EXPECT_EQ(Character::exportText(sampleRecord()), expected);
    EXPECT_EQ(Character::exportText(SkillRequirements{"Nobody", {}}),
              "Altrix exported plan for \"Nobody\"\n" + std::string(79, '=') + "\n\n" + kHyphens + "\n");
}

TEST_F(SkillPlansTest, XmlPlanHasOneEntryPerSkillAndLevel) {
    // The four rows give three entries: Gunnery 3 is needed by both items but written once, at its
    // first place, while Gunnery 4 is a separate entry. In the name only the opening bracket is
    // escaped, since XML allows a plain '>' in an attribute value.
    const std::string expected =
        "<?xml version=\"1.0\"?>\n"
        "<plan name=\"Altrix exported plan for Pilot &lt;One>\" revision=\"4081\">\n"
        "  <sorting criteria=\"None\" order=\"None\" groupByPriority=\"false\" />\n"
        "  <entry skillID=\"3310\" skill=\"Rapid Firing\" level=\"1\" priority=\"3\" type=\"Prerequisite\">\n"
        "    <notes>Rapid Firing</notes>\n"
        "  </entry>\n"
        "  <entry skillID=\"3300\" skill=\"Gunnery\" level=\"3\" priority=\"3\" type=\"Prerequisite\">\n"
        "    <notes>Gunnery</notes>\n"
        "  </entry>\n"
        "  <entry skillID=\"3300\" skill=\"Gunnery\" level=\"4\" priority=\"3\" type=\"Prerequisite\">\n"
        "    <notes>Gunnery</notes>\n"
        "  </entry>\n"
        "</plan>\n";
    EXPECT_EQ(Character::exportXml(sampleRecord()), expected);
    // With no requirements the plan is still a complete document, with its sorting element and no
    // entries.
    EXPECT_EQ(Character::exportXml(SkillRequirements{"Nobody", {}}),
              "<?xml version=\"1.0\"?>\n<plan name=\"Altrix exported plan for Nobody\" revision=\"4081\">\n"
              "  <sorting criteria=\"None\" order=\"None\" groupByPriority=\"false\" />\n</plan>\n");
}

TEST_F(SkillPlansTest, BackupWritesEachFormatAndTheCompressedOneUnpacksToTheXml) {
    service().setSkillReqs(sampleRecord());
    // The element type is std::string, not auto, so that "plan." + fmt joins strings instead of
    // adding two pointers.
    for (const std::string fmt : {"xml", "emp", "txt"}) {
        bool called = false;
        auto worker = service().backupSkills(files / ("plan." + fmt), fmt, [&] { called = true; });
        // Each worker is finished within its own turn of the loop, as the callback holds a
        // reference to a flag that ends with that turn.
        EXPECT_TRUE(finish(worker, called)) << fmt;
    }
    const std::string xml = altrix::test::readFileBytes(files / "plan.xml");
    EXPECT_EQ(xml, Character::exportXml(sampleRecord()));
    // Compared after unpacking, because gzip allows different compressed bytes for the same
    // content.
    EXPECT_EQ(altrix::test::gunzip(altrix::test::readFileBytes(files / "plan.emp")), xml);
    EXPECT_EQ(altrix::test::readFileBytes(files / "plan.txt"), Character::exportText(sampleRecord()));
}

TEST_F(SkillPlansTest, BackupThatCannotWriteIsLoggedAndStillCallsBack) {
    service().setSkillReqs(sampleRecord());
    bool called = false;
    // The parent folder is never created, so the write has to fail. The callback must come all the
    // same, or a caller waiting for it would never learn that the backup had ended.
    auto worker = service().backupSkills(files / "missing-folder" / "plan.xml", "xml", [&] { called = true; });
    EXPECT_TRUE(finish(worker, called));
    EXPECT_EQ(logs.count("Failed to write the skill plan"), 1);
}

// The plan goes to a temporary file beside the target that takes its place when complete: a
// target that cannot be replaced (a folder holding a file) stays as it was, and no partial or
// temporary file is left beside it.
TEST_F(SkillPlansTest, BackupThatCannotReplaceTheTargetLeavesNoOtherFile) {
    service().setSkillReqs(sampleRecord());
    const auto target = files / "plan.txt";
    // A file cannot be renamed over a folder whatever the user's rights, so this fails for the
    // superuser too, which a read-only target would not.
    std::filesystem::create_directories(target);
    { std::ofstream(target / "kept") << "kept"; }
    bool called = false;
    auto worker = service().backupSkills(target, "txt", [&] { called = true; });
    EXPECT_TRUE(finish(worker, called));
    EXPECT_EQ(logs.count("Failed to write the skill plan"), 1);
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(files.path())) left.push_back(entry.path().filename().string());
    // The whole listing is compared, so a leftover temporary file fails the test under any name.
    EXPECT_EQ(left, std::vector<std::string>{"plan.txt"});
    EXPECT_EQ(altrix::test::readFileBytes(target / "kept"), "kept");
}

// ---------------------------------------------------------------- character sheets

std::string sheet(const std::string& root, const std::string& skills, const std::string& name = "Sheet Pilot") {
    // The rows and the name go in unescaped, so callers must pass well-formed XML. An empty name
    // gives an empty name element, not a missing one.
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<" + root +
           " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\n  <id>90000001</id>\n  <name>" + name +
           "</name>\n  <securityStatus>-1.5</securityStatus>\n  <skills>\n" + skills + "  </skills>\n</" + root + ">\n";
}

TEST_F(SkillPlansTest, SheetsAreReadOrRefused) {
    // Only the first two rows are usable. 3310 is a skill, but 6 is no level it can have, and 587
    // is not a skill at all. Such rows are logged and dropped without refusing the sheet.
    const std::string good = "    <skill typeID=\"3300\" name=\"Gunnery\" level=\"4\" skillpoints=\"1\" />\n"
                             "    <skill typeID=\"3315\" name=\"Surgical Strike\" level=\"2\" />\n"
                             "    <skill typeID=\"3310\" name=\"Rapid Firing\" level=\"6\" />\n"
                             "    <skill typeID=\"587\" name=\"Rifter\" level=\"1\" />\n";
    auto read = Character::readSheet(sheet("SerializableCCPCharacter", good));
    EXPECT_EQ(read.name, "Sheet Pilot");
    EXPECT_EQ(read.secStatus, -1.5);
    // An assertion that ends the test, because the lines below index into the list.
    ASSERT_EQ(read.skills.size(), 2u);
    EXPECT_EQ(read.skills[0].typeID, 3300);
    EXPECT_EQ(read.skills[0].level, 4);
    // The two log counts are checked before the sheet is read again under the other root name,
    // since that second reading logs the same rows once more.
    EXPECT_EQ(logs.count("Attempted to import unknown skill Rapid Firing (ID: 3310) (Level: 6)"), 1);
    EXPECT_EQ(logs.count("Attempted to import unknown skill Rifter (ID: 587) (Level: 1)"), 1);
    EXPECT_EQ(Character::readSheet(sheet("SerializableUriCharacter", good)).skills.size(), 2u);

    const std::string full = sheet("SerializableCCPCharacter", good);
    // The message is a fragment looked for anywhere in the exception's text, not the whole of it.
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    };
    // Unlike an unknown skill, each of these faults refuses the whole sheet, even a single level
    // that is not a number.
    const Case refused[] = {
        {"another document", sheet("Plan", good), "Incorrect EVEMon XML sheet"},
        {"truncated", full.substr(0, full.size() / 2), "not a readable XML document"},
        {"a level that is no number", sheet("SerializableCCPCharacter", "<skill typeID=\"3300\" name=\"G\" level=\"x\"/>"),
         "not whole numbers"},
        {"no name", sheet("SerializableCCPCharacter", good, ""), "names no character"},
    };
    for (const auto& c : refused) {
        // A sheet that is read without an exception is recorded as a failure and the loop goes on
        // to the next case. An exception not derived from std::runtime_error is not caught here
        // and fails the test.
        try {
            Character::readSheet(c.text);
            ADD_FAILURE() << c.what << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
        }
    }
}

TEST_F(SkillPlansTest, ImportMakesOneCharacterPerGoodSheetAndNamesTheFilesRefused) {
    // The imported pilot gets the suffix " (EVEMon)", so it is found beside this one and not in
    // its place.
    service().newCharacter("Sheet Pilot");  // a pilot of the same name already exists
    // Gunnery comes at level 4 and then at 3: keeping simply the last row would give 3. The name
    // "S" for 3315 shows that skills are matched by type ID, not by name.
    const std::string good = "<skill typeID=\"3300\" name=\"Gunnery\" level=\"4\"/><skill typeID=\"3315\" name=\"S\" level=\"2\"/>"
                             "<skill typeID=\"3300\" name=\"Gunnery\" level=\"3\"/>";
    std::ofstream(files / "wrong.xml") << sheet("Plan", good);
    std::ofstream(files / "good.xml") << sheet("SerializableCCPCharacter", good);
    const std::string whole = sheet("SerializableCCPCharacter", good, "Cut Pilot");
    // The last 40 characters are exactly the closing skills line (12) and the closing root line
    // (28). All the skill rows are still whole, so an import that created the pilot before
    // reaching the end would leave a "Cut Pilot" behind.
    std::ofstream(files / "cut.xml") << whole.substr(0, whole.size() - 40);
    // Counted after the existing pilot was added, so the one good sheet must raise the number by
    // exactly one.
    const auto before = service().getCharacterList().size();

    bool called = false;
    Character::RefusedFiles refused;
    // The good sheet stands between refused ones, so the import has to carry on after a refusal.
    // absent.xml is never written.
    auto worker = service().importCharacter({files / "wrong.xml", files / "good.xml", files / "cut.xml", files / "absent.xml"},
                                            [&](const Character::RefusedFiles& lines) {
                                                called = true;
                                                refused = lines;
                                            });
    EXPECT_TRUE(finish(worker, called));
    EXPECT_EQ(service().getCharacterList().size(), before + 1);
    auto imported = service().getCharacter("Sheet Pilot (EVEMon)");
    ASSERT_TRUE(imported);
    EXPECT_EQ(imported->getSkill(3300).level(), 4);  // the higher of two rows
    EXPECT_EQ(imported->getSkill(3315).level(), 2);
    // A skill that the sheet does not list stays unlearned.
    EXPECT_FALSE(imported->getSkill(20315).learned());
    EXPECT_EQ(imported->secStatus(), -1.5);
    EXPECT_EQ(service().getCharacter("Cut Pilot (EVEMon)"), nullptr);
    for (const char* name : {"wrong.xml", "cut.xml", "absent.xml"})
        EXPECT_EQ(logs.count("Exception on character import: " + (files / name).string()), 1) << name;
    // The files refused reach the caller, each with its reason, for the window to tell.
    ASSERT_EQ(refused.size(), 3u);
    // rfind with position 0 tries only the start of the string, so a result of 0 means that the
    // line begins with the file's name. The refusals keep the order in which the files were
    // chosen.
    EXPECT_EQ(refused[0].rfind("wrong.xml: ", 0), 0u) << refused[0];
    EXPECT_NE(refused[0].find("Incorrect EVEMon XML sheet"), std::string::npos) << refused[0];
    EXPECT_EQ(refused[1].rfind("cut.xml: ", 0), 0u) << refused[1];
    EXPECT_NE(refused[1].find("not a readable XML document"), std::string::npos) << refused[1];
    EXPECT_EQ(refused[2], "absent.xml: there is no such file");
}

// Only a regular file is read, to a bound well above any real sheet: a pipe (no writer ever
// comes), a folder, a device that never ends, a loop of links and a file past the bound are
// each refused at once with what it is, and the sheets chosen with them are still imported. A
// sheet right at the bound is read.
TEST_F(SkillPlansTest, WhatIsNoSheetFileIsRefusedAtOnceAndTheOtherFilesImported) {
    namespace fs = std::filesystem;
    const std::string skills = "<skill typeID=\"3300\" name=\"Gunnery\" level=\"2\"/>";
    // Opening a pipe for reading normally blocks until some writer opens it, so the file's kind
    // has to be known before a plain open.
    ASSERT_EQ(::mkfifo((files / "pipe.xml").c_str(), 0600), 0);
    fs::create_directory(files / "folder.xml");
    // A valid sheet inside the folder would show up as "Inside Pilot" if the import looked into
    // folders.
    std::ofstream(files / "folder.xml" / "inside.xml") << sheet("SerializableCCPCharacter", skills, "Inside Pilot");
    fs::create_symlink("/dev/zero", files / "zero.xml");
    // The first link can be made before its target exists; the second then closes the loop.
    fs::create_symlink(files / "loop2.xml", files / "loop.xml");
    fs::create_symlink(files / "loop.xml", files / "loop2.xml");
    std::ofstream(files / "good.xml") << sheet("SerializableCCPCharacter", skills, "Good Pilot");
    // A whole sheet at its start, and then far more than any sheet holds.
    std::ofstream(files / "huge.xml") << sheet("SerializableCCPCharacter", skills, "Huge Pilot");
    // Growing the file fills it with zero bytes up to one byte past the limit, the smallest size
    // that must be refused.
    fs::resize_file(files / "huge.xml", Character::kSheetFileLimit + 1);
    std::string padded = sheet("SerializableUriCharacter", skills, "Padded Pilot");
    // Spaces after the closing root tag are allowed in XML, so the sheet stays valid while the
    // file has exactly the largest size accepted.
    padded.resize(Character::kSheetFileLimit, ' ');
    std::ofstream(files / "padded.xml", std::ios::binary) << padded;
    const auto before = service().getCharacterList().size();

    // Only good.xml and padded.xml can be imported. They stand among the others, and /dev/zero is
    // given both through a link and directly, which is why "zero.xml" and "zero" are both refused
    // below.
    const std::vector<fs::path> chosen{files / "pipe.xml", files / "folder.xml", files / "good.xml",
                                       files / "zero.xml", "/dev/zero",          files / "loop.xml",
                                       files / "huge.xml", files / "padded.xml"};
    bool called = false;
    Character::RefusedFiles refused;
    auto worker = service().importCharacter(chosen, [&](const Character::RefusedFiles& lines) {
        called = true;
        refused = lines;
    });
    if (!worker->joinFor(30)) {
        // It waits on the pipe: a writer that comes and goes lets it end.
        ADD_FAILURE() << "the import waited on what it was given";
        // With O_NONBLOCK this open succeeds only if a reader already has the pipe open, and
        // otherwise fails at once, so the test cannot block here. Closing the writer gives the
        // reader an end of file, and finish can then join the worker.
        const int writer = ::open((files / "pipe.xml").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) ::close(writer);
    }
    EXPECT_TRUE(finish(worker, called));
    // The whole list is compared, so the reasons, their order and the absence of the two good
    // files are all checked.
    EXPECT_EQ(refused, (Character::RefusedFiles{
                           "pipe.xml: it is a pipe, not a file",
                           "folder.xml: it is a folder, not a file",
                           "zero.xml: it is a device, not a file",
                           "zero: it is a device, not a file",
                           "loop.xml: it is a link that leads round in a loop, not to a file",
                           "huge.xml: it is larger than 16 MiB",
                       }));
    for (const char* name : {"Good Pilot (EVEMon)", "Padded Pilot (EVEMon)"})
        EXPECT_NE(service().getCharacter(name), nullptr) << name;
    // The start of this file is a complete sheet, so an import that read only up to the limit
    // could have created this pilot.
    EXPECT_EQ(service().getCharacter("Huge Pilot (EVEMon)"), nullptr);
    EXPECT_EQ(service().getCharacter("Inside Pilot (EVEMon)"), nullptr);
    EXPECT_EQ(service().getCharacterList().size(), before + 2);
    // The log gives the full path, while the lines passed to the callback give only the file's
    // name.
    EXPECT_EQ(logs.count("Exception on character import: " + (files / "pipe.xml").string() + ": it is a pipe"), 1);
    // The refusal must leave the pipe in place, neither removed nor replaced.
    EXPECT_EQ(fs::status(files / "pipe.xml").type(), fs::file_type::fifo);
}

// A sheet its owner may not read is refused with that reason, as a user who is not the
// superuser (for whom no file is unreadable): the test runs itself as "nobody" when root.
TEST_F(SkillPlansTest, ASheetThatMayNotBeReadIsRefused) {
    std::vector<std::string> argv;
    // The command that drops the superuser's rights comes first, and the test program with its
    // options follows as the command it starts.
    if (::geteuid() == 0) argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    // The link is resolved here because, inside setpriv, /proc/self/exe would name setpriv itself.
    argv.push_back(std::filesystem::read_symlink("/proc/self/exe").string());
    // The DISABLED_ prefix keeps the child test out of ordinary runs, so it needs this flag as
    // well as the filter.
    argv.push_back("--gtest_also_run_disabled_tests");
    argv.push_back("--gtest_filter=SkillPlansTest.DISABLED_ASheetThatMayNotBeReadChild");
    altrix::test::ChildProcess child(argv);
    const auto end = child.wait(std::chrono::seconds(60));
    // There may be no exit status to read, so this has to hold before the next line dereferences
    // it.
    ASSERT_TRUE(end.exitStatus) << end.describe();
    EXPECT_EQ(*end.exitStatus, 0) << end.describe();
    // GoogleTest also exits with 0 when the filter matches no test, for instance after a rename,
    // so the output must show that one test did run.
    EXPECT_NE(end.out.find("[  PASSED  ] 1 test"), std::string::npos) << end.describe();
}

TEST_F(SkillPlansTest, DISABLED_ASheetThatMayNotBeReadChild) {
    // Guards against running this test directly as the superuser, whom mode 0 would not keep from
    // reading the file.
    ASSERT_NE(::geteuid(), 0u) << "the superuser reads any file";
    const std::string skills = "<skill typeID=\"3300\" name=\"Gunnery\" level=\"2\"/>";
    std::ofstream(files / "secret.xml") << sheet("SerializableCCPCharacter", skills, "Secret Pilot");
    std::ofstream(files / "open.xml") << sheet("SerializableCCPCharacter", skills, "Open Pilot");
    // The mode is cleared only after the sheet is written. The file can still be deleted
    // afterwards, since that depends on the rights of its folder.
    ASSERT_EQ(::chmod((files / "secret.xml").c_str(), 0), 0);
    bool called = false;
    Character::RefusedFiles refused;
    auto worker = service().importCharacter({files / "secret.xml", files / "open.xml"},
                                            [&](const Character::RefusedFiles& lines) {
                                                called = true;
                                                refused = lines;
                                            });
    EXPECT_TRUE(finish(worker, called));
    EXPECT_EQ(refused, Character::RefusedFiles{"secret.xml: you have no permission to read it"});
    EXPECT_EQ(service().getCharacter("Secret Pilot (EVEMon)"), nullptr);
    // The readable sheet chosen after the refused one must still be imported.
    EXPECT_NE(service().getCharacter("Open Pilot (EVEMon)"), nullptr);
}

}  // namespace
