/*
 * Turns the text of a drag into commands for the fit without touching the fit itself. The start of
 * a drag stores its text in static state shared by the whole program; a drop is compared with that
 * text and split into a source word and a number. The decision functions keep no state: they look
 * at the source, the row dropped on and the held keys, and return what the caller is to carry out.
 * An empty command list means that the drop does nothing.
 */
#include "gui/dragDrop.h"

#include <array>
#include <charconv>

namespace altrix::gui {

std::optional<std::string> DragDropHelper::data;
bool DragDropHelper::dragging = false;

std::optional<DragPayload> parsePayload(const std::string& text) {
    static constexpr std::array<const char*, 5> sources{"fitting", "cargo", "market", "drone", "fighter"};
    auto colon = text.find(':');
    if (colon == std::string::npos || text.find(':', colon + 1) != std::string::npos) return std::nullopt;
    DragPayload payload{text.substr(0, colon), 0};
    bool known = false;
    for (const char* s : sources) known = known || payload.source == s;
    if (!known) return std::nullopt;
    const char* first = text.data() + colon + 1;
    const char* last = text.data() + text.size();
    if (first == last) return std::nullopt;
    auto [ptr, ec] = std::from_chars(first, last, payload.value);
    // The number must use up the whole rest: "market:587" gives 587, "market:587x" gives nothing.
    // A minus sign is read, so "fitting:-1" passes here and is turned away by the range check in
    // decideFittingDrop.
    if (ec != std::errc() || ptr != last) return std::nullopt;
    return payload;
}

void DragDropHelper::begin(const std::string& payload) {
    data = payload;
    dragging = true;
}

// The stored text stays behind; the cleared flag alone makes accept refuse later drops.
void DragDropHelper::end() { dragging = false; }

std::optional<DragPayload> DragDropHelper::accept(const std::string& droppedText) {
    if (!dragging || !data || *data != droppedText) return std::nullopt;
    return parsePayload(*data);
}

namespace {

using Cmd = DropCommand;
using K = DropCommand::Kind;

bool isSlotRow(const DropTarget& t) { return t.kind == DropTarget::Kind::EmptySlot || t.kind == DropTarget::Kind::Module; }

}  // namespace

std::vector<DropCommand> decideFittingDrop(const DragPayload& payload, const DropTarget& target,
                                           const DropSubject& subject, const Modifiers& mods,
                                           const std::vector<int>& allPositions) {
    if (payload.source == "fitting") {
        // With 8 modules in the fit, the values 0 to 7 pass.
        if (payload.value < 0 || payload.value >= static_cast<long>(allPositions.size())) return {};
        const int src = static_cast<int>(payload.value);
        if (!isSlotRow(target)) return {};
        if (subject.sourceSlot != target.slot) return {};
        if (!target.position) return {Cmd{K::LogMissingPosition}};
        // Shift held as well makes no difference here, unlike in the exact checks below.
        if (mods.control && mods.alt) return {Cmd{K::FillWithClonedLocalModules, 0, {src}}};
        if (mods.onlyControl()) {
            if (target.kind == DropTarget::Kind::EmptySlot) return {Cmd{K::CloneLocalModule, 0, {src, *target.position}}};
            return {};
        }
        if (mods.none()) return {Cmd{K::SwapLocalModules, 0, {src, *target.position}}};
        return {};
    }
    if (payload.source == "cargo") {
        if (!isSlotRow(target) || !target.position) return {};
        if (mods.onlyShift()) return {Cmd{K::BatchCargoToLocalModule, payload.value, {*target.position}, false}};
        // Copying needs Control alone; any other combination that gets here, such as Control with
        // Alt, moves the item.
        return {Cmd{K::CargoToLocalModule, payload.value, {*target.position}, mods.onlyControl()}};
    }
    if (payload.source == "market") {
        const long item = payload.value;
        const bool alt = mods.onlyAlt();
        const bool hasTarget = isSlotRow(target) && target.position.has_value();
        switch (subject.itemKind) {
            case DropSubject::ItemKind::Module:
                if (hasTarget && target.kind == DropTarget::Kind::Module) {
                    // Alt widens the replacement to the similar modules, and its fall-back fills
                    // the fit instead of adding one module.
                    std::vector<int> positions = alt ? target.similarPositions : std::vector<int>{*target.position};
                    return {Cmd{K::ReplaceLocalModule, item, positions},
                            alt ? Cmd{K::FillWithNewLocalModules, item} : Cmd{K::AddLocalModule, item}};
                }
                // Reached for an empty slot or a row without a usable position; with Alt the slot
                // aimed at plays no part.
                if (alt) return {Cmd{K::FillWithNewLocalModules, item}};
                if (hasTarget) return {Cmd{K::ReplaceLocalModule, item, {*target.position}}};
                return {Cmd{K::AddLocalModule, item}};
            case DropSubject::ItemKind::Subsystem:
                return {Cmd{K::AddLocalModule, item}};
            case DropSubject::ItemKind::Charge:
                // Without a module under the drop, the charge goes to all modules of the fit.
                if (!hasTarget || target.kind == DropTarget::Kind::EmptySlot)
                    return {Cmd{K::ChangeLocalModuleCharges, item, allPositions}};
                if (alt)
                    return {Cmd{K::ChangeLocalModuleCharges, item, target.similarPositions},
                            Cmd{K::ChangeLocalModuleCharges, item, allPositions}};
                return {Cmd{K::ChangeLocalModuleCharges, item, {*target.position}}};
            case DropSubject::ItemKind::Other:
                return {};
        }
    }
    // "drone" and "fighter" are valid payload sources but lead to no command here.
    return {};
}

ModuleToCargoDrop decideModuleToCargoDrop(const Modifiers& mods) {
    // Shift with Control matches neither test and gives {false, false}, a plain move.
    if (mods.onlyShift()) return {true, false};
    return {false, mods.onlyControl()};
}

}  // namespace altrix::gui
