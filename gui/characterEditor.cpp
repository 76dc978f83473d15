/*
 * Builds the character editor window: a character choice on top, pages for skills, implants and
 * the EVE sign-on below it, and the save buttons. The pages hold no character of their own; they
 * ask the entity editor for the active one each time and change it through the character service.
 * A choice event tells the pages that another character is active, and CHAR_LIST_UPDATED that the
 * data may have changed, so handlers must skip these events for the next one to see them. The
 * window must create the entity editor before the pages, whose constructors already read from it.
 * On closing, the open fits of the characters shown are calculated again.
 */
#include "gui/characterEditor.h"

#include "gui/bitmapLoader.h"
#include "gui/contextMenu.h"
#include "gui/entityNames.h"
#include "gui/esiWindows.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/serviceBridge.h"
#include "gui/utils/clipboard.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/character.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/skill.h"
#include "morvast/saveddata/ssoCharacter.h"
#include "config.h"
#include "service/character.h"
#include "service/esi.h"
#include "service/esiFittings.h"
#include "service/esiAccess.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/uiBridge.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>
#include <wx/artprov.h>
#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/choice.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statline.h>
#include <wx/srchctrl.h>
#include <wx/stattext.h>
#include <wx/treelist.h>

#include <algorithm>
#include <any>
#include <typeinfo>
#include <set>
#include <sstream>

namespace altrix::gui {
namespace {

std::shared_ptr<spdlog::logger> characterEditorLog() { return logging::get("altrix.gui.characterEditor"); }

using CharPtr = std::shared_ptr<morvast::Character>;

// Compares the stored names, not translated ones. The pages use this to lock editing, so a
// character with one of these two names is treated as fixed.
bool isBuiltInName(const std::string& name) { return name == "All 0" || name == "All 5"; }

CharPtr asCharacter(const EntityEditor::Entity& entity) { return std::static_pointer_cast<morvast::Character>(entity); }

// Gives -1 for no character and for one without an ID, so callers can pass the result on without
// testing the pointer first.
int charID(const CharPtr& character) { return character && character->ID ? *character->ID : -1; }

// The data of a skill-tree row: a group or a skill and its identifier.
class RowData : public wxClientData {
public:
    RowData(bool isGroup, int id) : group(isGroup), ID(id) {}
    bool group;
    int ID;
};

// Null for an invalid item and for a row without data, such as the placeholder under an unopened
// group; callers must test the result. The cast is unchecked, so data attached to a row of this
// tree has to be a RowData.
RowData* rowData(wxTreeListCtrl* tree, const wxTreeListItem& item) {
    return item.IsOk() ? static_cast<RowData*>(tree->GetItemData(item)) : nullptr;
}

// A level is either a number or a word such as the one for a skill not learned. The word is stored
// untranslated and translated here for display.
wxString levelText(const service::Character::Level& level) {
    if (const int* number = std::get_if<int>(&level)) return wxString::Format(_("Level %d"), *number);
    return wxGetTranslation(wxString::FromUTF8(std::get<std::string>(level)));
}

enum SkillImage { PlainImage = 0, PendingImage = 1 };

// Collects the groups that hold at least one skill with an unsaved change, so that a closed group
// can show the pending icon before its skills are loaded.
std::set<int> pendingGroups(int id) {
    std::set<int> groups;
    for (morvast::Skill* skill : service::Character::getInstance().getDirtySkills(id))
        if (skill->item() && skill->item()->groupID) groups.insert(*skill->item()->groupID);
    return groups;
}

}  // namespace

// ---- name validator and entity editor ----

bool CharacterTextValidor::Validate(wxWindow*) {
    // A validator attached to anything but a text field refuses, since there is no name to check.
    auto* field = dynamic_cast<wxTextCtrl*>(GetWindow());
    if (!field) return false;
    std::vector<std::string> names;
    for (const auto& character : service::Character::getInstance().getCharacterList())
        names.push_back(character->name());
    // characterNameRefusal gets the entered name and the existing ones and answers with the reason
    // for a refusal, or nothing. Returning false below makes wxWidgets keep the dialog open, and
    // the focus goes back to the field for another try.
    const auto refusal = characterNameRefusal(field->GetValue().ToStdString(wxConvUTF8), names);
    if (!refusal) return true;
    characterEditorLog()->error("{}", *refusal);
    wxMessageBox(wxGetTranslation(wxString::FromUTF8(*refusal)), _("Error"), wxOK, field);
    field->SetFocus();
    return false;
}

CharacterEntityEditor::CharacterEntityEditor(wxWindow* parent) : EntityEditor(parent, _("Character")) {
    SetEditorValidator([] { return new CharacterTextValidor(); });
    fillOnce(nullptr);
}

std::shared_ptr<morvast::Character> CharacterEntityEditor::activeCharacter() const {
    return asCharacter(getActiveEntity());
}

// The two built-in characters come first, recognised by object and not by name; the rest follow by
// name in code-point order.
std::vector<EntityEditor::Entity> CharacterEntityEditor::getEntitiesFromContext() {
    auto& chars = service::Character::getInstance();
    CharPtr all0 = chars.all0();
    CharPtr all5 = chars.all5();
    std::vector<CharPtr> others;
    for (const auto& character : chars.getCharacterList())
        if (character != all0 && character != all5) others.push_back(character);
    std::stable_sort(others.begin(), others.end(), [](const CharPtr& a, const CharPtr& b) { return a->name() < b->name(); });
    std::vector<Entity> out{all0, all5};
    out.insert(out.end(), others.begin(), others.end());
    return out;
}

std::string CharacterEntityEditor::nameOf(const Entity& entity) const { return asCharacter(entity)->name(); }

EntityEditor::Entity CharacterEntityEditor::DoNew(const std::string& name) {
    return service::Character::getInstance().newCharacter(name);
}

// The service makes the copy first and gives it a name itself; the rename then puts the entered
// name in its place.
EntityEditor::Entity CharacterEntityEditor::DoCopy(const Entity& entity, const std::string& name) {
    auto& chars = service::Character::getInstance();
    CharPtr copy = chars.copy(asCharacter(entity));
    chars.rename(copy, name);
    return copy;
}

void CharacterEntityEditor::DoRename(const Entity& entity, const std::string& name) {
    CharPtr character = asCharacter(entity);
    // For a character with an alpha clone, the entered text goes through withoutCloneMark before
    // it is stored.
    const std::string newName = character->alphaCloneID() ? withoutCloneMark(name) : name;
    service::Character::getInstance().rename(character, newName);
}

void CharacterEntityEditor::DoDelete(const Entity& entity) {
    // The fits the character flew, open in any tab or not, now fly "All 5": their figures follow.
    postFitsChanged(MainFrame::getInstanceIfAny(), service::Character::getInstance().deleteCharacter(asCharacter(entity)));
}

// ---- the Skills page ----

SkillTreeView::SkillTreeView(wxWindow* notebook, CharacterEditor* editor)
    : wxPanel(notebook, wxID_ANY), searchTimer(this), charEditor(editor) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    auto* main = new wxBoxSizer(wxVERTICAL);

    auto* top = new wxBoxSizer(wxHORIZONTAL);
    clonesChoice = new wxChoice(this, wxID_ANY);
    clonesChoice->SetToolTip(
        _("Setting an Alpha clone does not replace the character's skills, but rather caps them to Alpha levels."));
    // The first entry carries no client data. cloneChanged reads that as "no alpha clone", and
    // charChanged starts its search behind it, so this entry must stay at index 0.
    clonesChoice->Append("Omega Clone", static_cast<wxClientData*>(nullptr));
    for (const auto& clone : service::Character::getInstance().getAlphaCloneList())
        clonesChoice->Append(wxString::FromUTF8(clone->alphaCloneName), new RowData(false, clone->ID));
    top->Add(clonesChoice, 5, wxALL | wxEXPAND, 5);
    searchInput = new wxSearchCtrl(this, wxID_ANY);
    searchInput->ShowSearchButton(true);
    top->Add(searchInput, 1, wxALL | wxEXPAND, 5);
    main->Add(top, 0, wxALL | wxEXPAND, 5);

    skillTreeListCtrl = new wxTreeListCtrl(this, wxID_ANY);
    main->Add(skillTreeListCtrl, 1, wxALL | wxEXPAND, 5);
    auto* images = new wxImageList(16, 16);
    // The order of these two images must match SkillImage, whose values are used as indices into
    // the list.
    images->Add(BitmapLoader::getBitmap("skill_small", "gui"));
    images->Add(BitmapLoader::getBitmap("skill_small_red", "gui"));
    // AssignImageList, unlike SetImageList, hands the list over to the control, which deletes it.
    skillTreeListCtrl->AssignImageList(images);
    skillTreeListCtrl->AppendColumn(_("Skill"), 525);
    skillTreeListCtrl->AppendColumn(_("Level"), 100);

    auto* bottom = new wxBoxSizer(wxHORIZONTAL);
    btnSecStatus = new wxButton(this, wxID_ANY, wxString::Format(_("Sec Status: %.2f"), 0.0));
    bottom->Add(btnSecStatus, 0, wxALL, 5);
    bottom->AddStretchSpacer();
    importBtn = new wxBitmapButton(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_FILE_OPEN, wxART_BUTTON));
    importBtn->SetToolTip(_("Import skills from clipboard"));
    exportBtn = new wxBitmapButton(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_FILE_SAVE_AS, wxART_BUTTON));
    exportBtn->SetToolTip(_("Export skills to clipboard"));
    bottom->Add(importBtn, 0, wxALL, 5);
    bottom->Add(exportBtn, 0, wxALL, 5);
    main->Add(bottom, 0, wxEXPAND);
    SetSizer(main);

    unlearnID = wxWindow::NewControlId();
    // The identifiers are kept both ways: levelMenuIDs gives the menu entry for a level, levelIDs
    // gives the level back when the entry is chosen.
    for (int level = 0; level <= 5; ++level) {
        levelMenuIDs.push_back(wxWindow::NewControlId());
        levelIDs[levelMenuIDs.back()] = level;
    }

    clonesChoice->Bind(wxEVT_CHOICE, &SkillTreeView::cloneChanged, this);
    searchInput->Bind(wxEVT_TEXT, &SkillTreeView::delaySearch, this);
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) { populateSkillTreeSkillSearch(); }, searchTimer.GetId());
    skillTreeListCtrl->Bind(wxEVT_TREELIST_ITEM_EXPANDING, &SkillTreeView::expandLookup, this);
    skillTreeListCtrl->Bind(wxEVT_TREELIST_ITEM_ACTIVATED, &SkillTreeView::expand, this);
    skillTreeListCtrl->Bind(wxEVT_TREELIST_ITEM_CONTEXT_MENU, &SkillTreeView::spawnMenu, this);
    Bind(wxEVT_CHAR_HOOK, &SkillTreeView::kbEvent, this);
    // Receives the menu events that reach this panel, including those of entries it did not add;
    // changeLevel tells them apart by identifier.
    Bind(wxEVT_MENU, &SkillTreeView::changeLevel, this);
    importBtn->Bind(wxEVT_BUTTON, &SkillTreeView::importSkills, this);
    exportBtn->Bind(wxEVT_BUTTON, &SkillTreeView::exportSkills, this);
    btnSecStatus->Bind(wxEVT_BUTTON, &SkillTreeView::onSecStatus, this);
    // Bound on the window and limited to the character choice by its identifier, because the clone
    // choice on this page sends events of the same type.
    charEditor->Bind(wxEVT_CHOICE, &SkillTreeView::charChanged, this, charEditor->entityEditor->entityChoices->GetId());
    charEditor->Bind(CHAR_LIST_UPDATED, [this](PlainEvent& event) { populateSkillTree(&event); });

    updateSecStatusLabel();
    populateSkillTree();
}

std::shared_ptr<morvast::Character> SkillTreeView::character() const {
    return charEditor->entityEditor->activeCharacter();
}

// No active character counts as built-in, so the code that asks here offers no editing when there
// is nothing to edit.
bool SkillTreeView::builtIn() const {
    CharPtr active = character();
    return !active || isBuiltInName(active->name());
}

void SkillTreeView::updateSecStatusLabel() {
    CharPtr active = character();
    const double sec = active ? active->secStatus() : 0.0;
    btnSecStatus->SetLabel(wxString::Format(_("Sec Status: %.2f"), sec));
}

// Rebuilds the tree with the groups only; their skills are read when a group is opened. This
// closes all groups and drops the selection, which is why a single level change goes through
// refreshLevels instead. Also serves as an event handler: given an event, it skips it for the
// handlers that follow.
void SkillTreeView::populateSkillTree(wxEvent* event) {
    CharPtr active = character();
    const std::set<int> groups = active ? pendingGroups(charID(active)) : std::set<int>{};
    const bool editable = !builtIn();
    clonesChoice->Enable(editable);
    btnSecStatus->Enable(editable);
    skillTreeListCtrl->DeleteAllItems();
    const wxTreeListItem root = skillTreeListCtrl->GetRootItem();
    for (const auto& [id, name] : service::Character::getInstance().getSkillGroups()) {
        const int image = groups.contains(id) ? PendingImage : PlainImage;
        wxTreeListItem row =
            skillTreeListCtrl->AppendItem(root, wxString::FromUTF8(name), image, image, new RowData(true, id));
        // A row without children would have no expander. The placeholder provides one until
        // expandLookup replaces it with the skills.
        skillTreeListCtrl->AppendItem(row, "dummy");
    }
    if (event) event->Skip();
}

// Adds a skill row under a group or, for search results, directly under the root. Without an
// active character it adds nothing.
void SkillTreeView::appendSkill(const wxTreeListItem& parent, int skillID, const std::string& name) {
    CharPtr active = character();
    if (!active) return;
    auto [level, pending] = service::Character::getInstance().getSkillLevel(charID(active), skillID);
    const int image = pending ? PendingImage : PlainImage;
    wxTreeListItem row =
        skillTreeListCtrl->AppendItem(parent, wxString::FromUTF8(name), image, image, new RowData(false, skillID));
    skillTreeListCtrl->SetItemText(row, 1, levelText(level));
}

void SkillTreeView::expandLookup(wxTreeListEvent& event) {
    const wxTreeListItem item = event.GetItem();
    const wxTreeListItem child = skillTreeListCtrl->GetFirstChild(item);
    RowData* data = rowData(skillTreeListCtrl, item);
    // Runs the lookup once per group: the placeholder is known by its text together with its
    // missing data. After the first opening the first child is a real skill row that carries data,
    // so closing and opening again reads nothing.
    if (!child.IsOk() || !data || skillTreeListCtrl->GetItemText(child) != "dummy" ||
        skillTreeListCtrl->GetItemData(child))
        return;
    skillTreeListCtrl->DeleteItem(child);
    for (const auto& [id, name] : service::Character::getInstance().getSkills(data->ID)) appendSkill(item, id, name);
}

// Activating a group row opens or closes it. Rows without children, the skills, are left alone.
void SkillTreeView::expand(wxTreeListEvent& event) {
    const wxTreeListItem item = event.GetItem();
    if (!skillTreeListCtrl->GetFirstChild(item).IsOk()) return;
    if (skillTreeListCtrl->IsExpanded(item))
        skillTreeListCtrl->Collapse(item);
    else
        skillTreeListCtrl->Expand(item);
}

// Each change of the text starts the 150 ms wait afresh, so the search runs when typing pauses and
// not for each letter. An emptied field brings the groups back at once.
void SkillTreeView::delaySearch(wxCommandEvent& event) {
    if (searchInput->GetValue().empty())
        populateSkillTree();
    else
        searchTimer.StartOnce(150);
    event.Skip();
}

// Matches are appended directly under the root, without their groups. Code that walks the tree
// must therefore expect skills at the top level as well as below a group.
void SkillTreeView::populateSkillTreeSkillSearch() {
    searchTimer.Stop();
    const std::string text = searchInput->GetValue().ToStdString(wxConvUTF8);
    skillTreeListCtrl->DeleteAllItems();
    const wxTreeListItem root = skillTreeListCtrl->GetRootItem();
    for (const auto& [id, name] : service::Character::getInstance().getSkillsByName(text)) appendSkill(root, id, name);
}

void SkillTreeView::charChanged(wxCommandEvent& event) {
    // ChangeValue sends no text event, where SetValue would; the cleared field therefore does not
    // start delaySearch. Stopping the timer drops a search still waiting from the previous
    // character, which would replace the group tree built below.
    searchInput->ChangeValue(wxString());
    searchTimer.Stop();
    CharPtr active = character();
    // Index 0 stands for no alpha clone and remains when no entry matches the character's clone.
    int selection = 0;
    if (active && active->alphaCloneID()) {
        for (unsigned int i = 1; i < clonesChoice->GetCount(); ++i) {
            auto* data = static_cast<RowData*>(clonesChoice->GetClientObject(i));
            if (data && data->ID == *active->alphaCloneID()) selection = static_cast<int>(i);
        }
    }
    clonesChoice->SetSelection(selection);
    updateSecStatusLabel();
    populateSkillTree();
    event.Skip();
}

void SkillTreeView::cloneChanged(wxCommandEvent& event) {
    CharPtr active = character();
    if (active) {
        auto* data = static_cast<RowData*>(clonesChoice->GetClientObject(static_cast<unsigned int>(clonesChoice->GetSelection())));
        // The entry without data becomes nullopt, which takes the alpha clone off the character.
        service::Character::getInstance().setAlphaClone(active, data ? std::optional<int>(data->ID) : std::nullopt);
    }
    // The clone can cap the levels shown, so the rows are built again.
    populateSkillTree();
    // The clone choice's event must not reach the window as if it were the character choice.
    event.StopPropagation();
}

// None without a selection or with a group selected, so callers need not tell groups and skills
// apart.
std::optional<int> SkillTreeView::selectedSkill() const {
    RowData* data = rowData(skillTreeListCtrl, skillTreeListCtrl->GetSelection());
    if (!data || data->group) return std::nullopt;
    return data->ID;
}

void SkillTreeView::spawnMenu(wxTreeListEvent& event) {
    const wxTreeListItem item = event.GetItem();
    RowData* data = rowData(skillTreeListCtrl, item);
    if (!data) return;
    // The level entries act on the tree's selection, not on the row clicked. Without this step a
    // right-click on an unselected skill would change whichever skill was selected before.
    skillTreeListCtrl->Select(item);
    if (data->group || skillTreeListCtrl->GetFirstChild(item).IsOk()) return;
    // The context menus' own entries for the skill (its statistics), then the levels.
    const auto skill = service::Market::getInstance().getItem(data->ID);
    // Owned here, so it is freed on each way out; it has to live until PopupMenu returns.
    std::unique_ptr<wxMenu> menu;
    if (skill) {
        const MenuObject mainItem = skill.get();
        menu.reset(ContextMenu::getMenu(this, mainItem, {mainItem}, {ContextPair("skillItem", _("Skill").utf8_string())}));
    }
    // When the context menus offer nothing, an empty menu takes their place so the level entries
    // can still be added. A menu that stays empty, as for a built-in character without other
    // entries, is not shown.
    if (!menu) menu = std::make_unique<wxMenu>();
    if (!builtIn()) {
        if (menu->GetMenuItemCount() > 0) menu->AppendSeparator();
        menu->Append(unlearnID, _("Unlearn"));
        for (int level = 0; level <= 5; ++level)
            menu->Append(levelMenuIDs[static_cast<std::size_t>(level)], wxString::Format(_("Level %d"), level));
    }
    if (menu->GetMenuItemCount() > 0) PopupMenu(menu.get());
}

void SkillTreeView::changeLevel(wxCommandEvent& event) {
    // Skipped first, so that a choice among the entries added by ContextMenu goes on to its own
    // handler. Skipping only marks the event; the tests below still run.
    event.Skip();
    if (event.GetId() == unlearnID) {
        setSelectedLevel(std::nullopt);
    } else if (auto found = levelIDs.find(event.GetId()); found != levelIDs.end()) {
        setSelectedLevel(found->second);
    }
}

// The common end of the menu and the number keys. No level means "not learned", which the service
// takes as a word instead of a number. Built-in characters are refused here too, because the keys
// reach this method without passing the menu's check.
void SkillTreeView::setSelectedLevel(std::optional<int> level) {
    if (builtIn()) return;
    const auto skillID = selectedSkill();
    if (!skillID) return;
    const int id = charID(character());
    const service::Character::Level value =
        level ? service::Character::Level(*level) : service::Character::Level(std::string(service::Character::NOT_LEARNED));
    service::Character::getInstance().changeLevel(id, *skillID, value, true);
    refreshLevels();
}

// Writes the current levels into the rows already loaded, without rebuilding the tree, so open
// groups and the selection stay as they are. Group rows and placeholders are passed over by their
// data. Two depths are enough: skills stand either below a group or, after a search, at the top.
void SkillTreeView::refreshLevels() {
    const int id = charID(character());
    auto& chars = service::Character::getInstance();
    auto refreshRow = [&](const wxTreeListItem& row) {
        RowData* data = rowData(skillTreeListCtrl, row);
        if (!data || data->group) return;
        auto [level, pending] = chars.getSkillLevel(id, data->ID);
        skillTreeListCtrl->SetItemText(row, 1, levelText(level));
        // The pending icon is only ever taken away here; a row gets it when it is created.
        if (!pending) skillTreeListCtrl->SetItemImage(row, PlainImage, PlainImage);
    };
    const wxTreeListItem root = skillTreeListCtrl->GetRootItem();
    for (wxTreeListItem top = skillTreeListCtrl->GetFirstChild(root); top.IsOk(); top = skillTreeListCtrl->GetNextSibling(top)) {
        refreshRow(top);
        for (wxTreeListItem child = skillTreeListCtrl->GetFirstChild(top); child.IsOk();
             child = skillTreeListCtrl->GetNextSibling(child))
            refreshRow(child);
    }
    const std::set<int> groups = pendingGroups(id);
    const wxTreeListItem selected = skillTreeListCtrl->GetSelection();
    if (selected.IsOk()) {
        const wxTreeListItem parent = skillTreeListCtrl->GetItemParent(selected);
        RowData* group = rowData(skillTreeListCtrl, parent);
        // The group loses its pending icon once none of its skills has an unsaved change. Under a
        // search result the parent is the root, which has no group data, so nothing happens.
        if (group && group->group && !groups.contains(group->ID))
            skillTreeListCtrl->SetItemImage(parent, PlainImage, PlainImage);
    }
}

// Turns a digit from 0 to 5, on the main keys or the number pad, into a level for the selected
// skill: '3' gives '3' - '0' = 3. With another key, a modifier held or no skill selected, the
// event is skipped so that the focused control receives it as usual.
void SkillTreeView::kbEvent(wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    std::optional<int> level;
    if (key >= '0' && key <= '5') level = key - '0';
    if (key >= WXK_NUMPAD0 && key <= WXK_NUMPAD5) level = key - WXK_NUMPAD0;
    if (!level || event.GetModifiers() != wxMOD_NONE || !selectedSkill()) {
        event.Skip();
        return;
    }
    setSelectedLevel(*level);
}

void SkillTreeView::importSkills(wxCommandEvent&) {
    // The boxes here give the keys back to the editor when they close.
    KeysGoBack keys;
    wxMessageBox(_("Importing skills into this character will set the skill levels as pending. To save the skills "
                   "permanently, please click the Save button at the bottom of the window after importing"),
                 _("Import Skills"), wxOK, this);
    auto text = fromClipboard();
    if (!text) return;
    std::string body(*text);
    while (!body.empty() && std::isspace(static_cast<unsigned char>(body.back()))) body.pop_back();
    while (!body.empty() && std::isspace(static_cast<unsigned char>(body.front()))) body.erase(body.begin());
    // Clipboard text of white space alone ends the import here, before anything is changed.
    if (body.empty()) return;
    CharPtr active = character();
    if (!active) return;
    const int id = charID(active);
    std::istringstream lines(body);
    std::string line;
    // The first line that throws ends the import. Levels from the lines before it stay on the
    // character as pending, so the buttons and the tree are refreshed after a failure as well.
    try {
        while (std::getline(lines, line)) {
            auto [name, level] = parseSkillLine(line);
            auto& skill = active->getSkill(std::string_view(name));
            service::Character::getInstance().changeLevel(id, skill.itemID(), level, false);
        }
    } catch (const std::exception& error) {
        characterEditorLog()->error("Skill import stopped at \"{}\": {}", line, error.what());
        wxMessageBox(_("There was an error importing skills, please see log file"), _("Error"), wxOK | wxICON_ERROR, this);
    }
    // The imported levels are unsaved changes: btnRestrict enables Save and Revert for them, and
    // the entity list is refreshed with the same character kept active.
    charEditor->btnRestrict();
    populateSkillTree();
    charEditor->entityEditor->refreshEntityList(active);
}

void SkillTreeView::exportSkills(wxCommandEvent&) {
    CharPtr active = character();
    if (!active) return;
    std::vector<morvast::gamedata::ItemPtr> skills(morvast::Character::getSkillList().begin(),
                                                   morvast::Character::getSkillList().end());
    std::sort(skills.begin(), skills.end(), [](const auto& a, const auto& b) { return a->typeName < b->typeName; });
    std::string text;
    for (const auto& item : skills) {
        auto [level, pending] = service::Character::getInstance().getSkillLevel(charID(active), item->ID);
        const int* number = std::get_if<int>(&level);
        // A level that is a word, for a skill not learned, is written as 0, so each line ends in a
        // number.
        text += item->name + " " + std::to_string(number ? *number : 0) + "\n";
    }
    toClipboard(text);
}

void SkillTreeView::onSecStatus(wxCommandEvent&) {
    CharPtr active = character();
    if (!active) return;
    SecStatusDialog dlg(this, active->secStatus());
    // Leaving the dialog by any way other than OK keeps the old value.
    if (dlg.ShowModal() != wxID_OK) return;
    service::Character::getInstance().setSecStatus(active, dlg.value());
    updateSecStatusLabel();
}

// ---- the Implants page ----

ImplantEditorView::ImplantEditorView(wxWindow* notebook, CharacterEditor* editor)
    : BaseImplantEditorView(notebook), charEditor(editor) {
    // Called from this body and not by the base constructor, because only now is charEditor set
    // and do virtual calls reach the overrides of this class, which read the character through it.
    start();
    determineEnabled();
    // This event comes from addImplants, which posts it to the window.
    charEditor->Bind(CHAR_CHANGED, [this](PlainEvent& event) { onContextChanged(event); });
    pluggedImplantsTree->Bind(wxEVT_CONTEXT_MENU, &ImplantEditorView::spawnMenu, this);
}

void ImplantEditorView::spawnMenu(wxContextMenuEvent&) {
    std::unique_ptr<wxMenu> menu(ContextMenu::getMenu(this, MenuObject(), {}, {ContextPair("implantEditor")}));
    if (!menu) {
        characterEditorLog()->debug("ContextMenu.getMenu returned false do not attempt PopupMenu");
        return;
    }
    PopupMenu(menu.get());
}

void ImplantEditorView::bindContext() {
    charEditor->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { onContextChanged(event); },
                     charEditor->entityEditor->entityChoices->GetId());
}

// The base class takes in the new context first; then the page is enabled or greyed out to suit
// the character now active.
void ImplantEditorView::onContextChanged(wxEvent& event) {
    contextChanged(event);
    determineEnabled();
}

void ImplantEditorView::determineEnabled() {
    CharPtr active = charEditor->entityEditor->activeCharacter();
    Enable(active && !isBuiltInName(active->name()));
}

std::vector<std::shared_ptr<morvast::Implant>> ImplantEditorView::getImplantsFromContext() {
    CharPtr active = charEditor->entityEditor->activeCharacter();
    if (!active) return {};
    return service::Character::getInstance().getImplants(charID(active));
}

void ImplantEditorView::addImplantToContext(const std::shared_ptr<const morvast::gamedata::Item>& item) {
    CharPtr active = charEditor->entityEditor->activeCharacter();
    if (active && item) service::Character::getInstance().addImplant(charID(active), item->ID);
}

void ImplantEditorView::removeImplantFromContext(const std::shared_ptr<morvast::Implant>& implant) {
    CharPtr active = charEditor->entityEditor->activeCharacter();
    if (active) service::Character::getInstance().removeImplant(charID(active), implant);
}

// Adds a whole set and then posts one event, so the page is refreshed once for the set and not for
// each implant. Null entries and implants without an item are left out.
void ImplantEditorView::addImplants(const std::vector<std::shared_ptr<morvast::Implant>>& implants) {
    CharPtr active = charEditor->entityEditor->activeCharacter();
    if (!active) return;
    for (const auto& implant : implants)
        if (implant && implant->item()) service::Character::getInstance().addImplant(charID(active), implant->item()->ID);
    wxPostEvent(charEditor, CharChanged());
}

// ---- the EVE SSO page ----

APIView::APIView(wxWindow* notebook, CharacterEditor* editor)
    : wxPanel(notebook, wxID_ANY, wxDefaultPosition, wxSize(500, 300)), charEditor(editor) {
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    auto* main = new wxBoxSizer(wxVERTICAL);

    hintRow_ = new wxBoxSizer(wxHORIZONTAL);
    hintRow_->AddStretchSpacer();
    noCharactersTip = new wxStaticText(this, wxID_ANY,
                                       _("You cannot link All 0 or All 5 characters to an EVE character.") + "\n" +
                                           _("Please select another character or make a new one."),
                                       wxDefaultPosition, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    hintRow_->Add(noCharactersTip, 0, wxTOP | wxBOTTOM, 10);
    hintRow_->AddStretchSpacer();
    main->Add(hintRow_, 0, wxEXPAND);

    auto* grid = new wxFlexGridSizer(1, 3, 0, 0);
    grid->AddGrowableCol(1);
    grid->Add(new wxStaticText(this, wxID_ANY, _("Character:")), 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 10);
    charChoice = new wxChoice(this, wxID_ANY);
    grid->Add(charChoice, 1, wxEXPAND | wxTOP | wxBOTTOM, 10);
    fetchButton = new wxButton(this, wxID_ANY, _("Get Skills"));
    grid->Add(fetchButton, 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxALL, 10);
    main->Add(grid, 0, wxEXPAND);

    main->AddStretchSpacer();
    main->Add(new wxStaticLine(this, wxID_ANY), 0, wxEXPAND | wxALL, 10);
    main->Add(new wxStaticText(this, wxID_ANY, _("Don't see your EVE character in the list?")), 0, wxALIGN_CENTER_HORIZONTAL);
    btnAdd = new wxButton(this, wxID_ANY, _("Log In with EVE SSO"));
    main->Add(btnAdd, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 10);
    SetSizer(main);
    // Hidden until charChanged finds a built-in character active.
    main->Show(hintRow_, false);

    // The page keeps its own copy of the pointer, because its destructor has to name the same
    // window it bound to.
    mainFrame_ = charEditor->mainFrame;
    if (mainFrame_) {
        mainFrame_->Bind(EVT_SSO_LOGIN, &APIView::ssoListChanged, this);
        mainFrame_->Bind(EVT_SSO_LOGOUT, &APIView::ssoListChanged, this);
    }
    charEditor->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) { charChanged(&event); },
                     charEditor->entityEditor->entityChoices->GetId());
    charChoice->Bind(wxEVT_CHOICE, &APIView::ssoCharChanged, this);
    fetchButton->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { fetchSkills(); });
    btnAdd->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { addCharacter(); });
    Layout();
    // The web API service may not be reachable yet: the page then stays as built.
    try {
        charChanged(nullptr);
    } catch (const std::exception& e) {
        characterEditorLog()->debug("First fill of the EVE SSO page failed: {}", e.what());
    }
}

APIView::~APIView() {
    // The main window's other listeners keep getting the notices once this page is gone.
    if (mainFrame_ && MainFrame::getInstanceIfAny() == mainFrame_) {
        // Unbind finds a handler only with the same event type, method and object that were given
        // to Bind, so these calls must mirror the two in the constructor.
        mainFrame_->Unbind(EVT_SSO_LOGIN, &APIView::ssoListChanged, this);
        mainFrame_->Unbind(EVT_SSO_LOGOUT, &APIView::ssoListChanged, this);
    }
}

// Maps the choice back to a sign-on ID. "None" sits at index 0 and has no entry in choiceIDs_, so
// index 2 reads choiceIDs_[1]; index 0 and no selection (-1) both give none.
std::optional<int> APIView::getActiveCharacter() const {
    const int selection = charChoice->GetSelection();
    if (selection <= 0 || selection > static_cast<int>(choiceIDs_.size())) return std::nullopt;
    return choiceIDs_[static_cast<std::size_t>(selection - 1)];
}

// Refills the page for the active character. It runs on a new character choice and on sign-on
// login and logout, and the constructor calls it with no event; hence the tests for null. If the
// service calls throw, it still goes on to fill the choice and set the page's state.
void APIView::charChanged(wxEvent* event) {
    CharPtr active = charEditor->entityEditor->activeCharacter();
    const bool builtIn = !active || isBuiltInName(active->name());
    auto& chars = service::Character::getInstance();
    std::shared_ptr<morvast::SsoCharacter> linked;
    std::vector<SsoCharacterEntry> entries;
    try {
        // A sign-in completed meanwhile links the new sign-on character to the character
        // chosen here (never to a built-in one, whose skills are fixed).
        if (event && event->GetEventType() == EVT_SSO_LOGIN && !builtIn) {
            // The pointer form of any_cast gives null when the event holds something other than an
            // int; then nothing is linked.
            const int* ssoID = std::any_cast<int>(&static_cast<SsoLogin*>(event)->character);
            if (ssoID) chars.setSsoCharacter(charID(active), *ssoID);
        }
        if (active) linked = chars.getSsoCharacter(charID(active));
        entries = ssoCharacterEntries();
    } catch (const std::exception& e) {
        // The sign-on records cannot be read (no token key, for one): the choice offers
        // "None" only, and the other pages still follow the character.
        characterEditorLog()->warn("Sign-on characters could not be read: {}", e.what());
    }
    fetchButton->Enable(linked != nullptr);

    // The choice and choiceIDs_ are emptied and filled together: the position in one is the
    // position in the other plus one for "None".
    charChoice->Clear();
    choiceIDs_.clear();
    charChoice->Append(_("None"));
    int selection = 0;
    for (const auto& entry : entries) {
        charChoice->Append(wxString::FromUTF8(entry.display));
        choiceIDs_.push_back(entry.id);
        // Taken after the push, the size is already the entry's index in the choice: the first
        // sign-on character gives 1, behind "None" at 0.
        if (linked && linked->ID == entry.id) selection = static_cast<int>(choiceIDs_.size());
    }
    charChoice->SetSelection(selection);

    // For a built-in character the whole page is disabled and the hint row explains why; the
    // layout is redone because showing the row moves the rest.
    Enable(!builtIn);
    GetSizer()->Show(hintRow_, builtIn);
    Layout();
    if (event) event->Skip();
}

void APIView::ssoListChanged(wxEvent& event) {
    // The main window can still send its notices while this page is being destroyed; they are
    // passed on without touching the page's controls.
    if (IsBeingDeleted()) {
        event.Skip();
        return;
    }
    charChanged(&event);
}

void APIView::ssoCharChanged(wxCommandEvent& event) {
    event.Skip();
    CharPtr active = charEditor->entityEditor->activeCharacter();
    const auto chosen = getActiveCharacter();
    // Choosing "None" passes nullopt, which removes the link, and the fetch button is disabled
    // with it.
    if (active) service::Character::getInstance().setSsoCharacter(charID(active), chosen);
    fetchButton->Enable(chosen.has_value());
}

void APIView::addCharacter() { service::Esi::getInstance().login(); }

void APIView::fetchSkills() {
    CharPtr active = charEditor->entityEditor->activeCharacter();
    if (!active) return;
    // The outcome comes back through fetchCallback, which uses no member of the page and so does
    // not depend on the editor still being open.
    service::Character::getInstance().apiFetch(charID(active), service::Character::ApiFailureCallback(&APIView::fetchCallback));
}

// A null error means success. Either way the user gets a message through the bridge, not through a
// box owned by this page.
void APIView::fetchCallback(std::exception_ptr error) {
    if (!error) {
        // The fetched skills replaced the character's: the main window and an open editor
        // read the character again.
        if (MainFrame* main = MainFrame::getInstanceIfAny()) wxPostEvent(main, CharListUpdated());
        service::uiBridge()->showInfo(_("Success").utf8_string(), _("Successfully fetched skills").utf8_string());
        return;
    }
    characterEditorLog()->warn("Skill fetch failed");
    // Creating the object does the work; the constructor logs and reports, and nothing is kept.
    SkillFetchExceptionHandler{error};
}

// Rethrows the stored exception to sort it by type, so `error` must not be null; fetchCallback has
// returned before this point if it is. The handler for APIException has to precede the one for
// std::exception, which would otherwise take all standard exceptions first.
SkillFetchExceptionHandler::SkillFetchExceptionHandler(std::exception_ptr error) {
    auto log = characterEditorLog();
    std::string text = "Unknown error";
    auto warn = [&](const std::exception& e) {
        text = e.what();
        if (config::debug)
            log->warn("{}: {}", typeid(e).name(), e.what());
        else
            log->warn("{}", e.what());
    };
    try {
        std::rethrow_exception(error);
    } catch (const service::APIException& e) {
        warn(e);
        // When handleEsiError deals with the error, its notice is the only one and the constructor
        // ends. If it throws, the general message at the end is shown instead.
        try {
            handleEsiError(e);
            return;
        } catch (...) {
            // Not one the web API notice explains: shown as any other failure below.
        }
    } catch (const std::exception& e) {
        warn(e);
    } catch (...) {
        log->warn("Unknown error");
    }
    // The server out of reach, or its refusal, is no fault of the program: a warning.
    if (service::esifits::ordinaryFailureText(error))
        log->warn("Error fetching skill information: {}", text);
    else
        log->error("Error fetching skill information: {}", text);
    service::uiBridge()->showError(_("Error").utf8_string(), _("Error fetching skill information").utf8_string());
}

SecStatusDialog::SecStatusDialog(wxWindow* parent, double sec)
    : wxDialog(parent, wxID_ANY, _("Set Security Status"), wxDefaultPosition, wxSize(300, 175)) {
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxStaticText(this, wxID_ANY, _("Security Status is used in some CONCORD hull calculations")), 1,
               wxALL | wxEXPAND, 5);
    // Accepts -10.0 to 5.0 in steps of 0.1, starting from the character's present value; two
    // decimals are shown so that a typed value such as 4.25 stays readable.
    floatSpin = new wxSpinCtrlDouble(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxSP_ARROW_KEYS,
                                     -10.0, 5.0, sec, 0.1);
    floatSpin->SetDigits(2);
    sizer->Add(floatSpin, 0, wxALIGN_CENTER | wxALL, 5);
    sizer->Add(new wxButton(this, wxID_OK), 0, wxALIGN_RIGHT | wxALL, 5);
    SetSizer(sizer);
    Centre();
}

double SecStatusDialog::value() const { return floatSpin->GetValue(); }

// ---- the window ----

CharacterEditor::CharacterEditor(wxWindow* parent)
    : AuxiliaryFrame<CharacterEditor>(parent, wxID_ANY, _("Character Editor"), wxDefaultPosition,
#ifdef __WXGTK__
                                      wxSize(950, 650),
#else
                                      wxSize(850, 600),
#endif
                                      0, wxASCII_STR(wxFrameNameStr), true) {
    // Set before the pages are created, because APIView copies this pointer in its constructor. It
    // may be null, so later uses test it.
    mainFrame = MainFrame::getInstanceIfAny();
    wxIcon icon;
    icon.CopyFromBitmap(BitmapLoader::getBitmap("character_small", "gui"));
    SetIcon(icon);

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    entityEditor = new CharacterEntityEditor(this);
    // The editor opens on the character the fit service names. This happens before the pages
    // exist, since their constructors fill themselves from the active character.
    entityEditor->setActiveEntity(service::Fit::getInstance().character());
    sizer->Add(entityEditor, 0, wxALL | wxEXPAND, 2);

    notebook = new wxNotebook(this, wxID_ANY);
    sizer->Add(notebook, 1, wxALL | wxEXPAND, 5);
    sview = new SkillTreeView(notebook, this);
    notebook->AddPage(sview, _("Skills"));
    iview = new ImplantEditorView(notebook, this);
    notebook->AddPage(iview, _("Implants"));
    aview = new APIView(notebook, this);
    notebook->AddPage(aview, _("EVE SSO"));

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    btnSaveChar = new wxButton(this, wxID_SAVE);
    btnSaveAs = new wxButton(this, wxID_SAVEAS);
    btnRevert = new wxButton(this, wxID_REVERT_TO_SAVED);
    btnOK = new wxButton(this, wxID_OK);
    buttons->Add(btnSaveChar, 0, wxALL, 5);
    buttons->Add(btnSaveAs, 0, wxALL, 5);
    buttons->Add(btnRevert, 0, wxALL, 5);
    buttons->AddStretchSpacer();
    buttons->Add(btnOK, 0, wxALL, 5);
    sizer->Add(buttons, 0, wxEXPAND);
    SetSizer(sizer);

    // Needs the three buttons and the skills page, whose import button it also sets, so it cannot
    // run earlier in the constructor.
    btnRestrict();
    Layout();
    // The opening size becomes the smallest the window can be made.
    SetMinSize(GetSize());
    Centre();

    btnSaveChar->Bind(wxEVT_BUTTON, &CharacterEditor::saveChar, this);
    btnSaveAs->Bind(wxEVT_BUTTON, &CharacterEditor::saveCharAs, this);
    btnRevert->Bind(wxEVT_BUTTON, &CharacterEditor::revertChar, this);
    btnOK->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Close(); });
    Bind(wxEVT_CLOSE_WINDOW, &CharacterEditor::closeEvent, this);
    Bind(wxEVT_CHAR_HOOK, &CharacterEditor::kbEvent, this);
    Bind(CHAR_LIST_UPDATED, &CharacterEditor::onCharListUpdated, this);
    // wxWidgets runs handlers bound later first, so this one sees a new choice ahead of the pages'
    // handlers. Its Skip is what lets the pages follow.
    Bind(wxEVT_CHOICE, &CharacterEditor::onSelection, this, entityEditor->entityChoices->GetId());

    // Sends the window one choice event by hand, because setting the active entity in code does
    // not count as a user's choice. The regular handlers then do the first setup: the clone choice
    // gets its selection, and Rename and Delete are enabled or disabled.
    wxCommandEvent first(wxEVT_CHOICE, entityEditor->entityChoices->GetId());
    first.SetEventObject(entityEditor->entityChoices);
    GetEventHandler()->ProcessEvent(first);
    // Bound last, when everything the handler touches has been created.
    if (mainFrame) mainFrame->Bind(CHAR_LIST_UPDATED, &CharacterEditor::onMainCharListUpdated, this);
}

CharacterEditor::~CharacterEditor() {
    // The handler is removed only while the same main window still exists; comparing with the
    // current instance avoids using a pointer to one already destroyed.
    if (mainFrame && MainFrame::getInstanceIfAny() == mainFrame)
        mainFrame->Unbind(CHAR_LIST_UPDATED, &CharacterEditor::onMainCharListUpdated, this);
}

// Handles a change made outside the editor, such as fetched skills. The pages listen for this
// event on the editor and not on the main window, so the skills page is refreshed by direct calls.
// The event is skipped first, so the main window's other listeners receive it in any case.
void CharacterEditor::onMainCharListUpdated(PlainEvent& event) {
    event.Skip();
    if (IsBeingDeleted()) return;
    entityEditor->refreshEntityList(entityEditor->getActiveEntity());
    btnRestrict();
    sview->updateSecStatusLabel();
    sview->populateSkillTree();
}

void CharacterEditor::restrict() {
    // A button greyed out while it has the keys would take them from the window (after a
    // Delete that leaves a built-in character chosen): the New button beside it takes them.
    wxWindow* focus = wxWindow::FindFocus();
    if (focus == entityEditor->btnRename || focus == entityEditor->btnDelete) entityEditor->btnNew->SetFocus();
    entityEditor->btnRename->Enable(false);
    entityEditor->btnDelete->Enable(false);
}

void CharacterEditor::unrestrict() {
    entityEditor->btnRename->Enable(true);
    entityEditor->btnDelete->Enable(true);
}

// Sets the buttons from two facts: whether there are unsaved changes and whether the character is
// read-only. Save needs a writable character with changes, while Save As and Revert need only
// changes. Import depends on writability alone. With no active character all four are disabled.
// Call it after anything that can alter either fact.
void CharacterEditor::btnRestrict() {
    CharPtr active = entityEditor->activeCharacter();
    const bool dirty = active && active->isDirty();
    const bool readOnly = !active || active->ro();
    btnSaveChar->Enable(!readOnly && dirty);
    btnSaveAs->Enable(dirty);
    btnRevert->Enable(dirty);
    sview->importBtn->Enable(!readOnly);
}

void CharacterEditor::onSelection(wxCommandEvent& event) {
    CharPtr active = entityEditor->activeCharacter();
    // Remembers each character shown while the window is open; closeEvent hands the set to the fit
    // service to find the fits to calculate again.
    if (active && active->ID) shownCharacters_.insert(*active->ID);
    if (active && isBuiltInName(active->name()))
        restrict();
    else
        unrestrict();
    btnRestrict();
    event.Skip();
}

// Runs on the editor's own posted events after saving and reverting. The skipped event goes on to
// the skills page, which rebuilds its tree.
void CharacterEditor::onCharListUpdated(wxEvent& event) {
    entityEditor->refreshEntityList(entityEditor->getActiveEntity());
    btnRestrict();
    event.Skip();
}

void CharacterEditor::saveChar(wxCommandEvent&) {
    CharPtr active = entityEditor->activeCharacter();
    // The read-only test is repeated here, so the method does not rely on the button having been
    // disabled. The event is posted and handled after this method returns, when the lists read the
    // saved state.
    if (active && !active->ro()) service::Character::getInstance().saveCharacter(charID(active));
    wxPostEvent(this, CharListUpdated());
}

void CharacterEditor::saveCharAs(wxCommandEvent&) {
    CharPtr active = entityEditor->activeCharacter();
    // The returned ID is not used: the editor stays on the present character, and the refreshed
    // list offers the new one.
    if (active) SaveCharacterAs(this, charID(active));
    wxPostEvent(this, CharListUpdated());
}

void CharacterEditor::revertChar(wxCommandEvent&) {
    CharPtr active = entityEditor->activeCharacter();
    if (active) service::Character::getInstance().revertCharacter(charID(active));
    wxPostEvent(this, CharListUpdated());
}

// Asks for a name, checked by the same validator as in the entity editor, and saves the character
// under it. Returns what the service gives for the new character, or none when the dialog is
// cancelled. It uses no member of the window, just the parent passed in.
std::optional<int> CharacterEditor::SaveCharacterAs(wxWindow* parent, int id) {
    auto& chars = service::Character::getInstance();
    const wxString name = wxString::FromUTF8(chars.getCharName(id));
    KeysGoBack keys;
    TextEntryValidatedDialog dlg(parent, [] { return new CharacterTextValidor(); },
                                 _("Enter a name for your new Character:"), _("Save Character As..."));
    // The proposed name is the old one with "Copy" after it, set without a text event, and the
    // insertion point goes behind it so that typing continues there.
    dlg.txtctrl->ChangeValue(wxString::Format(_("%s Copy"), name));
    dlg.txtctrl->SetInsertionPointEnd();
    dlg.CenterOnParent();
    if (dlg.ShowModal() != wxID_OK) return std::nullopt;
    wxString text = dlg.txtctrl->GetValue();
    // Trim(true) takes white space off the right end and Trim(false) off the left.
    text.Trim(true).Trim(false);
    return chars.saveCharacterAs(id, text.ToStdString(wxConvUTF8));
}

// Plain Escape closes the window the way the OK button does, through closeEvent; other keys are
// skipped so that the controls and the skills page still get them.
void CharacterEditor::kbEvent(wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE) {
        Close();
        return;
    }
    event.Skip();
}

// The main window is told to reread its character list first, then the recalculated fits are
// announced. The close event is skipped at the end so that the close itself goes ahead; without
// that the window would stay open.
void CharacterEditor::closeEvent(wxCloseEvent& event) {
    if (mainFrame) {
        wxPostEvent(mainFrame, CharListUpdated());
        // Only the characters shown here can have changed: the open fits they fly, in any tab,
        // are calculated again with them.
        postFitsChanged(mainFrame, service::Fit::getInstance().processCharacterChange(shownCharacters_));
    }
    event.Skip();
}

CharacterEditor* showCharacterEditor(wxWindow* parent) { return CharacterEditor::openOne(parent); }

}  // namespace altrix::gui
