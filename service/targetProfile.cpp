/*
 * Passes changes to target profiles on to the database and, where fits may be affected, to the fit
 * service. Saving values and deleting a profile return the fits recalculated; creating, renaming
 * and copying go to the database alone. The class holds no state, and its single instance serves
 * the two text exchange methods, which are not static.
 */
#include "service/targetProfile.h"

#include "morvast/db/db.h"
#include "morvast/db/saveddata/profileQueries.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/fit.h"
#include "service/profileImportMessage.h"

#include <algorithm>

namespace altrix::service {

TargetProfile& TargetProfile::getInstance() {
    static TargetProfile instance;
    return instance;
}

std::vector<TargetProfile::Profile> TargetProfile::getUserTargetProfileList() {
    return morvast::db::getTargetProfileList();
}

const std::vector<std::shared_ptr<const morvast::TargetProfile>>& TargetProfile::getBuiltinTargetProfileList() {
    return morvast::TargetProfile::getBuiltinList();
}

TargetProfile::Profile TargetProfile::newPattern(const std::string& name) {
    auto profile = std::make_shared<morvast::TargetProfile>();
    profile->rawName = name;
    morvast::db::save(profile);
    return profile;
}

void TargetProfile::renamePattern(const Profile& profile, const std::string& newName) {
    profile->rawName = newName;
    morvast::db::save(profile);
}

std::set<int> TargetProfile::deletePattern(const Profile& profile) {
    // The removal comes first: the fit service is asked afterwards to release the deleted choices.
    morvast::db::remove(profile);
    return Fit::getInstance().releaseDeletedChoices();
}

TargetProfile::Profile TargetProfile::copyPattern(const Profile& profile) {
    auto copied = profile->copy();
    morvast::db::save(copied);
    return copied;
}

std::set<int> TargetProfile::saveChanges(const Profile& profile) {
    morvast::db::save(profile);
    // Fits are looked up by the profile's ID, so a profile without one gives an empty set.
    return profile->ID ? Fit::getInstance().processTargetProfileChange(*profile->ID) : std::set<int>{};
}

void TargetProfile::importPatterns(std::string_view text) {
    auto result = morvast::TargetProfile::importPatterns(text);
    // The counts of records, lines and lines read decide whether there is a message; none means
    // the import was complete.
    if (auto message = detail::profileImportMessage(result.records.size(), result.lines, result.linesRead))
        throw ImportError(*message);
}

std::string TargetProfile::exportPatterns() {
    auto profiles = getUserTargetProfileList();
    // Sorts this call's own list of pointers; profiles with equal names keep the order they were
    // listed in.
    std::stable_sort(profiles.begin(), profiles.end(),
                     [](const Profile& a, const Profile& b) { return a->fullName() < b->fullName(); });
    return morvast::TargetProfile::exportPatterns(profiles);
}

}  // namespace altrix::service
