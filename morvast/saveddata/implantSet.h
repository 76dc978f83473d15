#pragma once
// The user implant set: a named, saved group of implants, at most one per implant slot, that the
// user applies to fits and characters (table implantSets; its implants through implantSetMap).
// Sets travel as text: a "[name]" line followed by one line per implant name.

#include "morvast/db/db.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {

class Implant;

class ImplantSet : public db::SavedRecord, public std::enable_shared_from_this<ImplantSet> {
public:
    explicit ImplantSet(std::string name = "");

    const std::vector<std::shared_ptr<Implant>>& implants() const { return implants_; }
    // Appends the implant unless another implant of the set holds its slot (then it is dropped
    // and false returned).
    bool append(std::shared_ptr<Implant> implant);
    // Takes the implant out; its stored row goes with the next flush.
    void remove(const std::shared_ptr<Implant>& implant);
    // The implant in `slot`, or none.
    std::shared_ptr<Implant> inSlot(int slot) const;

    // A new set named after this one with " copy", holding a copy of each implant in order.
    std::shared_ptr<ImplantSet> copy() const;

    // The implant-set text of the given sets in the given order.
    static std::string exportSets(std::span<const std::shared_ptr<ImplantSet>> sets);

    // Saved-data unit of work: the set's row, its implants and their links; removed implants
    // are deleted.
    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

    std::optional<int> ID;
    std::string name;
    std::optional<std::string> created;
    std::optional<std::string> modified;

private:
    friend struct ImplantSetLoader;
    // Lets later look-ups answer this set once it is stored.
    void rememberStored();
    std::vector<std::shared_ptr<Implant>> implants_;
    std::vector<std::shared_ptr<Implant>> removed_;
};

namespace db {
// Every stored user implant set, by identifier.
std::vector<std::shared_ptr<ImplantSet>> getImplantSetList();
// The stored set with that identifier, or the first (lowest identifier) with exactly that name.
std::shared_ptr<ImplantSet> getImplantSet(int id);
std::shared_ptr<ImplantSet> getImplantSet(std::string_view name);
}  // namespace db

}  // namespace morvast
