/*
 * Builds the menus of the main window and keeps their items in step with the program's state.
 * While the menus are filled, itemActions_ records which action each item id stands for; the
 * handlers from mainWindowActions are then bound to the frame under those ids. Afterwards events
 * drive it: a changed fit or a switched tab leads to applyRules, which takes a snapshot with
 * currentState and sets the items by it, while undo, redo and a rename refresh just the two
 * history items. The frame must have its own menu ids set before it makes the bar, as they serve
 * as keys here.
 */
#include "gui/mainMenuBar.h"

#include "config.h"
#include "gui/bitmapLoader.h"
#include "gui/characterSelection.h"
#include "gui/chromeTabs.h"
#include "gui/fitCommands/command.h"
#include "gui/globalEvents.h"
#include "gui/graphOpener.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/fit.h"
#include "service/character.h"
#include "service/fit.h"

#include <wx/cmdproc.h>
#include <wx/wx.h>

namespace altrix::gui {

using menu::Action;

// Creates the item, records its action under the id and hands the item to the menu, which owns it
// from then on. The constructor binds handlers from that record, so an item appended without an
// entry in it would do nothing when chosen.
wxMenuItem* MainMenuBar::addItem(wxMenu* menu, int id, Action action, const wxString& label, const wxString& help,
                                 const char* image) {
    auto* item = new wxMenuItem(menu, id, label, help);
    if (image) {
        // The picture is set before the item is appended, as wxWidgets wants it; an image that
        // fails to load leaves a plain text item.
        wxBitmap bitmap = BitmapLoader::getBitmap(image, "gui");
        if (bitmap.IsOk()) item->SetBitmap(bitmap);
    }
    itemActions_[id] = action;
    return menu->Append(item);
}

MainMenuBar::MainMenuBar(MainFrame* frame) : mainFrame(frame) {
    // Ids come before the menus because addItem uses them as map keys: two items with the same id
    // would share one entry, and the later action would replace the earlier.
    for (int* id : {&characterEditorId, &damagePatternEditorId, &targetProfileEditorId, &implantSetEditorId,
                    &graphFrameId, &backupFitsId, &exportSkillsNeededId, &copySkillsNeededId, &importCharacterId,
                    &exportHtmlId, &wikiId, &forumId, &saveCharId, &saveCharAsId, &revertCharId, &eveFittingsId,
                    &exportToEveId, &ssoLoginId, &attrEditorId, &toggleOverridesId, &toggleIgnoreRestrictionID,
                    &devToolsId, &optimizeFitPrice, &copyWithDialogId, &copyDirectEftId})
        *id = wxWindow::NewControlId();

    auto* fileMenu = new wxMenu();
    addItem(fileMenu, frame->addPageId, Action::AddPage, _("&New Tab") + "\tCTRL+T", "Open a new fitting tab");
    addItem(fileMenu, frame->closePageId, Action::ClosePage, _("&Close Tab") + "\tCTRL+W", "Close the current fit");
    addItem(fileMenu, frame->closeAllPagesId, Action::CloseAllPages, _("&Close All Tabs") + "\tCTRL+ALT+W", "Close all open fits");
    fileMenu->AppendSeparator();
    addItem(fileMenu, backupFitsId, Action::BackupFits, _("&Backup All Fittings"), _("Backup all fittings to a XML file"));
    addItem(fileMenu, exportHtmlId, Action::ExportHtml, _("Export All Fittings to &HTML"), _("Export fits to HTML file (set in Preferences)"));
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_EXIT);
    // Appended by its stock id alone, Exit takes its label from wxWidgets and bypasses addItem, so
    // its action is recorded by hand. About, further down, is done the same way.
    itemActions_[wxID_EXIT] = Action::Exit;
    Append(fileMenu, _("&File"));

    auto* fitMenu = new wxMenu();
    addItem(fitMenu, wxID_UNDO, Action::Undo, _("&Undo") + "\tCTRL+Z", _("Undo the most recent action"));
    addItem(fitMenu, wxID_REDO, Action::Redo, _("&Redo") + "\tCTRL+Y", _("Redo the most recent undone action"));
    fitMenu->AppendSeparator();
    addItem(fitMenu, copyDirectEftId, Action::CopyDirectEft, _("&To Clipboard (EFT)") + "\tCTRL+C", _("Export a fit to the clipboard in EFT format"));
    addItem(fitMenu, copyWithDialogId, Action::CopyWithDialog, _("&To Clipboard (Select Format)") + "\tCTRL+SHIFT+C",
            _("Export a fit to the clipboard with format selection"));
    addItem(fitMenu, wxID_PASTE, Action::Paste, _("&From Clipboard") + "\tCTRL+V", _("Import a fit from the clipboard"));
    fitMenu->AppendSeparator();
    addItem(fitMenu, wxID_OPEN, Action::Import, _("&Import Fittings") + "\tCTRL+O", _("Import fittings into altrix"));
    addItem(fitMenu, wxID_SAVEAS, Action::Export, _("&Export Fitting") + "\tCTRL+S", _("Export fitting to another format"));
    fitMenu->AppendSeparator();
    addItem(fitMenu, optimizeFitPrice, Action::OptimizeFitPrice, _("&Optimize Fit Price") + "\tCTRL+D");
    addItem(fitMenu, graphFrameId, Action::Graphs, _("&Graphs") + "\tCTRL+G", wxEmptyString, "graphs_small");
    // The pointer is kept because applyRules rewrites this label whenever the state is read again;
    // the menu still owns the item.
    ignoreRestrictionItem = addItem(fitMenu, toggleIgnoreRestrictionID, Action::ToggleIgnoreRestriction, _("Disable Fitting Re&strictions"));
    fitMenu->AppendSeparator();
    addItem(fitMenu, eveFittingsId, Action::EveFittings, _("&Browse ESI Fittings") + "\tCTRL+B");
    addItem(fitMenu, exportToEveId, Action::ExportToEve, _("E&xport to ESI") + "\tCTRL+E");
    Append(fitMenu, _("Fi&t"));

    auto* charMenu = new wxMenu();
    addItem(charMenu, saveCharId, Action::SaveChar, _("&Save Character"));
    addItem(charMenu, saveCharAsId, Action::SaveCharAs, _("Save Character &As..."));
    addItem(charMenu, revertCharId, Action::RevertChar, _("&Revert Character"));
    charMenu->AppendSeparator();
    addItem(charMenu, importCharacterId, Action::ImportCharacter, _("&Import Character File"), _("Import characters into altrix from file"));
    addItem(charMenu, exportSkillsNeededId, Action::ExportSkillsNeeded, _("&Export Skills Needed"), _("Export skills needed for this fitting"));
    addItem(charMenu, copySkillsNeededId, Action::CopySkillsNeeded, _("&Copy Skills Needed"), _("Copy skills needed for this fitting to clipboard"));
    charMenu->AppendSeparator();
    addItem(charMenu, ssoLoginId, Action::SsoLogin, _("&Manage ESI Characters"));
    Append(charMenu, _("&Character"));

    auto* globalMenu = new wxMenu();
    // Without these items their ids still exist but are in no menu, which is why applyRules asks
    // FindItem before it touches an id.
    if (!frame->disableOverrideEditor) {
        addItem(globalMenu, attrEditorId, Action::AttrEditor, _("Attribute &Overrides"), wxEmptyString, "fit_rename_small");
        addItem(globalMenu, toggleOverridesId, Action::ToggleOverrides, _("&Turn Overrides On"));
        globalMenu->AppendSeparator();
    }
#ifdef __WXMAC__
    addItem(globalMenu, wxID_PREFERENCES, Action::Preferences, _("&Preferences") + "\tCTRL+,", wxEmptyString, "preferences_small");
#else
    addItem(globalMenu, wxID_PREFERENCES, Action::Preferences, _("&Preferences") + "\tCTRL+P", wxEmptyString, "preferences_small");
#endif
    Append(globalMenu, _("&Global"));

    auto* editorsMenu = new wxMenu();
    addItem(editorsMenu, characterEditorId, Action::CharacterEditor, _("&Character Editor") + "\tCTRL+K", wxEmptyString, "character_small");
    addItem(editorsMenu, implantSetEditorId, Action::ImplantSetEditor, _("&Implant Set Editor") + "\tCTRL+I", wxEmptyString, "hardwire_small");
    addItem(editorsMenu, damagePatternEditorId, Action::DamagePatternEditor, _("&Damage Pattern Editor"), wxEmptyString, "damagePattern_small");
    addItem(editorsMenu, targetProfileEditorId, Action::TargetProfileEditor, _("&Target Profile Editor"), wxEmptyString, "explosive_small");
    Append(editorsMenu, _("&Editors"));

    auto* helpMenu = new wxMenu();
    addItem(helpMenu, wikiId, Action::Wiki, _("&Wiki"), _("Go to wiki on GitHub"));
    addItem(helpMenu, forumId, Action::Forums, _("&Forums"), _("Go to EVE Online Forum thread"));
    helpMenu->AppendSeparator();
    helpMenu->Append(wxID_ABOUT);
    itemActions_[wxID_ABOUT] = Action::About;
    if (config::debug) {
        addItem(helpMenu, frame->widgetInspectMenuID, Action::WidgetInspect, _("Open Wid&gets Inspect tool"), _("Open Widgets Inspect tool"));
        addItem(helpMenu, devToolsId, Action::DevTools, _("Open &Dev Tools"), _("Dev Tools"));
    }
    Append(helpMenu, _("&Help"));

    actions = mainWindowActions(*frame);
    for (const auto& [id, action] : itemActions_) {
        auto handler = actions.find(action);
        // An action without a handler gets no binding here, and isAvailable answers false for its
        // item.
        if (handler == actions.end()) continue;
        // The closure holds its own copy of the handler, so changing the actions map later does
        // not alter what a menu entry runs.
        frame->Bind(wxEVT_MENU, [run = handler->second](wxCommandEvent&) { run(0); }, id);
    }

    frame->Bind(FIT_CHANGED, &MainMenuBar::fitChanged, this);
    frame->Bind(FIT_RENAMED, &MainMenuBar::fitRenamed, this);
    // Each tab has its own history and maybe no fit.
    if (frame->fitMultiSwitch)
        frame->fitMultiSwitch->Bind(EVT_NOTEBOOK_PAGE_CHANGED, [this](PageChanged& event) {
            // Skip lets the other handlers of the page change run too. The refresh waits for the
            // event loop through CallAfter, so it asks for the active fit after the switch has
            // been handled rather than in the middle of it.
            event.Skip();
            CallAfter([this] { refreshFitItems(); });
        });
    // Gives the items their first state. This already asks the frame for its active fit and
    // command processor, so both must be answerable while the bar is being built; a missing
    // character selection is tolerated.
    applyRules();
}

bool MainMenuBar::isAvailable(int id) const {
    auto action = actionOf(id);
    return action && actions.count(*action) != 0;
}

std::optional<Action> MainMenuBar::actionOf(int id) const {
    auto found = itemActions_.find(id);
    if (found == itemActions_.end()) return std::nullopt;
    return found->second;
}

// Searches the map by value, in ascending order of id, so if several items shared an action the
// lowest id would be returned.
int MainMenuBar::idOf(Action action) const {
    for (const auto& [id, a] : itemActions_)
        if (a == action) return id;
    return 0;
}

// The history has moved by one step, so both items are set again: undoing the only command, for
// example, leaves nothing to undo but something to redo.
void MainMenuBar::undo() {
    mainFrame->command().Undo();
    refreshUndo();
}

void MainMenuBar::redo() {
    mainFrame->command().Redo();
    refreshUndo();
}

// The event is skipped first, so other handlers receive it even when this one returns early. With
// fit 12 active, a change that concerns only fit 7 is ignored; on a blank tab there is no fit to
// compare with, so any change refreshes the items.
void MainMenuBar::fitChanged(FitChanged& event) {
    event.Skip();
    FitID active = mainFrame->getActiveFit();
    if (active && !event.concerns(active)) return;
    refreshFitItems();
}

// Collects what the rules need into one value without changing any item. Fields whose source is
// absent (no active fit, no character selection, a fit that does not load) keep the defaults of
// menu::State.
menu::State MainMenuBar::currentState() const {
    menu::State state;
    const FitID active = mainFrame->getActiveFit();
    state.fitActive = active.has_value();
    const fitCommands::CommandProcessor& command = mainFrame->command();
    state.canUndo = command.CanUndo();
    state.canRedo = command.CanRedo();
    if (mainFrame->charSelection) {
        // A negative character id is treated like no selection and never looked up.
        if (auto charID = mainFrame->charSelection->getActiveCharacter(); charID && *charID >= 0) {
            try {
                auto& characters = service::Character::getInstance();
                if (auto character = characters.getCharacter(*charID)) {
                    state.charReadOnly = character->ro();
                    state.charDirty = !characters.getDirtySkills(*charID).empty();
                }
            } catch (const std::exception&) {
                // A character that is gone leaves the character items off.
            }
        }
    }
    if (active)
        if (auto fit = service::Fit::getInstance().getFit(active)) state.fitIgnoresRestrictions = fit->ignoreRestrictions;
    state.overridesOn = overridesOn;
    state.graphsAvailable = static_cast<bool>(graphOpener());
    return state;
}

// Reads the state once and applies it to all items, so that they agree with each other. An item's
// enabling depends on its action, that state and the set of actions that have a handler.
void MainMenuBar::applyRules() {
    const menu::State state = currentState();
    std::set<Action> available;
    for (const auto& entry : actions) available.insert(entry.first);
    for (const auto& [id, action] : itemActions_)
        if (FindItem(id)) Enable(id, menu::enabled(action, state, available));
    if (ignoreRestrictionItem)
        ignoreRestrictionItem->SetItemLabel(wxString::FromUTF8(menu::restrictionLabel(state.fitIgnoresRestrictions)));
    if (FindItem(toggleOverridesId)) SetLabel(toggleOverridesId, wxString::FromUTF8(menu::overridesLabel(state.overridesOn)));
}

void MainMenuBar::refreshFitItems() { applyRules(); }

void MainMenuBar::fitRenamed(FitEvent& event) {
    refreshUndo();
    event.Skip();
}

// Both items are switched off first and turned on again only when the history allows it and the
// action has a handler. The other items are left alone, which makes this the cheap refresh for
// when only the history moved.
void MainMenuBar::refreshUndo() {
    fitCommands::CommandProcessor& command = mainFrame->command();
    Enable(wxID_UNDO, false);
    Enable(wxID_REDO, false);
    if (command.CanUndo() && isAvailable(wxID_UNDO)) Enable(wxID_UNDO, true);
    if (command.CanRedo() && isAvailable(wxID_REDO)) Enable(wxID_REDO, true);
}

}  // namespace altrix::gui
