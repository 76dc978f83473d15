#pragma once
// Drag and drop between the lists: the text payload ("fitting:3", "market:587"), the holder
// of the drag the program started last, and the decisions of the fitting view's drops.

#include <optional>
#include <string>
#include <vector>

namespace altrix::gui {

struct DragPayload {
    std::string source;  // "fitting", "cargo", "market", "drone", "fighter"
    long value = 0;
    std::string text() const { return source + ":" + std::to_string(value); }
};

// A payload from its text: a known source word, one colon, a decimal whole number that fits;
// anything else is none.
std::optional<DragPayload> parsePayload(const std::string& text);

// The payload of the drag most recently started in this program, and whether that drag is
// still running. A drop is taken only while the program's own drag runs and the dropped text
// is that payload: text dragged in from another program is ignored.
class DragDropHelper {
public:
    static std::optional<std::string> data;
    static bool dragging;
    // Call around the toolkit's DoDragDrop.
    static void begin(const std::string& payload);
    static void end();
    // The payload a drop of `droppedText` acts on, or none for a foreign or malformed drop.
    static std::optional<DragPayload> accept(const std::string& droppedText);
};

// Modifier keys held at the drop, compared exactly.
struct Modifiers {
    bool control = false, alt = false, shift = false;
    bool none() const { return !control && !alt && !shift; }
    bool onlyControl() const { return control && !alt && !shift; }
    bool onlyAlt() const { return alt && !control && !shift; }
    bool onlyShift() const { return shift && !control && !alt; }
};

// What a fitting-view row is, as far as a drop cares.
struct DropTarget {
    enum class Kind { None, Separator, Mode, EmptySlot, Module };
    Kind kind = Kind::None;
    std::optional<int> position;  // the row's module position in the fit (none: not in the fit)
    int slot = 0;                 // the row's slot kind (FittingSlot as int)
    std::vector<int> similarPositions;  // positions similar to the target module
};

// What the drop's subject is: a fit module (for "fitting"), or a market item's kind.
struct DropSubject {
    enum class ItemKind { Other, Module, Subsystem, Charge };
    ItemKind itemKind = ItemKind::Other;
    int sourceSlot = 0;  // "fitting": the dragged module's slot kind
    long itemID = 0;
};

// One command the drop submits.
struct DropCommand {
    enum class Kind {
        FillWithClonedLocalModules,  // (position)
        CloneLocalModule,            // (position, target position)
        SwapLocalModules,            // (position, target position)
        BatchCargoToLocalModule,     // (itemID, target position, copy false)
        CargoToLocalModule,          // (itemID, target position, copy)
        ReplaceLocalModule,          // (itemID, positions)
        FillWithNewLocalModules,     // (itemID)
        AddLocalModule,              // (itemID)
        ChangeLocalModuleCharges,    // (itemID, positions)
        LogMissingPosition,          // nothing submitted; the target module is not in the fit
    };
    DropCommand(Kind k, long item = 0, std::vector<int> pos = {}, bool copyIt = false)
        : kind(k), itemID(item), positions(std::move(pos)), copy(copyIt) {}
    Kind kind;
    long itemID = 0;
    std::vector<int> positions;  // the source position first for moves, then the target's
    bool copy = false;
    bool operator==(const DropCommand&) const = default;
};

// The commands of a drop on the fitting view, tried in order until one reports a change (the
// later ones are the fall-backs). `allPositions` are the positions of all the fit's modules.
std::vector<DropCommand> decideFittingDrop(const DragPayload& payload, const DropTarget& target,
                                           const DropSubject& subject, const Modifiers& mods,
                                           const std::vector<int>& allPositions);

// A fit module dropped on the cargo list: exactly Shift moves all like modules (or their
// charges), exactly Control copies the one module, anything else moves it (swapping it with
// the cargo module it was dropped on, when that can be done).
struct ModuleToCargoDrop {
    bool batch = false;
    bool copy = false;
    bool operator==(const ModuleToCargoDrop&) const = default;
};
ModuleToCargoDrop decideModuleToCargoDrop(const Modifiers& mods);

}  // namespace altrix::gui
