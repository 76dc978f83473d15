#pragma once
// The character service: the saved characters (pilots) whose skills, implants and security
// status a fit is calculated with. It makes sure the two built-in characters exist; lists,
// creates, renames, copies and deletes characters; changes skill levels, pending until saved
// or at once, training missing prerequisites on the way; keeps implants, alpha clone and
// security status; links a character to a signed-on (SSO) character of this installation and
// replaces its skills and security status with those the game's web API reports; computes the
// skills a fit's character lacks; and exchanges skill plans and character sheets as files.
//
// Everything runs on the main thread except the skill fetch, the plan writer and the sheet
// import, each on a worker of its own that reports through a deferred call.

#include <nlohmann/json_fwd.hpp>

#include <filesystem>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morvast {
class Character;
class Fit;
class Implant;
class Skill;
class SsoCharacter;
namespace gamedata {
class Item;
class AlphaClone;
}  // namespace gamedata
}  // namespace morvast

namespace altrix {
class Worker;
}

namespace altrix::service {

// What the character service reads from the game's web API for a signed-on character (by its
// record identifier). Each call returns the decoded answer or throws when the request fails.
class CharacterWebApi {
public:
    virtual ~CharacterWebApi() = default;
    // The skills answer: an object whose "skills" array holds rows with "skill_id" and
    // "trained_skill_level".
    virtual nlohmann::json getSkills(int ssoCharacterID) = 0;
    // The character's public data: an object with "security_status".
    virtual nlohmann::json getSecStatus(int ssoCharacterID) = 0;
};

// A skill an item needs and the character lacks, with the prerequisites of that skill that
// the character lacks too.
struct MissingSkill {
    std::string name;  // the skill's name
    int level = 0;     // the level needed
    int skillID = 0;
    std::vector<MissingSkill> prerequisites;
};

// The missing skills of one item of a fit.
struct ItemRequirements {
    std::shared_ptr<const morvast::gamedata::Item> item;
    std::vector<MissingSkill> skills;
};
using RequirementMap = std::vector<ItemRequirements>;

// The skill requirements record that the skill-plan export writes: the character's display
// name and, depth first, each item's missing skills with their own missing prerequisites.
struct SkillRequirement {
    std::string item;  // the item's name
    int skillID = 0;
    std::string skill;  // the skill's name
    int level = 0;
    int indent = 1;  // 1 for a skill the item needs directly, one more per prerequisite level
};
struct SkillRequirements {
    std::string charname;
    std::vector<SkillRequirement> skills;
};

class Character {
public:
    using CharPtr = std::shared_ptr<morvast::Character>;
    using ImplantPtr = std::shared_ptr<morvast::Implant>;
    // A level 0 to 5, or a text (such as "Not learned") for a skill that is not learned.
    using Level = std::variant<int, std::string>;
    // Gets the failure itself (its kind decides how it is shown), or null on success.
    using ApiFailureCallback = std::function<void(std::exception_ptr failure)>;

    static constexpr const char* NOT_LEARNED = "Not learned";

    // The service; creating it makes sure both built-in characters exist.
    static Character& getInstance();
    static void resetForTests();

    // This installation's client hash (from the program's information that start-up sets); the
    // SSO characters of other installations are not seen.
    static std::string clientHash();
    // The web API the skill fetch reads from; without one set, the web API service.
    static void setWebApi(std::shared_ptr<CharacterWebApi> api);

    CharPtr all0();
    CharPtr all5();
    int all0ID();
    int all5ID();

    std::vector<CharPtr> getCharacterList();
    CharPtr getCharacter(int id);
    CharPtr getCharacter(std::string_view savedName);
    std::string getCharName(int charID);
    // A saved character with every game skill present and not learned.
    CharPtr newCharacter(const std::string& name = "New Character");
    // Built-in characters are refused (logged).
    void rename(const CharPtr& character, const std::string& newName);
    // A saved copy holding the character's skills at their current levels.
    CharPtr copy(const CharPtr& character);
    // Deletes the character; the fits it flew get "All 5" (see Fit::releaseDeletedChoices).
    // Returns the fits recalculated.
    std::set<int> deleteCharacter(const CharPtr& character);
    void saveCharacter(int charID);
    // Saves a copy (pending levels included) under `newName`, then drops the source's pending
    // changes; returns the copy's identifier.
    int saveCharacterAs(int charID, const std::string& newName);
    void revertCharacter(int charID);

    // (identifier, name) pairs of published entries, sorted by name.
    std::vector<std::pair<int, std::string>> getSkillGroups();
    std::vector<std::pair<int, std::string>> getSkills(int groupID);
    std::vector<std::pair<int, std::string>> getSkillsByName(std::string_view text);

    // The level (or NOT_LEARNED) and whether a change is pending.
    std::pair<Level, bool> getSkillLevel(int charID, int skillID);
    // The skills with a change pending, together with their character, which keeps them alive
    // for as long as the list is held.
    struct DirtySkills {
        CharPtr owner;
        std::vector<morvast::Skill*> skills;
        auto begin() const { return skills.begin(); }
        auto end() const { return skills.end(); }
        std::size_t size() const { return skills.size(); }
        bool empty() const { return skills.empty(); }
    };
    DirtySkills getDirtySkills(int charID);
    // A text or a level outside 0 to 5 makes the skill not learned; otherwise missing
    // prerequisites are raised on the way. With `ifHigher`, a lower level changes nothing.
    void changeLevel(int charID, int skillID, const Level& level, bool persist = false, bool ifHigher = false);
    void revertLevel(int charID, int skillID);
    // The pending level becomes the saved level; written with the next commit.
    void saveSkill(int charID, int skillID);

    std::vector<std::shared_ptr<const morvast::gamedata::AlphaClone>> getAlphaCloneList();
    void setAlphaClone(const CharPtr& character, std::optional<int> cloneID);
    void setSecStatus(const CharPtr& character, double secStatus);

    std::vector<ImplantPtr> getImplants(int charID);
    // An implant of the item, replacing the one in its slot; refused (logged) for built-ins.
    void addImplant(int charID, int itemID);
    void removeImplant(int charID, const ImplantPtr& implant);

    // The linked SSO character of this installation, or none.
    std::shared_ptr<morvast::SsoCharacter> getSsoCharacter(int charID);
    // Links this installation's SSO record of that identifier; with none, or an identifier no
    // record of this installation has, unlinks every SSO character of this installation.
    void setSsoCharacter(int charID, std::optional<int> ssoCharID);

    // Reads the linked SSO character's skills and security status from the web API on a
    // worker and replaces the character's with them; the callback runs on the main thread.
    // The skills are replaced only when the whole skills answer arrived and was read.
    std::shared_ptr<Worker> apiFetch(int charID, ApiFailureCallback callback);
    struct SkillRow {
        int typeID;
        int level;
    };
    // Replaces every skill by the rows, sets the security status and commits.
    void apiUpdateCharSheet(int charID, const std::vector<SkillRow>& skills, double securitystatus);

    // The skills the fit's character lacks, per item of the fit.
    RequirementMap checkRequirements(morvast::Fit& fit);
    // The requirement record made from a requirement map (the character selection's rebuild).
    static SkillRequirements requirementsRecord(const std::string& charname, const RequirementMap& requirements);

    // The skill requirements record; the character selection replaces it whole.
    void setSkillReqs(SkillRequirements record);
    SkillRequirements skillReqs() const;

    // The skill plan of the current record as text and in the planner's XML format.
    std::string exportText() const;
    std::string exportXml() const;
    // Writes the plan on a worker ("xml", "emp" for gzip-compressed XML, anything else text);
    // the callback runs on the main thread when done, also after a failure (logged).
    std::shared_ptr<Worker> backupSkills(const std::filesystem::path& path, const std::string& saveFmt,
                                         std::function<void()> callback);
    // Imports character sheets on a worker, one new character per sheet read; the callback
    // runs on the main thread when every file is done, with one line for each file that was
    // refused ("<file name>: <reason>", in the order given; empty when every one was read). A
    // refused file is skipped, its name and reason also in the log.
    using RefusedFiles = std::vector<std::string>;
    std::shared_ptr<Worker> importCharacter(std::vector<std::filesystem::path> paths,
                                            std::function<void(const RefusedFiles&)> callback);

    // The plan texts of a record.
    static std::string exportText(const SkillRequirements& record);
    static std::string exportXml(const SkillRequirements& record);

    // One sheet read: the name, the security status and the skill rows kept (unknown skills and
    // levels outside 0 to 5 are left out with an error in the log). std::runtime_error naming
    // the problem for a text that is not a whole character sheet.
    struct Sheet {
        std::string name;
        double secStatus = 0.0;
        std::vector<SkillRow> skills;
    };
    static Sheet readSheet(std::string_view xml);

    // A character sheet is a few hundred KiB even for a pilot who has trained every skill (a
    // line or two of XML per skill, besides the character's own details): a file past this
    // bound is no sheet and is not read on.
    static constexpr std::size_t kSheetFileLimit = 16 * 1024 * 1024;
    // The bytes of a chosen sheet file. Only a regular file of at most kSheetFileLimit bytes is
    // read, and never waited on: what else stands at the name (a pipe, a folder, a device, a
    // loop of links, a file that may not be read or is too large) throws std::runtime_error
    // telling the player what it is ("it is a pipe, not a file").
    static std::string readSheetFile(const std::filesystem::path& path);

private:
    Character();
    CharPtr require(int charID);
    void raisePrerequisites(morvast::Character& character, morvast::Skill& skill, bool persist);

    mutable std::mutex reqsMutex_;
    SkillRequirements skillReqs_;
};

}  // namespace altrix::service
