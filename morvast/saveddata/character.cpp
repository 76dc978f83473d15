/*
 * Keeps a pilot's skills, implants and security status, loads and stores them through the
 * saved-data session, and runs the skills' effects on a fit. Loading by identifier or name ends in
 * loadWhere, which returns the object already held for a row before it builds another. The list
 * `skills_` owns the skills, while `skillMap_` and `dirtySkills_` hold bare pointers into it, so a
 * change to the list has to keep all three in step and take a new `skillsVersion_`. That version
 * tells calculateModifiedAttributes whether the run plan kept in the fit still holds. Writing
 * compares each skill's saved level with the level last stored.
 */
#include "morvast/saveddata/character.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/db/savedRow.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/ship.h"
#include "morvast/effects/memberIndex.h"
#include "morvast/saveddata/skillRunPlan.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/fmt/fmt.h>

#include <algorithm>
#include <atomic>

namespace morvast {
namespace {

constexpr std::string_view kAll5 = "All 5";
constexpr std::string_view kAll0 = "All 0";

// The skill items of the game data, built once per game-data session.
struct SkillTables {
    // A flag of its own, not an empty list, marks the tables as filled, so game data without
    // skills is not queried again on each call.
    bool built = false;
    std::vector<Character::ItemPtr> list;
    std::unordered_map<int, Character::ItemPtr> byID;
    std::unordered_map<std::string, Character::ItemPtr> byName;
};

// The tables live in the game-data session's state, so they belong to that session rather than to
// the process. Where two items share a name, emplace keeps the first in `byName`, while `list`
// holds both.
SkillTables& skillTables() {
    auto& tables = db::get_gamedata_session().state<SkillTables>();
    if (!tables.built) {
        tables.list = db::getItemsByCategory("Skill");
        for (const auto& item : tables.list) {
            tables.byID.emplace(item->ID, item);
            tables.byName.emplace(item->typeName, item);
        }
        // Set last: if the query or the filling throws, the next call fills the tables again.
        tables.built = true;
    }
    return tables;
}

// Stored characters that are loaded, by identifier, held weakly; the built-in ones, by name, held
// for the life of the saved-data session once loaded. Every fit without a pilot of its own flies
// "All 0" (the readers of an import calculate the fits they make so): a fit made and let go must
// not load it again, and build its skills' effect lists again, for the next fit.
struct CharacterCache {
    // An entry does not go away with its character, so a reader has to lock() it and treat a
    // failed lock as not loaded.
    std::unordered_map<int, std::weak_ptr<Character>> byID;
    // These strong references also keep the weak entries of the built-in characters in `byID`
    // alive.
    std::unordered_map<std::string, std::shared_ptr<Character>> builtins;
};

CharacterCache& characterCache() { return db::saveddata_session().state<CharacterCache>(); }

// An empty value is bound as SQL NULL, which bind() with only an index does.
void bindOptional(SQLite::Statement& q, int index, const std::optional<int>& value) {
    if (value) q.bind(index, *value);
    else q.bind(index);
}

// The null test comes first because getInt() gives 0 for NULL, and a skill without a level would
// then look like one stored at level 0.
std::optional<int> optionalInt(const SQLite::Column& column) {
    if (column.isNull()) return std::nullopt;
    return column.getInt();
}

// Finds one row, then builds the character from it, its skill rows and its implants. `where` goes
// into the SQL as it stands, so it must be fixed text, with values passed through `bind`. Several
// characters may share a name; the lowest identifier then wins.
std::shared_ptr<Character> loadWhere(const char* where, const std::function<void(SQLite::Statement&)>& bind) {
    std::lock_guard lock(db::sd_lock());
    auto& session = db::saveddata_session();
    SQLite::Statement q(session.db(),
                        std::string("SELECT ID, name, defaultLevel, alphaCloneID, ownerID, secStatus, created, "
                                    "modified FROM characters WHERE ") +
                            where + " ORDER BY ID LIMIT 1");
    bind(q);
    if (!q.executeStep()) return nullptr;
    CharacterRow row;
    row.ID = q.getColumn(0).getInt();
    auto& cache = characterCache();
    // A character still in use is returned as the same object, unsaved changes included, and the
    // rest of its row is not read. Building a second object would split later edits between the
    // two.
    if (auto it = cache.byID.find(row.ID); it != cache.byID.end())
        if (auto held = it->second.lock()) return held;
    row.name = q.getColumn(1).getString();
    row.defaultLevel = optionalInt(q.getColumn(2));
    row.alphaCloneID = optionalInt(q.getColumn(3));
    row.ownerID = optionalInt(q.getColumn(4));
    row.secStatus = q.getColumn(5).isNull() ? 0.0 : q.getColumn(5).getDouble();
    if (!q.getColumn(6).isNull()) row.created = q.getColumn(6).getString();
    if (!q.getColumn(7).isNull()) row.modified = q.getColumn(7).getString();

    std::vector<std::pair<int, std::optional<int>>> skills;
    SQLite::Statement s(session.db(), "SELECT itemID, _Skill__level FROM characterSkills WHERE characterID = ?");
    s.bind(1, row.ID);
    while (s.executeStep()) skills.emplace_back(s.getColumn(0).getInt(), optionalInt(s.getColumn(1)));

    auto character = std::make_shared<Character>(row, skills);
    // The character's own implants, one per slot.
    SQLite::Statement im(session.db(),
                         "SELECT i.ID, i.itemID, i.active, i.created, i.modified FROM implants i "
                         "JOIN charImplants l ON l.implantID = i.ID WHERE l.charID = ? AND i.itemID IS NOT NULL "
                         "ORDER BY i.ID");
    im.bind(1, row.ID);
    auto optText = [](const SQLite::Column& column) {
        return column.isNull() ? std::nullopt : std::optional<std::string>(column.getString());
    };
    while (im.executeStep()) {
        auto implant = Implant::fromStored(im.getColumn(0).getInt(), im.getColumn(1).getInt(), im.getColumn(2).getInt() != 0,
                                           optText(im.getColumn(3)), optText(im.getColumn(4)));
        // An implant that cannot be built or is invalid stays out of the list. As flushTo rewrites
        // the links from this list, such an implant also loses its link at the next write.
        if (implant && !implant->isInvalid()) character->implants().append(implant);
    }
    // Entered only once the character is complete; it also replaces an entry whose character has
    // been let go.
    cache.byID[row.ID] = character;
    return character;
}

}  // namespace

// `namedLevel_` is worked out from `savedName_`, not from the parameter, which has been moved from
// by then. This relies on `savedName_` being declared before it in the class.
Character::Character(std::string name, std::optional<int> defaultLevel, bool initSkills)
    : savedName_(std::move(name)),
      namedLevel_(levelOfBuiltinName(savedName_)),
      defaultLevel_(defaultLevel),
      implants_(std::make_unique<HandledImplantList<Implant>>()) {
    if (!initSkills) return;
    // The skills count as learned only when a default level is given: with 5 they are learned at
    // 5, with none they are unlearned and have no level.
    for (const auto& item : getSkillList())
        addSkill(std::make_shared<Skill>(*this, item, defaultLevel_, false, defaultLevel_.has_value()));
}

// Puts the stored skills straight into the list and the map, without the comparison of levels in
// addSkill. The fresh `skillsVersion_` of a new object is enough here, as no plan can know it yet.
Character::Character(const CharacterRow& row, const std::vector<std::pair<int, std::optional<int>>>& skillRows)
    : ID(row.ID),
      ownerID(row.ownerID),
      created(row.created),
      modified(row.modified),
      savedName_(row.name),
      namedLevel_(levelOfBuiltinName(savedName_)),
      defaultLevel_(row.defaultLevel),
      secStatus_(row.secStatus),
      implants_(std::make_unique<HandledImplantList<Implant>>()) {
    setAlphaCloneID(row.alphaCloneID);
    for (const auto& [typeID, level] : skillRows) {
        auto skill = std::make_shared<Skill>(*this, typeID, level, false, level.has_value());
        // Records what the row holds, so that flushTo skips the skill until its saved level
        // differs.
        skill->storedLevel_ = level;
        skills_.push_back(skill);
        skillMap_[typeID] = skill.get();
    }
    addMissingSkills();
}

Character::~Character() = default;

const std::vector<Character::ItemPtr>& Character::getSkillList() { return skillTables().list; }
const std::unordered_map<int, Character::ItemPtr>& Character::getSkillIDMap() { return skillTables().byID; }
const std::unordered_map<std::string, Character::ItemPtr>& Character::getSkillNameMap() {
    return skillTables().byName;
}

// Only skills missing from the map are added. Without that test addSkill, which keeps the higher
// level, could let a default level of 5 replace a stored 3. The added skills have no stored level,
// so the next flush writes rows for them.
void Character::addMissingSkills() {
    for (const auto& item : getSkillList())
        if (!skillMap_.count(item->ID))
            addSkill(std::make_shared<Skill>(*this, item, defaultLevel_, false, defaultLevel_.has_value()));
}

std::shared_ptr<Character> Character::getCharacter(int id) {
    return loadWhere("ID = ?", [id](SQLite::Statement& q) { q.bind(1, id); });
}

std::shared_ptr<Character> Character::getCharacter(std::string_view name) {
    std::string text(name);
    return loadWhere("name = ?", [&text](SQLite::Statement& q) { q.bind(1, text); });
}

// The lock spans both the look-up and the creation, so two threads cannot each find nothing and
// store the same built-in twice. getCharacter takes the lock again inside, so it must be one that
// the same thread may enter twice.
std::shared_ptr<Character> Character::getBuiltin(std::string_view name, std::optional<int> defaultLevel) {
    std::lock_guard lock(db::sd_lock());
    auto character = getCharacter(name);
    if (!character) {
        character = std::make_shared<Character>(std::string(name), defaultLevel, true);
        db::save(character);
    }
    // Set on every call, since deleteFrom drops the entry and a later call has to put it back.
    characterCache().builtins[std::string(name)] = character;
    return character;
}

std::shared_ptr<Character> Character::getAll5() { return getBuiltin(kAll5, 5); }
// Made without a default level: its skills are unlearned rather than learned at level 0. The level
// 0 for the character as a whole comes from builtinLevel().
std::shared_ptr<Character> Character::getAll0() { return getBuiltin(kAll0, std::nullopt); }

// Goes by the saved name alone, so setName() can make a character read-only or writable.
bool Character::ro() const { return namedLevel_.has_value(); }

std::optional<int> Character::levelOfBuiltinName(std::string_view name) {
    if (name == kAll5) return 5;
    if (name == kAll0) return 0;
    return std::nullopt;
}

// A pending skill change or an alpha clone switches the forced level off, so that the skills' own
// levels count. "All 5" gives 5, but none once one of its skills is dirty. For "All 0" the answer
// is 0, which is a level and not the same as none.
std::optional<int> Character::builtinLevel() const {
    if (!dirtySkills_.empty() || alphaCloneID_) return std::nullopt;
    return namedLevel_;
}

std::string Character::name() const {
    std::string shown = savedName_;
    if (isDirty()) shown += " *";
    if (alphaCloneID_) shown += " (\xCE\xB1)";
    return shown;
}

// Compares the shown name, marks included: "All 5" is set to 5.0, while "All 5 *" keeps the value
// it has. The value is written to the field, so the next flush stores it too.
double Character::secStatus() {
    std::string shown = name();
    if (shown == kAll5) secStatus_ = 5.0;
    else if (shown == kAll0) secStatus_ = 0.0;
    return secStatus_;
}

// The identifier is what flushTo stores and the object is what alphaClone() hands out; both are
// set here so that they stay a pair.
void Character::setAlphaCloneID(std::optional<int> id) {
    alphaCloneID_ = id;
    alphaClone_ = id ? db::getAlphaClone(*id) : nullptr;
}

Skill& Character::getSkill(const ItemPtr& item) {
    if (!item) throw UnknownSkillError("no such skill");
    if (auto it = skillMap_.find(item->ID); it != skillMap_.end()) return *it->second;
    auto skill = std::make_shared<Skill>(*this, item, defaultLevel_, false, true);
    // Taken before the pointer is moved away. It stays valid because the map has no entry for this
    // item, so addSkill keeps the new skill.
    Skill& ref = *skill;
    addSkill(std::move(skill));
    return ref;
}

// The character's own map is asked first, so a stored skill is found even when the game data no
// longer has its item. Only a skill that has to be created needs the item.
Skill& Character::getSkill(int typeID) {
    if (auto it = skillMap_.find(typeID); it != skillMap_.end()) return *it->second;
    const auto& map = getSkillIDMap();
    auto it = map.find(typeID);
    if (it == map.end()) throw UnknownSkillError("no skill with type identifier " + std::to_string(typeID));
    return getSkill(it->second);
}

// Names are known only to the game data, so a held skill whose item is gone can be reached by its
// identifier but not by its name.
Skill& Character::getSkill(std::string_view name) {
    const auto& map = getSkillNameMap();
    auto it = map.find(std::string(name));
    if (it == map.end()) throw UnknownSkillError("no skill named \"" + std::string(name) + "\"");
    return getSkill(it->second);
}

Skill& Character::getSkill(const SkillRef& ref) {
    if (const int* id = std::get_if<int>(&ref.value)) return getSkill(*id);
    if (const auto* name = std::get_if<std::string_view>(&ref.value)) return getSkill(*name);
    throw UnknownSkillError("no skill given");
}

// At most one skill per item is kept, and the higher level wins. With level 3 held, a new skill at
// 3 or lower is dropped and the list stays as it was; one at 4 takes its place. A caller therefore
// cannot assume that the skill it passed is now in the character.
void Character::addSkill(std::shared_ptr<Skill> skill) {
    auto it = skillMap_.find(skill->itemID());
    if (it != skillMap_.end()) {
        Skill* old = it->second;
        if (skill->level() <= old->level()) return;
        dirtySkills_.erase(old);
        std::erase_if(skills_, [old](const std::shared_ptr<Skill>& s) { return s.get() == old; });
        skill->storedLevel_ = old->storedLevel_;
    }
    // The bare pointer has to be stored before the next line moves `skill` away.
    skillMap_[skill->itemID()] = skill.get();
    skills_.push_back(std::move(skill));
    // Makes the run plans that fits hold for this character out of date, since their steps point
    // at skills of the old list.
    skillsVersion_ = nextSkillsVersion();
}

// The map entry goes only if it points at this very skill, so removing a skill that is not the
// current one for its item leaves the current one reachable.
void Character::removeSkill(Skill& skill) {
    auto it = skillMap_.find(skill.itemID());
    if (it != skillMap_.end() && it->second == &skill) skillMap_.erase(it);
    dirtySkills_.erase(&skill);
    // A stored level means there is a row for flushTo to delete. It is noted before the erase
    // below, which may destroy `skill`.
    if (skill.storedLevel_) removedSkillIDs_.push_back(skill.itemID());
    std::erase_if(skills_, [&skill](const std::shared_ptr<Skill>& s) { return s.get() == &skill; });
    skillsVersion_ = nextSkillsVersion();
}

void Character::clearSkills() {
    for (const auto& skill : skills_)
        if (skill->storedLevel_) removedSkillIDs_.push_back(skill->itemID());
    skills_.clear();
    skillMap_.clear();
    dirtySkills_.clear();
    skillsVersion_ = nextSkillsVersion();
}

// Replaces all skills with those of the sheet. clearSkills queues every stored skill for deletion,
// and each row then takes its own identifier off the queue: with 10, 20 and 30 stored and a sheet
// of 10 and 20, only 30 is deleted. The rows of 10 and 20 are updated in place and so keep their
// `created` time.
void Character::apiUpdateCharSheet(const std::vector<SkillRow>& rows, double secStatus) {
    clearSkills();
    for (const auto& row : rows) {
        std::erase(removedSkillIDs_, row.typeID);
        auto skill = std::make_shared<Skill>(*this, row.typeID, row.level);
        addSkill(std::move(skill));
    }
    secStatus_ = secStatus;
}

void Character::markDirty(Skill& skill, bool dirty) {
    if (dirty) dirtySkills_.insert(&skill);
    else dirtySkills_.erase(&skill);
}

void Character::saveLevels() {
    if (ro()) throw ReadOnlyException("This character is read-only");
    // Walks a copy, because a skill can change `dirtySkills_` through markDirty while it is being
    // saved.
    for (Skill* skill : std::vector<Skill*>(dirtySkills_.begin(), dirtySkills_.end())) skill->saveLevel();
    dirtySkills_.clear();
    if (db::isOpen()) {
        std::lock_guard lock(db::sd_lock());
        // A character without an identifier has never been stored, and saving its levels does not
        // make a row for it.
        if (ID) db::add(shared_from_this());
        db::commit();
    }
}

// There is no read-only test here, so a change tried out on a built-in character can be taken
// back.
void Character::revertLevels() {
    for (Skill* skill : std::vector<Skill*>(dirtySkills_.begin(), dirtySkills_.end())) skill->revert();
    dirtySkills_.clear();
}

// One counter serves all characters. A new character may be created at the address of a destroyed
// one, and then only the number tells a plan that it belongs to another.
std::uint64_t Character::nextSkillsVersion() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}

// Runs the skills' effects for one pass in one of three ways. The first call walks every skill and
// notes which effects acted, the second runs just those and records their operations, and later
// calls replay the recording. When a condition of the plan changes, the next call starts again
// from the full walk.
void Character::calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected) {
    if (forceProjected) return;
    // The skills that ran something in this pass of the fit's last calculation, and which of
    // their effects, still hold while the character, its skills, the game data and the fit's
    // items are the same: only those run.
    SkillRunPlan& plan = fit.skillRunPlan();
    const std::uint64_t load = db::gameDataLoadCount();
    const bool structure = fit.isStructure();
    const std::vector<int>& members = fit.memberIndex().members(fit);
    const std::vector<const EffectCarrier*>& carriers = fit.memberIndex().carriers(fit);
    const gamedata::Item* shipItem = fit.ship() ? fit.ship()->gameItem() : nullptr;
    const int shipItemID = shipItem ? shipItem->ID : 0;
    // The plan holds only while everything it was made under is equal; a single difference drops
    // all passes, not just the one asked for. The item lists are compared by content with the
    // copies kept in the plan.
    if (plan.character != this || plan.skillsVersion != skillsVersion_ || plan.load != load ||
        plan.structure != structure || plan.members != members || plan.carriers != carriers ||
        plan.shipItem != shipItemID) {
        plan.character = this;
        plan.skillsVersion = skillsVersion_;
        plan.load = load;
        plan.structure = structure;
        plan.members = members;
        plan.carriers = carriers;
        plan.shipItem = shipItemID;
        for (auto& pass : plan.passes) pass.ready = pass.recorded = false;
    }
    SkillRunPlan::Pass& pass = plan.passes[static_cast<std::size_t>(runTime)];
    if (pass.ready) {
        // From the plan's second use on, the operations taken down the first time are made again.
        const std::span<const std::uint16_t> effects(pass.effects);
        // A step's `first` and `count` address `effects` and `calls` alike, so a recording must
        // hold one call per effect. A step with first 4 and count 2 stands for entries 4 and 5 of
        // both.
        if (pass.recorded) {
            const std::span<const SkillRunPlan::Call> calls(pass.calls);
            for (const SkillRunPlan::Step& step : pass.steps) {
                fit.registerModifier(step.skill);
                step.skill->replayEffectsAt(fit, runTime, effects.subspan(step.first, step.count),
                                            calls.subspan(step.first, step.count), pass.writes);
            }
            return;
        }
        // An earlier recording that did not succeed may have left entries here, and they would
        // shift the positions the steps rely on.
        pass.calls.clear();
        pass.writes.clear();
        bool whole = true;
        for (const SkillRunPlan::Step& step : pass.steps) {
            fit.registerModifier(step.skill);
            const auto places = effects.subspan(step.first, step.count);
            // The first skill that cannot be recorded and all skills after it run plainly, because
            // the calls would no longer line up with the effects.
            if (whole && step.skill->recordEffectsAt(fit, runTime, places, pass.calls, pass.writes)) continue;
            whole = false;
            step.skill->runEffectsAt(fit, runTime, places);
        }
        // The version is compared again because the skill list may have changed during the run.
        // Without a whole recording the pass stays ready, and the next call tries to record once
        // more.
        pass.recorded = whole && plan.skillsVersion == skillsVersion_;
        return;
    }
    pass.recorded = false;
    pass.steps.clear();
    pass.effects.clear();
    bool whole = true;  // every skill's effects that may act are in the plan
    // A skill that leaves the character during the walk (its item is gone) must not disturb it.
    // Only a skill whose item is not looked up yet can leave during its own run, so only such
    // a skill is held while it runs.
    for (std::size_t i = 0; i < skills_.size();) {
        Skill* skill = skills_[i].get();
        if (skill->effectsReady_ && skill->effects_[runTime].empty()) {
            ++i;  // nothing of this skill runs in this pass
            continue;
        }
        // Suppression is lifted by clear(), so a plan made now could lack effects that act in a
        // later calculation.
        if (skill->suppressed_) whole = false;
        std::shared_ptr<Skill> held;
        if (!skill->itemLooked_) held = skills_[i];
        fit.registerModifier(skill);
        const std::size_t first = pass.effects.size();
        skill->calculateModifiedAttributes(fit, runTime, &pass.effects);
        // The skill appended the effects it ran to `pass.effects`; one that added nothing gets no
        // step and is passed over from then on.
        if (pass.effects.size() > first)
            pass.steps.push_back(SkillRunPlan::Step{skill, static_cast<std::uint32_t>(first),
                                                    static_cast<std::uint32_t>(pass.effects.size() - first)});
        // Moves on only if the skill is still in its place. If skill 2 left during its run, the
        // former skill 3 is now at 2 and must not be skipped.
        if (i < skills_.size() && skills_[i].get() == skill) ++i;
    }
    pass.ready = whole && plan.skillsVersion == skillsVersion_;
}

void Character::clear() {
    // The flag spares a walk over every skill in the usual case where none is suppressed.
    if (anySuppressed_)
        for (const auto& skill : skills_) skill->clear();
    anySuppressed_ = false;
    for (const auto& implant : *implants_)
        if (implant) implant->clear();
}

// Takes the effective level, not the saved one: a copy of "All 5" holds its skills at 5 and, being
// named "All 5 copy", is writable.
std::shared_ptr<Character> Character::copy() const {
    auto out = std::make_shared<Character>(savedName_ + " copy", std::nullopt, false);
    for (const auto& skill : skills_)
        out->addSkill(std::make_shared<Skill>(*out, skill->itemID(), skill->level(), false, skill->learned()));
    return out;
}

std::string Character::repr() const {
    return fmt::format("Character(ID={}, name={}) at {}", ID ? std::to_string(*ID) : std::string("None"), name(),
                       static_cast<const void*>(this));
}

// Writes the row, then removed skills, changed skills and implants. With an identifier it tries an
// update first; if that touches no row, it inserts one under the same identifier.
void Character::flushTo(SQLite::Database& db) {
    auto stamp = db::timestampNow();
    // These have to come before the first change, as they note the values to put back if the
    // transaction is rolled back.
    db::keepUntilCommit(*this, ID);
    db::keepUntilCommit(*this, created);
    db::keepUntilCommit(*this, modified);
    db::keepUntilCommit(*this, removedSkillIDs_);
    // Does for a skill's stored level what keepUntilCommit does for the fields above. The closure
    // holds a shared pointer, so the skill is still there at a rollback even if the character has
    // dropped it.
    auto keepStoredLevel = [this](const auto& skill) {
        if (db::saveddata_session().inTransaction())
            db::saveddata_session().onRollback(*this, [skill, before = skill->storedLevel_] { skill->storedLevel_ = before; });
    };
    bool updated = false;
    if (ID) {
        SQLite::Statement update(db,
                                 "UPDATE characters SET name = ?, defaultLevel = ?, alphaCloneID = ?, ownerID = ?, "
                                 "secStatus = ?, modified = ? WHERE ID = ?");
        update.bind(1, savedName_);
        bindOptional(update, 2, defaultLevel_);
        bindOptional(update, 3, alphaCloneID_);
        bindOptional(update, 4, ownerID);
        update.bind(5, secStatus_);
        update.bind(6, stamp);
        update.bind(7, *ID);
        updated = update.exec() > 0;
        if (updated) modified = stamp;
    }
    if (!updated) {
        SQLite::Statement insert(db,
                                 "INSERT INTO characters (ID, name, defaultLevel, alphaCloneID, ownerID, secStatus, "
                                 "created) VALUES (?, ?, ?, ?, ?, ?, ?)");
        // A missing identifier is bound as NULL, and SQLite then picks the number that is read
        // back below.
        bindOptional(insert, 1, ID);
        insert.bind(2, savedName_);
        bindOptional(insert, 3, defaultLevel_);
        bindOptional(insert, 4, alphaCloneID_);
        bindOptional(insert, 5, ownerID);
        insert.bind(6, secStatus_);
        insert.bind(7, stamp);
        insert.exec();
        ID = static_cast<int>(db.getLastInsertRowid());
        created = stamp;
        const int id = *ID;
        // From here on, loading this identifier finds this object instead of building a second
        // one; a rollback takes the entry out again.
        characterCache().byID[id] = weak_from_this();
        db::saveddata_session().onRollback(*this, [id] { characterCache().byID.erase(id); });
        // A newly inserted row has no skill rows yet, so the stored levels are forgotten and the
        // loop below writes every skill.
        for (const auto& skill : skills_) {
            keepStoredLevel(skill);
            skill->storedLevel_.reset();
        }
    }

    // The deletions must come before the upserts. A skill removed and then added again is on this
    // list as well as in `skills_`, and in the other order its new row would be deleted.
    for (int removed : removedSkillIDs_) {
        SQLite::Statement del(db, "DELETE FROM characterSkills WHERE characterID = ? AND itemID = ?");
        del.bind(1, *ID);
        del.bind(2, removed);
        del.exec();
    }
    removedSkillIDs_.clear();

    // On an existing row the stamp goes into `modified` and `created` stays; `excluded.created` is
    // simply the stamp offered for the insert.
    SQLite::Statement upsert(db,
                             "INSERT INTO characterSkills (characterID, itemID, _Skill__level, created) "
                             "VALUES (?, ?, ?, ?) ON CONFLICT (characterID, itemID) DO UPDATE SET "
                             "_Skill__level = excluded._Skill__level, modified = excluded.created");
    for (const auto& skill : skills_) {
        // Stored 3 and saved 3 is skipped, stored 3 and saved 4 is written, and a skill without a
        // stored level is written each time.
        if (skill->storedLevel_ && *skill->storedLevel_ == skill->savedLevel_) continue;
        upsert.reset();
        upsert.bind(1, *ID);
        upsert.bind(2, skill->itemID());
        bindOptional(upsert, 3, skill->savedLevel_);
        upsert.bind(4, stamp);
        upsert.exec();
        keepStoredLevel(skill);
        skill->storedLevel_ = skill->savedLevel_;
    }

    // All links are dropped and made again from the list, so an implant taken out of it loses its
    // link without any record of the removal.
    SQLite::Statement unlink(db, "DELETE FROM charImplants WHERE charID = ?");
    unlink.bind(1, *ID);
    unlink.exec();
    for (const auto& implant : *implants_) {
        if (!implant) continue;
        // The implant is written first because the link needs its identifier.
        implant->flushTo(db);
        SQLite::Statement link(db, "INSERT OR REPLACE INTO charImplants (charID, implantID) VALUES (?, ?)");
        link.bind(1, *ID);
        link.bind(2, *implant->ID);
        link.exec();
    }
}

void Character::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    for (const auto& implant : *implants_)
        if (implant) implant->deleteFrom(db);
    // Rows that refer to the character go before its own row. Every statement takes the identifier
    // as its single parameter, which the loop relies on.
    for (const char* sql : {"DELETE FROM charImplants WHERE charID = ?", "DELETE FROM characterSkills WHERE characterID = ?",
                            "DELETE FROM ssoCharacterMap WHERE characterID = ?", "DELETE FROM characters WHERE ID = ?"}) {
        SQLite::Statement q(db, sql);
        q.bind(1, *ID);
        q.exec();
    }
    auto& cache = characterCache();
    // Without this a later load could hand out the deleted character while somebody still holds
    // it.
    cache.byID.erase(*ID);
    // Held by the caller, so not destroyed here.
    std::erase_if(cache.builtins, [this](const auto& entry) { return entry.second.get() == this; });
}

}  // namespace morvast
