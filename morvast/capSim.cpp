#include "morvast/capSim.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>

#include "morvast/capSimDetail.h"
#include "morvast/utils/float.h"

namespace altrix {

namespace capsim_detail {

namespace {

// Least common multiple that saturates: anything above `limit` comes back as `limit + 1`.
std::int64_t lcmCapped(std::int64_t a, std::int64_t b, std::int64_t limit) {
    const std::int64_t g = std::gcd(a, b);
    const std::int64_t aPart = a / g;
    if (aPart > limit / b) return limit + 1;
    const std::int64_t result = aPart * b;
    return result > limit ? limit + 1 : result;
}

}  // namespace

Schedule buildSchedule(const std::vector<CapActivation>& modules, bool reload, bool stagger, double tMax) {
    // Group identical activations, in the order they first appear.
    struct Group {
        CapActivation activation;
        int count;
    };
    std::vector<Group> groups;
    for (CapActivation a : modules) {
        // An activation that never advances in time cannot be played.
        if (a.duration <= 0) continue;
        a.reloadTime = std::max(0.0, a.reloadTime);
        if (!reload && !a.isInjector) {
            a.clipSize = 0;
            a.reloadTime = 0.0;
        }
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const Group& g) { return g.activation == a; });
        if (it == groups.end())
            groups.push_back({a, 1});
        else
            ++it->count;
    }

    Schedule schedule;
    // Durations are whole milliseconds; a period beyond the time limit is never reached.
    const std::int64_t limit =
        tMax >= 9.0e18 ? std::numeric_limits<std::int64_t>::max() - 1
                       : std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(tMax)));
    std::int64_t period = 1;

    for (const Group& g : groups) {
        const CapActivation& a = g.activation;
        if (a.clipSize > 0) schedule.periodCheck = false;

        if (a.isInjector) {
            for (int i = 0; i < g.count; ++i)
                schedule.entries.push_back({0.0, a.duration, a.need, 0, a.clipSize, a.reloadTime, true});
            continue;
        }

        std::vector<ScheduleEntry> added;
        if (stagger && !a.disableStagger) {
            if (a.clipSize == 0) {
                // One entry firing count times as often as a single module.
                const std::int64_t duration = std::max<std::int64_t>(1, a.duration / g.count);
                added.push_back({0.0, duration, a.need, 0, 0, a.reloadTime, false});
            } else {
                const double spacing =
                    (static_cast<double>(a.duration) * a.clipSize + a.reloadTime) /
                    (static_cast<double>(g.count) * a.clipSize);
                for (int i = 0; i < g.count; ++i)
                    added.push_back({i * spacing, a.duration, a.need, 0, a.clipSize, a.reloadTime, false});
            }
        } else {
            added.push_back({0.0, a.duration, a.need * g.count, 0, a.clipSize, a.reloadTime, false});
        }
        for (const ScheduleEntry& e : added) {
            period = lcmCapped(period, e.duration, limit);
            schedule.entries.push_back(e);
        }
    }

    if (!schedule.periodCheck || period > limit)
        schedule.period = tMax;
    else
        schedule.period = static_cast<double>(period);
    return schedule;
}

std::size_t pickInjectorForShortfall(std::span<const double> charges, double shortfall) {
    std::size_t best = charges.size();
    for (std::size_t i = 0; i < charges.size(); ++i) {
        if (charges[i] >= shortfall && (best == charges.size() || charges[i] < charges[best])) best = i;
    }
    if (best != charges.size()) return best;
    best = 0;
    for (std::size_t i = 1; i < charges.size(); ++i)
        if (charges[i] > charges[best]) best = i;
    return best;
}

std::size_t pickInjectorForRoom(std::span<const double> charges, double room) {
    std::size_t best = charges.size();
    for (std::size_t i = 0; i < charges.size(); ++i) {
        if (charges[i] <= room && (best == charges.size() || charges[i] > charges[best])) best = i;
    }
    return best;
}

}  // namespace capsim_detail

namespace {

using capsim_detail::ScheduleEntry;

// Schedule order: time first, equal times broken by the remaining fields in turn.
inline bool earlier(const ScheduleEntry& a, const ScheduleEntry& b) {
    if (a.time != b.time) return a.time < b.time;
    if (a.duration != b.duration) return a.duration < b.duration;
    if (a.need != b.need) return a.need < b.need;
    if (a.shots != b.shots) return a.shots < b.shots;
    if (a.clipSize != b.clipSize) return a.clipSize < b.clipSize;
    if (a.reloadTime != b.reloadTime) return a.reloadTime < b.reloadTime;
    return a.isInjector < b.isInjector;
}

// The schedule: few entries (one per group, or per module for clips and boosters), kept as a
// list of slots in schedule order, closed by an entry at infinity so that scans need no bounds
// check. The entry at the front is the next activation; once played it goes back at its new
// time, which is always later than the moment just played, so only the entries before its new
// place move up. Each entry keeps its slot; a booster that waits leaves the list until it is
// put back.
class ActiveSchedule {
public:
    explicit ActiveSchedule(const std::vector<ScheduleEntry>& entries) : entries_(entries) {
        order_.reserve(entries_.size() + 1);
        order_.push_back({kEnd, 0});
        for (std::size_t i = 0; i < entries_.size(); ++i) insert(i);
    }

    bool empty() const { return order_.front().time == kEnd; }
    std::size_t frontSlot() const { return order_.front().slot; }
    double frontTime() const { return order_.front().time; }
    ScheduleEntry& operator[](std::size_t slot) { return entries_[slot]; }

    // The front entry leaves the list (a booster that waits).
    void popFront() { order_.erase(order_.begin()); }
    // The front entry, whose time has moved on, takes its new place.
    void reinsertFront() {
        const Ref ref = order_.front();
        const double t = entries_[ref.slot].time;
        Ref* o = order_.data();
        std::size_t pos = 1;
        while (o[pos].time < t) {
            o[pos - 1] = o[pos];
            ++pos;
        }
        while (o[pos].time == t && earlier(entries_[o[pos].slot], entries_[ref.slot])) {
            o[pos - 1] = o[pos];
            ++pos;
        }
        o[pos - 1] = {t, ref.slot};
    }
    // An entry that is not in the list joins it (a waiting booster put back).
    void set(std::size_t slot, const ScheduleEntry& e) {
        entries_[slot] = e;
        insert(slot);
    }

private:
    static constexpr double kEnd = std::numeric_limits<double>::infinity();
    struct Ref {
        double time;
        std::size_t slot;
    };
    void insert(std::size_t slot) {
        const ScheduleEntry& e = entries_[slot];
        auto it = order_.begin();
        while (it->time < e.time || (it->time == e.time && it->time != kEnd && earlier(entries_[it->slot], e))) ++it;
        order_.insert(it, Ref{e.time, slot});
    }

    std::vector<ScheduleEntry> entries_;
    std::vector<Ref> order_;  // schedule order, then the closing entry
};

// A booster that found no room and waits to be used; its time does not matter while it waits.
struct Waiting {
    std::int64_t duration;
    double need;
    int shots;
    int clipSize;
    double reloadTime;
    std::size_t slot;  // where it goes back into the schedule; not part of its state

    auto key() const { return std::tie(duration, need, shots, clipSize, reloadTime); }
    bool operator<(const Waiting& o) const { return key() < o.key(); }
    bool operator==(const Waiting& o) const { return key() == o.key(); }
};

// The level record, one point per moment holding the level after its last change.
struct LevelRecord {
    std::vector<CapLevelPoint>& points;
    double lastMoment = -1.0;

    void add(double now, double level) {
        if (now == lastMoment && !points.empty()) {
            points.back().level = level;
        } else {
            points.push_back({now, level});
            lastMoment = now;
        }
    }
};

// Moves an entry to its next activation: one more shot, and a reload after the clip's last.
void advance(ScheduleEntry& e, double now) {
    e.time = now + static_cast<double>(e.duration);
    ++e.shots;
    if (e.clipSize > 0 && e.shots >= e.clipSize) {
        e.shots = 0;
        e.time += e.reloadTime;
    }
}

}  // namespace

void CapSimulator::run() {
    cap_stable_low = 0.0;
    cap_stable_high = 0.0;
    t = 0.0;
    saved_changes.clear();
    result_optimized_repeats = false;

    const capsim_detail::Schedule prepared = capsim_detail::buildSchedule(modules_, reload, stagger, t_max);
    ActiveSchedule schedule(prepared.entries);

    const double capacity = capacitorCapacity;
    const double tau = capacitorRecharge / 5.0;
    const double period = prepared.period;

    double cap = startingCapacity;
    double lowest = cap;
    double lowestPre = cap;
    double capAtBoundary = cap;
    double nextBoundary = period;
    double lastMoment = 0.0;

    std::vector<Waiting> waiting;
    std::vector<double> waitingCharges;  // parallel to `waiting`
    std::vector<Waiting> waitingAtBoundary;
    std::vector<Waiting> scratch;

    // The recharge decay over a gap. Gaps between moments recur (whole milliseconds, mostly
    // under a few seconds), and so do capacitors' recharge times from one run to the next:
    // each decay is computed once and kept by gap and time constant (gaps are never 0, so the
    // table's zeroed entries match nothing).
    constexpr std::size_t kDecaySlots = 4096;
    struct Decay {
        double gap;
        double tau;
        double factor;
    };
    thread_local std::array<Decay, kDecaySlots> decays{};
    auto decay = [&](double gap) {
        Decay& d = decays[static_cast<std::size_t>(static_cast<std::uint64_t>(gap) % kDecaySlots)];
        if (d.gap != gap || d.tau != tau) d = {gap, tau, std::exp(-gap / tau)};
        return d.factor;
    };

    // Levels are recorded per moment: a later change at the same moment replaces the earlier one.
    LevelRecord levels{saved_changes};
    auto record = [&](double now) { levels.add(now, cap); };
    auto useWaiting = [&](std::size_t index, double now) {
        const Waiting w = waiting[index];
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(index));
        waitingCharges.erase(waitingCharges.begin() + static_cast<std::ptrdiff_t>(index));
        cap = std::min(cap - w.need, capacity);
        record(now);
        ScheduleEntry e{now, w.duration, w.need, w.shots, w.clipSize, w.reloadTime, true};
        advance(e, now);
        schedule.set(w.slot, e);
    };

    bool stopped = false;
    while (!stopped && !schedule.empty()) {
        const double now = schedule.frontTime();
        if (now >= t_max) break;

        if (now != lastMoment) {
            // Recharge along the game's curve; a hull without capacitor has nothing to recharge.
            if (now > lastMoment && capacity > 0.0) {
                const double factor = decay(now - lastMoment);
                const double root = 1.0 + (std::sqrt(cap / capacity) - 1.0) * factor;
                cap = root * root * capacity;
            }
            lowestPre = std::min(lowestPre, cap);
            if (now == nextBoundary) {
                scratch = waiting;
                std::sort(scratch.begin(), scratch.end());
                if (optimize_repeats && cap >= capAtBoundary && scratch == waitingAtBoundary) {
                    result_optimized_repeats = true;
                    break;
                }
                capAtBoundary = morvast::utils::roundHalfEven(cap, stability_precision);
                waitingAtBoundary.swap(scratch);
                nextBoundary += period;
            }
            lastMoment = now;
        }

        const std::size_t slot = schedule.frontSlot();
        ScheduleEntry& e = schedule[slot];

        // A booster that would overfill the capacitor waits until there is room or need for it.
        if (e.isInjector && cap - e.need > capacity) {
            waiting.push_back({e.duration, e.need, e.shots, e.clipSize, e.reloadTime, slot});
            waitingCharges.push_back(-e.need);
            schedule.popFront();
            continue;
        }

        // Boosters cover an activation that could not otherwise be paid.
        while (!waiting.empty() && e.need > cap && cap < capacity) {
            const double shortfall = std::min(e.need - cap, capacity - cap);
            useWaiting(capsim_detail::pickInjectorForShortfall(waitingCharges, shortfall), now);
        }

        cap = std::min(cap - e.need, capacity);
        record(now);

        if (cap < lowest) {
            if (cap < 0.0) {  // ran dry
                stopped = true;
                break;
            }
            lowest = cap;
        }

        // Top up with waiting boosters whose whole charge now fits, largest first.
        while (!waiting.empty() && cap < capacity) {
            const std::size_t index = capsim_detail::pickInjectorForRoom(waitingCharges, capacity - cap);
            if (index == waiting.size()) break;
            useWaiting(index, now);
        }

        advance(e, now);
        schedule.reinsertFront();
    }

    t = lastMoment;
    if (cap > 0.0) {
        cap_stable_low = lowest;
        cap_stable_high = lowestPre;
    }
    for (CapLevelPoint& p : saved_changes) {
        p.time /= 1000.0;
        p.level = std::max(0.0, p.level);
    }
}

}  // namespace altrix
