#pragma once
// The game-data records: read-only views of the rows of the game database.
//
// Records are loaded through the calling thread's game-data session, which keeps one
// record per identifier (so a look-up by identifier or by name answers the same object).
// Relations load on first use and are kept; a relation first used on another thread loads
// through that thread's session. Texts marked "chosen language" are in the game-data
// language fixed at start-up (morvast::config::lang), English where that language has none.

#include "morvast/effects/handler.h"
#include "morvast/eqBase.h"

#include <array>
#include <map>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace morvast {
class Override;
class Price;
}  // namespace morvast

namespace morvast::gamedata {

class Item;
class Group;
class Category;
class MarketGroup;
class MetaGroup;
class Traits;
class AttributeInfo;
class Attribute;
class Effect;
class Unit;
class DynamicItem;
class DynamicItemAttribute;

using ItemPtr = std::shared_ptr<const Item>;
using GroupPtr = std::shared_ptr<const Group>;
using CategoryPtr = std::shared_ptr<const Category>;
using MarketGroupPtr = std::shared_ptr<const MarketGroup>;
using MetaGroupPtr = std::shared_ptr<const MetaGroup>;
using TraitsPtr = std::shared_ptr<const Traits>;
using AttributeInfoPtr = std::shared_ptr<const AttributeInfo>;
using AttributePtr = std::shared_ptr<const Attribute>;
using EffectPtr = std::shared_ptr<const Effect>;
using UnitPtr = std::shared_ptr<const Unit>;
using DynamicItemPtr = std::shared_ptr<const DynamicItem>;

namespace detail {
struct Maps;

// A value loaded on first use. Loads run under the owning record's lock; reads after that
// take no lock.
template <class T>
class Lazy {
public:
    Lazy() = default;
    Lazy(const Lazy& other) : value_(other.value_), ready_(other.ready_.load(std::memory_order_acquire)) {}
    Lazy& operator=(const Lazy&) = delete;

    template <class Load>
    const T& get(std::recursive_mutex& mutex, Load&& load) const {
        if (ready_.load(std::memory_order_acquire)) return value_;
        std::lock_guard lock(mutex);
        if (!ready_.load(std::memory_order_relaxed)) {
            value_ = load();
            ready_.store(true, std::memory_order_release);
        }
        return value_;
    }
    void set(T value) {
        value_ = std::move(value);
        ready_.store(true, std::memory_order_release);
    }
    void reset() const {
        value_ = T{};
        ready_.store(false, std::memory_order_release);
    }

private:
    mutable T value_{};
    mutable std::atomic<bool> ready_{false};
};

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
}  // namespace detail

// Common base of the records: equality by class and identifier, and the lock of lazy loads.
class Record : public EqBase {
public:
    Record() = default;
    Record(const Record& other) : EqBase(other) {}
    Record& operator=(const Record&) = delete;

protected:
    friend struct detail::Maps;
    // Drops cached relations, so that records that refer to each other can be freed.
    virtual void releaseRelations() const {}
    mutable std::recursive_mutex lazyMutex_;
};

// Attribute name to the item's value of that attribute.
using AttributeMap = std::unordered_map<std::string, AttributePtr, detail::StringHash, std::equal_to<>>;

// An item's effects in identifier order, found by effect name.
class EffectList {
public:
    using const_iterator = std::vector<EffectPtr>::const_iterator;
    EffectList() = default;
    explicit EffectList(std::vector<EffectPtr> effects) : effects_(std::move(effects)) {}
    const_iterator begin() const { return effects_.begin(); }
    const_iterator end() const { return effects_.end(); }
    std::size_t size() const { return effects_.size(); }
    bool empty() const { return effects_.empty(); }
    EffectPtr find(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != nullptr; }

private:
    std::vector<EffectPtr> effects_;
};

// A value as shown to users: a number, a yes/no flag or a text.
using DisplayValue = std::variant<double, bool, std::string>;

class Unit : public Record {
public:
    int ID = 0;
    std::string name;         // the unit name, such as "Milliseconds"; empty outside the database
    std::string displayName;  // English display name
    std::optional<int> eqID() const override { return ID; }

    // Internal value to display value.
    DisplayValue SimplifyValue(double value) const;
    // Display value back to the internal value; none where no conversion exists.
    std::optional<double> ComplicateValue(const DisplayValue& value) const;
    // (value to show, unit text).
    std::pair<DisplayValue, std::string> PreformatValue(double value) const;
};

class AttributeInfo : public Record {
public:
    int ID = 0;
    std::string name;  // internal name, such as "maxVelocity"
    std::optional<double> defaultValue;
    std::optional<int> maxAttributeID;  // the attribute that caps this one
    bool published = false;
    std::array<std::string, 6> displayNames;  // per language, in the order of config::translation_mapping
    std::string displayName;                  // chosen language
    bool highIsGood = false;
    std::optional<int> iconID;
    std::optional<int> attributeCategory;
    std::optional<int> unitID;
    std::optional<int> eqID() const override { return ID; }

    const std::string& description() const;
    UnitPtr unit() const;

private:
    detail::Lazy<std::string> description_;
    detail::Lazy<UnitPtr> unit_;
};

// One attribute value of one item.
class Attribute : public Record {
public:
    double value = 0;
    int typeID = 0;
    AttributeInfoPtr info;
    std::optional<int> eqID() const override { return info ? std::optional<int>(info->ID) : std::nullopt; }

    int ID() const { return info->ID; }
    const std::string& name() const { return info->name; }
    const std::string& description() const { return info->description(); }
    bool published() const { return info->published; }
    const std::string& displayName() const { return info->displayName; }  // chosen language
    bool highIsGood() const { return info->highIsGood; }
    std::optional<int> iconID() const { return info->iconID; }
    UnitPtr unit() const { return info->unit(); }
};

// A setting of an effect's handler definition, as `Effect::getattr` gives it.
using EffectSetting = std::variant<bool, std::string>;

class Effect : public Record {
public:
    int ID = 0;
    std::string name;
    bool published = false;
    bool isAssistance = false;
    bool isOffensive = false;
    // The attribute that resists the effect when projected; 0 when none (the game data's own "none",
    // and what a missing value reads as), so the record holds no undetermined value.
    int resistanceID = 0;
    // The game's effect category (0 passive, 1 active, 2 target, 4 online, 5 overload, 6 and 7
    // system), none when the data lacks it.
    std::optional<int> effectCategory;
    // What the effect changes as the game data lists it: its modifier list as JSON text, empty
    // when the data has none.
    std::string modifierInfo;
    std::optional<int> eqID() const override { return ID; }

    const std::string& description() const;

    // The handler binding, made on first use of any of these and kept.
    const effects::EffectHandler& handler() const;
    effects::RunTime runTime() const;
    std::string_view runTimeName() const;
    bool activeByDefault() const;
    bool dealsDamage() const;
    // The type words; empty when the effect has no type.
    const std::vector<std::string>& type() const;
    bool isType(std::string_view word) const;
    // Whether "projected" is among the type words (read once, with the binding).
    bool isProjected() const;
    bool isImplemented() const;
    // The definition found for the effect, or null.
    const effects::EffectHandlerDef* definition() const;
    // A named setting of the definition ("prefix", "grouped", "displayName", "attr", "hasCharges",
    // "dealsDamage", "activeByDefault", "runTime"); none when absent or without a definition.
    std::optional<EffectSetting> getattr(std::string_view key) const;

private:
    void bind() const;

    detail::Lazy<std::string> description_;
    mutable std::once_flag bound_;
    mutable const effects::EffectHandlerDef* definition_ = nullptr;
    // The definition that runs the game data's own modifier list, when the binding chose it.
    mutable std::unique_ptr<const effects::EffectHandlerDef> fallback_;
    mutable std::once_flag handlerLogged_;
    // Set once the binding is made and the handler's first use logged: later calls of
    // `handler()` read the binding without the once flags.
    mutable std::atomic<bool> handlerReady_{false};
    // Set once the binding is made: later look-ups read it without the once flag.
    mutable std::atomic<bool> boundReady_{false};
    // Whether the bound definition's type words hold "projected"; set with the binding.
    mutable bool projected_ = false;
};

class Category : public Record {
public:
    int ID = 0;
    std::string name;         // English
    std::string displayName;  // chosen language
    bool published = false;
    std::optional<int> iconID;
    std::optional<int> eqID() const override { return ID; }

    const std::vector<GroupPtr>& groups() const;

private:
    void releaseRelations() const override;
    detail::Lazy<std::vector<GroupPtr>> groups_;
};

class Group : public Record {
public:
    int ID = 0;
    std::string name;         // English
    std::string displayName;  // chosen language
    bool published = false;
    std::optional<int> categoryID;
    std::optional<int> iconID;
    std::optional<int> eqID() const override { return ID; }

    CategoryPtr category() const;
    const std::vector<ItemPtr>& items() const;

private:
    void releaseRelations() const override;
    detail::Lazy<CategoryPtr> category_;
    detail::Lazy<std::vector<ItemPtr>> items_;
};

class MarketGroup : public Record {
public:
    int ID = 0;
    std::string name;  // chosen language
    bool hasTypes = false;
    std::optional<int> parentGroupID;
    std::optional<int> iconID;
    std::optional<int> eqID() const override { return ID; }

    const std::string& description() const;  // chosen language
    MarketGroupPtr parent() const;
    const std::vector<MarketGroupPtr>& children() const;
    const std::vector<ItemPtr>& items() const;
    // "MarketGroup(ID=.., name=.., parent=..) at 0x.."
    std::string repr() const;

private:
    void releaseRelations() const override;
    detail::Lazy<std::string> description_;
    detail::Lazy<MarketGroupPtr> parent_;
    detail::Lazy<std::vector<MarketGroupPtr>> children_;
    detail::Lazy<std::vector<ItemPtr>> items_;
};

class MetaGroup : public Record {
public:
    int ID = 0;
    std::string name;           // chosen language
    std::string metaGroupName;  // English
    std::optional<int> eqID() const override { return ID; }

    const std::vector<ItemPtr>& items() const;

private:
    void releaseRelations() const override;
    detail::Lazy<std::vector<ItemPtr>> items_;
};

class Traits : public Record {
public:
    int typeID = 0;
    std::string display;  // chosen language
    std::optional<int> eqID() const override { return std::nullopt; }
};

class MetaData : public Record {
public:
    std::string field_name;
    std::string field_value;
    std::optional<int> eqID() const override { return std::nullopt; }
};

class ItemEffect : public Record {
public:
    int typeID = 0;
    int effectID = 0;
    std::optional<int> eqID() const override { return std::nullopt; }
};

class AlphaCloneSkill : public Record {
public:
    int alphaCloneID = 0;
    int typeID = 0;
    int level = 0;
    std::optional<int> eqID() const override { return std::nullopt; }
};

class AlphaClone : public Record {
public:
    int ID = 0;
    std::string alphaCloneName;
    std::vector<AlphaCloneSkill> skills;
    std::optional<int> eqID() const override { return ID; }

    // The level the clone state allows for the skill, or none when it does not cap it.
    std::optional<int> getSkillLevel(int skillTypeID) const;
    std::optional<int> getSkillLevel(const Item& skill) const;
    // Builds the skill-to-level map from `skills` (done when the record is loaded).
    void indexSkills();

private:
    std::unordered_map<int, int> levels_;
};

// The multiplier range a mutaplasmid applies to one attribute.
class DynamicItemAttribute : public Record {
public:
    int typeID = 0;
    int attributeID = 0;
    double min = 0;
    double max = 0;
    AttributeInfoPtr info;
    std::optional<int> eqID() const override { return std::nullopt; }

    int ID() const { return info->ID; }
    const std::string& name() const { return info->name; }
    const std::string& description() const { return info->description(); }
    bool published() const { return info->published; }
    const std::string& displayName() const { return info->displayNames[0]; }  // English
    bool highIsGood() const { return info->highIsGood; }
    std::optional<int> iconID() const { return info->iconID; }
    UnitPtr unit() const { return info->unit(); }
};

// A mutaplasmid.
class DynamicItem : public Record {
public:
    int ID = 0;  // the mutaplasmid's type
    int resultingTypeID = 0;
    std::optional<int> eqID() const override { return ID; }

    ItemPtr item() const;
    ItemPtr resultingItem() const;
    const std::vector<DynamicItemAttribute>& attributes() const;
    const std::vector<ItemPtr>& applicableItems() const;
    // Grade (and drone mutation kind) of the mutaplasmid, such as "Gl. Decayed".
    std::string shortName() const;

private:
    void releaseRelations() const override;
    detail::Lazy<ItemPtr> item_;
    detail::Lazy<ItemPtr> resultingItem_;
    detail::Lazy<std::vector<DynamicItemAttribute>> attributes_;
    detail::Lazy<std::vector<ItemPtr>> applicableItems_;
};

class DynamicItemItem : public Record {
public:
    int typeID = 0;
    int applicableTypeID = 0;
    std::optional<int> eqID() const override { return std::nullopt; }

    DynamicItemPtr mutaplasmid() const;
};

// A game-defined implant set.
class ImplantSet : public Record {
public:
    int ID = 0;
    std::string setName;
    std::string gradeName;
    std::string implants;  // type identifiers joined by ","
    std::optional<int> eqID() const override { return ID; }

    std::string fullName() const;
};

class Item : public Record {
public:
    int ID = 0;
    std::string name;      // chosen language
    std::string typeName;  // English
    std::optional<int> raceID;
    std::optional<int> factionID;
    bool published = false;
    std::optional<int> marketGroupID;
    std::optional<int> iconID;
    std::optional<int> graphicID;
    std::optional<int> groupID;
    std::optional<int> metaLevel;
    std::optional<int> metaGroupID;
    std::optional<int> variationParentTypeID;
    std::string replacements;
    std::string reqskills;
    std::string requiredfor;
    std::optional<int> eqID() const override { return ID; }

    const std::string& description() const;  // chosen language
    GroupPtr group() const;
    CategoryPtr category() const;
    MarketGroupPtr marketGroup() const;
    MetaGroupPtr metaGroup() const;
    ItemPtr varParent() const;
    const std::vector<ItemPtr>& varChildren() const;
    const AttributeMap& attributes() const;
    const EffectList& effects() const;
    TraitsPtr traits() const;  // null when the type has none
    // Whether the item's category or group has that name.
    bool categoryNamed(std::string_view name) const;
    bool groupNamed(std::string_view name) const;
    const std::vector<DynamicItemPtr>& mutaplasmids() const;

    // The stored base value, ignoring overrides and modifications.
    std::optional<double> getAttribute(std::string_view attributeName) const;
    double getAttribute(std::string_view attributeName, double fallback) const;

    std::string getShortName(std::size_t charLimit = 12) const;
    std::string customName() const;
    bool isType(std::string_view typeWord) const;

    // Skill item to level, in the order of the stored text; unknown identifiers are skipped.
    const std::vector<std::pair<ItemPtr, int>>& requiredSkills() const;
    const std::vector<std::pair<ItemPtr, int>>& requiredFor() const;
    bool requiresSkill(std::string_view englishSkillName, std::optional<int> level = std::nullopt) const;
    bool requiresSkill(int skillTypeID, std::optional<int> level = std::nullopt) const;
    bool requiresSkill(const Item& skill, std::optional<int> level = std::nullopt) const;

    const std::optional<std::string>& race() const;
    bool assistive() const;
    bool offensive() const;
    bool isAbyssal() const;

    bool isModule() const;
    bool isSubsystem() const;
    bool isCharge() const;
    bool isCommodity() const;
    bool isDrone() const;
    bool isFighter() const;
    bool isImplant() const;
    bool isBooster() const;
    bool isStandup() const;

    // "Item(ID=.., name=.., display=..) at 0x.."
    std::string repr() const;

    // The user's overrides of the item's attributes by attribute name, loaded on first use from
    // the saved data (only attributes the item has, of definitions that exist).
    using OverrideMap = std::map<std::string, std::shared_ptr<Override>, std::less<>>;
    const OverrideMap& overrides() const;
    // Changes or creates the override of the attribute and saves it at once.
    void setOverride(const std::shared_ptr<const AttributeInfo>& attr, double value) const;
    // Deletes the override of the attribute from the map and the saved data; none changes nothing.
    void deleteOverride(const AttributeInfo& attr) const;
    // Attribute name to its base value: the user's override where there is one, else the item's.
    std::map<std::string, double, std::less<>> attribsWithOverrides() const;
    // The item's price record: the one held, the stored one, or a new one added to the saved
    // data and flushed.
    std::shared_ptr<Price> price() const;

    // A copy outside every session whose attribute mapping is `attributes` (mutated items).
    std::shared_ptr<Item> detachedWithAttributes(AttributeMap attributes) const;

private:
    void releaseRelations() const override;

    detail::Lazy<std::string> description_;
    detail::Lazy<GroupPtr> group_;
    detail::Lazy<MarketGroupPtr> marketGroup_;
    detail::Lazy<MetaGroupPtr> metaGroup_;
    detail::Lazy<ItemPtr> varParent_;
    detail::Lazy<std::vector<ItemPtr>> varChildren_;
    detail::Lazy<AttributeMap> attributes_;
    detail::Lazy<EffectList> effects_;
    detail::Lazy<TraitsPtr> traits_;
    detail::Lazy<std::vector<DynamicItemPtr>> mutaplasmids_;
    detail::Lazy<std::vector<std::pair<ItemPtr, int>>> requiredSkills_;
    detail::Lazy<std::vector<std::pair<ItemPtr, int>>> requiredFor_;
    detail::Lazy<std::optional<std::string>> race_;
    detail::Lazy<bool> assistive_;
    detail::Lazy<bool> offensive_;
    detail::Lazy<std::shared_ptr<OverrideMap>> overrides_;
    mutable std::shared_ptr<Price> price_;  // under lazyMutex_
    // The overrides as base values, for the attribute stores built on items of this type.
    void publishOverrides(const OverrideMap& map) const;
};

}  // namespace morvast::gamedata
