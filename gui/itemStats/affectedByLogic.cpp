// The affected-by tree: what the last calculation recorded as changing the shown attributes.
#include "gui/itemStats/itemStatsLogic.h"

#include "morvast/const.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/effectCarrier.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <tuple>

namespace altrix::gui::itemStats {

// Puts flags before the sign: "s" for a stacking group, then "r" when resistance changed the
// amount. A multiplication in a stacking group that went from 1.5 to 1.2 gives "sr*".
// afflictionLine searches for these letters, so the two functions must change together.
std::string formatOperator(int op, bool stackingGroup, double before, double after) {
    std::string sign;
    switch (static_cast<morvast::Operator>(op)) {
        case morvast::Operator::PREASSIGN: sign = "="; break;
        case morvast::Operator::PREINCREASE: sign = "+"; break;
        case morvast::Operator::MULTIPLY: sign = "*"; break;
        case morvast::Operator::POSTINCREASE: sign = "+"; break;
        case morvast::Operator::FORCE: sign = "\u2263"; break;
    }
    std::string prefix;
    if (stackingGroup) prefix += "s";
    if (before != after) prefix += "r";
    return prefix + sign;
}

std::string afflictionLine(const std::string& name, const std::string& op, double amount) {
    std::string shownOp = op;
    std::string tag;
    if (op.find('*') != std::string::npos) {
        if (op.find('s') != std::string::npos) tag += "(penalized)";
        if (op.find('r') != std::string::npos) tag += "(resisted)";
        shownOp = "*";
    } else if (op == "+" && amount < 0) {
        // The sign moves into the operator, so "+" with -5 reads "- 5.00" instead of "+ -5.00".
        shownOp = "-";
        amount = std::fabs(amount);
    }
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", amount);
    return name + " " + shownOp + " " + buf + " " + tag;
}

namespace {

struct Change {
    std::string attr;
    std::string op;
    double amount = 0;
    // Amounts are compared exactly. The tree by item uses this to fold the same change from
    // several copies of an item into one line, while copies whose amounts differ keep their own
    // lines.
    bool operator==(const Change& o) const { return attr == o.attr && op == o.op && amount == o.amount; }
};

// One recorded change with what the tree needs to show it. The pointers are borrowed, and `object`
// also goes into the finished rows, so the rows are usable only while the fit's objects live.
struct Affliction {
    Kind kind;
    const morvast::Afflictor* object;
    const morvast::gamedata::Item* naming;
    Change change;
    bool projected;
};

struct Bucket {
    const morvast::Fit* fit = nullptr;  // none: the local bucket
    std::vector<Affliction> afflictions;
};

// The cast finds the concrete class, since the flag is read from modules, drones and fighters
// only; any other object, and null, counts as not projected.
bool projectedOf(const morvast::Afflictor* object) {
    if (auto* m = dynamic_cast<const morvast::Module*>(object)) return m->projected();
    if (auto* d = dynamic_cast<const morvast::Drone*>(object)) return d->projected();
    if (auto* f = dynamic_cast<const morvast::Fighter*>(object)) return f->projected();
    return false;
}

// An item without an icon ID leaves the row's icon at its default, unlike attrIcon below, which
// marks a missing icon as Unknown.
void itemIcon(AffectedRow& row, Kind kind, const morvast::gamedata::Item* naming) {
    if (kind == Kind::Ship) {
        row.shipIcon = true;
    } else if (naming && naming->iconID) {
        row.icon = IconKind::Game;
        row.iconID = *naming->iconID;
    }
}

struct AttrNames {
    std::string display;
    std::string internal;
};

}  // namespace

// Works in two passes. The first walks the recorded afflictions and sorts the usable ones into one
// bucket for each other fit and a local bucket. The second turns each bucket into rows, grouped by
// item or by attribute. Without a store the tree is empty.
std::vector<AffectedRow> affectedByTree(const Stuff& stuff, const ItemPtr& shownItem, std::optional<int> activeFit,
                                        bool byAttribute, bool realNames) {
    // The item is matched by pointer, not by ID, so the caller must pass the same object that
    // `stuff` holds. Whatever does not match is taken to be the charge.
    morvast::ModifiedAttributeDict* store =
        stuff.item && shownItem && stuff.item.get() == shownItem.get() ? stuff.itemStore : stuff.chargeStore;
    if (!store) return {};

    // Buckets in the order met; the local one is kept apart.
    std::vector<Bucket> fitBuckets;
    Bucket local;
    for (auto key : store->iterAfflictions()) {
        // An attribute that ended at its original value is left out even when changes were
        // recorded for it, as when a +10 and a -10 cancel out.
        if (store->get(key) == store->getOriginal(key, 0.0)) continue;
        const std::string attr(morvast::attrName(key));
        for (const auto& [source, list] : store->getAfflictions(key)) {
            for (const auto& a : list) {
                if (!a.used) continue;
                // A row needs a game item for its name and a kind for its place in the order, so a
                // modifier lacking either is passed over.
                auto* carrier = dynamic_cast<const morvast::EffectCarrier*>(a.modifier);
                if (!carrier || !carrier->gameItem()) continue;
                auto kind = kindOf(a.modifier);
                if (!kind) continue;
                Bucket* bucket = &local;
                auto* sourceFit = dynamic_cast<const morvast::Fit*>(source);
                // Changes from the active fit, or from a source that is not a fit, stay in the
                // local bucket.
                if (sourceFit && sourceFit->ID != activeFit) {
                    auto it = std::find_if(fitBuckets.begin(), fitBuckets.end(),
                                           [&](const Bucket& b) { return b.fit == sourceFit; });
                    if (it == fitBuckets.end()) {
                        fitBuckets.push_back({sourceFit, {}});
                        it = fitBuckets.end() - 1;
                    }
                    // Taken only after the push_back above, which may move the vector's elements.
                    // The pointer is set anew for each affliction, so it is not used across a
                    // later insertion.
                    bucket = &*it;
                }
                const morvast::gamedata::Item* naming = carrier->gameItem();
                // The cast to void gives the address of the whole object, the form in which
                // stuffOf stores `object`; comparing the base pointer could miss under multiple
                // inheritance. When the shown object changes its own attributes and holds a
                // charge, the row is named after the charge.
                if (dynamic_cast<const void*>(carrier) == stuff.object && carrier->chargeItem())
                    naming = carrier->chargeItem();
                bucket->afflictions.push_back(
                    {*kind, a.modifier, naming,
                     {attr,
                      formatOperator(static_cast<int>(a.op), a.stackingGroup.has_value(), a.amountBeforeResistance,
                                     a.amountAfterResistance),
                      a.amountAfterResistance},
                     projectedOf(a.modifier)});
            }
        }
    }

    const auto& fittedAttrs = stuff.item ? stuff.item->attributes() : morvast::gamedata::AttributeMap{};
    // An attribute that the fitted item does not have, or that has no display name, is shown by
    // its internal name in both roles.
    auto names = [&](const std::string& attr) {
        AttrNames n{attr, attr};
        auto it = fittedAttrs.find(attr);
        if (it != fittedAttrs.end() && !it->second->displayName().empty()) n.display = it->second->displayName();
        return n;
    };
    auto attrIcon = [&](AffectedRow& row, const std::string& attr) {
        auto it = fittedAttrs.find(attr);
        if (it != fittedAttrs.end() && it->second->iconID()) {
            row.icon = IconKind::Game;
            row.iconID = *it->second->iconID();
        } else {
            row.icon = IconKind::Unknown;
        }
    };

    auto build = [&](const Bucket& bucket, std::vector<AffectedRow>& into) {
        if (!byAttribute) {
            struct Entry {
                Kind kind;
                std::vector<const morvast::Afflictor*> objects;
                std::vector<Change> changes;
                const morvast::gamedata::Item* naming;
                bool projected;
            };
            // Keyed by item name, so two modules of the same item share one entry and are told
            // apart only by the `objects` list.
            std::map<std::string, Entry> entries;
            for (const auto& a : bucket.afflictions) {
                // try_emplace leaves an existing entry alone: kind, icon and the projected mark
                // come from the first affliction met under that name.
                auto [it, fresh] = entries.try_emplace(a.naming->name, Entry{a.kind, {}, {}, a.naming, a.projected});
                Entry& e = it->second;
                if (std::find(e.objects.begin(), e.objects.end(), a.object) == e.objects.end())
                    e.objects.push_back(a.object);
                // Repeats are dropped only once a second object has joined. Three modules that
                // each give "* 1.10" to one attribute show that line once under "x 3", while a
                // single object making the same change twice keeps both lines.
                if (e.objects.size() > 1 && std::find(e.changes.begin(), e.changes.end(), a.change) != e.changes.end())
                    continue;
                e.changes.push_back(a.change);
            }
            std::vector<std::pair<std::string, const Entry*>> sorted;
            for (const auto& [name, e] : entries) sorted.emplace_back(name, &e);
            std::stable_sort(sorted.begin(), sorted.end(), [](const auto& x, const auto& y) {
                const int kx = kindOrder(x.second->kind), ky = kindOrder(y.second->kind);
                return kx != ky ? kx < ky : x.first < y.first;
            });
            for (const auto& [name, e] : sorted) {
                AffectedRow row;
                itemIcon(row, e->kind, e->naming);
                row.label = name;
                if (e->objects.size() > 1) row.label += " x " + std::to_string(e->objects.size());
                if (e->projected) row.label += " (projected)";
                // A row for several objects stands for the first one met.
                row.object = e->objects.front();
                row.kind = e->kind;
                std::vector<Change> changes = e->changes;
                // Sorted by internal name whichever names are shown. The sort is stable, so
                // changes of the same attribute stay in the order they were met.
                std::stable_sort(changes.begin(), changes.end(),
                                 [](const Change& x, const Change& y) { return x.attr < y.attr; });
                for (const auto& c : changes) {
                    AffectedRow child;
                    child.attributeRow = true;
                    attrIcon(child, c.attr);
                    auto n = names(c.attr);
                    const std::string display = afflictionLine(n.display, c.op, c.amount);
                    const std::string internal = afflictionLine(n.internal, c.op, c.amount);
                    child.label = realNames ? internal : display;
                    child.altLabel = realNames ? display : internal;
                    row.children.push_back(std::move(child));
                }
                into.push_back(std::move(row));
            }
            return;
        }
        std::vector<std::string> attrs;
        // Holds pointers into the bucket's vector, which is const here and so does not move them.
        std::map<std::string, std::vector<const Affliction*>> byAttr;
        for (const auto& a : bucket.afflictions) {
            if (!byAttr.count(a.change.attr)) attrs.push_back(a.change.attr);
            byAttr[a.change.attr].push_back(&a);
        }
        // The display name decides the order even when the rows show internal names, so switching
        // the names does not reorder the attributes.
        std::stable_sort(attrs.begin(), attrs.end(),
                         [&](const std::string& x, const std::string& y) { return names(x).display < names(y).display; });
        for (const auto& attr : attrs) {
            AffectedRow row;
            row.attributeRow = true;
            attrIcon(row, attr);
            auto n = names(attr);
            row.label = realNames ? n.internal : n.display;
            row.altLabel = realNames ? n.display : n.internal;
            auto list = byAttr[attr];
            std::stable_sort(list.begin(), list.end(),
                             [](const Affliction* x, const Affliction* y) { return kindOrder(x->kind) < kindOrder(y->kind); });
            // Nothing is merged in this view: two modules of the same item give two child rows.
            for (const Affliction* a : list) {
                AffectedRow child;
                itemIcon(child, a->kind, a->naming);
                std::string name = a->naming->name;
                if (a->projected) name += " (projected)";
                child.label = afflictionLine(name, a->change.op, a->change.amount);
                child.object = a->object;
                child.kind = a->kind;
                row.children.push_back(std::move(child));
            }
            into.push_back(std::move(row));
        }
    };

    std::vector<AffectedRow> root;
    for (const auto& bucket : fitBuckets) {
        AffectedRow node;
        node.fitNode = true;
        node.shipIcon = true;
        node.kind = Kind::Fit;
        const morvast::Ship* ship = bucket.fit->ship();
        node.label = bucket.fit->name + " (" + (ship && ship->item() ? ship->item()->name : std::string()) + ")";
        build(bucket, node.children);
        root.push_back(std::move(node));
    }
    // The local rows go straight into the root after the nodes of the other fits, without a node
    // of their own.
    build(local, root);
    return root;
}

}  // namespace altrix::gui::itemStats
