#pragma once
// The fitting document of the game's web API: name, description, ship type and a list of
// items, each with its inventory flag, quantity and type.

#include "service/port/importNotes.h"
#include "service/port/port.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morvast {
class Fit;
}

namespace altrix::service::port::esi {

// A fit that would send no item.
struct ESIExportException : PortError {
    ESIExportException() : PortError("Cannot export fitting: module list cannot be empty.") {}
};

// Texts longer than this are no fitting document.
inline constexpr std::size_t kMaxJsonBytes = 1024 * 1024;

// The web API's names of the inventory flags ("HiSlot0", "Cargo", ...) and back; the web API
// sends and takes the names. None for a flag it has no name for.
std::optional<std::string> flagName(int flag);
std::optional<int> flagNumber(std::string_view name);

// The document of a fit; raises ESIExportException when it would hold no item.
std::string exportESI(morvast::Fit& fit, bool exportCharges, bool exportImplants, bool exportBoosters,
                      const std::function<void(const std::string&)>& callback = {});

// A new, unsaved fit from a document, or null when its ship cannot be made (noted). Raises
// PortError for text that is no JSON object or lacks "items", "name" or "description". An item
// that cannot be used is left out and noted; the rest is read.
std::shared_ptr<morvast::Fit> importESI(std::string_view text, ImportNotes* notes = nullptr);
// The fits of a list of documents, as the web API answers for a character's fittings: each
// document gives a fit; one that cannot be read is left out and noted, its notes prefixed
// with its name. PortError for text that is no JSON array.
std::vector<std::shared_ptr<morvast::Fit>> importESIList(std::string_view text, ImportNotes* notes = nullptr);

}  // namespace altrix::service::port::esi
