#pragma once
// The saved character: the pilot whose skill levels apply to a fit. It holds one skill for
// every skill of the game data, its own implants, an optional alpha clone that caps levels
// and a security status. "All 5" and "All 0" are built in: stored like any other character,
// created on first use, and read-only.

#include "morvast/db/db.h"
#include "morvast/effectHandlerHelpers.h"
#include "morvast/effects/handler.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/skill.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace morvast {

namespace gamedata {
class Item;
class AlphaClone;
}  // namespace gamedata
class Fit;
class Implant;

// Raised when a skill name or identifier names no skill of the game data.
struct UnknownSkillError : std::out_of_range {
    using std::out_of_range::out_of_range;
};

// A row of the characters table, for building a stored character.
struct CharacterRow {
    int ID = 0;
    std::string name;
    std::optional<int> defaultLevel;
    std::optional<int> alphaCloneID;
    std::optional<int> ownerID;
    double secStatus = 0.0;
    std::optional<std::string> created;
    std::optional<std::string> modified;
};

class Character : public db::SavedRecord, public std::enable_shared_from_this<Character> {
public:
    using ItemPtr = std::shared_ptr<const gamedata::Item>;

    explicit Character(std::string name, std::optional<int> defaultLevel = std::nullopt, bool initSkills = true);
    // A stored character with its stored skills (type identifier, saved level); skills that
    // newer game data has and the rows lack are added at the default level.
    Character(const CharacterRow& row, const std::vector<std::pair<int, std::optional<int>>>& skillRows);
    ~Character() override;

    // The skill items of the game data, by identifier and by English name (built once per
    // game-data session).
    static const std::vector<ItemPtr>& getSkillList();
    static const std::unordered_map<int, ItemPtr>& getSkillIDMap();
    static const std::unordered_map<std::string, ItemPtr>& getSkillNameMap();

    // The stored built-in characters, created and saved on first use; once loaded they stay
    // loaded for the life of the saved-data session (see CharacterCache in character.cpp).
    static std::shared_ptr<Character> getAll5();
    static std::shared_ptr<Character> getAll0();
    // The stored character with that identifier or name, or none.
    static std::shared_ptr<Character> getCharacter(int id);
    static std::shared_ptr<Character> getCharacter(std::string_view name);

    bool ro() const;
    // The stored name, " *" while a change is pending, " (α)" with an alpha clone.
    std::string name() const;
    const std::string& savedName() const { return savedName_; }
    void setName(std::string name) {
        savedName_ = std::move(name);
        namedLevel_ = levelOfBuiltinName(savedName_);
    }
    double secStatus();
    void setSecStatus(double value) { secStatus_ = value; }
    std::optional<int> alphaCloneID() const { return alphaCloneID_; }
    void setAlphaCloneID(std::optional<int> id);
    const std::shared_ptr<const gamedata::AlphaClone>& alphaClone() const { return alphaClone_; }
    std::optional<int> defaultLevel() const { return defaultLevel_; }

    // The character's skill for a name, type identifier or item; created at the default level
    // when missing. UnknownSkillError when it names no game skill.
    Skill& getSkill(std::string_view name);
    Skill& getSkill(const char* name) { return getSkill(std::string_view(name)); }
    Skill& getSkill(int typeID);
    Skill& getSkill(const ItemPtr& item);
    Skill& getSkill(const SkillRef& ref);
    void addSkill(std::shared_ptr<Skill> skill);
    void removeSkill(Skill& skill);
    void clearSkills();
    const std::vector<std::shared_ptr<Skill>>& skills() const { return skills_; }

    struct SkillRow {
        int typeID;
        int level;
    };
    void apiUpdateCharSheet(const std::vector<SkillRow>& rows, double secStatus = 0.0);

    bool isDirty() const { return !dirtySkills_.empty(); }
    void saveLevels();
    void revertLevels();

    void calculateModifiedAttributes(Fit& fit, effects::RunTime runTime, bool forceProjected = false);
    void clear();

    // A new character named after this one with " copy", holding the effective levels.
    std::shared_ptr<Character> copy() const;
    std::string repr() const;

    HandledImplantList<Implant>& implants() { return *implants_; }

    // Saved-data unit of work: the row and the skill rows that changed.
    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;
    std::optional<int> ownerID;
    std::optional<std::string> created;
    std::optional<std::string> modified;

    // The forced level of the built-in characters (5 or 0) while their name reads plainly;
    // none for every other character.
    std::optional<int> builtinLevel() const;

private:
    friend class Skill;
    void markDirty(Skill& skill, bool dirty);
    void addMissingSkills();
    static std::shared_ptr<Character> getBuiltin(std::string_view name, std::optional<int> defaultLevel);
    // 5 for the name "All 5", 0 for "All 0", none for other names.
    static std::optional<int> levelOfBuiltinName(std::string_view name);

    std::string savedName_;
    // levelOfBuiltinName of the saved name, kept with it (read for every skill level).
    std::optional<int> namedLevel_;
    std::optional<int> defaultLevel_;
    std::optional<int> alphaCloneID_;
    std::shared_ptr<const gamedata::AlphaClone> alphaClone_;
    double secStatus_ = 0.0;
    std::vector<std::shared_ptr<Skill>> skills_;
    // Changes with every change of `skills_`, unique among all characters (see SkillRunPlan).
    std::uint64_t skillsVersion_ = nextSkillsVersion();
    static std::uint64_t nextSkillsVersion();
    // Whether a skill may be suppressed (clear() then lifts it).
    bool anySuppressed_ = false;
    std::unordered_map<int, Skill*> skillMap_;
    std::set<Skill*> dirtySkills_;
    std::vector<int> removedSkillIDs_;
    std::unique_ptr<HandledImplantList<Implant>> implants_;
};

}  // namespace morvast
