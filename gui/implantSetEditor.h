#pragma once
// The implant-set editor: a tool window that lists the user's saved implant sets, creates,
// renames, copies and deletes them, adds and removes implants through the implant picker and
// moves sets through the clipboard as text. It can open with a set to create from a fit's
// implants.

#include "gui/auxWindow.h"
#include "gui/entityEditor.h"
#include "gui/implantPicker.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class wxStaticText;

namespace morvast {
class Implant;
class ImplantSet;
}  // namespace morvast

namespace altrix::gui {

class ImplantSetEditor;

// Refuses a blank name and the name of any saved set.
class ImplantTextValidor : public BaseValidator {
public:
    wxObject* Clone() const override { return new ImplantTextValidor(); }
    bool Validate(wxWindow* parent) override;
};

class ImplantSetEntityEditor : public EntityEditor {
public:
    explicit ImplantSetEntityEditor(wxWindow* parent);
    std::shared_ptr<morvast::ImplantSet> activeSet() const;
    Entity DoNew(const std::string& name) override;

protected:
    std::vector<Entity> getEntitiesFromContext() override;
    std::string nameOf(const Entity& entity) const override;
    Entity DoCopy(const Entity& entity, const std::string& name) override;
    void DoRename(const Entity& entity, const std::string& name) override;
    void DoDelete(const Entity& entity) override;
};

class ImplantSetEditorView : public BaseImplantEditorView {
public:
    ImplantSetEditorView(wxWindow* parent, ImplantSetEditor* editor);

protected:
    void bindContext() override;
    std::vector<std::shared_ptr<morvast::Implant>> getImplantsFromContext() override;
    void addImplantToContext(const std::shared_ptr<const morvast::gamedata::Item>& item) override;
    void removeImplantFromContext(const std::shared_ptr<morvast::Implant>& implant) override;

private:
    ImplantSetEditor* editor_;
};

// A set to create when the editor opens: its name and the implants whose items it takes.
using ImplantSetToAdd = std::optional<std::pair<std::string, std::vector<std::shared_ptr<morvast::Implant>>>>;

class ImplantSetEditor : public AuxiliaryFrame<ImplantSetEditor> {
public:
    explicit ImplantSetEditor(wxWindow* parent, ImplantSetToAdd dataToAdd = std::nullopt);
    bool Show(bool show = true) override { return show && abandoned_ ? false : wxFrame::Show(show); }

    void entityChanged(wxCommandEvent& event);
    void importSets();
    void exportSets();

    ImplantSetEntityEditor* entityEditor = nullptr;
    ImplantSetEditorView* implantView = nullptr;
    wxStaticText* stNotice = nullptr;

private:
    bool abandoned_ = false;
};

}  // namespace altrix::gui
