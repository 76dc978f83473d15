#pragma once
// The members of a fit's lists by the skills their items need and by their items' groups, for
// the effect table's filtered operations that name one skill or one group (most of them): such
// an operation visits only the members it changes instead of testing every member. Tables are
// made on first use during a calculation of the fit; each calculation starts with `renew`,
// which keeps them only while the lists hold the same members with the same items and
// charges under the same game data, so they never outlive the lists they were made from.

#include "morvast/effects/handlerEnv.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

namespace morvast {
class EffectCarrier;
class Fit;
}  // namespace morvast

namespace morvast::effects {

class MemberIndex {
public:
    enum class Key : std::uint8_t { NeedsSkill, InGroup };
    // Calls `visit(order, member)` for the members of the fit's list whose part's item needs the
    // skill (or is in the group) with that identifier, in list order (`order` rising), each once.
    template <class Visit>
    void forEach(Fit& fit, ListKind list, Part part, Key key, int id, Visit&& visit) {
        const Table& table = tableFor(fit, list, part, key);
        auto it = std::lower_bound(table.begin(), table.end(), id, [](const Entry& e, int v) { return e.id < v; });
        for (; it != table.end() && it->id == id; ++it) visit(it->order, *it->member);
    }

    // Whether the fit's list has such a member.
    bool contains(Fit& fit, ListKind list, Part part, Key key, int id) {
        const Table& table = tableFor(fit, list, part, key);
        auto it = std::lower_bound(table.begin(), table.end(), id, [](const Entry& e, int v) { return e.id < v; });
        return it != table.end() && it->id == id;
    }

    // Called when a calculation of the fit starts: the tables made so far are dropped unless
    // the fit's members (themselves, their items and charges, in order) and the game data are
    // those they were made from.
    void renew(Fit& fit);

    // The items and charges of the fit's lists in list order (their identifiers, 0 where a
    // member has no charge, -1 between lists): equal lists give equal tables. Made once.
    const std::vector<int>& members(Fit& fit) {
        if (!membersBuilt_) buildMembers(fit);
        return members_;
    }
    // The members themselves, in the same order.
    const std::vector<const EffectCarrier*>& carriers(Fit& fit) {
        if (!membersBuilt_) buildMembers(fit);
        return carriers_;
    }

private:
    struct Entry {
        int id;
        std::uint32_t order;
        EffectCarrier* member;
    };
    using Table = std::vector<Entry>;
    static constexpr std::size_t kLists = 5, kParts = 2, kKeys = 2;
    const Table& tableFor(Fit& fit, ListKind list, Part part, Key key) {
        const std::size_t slot = (static_cast<std::size_t>(list) * kParts + static_cast<std::size_t>(part)) * kKeys +
                                 static_cast<std::size_t>(key);
        return built_[slot] ? tables_[slot] : build(fit, list, part, key, slot);
    }
    const Table& build(Fit& fit, ListKind list, Part part, Key key, std::size_t slot);
    void buildMembers(Fit& fit);

    std::array<Table, kLists * kParts * kKeys> tables_;
    std::array<bool, kLists * kParts * kKeys> built_{};
    std::vector<int> members_;
    std::vector<const EffectCarrier*> carriers_;
    std::uint64_t load_ = 0;  // the game-data load the members were read under
    bool membersBuilt_ = false;
};

}  // namespace morvast::effects
