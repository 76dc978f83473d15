#pragma once
// The strip at the top of every editor of named things: a drop-down of the entities of one
// kind and the New, Rename, Copy and Delete buttons. The subclass does the work on the
// entities; the strip asks for names, re-reads the list and posts the choice-selected event
// of its drop-down (which travels up to the owner window) when an action completes.

#include <wx/panel.h>
#include <wx/textdlg.h>
#include <wx/validate.h>

#include <functional>
#include <optional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class wxBitmapButton;
class wxChoice;

namespace altrix::gui {

// The base of the name validators: transfers nothing; each subclass checks the name.
class BaseValidator : public wxValidator {
public:
    bool TransferToWindow() override { return true; }
    bool TransferFromWindow() override { return true; }
};

// Makes a fresh validator for each dialog (or none).
using ValidatorFactory = std::function<wxValidator*()>;

// The text-entry dialog whose text field carries a validator run when OK is pressed.
class TextEntryValidatedDialog : public wxTextEntryDialog {
public:
    TextEntryValidatedDialog(wxWindow* parent, const ValidatorFactory& validator, const wxString& message,
                             const wxString& caption);
    wxWindow* parent;
    wxTextCtrl* txtctrl;
};

class EntityEditor : public wxPanel {
public:
    // An entity is any saved record with a name; found by pointer equality.
    using Entity = std::shared_ptr<void>;

    EntityEditor(wxWindow* parent, const wxString& entityName);

    void SetEditorValidator(ValidatorFactory validator) { validator_ = std::move(validator); }
    void refreshEntityList(const Entity& selected = nullptr);
    Entity getActiveEntity() const;
    bool setActiveEntity(const Entity& entity);
    bool checkEntitiesExist();
    bool enterNewEntity();

    void OnNew(wxCommandEvent& event);
    void OnCopy(wxCommandEvent& event);
    void OnRename(wxCommandEvent& event);
    void OnDelete(wxCommandEvent& event);
    // The New action; false when its dialog was cancelled.
    bool doNewAction();

    wxString entityName;
    std::vector<Entity> choices;
    wxChoice* entityChoices = nullptr;
    wxBitmapButton* btnNew = nullptr;
    wxBitmapButton* btnRename = nullptr;
    wxBitmapButton* btnCopy = nullptr;
    wxBitmapButton* btnDelete = nullptr;

protected:
    // Subclasses call this at the end of their constructor (the list is read then).
    void fillOnce(const Entity& selected) { refreshEntityList(selected); }

    virtual std::vector<Entity> getEntitiesFromContext() = 0;
    virtual std::string nameOf(const Entity& entity) const = 0;
    virtual Entity DoNew(const std::string& name) = 0;
    virtual Entity DoCopy(const Entity& entity, const std::string& name) = 0;
    virtual void DoRename(const Entity& entity, const std::string& name) = 0;
    virtual void DoDelete(const Entity& entity) = 0;

private:
    // Runs the name dialog; the trimmed text, or none when cancelled.
    std::optional<std::string> askName(const wxString& message, const wxString& caption, const wxString& start);
    void postSelection();

    ValidatorFactory validator_;
};

}  // namespace altrix::gui
