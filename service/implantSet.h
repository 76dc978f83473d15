#pragma once
// The implant-set service: the user's saved implant sets for the editor, the menus and the fit
// service, and their exchange as text.

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {
class ImplantSet;
class Implant;
}  // namespace morvast

namespace altrix::service {

class ImplantSets {
public:
    using Set = std::shared_ptr<morvast::ImplantSet>;
    using ImplantPtr = std::shared_ptr<morvast::Implant>;

    // Why an import was not complete; its message is shown to the user. What was imported stays.
    struct ImportError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    static ImplantSets& getInstance();

    static std::vector<Set> getImplantSetList();
    // The saved set of that name (or identifier), or none.
    static Set getImplantSet(std::string_view name);
    static Set getImplantSet(int id);
    // The implants of the set with that identifier; std::invalid_argument when there is none.
    static const std::vector<ImplantPtr>& getImplants(int setID);
    // New implants of the items, each replacing the set's implant of its slot; one commit. An
    // item that is not an implant fails with std::invalid_argument before the commit.
    static void addImplants(int setID, const std::vector<int>& itemIDs);
    static void removeImplant(int setID, const ImplantPtr& implant);
    static Set newSet(const std::string& name);
    static void renameSet(const Set& set, const std::string& newName);
    static void deleteSet(const Set& set);
    // A saved copy named after the set with " copy", holding copies of its implants.
    static Set copySet(const Set& set);
    static void saveChanges(const Set& set);

    // Reads implant-set text; throws ImportError when no set was read or lines were skipped.
    void importSets(std::string_view text);
    // Every saved set, sorted by name.
    std::string exportSets();

private:
    ImplantSets() = default;
};

}  // namespace altrix::service
