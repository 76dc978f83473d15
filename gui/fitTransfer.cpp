#include "gui/fitTransfer.h"

#include "gui/builtinShipBrowser/events.h"
#include "gui/fitCommands/command.h"
#include "gui/fitCommands/gui/localModules.h"
#include "gui/globalEvents.h"
#include "gui/mainFrame.h"
#include "gui/shipBrowser.h"
#include "gui/utils/clipboard.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/ship.h"
#include "service/fit.h"
#include "service/port/port.h"
#include "service/settings.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace altrix::gui {
namespace {

auto log() { return logging::get("gui.mainFrame"); }

constexpr std::size_t kMaxListedImports = 100;

std::string shipName(const morvast::Fit& fit) {
    auto* ship = fit.ship();
    return ship && ship->item() ? ship->item()->name : std::string();
}

}  // namespace

service::port::eft::ExportOptions storedEftOptions() {
    auto options = service::port::eft::allOptions();
    const nlohmann::json defaults = {{"format", 0}, {"options", nlohmann::json::object()}};
    auto settings = service::SettingsProvider::getInstance().getSettings("altrixExport", defaults);
    const nlohmann::json stored = settings->get("options");
    if (!stored.is_object()) return options;
    // The options of the EFT format (format 0), by option number.
    auto eft = stored.find("0");
    if (eft == stored.end() || !eft->is_object()) return options;
    for (auto& [option, on] : options) {
        auto value = eft->find(std::to_string(static_cast<int>(option)));
        if (value != eft->end() && value->is_boolean()) on = value->get<bool>();
    }
    return options;
}

void importFromClipboard(MainFrame& frame) {
    const std::string text = fromClipboard().value_or(std::string());
    const FitID active = frame.getActiveFit();
    try {
        auto result = service::Port::importFitFromBuffer(text, active);
        if (result.makesFits) {
            openAfterImport(frame, result.fits);
            return;
        }
        if (result.format == "FittingItem" && result.item && result.item->baseItem) {
            if (!active) throw service::PortError("No fit is open to take the item");
            if (result.item->mutaplasmid)
                throw service::FormatNotAvailable("Mutated items cannot be added from the clipboard yet");
            frame.command().Submit(
                std::make_unique<fitCommands::GuiAddLocalModuleCommand>(*active, result.item->baseItem->ID));
            return;
        }
        throw service::PortError("Nothing in the text can be added to the fit");
    } catch (const std::exception& e) {
        log()->error("Attempt to import failed:\n{0}", text);
        log()->debug("{}", e.what());
    }
}

void exportToClipboardDirectEft(MainFrame& frame) {
    const FitID active = frame.getActiveFit();
    if (!active) return;
    auto fit = morvast::db::getFit(*active);
    if (!fit) return;
    service::Port::exportEft(*fit, storedEftOptions(), [](const std::string& text) { toClipboard(text); });
}

void openAfterImport(MainFrame& frame, const std::vector<std::shared_ptr<morvast::Fit>>& fits) {
    std::vector<std::shared_ptr<morvast::Fit>> shown;
    for (const auto& fit : fits)
        if (fit && fit->ID) shown.push_back(fit);
    if (shown.empty()) return;
    if (shown.size() == 1) {
        const auto& fit = shown.front();
        wxPostEvent(&frame, FitSelected(*fit->ID, std::nullopt, true));
        if (frame.shipBrowser && fit->ship() && fit->ship()->item())
            wxQueueEvent(frame.shipBrowser, new Stage3Selected(fit->ship()->item()->ID, true));
        return;
    }
    std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) {
        return std::make_pair(shipName(*a), a->name) < std::make_pair(shipName(*b), b->name);
    });
    if (shown.size() > kMaxListedImports) shown.resize(kMaxListedImports);
    auto list = std::make_shared<FitList>();
    for (const auto& fit : shown) {
        service::RecentFitEntry entry;
        entry.fitID = *fit->ID;
        entry.name = fit->name;
        entry.timestamp = fit->modified.value_or(fit->created.value_or(std::string()));
        entry.ship = fit->ship() ? fit->ship()->item() : nullptr;
        entry.notes = fit->notes;
        list->push_back(std::move(entry));
    }
    if (frame.shipBrowser) wxQueueEvent(frame.shipBrowser, new ImportSelected(list, true));
}

}  // namespace altrix::gui
