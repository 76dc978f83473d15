/*
 * Offers a submenu that sets the levels of the character's skills that affect a clicked module,
 * charge, ship, drone or fighter. `display` walks the afflictions of the object's modified
 * attributes and keeps the skills it finds as plain records, `getSubMenu` makes a level menu for
 * each record and one for all, and an entry's id leads through `choices_` to `applyLevel`, which
 * changes the character and announces it. Choices address records by their index in `skills_`, so
 * that list must stay as `display` left it while a menu is open.
 */
#include "gui/builtinContextMenus/skillMenus.h"

#include "gui/bitmapLoader.h"
#include "gui/builtinContextMenus/itemMenus.h"
#include "gui/builtinContextMenus/menuSupport.h"
#include "gui/globalEvents.h"
#include "gui/importReport.h"
#include "gui/mainFrame.h"
#include "morvast/gamedata.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "morvast/saveddata/skill.h"
#include "service/character.h"

#include <map>
#include <wx/menu.h>

namespace altrix::gui::skillMenus {
namespace {

using namespace menuSupport;

// The store of the modified attributes the entry looks at, for the clicked object.
morvast::ModifiedAttributeDict* storeOf(const std::string& source, const MenuObject& mainItem, morvast::Fit& fit) {
    // The ship is taken from the fit, not from the clicked object, and a fit without a ship has no
    // store.
    if (source == "fittingShip") return fit.ship() ? fit.ship()->itemModifiedAttributes() : nullptr;
    if (auto* module = objectAs<morvast::Module>(mainItem)) {
        if (module->isEmpty()) return nullptr;
        return source == "fittingCharge" ? module->chargeModifiedAttributes() : module->itemModifiedAttributes();
    }
    if (auto* drone = objectAs<morvast::Drone>(mainItem)) return drone->itemModifiedAttributes();
    if (auto* fighter = objectAs<morvast::Fighter>(mainItem)) return fighter->itemModifiedAttributes();
    return nullptr;
}

class ChangeAffectingSkills : public ContextMenuSingle, public AffectingSkillsChoice {
public:
    std::optional<std::string> visibilitySetting() const override { return "changeAffectingSkills"; }

    bool display(wxWindow*, const std::string& source, const MenuObject& mainItem) override {
        if (!oneOf(source, {"fittingModule", "fittingCharge", "fittingShip", "droneItem", "fighterItem"})) return false;
        fitID_ = itemMenus::activeFit();
        auto fit = fitOf(fitID_);
        if (!fit) return false;
        auto* store = storeOf(source, mainItem, *fit);
        if (!store) return false;
        charID_ = fit->character().ID;
        // Keyed by name, the map both sorts the list and drops repeats: a skill that modifies two
        // attributes of the item is listed once. Modifiers of other kinds fail the cast below and
        // are left out.
        std::map<std::string, morvast::Skill*> byName;
        for (const auto& key : store->iterAfflictions()) {
            const auto value = store->get(key);
            // An attribute that is absent or comes out as 0 does not count, so a skill that
            // touches only such attributes is not listed.
            if (!value || *value == 0) continue;
            for (const auto& [source, afflictions] : store->getAfflictions(key))
                for (const auto& affliction : afflictions)
                    if (auto* skill = dynamic_cast<morvast::Skill*>(affliction.modifier); skill && skill->item())
                        byName.emplace(skill->item()->name, skill);
        }
        skills_.clear();
        // The values are copied out, so the list keeps no pointer to a skill; learned state and
        // level are those of this moment.
        for (const auto& [name, skill] : byName) skills_.push_back({skill->itemID(), name, skill->learned(), skill->level()});
        return !skills_.empty();
    }
    std::vector<std::string> getText(wxWindow*, const std::optional<std::string>& itemContext,
                                     const MenuObject&) override {
        return {trFormat("Change {} Skills", {escapeMenuLabel(itemContext.value_or(translated("Item")))})};
    }
    wxMenu* getSubMenu(wxWindow*, const std::string&, const MenuObject&, wxMenu*, int, wxMenuItem*) override {
        // Ids are drawn anew for each opening, so the choices of an earlier menu are dropped.
        choices_.clear();
        auto* menu = new wxMenu();
        // A click that comes after this item is gone passes on.
        const auto alive = aliveGuard(*this);
        // A skill's own levels are a group of radio entries with its current level marked.
        auto add = [this](wxMenu* m, const std::string& label, Choice choice, bool checked) {
            const int id = ContextMenu::nextID();
            m->AppendRadioItem(id, wxString::FromUTF8(label));
            // wxWidgets marks the first entry of a radio group by itself; checking another one
            // moves the mark.
            if (checked) m->Check(id, true);
            choices_[id] = choice;
        };
        // The levels for all skills at once have no current one: plain entries, as a radio
        // group always marks one of its entries.
        auto addPlain = [this](wxMenu* m, const std::string& label, Choice choice) {
            const int id = ContextMenu::nextID();
            m->Append(id, wxString::FromUTF8(label));
            choices_[id] = choice;
        };
        auto* all = new wxMenu();
        // No skill index means all listed skills. These five set the level outright, the five
        // below the separator only raise it: with skills at 2 and 4, "Level 3" gives 3 and 3,
        // while "Up Level 3" gives 3 and 4.
        for (int level = 1; level <= 5; ++level) addPlain(all, trFormat("Level {}", {std::to_string(level)}), {std::nullopt, level, false});
        all->AppendSeparator();
        for (int level = 1; level <= 5; ++level) addPlain(all, trFormat("Up Level {}", {std::to_string(level)}), {std::nullopt, level, true});
        all->Bind(wxEVT_MENU, [this, alive](wxCommandEvent& event) { choose(event, alive); });
        menu->Append(ContextMenu::nextID(), wxString::FromUTF8(translated("All")), all);
        menu->AppendSeparator();
        for (std::size_t i = 0; i < skills_.size(); ++i) {
            const auto& skill = skills_[i];
            auto* levels = new wxMenu();
            // Level -1 stands for not learned, apart from level 0 of a learned skill. A learned
            // skill at 3 has "Level 3" marked; an unlearned one has this entry marked, whatever
            // its stored level.
            add(levels, translated("Not Learned"), {i, -1, false}, !skill.learned);
            for (int level = 0; level <= 5; ++level)
                add(levels, trFormat("Level {}", {std::to_string(level)}), {i, level, false}, skill.learned && skill.level == level);
            levels->Bind(wxEVT_MENU, [this, alive](wxCommandEvent& event) { choose(event, alive); });
            auto* entry = new wxMenuItem(menu, ContextMenu::nextID(), wxString::FromUTF8(escapeMenuLabel(skill.name)));
            entry->SetSubMenu(levels);
            if (skill.learned) {
                const wxBitmap icon = BitmapLoader::getBitmap("lvl" + std::to_string(skill.level), "gui");
                // The bitmap goes on before the entry is appended, as wxWidgets does not promise
                // to show one that is set later.
                if (icon.IsOk()) entry->SetBitmap(icon);
            }
            menu->Append(entry);
        }
        return menu;
    }

    std::vector<std::string> skillNames() const override {
        std::vector<std::string> names;
        for (const auto& skill : skills_) names.push_back(skill.name);
        return names;
    }
    void applyLevel(std::optional<std::size_t> skill, int level, bool raiseOnly) override {
        // Nothing is changed without a character, as before `display` has accepted an object, or
        // with an index past the end of the list.
        if (!charID_ || (skill && *skill >= skills_.size())) return;
        auto& characters = service::Character::getInstance();
        std::vector<const Listed*> chosen;
        if (skill) chosen.push_back(&skills_[*skill]);
        else
            for (const auto& s : skills_) chosen.push_back(&s);
        for (const auto* s : chosen) {
            if (raiseOnly) {
                // The level is read from the character again, as it may differ from the listed one
                // by now. With 3 wanted, a skill at 4 is passed over; a result that holds no
                // number does not stop the change.
                const auto current = characters.getSkillLevel(*charID_, s->typeID).first;
                if (const int* now = std::get_if<int>(&current); now && *now >= level) continue;
            }
            characters.changeLevel(*charID_, s->typeID, service::Character::Level(level));
        }
        // Done once after the loop, so a choice for all skills does not repeat it for each one.
        service::Fit::getInstance().changeChar(fitID_, charID_);
        if (MainFrame* frame = MainFrame::getInstanceIfAny()) {
            wxPostEvent(frame, CharListUpdated());
            wxPostEvent(frame, FitChanged({fitID_}));
            // A built-in pilot's levels are never saved: the player learns it now, not by
            // finding them gone at the next start.
            const auto pilot = morvast::Character::getCharacter(*charID_);
            if (auto* bar = ImportReportBar::of(frame); bar && pilot && pilot->ro() && pilot->isDirty())
                bar->tell(trFormat("\"{}\" is a built-in character: the skill levels set here last until the program "
                                   "closes and are not saved. To keep them, save the character under another name "
                                   "in the character editor.",
                                   {pilot->savedName()}));
        }
    }

private:
    struct Listed {
        int typeID = 0;
        std::string name;
        bool learned = false;
        int level = 0;
    };
    struct Choice {
        std::optional<std::size_t> skill;
        int level = 0;
        bool raiseOnly = false;
    };
    void choose(wxCommandEvent& event, const std::function<bool()>& alive) {
        if (!alive()) {
            event.Skip();
            return;
        }
        auto it = choices_.find(event.GetId());
        // An id that is not in the table belongs to some other entry, so the event goes on to
        // further handlers.
        if (it == choices_.end()) {
            event.Skip();
            return;
        }
        applyLevel(it->second.skill, it->second.level, it->second.raiseOnly);
    }

    std::optional<int> fitID_;
    std::optional<int> charID_;
    std::vector<Listed> skills_;
    std::map<int, Choice> choices_;
};

}  // namespace

void registerAffectingSkills() {
    ContextMenu::registerMenu("ChangeAffectingSkills", [] { return std::make_unique<ChangeAffectingSkills>(); });
}

}  // namespace altrix::gui::skillMenus
