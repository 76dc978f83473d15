// The character service over the characters fixture game database: skill changes with their
// prerequisites, pending and saved; the built-in characters; implants; the skill lists; the
// SSO link; the skills a fit lacks; and the skill fetch from a stand-in web API.

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/skill.h"
#include "morvast/saveddata/ssoCharacter.h"
#include "service/appInfo.h"
#include "service/character.h"
#include "service/esi.h"
#include "service/httpClient.h"
#include "service/settings.h"
#include "tests/support/testPaths.h"
#include "utils/fernet.h"
#include "tests/service/fakeUiBridge.h"
#include "tests/service/ssoStubs.h"
#include "tests/service/serviceFixture.h"
#include "tests/support/logCapture.h"
#include "utils/workers.h"
#include "tests/support/waits.h"

#include <nlohmann/json.hpp>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using altrix::service::Character;
using altrix::service::RequirementMap;

namespace {

// Type IDs in the fixture database. Many expected levels rest on one chain in it: the expert skill
// needs Surgical Strike at 4, which needs Gunnery at 4. Rapid Firing stands outside that chain. A
// change of these requirements in characters.json changes the numbers in the tests below.
constexpr int kGunnery = 3300, kRapidFiring = 3310, kSurgical = 3315, kExpert = 20315, kHidden = 9990;
constexpr int kCommand = 3327, kMinmatarFrigate = 3329, kJuryRigging = 26253;

// Satisfies the base fixture's need for a type with a static resetForTests. The character service
// is reset by the derived fixture itself, at the points where its SetUp and TearDown need it.
struct NoReset {
    static void resetForTests() {}
};

// Runs the real character service against a fixture game database and a saved-data database. Tests
// change a character through the service, then look twice: level() asks the service, which knows
// pending changes, and storedLevel() asks the table, which must not. A difference between the two
// is what separates a pending change from a saved one.
class CharacterServiceTest : public altrix::test::ServiceTest<NoReset> {
protected:
    CharacterServiceTest()
        : ServiceTest(fs::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "characters.json", "altrix-character-service") {}

    void SetUp() override {
        ServiceTest::SetUp();
        Character::resetForTests();
        altrix::service::AppInfo info;
        // The SSO tests depend on this value: a record counts as this installation's own only when
        // its hash is the same text.
        info.clientHash = "installation-a";
        altrix::service::setAppInfo(info);
    }
    void TearDown() override {
        // The service lets go of its characters before the base fixture takes down what they were
        // loaded from, the reverse of the order in SetUp.
        Character::resetForTests();
        altrix::service::setAppInfo({});
        ServiceTest::TearDown();
    }

    Character& service() { return Character::getInstance(); }

    // The stored level of the skill (-1 when not learned, -2 without a row).
    int storedLevel(int charID, int skillID) {
        // The statement is declared after the lock and so is destroyed before it: the shared
        // connection is not touched once the lock is released.
        std::lock_guard lock(morvast::db::sd_lock());
        SQLite::Statement q(morvast::db::saveddata_session().db(),
                            "SELECT _Skill__level FROM characterSkills WHERE characterID = ? AND itemID = ?");
        q.bind(1, charID);
        q.bind(2, skillID);
        if (!q.executeStep()) return -2;
        return q.getColumn(0).isNull() ? -1 : q.getColumn(0).getInt();
    }
    int level(int charID, int skillID) {
        auto [value, pending] = service().getSkillLevel(charID, skillID);
        // Anything but a number counts as not learned and gives -1, the value storedLevel() uses
        // for a null level, so a test can hold both against the same expected number.
        return std::holds_alternative<int>(value) ? std::get<int>(value) : -1;
    }
    bool pending(int charID, int skillID) { return service().getSkillLevel(charID, skillID).second; }

    // A saved character with the levels given saved.
    Character::CharPtr pilot(const std::map<int, int>& levels, const std::string& name = "Pilot") {
        auto character = service().newCharacter(name);
        // The level is set on the skill itself and not through changeLevel, so no prerequisites
        // are trained along. A pilot can therefore start with Surgical Strike 2 on Gunnery 2,
        // although that skill asks for Gunnery 4.
        for (const auto& [skill, lvl] : levels) character->getSkill(skill).setLevel(lvl, true);
        std::lock_guard lock(morvast::db::sd_lock());
        morvast::db::save(character);
        return character;
    }

    // The record is saved before it is returned, because the tests link it by the ID it then has.
    // The hash tells which installation it belongs to.
    std::shared_ptr<morvast::SsoCharacter> ssoRecord(int characterID, const std::string& name, const std::string& hash) {
        auto sso = std::make_shared<morvast::SsoCharacter>(characterID, name, hash, "Tranquility");
        morvast::db::save(sso);
        return sso;
    }

    altrix::test::ScopedFakeUiBridge ui;
    // The capture is a member of the fixture, so it lives from before SetUp until after TearDown.
    // A count of 1 in a test means once in the whole test so far, not once since the last call.
    altrix::test::LogCapture logs;
};

// ---------------------------------------------------------------- levels

TEST_F(CharacterServiceTest, ChangeLevelOutsideTheRangeOrAsTextUnlearnsTheSkill) {
    struct Case {
        Character::Level level;
        bool ifHigher;
        int expected;  // -1: not learned
    };
    // Each case starts from a saved Gunnery 3. With ifHigher set, 2 is below 3 and changes
    // nothing, while 4 is above it and is taken; without it, even the lower 1 is taken. 6, -1 and
    // the text all unlearn the skill.
    const Case cases[] = {
        {6, false, -1}, {-1, false, -1}, {std::string("Not learned"), false, -1}, {2, true, 3}, {4, true, 4}, {1, false, 1},
    };
    for (const auto& c : cases) {
        auto character = pilot({{kGunnery, 3}});
        // The fourth argument saves the change at once, which is why the stored level must agree
        // with the service's below.
        service().changeLevel(*character->ID, kGunnery, c.level, true, c.ifHigher);
        EXPECT_EQ(level(*character->ID, kGunnery), c.expected);
        EXPECT_EQ(storedLevel(*character->ID, kGunnery), c.expected);
    }
}

TEST_F(CharacterServiceTest, PrerequisitesAreTrainedOnTheWayRevertDropsThemAndSaveKeepsThem) {
    auto character = pilot({{kGunnery, 2}, {kSurgical, 2}});
    const int id = *character->ID;
    // Both prerequisites start at 2 and are raised to the 4 the chain asks for, not to the 5 asked
    // of the expert skill.
    service().changeLevel(id, kExpert, 5);
    EXPECT_EQ(level(id, kExpert), 5);
    EXPECT_EQ(level(id, kSurgical), 4);
    EXPECT_EQ(level(id, kGunnery), 4);
    EXPECT_TRUE(pending(id, kExpert) && pending(id, kSurgical) && pending(id, kGunnery));
    EXPECT_EQ(service().getDirtySkills(id).size(), 3u);
    // The star marks a character with pending changes; it is added to the name shown and is no
    // part of the saved name.
    EXPECT_EQ(service().getCharName(id), "Pilot *");
    EXPECT_EQ(storedLevel(id, kGunnery), 2);  // nothing pending reaches the file

    service().revertCharacter(id);
    EXPECT_EQ(level(id, kGunnery), 2);
    EXPECT_EQ(level(id, kSurgical), 2);
    // The expert skill had no saved level to go back to, so reverting leaves it unlearned, while
    // the other two return to their saved 2.
    EXPECT_EQ(level(id, kExpert), -1);
    EXPECT_TRUE(service().getDirtySkills(id).empty());

    // The same change again, now from the reverted state: had the revert left anything behind, the
    // levels saved here would differ from the first round.
    service().changeLevel(id, kExpert, 5);
    service().saveCharacter(id);
    EXPECT_TRUE(service().getDirtySkills(id).empty());
    EXPECT_EQ(storedLevel(id, kExpert), 5);
    EXPECT_EQ(storedLevel(id, kSurgical), 4);
    EXPECT_EQ(storedLevel(id, kGunnery), 4);
    // The value is -1 and not -2: an unlearned skill does have a row, with a null level.
    EXPECT_EQ(storedLevel(id, kRapidFiring), -1);  // not a prerequisite of the chain
}

TEST_F(CharacterServiceTest, PersistedChangeIsStoredAtOnceAndLoweringUnlearnsDependents) {
    auto character = pilot({});
    const int id = *character->ID;
    service().changeLevel(id, kExpert, 3, true);
    // Saving at once covers the prerequisites trained on the way too, not just the skill that was
    // named.
    EXPECT_EQ(storedLevel(id, kSurgical), 4);
    EXPECT_TRUE(service().getDirtySkills(id).empty());
    // Lowering Gunnery below what Surgical Strike needs makes it (and what needs it) unlearned.
    service().changeLevel(id, kGunnery, 3, true);
    // Gunnery 3 is below the 4 that Surgical Strike needs, so that skill goes, and with it the
    // expert skill that needs Surgical Strike. The expert skill does not depend on Gunnery falling
    // below its own level, but on the chain being followed upwards.
    EXPECT_EQ(level(id, kSurgical), -1);
    EXPECT_EQ(level(id, kExpert), -1);
    // The dependents are saved along with the lowered skill, and their rows stay with a null level
    // instead of being deleted.
    EXPECT_EQ(storedLevel(id, kExpert), -1);
}

TEST_F(CharacterServiceTest, SaveAsCopiesPendingLevelsAndDropsThemFromTheSource) {
    auto character = pilot({{kGunnery, 1}});
    const int id = *character->ID;
    service().changeLevel(id, kGunnery, 5);
    // The pending 5 moves to the copy, where it is saved at once. The source falls back to its
    // saved 1, so the two characters end up with different levels.
    const int copyID = service().saveCharacterAs(id, "Second");
    EXPECT_EQ(level(copyID, kGunnery), 5);
    EXPECT_EQ(storedLevel(copyID, kGunnery), 5);
    EXPECT_EQ(level(id, kGunnery), 1);
    EXPECT_EQ(service().getCharName(copyID), "Second");

    service().revertLevel(copyID, kGunnery);  // nothing pending: stays
    EXPECT_EQ(level(copyID, kGunnery), 5);
    service().changeLevel(id, kGunnery, 2);
    service().saveSkill(id, kGunnery);
    EXPECT_FALSE(pending(id, kGunnery));
    // storedLevel() reads the table and not the skill object, so the session's work is committed
    // before it looks.
    morvast::db::commit();
    EXPECT_EQ(storedLevel(id, kGunnery), 2);
}

TEST_F(CharacterServiceTest, BuiltinCharactersAreReadOnly) {
    const int all5 = service().all5ID();
    const int all0 = service().all0ID();
    EXPECT_NE(all5, all0);
    EXPECT_EQ(service().getCharacter(all5)->savedName(), "All 5");
    EXPECT_EQ(level(all5, kExpert), 5);
    // Level 0 is a learned skill and differs from the -1 of an unlearned one; All 0 holds its
    // skills at 0.
    EXPECT_EQ(level(all0, kGunnery), 0);

    service().saveCharacter(all5);  // nothing happens, nothing is raised
    // The refusal shows in two ways, an unchanged name and one log line. Nothing is thrown, so a
    // caller learns of it only from the log.
    service().rename(service().all0(), "Renamed");
    EXPECT_EQ(service().all0()->savedName(), "All 0");
    EXPECT_EQ(logs.count("Cannot rename built in characters."), 1);

    service().addImplant(all5, 13219);
    EXPECT_TRUE(service().getImplants(all5).empty());
    EXPECT_EQ(logs.count("Trying to add implant to read-only character"), 1);
}

TEST_F(CharacterServiceTest, CreateRenameCopyDelete) {
    auto character = service().newCharacter();
    EXPECT_EQ(character->savedName(), "New Character");
    EXPECT_EQ(level(*character->ID, kGunnery), -1);  // every skill present, not learned
    service().rename(character, "Renamed");
    // The same object is expected, not merely one with the same name: the lookup must find the
    // character the test still holds.
    EXPECT_EQ(service().getCharacter("Renamed"), character);

    // Saved at once, so that the copy is made from a character with nothing pending.
    service().changeLevel(*character->ID, kGunnery, 3, true);
    auto copied = service().copy(character);
    ASSERT_TRUE(copied->ID);
    EXPECT_EQ(copied->savedName(), "Renamed copy");
    EXPECT_EQ(level(*copied->ID, kGunnery), 3);
    EXPECT_EQ(service().getCharacterList().size(), 4u);  // the two built-ins, the pilot and its copy

    service().deleteCharacter(copied);
    EXPECT_EQ(service().getCharacterList().size(), 3u);
    EXPECT_EQ(service().getCharacter("Renamed copy"), nullptr);
}

TEST_F(CharacterServiceTest, AlphaCloneAndSecurityStatus) {
    auto character = pilot({{kGunnery, 5}});
    service().setAlphaClone(character, 1);
    // The pilot was saved with Gunnery 5; the clone's limit for the skill is 4, and the service
    // answers with the lower of the two.
    EXPECT_EQ(level(*character->ID, kGunnery), 4);  // capped by the clone
    EXPECT_EQ(service().getCharName(*character->ID), "Pilot (\xCE\xB1)");
    service().setSecStatus(character, -2.5);
    EXPECT_EQ(character->secStatus(), -2.5);
    ASSERT_EQ(service().getAlphaCloneList().size(), 1u);
}

// ---------------------------------------------------------------- implants

TEST_F(CharacterServiceTest, ImplantsReplaceTheirSlotAndComeBackAfterReload) {
    // Declared outside the block because the ID is all that may survive it: a character pointer
    // kept past the block would hold the old object alive, and nothing would be loaded again.
    int id = 0;
    {
        auto character = pilot({});
        id = *character->ID;
        service().addImplant(id, 13219);
        service().addImplant(id, 13221);
        service().addImplant(id, 13220);  // the same slot as 13219
        std::vector<int> held;
        for (const auto& implant : service().getImplants(id)) held.push_back(implant->itemID());
        // 13220 pushes out 13219 and goes to the end of the list instead of taking over its place,
        // hence 13221 first. Removing the front implant below therefore leaves 13220.
        EXPECT_EQ(held, (std::vector<int>{13221, 13220}));
        service().removeImplant(id, service().getImplants(id).front());
    }
    // Nothing holds the character: it loads again from the file.
    auto reloaded = service().getCharacter(id);
    ASSERT_EQ(service().getImplants(id).size(), 1u);
    EXPECT_EQ(service().getImplants(id).front()->itemID(), 13220);
    std::lock_guard lock(morvast::db::sd_lock());
    // The table is counted over all characters: one row means that both the replaced and the
    // removed implant are gone from the file, not just detached from the character.
    EXPECT_EQ(morvast::db::saveddata_session().db().execAndGet("SELECT COUNT(*) FROM implants").getInt(), 1);
}

// ---------------------------------------------------------------- skill lists

TEST_F(CharacterServiceTest, SkillListsHoldPublishedEntriesByName) {
    using List = std::vector<std::pair<int, std::string>>;
    // The order by name is visible in the IDs: 269 stands before 257.
    EXPECT_EQ(service().getSkillGroups(), (List{{255, "Gunnery"}, {269, "Rigging"}, {257, "Spaceship Command"}}));
    EXPECT_EQ(service().getSkills(255),
              (List{{kGunnery, "Gunnery"}, {kExpert, "Gunnery Expert"}, {kRapidFiring, "Rapid Firing"}, {kSurgical, "Surgical Strike"}}));
    // The two parts of the search text are matched separately: "gun" and "ex" are both found in
    // Gunnery Expert, although they do not stand next to each other there.
    EXPECT_EQ(service().getSkillsByName("gun ex"), (List{{kExpert, "Gunnery Expert"}}));
    EXPECT_EQ(service().getSkillsByName("hidden"), List{});
    (void)kHidden;
}

// ---------------------------------------------------------------- missing skills

class MissingSkillsTest : public CharacterServiceTest {
protected:
    // One item of each kind that can ask for skills. The turret is there twice, but only the first
    // is loaded, and the rig is there to show that rigs are passed over. No character is set; a
    // test that needs one adds it.
    std::shared_ptr<morvast::Fit> rifter() {
        auto fit = std::make_shared<morvast::Fit>(std::make_unique<morvast::Ship>(morvast::db::getItem(587)), "Test");
        auto gun = std::make_shared<morvast::Module>(morvast::db::getItem(484));
        gun->setCharge(morvast::db::getItem(178));
        fit->addModule(gun);
        fit->addModule(std::make_shared<morvast::Module>(morvast::db::getItem(484)));
        fit->addModule(std::make_shared<morvast::Module>(morvast::db::getItem(31055)));
        fit->addDrone(std::make_shared<morvast::Drone>(morvast::db::getItem(2486)));
        fit->addImplant(std::make_shared<morvast::Implant>(morvast::db::getItem(13219)));
        fit->addBooster(std::make_shared<morvast::Booster>(morvast::db::getItem(10151)));
        return fit;
    }
    // Reduces the result to item names with their top-level skills. Order and nested prerequisites
    // are lost, and an entry without skills would vanish, so the tests check the size, the order
    // and the prerequisites on the map itself. Were the two turrets listed apart, their skills
    // would appear twice under one name.
    static std::map<std::string, std::vector<std::pair<std::string, int>>> flat(const RequirementMap& map) {
        std::map<std::string, std::vector<std::pair<std::string, int>>> out;
        for (const auto& entry : map)
            for (const auto& skill : entry.skills) out[entry.item->name].emplace_back(skill.name, skill.level);
        return out;
    }
};

TEST_F(MissingSkillsTest, WithoutCharacterEveryRequiredSkillIsListedButNoRig) {
    auto fit = rifter();
    const auto map = service().checkRequirements(*fit);
    using Skills = std::vector<std::pair<std::string, int>>;
    const std::map<std::string, Skills> expected{
        {"125mm Gatling AutoCannon I", {{"Gunnery", 1}, {"Rapid Firing", 1}}},
        {"EMP S", {{"Surgical Strike", 1}}},
        {"Warrior I", {{"Spaceship Command", 2}}},
        {"Rifter", {{"Minmatar Frigate", 1}}},
        {"Limited Ocular Filter", {{"Gunnery", 3}}},
        {"Standard Blue Pill Booster", {{"Spaceship Command", 3}}},
    };
    EXPECT_EQ(flat(map), expected);
    ASSERT_EQ(map.size(), 6u);  // the two equal turrets are one entry; the rig has none
    // The positions are part of the result: the turret comes first, its charge right after it, and
    // the hull at index 3.
    EXPECT_EQ(map[0].item->ID, 484);
    EXPECT_EQ(map[1].item->ID, 178);
    // Prerequisites of a missing skill follow it.
    const auto& rifterEntry = map[3];
    ASSERT_EQ(rifterEntry.skills[0].prerequisites.size(), 1u);
    EXPECT_EQ(rifterEntry.skills[0].prerequisites[0].skillID, kCommand);
    (void)kJuryRigging;
}

TEST_F(MissingSkillsTest, SkillsTheCharacterHasAreNotListedNorTheirPrerequisites) {
    auto fit = rifter();
    // The levels are picked to meet some needs exactly: 1 and 1 for the turret, 1 for the hull,
    // and 3 for the booster, which also covers the 2 of the drone. What remains is Surgical
    // Strike, not learned at all, and Gunnery 3 against the 1 the pilot has.
    fit->setCharacter(pilot({{kGunnery, 1}, {kRapidFiring, 1}, {kMinmatarFrigate, 1}, {kCommand, 3}}));
    const auto map = service().checkRequirements(*fit);
    using Skills = std::vector<std::pair<std::string, int>>;
    const std::map<std::string, Skills> expected{
        {"EMP S", {{"Surgical Strike", 1}}},
        {"Limited Ocular Filter", {{"Gunnery", 3}}},
    };
    EXPECT_EQ(flat(map), expected);
    // Surgical Strike's own prerequisite (Gunnery 4) is missing too.
    ASSERT_EQ(map[0].skills[0].prerequisites.size(), 1u);
    EXPECT_EQ(map[0].skills[0].prerequisites[0].level, 4);

    // The record lays the tree out as rows, each skill followed by its prerequisites one indent
    // deeper. Gunnery appears twice, once under EMP S as a prerequisite and once for the implant,
    // since rows belong to an item and are not merged across items.
    const auto record = Character::requirementsRecord("Pilot", map);
    ASSERT_EQ(record.skills.size(), 3u);
    EXPECT_EQ(record.skills[0].skill, "Surgical Strike");
    EXPECT_EQ(record.skills[0].indent, 1);
    EXPECT_EQ(record.skills[1].skill, "Gunnery");
    EXPECT_EQ(record.skills[1].indent, 2);
    EXPECT_EQ(record.skills[1].item, "EMP S");
    EXPECT_EQ(record.skills[2].item, "Limited Ocular Filter");
}

// ---------------------------------------------------------------- SSO link

TEST_F(CharacterServiceTest, SsoLinkSeesOnlyThisInstallation) {
    auto character = pilot({});
    const int id = *character->ID;
    auto first = ssoRecord(1001, "First", "installation-a");
    auto second = ssoRecord(1002, "Second", "installation-a");
    auto foreign = ssoRecord(1003, "Foreign", "installation-b");

    service().setSsoCharacter(id, *first->ID);
    EXPECT_EQ(service().getSsoCharacter(id), first);
    service().setSsoCharacter(id, *second->ID);  // replaces the link of the same installation
    EXPECT_EQ(service().getSsoCharacter(id), second);
    // The first link had nothing to remove, so only the second one logs.
    EXPECT_EQ(logs.count("Removing SSO Character with same hash"), 1);
    {
        // The lock is kept to this block, so it is free again when the service is called below.
        std::lock_guard lock(morvast::db::sd_lock());
        EXPECT_EQ(morvast::db::saveddata_session().db().execAndGet("SELECT COUNT(*) FROM ssoCharacterMap").getInt(), 1);
    }
    service().setSsoCharacter(id, *foreign->ID);  // not of this installation: unlinks
    EXPECT_EQ(service().getSsoCharacter(id), nullptr);

    service().setSsoCharacter(id, *first->ID);
    service().setSsoCharacter(id, std::nullopt);
    EXPECT_EQ(service().getSsoCharacter(id), nullptr);
    std::lock_guard lock(morvast::db::sd_lock());
    // Zero rows also shows that linking the foreign record left nothing in the table, which the
    // service's own answer could not tell, as it filters by installation.
    EXPECT_EQ(morvast::db::saveddata_session().db().execAndGet("SELECT COUNT(*) FROM ssoCharacterMap").getInt(), 0);
}

// ---------------------------------------------------------------- skill fetch

// Answers from a table; a missing answer fails like a request would.
class FakeWebApi : public altrix::service::CharacterWebApi {
public:
    std::optional<nlohmann::json> skills, secStatus;
    std::vector<int> asked;
    nlohmann::json getSkills(int id) override {
        // The ID is noted before the answer is looked for, so a request that fails is counted as
        // well.
        asked.push_back(id);
        if (!skills) throw std::runtime_error("skills request failed");
        return *skills;
    }
    nlohmann::json getSecStatus(int id) override {
        asked.push_back(id);
        if (!secStatus) throw std::runtime_error("status request failed");
        return *secStatus;
    }
};

class ApiFetchTest : public CharacterServiceTest {
protected:
    // Runs the fetch to its end and returns what the callback got.
    std::optional<std::optional<std::string>> fetch(int charID) {
        // The two levels tell three outcomes apart: an empty outer value means the callback never
        // ran, a set outer with an empty inner one means success, and an inner text is the error's
        // message.
        std::optional<std::optional<std::string>> result;
        // The callback writes to a local by reference, so the worker and the deferred call must
        // both be finished before this method returns.
        auto worker = service().apiFetch(charID, [&](std::exception_ptr failure) {
            result.emplace();
            if (!failure) return;
            try {
                std::rethrow_exception(failure);
            } catch (const std::exception& e) {
                *result = e.what();
            }
        });
        EXPECT_TRUE(worker->joinFor(10));
        // The callback arrives through the bridge's deferred calls, so it is run here, after the
        // worker has ended, and the result is read only after that.
        ui->runDeferred();
        return result;
    }
    // Shared with the service once a test passes it to setWebApi, so answers changed here reach
    // the next fetch. A test that does not pass it gets the service's own web API.
    std::shared_ptr<FakeWebApi> api = std::make_shared<FakeWebApi>();
};

TEST_F(ApiFetchTest, ReplacesSkillsAndSecurityStatus) {
    Character::setWebApi(api);
    auto character = pilot({{kGunnery, 2}, {kCommand, 1}});
    auto sso = ssoRecord(1001, "Pilot", "installation-a");
    service().setSsoCharacter(*character->ID, *sso->ID);
    // The second row has no active level and is still taken at its trained 3: the trained level is
    // the one that is required.
    api->skills = nlohmann::json::parse(
        R"({"skills": [{"skill_id": 3300, "trained_skill_level": 5, "active_skill_level": 5},
                       {"skill_id": 3315, "trained_skill_level": 3}], "total_sp": 1})");
    api->secStatus = nlohmann::json::parse(R"({"security_status": 1.25, "name": "Pilot"})");
    auto result = fetch(*character->ID);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result);
    // One request for the skills and one for the status, both with the ID of the linked record.
    EXPECT_EQ(api->asked, (std::vector<int>{*sso->ID, *sso->ID}));
    EXPECT_EQ(level(*character->ID, kGunnery), 5);
    EXPECT_EQ(level(*character->ID, kSurgical), 3);
    EXPECT_EQ(level(*character->ID, kCommand), -1);  // not in the answer: gone
    EXPECT_EQ(storedLevel(*character->ID, kGunnery), 5);
    EXPECT_EQ(character->secStatus(), 1.25);
}

TEST_F(ApiFetchTest, FailuresKeepTheOldSkillsUnlessTheWholeSkillAnswerArrived) {
    Character::setWebApi(api);
    struct Case {
        const char* what;
        bool linked;
        std::optional<nlohmann::json> skills, secStatus;
        int gunneryAfter;  // the skills are replaced only with a whole answer
    };
    const auto good = nlohmann::json::parse(R"({"skills": [{"skill_id": 3300, "trained_skill_level": 4}]})");
    // Gunnery starts at 2 and a whole answer brings 4. The row without a level comes after a good
    // one, so a 2 there proves that nothing is applied before all rows are read. In the last case
    // the skills are already replaced when the status fails: the 4 stays although an error is
    // reported.
    const Case cases[] = {
        {"no linked SSO character", false, good, nlohmann::json{{"security_status", 1.0}}, 2},
        {"skills request fails", true, std::nullopt, nlohmann::json{{"security_status", 1.0}}, 2},
        {"a row lacks its level", true,
         nlohmann::json::parse(R"({"skills": [{"skill_id": 3300, "trained_skill_level": 4}, {"skill_id": 3315}]})"),
         nlohmann::json{{"security_status", 1.0}}, 2},
        {"no skills array", true, nlohmann::json::parse(R"({"total_sp": 5})"), nlohmann::json{{"security_status", 1.0}}, 2},
        {"status fails after the skills", true, good, std::nullopt, 4},
    };
    for (const auto& c : cases) {
        auto character = pilot({{kGunnery, 2}}, std::string("Pilot ") + c.what);
        // The unlinked case has good answers waiting, so only the missing link can make it fail.
        // Adding the character's ID to 2000 gives each record a character ID of its own.
        if (c.linked) service().setSsoCharacter(*character->ID, *ssoRecord(static_cast<int>(2000 + character->ID.value()), c.what, "installation-a")->ID);
        api->skills = c.skills;
        api->secStatus = c.secStatus;
        auto result = fetch(*character->ID);
        ASSERT_TRUE(result) << c.what;
        EXPECT_TRUE(*result) << c.what;  // an error reached the callback
        EXPECT_EQ(level(*character->ID, kGunnery), c.gunneryAfter) << c.what;
        EXPECT_EQ(storedLevel(*character->ID, kGunnery), c.gunneryAfter) << c.what;
    }
}

// No fake is set here and the record carries no token, so the service's own web API has to fail,
// and that failure must reach the callback.
TEST_F(ApiFetchTest, WithoutAReachableWebApiTheFetchReportsAnError) {
    auto character = pilot({{kGunnery, 2}});
    service().setSsoCharacter(*character->ID, *ssoRecord(1001, "Pilot", "installation-a")->ID);
    auto result = fetch(*character->ID);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(level(*character->ID, kGunnery), 2);
}

// ---------------------------------------------------------------- skill fetch from a stub web API

// The sign-on server's metadata and key set and the web API's character pages in one HTTPS
// stub on 127.0.0.1; the skills page can be cut off halfway.
class StubWebApi {
public:
    // The handlers capture this and are registered before the server listens. They build their
    // URLs on each request, when the port, known only after binding, has been set.
    explicit StubWebApi(const altrix::test::TlsIdentity& tls) : server(tls.certFile.c_str(), tls.keyFile.c_str()) {
        server.Get("/.well-known/oauth-authorization-server", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(nlohmann::json{{"issuer", base()}, {"token_endpoint", base() + "/v2/oauth/token"},
                                           {"authorization_endpoint", base() + "/v2/oauth/authorize"},
                                           {"jwks_uri", base() + "/oauth/jwks"}}
                                .dump(),
                            "application/json");
        });
        server.Get("/oauth/jwks", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(nlohmann::json{{"keys", {key.jwk()}}}.dump(), "application/json");
        });
        server.Get(R"(/v4/characters/(\d+)/skills/)", [this](const httplib::Request& req, httplib::Response& res) {
            ++skillReads;
            authorization = req.get_header_value("Authorization");
            // Written out anew for each request, so a test can put other skills in place between
            // two fetches.
            const std::string body = skills.dump();
            if (!cutHalfway) return res.set_content(body, "application/json");
            // Half the answer, then the connection closes.
            res.set_content_provider(body.size(), "application/json",
                                     [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // The full size is announced, but only the first half is
                                         // written at offset 0. The next call comes with a later
                                         // offset and returns false, which ends the response: a
                                         // body of 60 bytes stops after 30, and the client can
                                         // tell it is short.
                                         if (offset == 0) sink.write(body.data(), body.size() / 2);
                                         return offset == 0;
                                     });
        });
        server.Get(R"(/v5/characters/(\d+)/)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(R"({"name": "Stub Pilot", "security_status": -3.25})", "application/json");
        });
        port = server.bind_to_any_port("127.0.0.1");
        thread = std::thread([this] { server.listen_after_bind(); });
        // Waits until the server accepts requests, so that neither a test's first fetch nor an
        // early stop() meets a server that has not started.
        altrix::test::waitUntil([&] { return server.is_running(); });
    }
    ~StubWebApi() {
        server.stop();
        // stop() makes the listening call return; the join must follow before the members go,
        // since the thread uses the server and a thread that is still joinable ends the program
        // when destroyed.
        thread.join();
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    std::string base() const { return "https://" + host(); }

    altrix::test::RsaKey key;
    httplib::SSLServer server;
    int port = 0;
    std::thread thread;
    nlohmann::json skills;
    // Set by the test's thread and read by the server's, hence atomic, as is the counter below.
    std::atomic<bool> cutHalfway{false};
    std::atomic<int> skillReads{0};
    std::string authorization;
};

class StubWebApiFetchTest : public ApiFetchTest {
protected:
    void SetUp() override {
        ApiFetchTest::SetUp();
        // The order matters from here on: the certificate is written below the path set up by the
        // base, then trusted, then used by the stub, whose port must be known before the server
        // list is filled in.
        tls = std::make_unique<altrix::test::TlsIdentity>(save.path());
        altrix::service::setTrustedCaFile(tls->certFile);
        stub = std::make_unique<StubWebApi>(*tls);
        morvast::SsoCharacter::setTokenCipher(std::make_shared<altrix::Fernet>(altrix::Fernet::generateKey()));
        altrix::service::AppInfo info;
        info.version = "1.0";
        // The app info is replaced as a whole, so the hash from the base fixture is repeated;
        // without it the signed-on record would not count as this installation's.
        info.clientHash = "installation-a";
        info.servers = {{"Tranquility", stub->host(), stub->host(), "client", "https://example.invalid/cb/", true},
                        {"Serenity", stub->host(), stub->host(), "client", "https://example.invalid/cn/", false}};
        altrix::service::setAppInfo(info);
        // The stub listens on the loopback address, so requests must go to it directly and not
        // through a proxy.
        altrix::service::NetworkSettings::getInstance().setMode(altrix::service::NetworkSettings::PROXY_MODE_NONE);
    }
    void TearDown() override {
        // The web client is reset while the stub still answers, and the stub is stopped before its
        // certificate and the token cipher are withdrawn.
        altrix::service::Esi::resetForTests();
        stub.reset();
        altrix::service::setTrustedCaFile(std::nullopt);
        morvast::SsoCharacter::setTokenCipher(nullptr);
        ApiFetchTest::TearDown();
    }
    // A signed-on character of this installation with a token good for twenty minutes.
    std::shared_ptr<morvast::SsoCharacter> signedOn() {
        auto sso = std::make_shared<morvast::SsoCharacter>(90000001, "Stub Pilot", "installation-a", "Tranquility");
        sso->setAccessToken("access-token");
        sso->setRefreshToken("refresh-token");
        // The time left keeps the access token valid during the test. That matters because the
        // stub names a token endpoint but has no handler for it, so a refresh could not succeed.
        sso->setExpiresIn(1200);
        morvast::db::save(sso);
        return sso;
    }

    std::unique_ptr<altrix::test::TlsIdentity> tls;
    std::unique_ptr<StubWebApi> stub;
};

TEST_F(StubWebApiFetchTest, SkillsAreReplacedFromTheWebApiAndKeptWhenItFailsHalfway) {
    auto character = pilot({{kGunnery, 2}, {kCommand, 1}});
    const int id = *character->ID;
    service().setSsoCharacter(id, *signedOn()->ID);
    stub->skills = nlohmann::json::parse(R"({"skills": [{"skill_id": 3300, "trained_skill_level": 5, "skillpoints_in_skill": 256000},
                                                        {"skill_id": 3327, "trained_skill_level": 4}], "total_sp": 300000})");
    auto result = fetch(id);
    ASSERT_TRUE(result);
    EXPECT_FALSE(*result) << result->value_or("");
    // The header carries the token just as it was set on the record, so it has come back whole
    // from the cipher.
    EXPECT_EQ(stub->authorization, "Bearer access-token");
    EXPECT_EQ(level(id, kGunnery), 5);
    EXPECT_EQ(level(id, kCommand), 4);
    EXPECT_EQ(storedLevel(id, kGunnery), 5);
    EXPECT_EQ(character->secStatus(), -3.25);

    // Taken as a whole, this answer would lower Gunnery to 1 and drop the other skill, so any part
    // of it being applied would show in the levels below.
    stub->skills = nlohmann::json::parse(R"({"skills": [{"skill_id": 3300, "trained_skill_level": 1}], "total_sp": 1})");
    stub->cutHalfway = true;
    result = fetch(id);
    ASSERT_TRUE(result && *result);
    // One read for each fetch: the broken answer did come from the server, and it was not asked
    // for again.
    EXPECT_EQ(stub->skillReads, 2);
    EXPECT_EQ(level(id, kGunnery), 5);  // the old skills stay
    EXPECT_EQ(level(id, kCommand), 4);
    EXPECT_EQ(storedLevel(id, kGunnery), 5);
}

}  // namespace
