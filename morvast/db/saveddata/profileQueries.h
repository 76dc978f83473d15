#pragma once
// Saved-data look-ups of the user damage patterns (table damagePatterns) and target profiles
// (table targetResists). Each holds `sd_lock()` while it uses the session.
//
// A look-up answers the same record object for as long as the program holds it: loaded and
// newly stored records are kept by identifier, weakly, and a record removed through
// `db::remove` is forgotten. With `useCache` false the database is asked again, but a record
// still held is answered as that same object.

#include <memory>
#include <string_view>
#include <vector>

namespace morvast {
class DamagePattern;
class TargetProfile;
}  // namespace morvast

namespace morvast::db {

// Every stored (user) pattern, by identifier.
std::vector<std::shared_ptr<DamagePattern>> getDamagePatternList();
// The stored pattern with that identifier, or the first (lowest identifier) with exactly that
// raw name; none when there is none.
std::shared_ptr<DamagePattern> getDamagePattern(int id, bool useCache = true);
std::shared_ptr<DamagePattern> getDamagePattern(std::string_view rawName, bool useCache = true);

std::vector<std::shared_ptr<TargetProfile>> getTargetProfileList();
std::shared_ptr<TargetProfile> getTargetProfile(int id, bool useCache = true);
std::shared_ptr<TargetProfile> getTargetProfile(std::string_view rawName, bool useCache = true);

// Called by the records when they have been inserted, so that later look-ups answer them.
void rememberStored(const std::shared_ptr<DamagePattern>& pattern);
void rememberStored(const std::shared_ptr<TargetProfile>& profile);

}  // namespace morvast::db
