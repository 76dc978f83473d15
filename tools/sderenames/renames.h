#pragma once
// Derives item renames from several versions of the game's static data export: an item keeps
// its type identifier when the game renames it, so comparing the English type names by
// identifier across versions gives every old name and the item's current name.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sderenames {

using TypeID = std::int64_t;

// One export version: type identifier to English type name.
using TypeNames = std::map<TypeID, std::string>;

struct CurrentType {
    std::string name;
    int categoryID = 0;
    bool published = true;
};

// The newest export: type identifier to name and category.
using CurrentTypes = std::map<TypeID, CurrentType>;

struct Rename {
    std::string oldName;
    std::string newName;
    TypeID typeID = 0;
    int categoryID = 0;
};

// An old name left out of the table, and why.
struct LeftOut {
    enum class Reason {
        NowAnotherItem,   // a current item carries the name: a look-up finds that item
        SeveralItems,     // the name was carried by items that now have different names
        NotWritable,      // the table cannot hold the name (a tab, a line break, "#" or "[" first...)
    };
    std::string name;
    Reason reason;
    std::vector<TypeID> formerTypes;  // the items that carried the name earlier
    std::vector<TypeID> currentTypes;  // NowAnotherItem: the items that carry it now
};

struct Derived {
    std::vector<Rename> renames;  // sorted by category, new name, old name
    std::vector<LeftOut> leftOut;  // only names of items of the kept categories, sorted by name
};

// Every English name an item of `current` had in one of `older` and has no longer becomes a
// rename to its current name (so a chain of renames over the versions leads straight to the
// current name). Only published items whose current category is in `categories` are kept (an
// unpublished item is no longer offered to fits). A name that a
// current item carries, or that several items carried that are now named differently, is left
// out: a look-up by that name must not be turned into another item.
Derived deriveRenames(const std::vector<TypeNames>& older, const CurrentTypes& current,
                      const std::set<int>& categories);

// The table text (see service/conversions/tables): a comment header, then one pack `packName`
// with the renames, one "old<TAB>new" a line under a comment per category; the names left out
// are listed as comments at the end.
std::string writeTable(const Derived& derived, const std::string& packName, const std::map<int, std::string>& categoryNames,
                       const std::vector<std::string>& versions);

}  // namespace sderenames
