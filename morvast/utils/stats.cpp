/*
 * Adds, scales and compares damage and repair figures, and writes numbers as text for the repr()
 * methods. DmgTypes keeps raw damage and breacher ticks; applied() derives the figures left after
 * the profile's resists and caches them. Code that changes the raw figures, the ticks or the
 * profile must clear cacheValid_, or stale results are returned. The operators work on raw
 * figures, so resists are applied once, after adding and scaling.
 */
#include "morvast/utils/stats.h"

#include "morvast/utils/float.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace morvast::utils {

// Scaling both parts by a non-negative factor scales the smaller of them, which
// DmgTypes::applied() picks, by that same factor.
BreacherInfo& BreacherInfo::operator*=(double m) {
    if (m != 1.0) {
        absolute *= m;
        relative *= m;
    }
    return *this;
}

// Ticks under one key are stored side by side, not summed, because which is strongest can depend
// on the profile.
void DmgTypes::add_breacher(double key, BreacherInfo tick) {
    breachers_[key].push_back(tick);
    cacheValid_ = false;
}

// The profile is read when the cache is rebuilt, so a later change to the same profile object
// shows after setting it again.
void DmgTypes::setProfile(std::shared_ptr<const DamageProfile> profile) {
    profile_ = std::move(profile);
    cacheValid_ = false;
}

// The returned reference points into cache_, which the next rebuild overwrites.
const DmgTypes::Applied& DmgTypes::applied() const {
    if (cacheValid_) return cache_;
    Applied a{};
    if (profile_) {
        a.em = em_ * (1.0 - profile_->emAmount());
        a.thermal = thermal_ * (1.0 - profile_->thermalAmount());
        a.kinetic = kinetic_ * (1.0 - profile_->kineticAmount());
        a.explosive = explosive_ * (1.0 - profile_->explosiveAmount());
    } else {
        a.em = em_;
        a.thermal = thermal_;
        a.kinetic = kinetic_;
        a.explosive = explosive_;
    }
    // Ticks landing at the same time do not add up: only the strongest one counts.
    a.pure = 0.0;
    for (const auto& [key, ticks] : breachers_) {
        double best = 0.0;
        bool any = false;
        for (const auto& tick : ticks) {
            // With 50000 hit points, a tick of absolute 800 and relative 0.01 does min(800, 500) =
            // 500. Infinite hit points and a positive relative part leave the absolute 800.
            double v = profile_ ? std::min(tick.absolute, tick.relative * profile_->hp()) : tick.absolute;
            if (!any || v > best) best = v;
            any = true;
        }
        // Different keys do add up: ticks of 500 and 300 under one key and 200 under another give
        // 700.
        a.pure += best;
    }
    a.total = a.em + a.thermal + a.kinetic + a.explosive + a.pure;
    cache_ = a;
    cacheValid_ = true;
    return cache_;
}

std::array<double, 6> DmgTypes::values() const {
    const Applied& a = applied();
    // The sixth value already contains the other five, so summing the array would count the damage
    // twice.
    return {a.em, a.thermal, a.kinetic, a.explosive, a.pure, a.total};
}

// Tests the raw figures, so damage that the profile resists completely still reads as true.
DmgTypes::operator bool() const {
    if (em_ != 0.0 || thermal_ != 0.0 || kinetic_ != 0.0 || explosive_ != 0.0) return true;
    for (const auto& [key, ticks] : breachers_)
        for (const auto& tick : ticks)
            if (tick.absolute != 0.0 || tick.relative != 0.0) return true;
    return false;
}

bool DmgTypes::operator==(const DmgTypes& other) const {
    // Compares about seven significant digits, so 0.1 + 0.2 equals 0.3 here.
    if (floatUnerr(em_) != floatUnerr(other.em_) || floatUnerr(thermal_) != floatUnerr(other.thermal_) ||
        floatUnerr(kinetic_) != floatUnerr(other.kinetic_) || floatUnerr(explosive_) != floatUnerr(other.explosive_))
        return false;
    // Equal sizes keep `b` within range in the loop below, which advances both iterators but
    // checks just `a`.
    if (breachers_.size() != other.breachers_.size()) return false;
    for (auto a = breachers_.begin(), b = other.breachers_.begin(); a != breachers_.end(); ++a, ++b)
        if (a->first != b->first) return false;
    // Compares pointers: two separate profiles with the same resists count as different.
    return profile_ == other.profile_;
}

DmgTypes DmgTypes::operator+(const DmgTypes& other) const {
    DmgTypes out(em_ + other.em_, thermal_ + other.thermal_, kinetic_ + other.kinetic_,
                 explosive_ + other.explosive_);
    // The sum keeps the left operand's profile and ignores the other's, so a + b and b + a can
    // apply different resists.
    out.profile_ = profile_;
    out.breachers_ = breachers_;
    for (const auto& [key, ticks] : other.breachers_) {
        auto& dst = out.breachers_[key];
        dst.insert(dst.end(), ticks.begin(), ticks.end());
    }
    return out;
}

DmgTypes& DmgTypes::operator+=(const DmgTypes& other) {
    em_ += other.em_;
    thermal_ += other.thermal_;
    kinetic_ += other.kinetic_;
    explosive_ += other.explosive_;
    for (const auto& [key, ticks] : other.breachers_) {
        auto& dst = breachers_[key];
        dst.insert(dst.end(), ticks.begin(), ticks.end());
    }
    cacheValid_ = false;
    return *this;
}

DmgTypes DmgTypes::operator*(double m) const {
    DmgTypes out(*this);
    out.em_ *= m;
    out.thermal_ *= m;
    out.kinetic_ *= m;
    out.explosive_ *= m;
    for (auto& [key, ticks] : out.breachers_)
        for (auto& tick : ticks) tick = tick * m;
    // The copy brought the unscaled cache along, so it must be dropped here.
    out.cacheValid_ = false;
    return out;
}

DmgTypes& DmgTypes::operator*=(double m) {
    // Returning early also keeps a valid cache.
    if (m == 1.0) return *this;
    em_ *= m;
    thermal_ *= m;
    kinetic_ *= m;
    explosive_ *= m;
    for (auto& [key, ticks] : breachers_)
        for (auto& tick : ticks) tick *= m;
    cacheValid_ = false;
    return *this;
}

// The divisor should not be 0: a damage figure would become infinite, or NaN if it was 0 itself.
DmgTypes DmgTypes::operator/(double d) const {
    DmgTypes out(*this);
    out.em_ /= d;
    out.thermal_ /= d;
    out.kinetic_ /= d;
    out.explosive_ /= d;
    for (auto& [key, ticks] : out.breachers_)
        for (auto& tick : ticks) tick = tick / d;
    out.cacheValid_ = false;
    return out;
}

// The names follow the order of values(), which also has a total that gets no name here.
std::vector<std::string> DmgTypes::names(bool shortNames, const PostProcessor& postProcessor, bool includePure) {
    std::vector<std::string> out = shortNames ? std::vector<std::string>{"em", "th", "kin", "exp"}
                                              : std::vector<std::string>{"em", "thermal", "kinetic", "explosive"};
    if (includePure) out.emplace_back("pure");
    if (postProcessor)
        for (auto& n : out) n = postProcessor(n);
    return out;
}

std::string DmgTypes::repr() const {
    // Prints raw damage without the profile's resists; the breacher figure counts keys, not ticks.
    return "<DmgTypes(em=" + reprNumber(em_) + ", thermal=" + reprNumber(thermal_) + ", kinetic=" +
           reprNumber(kinetic_) + ", explosive=" + reprNumber(explosive_) +
           ", breachers=" + std::to_string(breachers_.size()) + ")>";
}

bool RRTypes::operator==(const RRTypes& o) const {
    return floatUnerr(shield) == floatUnerr(o.shield) && floatUnerr(armor) == floatUnerr(o.armor) &&
           floatUnerr(hull) == floatUnerr(o.hull) && floatUnerr(capacitor) == floatUnerr(o.capacitor);
}

RRTypes& RRTypes::operator+=(const RRTypes& o) {
    shield += o.shield;
    armor += o.armor;
    hull += o.hull;
    capacitor += o.capacitor;
    return *this;
}

RRTypes& RRTypes::operator*=(double m) {
    if (m != 1.0) {
        shield *= m;
        armor *= m;
        hull *= m;
        capacitor *= m;
    }
    return *this;
}

RRTypes& RRTypes::operator/=(double d) {
    if (d != 1.0) {
        shield /= d;
        armor /= d;
        hull /= d;
        capacitor /= d;
    }
    return *this;
}

std::vector<std::string> RRTypes::names(bool ehpOnly, const PostProcessor& postProcessor) {
    std::vector<std::string> out{"shield", "armor", "hull"};
    // Capacitor is not hit points, so it is left out on request; being last, it does not shift the
    // others.
    if (!ehpOnly) out.emplace_back("capacitor");
    if (postProcessor)
        for (auto& n : out) n = postProcessor(n);
    return out;
}

std::string RRTypes::repr() const {
    return "<RRTypes(shield=" + reprNumber(shield) + ", armor=" + reprNumber(armor) + ", hull=" + reprNumber(hull) +
           ", capacitor=" + reprNumber(capacitor) + ")>";
}

std::string reprNumber(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string out(buf, res.ptr);
    // Marks whole numbers as floating point: 5 becomes "5.0", while 2.5 and "1e+22" stay as they
    // are.
    if (out.find_first_of(".en") == std::string::npos) out += ".0";
    return out;
}

}  // namespace morvast::utils
