/*
 * Lets the effect-table interpreter act on a real fit: the reads, member visits and writes of a
 * table line become calls on the fit, its ship, its character and the carrier. Writes to attribute
 * stores go through applyStoreOp, whether they aim at the ship, the carrier or a list member. An
 * environment built while a RecordingCall is live on the thread also notes its store writes, and
 * clears the replayable flag when it reads or changes state that those notes do not cover. Visits
 * by skill or group use the fit's member index, whose tables are built here and dropped once the
 * lists or the loaded game data differ. That index works on identifiers, so unresolved names are
 * left to the base class's visit.
 */
#include "morvast/effects/fitHandlerEnv.h"

#include "morvast/db/db.h"
#include "morvast/effects/callRecording.h"
#include "morvast/effects/effectTable.h"
#include "morvast/effects/memberIndex.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>

namespace morvast::effects {
namespace {

// A name the game data lacks goes to the character by name, which reports it unknown.
SkillRef skillRefOf(const NamedRef& skill) {
    if (skill.id > 0) return SkillRef(skill.id);
    return SkillRef(skill.name);
}

// Unresolved names (no game data was open when the table was resolved) are compared by name.
bool itemRequires(const gamedata::Item* item, const NamedRef& skill) {
    // An absent name must match nothing, so it is turned away before either form of the test is
    // tried.
    if (!item || skill.absent()) return false;
    return skill.resolved() ? item->requiresSkill(skill.id) : item->requiresSkill(skill.name);
}

bool itemInGroup(const gamedata::Item* item, const NamedRef& group) {
    if (!item || group.absent()) return false;
    // An item without a group identifier matches no group, whatever the test asks for.
    if (group.resolved()) return item->groupID && *item->groupID == group.id;
    auto g = item->group();
    return g && g->name == group.name;
}

// English name to identifier. A name the game data gives twice maps to 0, so that it stays
// unresolved and is compared by name as before.
std::unordered_map<std::string, int> namesToIDs(SQLite::Database& db, const char* sql) {
    std::unordered_map<std::string, int> out;
    SQLite::Statement query(db, sql);
    while (query.executeStep()) {
        // emplace keeps the first entry, so a repeat is noticed here. With types 10 and 20 of one
        // name, 10 is stored first, then overwritten by 0; a third type of that name leaves the 0.
        // The query has to select the identifier first and the name second.
        auto [it, inserted] = out.emplace(query.getColumn(1).getString(), query.getColumn(0).getInt());
        if (!inserted) it->second = 0;
    }
    return out;
}

std::optional<double> baseOf(const gamedata::Item* item, AttrKey attr) {
    if (!item) return std::nullopt;
    return item->getAttribute(attrName(attr));
}

// One member of a fit list, as the interpreter's filters and operations see it.
class CarrierMember final : public ListMember {
public:
    // Holds the carrier by reference and is built on the stack for one visit, so a visitor must
    // not keep it. A null recording means nothing is being recorded.
    CarrierMember(EffectCarrier& member, const EffectIdentity* effect, CallRecording* recording)
        : member_(member), effect_(effect), recording_(recording) {}

    // Both the item and its attribute store have to exist; a module without a charge, for example,
    // has no charge part to visit.
    bool present(Part part) const override { return item(part) != nullptr && store(part) != nullptr; }
    bool requiresSkill(Part part, const NamedRef& skill) const override { return itemRequires(item(part), skill); }
    bool requiresSkillID(Part part, int skillTypeID) const override {
        const gamedata::Item* i = item(part);
        return i && i->requiresSkill(skillTypeID);
    }
    bool inGroup(Part part, const NamedRef& group) const override { return itemInGroup(item(part), group); }
    bool hasAttr(Part part, AttrKey attr) const override {
        // What a store contains can depend on effects that ran earlier, so a call that looks into
        // one cannot be repeated from its recorded writes alone. The item tests and base values
        // above and below read fixed item data and leave the flag as it is.
        if (recording_) recording_->replayable = false;
        ModifiedAttributeDict* s = store(part);
        return s && s->contains(attr);
    }
    std::optional<double> baseValue(Part part, AttrKey attr) const override { return baseOf(item(part), attr); }
    std::optional<double> value(Part part, AttrKey attr) const override {
        if (recording_) recording_->replayable = false;
        ModifiedAttributeDict* s = store(part);
        return s ? s->get(attr) : std::nullopt;
    }
    void apply(Part part, const StoreOp& op) override {
        // Noted before it is applied, and noted even when the part has no store, in which case
        // applyStoreOp does nothing.
        if (recording_) recording_->writes->push_back(RecordedWrite{&member_, part, op});
        applyStoreOp(store(part), op, effect_);
    }

private:
    const gamedata::Item* item(Part part) const {
        return part == Part::Item ? member_.gameItem() : member_.chargeItem();
    }
    ModifiedAttributeDict* store(Part part) const {
        return part == Part::Item ? member_.itemModifiedAttributes() : member_.chargeModifiedAttributes();
    }

    EffectCarrier& member_;
    const EffectIdentity* effect_;
    CallRecording* recording_;
};

// Calls `f` with every member of the list that has an item (empty slots are passed over).
template <class List, class F>
void eachWithItem(List& list, F&& f) {
    // The callback can rely on gameItem() being non-null; buildMembers dereferences it without a
    // test of its own.
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto* m = list[i].get();
        if (m && m->gameItem()) f(*m);
    }
}

template <class F>
void eachInList(Fit& fit, ListKind list, F&& f) {
    // Visits and index tables both pass through here, so they see the same members in the same
    // order. Implants come from appliedImplants(), which chooses the set that counts.
    switch (list) {
        case ListKind::Modules: eachWithItem(fit.modules, f); break;
        case ListKind::Drones: eachWithItem(fit.drones, f); break;
        case ListKind::Fighters: eachWithItem(fit.fighters, f); break;
        case ListKind::Implants: eachWithItem(fit.appliedImplants(), f); break;
        case ListKind::Boosters: eachWithItem(fit.boosters, f); break;
    }
}

}  // namespace

// Translates one interpreter operation into a call on the store. A null store is accepted and
// ignored, which lets callers pass on the store of a missing ship or charge untested.
void applyStoreOp(ModifiedAttributeDict* store, const StoreOp& op, const EffectIdentity* effect) {
    if (!store) return;
    // The store learns which effect is behind the change just when the operation asks for it;
    // otherwise it gets null, even if the call has an identity.
    const EffectIdentity* passed = op.withEffect ? effect : nullptr;
    SkillRef skill = op.skill ? skillRefOf(*op.skill) : SkillRef{};
    switch (op.kind) {
        case OpKind::Boost:
        case OpKind::Multiply: {
            MultiplyOptions options;
            options.stackingPenalties = op.stackingPenalties;
            options.penaltyGroup.key = op.penaltyGroup;
            options.skill = skill;
            options.effect = passed;
            // An absent value is handed on as it is for these two kinds, while the kinds below
            // replace it by 0.0. A Force without a value therefore forces the attribute to 0.
            if (op.kind == OpKind::Boost) store->boost(op.attr, op.value, options);
            else store->multiply(op.attr, op.value, options);
            break;
        }
        case OpKind::Increase: {
            IncreaseOptions options;
            options.position = op.position == IncreasePosition::Post ? Position::Post : Position::Pre;
            options.skill = skill;
            options.effect = passed;
            store->increase(op.attr, op.value.value_or(0.0), options);
            break;
        }
        case OpKind::Force: store->force(op.attr, op.value.value_or(0.0)); break;
        case OpKind::PreAssign: store->preAssign(op.attr, op.value.value_or(0.0)); break;
        case OpKind::Set: store->assign(op.attr, op.value.value_or(0.0)); break;
        // Kinds that do not write to an attribute store have no work here.
        default: break;
    }
}

namespace {
// One pointer per thread, so a recording on one thread does not pick up calls made on another.
// Null means that no recording is under way.
thread_local CallRecording* callRecording = nullptr;
}  // namespace

CallRecording* currentCallRecording() { return callRecording; }

// Saves the recording that was active so that scopes can nest: an inner one takes over and the
// destructor gives the outer one back. Scopes must end in reverse order of their start, and the
// recording must outlive the scope.
RecordingCall::RecordingCall(CallRecording& recording) : previous_(callRecording) { callRecording = &recording; }

RecordingCall::~RecordingCall() { callRecording = previous_; }

// Resolves the built-in table's names against the open game data, once per load count. With 0
// stored and a count of 1, the first call resolves and stores 1; later calls return early until
// the count changes, say to 2. Without open game data nothing happens and a later call can still
// do the work.
void resolveTableNamesOncePerLoad() {
    static std::atomic<std::uint64_t> resolvedAt{0};
    static std::mutex mutex;
    if (!db::isOpen()) return;
    const std::uint64_t load = db::gameDataLoadCount();
    // The acquire pairs with the release store at the end: a thread that sees the current count
    // here also sees the names resolved for it, without taking the mutex.
    if (resolvedAt.load(std::memory_order_acquire) == load) return;
    std::lock_guard lock(mutex);
    // Another thread may have finished while this one waited for the mutex. Relaxed order is
    // enough because the mutex already orders the two threads.
    if (resolvedAt.load(std::memory_order_relaxed) == load) return;
    SQLite::Database& db = db::get_gamedata_session().db();
    // Skills as the character looks them up (the items of the category "Skill"), groups by
    // their English name. The skills are read from their category down (CROSS JOIN keeps that
    // order), through the index of the types' groups, not by a pass over every type.
    const auto skills = namesToIDs(db,
                                   "SELECT invtypes.typeID, invtypes.typeName FROM invcategories"
                                   " CROSS JOIN invgroups ON invgroups.categoryID = invcategories.categoryID"
                                   " CROSS JOIN invtypes ON invtypes.groupID = invgroups.groupID"
                                   " WHERE invcategories.name = 'Skill' ORDER BY invtypes.typeID");
    const auto groups = namesToIDs(db, "SELECT groupID, name FROM invgroups ORDER BY groupID");
    // The lookups refer to the maps rather than copy them, so they may be used just while this
    // function runs. A name that is not found gives no value, whereas a name found twice gives 0,
    // which keeps the two cases apart for the resolver.
    auto finder = [](const std::unordered_map<std::string, int>& map) {
        return [&map](std::string_view name) -> std::optional<int> {
            auto it = map.find(std::string(name));
            return it == map.end() ? std::nullopt : std::optional<int>(it->second);
        };
    };
    resolveBuiltinTableNames(finder(skills), finder(groups));
    // Stored last: if a query or the resolving throws, the old count stays and the next call tries
    // again.
    resolvedAt.store(load, std::memory_order_release);
}

namespace {

// The bits of a context: the carriers pass one of their constant contexts, known by address;
// any other context is read word by word.
ContextMask maskOf(EffectContext context) {
    static const std::array<std::pair<EffectContext, ContextMask>, 12> known{{
        {EffectContext(context::kSkill), CtxSkill},
        {EffectContext(context::kShip), CtxShip},
        {EffectContext(context::kModule), CtxModule},
        {EffectContext(context::kModuleCharge), CtxModuleCharge},
        {EffectContext(context::kDrone), CtxDrone},
        {EffectContext(context::kDroneCharge), CtxDroneCharge},
        {EffectContext(context::kFighter), CtxFighter},
        {EffectContext(context::kImplant), CtxImplant},
        {EffectContext(context::kBooster), CtxBooster},
        {EffectContext(context::kProjectedModule), CtxProjected | CtxModule},
        {EffectContext(context::kProjectedDrone), CtxProjected | CtxDrone},
        {EffectContext(context::kProjectedFighter), CtxProjected | CtxFighter},
    }};
    // Compares address and length, not the words themselves. A context with the same words at
    // another address is not found here, but still gets its mask from contextMask below.
    for (const auto& [words, mask] : known)
        if (context.data() == words.data() && context.size() == words.size()) return mask;
    return contextMask(context);
}

}  // namespace

// Takes the carrier's level and the thread's current recording once, at construction. A carrier
// with a level is treated as a skill from then on, and a RecordingCall started later does not
// affect this environment.
FitHandlerEnv::FitHandlerEnv(Fit& fit, EffectCarrier& carrier, EffectContext context, std::optional<double> range,
                             const EffectOptions& options)
    : fit_(fit),
      carrier_(carrier),
      mask_(maskOf(context)),
      range_(range),
      options_(options),
      carrierLevel_(carrier.carrierLevel()),
      recording_(callRecording) {
    if (options.effect) identity_.emplace(*options.effect);
    if (recording_) ++recording_->environments;
}

// Clears the flag and does not set it again, so a single such access settles the whole recording.
// Call it in a method that reads or changes state which the recorded writes do not hold.
void FitHandlerEnv::readsMore() {
    if (recording_) recording_->replayable = false;
}

std::optional<double> FitHandlerEnv::read(Source source, AttrKey attr) {
    // Base values come from item data and do not count as a further read. Neither does
    // Source::Carrier for a skill, which is answered from its base value as well; the same source
    // on a module reads a store and does count.
    if (source != Source::CarrierBase && source != Source::ShipBase && !(source == Source::Carrier && carrierLevel_))
        readsMore();
    switch (source) {
        case Source::Carrier: {
            if (carrierLevel_) return carrier_.itemBaseValue(attr);  // a skill keeps no store
            ModifiedAttributeDict* s = carrier_.itemModifiedAttributes();
            return s ? s->get(attr) : std::nullopt;
        }
        case Source::Ship: {
            ModifiedAttributeDict* s = fit_.shipAttributes();
            return s ? s->get(attr) : std::nullopt;
        }
        case Source::Charge: {
            ModifiedAttributeDict* s = carrier_.chargeModifiedAttributes();
            return s ? s->get(attr) : std::nullopt;
        }
        case Source::CarrierBase: return carrier_.itemBaseValue(attr);
        case Source::ShipBase: return fit_.ship() ? baseOf(fit_.ship()->gameItem(), attr) : std::nullopt;
    }
    return std::nullopt;
}

// Carriers without a level report 0.
double FitHandlerEnv::carrierLevel() { return carrierLevel_.value_or(0); }

// The identifier is given for skill carriers alone; a module, though it has an item with an
// identifier, yields none.
std::optional<int> FitHandlerEnv::carrierSkillID() {
    if (!carrierLevel_) return std::nullopt;
    const gamedata::Item* item = carrier_.gameItem();
    return item ? std::optional<int>(item->ID) : std::nullopt;
}

double FitHandlerEnv::skillLevel(const NamedRef& skill) {
    readsMore();
    return fit_.character().getSkill(skillRefOf(skill)).level();
}

std::optional<double> FitHandlerEnv::skillAttr(const NamedRef& skill, AttrKey attr) {
    readsMore();
    return baseOf(fit_.character().getSkill(skillRefOf(skill)).gameItem(), attr);
}

// Reads item data, so the recording stays replayable. Without a ship the answer is false.
bool FitHandlerEnv::shipRequiresSkill(const NamedRef& skill) {
    return fit_.ship() && itemRequires(fit_.ship()->gameItem(), skill);
}

bool FitHandlerEnv::hasCharge() {
    readsMore();
    return carrier_.chargeItem() != nullptr;
}

double FitHandlerEnv::squadronSize() {
    readsMore();
    return carrier_.carrierAmount();
}

// The carrier's item is fixed while a recording can be made again: no more than it read.
bool FitHandlerEnv::carrierIsSubsystem() {
    const gamedata::Item* item = carrier_.gameItem();
    return item && item->isSubsystem();
}

double FitHandlerEnv::resistance() {
    readsMore();
    if (!identity_) return 1.0;
    auto r = getResistance(&fit_, identity());
    return (!r || *r == 0.0) ? 1.0 : *r;
}

void FitHandlerEnv::apply(Store store, const StoreOp& op) {
    if (recording_) {
        // A null carrier in a recorded write stands for the ship's attributes. Store::Ship and
        // Store::FitExtra share that form because both write to the same store below.
        if (store == Store::Ship || store == Store::FitExtra)
            recording_->writes->push_back(RecordedWrite{nullptr, Part::Item, op});
        else
            recording_->writes->push_back(RecordedWrite{&carrier_, store == Store::Carrier ? Part::Item : Part::Charge, op});
    }
    ModifiedAttributeDict* target = nullptr;
    switch (store) {
        case Store::Ship: target = fit_.shipAttributes(); break;
        case Store::Carrier: target = carrier_.itemModifiedAttributes(); break;
        case Store::CarrierCharge: target = carrier_.chargeModifiedAttributes(); break;
        case Store::FitExtra: target = fit_.shipAttributes(); break;
    }
    applyStoreOp(target, op, identity());
}

void FitHandlerEnv::forEach(ListKind list, MemberVisitor& visitor) {
    eachInList(fit_, list, [&](EffectCarrier& m) {
        // The wrapper lives for this one visit, and carries the identity and recording so that
        // writes to the member are attributed and noted like those of the environment itself.
        CarrierMember member(m, identity(), recording_);
        visitor.visit(member);
    });
}

// Visits the members that pass at least one of the tests, using the index instead of testing each
// member. The outcome must match a plain pass over the list: same members, same order, one visit
// each.
void FitHandlerEnv::forEachNamed(ListKind list, Part part, std::span<const NameTest> tests, MemberVisitor& visitor) {
    // The index knows identifiers only, so one unresolved name sends the whole set of tests to the
    // base class rather than splitting it.
    for (const NameTest& test : tests)
        if (!test.name->resolved()) return HandlerEnv::forEachNamed(list, part, tests, visitor);
    auto keyOf = [](const NameTest& test) { return test.group ? MemberIndex::Key::InGroup : MemberIndex::Key::NeedsSkill; };
    auto visitMember = [&](EffectCarrier& m) {
        CarrierMember member(m, identity(), recording_);
        // The index is built from items alone, so the attribute store still has to be checked
        // before the visit.
        if (member.present(part)) visitor.visit(member);
    };
    MemberIndex& index = fit_.memberIndex();
    // Names the game data lacks match no item.
    if (tests.size() == 1) {
        if (tests[0].name->absent()) return;
        index.forEach(fit_, list, part, keyOf(tests[0]), tests[0].name->id,
                      [&](std::uint32_t, EffectCarrier& m) { visitMember(m); });
        return;
    }
    // Several tests: the members any of them finds, in list order, each once.
    std::vector<std::pair<std::uint32_t, EffectCarrier*>> found;
    // Matches are gathered before the first visit, because a member found by two tests would
    // otherwise have the operation applied twice. If one test finds members 1 and 4 and another 2
    // and 4, sorting gives 1, 2, 4, 4 and the duplicates are dropped, leaving 1, 2, 4.
    for (const NameTest& test : tests) {
        if (test.name->absent()) continue;
        index.forEach(fit_, list, part, keyOf(test), test.name->id,
                      [&](std::uint32_t order, EffectCarrier& m) { found.emplace_back(order, &m); });
    }
    // Order numbers are unique within a list, so the pointer in the pair does not influence the
    // sequence.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (const auto& [order, m] : found) visitMember(*m);
}

// Tells whether a handler call could change something, by asking lineMayAct with the fit's index
// as its member lookup. A definition that does not come from a table line cannot be examined and
// counts as able to act.
bool mayAct(const EffectHandlerDef& definition, Fit& fit, std::optional<int> carrierSkillID) {
    if (!definition.table || !definition.line) return true;
    class FitMembers final : public MemberLookup {
    public:
        explicit FitMembers(Fit& fit) : fit_(fit), index_(fit.memberIndex()) {}
        bool any(ListKind list, Part part, bool group, int id) override {
            return index_.contains(fit_, list, part, group ? MemberIndex::Key::InGroup : MemberIndex::Key::NeedsSkill, id);
        }

    private:
        Fit& fit_;
        MemberIndex& index_;
    };
    FitMembers members(fit);
    return lineMayAct(*definition.table, *definition.line, carrierSkillID, members);
}

// Fills one table of the index, for one combination of list, part and key. Entries are appended,
// so the slot's table has to be empty beforehand; renew empties the tables when it marks them as
// not built.
const MemberIndex::Table& MemberIndex::build(Fit& fit, ListKind list, Part part, Key key, std::size_t slot) {
    Table& table = tables_[slot];
    std::uint32_t order = 0;
    std::vector<int> ids;
    eachInList(fit, list, [&](EffectCarrier& m) {
        const gamedata::Item* item = part == Part::Item ? m.gameItem() : m.chargeItem();
        // Counted before the item test and whatever identifiers follow, so a member has the same
        // number in the group table and the skill table. forEachNamed merges results from both by
        // this number.
        ++order;
        if (!item) return;
        ids.clear();
        if (key == Key::InGroup) {
            if (item->groupID) ids.push_back(*item->groupID);
        } else {
            for (const auto& [skill, level] : item->requiredSkills())
                if (skill) ids.push_back(skill->ID);
            // A skill listed twice among the requirements must give one entry, since the
            // single-test path of forEachNamed visits entries without removing duplicates.
            std::sort(ids.begin(), ids.end());
            ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        }
        for (int id : ids) table.push_back(Entry{id, order, &m});
    });
    // Puts the members of one identifier side by side and in list order. Entries (7, 3), (5, 2),
    // (7, 1), written as identifier and order, become (5, 2), (7, 1), (7, 3).
    std::sort(table.begin(), table.end(),
              [](const Entry& a, const Entry& b) { return a.id != b.id ? a.id < b.id : a.order < b.order; });
    built_[slot] = true;
    return table;
}

// Takes a new snapshot of the fit's lists and compares it with the previous one. The tables are
// kept when nothing differs, and otherwise emptied and marked as not built.
void MemberIndex::renew(Fit& fit) {
    // Tables made while the members were never read have nothing to be checked against.
    const bool known = membersBuilt_;
    std::vector<int> members = std::move(members_);
    std::vector<const EffectCarrier*> carriers = std::move(carriers_);
    // Has to be saved before buildMembers, which overwrites load_ with the current count.
    const std::uint64_t load = load_;
    // A moved-from vector has no specified content, and buildMembers appends, so both are emptied
    // explicitly.
    members_.clear();
    carriers_.clear();
    buildMembers(fit);
    // Matching item identifiers are not enough: the tables hold carrier pointers, so a member
    // replaced by another object with the same item must also drop them. A new load count does so
    // too, even if the identifiers are equal.
    if (known && members_ == members && carriers_ == carriers && load_ == load) return;
    for (Table& table : tables_) table.clear();
    built_.fill(false);
}

// Writes the snapshot as item and charge identifiers per member, with 0 for no charge and -1
// closing each list. A list with item 10 loaded with 20 and item 11 unloaded, followed by a list
// with item 30, gives 10, 20, 11, 0, -1, 30, 0, -1. The -1 makes a member that changes lists
// visible.
void MemberIndex::buildMembers(Fit& fit) {
    load_ = db::gameDataLoadCount();
    for (std::size_t list = 0; list < kLists; ++list) {
        // The cast relies on the ListKind values running from 0 to kLists - 1 without gaps.
        eachInList(fit, static_cast<ListKind>(list), [&](EffectCarrier& m) {
            const gamedata::Item* charge = m.chargeItem();
            members_.push_back(m.gameItem()->ID);
            members_.push_back(charge ? charge->ID : 0);
            carriers_.push_back(&m);
        });
        members_.push_back(-1);
    }
    membersBuilt_ = true;
}

void FitHandlerEnv::setReloadTime(double milliseconds) {
    // This and the methods below change the carrier or the fit directly, not through a recorded
    // store write. Repeating the recorded writes would miss the change, so the recording is marked
    // as not replayable.
    readsMore();
    carrier_.setReloadTimeFallback(milliseconds);
}

void FitHandlerEnv::setForceReload() {
    readsMore();
    carrier_.setForceReload(true);
}

void FitHandlerEnv::addCommandBonus(double buffID, double value, RunTime runTime) {
    readsMore();
    // The table computes in doubles; the cast cuts off a fraction, so 12.0 and 12.9 both become
    // buff 12.
    fit_.addCommandBonus(static_cast<int>(buffID), value, &carrier_, options_.effect, runTime);
}

void FitHandlerEnv::addDrain(double cycleTimeMs, double amount, double clipSize, std::optional<double> reloadTimeMs) {
    readsMore();
    // An absent reload time is passed on as 0.0.
    fit_.addDrain(carrier_, cycleTimeMs, amount, clipSize, reloadTimeMs.value_or(0.0));
}

void FitHandlerEnv::addProjectedEcm(double strength) {
    readsMore();
    fit_.addProjectedEcm(strength);
}

void FitHandlerEnv::appendRepair(RepairList list, double amount, double cycleSeconds) {
    readsMore();
    // Adds one entry of amount and cycle time in seconds to the chosen list. Repairs are kept
    // apart rather than summed, so two repairers with different cycles stay distinguishable.
    switch (list) {
        case RepairList::Armor: fit_._armorRr.emplace_back(amount, cycleSeconds); break;
        case RepairList::ArmorPreSpool: fit_._armorRrPreSpool.emplace_back(amount, cycleSeconds); break;
        case RepairList::ArmorFullSpool: fit_._armorRrFullSpool.emplace_back(amount, cycleSeconds); break;
        case RepairList::Shield: fit_._shieldRr.emplace_back(amount, cycleSeconds); break;
        case RepairList::Hull: fit_._hullRr.emplace_back(amount, cycleSeconds); break;
    }
}

}  // namespace morvast::effects
