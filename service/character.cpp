/*
 * Joins the saved characters to their skills, implants, SSO links and the web API. Methods that
 * take an identifier mostly go through require, which throws for an unknown one, then change the
 * character and store it with commitCharacter under the database lock. Links to SSO characters are
 * changed by a record that does its work when the session is flushed. A web fetch reads on a
 * worker thread and hands its results to the main thread, which alone alters the character. The
 * requirement check walks a fit's items into trees of missing skills, which are later flattened
 * into rows. Separate mutexes guard the service object, the web API and the last requirement
 * record.
 */
#include "service/character.h"

#include "morvast/db/db.h"
#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/skill.h"
#include "morvast/saveddata/ssoCharacter.h"
#include "service/appInfo.h"
#include "service/esi.h"
#include "service/fit.h"
#include "service/uiBridge.h"
#include "utils/logging.h"
#include "utils/workers.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

namespace altrix::service {
namespace {

auto characterLog() {
    static auto logger = logging::get("service.character");
    return logger;
}

// Guards `instance` while it is created, fetched or reset.
std::mutex instanceMutex;
std::unique_ptr<Character> instance;

std::mutex sharedMutex;
// Null until setWebApi supplies one; currentWebApi then falls back to a fresh EsiWebApi.
std::shared_ptr<CharacterWebApi> webApi;

// The web API service, created on its first use.
class EsiWebApi : public CharacterWebApi {
public:
    nlohmann::json getSkills(int ssoCharacterID) override { return Esi::getInstance().getSkills(ssoCharacterID); }
    nlohmann::json getSecStatus(int ssoCharacterID) override { return Esi::getInstance().getSecStatus(ssoCharacterID); }
};

// The shared pointer returned keeps the API alive for a running fetch even if setWebApi replaces
// it meanwhile.
std::shared_ptr<CharacterWebApi> currentWebApi() {
    std::lock_guard lock(sharedMutex);
    if (webApi) return webApi;
    return std::make_shared<EsiWebApi>();
}

// One hold of the lock covers both add and commit. addImplant and removeImplant call this while
// already holding sd_lock, so it must stay a lock that the same thread can take again.
void commitCharacter(const Character::CharPtr& character) {
    std::lock_guard lock(morvast::db::sd_lock());
    morvast::db::add(character);
    morvast::db::commit();
}

// A change of the links between one saved character and the SSO characters of one
// installation: every link of that installation goes, and the new one (if any) comes.
class SsoLinkChange : public morvast::db::SavedRecord {
public:
    SsoLinkChange(int charID, std::string clientHash, std::shared_ptr<morvast::SsoCharacter> target,
                  std::vector<std::shared_ptr<morvast::SsoCharacter>> known)
        : charID_(charID), clientHash_(std::move(clientHash)), target_(std::move(target)), known_(std::move(known)) {}

    // The old links go before the new one is inserted, otherwise the DELETE would take the new
    // link too. The subselect limits it to this client hash, so links made by other installations
    // stay.
    void flushTo(SQLite::Database& db) override {
        SQLite::Statement unlink(db,
                                 "DELETE FROM ssoCharacterMap WHERE characterID = ? AND ssoCharacterID IN "
                                 "(SELECT ID FROM ssoCharacter WHERE client = ?)");
        unlink.bind(1, charID_);
        unlink.bind(2, clientHash_);
        unlink.exec();
        // A target without an identifier has no row to point at, so no link is written.
        if (target_ && target_->ID) {
            SQLite::Statement link(db, "INSERT OR IGNORE INTO ssoCharacterMap (characterID, ssoCharacterID) VALUES (?, ?)");
            link.bind(1, charID_);
            link.bind(2, *target_->ID);
            link.exec();
        }
        // The lists in memory must follow the table, because getSsoCharacter searches them.
        // keepUntilCommit is given each list before it changes.
        for (const auto& sso : known_) {
            morvast::db::keepUntilCommit(*sso, sso->characterIDs);
            // Erasing first, for the target as well, means the character cannot end up in its list
            // twice.
            std::erase(sso->characterIDs, charID_);
            if (sso == target_) sso->characterIDs.push_back(charID_);
        }
    }
    // This record stands for a change and has no row of its own, so there is nothing to delete.
    void deleteFrom(SQLite::Database&) override {}

private:
    int charID_;
    std::string clientHash_;
    std::shared_ptr<morvast::SsoCharacter> target_;
    std::vector<std::shared_ptr<morvast::SsoCharacter>> known_;
};

// Null and unpublished items are left out; items with the same name keep their incoming order.
std::vector<std::pair<int, std::string>> publishedByName(const std::vector<morvast::gamedata::ItemPtr>& items) {
    std::vector<std::pair<int, std::string>> out;
    for (const auto& item : items)
        if (item && item->published) out.emplace_back(item->ID, item->name);
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

// The skills of `item` that the character lacks (every skill above 0 without a character),
// each with its own missing prerequisites.
std::vector<MissingSkill> missingSkills(const morvast::gamedata::Item& item, morvast::Character* character, int depth = 0) {
    std::vector<MissingSkill> out;
    if (depth > 16) return out;  // the game data has no cycles; a damaged one must not recurse for ever
    for (const auto& [skill, level] : item.requiredSkills()) {
        if (!skill || level <= 0) continue;
        // A skill that is already high enough is passed over together with its own prerequisites.
        // If an item needs A at 3 and A needs B at 4, a character with A at 3 and B at 2 is shown
        // as lacking nothing.
        if (character && character->getSkill(skill).level() >= level) continue;
        out.push_back({skill->name, level, skill->ID, missingSkills(*skill, character, depth + 1)});
    }
    return out;
}

// Flattens the tree depth first, a skill before its prerequisites: A that needs B gives A at
// indent 1 and B at indent 2 when the walk starts at 1. The item name is repeated on each row.
void walkRecord(const std::string& itemName, const std::vector<MissingSkill>& skills, int indent,
                std::vector<SkillRequirement>& out) {
    for (const auto& skill : skills) {
        out.push_back({itemName, skill.skillID, skill.name, skill.level, indent});
        walkRecord(itemName, skill.prerequisites, indent + 1, out);
    }
}

}  // namespace

// Both built-in characters are requested up front; the returned pointers are not needed here.
Character::Character() {
    all0();
    all5();
}

Character& Character::getInstance() {
    std::lock_guard lock(instanceMutex);
    // The constructor runs with instanceMutex held, so nothing it reaches may call getInstance, or
    // the thread would block on itself.
    if (!instance) instance.reset(new Character());
    return *instance;
}

// References from getInstance end here, so nobody may still hold one, and no fetch may be running,
// since its tasks keep `this`.
void Character::resetForTests() {
    std::lock_guard lock(instanceMutex);
    instance.reset();
    std::lock_guard shared(sharedMutex);
    webApi.reset();
}

std::string Character::clientHash() { return appInfo().clientHash; }

void Character::setWebApi(std::shared_ptr<CharacterWebApi> api) {
    std::lock_guard lock(sharedMutex);
    webApi = std::move(api);
}

Character::CharPtr Character::all0() { return morvast::Character::getAll0(); }
Character::CharPtr Character::all5() { return morvast::Character::getAll5(); }
int Character::all0ID() { return all0()->ID.value_or(0); }
int Character::all5ID() { return all5()->ID.value_or(0); }

std::vector<Character::CharPtr> Character::getCharacterList() { return morvast::db::getCharacterList(); }
Character::CharPtr Character::getCharacter(int id) { return morvast::db::getCharacter(id); }
Character::CharPtr Character::getCharacter(std::string_view savedName) { return morvast::db::getCharacter(savedName); }

// Never returns null, so callers use the result unchecked; an unknown identifier becomes
// std::invalid_argument.
Character::CharPtr Character::require(int charID) {
    auto character = morvast::db::getCharacter(charID);
    if (!character) throw std::invalid_argument("No character with identifier " + std::to_string(charID));
    return character;
}

std::string Character::getCharName(int charID) { return require(charID)->name(); }

Character::CharPtr Character::newCharacter(const std::string& name) {
    auto character = std::make_shared<morvast::Character>(name);
    morvast::db::save(character);
    return character;
}

void Character::rename(const CharPtr& character, const std::string& newName) {
    // The built-in characters are recognised by the name they show, and the request is logged and
    // dropped, not thrown.
    const std::string shown = character->name();
    if (shown == "All 0" || shown == "All 5") {
        characterLog()->info("Cannot rename built in characters.");
        return;
    }
    character->setName(newName);
    commitCharacter(character);
}

Character::CharPtr Character::copy(const CharPtr& character) {
    auto copied = character->copy();
    morvast::db::save(copied);
    return copied;
}

std::set<int> Character::deleteCharacter(const CharPtr& character) {
    morvast::db::remove(character);
    return Fit::getInstance().releaseDeletedChoices();
}

void Character::saveCharacter(int charID) {
    // The built-in characters are skipped without an error.
    if (charID == all5ID() || charID == all0ID()) return;
    require(charID)->saveLevels();
}

// Saves the present state under a new name and puts the source back to its saved levels. The copy
// must be taken before revertLevels, or it would be made from the reverted character.
int Character::saveCharacterAs(int charID, const std::string& newName) {
    auto source = require(charID);
    auto copied = source->copy();
    copied->setName(newName);
    morvast::db::save(copied);
    source->revertLevels();
    return copied->ID.value_or(0);
}

void Character::revertCharacter(int charID) { require(charID)->revertLevels(); }

std::vector<std::pair<int, std::string>> Character::getSkillGroups() {
    std::vector<std::pair<int, std::string>> out;
    if (auto category = morvast::db::getCategory(16))
        for (const auto& group : category->groups())
            if (group && group->published) out.emplace_back(group->ID, group->displayName);
    // Groups go by display name, whereas the skills inside them are sorted by name in
    // publishedByName.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return out;
}

std::vector<std::pair<int, std::string>> Character::getSkills(int groupID) {
    auto group = morvast::db::getGroup(groupID);
    if (!group) return {};
    return publishedByName(group->items());
}

std::vector<std::pair<int, std::string>> Character::getSkillsByName(std::string_view text) {
    return publishedByName(morvast::db::searchSkills(text));
}

// Gives the level and whether it has unsaved changes. A skill that is not learned comes back as
// the NOT_LEARNED text and not as a number, so a caller can tell it from one learned at level 0.
std::pair<Character::Level, bool> Character::getSkillLevel(int charID, int skillID) {
    // The character is held while its skill is read: the look-up may be its only owner.
    const auto character = require(charID);
    auto& skill = character->getSkill(skillID);
    const int effective = skill.level();  // first: it settles the built-in characters' levels
    Level level = skill.learned() ? Level(effective) : Level(std::string(NOT_LEARNED));
    return {level, skill.isDirty()};
}

Character::DirtySkills Character::getDirtySkills(int charID) {
    // The skills are returned as raw pointers; holding the owner in the same result keeps them
    // valid for the caller.
    DirtySkills out{require(charID), {}};
    for (const auto& skill : out.owner->skills())
        if (skill->isDirty()) out.skills.push_back(skill.get());
    return out;
}

// Raises what a skill needs, and then what those skills need in turn. A prerequisite that is
// already high enough is left alone and not followed further. Nothing is committed here;
// changeLevel does that once at the end.
void Character::raisePrerequisites(morvast::Character& character, morvast::Skill& skill, bool persist) {
    const auto& item = skill.item();
    if (!item) return;
    for (const auto& [prerequisite, needed] : item->requiredSkills()) {
        if (!prerequisite) continue;
        auto& required = character.getSkill(prerequisite);
        if (required.level() < needed) {
            required.setLevel(needed, persist);
            raisePrerequisites(character, required, persist);
        }
    }
}

void Character::changeLevel(int charID, int skillID, const Level& level, bool persist, bool ifHigher) {
    auto character = require(charID);
    auto& skill = character->getSkill(skillID);
    const int* number = std::get_if<int>(&level);
    // With ifHigher and a skill at 3, a request for 2 stops here, 3 stops at the equality test
    // below, and 4 goes through. A text level has no number and so passes this test.
    if (ifHigher && number && *number < skill.level()) return;
    // Text, or a number outside 0 to 5, makes the skill not learned. Its prerequisites keep their
    // levels.
    if (!number || *number > 5 || *number < 0) {
        skill.setLevel(std::nullopt, persist);
        commitCharacter(character);
        return;
    }
    if (*number == skill.level()) return;
    // Prerequisites are raised before the skill itself, and a single commit follows them all.
    raisePrerequisites(*character, skill, persist);
    skill.setLevel(*number, persist);
    commitCharacter(character);
}

void Character::revertLevel(int charID, int skillID) { require(charID)->getSkill(skillID).revert(); }

void Character::saveSkill(int charID, int skillID) {
    auto character = require(charID);
    character->getSkill(skillID).saveLevel();
    // The character is added to the session but, unlike in changeLevel, no commit is made here.
    std::lock_guard lock(morvast::db::sd_lock());
    morvast::db::add(character);
}

std::vector<std::shared_ptr<const morvast::gamedata::AlphaClone>> Character::getAlphaCloneList() {
    return morvast::db::getAlphaCloneList();
}

void Character::setAlphaClone(const CharPtr& character, std::optional<int> cloneID) {
    character->setAlphaCloneID(cloneID);
    commitCharacter(character);
}

void Character::setSecStatus(const CharPtr& character, double secStatus) {
    character->setSecStatus(secStatus);
    commitCharacter(character);
}

std::vector<Character::ImplantPtr> Character::getImplants(int charID) {
    auto character = require(charID);
    // Returns a copy of the list, so a caller can remove implants while going through it.
    return {character->implants().begin(), character->implants().end()};
}

void Character::addImplant(int charID, int itemID) {
    auto character = require(charID);
    if (character->ro()) {
        characterLog()->error("Trying to add implant to read-only character");
        return;
    }
    auto implant = std::make_shared<morvast::Implant>(morvast::db::getItem(itemID));
    auto& implants = character->implants();
    // The implant in the same slot is noted before makeRoom runs, since it may be gone from the
    // list afterwards; the shared pointer keeps it alive until it is marked as deleted.
    ImplantPtr displaced;
    for (const auto& held : implants)
        if (held && held->slot() == implant->slot()) displaced = held;
    implants.makeRoom(*implant);
    implants.append(implant);
    // Held until after the commit, so the removal of the old implant and the arrival of the new
    // one go in together. An implant without an identifier was never stored and needs no deletion.
    std::lock_guard lock(morvast::db::sd_lock());
    if (displaced && displaced->ID) morvast::db::saveddata_session().markDeleted(displaced);
    commitCharacter(character);
}

// `implant` must not be null, as its identifier is read to decide whether there is a stored row to
// delete.
void Character::removeImplant(int charID, const ImplantPtr& implant) {
    auto character = require(charID);
    character->implants().remove(implant);
    std::lock_guard lock(morvast::db::sd_lock());
    if (implant->ID) morvast::db::saveddata_session().markDeleted(implant);
    commitCharacter(character);
}

std::shared_ptr<morvast::SsoCharacter> Character::getSsoCharacter(int charID) {
    for (const auto& sso : morvast::db::getSsoCharacters(clientHash()))
        if (std::find(sso->characterIDs.begin(), sso->characterIDs.end(), charID) != sso->characterIDs.end()) return sso;
    return nullptr;
}

// Links the character to one SSO character of this installation. No ssoCharID, or one that is not
// found under this client hash, leaves `target` null, and the change then just removes the present
// links.
void Character::setSsoCharacter(int charID, std::optional<int> ssoCharID) {
    const std::string hash = clientHash();
    // Held from the look-up to the commit, so the lists read into `known` still hold when the
    // change is flushed.
    std::lock_guard lock(morvast::db::sd_lock());
    auto known = morvast::db::getSsoCharacters(hash);
    std::shared_ptr<morvast::SsoCharacter> target;
    if (ssoCharID) target = morvast::db::getSsoCharacter(*ssoCharID, hash);
    if (target)
        for (const auto& sso : known)
            if (sso != target &&
                std::find(sso->characterIDs.begin(), sso->characterIDs.end(), charID) != sso->characterIDs.end())
                characterLog()->warn("Removing SSO Character with same hash: {}", sso->repr());
    // `known` is moved away here, so the loop that warns about other links has to come first.
    morvast::db::add(std::make_shared<SsoLinkChange>(charID, hash, target, std::move(known)));
    morvast::db::commit();
}

// Runs in two steps: the worker talks to the web API and collects plain values, then a task on the
// main thread stores them and calls back. The callback gets a null exception pointer on success
// and otherwise the first failure.
std::shared_ptr<Worker> Character::apiFetch(int charID, ApiFailureCallback callback) {
    auto api = currentWebApi();
    // The log binding is taken on the calling thread and put in force again inside the worker.
    auto binding = logging::bound();
    return startWorker("UpdateAPIThread", [this, charID, api, binding, callback = std::move(callback)](std::stop_token stop) {
        logging::ScopedBinding bound(binding);
        std::exception_ptr error;
        std::optional<std::vector<SkillRow>> rows;
        std::optional<double> secStatus;
        try {
            auto sso = getSsoCharacter(charID);
            // Called just for its exception, so an unknown character fails before any request is
            // sent.
            require(charID);
            if (!sso || !sso->ID) throw std::runtime_error("No SSO character is linked to this character");
            if (!api) throw std::runtime_error("The game's web API is not available");
            // A stop request is honoured before each of the two requests. The main-thread task is
            // still queued, so the callback runs after a stop too.
            if (!stop.stop_requested()) {
                // The whole answer is read before anything changes: a partial or malformed one
                // leaves the character's skills as they are.
                const nlohmann::json skills = api->getSkills(*sso->ID);
                std::vector<SkillRow> read;
                for (const auto& row : skills.at("skills"))
                    read.push_back({row.at("skill_id").get<int>(), row.at("trained_skill_level").get<int>()});
                rows = std::move(read);
            }
            if (!stop.stop_requested()) {
                const nlohmann::json data = api->getSecStatus(*sso->ID);
                secStatus = data.at("security_status").get<double>();
            }
        } catch (const std::exception& e) {
            characterLog()->warn("Failed to fetch skills and security status of character {}: {}", charID, e.what());
            // `rows` keeps its value if the skills arrived and the security status then failed:
            // the skills are still stored, and the callback gets this error.
            error = std::current_exception();
        }
        // The character is changed on the main thread, which is the only other one using it.
        uiBridge()->callAfter([this, charID, rows = std::move(rows), secStatus, error, callback] {
            std::exception_ptr failure = error;
            try {
                // Looked up again because the character may have been deleted while the worker was
                // waiting for answers.
                auto character = require(charID);
                if (rows) {
                    std::vector<morvast::Character::SkillRow> sheet;
                    for (const auto& row : *rows) sheet.push_back({row.typeID, row.level});
                    // Without a fetched status the character's present one is passed back in, so
                    // it stays unchanged.
                    character->apiUpdateCharSheet(sheet, secStatus.value_or(character->secStatus()));
                } else if (secStatus) {
                    character->setSecStatus(*secStatus);
                }
                if (rows || secStatus) commitCharacter(character);
            } catch (const std::exception& e) {
                characterLog()->warn("Failed to store the fetched skills of character {}: {}", charID, e.what());
                // An error from the fetch takes precedence over a later one from storing.
                if (!failure) failure = std::current_exception();
            }
            if (callback) callback(failure);
        });
    });
}

void Character::apiUpdateCharSheet(int charID, const std::vector<SkillRow>& skills, double securitystatus) {
    auto character = require(charID);
    std::vector<morvast::Character::SkillRow> rows;
    rows.reserve(skills.size());
    for (const auto& row : skills) rows.push_back({row.typeID, row.level});
    character->apiUpdateCharSheet(rows, securitystatus);
    commitCharacter(character);
}

// Lists the items of a fit whose skills the character lacks, in the order they are first met.
// Without a character, every required skill above level 0 counts as missing.
RequirementMap Character::checkRequirements(morvast::Fit& fit) {
    RequirementMap result;
    morvast::Character* character = fit.rawCharacter().get();
    auto note = [&](const std::shared_ptr<const morvast::gamedata::Item>& item) {
        if (!item) return;
        auto missing = missingSkills(*item, character);
        if (missing.empty()) return;
        // An item has one entry however often it is fitted: three modules of the same type give
        // one, and a repeat replaces the skills in the place already taken.
        for (auto& entry : result)
            if (entry.item->ID == item->ID) {
                entry.skills = std::move(missing);
                return;
            }
        result.push_back({item, std::move(missing)});
    };
    for (const auto& module : fit.modules) {
        // Rigs are left out of the check, as are empty slots.
        if (!module || module->isEmpty() || module->slot() == morvast::FittingSlot::RIG) continue;
        note(module->item());
        note(module->charge());
    }
    for (const auto& drone : fit.drones) {
        note(drone->item());
        note(drone->charge());
    }
    for (const auto& fighter : fit.fighters) note(fighter->item());
    if (fit.ship()) note(fit.ship()->item());
    for (const auto& implant : fit.appliedImplants())
        if (implant) note(implant->item());
    for (const auto& booster : fit.boosters)
        if (booster) note(booster->item());
    return result;
}

SkillRequirements Character::requirementsRecord(const std::string& charname, const RequirementMap& requirements) {
    SkillRequirements record{charname, {}};
    // The skills an item asks for directly start at indent 1, and their prerequisites follow at 2
    // and deeper.
    for (const auto& entry : requirements) walkRecord(entry.item->name, entry.skills, 1, record.skills);
    return record;
}

void Character::setSkillReqs(SkillRequirements record) {
    std::lock_guard lock(reqsMutex_);
    skillReqs_ = std::move(record);
}

// Returns a copy made under the lock, so a later setSkillReqs cannot change what the caller holds.
SkillRequirements Character::skillReqs() const {
    std::lock_guard lock(reqsMutex_);
    return skillReqs_;
}

}  // namespace altrix::service
