/*
 * Offers damage patterns and target profiles as nested menus and applies the chosen one to the
 * active fit or to a graph list. Built-in and saved records are first put in one order and then
 * sorted into a tree of categories, which the menu classes walk to create their items. Each item
 * of a submenu gets a fresh command ID, and a map from ID to record lets the handler find what was
 * picked. After a change to a fit a FitChanged event is posted to the main frame. The comparison,
 * ordering and tree functions at the end are thin public faces of the templates at the top, which
 * serve both record types.
 */
#include "gui/builtinContextMenus/patternMenus.h"
#include "gui/utils/translation.h"

#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuChoices.h"
#include "gui/contextMenu.h"
#include "gui/globalEvents.h"
#include "gui/graphLists.h"
#include "gui/mainFrame.h"
#include "gui/profileEditors.h"
#include "gui/utils/helpers.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/damagePattern.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/targetProfile.h"
#include "service/damagePattern.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/targetProfile.h"

#include <algorithm>
#include <map>
#include <wx/intl.h>
#include <wx/app.h>
#include <wx/menu.h>

namespace altrix::gui::patternMenus {

namespace {

// Takes the list by value and sorts that copy. The sort is stable, so records with equal keys keep
// the order in which they came in.
template <class P>
std::vector<std::shared_ptr<const P>> naturalOrder(std::vector<std::shared_ptr<const P>> list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return smartSort(a->fullName()) < smartSort(b->fullName()); });
    return list;
}

template <class P>
Node<std::shared_ptr<const P>> treeOf(const std::vector<std::shared_ptr<const P>>& ordered, const Translate& translate) {
    Node<std::shared_ptr<const P>> root;
    for (const auto& record : ordered) {
        // Only built-in names are translated; names of saved records are shown as they were
        // stored. An empty `translate` leaves all names as they are.
        auto shown = [&](const std::string& name) { return record->builtin && translate ? translate(name) : name; };
        auto* node = &root;
        // Descends one level for each category, starting again from the root for every record. A
        // record with hierarchy {"A", "B"} and short name "C" becomes entry C in category B of
        // category A; one without a hierarchy lands in the root.
        for (const auto& category : record->hierarchy()) node = &node->category(shown(category));
        node->add(shown(record->shortName()), record);
    }
    return root;
}

template <class P>
bool sameRecord(const std::shared_ptr<const P>& a, const std::shared_ptr<const P>& b) {
    // Null stands for no record and matches only null.
    if (!a || !b) return a == b;
    if (a == b) return true;
    // Covers two separate objects for one stored record. The built-in flag has to agree, so a
    // built-in and a saved record with the same ID stay different, and records without an ID match
    // only as the same object.
    return a->builtin == b->builtin && a->ID && a->ID == b->ID;
}

std::string label(const std::string& text) { return escapeMenuLabel(text); }

std::optional<int> activeFitID() { return itemMenus::activeFit(); }

morvast::Fit* activeFitObject() {
    const auto id = activeFitID();
    // The raw pointer does not own the fit; the callers here use it within a single call and do
    // not store it.
    return id ? service::Fit::getInstance().getFit(*id).get() : nullptr;
}

void postFitChanged(int fitID) {
    // The event is queued rather than handled on the spot, so its handlers run after the current
    // menu call. Without a main frame nothing is posted.
    if (MainFrame* frame = MainFrame::getInstanceIfAny()) wxPostEvent(frame, FitChanged({fitID}));
}

template <class T>
const T* objectAs(const MenuObject& object) {
    // std::any_cast on a pointer gives null on a mismatch and matches only the exact stored type,
    // so raw and shared pointers, each to const and non-const, have to be tried one by one.
    if (auto* const* p = std::any_cast<T*>(&object)) return *p;
    if (auto* const* p = std::any_cast<const T*>(&object)) return *p;
    if (auto* p = std::any_cast<std::shared_ptr<T>>(&object)) return p->get();
    if (auto* p = std::any_cast<std::shared_ptr<const T>>(&object)) return p->get();
    return nullptr;
}


// ---------------------------------------------------------------- damage patterns

// The damage pattern of the fit on the resistances panel.
class ChangeDamagePattern : public ContextMenuUnconditional {
public:
    bool display(wxWindow*, const std::string& source) override { return source == "resistancesViewFull"; }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        // Sets current_, hasFit_ and tree_, which enabled(), isChecked(), getSubMenu() and
        // activate() then rely on, so this has to run before them.
        auto* fit = activeFitObject();
        current_ = fit ? fit->damagePattern() : nullptr;
        hasFit_ = fit != nullptr;
        std::vector<PatternPtr> saved;
        for (const auto& p : service::DamagePattern::getUserDamagePatternList()) saved.push_back(p);
        tree_ = patternTree(orderedPatterns(service::DamagePattern::getBuiltinDamagePatternList(), saved), translated);
        std::vector<std::string> labels;
        // Patterns come first and categories after them, and the other methods decode an index by
        // that order. With 2 patterns and 3 categories, index 1 is the second pattern and index 3
        // is the category at 3 - 2 = 1.
        for (const auto& [name, pattern] : tree_.entries) labels.push_back(label(name));
        for (const auto& [name, node] : tree_.categories) labels.push_back(label(name));
        return labels;
    }
    bool enabled() const override { return hasFit_; }
    std::optional<bool> isChecked(int index) override {
        const auto i = static_cast<std::size_t>(index);
        // A category has no check state. A negative index becomes a huge value in the cast and
        // ends here as well.
        if (i >= tree_.entries.size()) return std::nullopt;
        return hasFit_ && samePattern(tree_.entries[i].second, current_);
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, wxMenu*, int index, wxMenuItem*) override {
        const auto i = static_cast<std::size_t>(index);
        // A pattern at the top level has no submenu and is applied by activate(); patterns inside
        // categories go through choose().
        if (i < tree_.entries.size()) return nullptr;
        return categoryMenu(*tree_.categories.at(i - tree_.entries.size()).second);
    }
    void activate(wxWindow*, const ContextPair&, int index) override {
        const auto i = static_cast<std::size_t>(index);
        if (i < tree_.entries.size()) apply(tree_.entries[i].second);
    }

private:
    // Subcategories first, then the patterns.
    wxMenu* categoryMenu(const Node<PatternPtr>& node) {
        // Each level gets its own handler, but all of them end in the same choose() and share
        // byID_, so a pick is found at whatever depth it was made.
        auto* menu = newSubmenu([this](wxCommandEvent& event) { choose(event); });
        for (const auto& [name, sub] : node.categories)
            menu->Append(ContextMenu::nextID(), wxString::FromUTF8(label(name)), categoryMenu(*sub));
        for (const auto& [name, pattern] : node.entries) {
            const int id = ContextMenu::nextID();
            menu->AppendCheckItem(id, wxString::FromUTF8(label(name)))->Check(hasFit_ && samePattern(pattern, current_));
            byID_[id] = pattern;
        }
        return menu;
    }
    void choose(wxCommandEvent& event) {
        auto* chosen = chosenValue(byID_, event);
        if (!chosen) return;
        apply(*chosen);
    }
    static void apply(const PatternPtr& pattern) {
        // The fit is read at the time of the choice, so the pattern goes to the fit that is active
        // then.
        const auto fitID = activeFitID();
        if (!fitID || !pattern) return;
        // The pattern is set before the event is posted, so that handlers of FitChanged find the
        // new value.
        service::Fit::getInstance().setDamagePattern(*fitID, pattern);
        postFitChanged(*fitID);
    }

    Node<PatternPtr> tree_;
    PatternPtr current_;
    bool hasFit_ = false;
    std::map<int, PatternPtr> byID_;
};

// A market item's damage as the fit's pattern "Selected Ammo".
class AmmoToDmgPattern : public ContextMenuSingle {
public:
    std::optional<std::string> visibilitySetting() const override { return "ammoPattern"; }
    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem) override {
        if (source != "marketItemGroup" && source != "marketItemMisc") return false;
        if (!activeFitID()) return false;
        item_ = objectAs<morvast::gamedata::Item>(mainItem);
        if (!item_) return false;
        // One of the four damage attributes is enough to offer the entry; an item with none of
        // them could not give a pattern.
        for (const char* attribute : {"emDamage", "thermalDamage", "explosiveDamage", "kineticDamage"})
            if (item_->getAttribute(attribute)) return true;
        return false;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject&) override {
        const std::string format = translated("Set {} as Damage Pattern");
        const std::string word = label(itemContext.value_or(translated("Item")));
        // Replaces the placeholder by hand. In "Set {} as Damage Pattern" it is found at 4, so the
        // text is cut into "Set " and the rest from 6 on, with the item word between them. A
        // translation without the placeholder is shown unchanged.
        const auto at = format.find("{}");
        return {at == std::string::npos ? format : format.substr(0, at) + word + format.substr(at + 2)};
    }
    void activate(wxWindow*, const ContextPair&, const MenuObject&, int) override {
        const auto fitID = activeFitID();
        if (!fitID || !item_) return;
        // display() kept only a raw pointer, so the item is fetched again from the market service
        // by its ID.
        service::Fit::getInstance().setAsPattern(*fitID, service::Market::getInstance().getItem(item_->ID));
        postFitChanged(*fitID);
    }

private:
    const morvast::gamedata::Item* item_ = nullptr;
};

// ---------------------------------------------------------------- target profiles

std::vector<ProfilePtr> allProfiles() {
    // Copied one by one because the service's saved profiles are pointers to non-const, and a
    // vector of those does not convert to a vector of pointers to const.
    std::vector<ProfilePtr> saved;
    for (const auto& p : service::TargetProfile::getUserTargetProfileList()) saved.push_back(p);
    return orderedProfiles(service::TargetProfile::getBuiltinTargetProfileList(), saved);
}

// Profiles first, then the categories, at every level; `checked` gives the check state of a
// profile entry (none: plain entries).
class ProfileMenuBuilder {
public:
    std::function<std::optional<bool>(const ProfilePtr&)> checked;
    // A stored null is a valid value here: it belongs to the "No Profile" item, so a lookup must
    // tell a missing ID from a null profile.
    std::map<int, ProfilePtr> byID;

    void fill(wxMenu* menu, const Node<ProfilePtr>& node, const std::function<void(wxCommandEvent&)>& handler) {
        for (const auto& [name, profile] : node.entries) entry(menu, label(name), profile);
        for (const auto& [name, sub] : node.categories) {
            auto* submenu = newSubmenu(handler);
            // The submenu is filled before it is attached to its parent. The same handler is
            // passed down through every level, while the IDs all gather in the one map.
            fill(submenu, *sub, handler);
            menu->Append(ContextMenu::nextID(), wxString::FromUTF8(label(name)), submenu);
        }
    }
    void entry(wxMenu* menu, const std::string& text, const ProfilePtr& profile) {
        const int id = ContextMenu::nextID();
        // An unset `checked` and a nullopt from it have the same effect, a plain item without a
        // check mark.
        const auto state = checked ? checked(profile) : std::nullopt;
        if (state) menu->AppendCheckItem(id, wxString::FromUTF8(text))->Check(*state);
        else menu->Append(id, wxString::FromUTF8(text));
        byID[id] = profile;
    }
};

// The fit's target profile, from the firepower panel.
class TargetProfileSwitcher : public ContextMenuUnconditional {
public:
    bool display(wxWindow*, const std::string& source) override {
        return source == "firepowerViewFull" && activeFitID().has_value();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated("Target Resists")};
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, wxMenu*, int, wxMenuItem*) override {
        auto* fit = activeFitObject();
        const ProfilePtr current = fit ? fit->targetProfile() : nullptr;
        const auto handler = [this](wxCommandEvent& event) { choose(event); };
        auto* menu = newSubmenu(handler);
        // Captures the current profile by value, because builder_ is a member and keeps this
        // function after getSubMenu() has returned.
        builder_.checked = [current](const ProfilePtr& p) -> std::optional<bool> { return sameProfile(p, current); };
        // Null matches null in sameProfile(), so this item is the checked one when the fit has no
        // target profile.
        builder_.entry(menu, translated("No Profile"), nullptr);
        const auto tree = profileTree(allProfiles(), translated);
        // The separator is left out when there is nothing to put below it.
        if (!tree.entries.empty() || !tree.categories.empty()) menu->AppendSeparator();
        builder_.fill(menu, tree, handler);
        return menu;
    }

private:
    void choose(wxCommandEvent& event) {
        const auto fitID = activeFitID();
        // Whether a fit is active is passed along with the lookup, and fitID is dereferenced below
        // once a value has come back.
        auto* chosen = chosenValue(builder_.byID, event, fitID.has_value());
        if (!chosen) return;
        // `*chosen` can be null; passing it on is how "No Profile" takes the profile off the fit.
        service::Fit::getInstance().setTargetProfile(*fitID, *chosen);
        postFitChanged(*fitID);
    }
    ProfileMenuBuilder builder_;
};

// A target profile as a new target of the graph.
class TargetProfileAdder : public ContextMenuUnconditional {
public:
    bool display(wxWindow*, const std::string& source) override { return source == "graphTgtList"; }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&) override {
        return {translated("Add Target Profile")};
    }
    wxMenu* getSubMenu(wxWindow* callingWindow, const std::string&, wxMenu*, int, wxMenuItem*) override {
        // Looked up from the calling window now, because the handler later receives only the
        // event. It can be null, which choose() tests before adding.
        target_ = graphListOf(callingWindow);
        const auto handler = [this](wxCommandEvent& event) { choose(event); };
        auto* menu = newSubmenu(handler);
        const auto ideal = morvast::TargetProfile::getIdeal();
        // The ideal profile is added on its own ahead of the tree. As `checked` is not set in this
        // class, all items are plain.
        builder_.entry(menu, label(ideal->fullName()), ideal);
        builder_.fill(menu, profileTree(allProfiles(), translated), handler);
        return menu;
    }

private:
    void choose(wxCommandEvent& event) {
        auto* chosen = chosenValue(builder_.byID, event);
        if (!chosen) return;
        if (target_) target_->addProfile(*chosen);
    }
    GraphList* target_ = nullptr;
    ProfileMenuBuilder builder_;
};

// The saved profile of a graph target's row opened in the target profile editor.
class TargetProfileEditorMenu : public ContextMenuSingle {
public:
    bool display(wxWindow* callingWindow, const std::string& source, const MenuObject& mainItem) override {
        if (source != "graphTgtList") return false;
        auto* list = graphListOf(callingWindow);
        const auto row = list ? list->rowOf(mainItem) : std::nullopt;
        // Built-in profiles and profiles without an ID are turned away, as neither can be found in
        // the saved list below.
        if (!row || !row->profile || row->profile->builtin || !row->profile->ID) return false;
        // Cleared first, so that a profile found by an earlier display cannot be opened for a row
        // whose profile is no longer saved.
        profile_ = nullptr;
        for (const auto& saved : service::TargetProfile::getUserTargetProfileList())
            if (saved && saved->ID == row->profile->ID) profile_ = saved;
        return profile_ != nullptr;
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>&, const MenuObject&) override {
        return {"Edit Target Profile"};
    }
    // The deferred call captures its own copy of the shared pointer, so the profile stays alive
    // even if this menu object is gone by then.
    void activate(wxWindow*, const ContextPair&, const MenuObject&, int) override {
        // The editor opens once the popup has let the pointer and keys go.
        wxTheApp->CallAfter([profile = profile_] { TargetProfileEditor::openOn(MainFrame::getInstanceIfAny(), profile); });
    }

private:
    std::shared_ptr<morvast::TargetProfile> profile_;
};

}  // namespace

std::vector<PatternPtr> orderedPatterns(const std::vector<PatternPtr>& builtin, const std::vector<PatternPtr>& saved) {
    std::vector<PatternPtr> out = builtin;
    // Only the saved patterns are sorted; built-in ones keep the order in which they were given.
    for (const auto& p : naturalOrder(saved)) out.push_back(p);
    // Moves these two names to the front and leaves the rest in order. Built-in {Uniform, EM} with
    // saved {Alpha, Selected Ammo} gives Uniform, Selected Ammo, EM, Alpha. The names compared are
    // the untranslated ones, so this has to happen before patternTree() translates them for
    // display.
    std::stable_partition(out.begin(), out.end(), [](const PatternPtr& p) {
        const auto name = p->fullName();
        return name == "Uniform" || name == "Selected Ammo";
    });
    return out;
}

std::vector<ProfilePtr> orderedProfiles(const std::vector<ProfilePtr>& builtin, const std::vector<ProfilePtr>& saved) {
    std::vector<ProfilePtr> all = builtin;
    // Unlike the patterns, built-in and saved profiles are sorted together. Built-in ones go in
    // first, so the stable sort puts them ahead of saved ones with an equal key.
    all.insert(all.end(), saved.begin(), saved.end());
    return naturalOrder(all);
}

// The order of `ordered` is the order in which records enter the tree, so sorting has to be done
// beforehand.
Node<PatternPtr> patternTree(const std::vector<PatternPtr>& ordered, const Translate& translate) {
    return treeOf(ordered, translate);
}
Node<ProfilePtr> profileTree(const std::vector<ProfilePtr>& ordered, const Translate& translate) {
    return treeOf(ordered, translate);
}

bool samePattern(const PatternPtr& a, const PatternPtr& b) { return sameRecord(a, b); }
bool sameProfile(const ProfilePtr& a, const ProfilePtr& b) { return sameRecord(a, b); }

// Hands over a factory, so what display() or getText() stores for the later calls belongs to an
// instance made by it.
void registerAmmoToDmgPattern() {
    ContextMenu::registerMenu("AmmoToDmgPattern", [] { return std::make_unique<AmmoToDmgPattern>(); });
}
void registerChangeDamagePattern() {
    ContextMenu::registerMenu("ChangeDamagePattern", [] { return std::make_unique<ChangeDamagePattern>(); });
}
void registerTargetProfileSwitcher() {
    ContextMenu::registerMenu("TargetProfileSwitcher", [] { return std::make_unique<TargetProfileSwitcher>(); });
}
void registerTargetProfileEditorMenu() {
    ContextMenu::registerMenu("TargetProfileEditorMenu", [] { return std::make_unique<TargetProfileEditorMenu>(); });
}
void registerTargetProfileAdder() {
    ContextMenu::registerMenu("TargetProfileAdder", [] { return std::make_unique<TargetProfileAdder>(); });
}

}  // namespace altrix::gui::patternMenus
