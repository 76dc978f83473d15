/*
 * Passes the user's damage patterns between the callers, the database and the pattern class, and
 * adds what the application needs around those calls. Each edit is saved at once, and deleting or
 * changing a pattern also goes to the fit service, whose set of recalculated fits is handed back.
 * The service keeps no state of its own.
 */
#include "service/damagePattern.h"

#include "morvast/db/db.h"
#include "morvast/db/saveddata/profileQueries.h"
#include "morvast/saveddata/damagePattern.h"
#include "service/fit.h"
#include "service/profileImportMessage.h"

#include <algorithm>

namespace altrix::service {

DamagePattern& DamagePattern::getInstance() {
    static DamagePattern instance;
    return instance;
}

std::vector<DamagePattern::Pattern> DamagePattern::getUserDamagePatternList() {
    return morvast::db::getDamagePatternList();
}

const std::vector<std::shared_ptr<const morvast::DamagePattern>>& DamagePattern::getBuiltinDamagePatternList() {
    return morvast::DamagePattern::getBuiltinList();
}

DamagePattern::Pattern DamagePattern::getDamagePattern(std::string_view name) {
    return morvast::db::getDamagePattern(name);
}

DamagePattern::Pattern DamagePattern::getDamagePattern(int id) { return morvast::db::getDamagePattern(id); }

DamagePattern::Pattern DamagePattern::newPattern(const std::string& name) {
    auto pattern = std::make_shared<morvast::DamagePattern>(0, 0, 0, 0);
    // The name is set before the save, so the record is stored under it from the start.
    pattern->rawName = name;
    morvast::db::save(pattern);
    return pattern;
}

void DamagePattern::renamePattern(const Pattern& pattern, const std::string& newName) {
    pattern->rawName = newName;
    morvast::db::save(pattern);
}

std::set<int> DamagePattern::deletePattern(const Pattern& pattern) {
    // The removal has to come first: the fit service is not told which pattern went and looks for
    // choices that are already deleted.
    morvast::db::remove(pattern);
    return Fit::getInstance().releaseDeletedChoices();
}

DamagePattern::Pattern DamagePattern::copyPattern(const Pattern& pattern) {
    auto copied = pattern->copy();
    morvast::db::save(copied);
    return copied;
}

std::set<int> DamagePattern::saveChanges(const Pattern& pattern) {
    morvast::db::save(pattern);
    // A pattern without an identifier has nothing the fit service could look up, so no fit is
    // recalculated.
    return pattern->ID ? Fit::getInstance().processDamagePatternChange(*pattern->ID) : std::set<int>{};
}

void DamagePattern::importPatterns(std::string_view text) {
    auto result = morvast::DamagePattern::importPatterns(text);
    // A message exists only when the import was incomplete. By then the readable patterns have
    // been taken in, so the exception reports and undoes nothing.
    if (auto message = detail::profileImportMessage(result.records.size(), result.lines, result.linesRead))
        throw ImportError(*message);
}

std::string DamagePattern::exportPatterns() {
    std::vector<Pattern> patterns;
    // The exclusion compares the raw name, while the sorting below uses the full name.
    for (auto& pattern : getUserDamagePatternList())
        if (pattern->rawName != "Uniform" && pattern->rawName != "Selected Ammo") patterns.push_back(pattern);
    // Patterns with equal full names keep the order of the database list.
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const Pattern& a, const Pattern& b) { return a->fullName() < b->fullName(); });
    return morvast::DamagePattern::exportPatterns(patterns);
}

}  // namespace altrix::service
