#pragma once
// The damage-pattern and target-profile editors: tool windows that list the user's saved
// patterns or profiles, create, rename, copy and delete them, edit their values (stored one
// pause in typing after the last keystroke) and move them through the clipboard as text.

#include "gui/auxWindow.h"
#include "gui/entityEditor.h"

#include <wx/timer.h>

#include <array>
#include <memory>

class wxStaticText;

namespace morvast {
class DamagePattern;
class TargetProfile;
}  // namespace morvast

namespace altrix::gui {

class FloatBox;
class MainFrame;

class DmgPatternNameValidator : public BaseValidator {
public:
    wxObject* Clone() const override { return new DmgPatternNameValidator(); }
    bool Validate(wxWindow* parent) override;
};

class DmgPatternEntityEditor : public EntityEditor {
public:
    explicit DmgPatternEntityEditor(wxWindow* parent);

protected:
    std::vector<Entity> getEntitiesFromContext() override;
    std::string nameOf(const Entity& entity) const override;
    Entity DoNew(const std::string& name) override;
    Entity DoCopy(const Entity& entity, const std::string& name) override;
    void DoRename(const Entity& entity, const std::string& name) override;
    void DoDelete(const Entity& entity) override;
};

class DmgPatternEditor : public AuxiliaryFrame<DmgPatternEditor> {
public:
    explicit DmgPatternEditor(wxWindow* parent);
    // A window whose first entry the user declined is never shown.
    bool Show(bool show = true) override { return show && abandoned_ ? false : wxFrame::Show(show); }

    std::shared_ptr<morvast::DamagePattern> selectedPattern() const;
    void patternChanged();
    void OnFieldChanged(wxCommandEvent& event);
    // The timer's work: the boxes into the pattern, the shares, the store.
    void OnInputTimer();
    void importPatterns();
    void exportPatterns();

    DmgPatternEntityEditor* entityEditor = nullptr;
    std::array<FloatBox*, 4> boxes{};
    std::array<wxStaticText*, 4> shares{};
    wxStaticText* stNotice = nullptr;
    wxTimer inputTimer;

private:
    void restrict(bool restricted);
    bool block_ = false;
    bool abandoned_ = false;
};

class TargetProfileNameValidator : public BaseValidator {
public:
    wxObject* Clone() const override { return new TargetProfileNameValidator(); }
    bool Validate(wxWindow* parent) override;
};

class TargetProfileEntityEditor : public EntityEditor {
public:
    explicit TargetProfileEntityEditor(wxWindow* parent);

protected:
    std::vector<Entity> getEntitiesFromContext() override;
    std::string nameOf(const Entity& entity) const override;
    Entity DoNew(const std::string& name) override;
    Entity DoCopy(const Entity& entity, const std::string& name) override;
    void DoRename(const Entity& entity, const std::string& name) override;
    void DoDelete(const Entity& entity) override;
};

class TargetProfileEditor : public AuxiliaryFrame<TargetProfileEditor> {
public:
    explicit TargetProfileEditor(wxWindow* parent);
    // A window whose first entry the user declined is never shown.
    bool Show(bool show = true) override { return show && abandoned_ ? false : wxFrame::Show(show); }
    // Opens (or raises) the editor and shows `selected` when it is in the list.
    static TargetProfileEditor* openOn(wxWindow* parent, const std::shared_ptr<morvast::TargetProfile>& selected);

    std::shared_ptr<morvast::TargetProfile> selectedProfile() const;
    void selectTargetProfile(const std::shared_ptr<morvast::TargetProfile>& profile);
    void patternChanged();
    void OnFieldChanged(wxCommandEvent& event);
    void OnInputTimer();
    // The boxes into the selected profile (not stored); false with the reason shown when a
    // resist box is refused.
    bool validateFields();
    void importPatterns();
    void exportPatterns();

    TargetProfileEntityEditor* entityEditor = nullptr;
    std::array<FloatBox*, 4> resistBoxes{};
    std::array<FloatBox*, 4> attributeBoxes{};
    wxStaticText* stNotice = nullptr;
    wxTimer inputTimer;

private:
    bool block_ = false;
    bool abandoned_ = false;
};

}  // namespace altrix::gui
