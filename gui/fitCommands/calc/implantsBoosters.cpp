/*
 * Adds, removes and switches the implants and boosters of a fit, toggles side effects of boosters
 * and sets where the fit's implants come from. One set of templates serves both kinds of item,
 * with Ops supplying what differs between them. Items are addressed by their position in the fit's
 * list, and a removed or displaced one is kept as an info record from which an undo builds a new
 * object. Undo runs a fresh command with the saved values, so it depends on the list being as Do
 * left it. None of these commands asks for a recalculation itself.
 */
#include "gui/fitCommands/calc/implantsBoosters.h"
#include "gui/fitCommands/lookups.h"

#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/implant.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace altrix::fitCommands {

namespace {
// Created on first use and then shared by every command below.
auto& implantsBoostersLog() {
    static auto logger = altrix::logging::get("altrix.gui.fitCommands.calc.implantsBoosters");
    return logger;
}
}  // namespace

namespace detail {

// Declared without a body on purpose of the design: a kind that has no specialisation fails to
// compile instead of getting default behaviour.
template <class Kind>
struct Ops;

template <>
struct Ops<BoosterKind> {
    using Info = BoosterInfo;
    static constexpr const char* noun = "booster";
    static auto& list(morvast::Fit& fit) { return fit.boosters; }
    static std::shared_ptr<morvast::Booster> make(const Info& info) { return toBooster(info); }
    static std::optional<Info> record(const morvast::Booster* booster) { return fromBooster(booster); }
    // A booster is told which fit it belongs to; the implant version of this hook does nothing.
    static void own(morvast::Fit& fit, morvast::Booster& booster) { booster.setOwner(&fit); }
};

template <>
struct Ops<ImplantKind> {
    using Info = ImplantInfo;
    static constexpr const char* noun = "implant";
    static auto& list(morvast::Fit& fit) { return fit.implants; }
    static std::shared_ptr<morvast::Implant> make(const Info& info) { return toImplant(info); }
    static std::optional<Info> record(const morvast::Implant* implant) { return fromImplant(implant); }
    static void own(morvast::Fit&, morvast::Implant&) {}
};

// ---------------------------------------------------------------- add

template <class Kind>
CalcAddSlotItemCommand<Kind>::CalcAddSlotItemCommand(int fitID, Info info, std::optional<int> position)
    : CalcCommand(fitID), info_(std::move(info)), position_(position) {}

// Puts a new item on the fit, giving way to it any item it conflicts with. The results are cleared
// first because Undo picks its path by oldPosition and oldInfo, and values from an earlier run
// would mislead it.
template <class Kind>
bool CalcAddSlotItemCommand<Kind>::Do() {
    implantsBoostersLog()->debug("Doing addition of {} {} to fit {}", Ops<Kind>::noun, info_.itemID, fitID);
    newPosition.reset();
    oldPosition.reset();
    oldInfo.reset();
    auto fit = this->fit();
    if (!fit) return false;
    auto& list = Ops<Kind>::list(*fit);
    // Refused before makeRoom is called, so a duplicate leaves the list untouched.
    if (std::any_of(list.begin(), list.end(), [&](const auto& item) { return item->itemID() == info_.itemID; })) {
        implantsBoostersLog()->debug("Skipping as such {} is already on the fit", Ops<Kind>::noun);
        return false;
    }
    auto item = Ops<Kind>::make(info_);
    if (!item) return false;
    // From here on the list may already have lost an item, so each later failure has to put it
    // back.
    auto [displacedAt, displaced] = list.makeRoom(*item);
    Ops<Kind>::own(*fit, *item);
    if (position_)
        list.insert(static_cast<std::size_t>(*position_), item);
    else
        list.append(item);
    // The list is asked where the item ended up, which also shows whether it was accepted at all.
    // An appended item has no known position until then.
    auto index = list.indexOf(item.get());
    if (!index) {
        implantsBoostersLog()->warn(position_ ? "Failed to insert to list" : "Failed to append to list");
        // The displaced item exists only as a record now, so it is rebuilt, given its owner and
        // inserted at its former position.
        if (displacedAt && displaced)
            if (auto back = Ops<Kind>::make(*displaced)) {
                Ops<Kind>::own(*fit, *back);
                list.insert(*displacedAt, back);
            }
        return false;
    }
    newPosition = static_cast<int>(*index);
    if (displacedAt && displaced) {
        oldPosition = static_cast<int>(*displacedAt);
        oldInfo = std::move(displaced);
    }
    return true;
}

// If an item was displaced, adding it back is enough, as makeRoom in that Do is relied on to take
// out the newer one. Otherwise the added item is removed at newPosition; with no position recorded
// the undo fails.
template <class Kind>
bool CalcAddSlotItemCommand<Kind>::Undo() {
    implantsBoostersLog()->debug("Undoing addition of {} {} to fit {}", Ops<Kind>::noun, info_.itemID, fitID);
    if (oldPosition && oldInfo) return CalcAddSlotItemCommand<Kind>(fitID, *oldInfo, *oldPosition).Do();
    return newPosition && CalcRemoveSlotItemCommand<Kind>(fitID, *newPosition).Do();
}

// ---------------------------------------------------------------- remove

template <class Kind>
CalcRemoveSlotItemCommand<Kind>::CalcRemoveSlotItemCommand(int fitID, int position)
    : CalcCommand(fitID), position_(position) {}

// The record is taken before the item leaves the list, since Undo has nothing else to rebuild it
// from.
template <class Kind>
bool CalcRemoveSlotItemCommand<Kind>::Do() {
    implantsBoostersLog()->debug("Doing removal of {} at position {} from fit {}", Ops<Kind>::noun, position_, fitID);
    auto fit = this->fit();
    if (!fit) return false;
    auto& list = Ops<Kind>::list(*fit);
    auto item = at(list, position_);
    if (!item) return false;
    savedInfo = Ops<Kind>::record(item.get());
    list.remove(item);
    return true;
}

// Goes through the full addition, so it is refused if the same item has been put on the fit again
// in the meantime.
template <class Kind>
bool CalcRemoveSlotItemCommand<Kind>::Undo() {
    implantsBoostersLog()->debug("Undoing removal of {} at position {} from fit {}", Ops<Kind>::noun, position_, fitID);
    return savedInfo && CalcAddSlotItemCommand<Kind>(fitID, *savedInfo, position_).Do();
}

// ---------------------------------------------------------------- states

template <class Kind>
CalcToggleSlotItemStatesCommand<Kind>::CalcToggleSlotItemStatesCommand(int fitID, int mainPosition,
                                                                       std::vector<int> positions,
                                                                       std::optional<std::map<int, bool>> forceStates)
    : CalcCommand(fitID), mainPosition_(mainPosition), positions_(std::move(positions)),
      forceStates_(std::move(forceStates)) {}

// Without forced states, every touched item takes the opposite of the main item's state, so a
// mixed selection becomes uniform. Positions that hold no item are skipped, except that a missing
// main item makes the toggle fail.
template <class Kind>
bool CalcToggleSlotItemStatesCommand<Kind>::Do() {
    implantsBoostersLog()->debug("Doing toggling of {} states at position {} for fit {}", Ops<Kind>::noun, mainPosition_, fitID);
    savedStates.clear();
    auto fit = this->fit();
    if (!fit) return false;
    auto& list = Ops<Kind>::list(*fit);
    std::vector<int> touched = positions_;
    if (std::find(touched.begin(), touched.end(), mainPosition_) == touched.end()) touched.push_back(mainPosition_);
    // Saved before any write and for the main position too, whichever branch follows.
    for (int position : touched)
        if (auto item = at(list, position)) savedStates[position] = item->active;
    if (forceStates_) {
        for (const auto& [position, state] : *forceStates_)
            if (auto item = at(list, position)) item->active = state;
        return true;
    }
    auto main = at(list, mainPosition_);
    if (!main) return false;
    // Fixed before the loop, which also writes the main item. With positions 0, 1 and 2 on, off,
    // on and 0 as main, all three go off.
    const bool on = !main->active;
    for (int position : touched)
        if (auto item = at(list, position)) item->active = on;
    return true;
}

// Forces the saved state of each position: on, off, on comes back as it was, where toggling again
// would turn all three on.
template <class Kind>
bool CalcToggleSlotItemStatesCommand<Kind>::Undo() {
    implantsBoostersLog()->debug("Undoing toggling of {} states at position {} for fit {}", Ops<Kind>::noun, mainPosition_, fitID);
    return CalcToggleSlotItemStatesCommand<Kind>(fitID, mainPosition_, positions_, savedStates).Do();
}

// The template bodies are visible only in this source file, so each kind has to be instantiated
// here for other files to link. A new kind needs its own Ops specialisation and a line for each of
// the three commands.
template class CalcAddSlotItemCommand<BoosterKind>;
template class CalcAddSlotItemCommand<ImplantKind>;
template class CalcRemoveSlotItemCommand<BoosterKind>;
template class CalcRemoveSlotItemCommand<ImplantKind>;
template class CalcToggleSlotItemStatesCommand<BoosterKind>;
template class CalcToggleSlotItemStatesCommand<ImplantKind>;

}  // namespace detail

// ---------------------------------------------------------------- booster side effects

CalcToggleBoosterSideEffectStateCommand::CalcToggleBoosterSideEffectStateCommand(int fitID, int position, int effectID,
                                                                                 std::optional<bool> forceState)
    : CalcCommand(fitID), position_(position), effectID_(effectID), forceState_(forceState) {}

// A missing fit, an empty position and an unknown effect all end in the same refusal, with nothing
// changed.
bool CalcToggleBoosterSideEffectStateCommand::Do() {
    implantsBoostersLog()->debug("Doing toggling of booster side effect {} at position {} for fit {}", effectID_, position_, fitID);
    auto fit = this->fit();
    auto booster = fit ? at(fit->boosters, position_) : nullptr;
    morvast::BoosterSideEffect* sideEffect = nullptr;
    if (booster)
        for (auto& candidate : booster->sideEffects())
            if (candidate.effectID == effectID_) sideEffect = &candidate;
    if (!sideEffect) {
        implantsBoostersLog()->warn("Unable to find booster side effect");
        return false;
    }
    savedState = sideEffect->active;
    // A forced state wins; without one the current state is flipped. The old value is saved just
    // above, since this line overwrites it.
    sideEffect->active = forceState_.value_or(!sideEffect->active);
    return true;
}

// Passes the old state as the forced one, so repeating the undo gives the same result instead of
// flipping back and forth.
bool CalcToggleBoosterSideEffectStateCommand::Undo() {
    implantsBoostersLog()->debug("Undoing toggling of booster side effect {} at position {} for fit {}", effectID_, position_, fitID);
    return savedState && CalcToggleBoosterSideEffectStateCommand(fitID, position_, effectID_, savedState).Do();
}

// ---------------------------------------------------------------- implant source

CalcChangeImplantLocationCommand::CalcChangeImplantLocationCommand(int fitID, morvast::ImplantLocation source)
    : CalcCommand(fitID), source_(source) {}

// When the source is already the wanted one, the fit is not written to and inPlaceAnswer gives the
// result. The saved source is set even then.
bool CalcChangeImplantLocationCommand::Do() {
    implantsBoostersLog()->debug("Doing changing of implant source to {} for fit {}", morvast::toInt(source_), fitID);
    auto fit = this->fit();
    if (!fit) return false;
    savedSource = fit->implantSource();
    if (*savedSource == source_) return inPlaceAnswer();
    fit->setImplantSource(source_);
    return true;
}

// Marked as restoring, because the old source may be in place already and the helper then answers
// through inPlaceAnswer.
bool CalcChangeImplantLocationCommand::Undo() {
    implantsBoostersLog()->debug("Undoing changing of implant source for fit {}", fitID);
    if (!savedSource) return false;
    CalcChangeImplantLocationCommand back(fitID, *savedSource);
    return restoring(back).Do();
}

}  // namespace altrix::fitCommands
