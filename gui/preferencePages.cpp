/*
 * Fills the pages of the preference window: a page's populatePanel makes its controls on the given
 * panel, shows the stored settings in them and binds handlers that write changes back. Most
 * handlers store at once; the proxy fields wait for their Apply button and the sign-on server for
 * a successful switch. Changes that touch fits go on through follow or postFitsChanged to the main
 * frame. The page objects stay registered while their controls die with the dialog, so the control
 * pointers in their members hold for one showing and are set again by the next populatePanel.
 */
#include "gui/preferencePages.h"

#include "gui/bitmapLoader.h"
#include "gui/errorHandler.h"
#include "gui/globalEvents.h"
#include "config.h"
#include "gui/mainFrame.h"
#include "gui/marketBrowser.h"
#include "gui/releaseNotes.h"
#include "gui/builtinMarketBrowser/itemView.h"
#include "morvast/gamedata.h"
#include "gui/utils/clipboard.h"
#include "gui/utils/crossThreadRef.h"
#include "morvast/db/db.h"
#include "morvast/db/saveddata/queries.h"
#include "service/appInfo.h"
#include "service/fit.h"
#include "service/esi.h"
#include "service/httpClient.h"
#include "service/network.h"
#include "utils/workers.h"
#include "service/price.h"
#include "service/settings.h"
#include "service/uiBridge.h"
#include "utils/logging.h"

#include <curl/curl.h>
#include <spdlog/spdlog.h>
#include <wx/statbox.h>
#include <wx/button.h>
#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/weakref.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/hyperlink.h>
#include <wx/intl.h>
#include <wx/radiobox.h>
#include <wx/scrolwin.h>
#include <wx/statbox.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <array>
#include <filesystem>
#include <set>

namespace altrix::gui {
namespace {

// The logger of the page module `module` (one per page, as each page is its own module).
std::shared_ptr<spdlog::logger> pageLog(const std::string& module) {
    return logging::get("gui.builtinPreferenceViews." + module);
}

// The page's title line and the line under it.
// The 12-point font of the pages' titles.
wxFont titleFont() { return wxFont(12, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL); }

// The page's title, an optional note under it (with its own border) and the line under them.
void addHeader(wxWindow* panel, wxSizer* sizer, const wxString& title, const wxString& note = wxString(),
               int noteBorder = 5) {
    auto* label = new wxStaticText(panel, wxID_ANY, title);
    // A width of -1 turns wrapping off, so a title stays on one line however narrow the panel is.
    label->Wrap(-1);
    label->SetFont(titleFont());
    sizer->Add(label, 0, wxALL | wxEXPAND, 5);
    // Without a note the separator follows the title directly, with no empty text control between
    // them.
    if (!note.empty()) sizer->Add(new wxStaticText(panel, wxID_ANY, note), 0, wxALL, noteBorder);
    sizer->Add(new wxStaticLine(panel), 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
}

// A text wrapped at the dialog's width less 50 pixels, with a 5-pixel border.
void addWrappedText(wxWindow* panel, wxSizer* sizer, const wxString& text) {
    wxWindow* top = wxGetTopLevelParent(panel);
    auto* label = new wxStaticText(panel, wxID_ANY, text);
    // With no top-level window a width of 800 is assumed, so the text wraps at 750 pixels.
    label->Wrap((top ? top->GetClientSize().GetWidth() : 800) - 50);
    sizer->Add(label, 0, wxALL, 5);
}

// After a display option changed: recalculates the active fit and/or reports it changed.
// The market list shows its items again, so that their colours follow the slot-colour switch.
void reshowMarketList() {
    // Any link of this chain may be missing, for instance while there is no main window, and then
    // there is no list to show again. An empty list is left alone too.
    MainFrame* frame = MainFrame::getInstanceIfAny();
    if (!frame || !frame->marketBrowser || !frame->marketBrowser->itemView) return;
    ItemView* list = frame->marketBrowser->itemView;
    if (list->active.empty()) return;
    // The IDs are copied out before showItems runs, so its argument does not depend on the list it
    // is about to fill again.
    std::vector<int> ids;
    for (const auto& item : list->active) ids.push_back(item->ID);
    list->showItems(ids);
}

// Carries a stored change on to the fits. Nothing returns at once, without calling beforeReport.
// RefreshAndReport recalculates the active fit first; then beforeReport runs and the main frame is
// sent FitChanged for the active fit. Callers have to store the setting before they call this, or
// the recalculation would still work with the old value.
void follow(prefs::Follow what, void (*beforeReport)() = nullptr) {
    if (what == prefs::Follow::Nothing) return;
    MainFrame* frame = MainFrame::getInstanceIfAny();
    // Without a main frame the ID is empty: refreshFit still gets it when a recalculation is asked
    // for, and no event is posted.
    const FitID active = frame ? frame->getActiveFit() : std::nullopt;
    if (what == prefs::Follow::RefreshAndReport) service::Fit::getInstance().refreshFit(active);
    if (beforeReport) beforeReport();
    // wxPostEvent queues the event, so the listeners run after the current handler has returned.
    if (frame) wxPostEvent(frame, FitChanged({active}));
}

// Finds the settings store a check box reads from and writes to. One name has a store of its own,
// requested with the defaults given here; any other name, known or not, yields the fitting
// options. The name is wrapped in a string_view so that the characters are compared and not the
// pointers.
std::shared_ptr<service::Settings> group(const char* name) {
    if (std::string_view(name) == "altrixPrevOpenFits")
        return service::SettingsProvider::getInstance().getSettings(
            name, nlohmann::json{{"enabled", false}, {"altrixOpenFits", nlohmann::json::array()}});
    return service::Fit::getInstance().serviceFittingOptions();
}

}  // namespace

namespace {
// The question-arrow pointer over a control that explains itself in its tooltip.
void setHelpCursor(wxWindow* window) { window->SetCursor(wxCursor(wxCURSOR_QUESTION_ARROW)); }
// The same where GTK's own pointer is kept.
void setHelpCursorExceptGtk(wxWindow* window) {
#ifndef __WXGTK__
    setHelpCursor(window);
#else
    (void)window;
#endif
}
}  // namespace

// ---- General ----

wxBitmap AXGeneralPref::getImage() { return BitmapLoader::getBitmap("prefs_settings", "gui"); }

namespace {
// The page on contributing translations.
const char* const kTranslationsUrl = "https://github.com/altrix-planner/altrix/wiki/Translations";
}  // namespace

// Builds the page in three parts: the language choices, the check boxes listed in
// prefs::generalChecks() and the radio box for the tab names. A changed language is just stored; a
// change in the other two parts is stored and then passed to follow, so that open views can catch
// up.
void AXGeneralPref::populatePanel(wxScrolledWindow* panel) {
    title = _("General");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    addHeader(panel, sizer, title);

    // The interface and game-data languages (both read at the next start).
    auto* language = new wxStaticBoxSizer(wxVERTICAL, panel, _("Language (requires restart)"));
    auto& locale = service::LocaleSettings::getInstance();
    const auto interfaceLanguages = prefs::interfaceLanguageEntries(
        service::LocaleSettings::supported_languages(), [&locale](const std::string& code) {
            // The failure is caught per language: one whose progress cannot be read gets a null
            // value and a line in the log, rather than the exception ending the whole page.
            try {
                return locale.get_progress(code);
            } catch (const std::exception& error) {
                pageLog("altrixGeneralPreferences")->warn("Translation progress not read: {}", error.what());
                return nlohmann::json();
            }
        });
    auto* langRow = new wxBoxSizer(wxHORIZONTAL);
    // The page object is used again for every opening, so the pointers from the last one are
    // cleared first. One of the two branches below runs, and a null member tells which controls do
    // not exist this time.
    chLang = nullptr;
    hlTranslations = nullptr;
    stLangDisabled = nullptr;
    if (!interfaceLanguages.empty()) {
        // Controls inside the frame have the static box as their parent, as wxStaticBoxSizer
        // expects, and not the panel.
        langRow->Add(new wxStaticText(language->GetStaticBox(), wxID_ANY, _("altrix:")), 0,
                     wxALL | wxALIGN_CENTER_VERTICAL, 5);
        chLang = new wxChoice(language->GetStaticBox(), wxID_ANY);
        // A stored code that is not among the entries leaves the choice without a selection.
        const nlohmann::json storedLocale = locale.get("locale");
        for (const auto& entry : interfaceLanguages) {
            // The choice owns the client data and deletes it with the item. It carries the
            // language code, so the handler need not work back from the shown label.
            const int index = chLang->Append(wxString::FromUTF8(entry.label), new wxStringClientData(entry.code));
            if (storedLocale.is_string() && storedLocale.get<std::string>() == entry.code) chLang->SetSelection(index);
        }
        chLang->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
            // The cast holds because every item of this choice was appended with a
            // wxStringClientData.
            auto* data = static_cast<wxStringClientData*>(chLang->GetClientObject(static_cast<unsigned>(event.GetSelection())));
            service::LocaleSettings::getInstance().set("locale", data->GetData().ToStdString(wxConvUTF8));
        });
        langRow->Add(chLang, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        language->Add(langRow);
        hlTranslations = new wxHyperlinkCtrl(language->GetStaticBox(), wxID_ANY,
                                             _("Interested in helping with translations?"), kTranslationsUrl);
        // Opened through the program's browser call rather than the control's own.
        hlTranslations->Bind(wxEVT_HYPERLINK,
                             [](wxHyperlinkEvent& event) { service::uiBridge()->openInBrowser(event.GetURL().utf8_string()); });
        language->Add(hlTranslations, 0, wxLEFT, 15);
    } else {
        stLangDisabled = new wxStaticText(
            language->GetStaticBox(), wxID_ANY,
            _("No translations are installed: altrix shows its texts in English."));
        langRow->Add(stLangDisabled, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        language->Add(langRow);
    }
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(language->GetStaticBox(), wxID_ANY, _("EVE Data:")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    chDataLang = new wxChoice(language->GetStaticBox(), wxID_ANY);
    std::vector<std::pair<wxString, std::string>> languages;
    for (const char* code : {"en", "fr", "ja", "ko", "ru", "zh"}) {
        // FindLanguageInfo returns null for a code it does not know; the code then serves as its
        // own label.
        const wxLanguageInfo* info = wxLocale::FindLanguageInfo(code);
        languages.emplace_back(info ? info->Description : wxString(code), code);
    }
    // The pairs hold the label first, so the sort goes by shown name and not by code. Auto is put
    // in front afterwards; added earlier, it would be sorted in among the languages.
    std::sort(languages.begin(), languages.end());
    languages.insert(languages.begin(), {wxString("Auto"), "Auto"});
    // The stored choice itself: "Auto" stays "Auto" whatever language it resolves to.
    const nlohmann::json storedValue = service::LocaleSettings::getInstance().get("morvast_locale");
    // A value that is missing or not a string counts as Auto, so the first entry is selected then.
    const std::string stored = storedValue.is_string() ? storedValue.get<std::string>() : std::string("Auto");
    for (const auto& [label, code] : languages) {
        const int index = chDataLang->Append(label, new wxStringClientData(code));
        if (code == stored) chDataLang->SetSelection(index);
    }
    chDataLang->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        auto* data = static_cast<wxStringClientData*>(chDataLang->GetClientObject(static_cast<unsigned>(chDataLang->GetSelection())));
        service::LocaleSettings::getInstance().set("morvast_locale", data->GetData().ToStdString());
    });
    row->Add(chDataLang, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    language->Add(row);
    language->Add(new wxStaticText(language->GetStaticBox(), wxID_ANY,
                                   _("Auto will use the same language altrix uses if available, otherwise English")),
                  0, wxLEFT, 15);
    sizer->Add(language, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 10);

    // Box i belongs to row i of the table, an order the handlers depend on to find the next row's
    // box. The pointers left from the previous showing must go first, or the indices would no
    // longer match.
    checks.clear();
    const auto& table = prefs::generalChecks();
    for (std::size_t i = 0; i < table.size(); ++i) {
        const prefs::CheckSetting& setting = table[i];
        auto* box = new wxCheckBox(panel, wxID_ANY, wxGetTranslation(setting.label));
        box->SetValue(prefs::readCheck(*group(setting.group), setting));
        if (setting.tooltip) {
            box->SetToolTip(wxGetTranslation(setting.tooltip));
            setHelpCursorExceptGtk(box);
        }
        if (setting.indented) {
            auto* indent = new wxBoxSizer(wxVERTICAL);
            indent->Add(box, 0, wxALL | wxEXPAND, 5);
            sizer->Add(indent, 0, wxLEFT, 30);
            // A box is pushed onto checks at the end of its round, so back() is still the one
            // above. If that is unticked, this one starts disabled; in first place it would start
            // enabled.
            box->Enable(checks.empty() ? true : checks.back()->GetValue());
        } else {
            sizer->Add(box, 0, wxALL | wxEXPAND, 5);
        }
        // The handler keeps the index and looks up both the row and its neighbour by it. The size
        // test matters for the last box, which has no row after it.
        box->Bind(wxEVT_CHECKBOX, [this, i, box](wxCommandEvent&) {
            const prefs::CheckSetting& changed = prefs::generalChecks()[i];
            group(changed.group)->set(changed.key, box->GetValue());
            // The indented box under this one follows its state.
            if (i + 1 < checks.size() && prefs::generalChecks()[i + 1].indented) checks[i + 1]->Enable(box->GetValue());
            // The market list is shown again for this one key, and only when the row's follow
            // value is not Nothing, as follow returns early otherwise.
            follow(changed.follow, std::string_view(changed.key) == "colorFitBySlot" ? reshowMarketList : nullptr);
        });
        checks.push_back(box);
    }

    wxArrayString entries;
    for (const char* entry : prefs::additionsLabelEntries()) entries.Add(wxGetTranslation(entry));
    rbAddLabels = new wxRadioBox(panel, wxID_ANY, _("Extra info in Additions panel tab names"), wxDefaultPosition,
                                 wxDefaultSize, entries, 1, wxRA_SPECIFY_COLS);
    const nlohmann::json labels = service::Fit::getInstance().serviceFittingOptions()->get("additionsLabels");
    // Entry 1 stands in when no whole number is stored. A number outside the list, such as -1, is
    // not passed to SetSelection, and the radio box keeps its initial choice.
    const int selected = labels.is_number_integer() ? labels.get<int>() : 1;
    if (selected >= 0 && selected < static_cast<int>(entries.size())) rbAddLabels->SetSelection(selected);
    rbAddLabels->Bind(wxEVT_RADIOBOX, [this](wxCommandEvent&) {
        service::Fit::getInstance().serviceFittingOptions()->set("additionsLabels", rbAddLabels->GetSelection());
        follow(prefs::Follow::RefreshAndReport);
    });
    sizer->Add(rbAddLabels, 0, wxEXPAND | wxTOP | wxRIGHT | wxBOTTOM, 10);
    // The panel takes over the sizer, and with it the nested ones, so none of them is deleted by
    // hand.
    panel->SetSizer(sizer);
    panel->Layout();
}

// ---- Network ----

wxBitmap AXNetworkPref::getImage() { return BitmapLoader::getBitmap("prefs_proxy", "gui"); }

// The list holds the labels as well as the text fields, hence the wxWindow pointers, so a label
// greys together with its field.
void AXNetworkPref::enableProxyFields(bool on) {
    for (wxWindow* field : proxyFields_) field->Enable(on);
}

// Handles two kinds of settings differently. The network permissions are stored with each click.
// The proxy values are copied into pending, edited there and stored by the Apply button alone, so
// closing the dialog without it drops the edits: the next opening reads pending from the settings
// again and sets changed back to false.
void AXNetworkPref::populatePanel(wxScrolledWindow* panel) {
    title = _("Network");
    auto& settings = service::NetworkSettings::getInstance();
    pending = prefs::readProxy(settings);
    changed = false;
    // Has to be emptied before addField runs, since the windows listed from an earlier showing no
    // longer exist.
    proxyFields_.clear();

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    addHeader(panel, sizer, title);
    const int access = settings.getAccess();
    cbEnableNetwork = new wxCheckBox(panel, wxID_ANY, _("Enable Network"));
    sizer->Add(cbEnableNetwork, 0, wxALL | wxEXPAND, 5);
    auto* kinds = new wxBoxSizer(wxVERTICAL);
    cbEve = new wxCheckBox(panel, wxID_ANY, _("EVE Servers (API && CREST import)"));
    cbPricing = new wxCheckBox(panel, wxID_ANY, _("Pricing updates"));
    cbUpdate = new wxCheckBox(panel, wxID_ANY, _("Altrix Update checks"));
    // The main switch must stay first: its box gets its value in the first round, and the later
    // rounds read it to decide whether their own boxes are enabled.
    const std::pair<wxCheckBox*, int> bits[] = {{cbEnableNetwork, service::Network::ENABLED},
                                                {cbEve, service::Network::EVE},
                                                {cbPricing, service::Network::PRICES},
                                                {cbUpdate, service::Network::UPDATE}};
    for (auto [box, bit] : bits) {
        // Each permission is a bit of the access number. With an access number of 5, a box whose
        // bit is 4 is ticked and one whose bit is 2 is not.
        box->SetValue((access & bit) != 0);
        if (box != cbEnableNetwork) {
            kinds->Add(box, 0, wxALL | wxEXPAND, 5);
            box->Enable(cbEnableNetwork->GetValue());
        }
        box->Bind(wxEVT_CHECKBOX, [this, box, bit](wxCommandEvent&) {
            auto& network = service::NetworkSettings::getInstance();
            // The access number is read again at each click. The value read while the page was
            // built would be out of date after the first change, and writing it back would undo
            // that change.
            network.setAccess(prefs::withAccessBit(network.getAccess(), bit, box->GetValue()));
            // Greys or frees the other three boxes without changing their ticks, so the earlier
            // choice is there again when the network is switched back on.
            if (box == cbEnableNetwork)
                for (wxCheckBox* kind : {cbEve, cbPricing, cbUpdate}) kind->Enable(box->GetValue());
        });
    }
    sizer->Add(kinds, 0, wxLEFT | wxEXPAND, 30);

    auto* proxyTitle = new wxStaticText(panel, wxID_ANY, _("Proxy settings"));
    proxyTitle->SetFont(titleFont());
    sizer->Add(proxyTitle, 0, wxALL, 5);
    sizer->Add(new wxStaticLine(panel), 0, wxEXPAND);

    auto* modeRow = new wxBoxSizer(wxHORIZONTAL);
    modeRow->Add(new wxStaticText(panel, wxID_ANY, _("Mode:")), 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    chProxyType = new wxChoice(panel, wxID_ANY);
    // The position in this list is itself the stored mode: the selection is set from pending.mode
    // and read back into it. The auto-detected entry, at position 1, is mode 1, so a reordered
    // list would give stored settings another meaning.
    for (const char* mode : {"No proxy", "Auto-detected proxy settings", "Manual proxy settings"})
        chProxyType->Append(wxGetTranslation(mode));
    chProxyType->SetSelection(pending.mode);
    modeRow->Add(chProxyType, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    sizer->Add(modeRow, 0, wxEXPAND);

    auto* grid = new wxFlexGridSizer(2);
    grid->AddGrowableCol(1);
    // Adds a label and its text field to the given sizer, and both to proxyFields_, so that
    // enableProxyFields reaches them. The same helper serves the two-column grid, where the second
    // column grows, and the credentials row, where a proportion of 0 keeps the fields at their own
    // width.
    auto addField = [&](wxSizer* into, const wxString& label, const std::string& value, long style, int proportion) {
        auto* text = new wxStaticText(panel, wxID_ANY, label);
        auto* field = new wxTextCtrl(panel, wxID_ANY, wxString::FromUTF8(value), wxDefaultPosition, wxDefaultSize, style);
        into->Add(text, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
        into->Add(field, proportion, wxALL | wxEXPAND, 5);
        proxyFields_.push_back(text);
        proxyFields_.push_back(field);
        return field;
    };
    editProxySettingsAddr = addField(grid, _("Addr:"), pending.address, 0, 1);
    editProxySettingsPort = addField(grid, _("Port:"), pending.port, 0, 1);
    sizer->Add(grid, 0, wxEXPAND);
    auto* credentials = new wxBoxSizer(wxHORIZONTAL);
    editProxySettingsLogin = addField(credentials, _("Username:"), pending.login, 0, 0);
    editProxySettingsPassword = addField(credentials, _("Password:"), pending.password, wxTE_PASSWORD, 0);
    sizer->Add(credentials, 0, wxEXPAND);

    // Shown for information: nothing on the page takes this value over. A detected host named
    // proxy with port 8080 appears as proxy:8080, and no result appears as None.
    const auto detected = service::NetworkSettings::autodetect();
    stPSAutoDetected = new wxStaticText(
        panel, wxID_ANY,
        _("Auto-detected: ") + (detected ? wxString::Format("%s:%d", wxString::FromUTF8(detected->first), detected->second)
                                         : _("None")));
    stPSAutoDetected->Disable();
    sizer->Add(stPSAutoDetected, 0, wxALL, 5);

    auto* applyRow = new wxBoxSizer(wxHORIZONTAL);
    applyRow->AddStretchSpacer();
    btnApply = new wxButton(panel, wxID_ANY, _("Apply Proxy Settings"));
    btnApply->Disable();
    applyRow->Add(btnApply, 0, wxALL, 5);
    sizer->Add(applyRow, 0, wxEXPAND);

    // Comes after the last addField call, as it goes through the list those calls fill.
    enableProxyFields(pending.mode == service::NetworkSettings::PROXY_MODE_MANUAL);

    // Captures nothing but this, so the handlers below can keep their own copies after
    // populatePanel has returned.
    auto markChanged = [this] {
        changed = true;
        btnApply->Enable();
    };
    // The new mode waits in pending like the text fields. What changes at once is whether those
    // fields can be edited, which they can in manual mode alone.
    chProxyType->Bind(wxEVT_CHOICE, [this, markChanged](wxCommandEvent&) {
        pending.mode = chProxyType->GetSelection();
        markChanged();
        enableProxyFields(pending.mode == service::NetworkSettings::PROXY_MODE_MANUAL);
    });
    // Pairs each field with the member of pending it edits, so that one handler body serves all
    // four.
    const std::pair<wxTextCtrl*, std::string prefs::ProxyPending::*> fields[] = {
        {editProxySettingsAddr, &prefs::ProxyPending::address},
        {editProxySettingsPort, &prefs::ProxyPending::port},
        {editProxySettingsLogin, &prefs::ProxyPending::login},
        {editProxySettingsPassword, &prefs::ProxyPending::password}};
    // The handlers are bound after the fields were given their values, so that filling them in
    // does not count as a change and Apply stays disabled until something is edited.
    for (auto [field, member] : fields) {
        field->Bind(wxEVT_TEXT, [this, field, member, markChanged](wxCommandEvent&) {
            pending.*member = field->GetValue().ToStdString(wxConvUTF8);
            markChanged();
        });
    }
    // Hands over the whole of pending in one call. A failure is caught and logged here, so that it
    // does not leave the event handler; pending and the fields keep what was typed.
    btnApply->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        changed = false;
        btnApply->Disable();
        try {
            prefs::applyProxy(service::NetworkSettings::getInstance(), pending);
        } catch (const std::exception& error) {
            pageLog("altrixNetworkPreferences")->error("The proxy settings could not be stored: {}", error.what());
        }
    });
    panel->SetSizer(sizer);
    panel->Layout();
}

// ---- HTML Export ----

wxBitmap AXHTMLExportPref::getImage() { return BitmapLoader::getBitmap("prefs_html", "gui"); }

// Shows either the link or the text saying that none is set, one of the two at a time. With an
// empty path the link keeps its old label and address and is merely hidden. Show does not move the
// neighbouring controls, so the parent is laid out again at the end.
void AXHTMLExportPref::showPath(const std::string& path) {
    const bool set = !path.empty();
    if (set) {
        stPath->SetLabel(wxString::FromUTF8(path));
        stPath->SetURL(wxString::FromUTF8(prefs::fileUrl(path)));
    }
    stPath->Show(set);
    stNoPath->Show(!set);
    stPath->GetParent()->Layout();
}

// The destination and the minimal switch are stored as soon as they are chosen. The export itself
// is not started from this page.
void AXHTMLExportPref::populatePanel(wxScrolledWindow* panel) {
    title = _("HTML Export");
    auto& settings = service::HTMLExportSettings::getInstance();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    addHeader(panel, sizer, title);
    addWrappedText(panel, sizer,
                   _("HTML Export (File > Export All Fittings to HTML) allows you to export your entire fitting database into an HTML "
                     "file at the specified location. This file can be used to easily open your fits in a web-based "
                     "fitting program"));
    const std::string path = settings.getPath();
    stNoPath = new wxStaticText(panel, wxID_ANY, _("None set: the export asks where to write the page"));
    sizer->Add(stNoPath, 0, wxALL | wxEXPAND, 5);
    // The link takes the path's name and address once there is one.
    stPath = new wxHyperlinkCtrl(panel, wxID_ANY, stNoPath->GetLabel(), wxEmptyString);
    sizer->Add(stPath, 0, wxALL | wxEXPAND, 5);
    fileSelectButton = new wxButton(panel, wxID_ANY, _("Set export destination"));
    sizer->Add(fileSelectButton, 0, wxALL, 5);
    addWrappedText(
        panel, sizer,
        _("Export Fittings in a minimal HTML Version, just containing the fittings links without any visual styling"));
    exportMinimal = new wxCheckBox(panel, wxID_ANY, _("Enable minimal format"));
    exportMinimal->SetValue(settings.getMinimalEnabled());
    sizer->Add(exportMinimal, 0, wxALL | wxEXPAND, 5);

    // Splits the stored path into the file dialog's start folder and file name: exports/fits.html
    // gives exports and fits.html. With nothing stored the name is altrixFits.html and the folder
    // is empty.
    const std::filesystem::path stored(path.empty() ? std::string("altrixFits.html") : path);
    // One file dialog is made per showing and opened again at each click; as a child of the panel
    // it goes away with it.
    dirDialog = new wxFileDialog(panel, _("Save Fitting As..."), wxString::FromUTF8(stored.parent_path().string()),
                                 wxString::FromUTF8(stored.filename().string()),
                                 _("EVE IGB HTML fitting file") + " (*.html)|*.html", wxFD_SAVE);
    fileSelectButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        // Cancelling leaves the stored path and the link untouched.
        if (dirDialog->ShowModal() != wxID_OK) return;
        const std::string chosen = dirDialog->GetPath().ToStdString(wxConvUTF8);
        service::HTMLExportSettings::getInstance().setPath(chosen);
        showPath(chosen);
    });
    exportMinimal->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        service::HTMLExportSettings::getInstance().setMinimalEnabled(exportMinimal->GetValue());
    });
    panel->SetSizer(sizer);
    // Stands in place of the usual Layout call, as showPath ends with a layout of the panel. It
    // has to follow SetSizer for that to have an effect, and it hides one of the two path controls
    // made above.
    showPath(path);
}

// ---- pages of radio boxes ----

void RadioGridPref::populatePanel(wxScrolledWindow* panel) {
    // Shared by the pages that are made up of radio boxes. The page class supplies the title,
    // note, entries, rows and settings store through its overrides, and this method builds one row
    // of boxes for each row of settings. All boxes on a page share one list of entries, and the
    // position selected in a box is what gets stored under its key.
    title = pageTitle();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    addHeader(panel, sizer, title, note(), noteBorder);
    wxArrayString entries;
    for (const wxString& entry : choices()) entries.Add(entry);
    boxes.clear();
    for (const auto& rowSettings : rows()) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        for (const prefs::RadioSetting& setting : rowSettings) {
            auto* box = new wxRadioBox(panel, wxID_ANY, wxGetTranslation(setting.caption), wxDefaultPosition,
                                       wxDefaultSize, entries, 1, wxRA_SPECIFY_COLS);
            // A negative disabledChoice means that no entry is greyed out.
            if (setting.disabledChoice >= 0) box->Enable(static_cast<unsigned>(setting.disabledChoice), false);
            // The stored value is not used as a position directly, since it may be missing or of
            // another kind; choiceOf gets it together with the number of entries and the page's
            // fallback.
            box->SetSelection(prefs::choiceOf(settings().get(setting.key), static_cast<int>(entries.size()), fallback()));
            // Copied into a string of its own, because the handler runs long after the loop's
            // reference to the setting has ended.
            const std::string key = setting.key;
            box->Bind(wxEVT_RADIOBOX, [this, box, key](wxCommandEvent&) { settings().set(key, box->GetSelection()); });
            row->Add(box, 1, setting.allSides ? wxALL : (wxTOP | wxRIGHT), 5);
            boxes.push_back(box);
        }
        // The rows have equal proportions, so extra height is spread over them instead of being
        // left at the bottom.
        sizer->Add(row, 1, wxEXPAND);
    }
    panel->SetSizer(sizer);
    panel->Layout();
}

wxBitmap AXContextMenuPref::getImage() { return BitmapLoader::getBitmap("settings_menu", "gui"); }
// The position is the stored value: Disabled is 0 and Enabled is 1. Reordering the entries would
// turn stored settings round.
std::vector<wxString> AXContextMenuPref::choices() const { return {_("Disabled"), _("Enabled")}; }
wxString AXContextMenuPref::pageTitle() const { return _("Context Menus"); }
wxString AXContextMenuPref::note() const {
#ifdef __WXMAC__
    const wxString key = _("Command");
#else
    const wxString key = _("Control");
#endif
    // The {} is replaced after the translation lookup, so the text matches its catalogue entry
    // whatever the key is called, and a translation can place the key's name where it needs it.
    wxString text = _("Disabling context menus can improve responsiveness.\nYou can hold {} key + right-click to show all "
                      "menu items regardless of these settings.");
    text.Replace("{}", key);
    return text;
}
service::SettingsWrapper& AXContextMenuPref::settings() const { return service::ContextMenuSettings::getInstance(); }

wxBitmap AXStatViewPref::getImage() { return BitmapLoader::getBitmap("settings_stats", "gui"); }
// Stored by position as well: None is 0, Minimal is 1 and Full is 2.
std::vector<wxString> AXStatViewPref::choices() const { return {_("None"), _("Minimal"), _("Full")}; }
wxString AXStatViewPref::pageTitle() const { return _("Statistics Panel"); }
wxString AXStatViewPref::note() const { return _("Changes require restart of altrix to take effect."); }
service::SettingsWrapper& AXStatViewPref::settings() const { return service::StatViewSettings::getInstance(); }

// ---- EVE SSO ----

wxBitmap AXEsiPref::getImage() { return BitmapLoader::getBitmap("eve", "gui"); }

namespace {
// The program's server table as the web API service holds it.
std::vector<service::ApiServer> serverTable() {
    // The configured list steps in while the application info holds no servers. Both the filling
    // of the choice and the lookup of a picked name come through here, so they work from the same
    // table.
    auto servers = service::appInfo().servers;
    if (servers.empty()) servers = config::supported_servers();
    return servers;
}
}  // namespace

// The two check boxes are stored at each click. Picking a server instead starts a switch on a
// worker thread, and the page's member switching bridges the time until the result is back on the
// main thread.
void AXEsiPref::populatePanel(wxScrolledWindow* panel) {
    title = _("EVE SSO");
    auto& settings = service::EsiSettings::getInstance();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    addHeader(panel, sizer, title);
    addWrappedText(panel, sizer, _("Please see the altrix wiki on GitHub for information regarding these options."));
    enforceJwtExpiration = new wxCheckBox(panel, wxID_ANY, _("Enforce Token Expiration"));
    enforceJwtExpiration->SetToolTip(
        _("This option is a workaround in case you cannot log into EVE SSO due to 'Signature has expired' error"));
    const nlohmann::json enforce = settings.get("enforceJwtExpiration");
    // Enforcing is the default: a value that is missing or not a boolean leaves the box ticked,
    // and only a stored false clears it.
    enforceJwtExpiration->SetValue(!enforce.is_boolean() || enforce.get<bool>());
    sizer->Add(enforceJwtExpiration, 0, wxALL | wxEXPAND, 5);
    ssoMode = new wxCheckBox(panel, wxID_ANY, _("Auto-login (starts local server)"));
    ssoMode->SetToolTip(_("This allows the EVE SSO to callback to your local altrix instance and complete the "
                          "authentication process without manual intervention."));
    const nlohmann::json mode = settings.get("loginMode");
    // The stored number runs opposite to the tick: 0 is a ticked box and 1 an unticked one.
    // Anything but a whole 0, a missing value included, shows as unticked.
    ssoMode->SetValue(mode.is_number_integer() && mode.get<int>() == 0);
    sizer->Add(ssoMode, 0, wxALL | wxEXPAND, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    auto* label = new wxStaticText(panel, wxID_ANY, _("Default SSO Server:"));
    label->SetToolTip(_("The source you choose will be used on connection."));
    row->Add(label, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    chESIserver = new wxChoice(panel, wxID_ANY);
    for (const auto& server : serverTable()) chESIserver->Append(wxString::FromUTF8(server.name));
    const nlohmann::json stored = settings.get("server");
    // A stored name that is not in the table selects nothing.
    if (stored.is_string()) chESIserver->SetStringSelection(wxString::FromUTF8(stored.get<std::string>()));
    row->Add(chESIserver, 0, wxALL | wxALIGN_CENTER_VERTICAL, 10);
    sizer->Add(row, 0, wxTOP | wxRIGHT, 10);

    enforceJwtExpiration->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        service::EsiSettings::getInstance().set("enforceJwtExpiration", enforceJwtExpiration->GetValue());
        event.Skip();
    });
    ssoMode->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        service::EsiSettings::getInstance().set("loginMode", ssoMode->GetValue() ? 0 : 1);
        event.Skip();
    });
    // The switch reads the server's metadata over the network: it runs on a worker while the
    // choice is disabled and the pointer shows the program busy; the name is stored only when
    // the switch succeeded.
    chESIserver->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        event.Skip();
        const std::string name = chESIserver->GetStringSelection().ToStdString(wxConvUTF8);
        std::optional<service::ApiServer> chosen;
        // The loop runs to the end of the table, so if two servers shared a name the last one
        // would be taken.
        for (const auto& server : serverTable())
            if (server.name == name) chosen = server;
        // The page outlives its controls, so switching also holds off a second switch from a
        // dialog that was closed and opened again while the first still runs. The disabled choice
        // alone would not, as the new dialog makes a new one.
        if (!chosen || switching) return;
        switching = true;
        chESIserver->Disable();
        wxBeginBusyCursor();
        // The dialog can be closed before the worker is done, which destroys the choice; the
        // reference is therefore tested before each use. The captured this is another matter, as
        // the page belongs to the registry and not to the dialog.
        CrossThreadRef<wxChoice> choice(chESIserver);
        startWorker("esiServerSwitch", [this, choice, server = *chosen](std::stop_token) {
            // A server out of reach (no network, an error answer) is an ordinary condition, told
            // plainly; any other failure goes to the error window with its kind, message and trace.
            std::optional<std::string> unreachable;
            std::optional<std::array<std::string, 3>> fault;
            try {
                // Every exception ends in one of the handlers below, so the CallAfter that follows
                // them is reached either way. If one escaped, the busy pointer would stay and
                // switching would remain set.
                service::Esi::getInstance().init(server);
            } catch (const service::HttpConnectionError& e) {
                unreachable = e.what();
            } catch (const service::HttpStatusError& e) {
                unreachable = e.what();
            } catch (...) {
                std::array<std::string, 3> report;
                // Has to be called inside the handler, where there still is a current exception to
                // describe.
                ErrorHandler::describeCurrentException(report[0], report[1], report[2]);
                fault = std::move(report);
            }
            // Controls belong to the main thread, so the outcome is handed over by copy and dealt
            // with there. The pointer, the flag and the choice are put right first, since both
            // failure paths can open a window and should not do so with the page still locked.
            wxTheApp->CallAfter([this, choice, server, unreachable, fault] {
                wxEndBusyCursor();
                switching = false;
                if (choice) choice->Enable();
                if (unreachable || fault) {
                    // The web API stays on the server it had: the choice shows that one again.
                    const auto log = pageLog("altrixEsiPreferences");
                    const nlohmann::json kept = service::EsiSettings::getInstance().get("server");
                    // Setting the selection from code raises no choice event, so this does not
                    // start another switch.
                    if (choice && kept.is_string()) choice->SetStringSelection(wxString::FromUTF8(kept.get<std::string>()));
                    if (unreachable) {
                        log->warn("The sign-on server {} cannot be reached: {}", server.sso, *unreachable);
                        service::uiBridge()->showError("SSO Error", service::signOnUnreachableText(server.name));
                        return;
                    }
                    log->error("Switching the SSO server to {} failed: {}", server.name, (*fault)[1]);
                    // Without a parent for the error window the failure is told by the log entry
                    // alone.
                    if (ErrorHandler::parent()) ErrorHandler::HandleException((*fault)[0], (*fault)[1], (*fault)[2]);
                    return;
                }
                // Reached only when init returned normally, so a failed switch leaves the stored
                // name as it was and the next opening shows the old server.
                service::EsiSettings::getInstance().set("server", server.name);
            });
        });
    });
    panel->SetSizer(sizer);
    panel->Layout();
}

// ---- Market & Prices ----

wxBitmap AXMarketPref::getImage() { return BitmapLoader::getBitmap("settings_market", "gui"); }

// Works with two stores: the search delay, shortcuts, price source and price system belong to the
// fitting options, the total and meta choices to the market price settings. What follows a change
// differs too: a new price system recalculates the active fit, a changed total is reported without
// recalculation, and the other controls just store.
void AXMarketPref::populatePanel(wxScrolledWindow* panel) {
    title = _("Market & Prices");
    auto options = service::Fit::getInstance().serviceFittingOptions();
    auto& priceMenu = service::MarketPriceSettings::getInstance();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    // A static text takes a single & as the mark of a shortcut letter, so the heading doubles it;
    // the title handed to the page list keeps the plain form.
    addHeader(panel, sizer, _("Market && Prices"));

    auto* delayRow = new wxBoxSizer(wxHORIZONTAL);
    auto* delayLabel = new wxStaticText(panel, wxID_ANY, _("Market Search Delay (ms):"));
    delayLabel->SetToolTip(_("The delay between a keystroke and the market search. Can help reduce lag when typing fast "
                             "in the market search box."));
    setHelpCursorExceptGtk(delayLabel);
    delayRow->Add(delayLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    const nlohmann::json delay = options->get("marketSearchDelay");
    // 250 stands in when no number is stored.
    intDelay = new wxTextCtrl(panel, wxID_ANY, wxString::Format("%d", delay.is_number() ? delay.get<int>() : 250));
    delayRow->Add(intDelay, 0, wxALL, 5);
    sizer->Add(delayRow, 0, wxTOP | wxRIGHT | wxEXPAND, 10);
    // Only whole numbers from 0 to 1000 are stored; a negative or larger value is refused and marked.
    intDelay->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        // Runs with every keystroke, so values on the way are stored too. Typing 1500 into an
        // empty field stores 1, 15 and 150; 1500 is over the limit, so the field is marked and 150
        // stays stored.
        const auto value = prefs::wholeNumberInRange(intDelay->GetValue().ToStdString(), 0, prefs::MAX_SEARCH_DELAY);
        // wxNullColour gives the field back its default background, and the Refresh after it makes
        // the new colour visible at once.
        intDelay->SetBackgroundColour(value ? wxNullColour : wxColour(255, 200, 200));
        intDelay->Refresh();
        if (value) service::Fit::getInstance().serviceFittingOptions()->set("marketSearchDelay", *value);
        event.Skip();
    });

    cbMarketShortcuts = new wxCheckBox(panel, wxID_ANY, _("Show market shortcuts"));
    const nlohmann::json shortcuts = options->get("showMarketShortcuts");
    // Anything but a stored true leaves the box empty.
    cbMarketShortcuts->SetValue(shortcuts.is_boolean() && shortcuts.get<bool>());
    cbMarketShortcuts->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        service::Fit::getInstance().serviceFittingOptions()->set("showMarketShortcuts", cbMarketShortcuts->GetValue());
    });
    sizer->Add(cbMarketShortcuts, 0, wxTOP | wxRIGHT | wxEXPAND, 10);

    auto* priceRow = new wxBoxSizer(wxHORIZONTAL);
    auto* priceLabel = new wxStaticText(panel, wxID_ANY, _("Default Market Prices:"));
    priceLabel->SetToolTip(_("The source you choose will be tried first, but subsequent sources will be used if the "
                             "preferred source fails. The system you choose will also be tried first, and if no data is "
                             "available, global price will be used."));
    setHelpCursorExceptGtk(priceLabel);
    priceRow->Add(priceLabel, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    chPriceSource = new wxChoice(panel, wxID_ANY);
    std::vector<std::string> sources = service::Price::sourceNames();
    // The sources are sorted by name, while the systems keep the order of the service's list. Both
    // are stored by name, so the positions in the two choices carry no meaning.
    std::sort(sources.begin(), sources.end());
    for (const auto& name : sources) chPriceSource->Append(wxString::FromUTF8(name));
    chPriceSystem = new wxChoice(panel, wxID_ANY);
    for (const auto& [name, id] : service::Price::systemsList()) chPriceSystem->Append(wxString::FromUTF8(name));
    const nlohmann::json source = options->get("priceSource");
    const nlohmann::json system = options->get("priceSystem");
    if (source.is_string()) chPriceSource->SetStringSelection(wxString::FromUTF8(source.get<std::string>()));
    if (system.is_string()) chPriceSystem->SetStringSelection(wxString::FromUTF8(system.get<std::string>()));
    priceRow->Add(chPriceSource, 1, wxALL | wxEXPAND, 5);
    priceRow->Add(chPriceSystem, 1, wxALL | wxEXPAND, 5);
    sizer->Add(priceRow, 0, wxTOP | wxRIGHT | wxEXPAND, 10);
    chPriceSource->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        service::Fit::getInstance().serviceFittingOptions()->set(
            "priceSource", chPriceSource->GetStringSelection().ToStdString(wxConvUTF8));
        event.Skip();
    });
    chPriceSystem->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        service::Fit::getInstance().serviceFittingOptions()->set(
            "priceSystem", chPriceSystem->GetStringSelection().ToStdString(wxConvUTF8));
        follow(prefs::Follow::RefreshAndReport);
        event.Skip();
    });

    auto* totals = new wxStaticBoxSizer(wxVERTICAL, panel, _("Total Price Includes"));
    totalChecks.clear();
    const auto& checks = prefs::priceTotalChecks();
    for (std::size_t i = 0; i < checks.size(); ++i) {
        auto* box = new wxCheckBox(totals->GetStaticBox(), wxID_ANY, wxGetTranslation(checks[i].label));
        const nlohmann::json value = priceMenu.get(checks[i].key);
        // Accepts a number or a boolean: 1 and true tick the box, 0 and false clear it, and
        // anything else counts as false. The handler below writes back 1 or 0.
        box->SetValue(value.is_number() ? value.get<int>() != 0 : value.is_boolean() && value.get<bool>());
        // The outer gap goes to the first and the last box, so that the boxes between them sit
        // close together inside the frame.
        const int border = i == 0 ? (wxLEFT | wxRIGHT | wxTOP) : i + 1 == checks.size() ? (wxLEFT | wxRIGHT | wxBOTTOM)
                                                                                           : (wxLEFT | wxRIGHT);
        totals->Add(box, 0, border, 5);
        // The handler needs the box and its key but not the page, so it captures those two by
        // value.
        const std::string key = checks[i].key;
        box->Bind(wxEVT_CHECKBOX, [box, key](wxCommandEvent&) {
            service::MarketPriceSettings::getInstance().set(key, box->GetValue() ? 1 : 0);
            follow(prefs::Follow::Report);
        });
        totalChecks.push_back(box);
    }
    sizer->Add(totals, 0, wxTOP | wxRIGHT | wxEXPAND, 10);

    metaRadios.clear();
    const auto& radios = prefs::metaRuleRadios();
    for (std::size_t i = 0; i < radios.size(); ++i) {
        wxArrayString entries;
        for (const char* entry : radios[i].entries) entries.Add(wxGetTranslation(entry));
        auto* box = new wxRadioBox(panel, wxID_ANY, wxGetTranslation(radios[i].caption), wxDefaultPosition,
                                   wxDefaultSize, entries, 1, wxRA_SPECIFY_COLS);
        // The fallback handed to choiceOf is position 0, the first entry.
        box->SetSelection(prefs::choiceOf(priceMenu.get(radios[i].key), static_cast<int>(entries.size()), 0));
        const std::string key = radios[i].key;
        box->Bind(wxEVT_RADIOBOX, [box, key](wxCommandEvent&) {
            service::MarketPriceSettings::getInstance().set(key, box->GetSelection());
        });
        // The last box alone gets a bottom border, as the others are set apart by the top border
        // of the one below them.
        sizer->Add(box, 0, wxTOP | wxRIGHT | wxEXPAND | (i + 1 == radios.size() ? wxBOTTOM : 0), 10);
        metaRadios.push_back(box);
    }
    panel->SetSizer(sizer);
    panel->Layout();
}

// ---- Updates ----

wxBitmap AXUpdatePref::getImage() { return BitmapLoader::getBitmap("prefs_update", "gui"); }

// Appends the tag to the address prefix as it stands, with nothing inserted or escaped, so the
// prefix has to end exactly where the tag begins.
std::string AXUpdatePref::releaseAddress(const std::string& tag) {
    return release::Links{}.release + tag;
}

// The lower part, about a suppressed release, is built only while a release tag is stored under
// "version". The switch in the upper part does not depend on it.
void AXUpdatePref::populatePanel(wxScrolledWindow* panel) {
    title = _("Updates");
    auto& settings = service::UpdateSettings::getInstance();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    addHeader(panel, sizer, title);
    addWrappedText(panel, sizer,
                   _("Altrix can automatically check and notify you of new releases. This feature is toggled in the "
                     "Network settings. Here, you may allow pre-release notifications and view suppressed release "
                     "notifications, if any."));
    suppressPrerelease = new wxCheckBox(panel, wxID_ANY, _("Allow pre-release notifications"));
    const nlohmann::json prerelease = settings.get("prerelease");
    // The box says allow while the stored flag says the opposite, so the value is inverted both
    // here and in the handler: a stored false shows a tick, and ticking the box stores false. A
    // missing value shows as unticked.
    suppressPrerelease->SetValue(prerelease.is_boolean() && !prerelease.get<bool>());
    suppressPrerelease->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        service::UpdateSettings::getInstance().set("prerelease", !suppressPrerelease->GetValue());
    });
    sizer->Add(suppressPrerelease, 0, wxALL | wxEXPAND, 5);

    // Cleared because the branch below may not run this time, and the controls of the last showing
    // are gone.
    versionTitle = nullptr;
    resetButton = downloadButton = nullptr;
    versionSizer = nullptr;
    const nlohmann::json version = settings.get("version");
    // Resetting the suppression stores null, which fails this test, so the block does not come
    // back at the next opening.
    if (version.is_string() && !version.get<std::string>().empty()) {
        const std::string tag = version.get<std::string>();
        versionSizer = new wxBoxSizer(wxVERTICAL);
        versionSizer->AddStretchSpacer();
        versionSizer->Add(new wxStaticLine(panel), 0, wxEXPAND);
        versionSizer->AddStretchSpacer();
        wxString heading = _("Suppressing {0} Notifications");
        heading.Replace("{0}", wxString::FromUTF8(tag));
        versionTitle = new wxStaticText(panel, wxID_ANY, heading);
        versionTitle->SetFont(titleFont());
        versionSizer->Add(versionTitle, 0, wxEXPAND);
        addWrappedText(panel, versionSizer,
                       _("There is a release available which you have chosen to suppress. You can choose to reset "
                         "notification suppression for this release, or download the new release from GitHub."));
        auto* actions = new wxBoxSizer(wxHORIZONTAL);
        downloadButton = new wxButton(panel, wxID_ANY, _("Download"));
        resetButton = new wxButton(panel, wxID_ANY, _("Reset Suppression"));
        actions->Add(downloadButton, 1, wxALL, 5);
        actions->Add(resetButton, 0, wxALL, 5);
        versionSizer->Add(actions, 0, wxEXPAND);
        sizer->Add(versionSizer, 0, wxEXPAND);
        // The handler holds its own copy of the tag and needs no page, as releaseAddress is
        // static.
        downloadButton->Bind(wxEVT_BUTTON, [tag](wxCommandEvent&) { service::uiBridge()->openInBrowser(releaseAddress(tag)); });
        resetButton->Bind(wxEVT_BUTTON, [this, panel](wxCommandEvent&) {
            service::UpdateSettings::getInstance().set("version", nullptr);
            // The controls are hidden and not destroyed, as the button whose click is being
            // handled is one of them. The layout then closes the gap.
            versionSizer->ShowItems(false);
            panel->Layout();
        });
    }
    panel->SetSizer(sizer);
    panel->Layout();
}

// ---- Fitting Engine ----

wxBitmap AXFittingEnginePref::getImage() { return BitmapLoader::getBitmap("settings_fitting", "gui"); }

// The reload switch lives in the fitting options, the other two settings in the engine's own
// store. Changing the reload switch goes through the fit service and is posted to the main frame;
// the other two are just stored.
void AXFittingEnginePref::populatePanel(wxScrolledWindow* panel) {
    title = _("Fitting Engine");
    auto& engine = service::MORVASTSettings::getInstance();
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    addHeader(panel, sizer, title);
    cbGlobalForceReload =
        new wxCheckBox(panel, wxID_ANY, _("Factor in reload time when calculating capacitor usage, damage, and tank."));
    const nlohmann::json reload = service::Fit::getInstance().serviceFittingOptions()->get("useGlobalForceReload");
    cbGlobalForceReload->SetValue(reload.is_boolean() && reload.get<bool>());
    sizer->Add(cbGlobalForceReload, 0, wxALL | wxEXPAND, 5);
    cbStrictSkillLevels = new wxCheckBox(panel, wxID_ANY, _("Enforce strict skill level requirements"));
    cbStrictSkillLevels->SetToolTip(_("When enabled, skills will check their dependencies' requirements when their levels "
                                      "change and reset skills that no longer meet the requirement.") +
                                    "\n" +
                                    _("eg: Setting Drones from level V to IV will reset the Heavy Drone Operation skill, "
                                      "as that requires Drones V"));
    const nlohmann::json strict = engine.get("strictSkillLevels");
    // The defaults of the two boxes are opposite: without a stored boolean the reload box above is
    // unticked, while this one is ticked.
    cbStrictSkillLevels->SetValue(!strict.is_boolean() || strict.get<bool>());
    setHelpCursor(cbStrictSkillLevels);
    sizer->Add(cbStrictSkillLevels, 0, wxALL | wxEXPAND, 5);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    spool_up_label = new wxStaticText(panel, wxID_ANY, _("Global Default Spoolup Percentage:"));
    spool_up_label->SetToolTip(
        _("The amount of spoolup to use by default on module which support it. Can be changed on a per-module basis"));
    setHelpCursor(spool_up_label);
    row->Add(spool_up_label, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    const nlohmann::json spool = engine.get("globalDefaultSpoolupPercentage");
    // The setting is held as a fraction and shown as a whole percentage, with a conversion in each
    // direction. Without a stored number 1.0 is converted.
    spoolup_value = new wxTextCtrl(panel, wxID_ANY,
                                   wxString::Format("%d", prefs::spoolupPercent(spool.is_number() ? spool.get<double>() : 1.0)));
    row->Add(spoolup_value, 0, wxALL, 5);
    sizer->Add(row, 0, wxEXPAND);

    cbGlobalForceReload->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        // The service is told the state wanted, taken from the box, and not merely to flip the
        // option, so the two agree after the click. What it returns goes on to postFitsChanged.
        postFitsChanged(MainFrame::getInstanceIfAny(),
                        service::Fit::getInstance().toggleFactorReload(cbGlobalForceReload->GetValue()));
    });
    cbStrictSkillLevels->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
        service::MORVASTSettings::getInstance().set("strictSkillLevels", cbStrictSkillLevels->GetValue());
    });
    // Only whole numbers from 0 to 100 are stored; anything else typed is refused and marked.
    spoolup_value->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        // As each keystroke is checked, typing 150 into an empty field stores the fractions for 1
        // and 15 and then refuses 150, which leaves the one for 15 stored.
        const auto percent = prefs::wholeNumberInRange(spoolup_value->GetValue().ToStdString(), 0, 100);
        spoolup_value->SetBackgroundColour(percent ? wxNullColour : wxColour(255, 200, 200));
        spoolup_value->Refresh();
        if (percent)
            service::MORVASTSettings::getInstance().set("globalDefaultSpoolupPercentage", prefs::spoolupFraction(*percent));
        event.Skip();
    });
    panel->SetSizer(sizer);
    panel->Layout();
}

// ---- Database and Logging ----

namespace {

// A label and a read-only grey field under it.
wxTextCtrl* addReadOnlyField(wxWindow* panel, wxSizer* sizer, const wxString& label, const std::string& value) {
    sizer->Add(new wxStaticText(panel, wxID_ANY, label), 0, wxALL, 5);
    // The field is read-only and not disabled, so its text can still be selected and copied.
    auto* field = new wxTextCtrl(panel, wxID_ANY, wxString::FromUTF8(value), wxDefaultPosition, wxDefaultSize, wxTE_READONLY);
    field->SetBackgroundColour(wxColour(200, 200, 200));
    sizer->Add(field, 0, wxALL | wxEXPAND, 5);
    return field;
}

// A check box that shows a start-up choice: any click puts it back.
wxCheckBox* addFixedCheck(wxWindow* panel, wxSizer* sizer, const wxString& label, bool value) {
    auto* box = new wxCheckBox(panel, wxID_ANY, label);
    box->SetValue(value);
    // SetValue raises no check box event, so putting the state back does not call this handler
    // again.
    box->Bind(wxEVT_CHECKBOX, [box, value](wxCommandEvent&) { box->SetValue(value); });
    sizer->Add(box, 0, wxALL | wxEXPAND, 5);
    return box;
}

// Heads the pages whose values are settled when the program starts. The note gets a border of 3
// instead of the usual 5.
void addFixedHeader(wxWindow* panel, wxSizer* sizer, const wxString& title) {
    addHeader(panel, sizer, title, _("(Cannot be changed while altrix is running. Set via command line switches.)"), 3);
}

}  // namespace

wxBitmap AXDatabasePref::getImage() { return BitmapLoader::getBitmap("settings_database", "gui"); }

// The upper part shows start-up paths and cannot be edited. The lower part has three clean-up
// buttons that share one routine; they differ in the question asked, the database function called
// and whether fits refer to what is deleted.
void AXDatabasePref::populatePanel(wxScrolledWindow* panel) {
    title = _("Database");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    addFixedHeader(panel, sizer, title);
    cbsaveInRoot = addFixedCheck(panel, sizer, _("Using Executable Path for Saved Fit Database and Settings"),
                                 config::saveInRoot);
    inputUserPath = addReadOnlyField(panel, sizer, _("altrix User Path:"), config::savePath.string());
    inputFitDB = addReadOnlyField(panel, sizer, _("Fitting Database:"), config::saveDB.string());
    inputGameDB = addReadOnlyField(panel, sizer, _("Game Database:"), config::gameDB.string());
    sizer->Add(new wxStaticLine(panel), 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    buttons->AddStretchSpacer();
    btnDeleteDamagePatterns = new wxButton(panel, wxID_ANY, _("Delete All Damage Pattern Profiles"));
    btnDeleteTargetProfiles = new wxButton(panel, wxID_ANY, _("Delete All Target Profiles"));
    btnPrices = new wxButton(panel, wxID_ANY, _("Delete All Prices"));
    for (wxButton* button : {btnDeleteDamagePatterns, btnDeleteTargetProfiles, btnPrices}) buttons->Add(button, 0, wxALL, 5);
    sizer->Add(buttons, 0, wxEXPAND);

    // Each clean-up asks first. Patterns and profiles are used by fits: the fits that used a
    // deleted one get the default and are calculated again, and their change and the active
    // fit's are posted, so that no view keeps showing a deleted one.
    auto cleanUp = [](const wxString& question, int (*clear)(), bool usedByFits) {
        // Refusing ends here, before the database has been touched.
        if (!YesNoDialog(question.ToStdString(wxConvUTF8), _("Confirm").ToStdString(wxConvUTF8))) return;
        clear();
        // Committed before the fit service is asked to release the deleted choices, so that it
        // does not act ahead of a deletion still pending.
        morvast::db::commit();
        // For prices usedByFits is false, so no fit is recalculated and no change is posted.
        if (!usedByFits) return;
        postFitsChanged(MainFrame::getInstanceIfAny(), service::Fit::getInstance().releaseDeletedChoices());
        // The fits that used a deleted choice, the active one among them, are calculated again
        // above: the active fit's change is only posted.
        follow(prefs::Follow::Report);
    };
    // Each button's handler takes its own copy of cleanUp, which is a local and would be gone by
    // the time of a click.
    btnDeleteDamagePatterns->Bind(wxEVT_BUTTON, [cleanUp](wxCommandEvent&) {
        cleanUp(_("This is a destructive action that will delete all damage pattern profiles.\nAre you sure you want "
                  "to do this?"),
                &morvast::db::clearDamagePatterns, true);
    });
    btnDeleteTargetProfiles->Bind(wxEVT_BUTTON, [cleanUp](wxCommandEvent&) {
        cleanUp(_("This is a destructive action that will delete all target profiles.\nAre you sure you want to do "
                  "this?"),
                &morvast::db::clearTargetProfiles, true);
    });
    btnPrices->Bind(wxEVT_BUTTON, [cleanUp](wxCommandEvent&) {
        cleanUp(_("This is a destructive action that will delete all cached prices out of the database.\nAre you "
                  "sure you want to do this?"),
                &morvast::db::clearPrices, false);
    });
    panel->SetSizer(sizer);
    panel->Layout();
}

wxBitmap AXLoggingPref::getImage() { return BitmapLoader::getBitmap("settings_log", "gui"); }

// Like the database page, this one shows start-up values that cannot be edited here. The button at
// the bottom is its one action.
void AXLoggingPref::populatePanel(wxScrolledWindow* panel) {
    title = _("Logging");
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    addFixedHeader(panel, sizer, title);
    inputLogPath = addReadOnlyField(panel, sizer, _("Log file location:"), config::logFile.string());
    const curl_version_info_data* curl = curl_version_info(CURLVERSION_NOW);
    // cainfo is null when libcurl has no built-in certificate file, and the field is then empty.
    certPath = addReadOnlyField(panel, sizer, _("Cert Path:"), curl && curl->cainfo ? curl->cainfo : "");
    cbdebugEnabled = addFixedCheck(panel, sizer, _("Debug Logging Enabled"), config::debug);
    sizer->Add(new wxStaticText(panel, wxID_ANY,
                                _("Pressing this button will cause all logs in memory to write to the log file:")),
               0, wxALL, 5);
    btnDump = new wxButton(panel, wxID_ANY, _("Dump All Logs"));
    btnDump->Bind(wxEVT_BUTTON, [](wxCommandEvent&) {
        // Logging this message at critical level is all that the click does. Writing the stored
        // messages out is left to the logging set-up, so a change of level here could leave the
        // button without effect.
        pageLog("altrixLoggingPreferences")->critical("Dump log button was pressed. Writing all logs to log file.");
    });
    sizer->Add(btnDump, 0);
    panel->SetSizer(sizer);
    panel->Layout();
}

// The order of the calls is the order of the pages in the dialog. views() calls this once, with
// its flag already set, and each registerView call comes back into views(). Nothing here looks for
// pages already present, so a second call would list every page twice.
void registerBuiltinPreferencePages() {
    PreferenceView::registerView(std::make_unique<AXGeneralPref>());
    PreferenceView::registerView(std::make_unique<AXNetworkPref>());
    PreferenceView::registerView(std::make_unique<AXHTMLExportPref>());
    PreferenceView::registerView(std::make_unique<AXEsiPref>());
    PreferenceView::registerView(std::make_unique<AXContextMenuPref>());
    PreferenceView::registerView(std::make_unique<AXStatViewPref>());
    PreferenceView::registerView(std::make_unique<AXMarketPref>());
    PreferenceView::registerView(std::make_unique<AXUpdatePref>());
    PreferenceView::registerView(std::make_unique<AXFittingEnginePref>());
    PreferenceView::registerView(std::make_unique<AXDatabasePref>());
    PreferenceView::registerView(std::make_unique<AXLoggingPref>());
}

}  // namespace altrix::gui
