/*
 * Looks up UTF-8 text through the toolkit's wide string type and converts back.
 */
#include "gui/utils/translation.h"

#include <wx/intl.h>
#include <wx/string.h>

namespace altrix::gui {

std::string translated(const std::string& text) { return wxGetTranslation(wxString::FromUTF8(text)).utf8_string(); }

}  // namespace altrix::gui
