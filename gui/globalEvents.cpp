/*
 * Gives every event tag its type number and builds the events that have a tag of their own. Those
 * constructors fix the tag themselves, so class and tag cannot be mismatched, whereas FitEvent,
 * PlainEvent and TargetProfileEvent serve several tags and take the tag as an argument.
 */
#include "gui/globalEvents.h"

#include <algorithm>

namespace altrix::gui {

// These definitions run at static initialisation, so an event built by another file's static
// initialiser may find its type not yet set.
wxDEFINE_EVENT(FIT_CHANGED, FitChanged);
wxDEFINE_EVENT(FIT_RENAMED, FitEvent);
wxDEFINE_EVENT(FIT_REMOVED, FitEvent);
wxDEFINE_EVENT(FIT_NOTES_CHANGED, PlainEvent);
wxDEFINE_EVENT(CHAR_LIST_UPDATED, PlainEvent);
wxDEFINE_EVENT(CHAR_CHANGED, PlainEvent);
wxDEFINE_EVENT(GRAPH_OPTION_CHANGED, GraphOptionChanged);
wxDEFINE_EVENT(TARGET_PROFILE_RENAMED, TargetProfileEvent);
wxDEFINE_EVENT(TARGET_PROFILE_CHANGED, TargetProfileEvent);
wxDEFINE_EVENT(TARGET_PROFILE_REMOVED, TargetProfileEvent);
wxDEFINE_EVENT(RESIST_MODE_CHANGED, ResistModeChanged);
wxDEFINE_EVENT(ITEM_CHANGED_INPLACE, ItemChangedInplace);
wxDEFINE_EVENT(EFFECTIVE_HP_TOGGLED, EffectiveHpToggled);
wxDEFINE_EVENT(EVT_SSO_LOGIN, SsoLogin);
wxDEFINE_EVENT(EVT_SSO_LOGOUT, SsoLogout);
wxDEFINE_EVENT(FIT_SELECTED, FitSelected);
wxDEFINE_EVENT(ITEM_SELECTED, ItemSelected);

FitChanged::FitChanged(std::vector<FitID> ids, std::optional<std::string> act, std::vector<int> types)
    : wxEvent(0, FIT_CHANGED), fitIDs(std::move(ids)), action(std::move(act)), typeIDs(std::move(types)) {}

bool FitChanged::concerns(const FitID& fitID) const {
    // A nullopt matches only a nullopt entry, and an empty list concerns no fit at all.
    return std::find(fitIDs.begin(), fitIDs.end(), fitID) != fitIDs.end();
}

void postFitsChanged(wxEvtHandler* mainWindow, const std::set<int>& fitIDs) {
    // wxPostEvent queues a clone, so the temporary may die here and handlers run later, from the
    // event loop. The set makes the identifiers unique and ascending.
    if (mainWindow && !fitIDs.empty()) wxPostEvent(mainWindow, FitChanged(std::vector<FitID>(fitIDs.begin(), fitIDs.end())));
}

GraphOptionChanged::GraphOptionChanged(bool axes, bool columns)
    : wxEvent(0, GRAPH_OPTION_CHANGED), refreshAxeLabels(axes), refreshColumns(columns) {}

ResistModeChanged::ResistModeChanged(std::vector<int> ids) : wxEvent(0, RESIST_MODE_CHANGED), fitIDs(std::move(ids)) {}

// Listeners must any_cast to the exact type that was stored; each clone copies both objects.
ItemChangedInplace::ItemChangedInplace(std::any o, std::any n, FitID id)
    : wxEvent(0, ITEM_CHANGED_INPLACE), old(std::move(o)), replacement(std::move(n)), fitID(id) {}

EffectiveHpToggled::EffectiveHpToggled(bool e) : wxEvent(0, EFFECTIVE_HP_TOGGLED), effective(e) {}

SsoLogin::SsoLogin(std::any c) : wxEvent(0, EVT_SSO_LOGIN), character(std::move(c)) {}

SsoLogout::SsoLogout(int id) : wxEvent(0, EVT_SSO_LOGOUT), charID(id) {}

FitSelected::FitSelected(FitID id, std::optional<int> s, bool fromImport)
    : wxEvent(0, FIT_SELECTED), fitID(id), startup(s), from_import(fromImport) {}

ItemSelected::ItemSelected(int id, bool batch) : wxEvent(0, ITEM_SELECTED), itemID(id), allowBatch(batch) {}

}  // namespace altrix::gui
