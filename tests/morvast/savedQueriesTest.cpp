// Saved-data queries and writes: fit lists and counts, characters, prices, attribute
// overrides, sign-on characters with encrypted tokens, users, clears, cargo amounts, and the
// unit of work shared by all threads.

#include "morvast/config.h"
#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/override.h"
#include "morvast/saveddata/price.h"
#include "morvast/saveddata/ssoCharacter.h"
#include "tests/support/fixtureGameDb.h"
#include "tests/support/testPaths.h"
#include "utils/fernet.h"

#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace morvast;

namespace {

std::filesystem::path fixture() { return std::filesystem::path(ALTRIX_TEST_FIXTURES) / "gamedata" / "savedFits.json"; }

// Gives each test the game data of the fixture file in English and the saved-data tables, made
// straight from the metadata. The static helpers run raw SQL on the same shared session that the
// queries under test use, and hold its lock while they do so.
class SavedQueriesTest : public ::testing::Test {
protected:
    SavedQueriesTest() : gameDb_("en", fixture()) {
        registerEffectsOnce();
        // Held to the end of the constructor, because the session's connection is shared by
        // threads and the tables are created through it.
        std::lock_guard lock(db::sd_lock());
        db::saveddata_meta().createAll(db::saveddata_session().db());
    }
    static void exec(const std::string& sql) {
        std::lock_guard lock(db::sd_lock());
        db::saveddata_session().db().exec(sql);
    }
    static int count(const std::string& sql) {
        std::lock_guard lock(db::sd_lock());
        return db::saveddata_session().db().execAndGet(sql).getInt();
    }
    // Returns the fit already saved, so callers can dereference its ID at once.
    static std::shared_ptr<Fit> saveFit(int hull, const std::string& name) {
        auto fit = Fit::create(db::getItem(hull), name);
        db::save(fit);
        return fit;
    }
    altrix::test::FixtureGameDb gameDb_;
};

TEST_F(SavedQueriesTest, FitListsAndCounts) {
    auto a = saveFit(9001, "Alpha 50% armour");
    auto b = saveFit(9001, "Beta");
    auto c = saveFit(9002, "Gamma_1");
    auto gun = std::make_shared<Module>(db::getItem(9101));
    c->addModule(gun);
    // The gun was added after the first save; saving again stores it for the module lookups below.
    db::save(c);

    EXPECT_EQ(db::countAllFits(), 3);
    EXPECT_EQ(db::countFitsWithShip(9001), 2);
    EXPECT_EQ(db::countFitsWithShip(std::vector<int>{9001, 9002}), 3);
    // An empty list of hulls counts nothing; it does not mean "no filter", which would give 3.
    EXPECT_EQ(db::countFitsWithShip(std::vector<int>{}), 0);
    // The second argument restricts the count to one owner, and none of these fits belongs to user
    // 5.
    EXPECT_EQ(db::countFitsWithShip(9001, 5), 0);
    EXPECT_EQ(db::countFitGroupedByShip(), (std::vector<std::pair<int, std::int64_t>>{{9001, 2}, {9002, 1}}));
    EXPECT_EQ(db::getFitsWithShip(9001).size(), 2u);
    // Gamma_1 carries 9101 but not 9102, so one matching module is enough for a fit to be listed.
    ASSERT_EQ(db::getFitsWithModules({9101, 9102}).size(), 1u);
    // Comparing shared pointers compares addresses: the query hands back the object already
    // loaded, not a second copy of the fit.
    EXPECT_EQ(db::getFitsWithModules({9101})[0], c);
    EXPECT_EQ(db::getFitListLite().size(), 3u);

    struct Search {
        const char* text;
        std::vector<std::string> names;
    };
    // The SQL wildcards are taken literally: "%" finds just the name that contains a percent sign,
    // where a wildcard would find all three. The asterisk is the search's own wildcard, so "b*a"
    // matches "Beta", and letter case is ignored.
    for (const Search& s : std::vector<Search>{{"50%", {"Alpha 50% armour"}},
                                               {"a_1", {"Gamma_1"}},
                                               {"ALPHA", {"Alpha 50% armour"}},
                                               {"b*a", {"Beta"}},
                                               {"%", {"Alpha 50% armour"}},
                                               {"zzz", {}}}) {
        std::vector<std::string> found;
        for (const auto& f : db::searchFits(s.text)) found.push_back(f->name);
        EXPECT_EQ(found, s.names) << s.text;
    }
}

TEST_F(SavedQueriesTest, FitRowsAreReadPlainAndKeepInvalidFits) {
    // Raw SQL is used because it can store what the record classes would not readily produce:
    // chosen IDs, NULL columns, and a hull, 999999, that stands for one no longer in the game
    // data.
    exec("INSERT INTO fits (ID, shipID, name, timestamp, implantLocation, booster, notes, created, modified, ownerID) "
         "VALUES (1, 9001, 'Alpha', 10, 0, 1, 'n', '2024-01-01 00:00:00', NULL, NULL), "
         "(2, 9001, 'Beta', 20, 0, 0, NULL, NULL, '2024-02-01 00:00:00', 7), "
         "(3, 999999, 'Gone hull', 30, 0, 0, NULL, NULL, NULL, NULL)");

    const auto rows = db::getFitRowsWithShip(9001);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].ID, 1);
    EXPECT_EQ(rows[0].name, "Alpha");
    EXPECT_TRUE(rows[0].booster);
    EXPECT_EQ(rows[0].notes, std::optional<std::string>("n"));
    EXPECT_EQ(rows[0].created, std::optional<std::string>("2024-01-01 00:00:00"));
    // NULL comes back as an empty optional, and the date columns come back as the stored text,
    // unparsed.
    EXPECT_EQ(rows[0].modified, std::nullopt);
    EXPECT_EQ(rows[0].timestamp, 10);
    EXPECT_EQ(rows[1].modified, std::optional<std::string>("2024-02-01 00:00:00"));
    EXPECT_FALSE(rows[1].booster);
    // With owner 7 only "Beta" remains; the NULL owner of "Alpha" does not match.
    EXPECT_EQ(db::getFitRowsWithShip(9001, 7).size(), 1u);

    ASSERT_EQ(db::searchFitRows("gone").size(), 1u) << "a row of an invalid fit is read like any other";
    EXPECT_EQ(db::getFitRowsWithShip(999999).size(), 1u);
    EXPECT_EQ(count("SELECT COUNT(*) FROM fits"), 3) << "reading rows deletes nothing";
}

TEST_F(SavedQueriesTest, FitRowSearchTakesTheFirstHundredMatches) {
    for (int i = 0; i < 120; ++i)
        exec("INSERT INTO fits (shipID, name, timestamp, implantLocation, booster) VALUES (9001, 'fleet " +
             std::to_string(i) + "', 0, 0, 0)");
    const auto rows = db::searchFitRows("FLEET");
    ASSERT_EQ(rows.size(), 100u);
    // The rows come in the order they were inserted, 0 to 99. Sorted by name, "fleet 10" would
    // come before "fleet 2" and "fleet 99" would fall outside the first hundred.
    EXPECT_EQ(rows.front().name, "fleet 0");
    EXPECT_EQ(rows.back().name, "fleet 99");
}

TEST_F(SavedQueriesTest, RecentFitsAreTheFiftyLatestModified) {
    // Fit i gets second i as its modification time and i as its timestamp. The leading zero below
    // 10 keeps the stamps equally long, so that they sort correctly as text.
    for (int i = 0; i < 55; ++i)
        exec("INSERT INTO fits (shipID, name, timestamp, implantLocation, booster, modified) VALUES (9001, 'F" +
             std::to_string(i) + "', " + std::to_string(i) + ", 0, 0, '2024-01-01 00:00:" + (i < 10 ? "0" : "") +
             std::to_string(i % 60) + ".000000')");
    // F3 now ties with F54 on the modification time, and the timestamps 54 and 3 decide between
    // them. The five oldest, F0, F1, F2, F4 and F5, fall outside the fifty.
    exec("UPDATE fits SET modified = '2024-01-01 00:00:54.000000' WHERE name = 'F3'");
    auto recent = db::getRecentFits();
    ASSERT_EQ(recent.size(), 50u);
    EXPECT_EQ(recent[0].name, "F54");  // same stamp as F3, later timestamp
    EXPECT_EQ(recent[1].name, "F3");
    EXPECT_EQ(recent[2].name, "F53");
}

TEST_F(SavedQueriesTest, ProjectedFitsOfAFit) {
    auto victim = saveFit(9001, "Victim");
    auto source = saveFit(9002, "Source");
    victim->addProjectedFit(source);
    db::save(victim);
    // The lookup goes from the source to its targets: given the projected fit's ID, it returns the
    // fits it is projected onto.
    auto onto = db::getProjectedFits(*source->ID);
    ASSERT_EQ(onto.size(), 1u);
    EXPECT_EQ(onto[0], victim);
}

TEST_F(SavedQueriesTest, CharactersByIdentifierAndName) {
    auto all5 = Character::getAll5();
    auto all0 = Character::getAll0();
    EXPECT_EQ(db::getCharacter("All 5"), all5);
    EXPECT_EQ(db::getCharacter(*all0->ID), all0);
    EXPECT_EQ(db::getCharacter("Nobody"), nullptr);
    // Only the two presets requested above are there; looking up "Nobody" has added no record.
    EXPECT_EQ(db::getCharacterList().size(), 2u);
    EXPECT_TRUE(db::getCharactersForUser(1).empty());
}

// A fit without a pilot of its own flies "All 0". Fits made, calculated and let go one after
// another (an import's) fly the one loaded the first time, its skills ready: it stays loaded
// while nothing else holds it, until it is deleted.
TEST_F(SavedQueriesTest, FitsMadeAndLetGoOneAfterAnotherFlyOneLoadedAll0) {
    // A weak pointer watches the character without keeping it loaded. A shared one would make the
    // test pass even if nothing else held the record between rounds.
    std::weak_ptr<Character> first;
    for (int i = 0; i < 3; ++i) {
        auto fit = Fit::create(db::getItem(9001), "Unpiloted " + std::to_string(i));
        fit->calculateModifiedAttributes();
        // Both this pointer and the fit end with the loop body, so between two rounds the test
        // itself holds no All 0.
        auto flown = fit->character().shared_from_this();
        EXPECT_EQ(flown->savedName(), "All 0");
        if (i == 0) first = flown;
        EXPECT_EQ(flown.get(), first.lock().get()) << "fit " << i << " flies an All 0 loaded again";
    }
    ASSERT_FALSE(first.expired());
    EXPECT_EQ(Character::getAll0(), first.lock());

    // Holding the deleted record through the next lookup keeps its address in use, so the
    // inequality below cannot fail or pass by a reused address.
    auto deleted = first.lock();
    db::remove(deleted);
    auto again = Character::getAll0();
    EXPECT_TRUE(again->ID);
    EXPECT_NE(again, deleted);
    // This was the test's last hold, so the weak pointer expires only if the code that keeps All 0
    // loaded has let go as well.
    deleted.reset();
    EXPECT_TRUE(first.expired()) << "a deleted All 0 stays held";
}

TEST_F(SavedQueriesTest, PriceValidityAndUpdates) {
    // The current time is passed in, so the limits can be tested to the second without depending
    // on the clock.
    const std::int64_t t0 = 1'000'000;
    Price fresh(1);
    EXPECT_FALSE(fresh.isValid(std::nullopt, t0));

    Price p(2);
    p.update(PriceStatus::fetchSuccess, 1000.0, t0);
    EXPECT_EQ(p.price, 1000.0);
    // A fetched price lasts 86400 seconds, one day, with the last second included. The optional
    // first argument replaces that lifetime, as with 7200 below.
    EXPECT_TRUE(p.isValid(std::nullopt, t0 + 86400));
    EXPECT_FALSE(p.isValid(std::nullopt, t0 + 86401));
    EXPECT_TRUE(p.isValid(7200, t0 + 7200));
    EXPECT_FALSE(p.isValid(7200, t0 + 7201));

    // A failed fetch keeps the old price and ignores the 5.0 passed along, but shortens the
    // validity to 14400 seconds, four hours. A timeout does the same with 900 seconds, a quarter
    // of an hour.
    p.update(PriceStatus::fetchFail, 5.0, t0);
    EXPECT_EQ(p.price, 1000.0);
    EXPECT_TRUE(p.isValid(std::nullopt, t0 + 14400));
    EXPECT_FALSE(p.isValid(std::nullopt, t0 + 14401));
    p.update(PriceStatus::fetchTimeout, 5.0, t0);
    EXPECT_EQ(p.price, 1000.0);
    EXPECT_TRUE(p.isValid(std::nullopt, t0 + 900));
    EXPECT_FALSE(p.isValid(std::nullopt, t0 + 901));
    // Unlike a failure, this status resets the price to 0, and the record is not valid even at the
    // moment of the update.
    p.update(PriceStatus::notSupported, 5.0, t0);
    EXPECT_EQ(p.price, 0.0);
    EXPECT_FALSE(p.isValid(std::nullopt, t0));
}

TEST_F(SavedQueriesTest, PricesAreStoredLookedUpOnceAndCleared) {
    auto price = std::make_shared<Price>(9102);
    price->update(PriceStatus::fetchSuccess, 12.5);
    db::save(price);
    EXPECT_EQ(db::getPrice(4242), nullptr);

    auto found = db::getPrice(9102);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->price, 12.5);
    EXPECT_EQ(found->status, PriceStatus::fetchSuccess);
    // A second lookup returns the same object, which is why clearing has to mark held records as
    // deleted.
    EXPECT_EQ(db::getPrice(9102), found);

    // A second row, so that the number returned by clearPrices shows that it counts rows: 2.
    db::save(std::make_shared<Price>(9101));
    EXPECT_EQ(db::clearPrices(), 2);
    EXPECT_TRUE(found->deleted);
    EXPECT_EQ(db::getPrice(9102, false), nullptr);
    EXPECT_EQ(count("SELECT count(*) FROM prices"), 0);
    // A cleared record, still held elsewhere, is never handed out again: not while no row is
    // stored, nor once the next fetch stores a new one.
    EXPECT_EQ(db::getPrice(9102), nullptr);
    auto fetched = std::make_shared<Price>(9102);
    fetched->update(PriceStatus::fetchSuccess, 20.0);
    db::save(fetched);
    auto again = db::getPrice(9102);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->deleted);
    EXPECT_EQ(again->price, 20.0);
}

TEST_F(SavedQueriesTest, OverridesStoreChangeAndResolve) {
    auto item = db::getItem(9101);
    auto attr = db::getAttributeInfo("chargeSize");
    ASSERT_TRUE(item && attr);
    auto o = std::make_shared<Override>(item, attr, 3.0);
    db::save(o);
    o->value = 4.0;
    // Saving the same object again updates its row. A second row would make the list below hold
    // three entries instead of two.
    db::save(o);
    // Two dangling rows: an existing item with an unknown attribute, and an unknown item with the
    // existing attribute 128, chargeSize.
    exec("INSERT INTO overrides (itemID, attrID, value) VALUES (9101, 999999, 1.0), (777777, 128, 2.0)");

    auto found = db::getOverrides(9101);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0]->attrID, 128);
    EXPECT_EQ(found[0]->value, 4.0);
    EXPECT_EQ(found[0]->item()->ID, 9101);
    EXPECT_EQ(found[0]->attr()->name, "chargeSize");
    // An attribute that no longer exists resolves nothing (logged); the row stays.
    EXPECT_FALSE(found[1]->attr());
    // Item 9101 does exist, yet item() is empty too: a missing attribute leaves both sides
    // unresolved.
    EXPECT_FALSE(found[1]->item());
    auto all = db::getAllOverrides();
    ASSERT_EQ(all.size(), 3u);
    // The reverse is not symmetrical: with only the item missing, the attribute still resolves.
    EXPECT_FALSE(all[2]->item());
    EXPECT_TRUE(all[2]->attr());

    db::remove(found[0]);
    EXPECT_EQ(db::getOverrides(9101).size(), 1u);
    EXPECT_EQ(db::clearOverrides(), 2);
}

TEST_F(SavedQueriesTest, ClearsCountTheirRowsAndSpareUniform) {
    exec("INSERT INTO targetResists (name) VALUES ('a'), ('b'), ('c')");
    exec("INSERT INTO damagePatterns (name) VALUES ('Uniform'), ('x'), ('y')");
    EXPECT_EQ(db::clearTargetProfiles(), 3);
    // Three rows were stored, but "Uniform" is neither deleted nor counted.
    EXPECT_EQ(db::clearDamagePatterns(), 2);
    EXPECT_EQ(count("SELECT count(*) FROM damagePatterns"), 1);
    // Clearing an empty table reports 0, not the count left over from the previous clear.
    EXPECT_EQ(db::clearTargetProfiles(), 0);
}

TEST_F(SavedQueriesTest, MiscDataAndUsers) {
    exec("INSERT INTO miscdata VALUES ('answer', '42'), ('empty', NULL)");
    ASSERT_TRUE(db::getMiscData("answer"));
    EXPECT_EQ(db::getMiscData("answer")->fieldValue, "42");
    // A stored NULL gives a record without a value, whereas an unknown name gives no record at
    // all.
    EXPECT_FALSE(db::getMiscData("empty")->fieldValue);
    EXPECT_FALSE(db::getMiscData("missing"));

    auto user = std::make_shared<User>("pilot", "secret");
    // The six characters given become 96, so the field does not hold the password as typed;
    // isPasswordValid has to be used for comparing.
    EXPECT_EQ(user->password.size(), 96u);
    EXPECT_TRUE(user->isPasswordValid("secret"));
    EXPECT_FALSE(user->isPasswordValid("Secret"));
    // A user without a password is refused even with an empty one.
    EXPECT_FALSE(User("nobody").isPasswordValid(""));
    db::save(user);
    auto found = db::getUser("pilot");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->username, "pilot");
    EXPECT_TRUE(found->isPasswordValid("secret"));
    EXPECT_EQ(db::getUser(*found->ID), found);
}

TEST_F(SavedQueriesTest, SignOnTokensAreStoredOnlyEncrypted) {
    auto cipher = std::make_shared<altrix::Fernet>(altrix::Fernet::generateKey());
    // The cipher is static and shared by all sign-on records. It has to be set before a record
    // receives tokens, because setting a token without one throws, and it is cleared at the end so
    // that later tests do not inherit it.
    SsoCharacter::setTokenCipher(cipher);
    auto sso = std::make_shared<SsoCharacter>(90000001, "Pilot", "client-hash", "Tranquility", "access-plain",
                                              "refresh-plain");
    EXPECT_TRUE(sso->is_token_expired());  // no expiry yet
    sso->setExpiresIn(1200);
    EXPECT_FALSE(sso->is_token_expired());
    // Linking a character is what produces the one row expected in ssoCharacterMap.
    sso->characterIDs.push_back(*Character::getAll5()->ID);
    db::save(sso);
    EXPECT_EQ(sso->characterDisplay(), "Pilot [Tranquility]");

    // Looks at the raw columns, since the accessors would decrypt. Both tokens contain the word
    // "plain", so either one stored unencrypted would be counted.
    EXPECT_EQ(count("SELECT count(*) FROM ssoCharacter WHERE accessToken LIKE '%plain%' OR refreshToken LIKE '%plain%'"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM ssoCharacterMap"), 1);

    auto byName = db::getSsoCharacter("Pilot", "client-hash");
    ASSERT_TRUE(byName);
    EXPECT_EQ(byName, sso);
    // The number here is the record's own row ID, not the game's character identifier 90000001.
    EXPECT_EQ(db::getSsoCharacter(*sso->ID, "client-hash", std::string_view("Tranquility")), sso);
    EXPECT_EQ(db::getSsoCharacter("Pilot", "other-client"), nullptr);
    EXPECT_EQ(db::getSsoCharacter("Pilot", "client-hash", std::string_view("Serenity")), nullptr);
    EXPECT_EQ(db::getSsoCharacters("client-hash").size(), 1u);

    // Loaded back from the file, the tokens decrypt with the cipher and only with it.
    db::closeForTests();
    db::open();
    auto loaded = db::getSsoCharacter("Pilot", "client-hash");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->accessToken(), "access-plain");
    EXPECT_EQ(loaded->refreshToken(), "refresh-plain");
    EXPECT_EQ(loaded->characterIDs.size(), 1u);
    // The record is already loaded, yet its token becomes unreadable as soon as the key changes:
    // it is decrypted on reading, and no plain copy is kept in the record.
    SsoCharacter::setTokenCipher(std::make_shared<altrix::Fernet>(altrix::Fernet::generateKey()));
    EXPECT_FALSE(loaded->accessToken());
    EXPECT_TRUE(loaded->is_token_expired());  // an access token that cannot be read counts as expired
    SsoCharacter::setTokenCipher(nullptr);
    // Without a cipher the setter throws; it does not fall back to storing plain text.
    EXPECT_THROW(loaded->setAccessToken("x"), std::logic_error);

    // One record per client, server and character, by identifier and by name.
    SsoCharacter::setTokenCipher(cipher);
    auto sameID = std::make_shared<SsoCharacter>(90000001, "Other", "client-hash", "Tranquility");
    EXPECT_THROW(db::save(sameID), SQLite::Exception);
    auto sameName = std::make_shared<SsoCharacter>(90000002, "Pilot", "client-hash", "Tranquility");
    EXPECT_THROW(db::save(sameName), SQLite::Exception);
    // The original record and this one make the two rows counted below. That it saves at all shows
    // that the two refused records no longer stand in the way of later writes.
    db::save(std::make_shared<SsoCharacter>(90000001, "Pilot", "client-hash", "Serenity"));
    EXPECT_EQ(count("SELECT count(*) FROM ssoCharacter"), 2);
    SsoCharacter::setTokenCipher(nullptr);
}

TEST_F(SavedQueriesTest, CargoAmountsAreWholeNumbersUpToTheLargestInteger) {
    Cargo cargo(db::getItem(9102));
    EXPECT_EQ(cargo.amount, 0);
    // 2^64 lies above the largest 64-bit signed integer, 2^63 - 1, so the amount is capped there
    // and does not wrap round.
    cargo.setAmount(std::ldexp(1.0L, 64));
    EXPECT_EQ(cargo.amount, std::numeric_limits<std::int64_t>::max());
    try {
        cargo.setAmount(1.5L);
        FAIL() << "1.5 was accepted";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "1.5 is not a valid value for amount");
    }
    cargo.setAmount(12);
    EXPECT_EQ(cargo.amount, 12);
    EXPECT_EQ(cargo.copy()->amount, 12);
    // Only the beginning can be compared, because the text goes on with the object's address,
    // which differs from run to run.
    EXPECT_NE(cargo.repr().find("Cargo(ID=9102, name=Test Ammo) at 0x"), std::string::npos);
}

TEST_F(SavedQueriesTest, ARefusedRecordLeavesEveryOtherThreadsWorkToTheCommit) {
    // Another thread's work flushed into the open transaction, and its work not yet flushed.
    std::shared_ptr<Fit> flushed, pending;
    // The worker has ended before this thread commits, so nothing runs in parallel; what is tested
    // is that its work stays in the shared session after the thread is gone.
    std::thread([&] {
        flushed = Fit::create(db::getItem(9001), "Flushed by the worker");
        db::add(flushed);
        // Sends the insert to the open transaction without committing it. The second fit is added
        // afterwards and is still waiting when the other thread commits.
        db::flush();
        pending = Fit::create(db::getItem(9001), "Pending in the worker");
        db::add(pending);
    }).join();

    // This thread's commit meets a refused record: it alone is left out.
    auto bad = std::make_shared<Price>(1);
    bad->status = static_cast<PriceStatus>(1);
    // RAISE(ABORT) undoes only the refused statement and leaves the transaction open, so the fit
    // flushed earlier can still be committed.
    exec("CREATE TRIGGER refuse BEFORE INSERT ON prices BEGIN SELECT RAISE(ABORT, 'refused'); END");
    db::add(bad);
    EXPECT_THROW(db::commit(), SQLite::Exception);
    // The refused price must not stay queued either, or the next commit would meet it again.
    EXPECT_FALSE(db::saveddata_session().hasPendingWork());
    EXPECT_EQ(count("SELECT count(*) FROM fits"), 2);
    EXPECT_EQ(count("SELECT count(*) FROM prices"), 0);
}

TEST_F(SavedQueriesTest, AFitSavedByAWorkerIsWrittenByTheThreadThatLooksItUp) {
    int fitID = 0;
    std::thread([&] {
        auto fit = Fit::create(db::getItem(9001), "Imported");
        db::save(fit);
        fitID = *fit->ID;
        // The worker keeps holding it while the main thread works with it.
        auto held = db::getFit(fitID);
        // This inner thread is joined inside the worker, so held is alive throughout and the
        // captured references stay valid.
        std::thread([&] {
            auto mine = db::getFit(fitID);
            // The lookup gives both threads one object, not a copy for each, so the new name set
            // below is a change to the very record the worker holds.
            ASSERT_EQ(mine, held);
            mine->name = "Edited elsewhere";
            // The commit comes from a thread that neither created nor added the fit, and it still
            // has to write the changed name.
            db::commit();
        }).join();
    }).join();
    EXPECT_EQ(count("SELECT count(*) FROM fits WHERE name = 'Edited elsewhere'"), 1);
}

}  // namespace
