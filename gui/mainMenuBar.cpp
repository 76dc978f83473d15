#include "gui/mainMenuBar.h"

#include "config.h"
#include "gui/bitmapLoader.h"
#include "gui/chromeTabs.h"
#include "gui/fitCommands/command.h"
#include "gui/fitTransfer.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"

#include <wx/cmdproc.h>
#include <wx/wx.h>

namespace altrix::gui {
namespace {

wxMenuItem* addItem(wxMenu* menu, int id, const wxString& label, const wxString& help = wxEmptyString,
                    const char* image = nullptr) {
    auto* item = new wxMenuItem(menu, id, label, help);
    if (image) {
        wxBitmap bitmap = BitmapLoader::getBitmap(image, "gui");
        if (bitmap.IsOk()) item->SetBitmap(bitmap);
    }
    return menu->Append(item);
}

}  // namespace

MainMenuBar::MainMenuBar(MainFrame* frame) : mainFrame(frame) {
    for (int* id : {&characterEditorId, &damagePatternEditorId, &targetProfileEditorId, &implantSetEditorId,
                    &graphFrameId, &backupFitsId, &exportSkillsNeededId, &copySkillsNeededId, &importCharacterId,
                    &exportHtmlId, &wikiId, &forumId, &saveCharId, &saveCharAsId, &revertCharId, &eveFittingsId,
                    &exportToEveId, &ssoLoginId, &attrEditorId, &toggleOverridesId, &toggleIgnoreRestrictionID,
                    &devToolsId, &optimizeFitPrice, &copyWithDialogId, &copyDirectEftId})
        *id = wxWindow::NewControlId();

    auto* fileMenu = new wxMenu();
    addItem(fileMenu, frame->addPageId, _("&New Tab") + "\tCTRL+T", "Open a new fitting tab");
    addItem(fileMenu, frame->closePageId, _("&Close Tab") + "\tCTRL+W", "Close the current fit");
    addItem(fileMenu, frame->closeAllPagesId, _("&Close All Tabs") + "\tCTRL+ALT+W", "Close all open fits");
    fileMenu->AppendSeparator();
    addItem(fileMenu, backupFitsId, _("&Backup All Fittings"), _("Backup all fittings to a XML file"));
    addItem(fileMenu, exportHtmlId, _("Export All Fittings to &HTML"), _("Export fits to HTML file (set in Preferences)"));
    fileMenu->AppendSeparator();
    fileMenu->Append(wxID_EXIT);
    Append(fileMenu, _("&File"));

    auto* fitMenu = new wxMenu();
    addItem(fitMenu, wxID_UNDO, _("&Undo") + "\tCTRL+Z", _("Undo the most recent action"));
    addItem(fitMenu, wxID_REDO, _("&Redo") + "\tCTRL+Y", _("Redo the most recent undone action"));
    fitMenu->AppendSeparator();
    addItem(fitMenu, copyDirectEftId, _("&To Clipboard (EFT)") + "\tCTRL+C", _("Export a fit to the clipboard in EFT format"));
    addItem(fitMenu, copyWithDialogId, _("&To Clipboard (Select Format)") + "\tCTRL+SHIFT+C",
            _("Export a fit to the clipboard with format selection"));
    addItem(fitMenu, wxID_PASTE, _("&From Clipboard") + "\tCTRL+V", _("Import a fit from the clipboard"));
    fitMenu->AppendSeparator();
    addItem(fitMenu, wxID_OPEN, _("&Import Fittings") + "\tCTRL+O", _("Import fittings into altrix"));
    addItem(fitMenu, wxID_SAVEAS, _("&Export Fitting") + "\tCTRL+S", _("Export fitting to another format"));
    fitMenu->AppendSeparator();
    addItem(fitMenu, optimizeFitPrice, _("&Optimize Fit Price") + "\tCTRL+D");
    addItem(fitMenu, graphFrameId, _("&Graphs") + "\tCTRL+G", wxEmptyString, "graphs_small");
    ignoreRestrictionItem = addItem(fitMenu, toggleIgnoreRestrictionID, _("Disable Fitting Re&strictions"));
    fitMenu->AppendSeparator();
    addItem(fitMenu, eveFittingsId, _("&Browse ESI Fittings") + "\tCTRL+B");
    addItem(fitMenu, exportToEveId, _("E&xport to ESI") + "\tCTRL+E");
    Append(fitMenu, _("Fi&t"));

    auto* charMenu = new wxMenu();
    addItem(charMenu, saveCharId, _("&Save Character"));
    addItem(charMenu, saveCharAsId, _("Save Character &As..."));
    addItem(charMenu, revertCharId, _("&Revert Character"));
    charMenu->AppendSeparator();
    addItem(charMenu, importCharacterId, _("&Import Character File"), _("Import characters into altrix from file"));
    addItem(charMenu, exportSkillsNeededId, _("&Export Skills Needed"), _("Export skills needed for this fitting"));
    addItem(charMenu, copySkillsNeededId, _("&Copy Skills Needed"), _("Copy skills needed for this fitting to clipboard"));
    charMenu->AppendSeparator();
    addItem(charMenu, ssoLoginId, _("&Manage ESI Characters"));
    Append(charMenu, _("&Character"));

    auto* globalMenu = new wxMenu();
    if (!frame->disableOverrideEditor) {
        addItem(globalMenu, attrEditorId, _("Attribute &Overrides"), wxEmptyString, "fit_rename_small");
        addItem(globalMenu, toggleOverridesId, _("&Turn Overrides On"));
        globalMenu->AppendSeparator();
    }
#ifdef __WXMAC__
    addItem(globalMenu, wxID_PREFERENCES, _("&Preferences") + "\tCTRL+,", wxEmptyString, "preferences_small");
#else
    addItem(globalMenu, wxID_PREFERENCES, _("&Preferences") + "\tCTRL+P", wxEmptyString, "preferences_small");
#endif
    Append(globalMenu, _("&Global"));

    auto* editorsMenu = new wxMenu();
    addItem(editorsMenu, characterEditorId, _("&Character Editor") + "\tCTRL+K", wxEmptyString, "character_small");
    addItem(editorsMenu, implantSetEditorId, _("&Implant Set Editor") + "\tCTRL+I", wxEmptyString, "hardwire_small");
    addItem(editorsMenu, damagePatternEditorId, _("&Damage Pattern Editor"), wxEmptyString, "damagePattern_small");
    addItem(editorsMenu, targetProfileEditorId, _("&Target Profile Editor"), wxEmptyString, "explosive_small");
    Append(editorsMenu, _("&Editors"));

    auto* helpMenu = new wxMenu();
    addItem(helpMenu, wikiId, _("&Wiki"), _("Go to wiki on GitHub"));
    addItem(helpMenu, forumId, _("&Forums"), _("Go to EVE Online Forum thread"));
    helpMenu->AppendSeparator();
    helpMenu->Append(wxID_ABOUT);
    if (config::debug) {
        addItem(helpMenu, frame->widgetInspectMenuID, _("Open Wid&gets Inspect tool"), _("Open Widgets Inspect tool"));
        addItem(helpMenu, devToolsId, _("Open &Dev Tools"), _("Dev Tools"));
    }
    Append(helpMenu, _("&Help"));

    frame->Bind(wxEVT_MENU, [this](wxCommandEvent&) { undo(); }, wxID_UNDO);
    frame->Bind(wxEVT_MENU, [this](wxCommandEvent&) { redo(); }, wxID_REDO);
    frame->Bind(wxEVT_MENU, [frame](wxCommandEvent&) { exportToClipboardDirectEft(*frame); }, copyDirectEftId);
    frame->Bind(wxEVT_MENU, [frame](wxCommandEvent&) { importFromClipboard(*frame); }, wxID_PASTE);
    // The window's own items (tabs, exit) and the ones answered above; every other item has
    // no action in this build yet and stays disabled rather than doing nothing.
    available_ = {frame->addPageId, frame->closePageId, frame->closeAllPagesId, wxID_EXIT, wxID_UNDO, wxID_REDO,
                  copyDirectEftId, wxID_PASTE};
    for (std::size_t m = 0; m < GetMenuCount(); ++m)
        for (wxMenuItem* item : GetMenu(m)->GetMenuItems())
            if (!item->IsSeparator() && !isAvailable(item->GetId())) item->Enable(false);

    frame->Bind(FIT_CHANGED, &MainMenuBar::fitChanged, this);
    frame->Bind(FIT_RENAMED, &MainMenuBar::fitRenamed, this);
    // Each tab has its own history and maybe no fit.
    if (frame->fitMultiSwitch)
        frame->fitMultiSwitch->Bind(EVT_NOTEBOOK_PAGE_CHANGED, [this](PageChanged& event) {
            event.Skip();
            CallAfter([this] { refreshFitItems(); });
        });
    refreshFitItems();
}

bool MainMenuBar::isAvailable(int id) const { return available_.count(id) != 0; }

void MainMenuBar::undo() {
    mainFrame->command().Undo();
    refreshUndo();
}

void MainMenuBar::redo() {
    mainFrame->command().Redo();
    refreshUndo();
}

void MainMenuBar::fitChanged(FitChanged& event) {
    event.Skip();
    FitID active = mainFrame->getActiveFit();
    if (active && !event.concerns(active)) return;
    refreshFitItems();
}

void MainMenuBar::refreshFitItems() {
    const bool enable = mainFrame->getActiveFit().has_value();
    for (int id : {static_cast<int>(wxID_SAVEAS), copyDirectEftId, copyWithDialogId, exportSkillsNeededId,
                   copySkillsNeededId, toggleIgnoreRestrictionID})
        Enable(id, enable && isAvailable(id));
    refreshUndo();
}

void MainMenuBar::fitRenamed(FitEvent& event) {
    refreshUndo();
    event.Skip();
}

void MainMenuBar::refreshUndo() {
    fitCommands::CommandProcessor& command = mainFrame->command();
    Enable(wxID_UNDO, false);
    Enable(wxID_REDO, false);
    if (command.CanUndo()) Enable(wxID_UNDO, true);
    if (command.CanRedo()) Enable(wxID_REDO, true);
}

}  // namespace altrix::gui
