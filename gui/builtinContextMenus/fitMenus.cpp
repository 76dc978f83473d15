#include "gui/builtinContextMenus/fitMenus.h"
#include "gui/utils/translation.h"

#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuChoices.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/contextMenu.h"
#include "gui/fitDiffFrame.h"
#include "gui/fitPicker.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/fitLevel.h"
#include "gui/fitCommands/gui/fitLinks.h"
#include "gui/fitCommands/gui/projectedItems.h"
#include "gui/fitCommands/helpers.h"
#include "gui/globalEvents.h"
#include "gui/graphLists.h"
#include "gui/mainFrame.h"
#include "gui/multiSwitch.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/market.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

namespace altrix::gui {

int nextMenuID() { return ContextMenu::nextID(); }

}  // namespace altrix::gui

namespace altrix::gui::fitMenus {

// ---------------------------------------------------------------- environment effect rules

EffectGroup& EffectGroup::group(const std::string& label) {
    for (auto& [name, node] : groups)
        if (name == label) return *node;
    groups.emplace_back(label, std::make_shared<EffectGroup>());
    return *groups.back().second;
}

void EffectGroup::sort() {
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [name, node] : groups) node->sort();
    std::stable_sort(items.begin(), items.end(),
                     [](const EffectEntry& a, const EffectEntry& b) { return a.shortName < b.shortName; });
}

std::string removeAll(std::string text, const std::string& word) {
    if (word.empty()) return text;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at)) text.erase(at, word.size());
    return text;
}

std::string collapseBlanks(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == ' ' && !out.empty() && out.back() == ' ') continue;
        out += c;
    }
    const auto first = out.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = out.find_last_not_of(" \t\r\n");
    return out.substr(first, last - first + 1);
}

EffectGroup effectBeacons(const std::vector<NamedItem>& candidates, const std::vector<std::string>& words,
                          const std::vector<std::string>& extraRemoved) {
    const bool compact = words.size() == 1;
    std::vector<std::string> removed{"System Effects", "Effects"};
    removed.insert(removed.end(), extraRemoved.begin(), extraRemoved.end());
    auto strip = [&](std::string text) {
        for (const auto& word : removed) text = removeAll(std::move(text), word);
        return collapseBlanks(text);
    };
    EffectGroup result;
    for (const auto& candidate : candidates) {
        for (const auto& word : words) {
            if (word.empty() || candidate.name.find(word) == std::string::npos) continue;
            EffectEntry entry{candidate.itemID, strip(removeAll(candidate.name, word))};
            if (compact) result.items.push_back(std::move(entry));
            else result.group(strip(word)).items.push_back(std::move(entry));
            break;
        }
    }
    return result;
}

const std::vector<std::pair<std::string, int>>& abyssalMapping() {
    static const std::vector<std::pair<std::string, int>> mapping{{"caustic_toxin_weather", 47862},
                                                                  {"darkness_weather", 47863},
                                                                  {"infernal_weather", 47864},
                                                                  {"electric_storm_weather", 47865},
                                                                  {"xenon_gas_weather", 47866}};
    return mapping;
}

EffectGroup abyssalWeather(const std::vector<NamedItem>& environments, const std::vector<WeatherCandidate>& weather,
                           const std::vector<HazardCandidate>& hazards) {
    std::map<int, std::string> environmentNames;
    for (const auto& env : environments) environmentNames[env.itemID] = env.name;
    EffectGroup result;
    for (const auto& candidate : weather) {
        if (!candidate.projected || candidate.name.size() < 2) continue;
        const std::string key = candidate.name.substr(0, candidate.name.size() - 2);
        const auto& mapping = abyssalMapping();
        auto mapped = std::find_if(mapping.begin(), mapping.end(), [&](const auto& m) { return m.first == key; });
        if (mapped == mapping.end()) continue;
        auto env = environmentNames.find(mapped->second);
        if (env == environmentNames.end()) continue;
        result.group(env->second).items.push_back({candidate.itemID, env->second + " " + candidate.name.back()});
    }
    result.sort();
    if (hazards.empty()) return result;
    auto& localized = result.group("Localized");
    for (const auto& hazard : hazards) {
        if (!hazard.projected) continue;
        for (const char* word : {"Bioluminescence", "Tachyon", "Filament"})
            if (hazard.displayName.find(word) != std::string::npos) {
                localized.group(word).items.push_back({hazard.itemID, hazard.displayName});
                break;
            }
    }
    localized.sort();
    return result;
}

std::string effectWord(const std::string& word, const std::function<std::string(const std::string&)>& translate) {
    const std::string key = "ContextMenu|ProjectedEffectManipulation|" + word;
    const std::string text = translate ? translate(key) : key;
    return text == key || text.empty() ? word : text;
}

namespace {

using ItemPtr = std::shared_ptr<const morvast::gamedata::Item>;

std::vector<NamedItem> named(const std::vector<ItemPtr>& items) {
    std::vector<NamedItem> out;
    for (const auto& item : items)
        if (item) out.push_back({item->ID, item->name});
    return out;
}

std::vector<ItemPtr> groupItems(const char* groupName) {
    auto& market = service::Market::getInstance();
    auto group = market.getGroup(groupName);
    return group ? market.getItemsByGroup(group) : std::vector<ItemPtr>{};
}

}  // namespace

EffectGroup environmentTree(const std::function<std::string(const std::string&)>& translate) {
    auto& market = service::Market::getInstance();
    const auto beacons = named(groupItems("Effect Beacon"));
    auto words = [&](std::initializer_list<const char*> list) {
        std::vector<std::string> out;
        for (const char* w : list) out.push_back(effectWord(w, translate));
        return out;
    };
    auto fixed = [&](EffectGroup& group, int itemID, std::optional<std::string> label = std::nullopt) {
        if (auto item = market.getItem(itemID)) group.items.push_back({item->ID, label ? *label : item->name});
    };
    EffectGroup root;
    auto add = [&](const char* label, EffectGroup group) {
        root.groups.emplace_back(translate(label), std::make_shared<EffectGroup>(std::move(group)));
        return root.groups.back().second;
    };
    add("Metaliminal Storm", effectBeacons(beacons, words({"Electrical", "Exotic", "Gamma", "Plasma"}),
                                           words({"Metaliminal", "Storm", "Matter", "Ray", "Firestorm"})));
    add("Wormhole", effectBeacons(beacons, words({"Black Hole", "Cataclysmic Variable", "Magnetar", "Pulsar",
                                                  "Red Giant", "Wolf Rayet"})));
    {
        std::vector<WeatherCandidate> weather;
        for (const char* groupName : {"MassiveEnvironments", "Non-Interactable Object"})
            for (const auto& item : groupItems(groupName))
                if (item) weather.push_back({item->ID, item->name, item->isType("projected")});
        std::vector<HazardCandidate> hazards;
        for (const auto& item : groupItems("Abyssal Hazards"))
            if (item) hazards.push_back({item->ID, item->customName(), item->isType("projected")});
        add("Abyssal Weather", abyssalWeather(named(groupItems("Abyssal Environment")), weather, hazards));
    }
    add("Sansha Incursion", effectBeacons(beacons, words({"Sansha Incursion"})));
    fixed(*add("Drifter Incursion", effectBeacons(beacons, words({"Drifter Incursion"}))), 87294);
    {
        EffectGroup invasion;
        for (int id : {87177, 87164, 74002}) fixed(invasion, id);
        add("Triglavian Invasion", std::move(invasion));
    }
    add("Pirate Insurgency", effectBeacons(beacons, words({"Insurgency"}), words({"Beacon"})));
    {
        EffectGroup hub;
        fixed(hub, 87950, translate("Electric"));
        fixed(hub, 87949, translate("Plasma"));
        fixed(hub, 87951, translate("Exotic"));
        fixed(hub, 87815, translate("Gamma"));
        add("IHub Upgrades", std::move(hub));
    }
    return root;
}

// ---------------------------------------------------------------- numbers

std::string shortestDecimal(double value, bool wholeBare) {
    if (value == 0) value = 0;  // no "-0"
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc() ? end : buffer);
    if (!wholeBare && text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

std::string labelFigure(double value) { return shortestDecimal(std::round(value * 100) / 100, false); }

namespace {

std::string cleaned(const std::string& text, const std::string& kept) {
    std::string line = collapseBlanks(text.substr(0, text.find('\n')));
    std::string out;
    for (char c : line)
        if ((c >= '0' && c <= '9') || kept.find(c) != std::string::npos) out += c;
    return out;
}

// A decimal number as the whole text, an optional sign first; none otherwise.
std::optional<double> decimal(const std::string& text) {
    std::string_view rest(text);
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    if (rest.empty() || rest.front() == '+' || rest.front() == '-') return std::nullopt;
    if (rest.find_first_of("0123456789") == std::string_view::npos) return std::nullopt;
    double value = 0;
    auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value, std::chars_format::fixed);
    if (ec != std::errc() || end != rest.data() + rest.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

NumberReading refusal(std::string reason) { return {true, std::nullopt, std::move(reason)}; }

}  // namespace

NumberReading readSecurityStatus(const std::string& text) {
    const auto kept = cleaned(text, ".-+");
    if (kept.empty()) return refusal("Enter a number");
    const auto value = decimal(kept);
    if (!value) return refusal("Not a number");
    if (*value < -10.0 || *value > 5.0) return refusal("Outside -10.0 to 5.0");
    return {false, *value, {}};
}

NumberReading readProjectionRange(const std::string& text) {
    const auto kept = cleaned(text, ".");
    if (kept.empty()) return {};
    const auto value = decimal(kept);
    if (!value) return refusal("Not a number");
    return {false, *value * 1000, {}};
}

bool keyPasses(int keyCode, const std::string& accepted) {
    if (keyCode == 3 || keyCode == 22 || keyCode == 13 || keyCode == 8 || keyCode == 127 || keyCode >= 255) return true;
    return keyCode > 0 && keyCode < 128 && accepted.find(static_cast<char>(keyCode)) != std::string::npos;
}

const std::vector<double>& pilotSecurityPresets() {
    static const std::vector<double> presets{-10, -8, -6, -4, -2, 0, 1, 2, 3, 4, 5};
    return presets;
}

bool isSecurityHull(const std::string& shipName) {
    static const std::set<std::string> hulls{"Pacifier", "Enforcer", "Marshal", "Sidewinder", "Cobra", "Python"};
    return hulls.count(shipName) > 0;
}

CommandFitMenu commandFitMenu(std::vector<CommandFitRow> fits) {
    CommandFitMenu menu;
    std::stable_sort(fits.begin(), fits.end(), [](const auto& a, const auto& b) { return a.fitName < b.fitName; });
    if (fits.size() < 15) {
        for (const auto& f : fits) menu.flat.emplace_back("(" + f.shipName + ") " + f.fitName, f.fitID);
        return menu;
    }
    std::vector<std::string> ships;
    for (const auto& f : fits) ships.push_back(f.shipName);
    std::sort(ships.begin(), ships.end());
    ships.erase(std::unique(ships.begin(), ships.end()), ships.end());
    for (const auto& ship : ships) {
        CommandFitMenu::Group group{ship, {}};
        for (const auto& f : fits)
            if (f.shipName == ship) group.fits.emplace_back(f.fitName.empty() ? " " : f.fitName, f.fitID);
        menu.ships.push_back(std::move(group));
    }
    return menu;
}

// ---------------------------------------------------------------- the number dialog

namespace {

// "Change Security Status" and "Change Projection Range": a label, a one-line field whose
// key filter takes only the characters of a number, and OK and Cancel. OK (or Enter) with a
// text that does not read keeps the dialog open and marks the field with the reason.
class NumberDialog : public wxDialog {
public:
    NumberDialog(wxWindow* parent, const NumberQuestion& question)
        : wxDialog(parent, wxID_ANY, wxString::FromUTF8(question.title)), question_(question) {
        input = menuSupport::layOutOneField(*this, wxString::FromUTF8(question.label), wxString::FromUTF8(question.initial));
        input->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
            if (keyPasses(event.GetKeyCode(), question_.accepted)) event.Skip();
        });
        input->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { accept(); });
        input->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
            unmark();
            event.Skip();
        });
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { accept(); }, wxID_OK);
        menuSupport::finishOneField(*this, *input);
    }

    wxTextCtrl* input = nullptr;
    NumberReading reading;

private:
    void accept() {
        reading = question_.read(input->GetLineText(0).utf8_string());
        if (!reading.refused) {
            EndModal(wxID_OK);
            return;
        }
        input->SetBackgroundColour(wxColour(255, 200, 200));
        input->SetToolTip(wxString::FromUTF8(reading.reason));
        input->Refresh();
        input->SetFocus();
    }
    void unmark() {
        input->SetBackgroundColour(wxNullColour);
        input->UnsetToolTip();
        input->Refresh();
    }
    NumberQuestion question_;
};

}  // namespace

std::function<std::optional<NumberReading>(const NumberQuestion&)> askNumber = [](const NumberQuestion& question) {
    NumberDialog dialog(MainFrame::getInstanceIfAny(), question);
    if (dialog.ShowModal() != wxID_OK) return std::optional<NumberReading>();
    return std::optional<NumberReading>(dialog.reading);
};

// ---------------------------------------------------------------- menu items

namespace {

std::optional<int> activeFitID() { return itemMenus::activeFit(); }

std::shared_ptr<morvast::Fit> activeFitObject() {
    const auto id = activeFitID();
    return id ? service::Fit::getInstance().getFit(*id) : nullptr;
}

using menuSupport::objectAs;
using menuSupport::oneOf;
using menuSupport::submit;

std::string shipNameOf(const morvast::Fit& fit) {
    return fit.ship() && fit.ship()->item() ? fit.ship()->item()->name : std::string();
}


// Runs once the popup menu has closed: a dialog opened from a menu entry takes the keys only
// after the menu has let them go.
void afterMenu(std::function<void()> action) {
    if (wxTheApp) wxTheApp->CallAfter(std::move(action));
    else action();
}

// The projected and command views add fits to the active fit through the fit commands (the
// graph lists say themselves what adding means).
void addToActiveFit(bool command, const std::vector<int>& fitIDs) {
    const auto fitID = activeFitID();
    if (!fitID || fitIDs.empty()) return;
    if (command) submit(*fitID, std::make_unique<fitCommands::GuiAddCommandFitsCommand>(*fitID, fitIDs));
    else submit(*fitID, std::make_unique<fitCommands::GuiAddProjectedFitsCommand>(*fitID, fitIDs, 1));
}

// The fit of a row: a fit of the projected or command list, or the fit a graph row holds.
morvast::Fit* fitOfRow(wxWindow* callingWindow, const MenuObject& row) {
    if (auto* list = graphListOf(callingWindow)) {
        const auto held = list->rowOf(row);
        return held ? held->fit : nullptr;
    }
    return objectAs<morvast::Fit>(row);
}

class OpenFitInNewTab : public ContextMenuSingle {
public:
    bool display(wxWindow* callingWindow, const std::string& source, const MenuObject& mainItem) override {
        if (!oneOf(source, {"projectedFit", "commandFit", "graphFitListMisc", "graphTgtListMisc"})) return false;
        auto* fit = fitOfRow(callingWindow, mainItem);
        if (!fit || !fit->ID) return false;
        fitID_ = *fit->ID;
        return activeFitID() != fitID_;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&) override {
        return {translated("Open Fit in New Tab")};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject&, int) override {
        if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, FitSelected(fitID_, 2));
    }

private:
    int fitID_ = 0;
};

class AddCurrentlyOpenFit : public ContextMenuUnconditional {
public:
    bool display(wxWindow*, const std::string& source) override {
        if (source == "graphFitList" || source == "graphTgtList") return true;
        return oneOf(source, {"projected", "commandView"}) && activeFitID().has_value();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated("Add Currently Open Fit")};
    }
    wxMenu* getSubMenu(wxWindow* callingWindow, const std::string& source, wxMenu*, int, wxMenuItem*) override {
        graphList_ = graphListOf(callingWindow);
        command_ = source == "commandView";
        auto* menu = newSubmenu([this](wxCommandEvent& event) { choose(event); });
        MainFrame* frame = MainFrame::getInstanceIfAny();
        if (!frame || !frame->fitMultiSwitch) return menu;
        for (int page = 0; page < frame->fitMultiSwitch->GetPageCount(); ++page) {
            auto* fitPage = dynamic_cast<FitPage*>(frame->fitMultiSwitch->GetPage(page));
            const FitID id = fitPage ? fitPage->getActiveFit() : std::nullopt;
            if (!id) continue;
            auto fit = service::Fit::getInstance().getFit(*id, false, true);
            if (!fit) continue;
            const int entry = ContextMenu::nextID();
            menu->Append(entry, wxString::FromUTF8(escapeMenuLabel(shipNameOf(*fit) + ": " + fit->name)));
            fits_[entry] = fit;
        }
        return menu;
    }

private:
    void choose(wxCommandEvent& event) {
        auto* chosen = chosenValue(fits_, event);
        if (!chosen) return;
        if (graphList_) graphList_->addFit(*chosen);
        else if ((*chosen)->ID) addToActiveFit(command_, {*(*chosen)->ID});
    }
    GraphList* graphList_ = nullptr;
    bool command_ = false;
    std::map<int, std::shared_ptr<morvast::Fit>> fits_;
};

// The fits a list already holds: the graph list's own, or the fits linked to the active fit
// (projected or command) that the projected and command views show.
std::vector<int> listedFitIDs(wxWindow* callingWindow, bool command) {
    if (auto* list = graphListOf(callingWindow)) return list->getExistingFitIDs();
    std::vector<int> ids;
    if (auto fit = activeFitObject())
        for (const auto& linked : command ? fit->commandFits() : fit->projectedFits())
            if (linked && linked->ID) ids.push_back(*linked->ID);
    return ids;
}

class AddBrowsedFits : public ContextMenuUnconditional {
public:
    bool display(wxWindow*, const std::string& source) override {
        if (source == "graphFitList" || source == "graphTgtList") return true;
        return oneOf(source, {"projected", "commandView"}) && activeFitID().has_value();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated("Add Fit...")};
    }
    void activate(wxWindow* callingWindow, const ContextPair& context, int) override {
        static const std::map<std::string, std::string> kTitles{{"projected", "Add Projected Fits"},
                                                                {"commandView", "Add Command Fits"},
                                                                {"graphFitList", "Add Fits to Graph"},
                                                                {"graphTgtList", "Add Targets to Graph"}};
        const auto title = kTitles.find(context.source);
        if (title == kTitles.end()) return;
        const bool command = context.source == "commandView";
        const auto excluded = listedFitIDs(callingWindow, command);
        wxWeakRef<wxWindow> caller(callingWindow);
        GraphList* graph = graphListOf(callingWindow);
        afterMenu([caller, graph, command, excluded, title = title->second] {
            FitBrowserLiteDialog dialog(MainFrame::getInstanceIfAny(), wxString::FromUTF8(title),
                                        std::set<int>(excluded.begin(), excluded.end()));
            if (dialog.ShowModal() != wxID_OK) return;
            const auto chosen = dialog.getFitIDsToAdd();
            if (graph) {
                // The graph window may have closed while the dialog was open.
                if (caller) graph->addFitsByIDs(chosen);
                return;
            }
            addToActiveFit(command, chosen);
        });
    }
};

class AddEnvironmentEffect : public ContextMenuUnconditional {
public:
    bool display(wxWindow*, const std::string& source) override { return source == "projected"; }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated("Add Environmental Effect")};
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, wxMenu*, int, wxMenuItem*) override {
        idmap_.clear();
        return makeMenu(environmentTree(translated));
    }

private:
    wxMenu* makeMenu(const EffectGroup& group) {
        auto* menu = newSubmenu([this](wxCommandEvent& event) { handleSelection(event); });
        for (const auto& [label, sub] : group.groups)
            menu->Append(ContextMenu::nextID(), wxString::FromUTF8(escapeMenuLabel(label)), makeMenu(*sub));
        for (const auto& entry : group.items) {
            const int id = ContextMenu::nextID();
            menu->Append(id, wxString::FromUTF8(escapeMenuLabel(entry.shortName)));
            idmap_[id] = entry.itemID;
        }
        return menu;
    }
    void handleSelection(wxCommandEvent& event) {
        const auto fitID = activeFitID();
        auto* chosen = chosenValue(idmap_, event, fitID.has_value());
        if (!chosen) return;
        submit(*fitID, std::make_unique<fitCommands::GuiAddProjectedModuleCommand>(*fitID, *chosen));
    }
    std::map<int, int> idmap_;
};

// The saved fits carrying command bursts, kept for the run and refreshed when such a module
// is added or removed anywhere and when a fit is deleted.
class CommandFitCache {
public:
    static CommandFitCache& get() {
        static CommandFitCache cache;
        cache.follow(MainFrame::getInstanceIfAny());
        return cache;
    }
    const std::vector<std::shared_ptr<morvast::Fit>>& fits() {
        if (!filled_) populateFits();
        return fits_;
    }
    bool contains(const std::shared_ptr<morvast::Fit>& fit) {
        return std::find(fits().begin(), fits().end(), fit) != fits().end();
    }
    void populateFits() {
        if (typeIDs_.empty()) {
            auto& market = service::Market::getInstance();
            if (auto group = market.getGroup(1770))
                for (const auto& item : group->items())
                    if (item) typeIDs_.push_back(item->ID);
        }
        fits_ = service::Fit::getInstance().getFitsWithModules(typeIDs_);
        filled_ = true;
    }

private:
    // The main window's changes reach the cache; a new main window is followed anew, with the
    // cache emptied (its data may be another's).
    void follow(MainFrame* frame) {
        if (!frame || frame == followed_) return;
        followed_ = frame;
        typeIDs_.clear();
        fits_.clear();
        filled_ = false;
        frame->Bind(FIT_CHANGED, [this](FitChanged& event) {
            event.Skip();
            if (!filled_ || !event.action || (*event.action != "modadd" && *event.action != "moddel")) return;
            for (int typeID : event.typeIDs)
                if (std::find(typeIDs_.begin(), typeIDs_.end(), typeID) != typeIDs_.end()) {
                    populateFits();
                    return;
                }
        });
        frame->Bind(FIT_REMOVED, [this](FitEvent& event) {
            event.Skip();
            if (filled_) populateFits();
        });
    }
    std::vector<int> typeIDs_;
    std::vector<std::shared_ptr<morvast::Fit>> fits_;
    bool filled_ = false;
    MainFrame* followed_ = nullptr;
};

class AddCommandFit : public ContextMenuUnconditional {
public:
    bool display(wxWindow*, const std::string& source) override {
        return source == "commandView" && activeFitID() && !CommandFitCache::get().fits().empty();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated("Command Fits")};
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, wxMenu*, int, wxMenuItem*) override {
        const auto handler = [this](wxCommandEvent& event) { handleSelection(event); };
        auto* menu = newSubmenu(handler);
        std::vector<CommandFitRow> rows;
        std::map<int, std::shared_ptr<morvast::Fit>> byFitID;
        for (const auto& fit : CommandFitCache::get().fits())
            if (fit && fit->ID) {
                rows.push_back({*fit->ID, shipNameOf(*fit), fit->name});
                byFitID[*fit->ID] = fit;
            }
        const auto plan = commandFitMenu(rows);
        auto entry = [&](wxMenu* m, const std::string& label, int fitID) {
            const int id = ContextMenu::nextID();
            m->Append(id, wxString::FromUTF8(escapeMenuLabel(label)));
            fitMenuItemIds_[id] = byFitID[fitID];
        };
        for (const auto& [label, fitID] : plan.flat) entry(menu, label, fitID);
        for (const auto& ship : plan.ships) {
            auto* sub = newSubmenu(handler);
            for (const auto& [label, fitID] : ship.fits) entry(sub, label, fitID);
            menu->Append(ContextMenu::nextID(), wxString::FromUTF8(escapeMenuLabel(ship.label)), sub);
        }
        return menu;
    }

private:
    void handleSelection(wxCommandEvent& event) {
        // A fit that left the command fits since the menu opened is passed over.
        const auto fitID = activeFitID();
        auto* chosen = chosenValue(fitMenuItemIds_, event, fitID.has_value());
        if (!chosen || !CommandFitCache::get().contains(*chosen) || !(*chosen)->ID) return;
        submit(*fitID, std::make_unique<fitCommands::GuiAddCommandFitsCommand>(*fitID, std::vector<int>{*(*chosen)->ID}));
    }
    std::map<int, std::shared_ptr<morvast::Fit>> fitMenuItemIds_;
};

class FitDiff : public ContextMenuSingle {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject&) override { return source == "fittingShip"; }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&) override {
        return {translated("Fit Diff...")};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject&, int) override {
        const auto fitID = activeFitID();
        MainFrame* frame = MainFrame::getInstanceIfAny();
        if (fitID && frame) new FitDiffFrame(frame, *fitID);
    }
};

// ---- security

class FitSystemSecurityMenu : public ContextMenuUnconditional {
public:
    bool display(wxWindow*, const std::string& source) override {
        if (source != "fittingShip") return false;
        auto fit = activeFitObject();
        return fit && fit->isStructure();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated("Citadel System Security")};
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, wxMenu*, int, wxMenuItem*) override {
        using morvast::FitSystemSecurity;
        static const std::pair<const char*, FitSystemSecurity> kOptions[] = {{"High Security", FitSystemSecurity::HISEC},
                                                                             {"Low Security", FitSystemSecurity::LOWSEC},
                                                                             {"Null Security", FitSystemSecurity::NULLSEC},
                                                                             {"W-Space", FitSystemSecurity::WSPACE}};
        auto fit = activeFitObject();
        auto* menu = newSubmenu([this](wxCommandEvent& event) { handleMode(event); });
        for (const auto& [label, value] : kOptions) {
            const int id = ContextMenu::nextID();
            menu->AppendCheckItem(id, wxString::FromUTF8(translated(label)))->Check(fit && fit->getSystemSecurity() == value);
            options_[id] = value;
        }
        return menu;
    }

private:
    void handleMode(wxCommandEvent& event) {
        const auto fitID = activeFitID();
        auto* chosen = chosenValue(options_, event, fitID.has_value());
        if (!chosen) return;
        submit(*fitID, std::make_unique<fitCommands::GuiChangeFitSystemSecurityCommand>(*fitID, *chosen));
    }
    std::map<int, morvast::FitSystemSecurity> options_;
};

class FitPilotSecurityMenu : public ContextMenuUnconditional {
public:
    bool display(wxWindow*, const std::string& source) override {
        if (source != "fittingShip") return false;
        auto fit = activeFitObject();
        return fit && isSecurityHull(shipNameOf(*fit));
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated("Pilot Security Status")};
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, wxMenu*, int, wxMenuItem*) override {
        auto fit = activeFitObject();
        auto* menu = newSubmenu([this](wxCommandEvent& event) { handleMode(event); });
        if (!fit) return menu;
        const auto& presets = pilotSecurityPresets();
        const auto own = fit->pilotSecurity;
        const int character = ContextMenu::nextID();
        menu->AppendCheckItem(character, wxString::FromUTF8(translated("Character") + " (" +
                                                            labelFigure(fit->character().secStatus()) + ")"))
            ->Check(!own);
        values_[character] = std::nullopt;
        const bool custom = own && std::find(presets.begin(), presets.end(), *own) == presets.end();
        customID_ = ContextMenu::nextID();
        std::string customLabel = translated("Custom");
        if (custom) customLabel += " (" + labelFigure(fit->getPilotSecurity()) + ")";
        menu->AppendCheckItem(customID_, wxString::FromUTF8(customLabel))->Check(custom);
        menu->AppendSeparator();
        for (double preset : presets) {
            const int id = ContextMenu::nextID();
            menu->AppendCheckItem(id, wxString::FromUTF8(shortestDecimal(preset, true)))->Check(own && *own == preset);
            values_[id] = preset;
        }
        return menu;
    }

private:
    void handleMode(wxCommandEvent& event) {
        const auto fitID = activeFitID();
        if (fitID && event.GetId() == customID_) {
            afterMenu([id = *fitID] { handleModeCustom(id); });
            return;
        }
        auto* chosen = chosenValue(values_, event, fitID.has_value());
        if (!chosen) return;
        submit(*fitID, std::make_unique<fitCommands::GuiChangeFitPilotSecurityCommand>(*fitID, *chosen));
    }
    static void handleModeCustom(int fitID) {
        auto fit = service::Fit::getInstance().getFit(fitID);
        if (!fit) return;
        NumberQuestion question{translated("Change Security Status"),
                                translated("Security Status (min -10.0, max 5.0):"),
                                shortestDecimal(fit->getPilotSecurity(), true), "1234567890.-+", readSecurityStatus};
        const auto answer = askNumber(question);
        if (!answer || answer->refused || !answer->value) return;
        submit(fitID, std::make_unique<fitCommands::GuiChangeFitPilotSecurityCommand>(fitID, answer->value));
    }
    std::map<int, std::optional<double>> values_;
    int customID_ = -1;
};

// ---- projection range

class ChangeItemProjectionRange : public ContextMenuCombined {
public:
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem,
                 const std::vector<MenuObject>&) override {
        return oneOf(source, {"projectedFit", "projectedModule", "projectedDrone", "projectedFighter"}) &&
               mainItem.has_value();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext, const MenuObject&,
                                     const std::vector<MenuObject>&) override {
        const std::string format = translated("Change {} Range");
        const auto at = format.find("{}");
        const std::string word = escapeMenuLabel(itemContext.value_or(""));
        return {at == std::string::npos ? format : format.substr(0, at) + word + format.substr(at + 2)};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject& mainItem, const std::vector<MenuObject>& selection,
                  int) override {
        // The modifier keys count as they are at the choice.
        const bool similar = itemMenus::similarHeld();
        afterMenu([mainItem, selection, similar] { change(mainItem, selection, similar); });
    }

private:
    static void change(const MenuObject& mainItem, const std::vector<MenuObject>& selection, bool similar) {
        const auto fitID = activeFitID();
        auto fit = activeFitObject();
        if (!fitID || !fit) return;
        std::optional<double> current;
        if (auto* projectedFit = objectAs<morvast::Fit>(mainItem)) {
            auto* link = projectedFit->getProjectionInfo(*fitID);
            if (!link) return;
            current = link->projectionRange;
        } else if (auto* module = objectAs<morvast::Module>(mainItem)) {
            current = module->projectionRange;
        } else if (auto* drone = objectAs<morvast::Drone>(mainItem)) {
            current = drone->projectionRange;
        } else if (auto* fighter = objectAs<morvast::Fighter>(mainItem)) {
            current = fighter->projectionRange;
        } else {
            return;
        }
        NumberQuestion question{"Change Projection Range", "New Range, km:",
                                current ? shortestDecimal(*current / 1000, true) : std::string(), "1234567890.",
                                readProjectionRange};
        const auto answer = askNumber(question);
        if (!answer || answer->refused) return;
        std::vector<std::any> items(selection.begin(), selection.end());
        if (similar) {
            if (auto* module = objectAs<morvast::Module>(mainItem)) {
                std::vector<std::shared_ptr<morvast::Module>> mods(fit->projectedModules.begin(),
                                                                    fit->projectedModules.end());
                items.clear();
                for (int position : fitCommands::getSimilarModPositions(mods, *module))
                    if (position >= 0 && position < static_cast<int>(mods.size()))
                        items.emplace_back(mods[static_cast<std::size_t>(position)].get());
            } else if (auto* fighter = objectAs<morvast::Fighter>(mainItem)) {
                std::vector<std::shared_ptr<morvast::Fighter>> all(fit->projectedFighters.begin(),
                                                                    fit->projectedFighters.end());
                items.clear();
                for (const auto& similar : fitCommands::getSimilarFighters(all, *fighter))
                    items.emplace_back(similar.get());
            }
        }
        submit(*fitID, std::make_unique<fitCommands::GuiChangeProjectedItemsProjectionRangeCommand>(*fitID, items,
                                                                                                     answer->value));
    }
};

}  // namespace

void registerOpenFitInNewTab() {
    ContextMenu::registerMenu("OpenFitInNewTab", [] { return std::make_unique<OpenFitInNewTab>(); });
}
void registerAddBrowsedFits() {
    ContextMenu::registerMenu("AddBrowsedFits", [] { return std::make_unique<AddBrowsedFits>(); });
}
void registerFitDiff() {
    ContextMenu::registerMenu("FitDiff", [] { return std::make_unique<FitDiff>(); });
}
void registerAddCurrentlyOpenFit() {
    ContextMenu::registerMenu("AddCurrentlyOpenFit", [] { return std::make_unique<AddCurrentlyOpenFit>(); });
}
void registerAddEnvironmentEffect() {
    ContextMenu::registerMenu("AddEnvironmentEffect", [] { return std::make_unique<AddEnvironmentEffect>(); });
}
void registerAddCommandFit() {
    ContextMenu::registerMenu("AddCommandFit", [] { return std::make_unique<AddCommandFit>(); });
}
void registerSecurityMenus() {
    ContextMenu::registerMenu("FitSystemSecurityMenu", [] { return std::make_unique<FitSystemSecurityMenu>(); });
    ContextMenu::registerMenu("FitPilotSecurityMenu", [] { return std::make_unique<FitPilotSecurityMenu>(); });
}
void registerProjectionRange() {
    ContextMenu::registerMenu("ChangeItemProjectionRange", [] { return std::make_unique<ChangeItemProjectionRange>(); });
}

}  // namespace altrix::gui::fitMenus
