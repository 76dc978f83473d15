/*
 * Lets the user pick a text format for the active fit and puts the result on the clipboard. The
 * constructor builds the radio buttons and option boxes from the stored settings, and the user's
 * clicks then change `copyFormat` and the boxes. OK leads to Validate, which saves the choice and
 * hands the fit to the format writer with a callback. That callback runs copied, which fills the
 * clipboard and closes the dialog.
 */
#include "gui/copySelectDialog.h"

#include "gui/mainFrame.h"
#include "gui/utils/clipboard.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/saveddata/fit.h"
#include "service/settings.h"

#include <wx/busyinfo.h>
#include <wx/checkbox.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>

namespace altrix::gui {
namespace {

namespace copyformat = service::copyformat;

std::shared_ptr<service::Settings> exportSettings() {
    const nlohmann::json defaults = {{"format", 0}, {"options", copyformat::optionsJson(copyformat::defaultOptions())}};
    return service::SettingsProvider::getInstance().getSettings("altrixExport", defaults);
}

}  // namespace

CopySelectDialog::CopySelectDialog(MainFrame* mainFrame)
    : wxDialog(mainFrame, wxID_ANY, _("Select a format")), mainFrame_(mainFrame) {
    auto settings = exportSettings();
    const auto stored = copyformat::optionsFromJson(settings->get("options"));
    const int storedFormat = copyformat::chosenFormat(settings->get("format"));

    auto* main = new wxBoxSizer(wxVERTICAL);
    bool first = true;
    for (const auto& button : copyformat::formatButtons()) {
        auto* radio = new wxRadioButton(this, wxID_ANY, button.label, wxDefaultPosition, wxDefaultSize,
                                        first ? wxRB_GROUP : 0);
        first = false;
        radios[button.id] = radio;
        main->Add(radio, 0, wxALL, 5);
        if (button.id == storedFormat) {
            radio->SetValue(true);
            copyFormat = button.id;
        }
        radio->Bind(wxEVT_RADIOBUTTON, [this, id = button.id](wxCommandEvent&) {
            copyFormat = id;
            enableBoxes();
            Fit();
        });
        for (const auto& option : copyformat::optionTable()) {
            if (option.format != button.id) continue;
            auto* box = new wxCheckBox(this, wxID_ANY, wxGetTranslation(option.label));
            box->SetToolTip(wxGetTranslation(option.tooltip));
            // Both at() calls throw on a missing key, so the stored options must hold a value for
            // each option that gets a box.
            box->SetValue(stored.at(option.format).at(option.option));
            boxes[{option.format, option.option}] = box;
            main->Add(box, 0, wxLEFT, 20);
            main->AddSpacer(3);
        }
    }
    // A stored format without a button matched nothing in the loop, so copyFormat is still Eft and
    // its button is set to agree.
    if (!radios.contains(storedFormat)) radios[copyformat::Eft]->SetValue(true);
    main->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxALL | wxEXPAND, 5);
    SetSizerAndFit(main);
    enableBoxes();
    Centre();
}

// Defined here, where wxBusyInfo is a complete type: unique_ptr needs that to delete it, and the
// header only declares the class.
CopySelectDialog::~CopySelectDialog() = default;

// Greyed boxes keep their ticks and GetOptions still reads them, so the options of formats not
// chosen are saved too.
void CopySelectDialog::enableBoxes() {
    for (auto& [key, box] : boxes) box->Enable(key.first == copyFormat);
}

copyformat::Options CopySelectDialog::GetOptions() const {
    copyformat::Options options;
    for (const auto& [key, box] : boxes) options[key.first][key.second] = box->GetValue();
    return options;
}

// Returns false on both paths, so that wxDialog's own OK handling does not close the window before
// the text is there. The choice is saved before the fit is looked up and so survives a missing
// fit.
bool CopySelectDialog::Validate() {
    auto settings = exportSettings();
    settings->set("format", copyFormat);
    settings->set("options", copyformat::optionsJson(GetOptions()));
    const auto options = GetOptions();
    if (copyFormat == copyformat::MultiBuy && options.at(copyformat::MultiBuy).at(4))
        busy_ = std::make_unique<wxBusyInfo>(_("Optimizing Prices"), this);
    const auto active = mainFrame_ ? mainFrame_->getActiveFit() : std::nullopt;
    auto fit = active ? morvast::db::getFit(*active) : nullptr;
    if (!fit) {
        busy_.reset();
        return false;
    }
    // The dialog may be cancelled and destroyed before the text arrives; the weak reference is
    // then null and the callback does nothing.
    wxWeakRef<CopySelectDialog> self(this);
    copyformat::writeFit(copyFormat, fit, options, [self](const std::string& text) {
        if (self) self->copied(text);
    });
    return false;
}

void CopySelectDialog::copied(const std::string& text) {
    busy_.reset();
    toClipboard(text);
    // EndModal is valid only while the modal loop runs, which a cancelled dialog has already left.
    if (IsModal()) EndModal(wxID_OK);
}

void exportToClipboardWithDialog(MainFrame& frame) {
    if (!frame.getActiveFit()) return;
    CopySelectDialog dialog(&frame);
    dialog.ShowModal();
}

}  // namespace altrix::gui
