// The effect record's binding to its handler definition.

#include "morvast/db/gamedata/queries.h"
#include "morvast/effects/handler.h"
#include "morvast/gamedata.h"
#include "tests/support/fixtureGameDb.h"
#include "utils/logging.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <mutex>

using namespace morvast;
using effects::RunTime;

namespace {

// Definitions for the fixture's own effects (identifiers no game effect uses).
void registerFixtureHandlers() {
    // The once flag keeps the definitions to one registration per process. SetUp calls this
    // function before each test of the suite, and registerEffectHandler throws
    // std::invalid_argument when an effect identifier is registered a second time.
    static std::once_flag once;
    std::call_once(once, [] {
        effects::EffectHandlerDef weapon;
        weapon.effectID = 900001;
        weapon.type = {"active"};
        weapon.runTime = RunTime::Late;
        weapon.dealsDamage = true;
        // The body is empty because the tests never run it. They compare the handler's address
        // with the one the effect record answers.
        weapon.handler = [](Fit&, EffectCarrier&, effects::EffectContext, std::optional<double>,
                            const effects::EffectOptions&) {};
        effects::registerEffectHandler(std::move(weapon));

        effects::EffectHandlerDef passive;  // no run time, no handler of its own
        passive.effectID = 900002;
        passive.type = {"passive"};
        effects::registerEffectHandler(std::move(passive));

        effects::EffectHandlerDef repair;
        // Leaves dealsDamage and the run time alone but fills the text settings, so that getattr
        // can be asked for a flag, a prefix and a display name that are really given.
        repair.effectID = 900003;
        repair.type = {"projected", "active"};
        repair.grouped = true;
        repair.prefix = "remoteRepair";
        repair.displayName = "Remote Repair";
        effects::registerEffectHandler(std::move(repair));
    });
}

// Collects the records of the logger "morvast.gamedata" written on this thread.
class Captured : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<std::pair<spdlog::level::level_enum, std::string>> records;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The payload is a view of spdlog's own buffer and is valid only during this call, so the
        // text is copied. base_sink holds its mutex while it calls sink_it_, which protects the
        // vector during logging.
        records.emplace_back(msg.level, std::string(msg.payload.data(), msg.payload.size()));
    }
    void flush_() override {}
};

// Joins the two halves under test: the registry filled by registerFixtureHandlers() and the effect
// records read from the fixture database. GoogleTest builds a new fixture object for each test, so
// gamedb exists before SetUp runs and before effect() makes its look-ups.
class EffectBinding : public ::testing::Test {
protected:
    void SetUp() override { registerFixtureHandlers(); }
    gamedata::EffectPtr effect(const char* name) {
        // Tries three items in turn and answers the first effect with that name, or null when none
        // has it. The item pointer is used unchecked, so these identifiers must stay in the
        // fixture database.
        for (int id : {587, 484, 2203})
            if (auto e = db::getItem(id)->effects().find(name)) return e;
        return nullptr;
    }
    altrix::test::FixtureGameDb gamedb;
};

TEST_F(EffectBinding, RegisteredDefinitionGivesItsSettings) {
    auto weapon = effect("fixtureActiveWeapon");
    ASSERT_TRUE(weapon);
    EXPECT_TRUE(weapon->isImplemented());
    // Compares pointers: the record must refer to the registry's own definition, not to a copy of
    // it.
    EXPECT_EQ(weapon->definition(), effects::findEffectHandler(900001));
    EXPECT_EQ(&weapon->handler(), &weapon->definition()->handler);
    EXPECT_EQ(weapon->runTime(), RunTime::Late);
    EXPECT_EQ(weapon->runTimeName(), "late");
    EXPECT_TRUE(weapon->dealsDamage());
    EXPECT_TRUE(weapon->activeByDefault());
    EXPECT_TRUE(weapon->isType("active"));
    EXPECT_EQ(weapon->getattr("dealsDamage"), gamedata::EffectSetting(true));
    EXPECT_EQ(weapon->getattr("prefix"), std::nullopt);
    EXPECT_EQ(weapon->description(), "Fires at the target.");
    EXPECT_TRUE(db::getItem(484)->isType("active"));
}

TEST_F(EffectBinding, DefaultsOfADefinitionThatGivesLittle) {
    auto passive = effect("fixturePassiveBonus");
    // The definition gives no run time, so runTime() falls back to Normal, while
    // getattr("runTime") below still answers nullopt. The accessor applies the default; getattr
    // tells whether a setting was given.
    EXPECT_EQ(passive->runTime(), RunTime::Normal);
    EXPECT_EQ(passive->type(), (std::vector<std::string>{"passive"}));
    EXPECT_FALSE(passive->isType("pass"));  // only whole words
    EXPECT_FALSE(passive->dealsDamage());
    EXPECT_EQ(&passive->handler(), &effects::doNothingHandler());
    EXPECT_EQ(passive->getattr("runTime"), std::nullopt);
    EXPECT_EQ(passive->getattr("grouped"), std::nullopt);

    auto repair = effect("fixtureRemoteRepair");
    EXPECT_TRUE(repair->isType("projected"));
    EXPECT_TRUE(repair->isType("active"));
    EXPECT_EQ(repair->getattr("grouped"), gamedata::EffectSetting(true));
    EXPECT_EQ(repair->getattr("prefix"), gamedata::EffectSetting(std::string("remoteRepair")));
    EXPECT_EQ(repair->getattr("displayName"), gamedata::EffectSetting(std::string("Remote Repair")));
    // A setting left out of the definition and a name that means nothing, as in the next line, get
    // the same answer.
    EXPECT_EQ(repair->getattr("hasCharges"), std::nullopt);
    EXPECT_EQ(repair->getattr("nonsense"), std::nullopt);
    EXPECT_EQ(repair->resistanceID, 2112);
}

TEST_F(EffectBinding, EffectWithoutDefinitionDoesNothingAndNeverMakesAModuleActivatable) {
    auto unknown = effect("fixtureWithoutHandler");
    ASSERT_TRUE(unknown);
    EXPECT_FALSE(unknown->isImplemented());
    EXPECT_EQ(unknown->definition(), nullptr);
    EXPECT_EQ(&unknown->handler(), &effects::doNothingHandler());
    EXPECT_EQ(unknown->runTime(), RunTime::Normal);
    // This holds even without a definition, so it cannot decide whether a module can be activated.
    // The empty type list does, through isType.
    EXPECT_TRUE(unknown->activeByDefault());
    EXPECT_FALSE(unknown->dealsDamage());
    EXPECT_TRUE(unknown->type().empty());
    for (const char* word : {"active", "passive", "overheat", "projected", "gang", "offline"})
        EXPECT_FALSE(unknown->isType(word)) << word;
    EXPECT_EQ(unknown->getattr("prefix"), std::nullopt);
    EXPECT_EQ(unknown->getattr("dealsDamage"), std::nullopt);
    // A module whose effects have no definitions (loPower, online) cannot be activated.
    auto extender = db::getItem("Large Shield Extender II");
    EXPECT_FALSE(extender->isType("active"));
    EXPECT_FALSE(extender->isType("overheat"));
}

TEST_F(EffectBinding, BindsOnceAndLogsMissingDefinitionsAtDebugLevel) {
    auto sink = std::make_shared<Captured>();
    // Bound before the effect is looked up, so that messages written during the look-up are
    // collected too.
    altrix::logging::ScopedBinding binding(std::make_shared<altrix::logging::Setup>(altrix::logging::Setup{sink}));
    auto unknown = effect("fixtureWithoutHandler");
    // The repeated calls go through three different accessors that need the definition. The counts
    // of one below show that the binding is made by the first need and then kept.
    unknown->runTime();
    unknown->runTime();
    unknown->isType("active");
    unknown->handler();
    unknown->handler();
    int loading = 0, generating = 0;
    for (const auto& [level, text] : sink->records) {
        // Accepts each level below err, so the test fails on error and critical records.
        EXPECT_LT(level, spdlog::level::err) << text;
        if (text == "Loading fixtureWithoutHandler (Effect900099)") ++loading;
        if (text == "Generating effect: fixtureWithoutHandler (900099) [runTime: normal]") ++generating;
    }
    EXPECT_EQ(loading, 1);
    EXPECT_EQ(generating, 1);
}

TEST(EffectRegistry, RefusesASecondDefinitionForOneEffect) {
    effects::EffectHandlerDef def;
    def.effectID = 900500;
    // Passes def as an lvalue, so it is still intact for the second attempt. Its identifier
    // differs from those in registerFixtureHandlers(), since all of them share one registry.
    effects::registerEffectHandler(def);
    EXPECT_THROW(effects::registerEffectHandler(def), std::invalid_argument);
    // The refused attempt leaves the first definition findable, and an unregistered identifier
    // answers null instead of throwing.
    EXPECT_EQ(effects::findEffectHandler(900500)->effectID, 900500);
    EXPECT_EQ(effects::findEffectHandler(900501), nullptr);
}

}  // namespace
