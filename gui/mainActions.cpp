/*
 * Connects the menu actions of the main window to the code that carries them out.
 * mainWindowActions builds a map from action to handler; the handlers hold a pointer to the main
 * window and mostly pass the call on to a dialog, a page control or a service. Changes to a fit's
 * restrictions or items are submitted as commands, while the override switch is global and reaches
 * the windows through an event. The price search answers through a callback, so its state must
 * outlive the function that started it.
 */
#include "gui/mainActions.h"

#include "config.h"
#include "gui/additionsPane.h"
#include "gui/attributeEditor.h"
#include "gui/characterSelection.h"
#include "gui/chromeTabs.h"
#include "gui/copySelectDialog.h"
#include "gui/devTools.h"
#include "gui/errorHandler.h"
#include "gui/esiWindows.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/fitLevel.h"
#include "gui/fitTransfer.h"
#include "gui/globalEvents.h"
#include "gui/characterEditor.h"
#include "gui/graphOpener.h"
#include "gui/implantSetEditor.h"
#include "gui/mainFrame.h"
#include "gui/mainMenuBar.h"
#include "gui/multiSwitch.h"
#include "gui/preferenceDialog.h"
#include "gui/profileEditors.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "service/character.h"
#include "service/fit.h"
#include "service/price.h"
#include "service/uiBridge.h"

#include <wx/aboutdlg.h>
#include <wx/busyinfo.h>
#include <wx/translation.h>
#include <wx/utils.h>

#include <iostream>
#include <set>

namespace altrix::gui {

const char* const kWikiUrl = "https://github.com/altrix-planner/altrix/wiki";
const char* const kForumUrl = "https://forums.eveonline.com/t/altrix-ship-fitting-planner/";

// Attribute overrides apply to every fit or to none: flipping the switch recalculates each
// calculated fit and tells the windows which fits changed.
void toggleOverrides(MainFrame& frame) {
    const bool on = !morvast::ModifiedAttributeDict::overrides_enabled.load();
    // The new state is stored before the fits are processed, so that their recalculation already
    // runs under it.
    morvast::ModifiedAttributeDict::overrides_enabled.store(on);
    const std::set<int> changed = service::Fit::getInstance().processOverrideToggle();
    // The menu bar may not exist yet. Its flag is set before applyRules so that the rules see the
    // new state.
    if (frame.menuBar) {
        frame.menuBar->overridesOn = on;
        frame.menuBar->applyRules();
    }
    postFitsChanged(&frame, changed);
}

void toggleIgnoreRestriction(MainFrame& frame) {
    const FitID active = frame.getActiveFit();
    auto fit = service::Fit::getInstance().getFit(active);
    // `*active` is read below only once a fit has been found for it.
    if (!fit) return;
    const std::string question =
        fit->ignoreRestrictions
            ? _("Re-enabling fitting restrictions for this fit will also remove any illegal items from the fit. Do "
                "you want to continue?")
                  .utf8_string()
            : _("Are you sure you wish to ignore fitting restrictions for the current fit? This could lead to wildly "
                "inaccurate results and possible errors.")
                  .utf8_string();
    // The question asked depends on the present state, because switching restrictions back on
    // removes items while switching them off does not. Answering no leaves the fit untouched.
    if (!service::uiBridge()->askYesNo(_("Confirm").utf8_string(), question)) return;
    frame.command().Submit(std::make_unique<fitCommands::GuiToggleFittingRestrictionsCommand>(*active));
}

// Runs in two halves. The first collects the items, blocks the windows and starts the search; the
// second, the callback, unblocks them, submits the replacements and reports if there were none.
void optimizeFitPrice(MainFrame& frame) {
    const FitID active = frame.getActiveFit();
    auto fit = service::Fit::getInstance().getFit(active);
    if (!fit) return;
    const int fitID = *active;
    // 0 means that there is no ship. The hull is left out of the search below, since replacing it
    // would make a different fit.
    const int shipID = fit->ship() && fit->ship()->item() ? fit->ship()->item()->ID : 0;
    std::vector<service::Price::ItemPtr> items;
    // `insert(...).second` is true only for the first item with an ID, so eight identical guns are
    // looked up once.
    std::set<int> seen;
    service::Fit::fitItemIter(
        *fit,
        [&](const service::Price::ItemPtr& item) {
            if (item && item->ID != shipID && seen.insert(item->ID).second) items.push_back(item);
        },
        true);

    // The windows are disabled before the wait dialog is made, because wxWindowDisabler acts on
    // the top-level windows that exist at that moment. Both objects are stored in the frame and
    // not on the stack, as they must last until the answer comes.
    frame.disablerAll = std::make_unique<wxWindowDisabler>();
    frame.waitDialog = std::make_unique<wxBusyInfo>(_("Please Wait..."), &frame);
    // Shared by the two callbacks, which may run after this function has returned; a local
    // variable would be gone by then. The second callback writes the count and the first reads it.
    auto unfetched = std::make_shared<std::size_t>(0);
    service::Price::getInstance().findCheaperReplacements(
        items,
        [fitID, unfetched](const std::map<int, service::Price::ItemPtr>& replacements) {
            // The window is looked up anew, as it may have been closed while the search ran. For
            // the same reason the callback captures the fit's ID and not the fit.
            MainFrame* frame = MainFrame::getInstanceIfAny();
            if (!frame) return;
            // The windows come back first, whatever the submission below does.
            frame->closeWaitDialog();
            frame->disablerAll.reset();
            std::map<int, int> rebaseMap;
            // Maps the old item ID to the new one. Items without a replacement are left out, so an
            // empty map means that nothing changes.
            for (const auto& [itemID, replacement] : replacements)
                if (replacement) rebaseMap[itemID] = replacement->ID;
            // Must be read before the next statement, which moves the map away.
            const bool changed = !rebaseMap.empty();
            // Goes to the command history of the fit the search was started for, even if another
            // fit is active by now.
            frame->getCommandForFit(fitID).Submit(
                std::make_unique<fitCommands::GuiRebaseItemsCommand>(fitID, std::move(rebaseMap)));
            // A fit left as it was is told why: nothing cheaper on the market (every item its
            // cheapest kind), or prices that could not be fetched (no network, say).
            if (!changed && *unfetched == 0)
                service::uiBridge()->showInfo(_("Optimize Fit Price").utf8_string(),
                                              _("No item of this fit has a cheaper replacement on the market; the fit "
                                                "was not changed.")
                                                  .utf8_string());
            else if (!changed)
                service::uiBridge()->showError(
                    _("Optimize Fit Price").utf8_string(),
                    wxString::Format(wxPLURAL("The market price of %lu item could not be fetched; the fit was not "
                                              "changed. Check the network connection and try again.",
                                              "The market prices of %lu items could not be fetched; the fit was not "
                                              "changed. Check the network connection and try again.",
                                              static_cast<unsigned>(*unfetched)),
                                     static_cast<unsigned long>(*unfetched))
                            .utf8_string() +
                        (service::Price::lastFailure() ? "\n\n" + *service::Price::lastFailure() : std::string()));
        },
        10, [unfetched](std::size_t count) { *unfetched = count; });
}

// The returned handlers keep a pointer to the frame, so the map must not be used after the frame
// is destroyed. The int argument matters only to AdditionsPage and MarketItem; the other handlers
// ignore it.
std::map<menu::Action, ActionHandler> mainWindowActions(MainFrame& frame) {
    using menu::Action;
    MainFrame* f = &frame;
    std::map<Action, ActionHandler> actions;
    actions[Action::AddPage] = [f](int) { f->fitMultiSwitch->AddPage(); };
    actions[Action::ClosePage] = [f](int) { f->CloseCurrentPage(); };
    actions[Action::CloseAllPages] = [f](int) { f->CloseAllPages(); };
    actions[Action::Exit] = [f](int) { f->ExitApp(); };
    actions[Action::Undo] = [f](int) { f->menuBar->undo(); };
    actions[Action::Redo] = [f](int) { f->menuBar->redo(); };
    actions[Action::CopyDirectEft] = [f](int) { exportToClipboardDirectEft(*f); };
    actions[Action::CopyWithDialog] = [f](int) { exportToClipboardWithDialog(*f); };
    actions[Action::Paste] = [f](int) { importFromClipboard(*f); };
    actions[Action::Import] = [f](int) { fileImportDialog(*f); };
    actions[Action::Export] = [f](int) { exportFitDialog(*f); };
    actions[Action::BackupFits] = [f](int) { backupToXml(*f); };
    actions[Action::ExportHtml] = [f](int) { exportHtml(*f); };
    actions[Action::ToggleIgnoreRestriction] = [f](int) { toggleIgnoreRestriction(*f); };
    actions[Action::ToggleOverrides] = [f](int) { toggleOverrides(*f); };
    actions[Action::OptimizeFitPrice] = [f](int) { optimizeFitPrice(*f); };
    // Without an opener at this moment the two graph actions get no entry at all, so code that
    // looks up an action must expect it to be absent.
    if (graphOpener()) {
        actions[Action::Graphs] = [f](int) { graphOpener()(f, false); };
        actions[Action::GraphsHidden] = [f](int) { graphOpener()(f, true); };
    }
    actions[Action::ExportSkillsNeeded] = [f](int) { exportSkillsNeeded(*f); };
    actions[Action::CopySkillsNeeded] = [f](int) { copySkillsNeeded(*f); };
    actions[Action::ImportCharacter] = [f](int) { importCharacter(*f); };
    actions[Action::CharacterEditor] = [f](int) { showCharacterEditor(f); };
    actions[Action::Preferences] = [f](int) { showPreferences(f); };
    actions[Action::DamagePatternEditor] = [f](int) { DmgPatternEditor::openOne(f); };
    actions[Action::TargetProfileEditor] = [f](int) { TargetProfileEditor::openOne(f); };
    actions[Action::ImplantSetEditor] = [f](int) { ImplantSetEditor::openOne(f); };
    actions[Action::EveFittings] = [f](int) { EveFittings::openOne(f); };
    actions[Action::AttrEditor] = [f](int) { AttributeEditor::openOne(f); };
    actions[Action::ExportToEve] = [f](int) { ExportToEve::openOne(f); };
    actions[Action::SsoLogin] = [f](int) { SsoCharacterMgmt::openOne(f); };
    actions[Action::About] = [f](int) {
        wxAboutDialogInfo info;
        info.SetName("altrix");
        info.SetVersion(wxString::FromUTF8(config::version + "\n" + dataVersionLine()));
        wxAboutBox(info, f);
    };
    // Read once, while the map is built; changing the setting later neither adds nor removes these
    // two actions.
    if (config::debug) {
        actions[Action::DevTools] = [f](int) { DevTools::openOne(f); };
        actions[Action::WidgetInspect] = [f](int) {
            wxPoint at;
            wxWindow* under = wxFindWindowAtPointer(at);
            // If the pointer is over none of the program's windows, the tree of the main window is
            // printed.
            std::cout << describeWindowTree(under ? under : f) << std::flush;
        };
    }
    actions[Action::SearchBox] = [f](int) { f->toggleSearchBox(); };
    actions[Action::ToggleShipMarket] = [f](int) { f->toggleShipMarket(); };
    actions[Action::TabNext] = [f](int) { f->fitMultiSwitch->NextPage(); };
    actions[Action::TabPrev] = [f](int) { f->fitMultiSwitch->PrevPage(); };
    actions[Action::AdditionsPage] = [f](int page) {
        // A page number past the last page is ignored, so a shortcut for a page that does not
        // exist does nothing.
        if (page < f->additionsPane->notebook->GetPageCount()) f->additionsPane->notebook->SetSelection(page);
    };
    // Menu entries count from 0 and ItemSelect is given numbers from 1, so the first entry passes
    // 1.
    actions[Action::MarketItem] = [f](int entry) { f->ItemSelect(entry + 1); };
    actions[Action::SelectPreviousCharacter] = [f](int) { f->charSelection->selectPreviousChar(); };
    // Saving and reverting act on the chosen character and tell the windows its list changed.
    auto onChosenCharacter = [f](void (service::Character::*change)(int)) {
        return [f, change](int) {
            auto charID = f->charSelection->getActiveCharacter();
            // Nothing happens without a chosen character or with a negative ID.
            if (!charID || *charID < 0) return;
            (service::Character::getInstance().*change)(*charID);
            // wxPostEvent queues the event, so the windows react after this handler has finished
            // and the service has made its change.
            wxPostEvent(f, CharListUpdated());
        };
    };
    actions[Action::SaveChar] = onChosenCharacter(&service::Character::saveCharacter);
    actions[Action::RevertChar] = onChosenCharacter(&service::Character::revertCharacter);
    actions[Action::SaveCharAs] = [f](int) {
        auto charID = f->charSelection->getActiveCharacter();
        // Repeats the test of onChosenCharacter, because SaveCharacterAs also needs the parent
        // window and so does not fit that wrapper.
        if (!charID || *charID < 0) return;
        CharacterEditor::SaveCharacterAs(f, *charID);
        wxPostEvent(f, CharListUpdated());
    };
    actions[Action::Wiki] = [](int) { service::uiBridge()->openInBrowser(kWikiUrl); };
    actions[Action::Forums] = [](int) { service::uiBridge()->openInBrowser(kForumUrl); };
    return actions;
}

}  // namespace altrix::gui
