#pragma once
// The interface's notification vocabulary. Whoever changes something that other panels
// show posts one of these events to the main window (wxPostEvent); every panel that shows
// it binds a handler there and lets the event go on (Skip) so all listeners receive it.
// These are plain events: they do not travel up to parent windows.

#include <wx/event.h>

#include <any>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace altrix::gui {

// A fit identifier; nullopt is "no fit".
using FitID = std::optional<int>;

// The contents, state or figures of these fits changed, or another fit (or none) became
// the active one. `action` ("modadd" or "moddel") and `typeIDs` come from module commands.
class FitChanged : public wxEvent {
public:
    explicit FitChanged(std::vector<FitID> fitIDs = {}, std::optional<std::string> action = std::nullopt,
                        std::vector<int> typeIDs = {});
    wxEvent* Clone() const override { return new FitChanged(*this); }
    std::vector<FitID> fitIDs;
    std::optional<std::string> action;
    std::vector<int> typeIDs;
    // True when `fitID` is among fitIDs.
    bool concerns(const FitID& fitID) const;
};

// Posts to the main window (when there is one) that these fits changed; nothing when none did.
void postFitsChanged(wxEvtHandler* mainWindow, const std::set<int>& fitIDs);

// Events that carry one fit identifier.
class FitEvent : public wxEvent {
public:
    FitEvent(wxEventType type, FitID id) : wxEvent(0, type), fitID(id) {}
    wxEvent* Clone() const override { return new FitEvent(*this); }
    FitID fitID;
};

// Events without payload.
class PlainEvent : public wxEvent {
public:
    explicit PlainEvent(wxEventType type) : wxEvent(0, type) {}
    wxEvent* Clone() const override { return new PlainEvent(*this); }
};

class GraphOptionChanged : public wxEvent {
public:
    explicit GraphOptionChanged(bool refreshAxeLabels = false, bool refreshColumns = false);
    wxEvent* Clone() const override { return new GraphOptionChanged(*this); }
    bool refreshAxeLabels;
    bool refreshColumns;
};

class TargetProfileEvent : public wxEvent {
public:
    TargetProfileEvent(wxEventType type, int id) : wxEvent(0, type), profileID(id) {}
    wxEvent* Clone() const override { return new TargetProfileEvent(*this); }
    int profileID;
};

// Graph targets of these fits now apply their resistances another way (possibly none).
class ResistModeChanged : public wxEvent {
public:
    explicit ResistModeChanged(std::vector<int> fitIDs = {});
    wxEvent* Clone() const override { return new ResistModeChanged(*this); }
    std::vector<int> fitIDs;
};

// An item of a fit was swapped for a variant in the same place. The objects are the fit
// model's; listeners compare them with what they show.
class ItemChangedInplace : public wxEvent {
public:
    ItemChangedInplace(std::any oldObject, std::any newObject, FitID fitID = std::nullopt);
    wxEvent* Clone() const override { return new ItemChangedInplace(*this); }
    std::any old;
    std::any replacement;  // the new object (`new` is a C++ keyword)
    FitID fitID;
};

class EffectiveHpToggled : public wxEvent {
public:
    explicit EffectiveHpToggled(bool effective);
    wxEvent* Clone() const override { return new EffectiveHpToggled(*this); }
    bool effective;
};

class SsoLogin : public wxEvent {
public:
    explicit SsoLogin(std::any character);
    wxEvent* Clone() const override { return new SsoLogin(*this); }
    std::any character;
};

class SsoLogout : public wxEvent {
public:
    explicit SsoLogout(int charID);
    wxEvent* Clone() const override { return new SsoLogout(*this); }
    int charID;
};

// The browsers' fit selection: open a fit (in the current tab or a new one).
class FitSelected : public wxEvent {
public:
    explicit FitSelected(FitID fitID, std::optional<int> startup = std::nullopt, bool fromImport = false);
    wxEvent* Clone() const override { return new FitSelected(*this); }
    FitID fitID;
    std::optional<int> startup;  // 1: new tab, filled when first selected; 2: new tab, shown
    bool from_import;
};

// The market's item selection.
class ItemSelected : public wxEvent {
public:
    explicit ItemSelected(int itemID, bool allowBatch = false);
    wxEvent* Clone() const override { return new ItemSelected(*this); }
    int itemID;
    bool allowBatch;
};

wxDECLARE_EVENT(FIT_CHANGED, FitChanged);
wxDECLARE_EVENT(FIT_RENAMED, FitEvent);
wxDECLARE_EVENT(FIT_REMOVED, FitEvent);
wxDECLARE_EVENT(FIT_NOTES_CHANGED, PlainEvent);
wxDECLARE_EVENT(CHAR_LIST_UPDATED, PlainEvent);
wxDECLARE_EVENT(CHAR_CHANGED, PlainEvent);
wxDECLARE_EVENT(GRAPH_OPTION_CHANGED, GraphOptionChanged);
wxDECLARE_EVENT(TARGET_PROFILE_RENAMED, TargetProfileEvent);
wxDECLARE_EVENT(TARGET_PROFILE_CHANGED, TargetProfileEvent);
wxDECLARE_EVENT(TARGET_PROFILE_REMOVED, TargetProfileEvent);
wxDECLARE_EVENT(RESIST_MODE_CHANGED, ResistModeChanged);
wxDECLARE_EVENT(ITEM_CHANGED_INPLACE, ItemChangedInplace);
wxDECLARE_EVENT(EFFECTIVE_HP_TOGGLED, EffectiveHpToggled);
wxDECLARE_EVENT(EVT_SSO_LOGIN, SsoLogin);
wxDECLARE_EVENT(EVT_SSO_LOGOUT, SsoLogout);
wxDECLARE_EVENT(FIT_SELECTED, FitSelected);
wxDECLARE_EVENT(ITEM_SELECTED, ItemSelected);

// Constructors named after the events that share a class.
inline FitEvent FitRenamed(FitID id) { return FitEvent(FIT_RENAMED, id); }
inline FitEvent FitRemoved(FitID id) { return FitEvent(FIT_REMOVED, id); }
inline PlainEvent FitNotesChanged() { return PlainEvent(FIT_NOTES_CHANGED); }
inline PlainEvent CharListUpdated() { return PlainEvent(CHAR_LIST_UPDATED); }
inline PlainEvent CharChanged() { return PlainEvent(CHAR_CHANGED); }
inline TargetProfileEvent TargetProfileRenamed(int id) { return TargetProfileEvent(TARGET_PROFILE_RENAMED, id); }
inline TargetProfileEvent TargetProfileChanged(int id) { return TargetProfileEvent(TARGET_PROFILE_CHANGED, id); }
inline TargetProfileEvent TargetProfileRemoved(int id) { return TargetProfileEvent(TARGET_PROFILE_REMOVED, id); }

}  // namespace altrix::gui
