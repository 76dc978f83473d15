#pragma once
// The damage-pattern service: the user's saved damage patterns for the editors, the menus and
// the fit service, and their exchange as text.

#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {
class DamagePattern;
}

namespace altrix::service {

class DamagePattern {
public:
    using Pattern = std::shared_ptr<morvast::DamagePattern>;

    // Why an import was not complete; its message is shown to the user. What was imported stays.
    struct ImportError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    static DamagePattern& getInstance();

    static std::vector<Pattern> getUserDamagePatternList();
    static const std::vector<std::shared_ptr<const morvast::DamagePattern>>& getBuiltinDamagePatternList();
    // The saved pattern of that raw name (or identifier), or none.
    static Pattern getDamagePattern(std::string_view name);
    static Pattern getDamagePattern(int id);
    // A new pattern with all amounts 0, saved.
    static Pattern newPattern(const std::string& name);
    static void renamePattern(const Pattern& pattern, const std::string& newName);
    // Deletes the pattern; the fits that used it get the default pattern (see
    // Fit::releaseDeletedChoices). Returns the fits recalculated.
    static std::set<int> deletePattern(const Pattern& pattern);
    // A saved copy named after the pattern with " copy".
    static Pattern copyPattern(const Pattern& pattern);
    // Saves the pattern's values; the open fits that use it are recalculated, and returned.
    static std::set<int> saveChanges(const Pattern& pattern);

    // Reads pattern text; throws ImportError when nothing or not everything could be read.
    void importPatterns(std::string_view text);
    // Every saved pattern but "Uniform" and "Selected Ammo", sorted by full name.
    std::string exportPatterns();

private:
    DamagePattern() = default;
};

}  // namespace altrix::service
