#pragma once
// The target-profile service: the user's saved target profiles for the editors, the menus and
// the fit service, and their exchange as text.

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {
class TargetProfile;
}

namespace altrix::service {

class TargetProfile {
public:
    using Profile = std::shared_ptr<morvast::TargetProfile>;

    // Why an import was not complete; its message is shown to the user. What was imported stays.
    struct ImportError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    static TargetProfile& getInstance();

    static std::vector<Profile> getUserTargetProfileList();
    static const std::vector<std::shared_ptr<const morvast::TargetProfile>>& getBuiltinTargetProfileList();
    // A new profile with no resists, speed, signature radius, radius or hit points, saved.
    static Profile newPattern(const std::string& name);
    static void renamePattern(const Profile& profile, const std::string& newName);
    // Deletes the profile; the fits that used it are left with none (see
    // Fit::releaseDeletedChoices). Returns the fits recalculated.
    static std::set<int> deletePattern(const Profile& profile);
    // A saved copy named after the profile with " copy".
    static Profile copyPattern(const Profile& profile);
    // Saves the profile's values; the open fits that use it are recalculated, and returned.
    static std::set<int> saveChanges(const Profile& profile);

    // Reads profile text; throws ImportError when nothing or not everything could be read.
    void importPatterns(std::string_view text);
    // Every saved profile, sorted by full name.
    std::string exportPatterns();

private:
    TargetProfile() = default;
};

}  // namespace altrix::service
