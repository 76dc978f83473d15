/*
 * Lists the formats in which a fit can be copied, turns the ticked option boxes into settings and
 * back, and sends a fit to the exporter of the chosen format. The option table is the base of it:
 * the defaults are built from it, and stored settings only overwrite entries that the defaults
 * already hold. The format and option numbers serve as settings keys, and the option numbers are
 * also cast to the exporters' enums, so they tie saved choices to the port code.
 */
#include "service/copyFormats.h"

#include "service/const.h"
#include "service/port/efs.h"
#include "service/port/port.h"

#include <algorithm>

namespace altrix::service::copyformat {

// Xml has no button, so chosenFormat cannot return it although writeFit can write it.
const std::vector<FormatEntry>& formatButtons() {
    static const std::vector<FormatEntry> buttons = {{Eft, "EFT"}, {MultiBuy, "MultiBuy"}, {Esi, "ESI"},
                                                     {Dna, "DNA"}, {Efs, "EFS"},           {FitStats, "Stats"}};
    return buttons;
}

// The option number, not the row's position, is what gets saved and what writeFit casts to the
// exporter's enum. Rows can be reordered freely, but renumbering one would give saved settings
// another meaning.
const std::vector<OptionEntry>& optionTable() {
    static const std::vector<OptionEntry> table = {
        {Eft, 3, "Loaded Charges", "Export charges loaded into modules", true},
        {Eft, 2, "Mutated Attributes", "Export mutated modules' stats", true},
        {Eft, 1, "Implants", "Export implants", true},
        {Eft, 5, "Boosters", "Export boosters", true},
        {Eft, 4, "Cargo", "Export cargo hold contents", true},
        {MultiBuy, 3, "Loaded Charges", "Export charges loaded into modules", true},
        {MultiBuy, 1, "Implants", "Export implants", false},
        {MultiBuy, 5, "Boosters", "Export boosters", false},
        {MultiBuy, 2, "Cargo", "Export cargo contents", true},
        {MultiBuy, 4, "Optimize Prices", "Replace items by cheaper alternatives", false},
        {Dna, 1, "Formatting Tags", "Include formatting tags to paste fit directly into corp bulletins, MOTD, etc.", true},
    };
    return table;
}

Options defaultOptions() {
    Options options;
    // The first row of a format creates its inner map, so only Eft, MultiBuy and Dna get an entry.
    for (const auto& entry : optionTable()) options[entry.format][entry.option] = entry.defaultOn;
    return options;
}

nlohmann::json optionsJson(const Options& options) {
    // Starting from an object keeps empty options as {} instead of null.
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [format, boxes] : options)
        for (const auto& [option, on] : boxes) out[std::to_string(format)][std::to_string(option)] = on;
    return out;
}

Options optionsFromJson(const nlohmann::json& stored) {
    Options options = defaultOptions();
    if (!stored.is_object()) return options;
    // The walk goes over the defaults and not over the stored object, so unknown formats or
    // options in the settings are dropped, and a value that is not a boolean leaves the default
    // standing.
    for (auto& [format, boxes] : options) {
        auto found = stored.find(std::to_string(format));
        if (found == stored.end() || !found->is_object()) continue;
        for (auto& [option, on] : boxes) {
            auto value = found->find(std::to_string(option));
            if (value != found->end() && value->is_boolean()) on = value->get<bool>();
        }
    }
    return options;
}

int chosenFormat(const nlohmann::json& stored) {
    if (!stored.is_number_integer()) return Eft;
    const int format = stored.get<int>();
    const auto& buttons = formatButtons();
    // A stored 6 stays FitStats, while a stored 1 (Xml) or 9 becomes Eft.
    return std::any_of(buttons.begin(), buttons.end(), [format](const FormatEntry& b) { return b.id == format; }) ? format
                                                                                                                  : Eft;
}

void writeFit(int format, const std::shared_ptr<morvast::Fit>& fit, const Options& options,
              const std::function<void(const std::string&)>& done) {
    // Gives a copy of the format's boxes. A format without an entry gives an empty map, and its
    // exporter then receives no options at all.
    auto boxes = [&options](int f) {
        auto found = options.find(f);
        return found == options.end() ? std::map<int, bool>{} : found->second;
    };
    switch (format) {
        case Eft: {
            port::eft::ExportOptions eft;
            for (const auto& [option, on] : boxes(Eft)) eft[static_cast<PortEftOptions>(option)] = on;
            Port::exportEft(*fit, eft, done);
            return;
        }
        case Xml:
            Port::exportXml({fit}, nullptr, done);
            return;
        case Dna: {
            port::dna::ExportOptions dna;
            for (const auto& [option, on] : boxes(Dna)) dna[static_cast<PortDnaOptions>(option)] = on;
            Port::exportDna(*fit, dna, done);
            return;
        }
        case Esi:
            Port::exportESI(*fit, false, false, false, done);
            return;
        case MultiBuy: {
            port::MultiBuyOptions multiBuy;
            for (const auto& [option, on] : boxes(MultiBuy)) multiBuy[static_cast<PortMultiBuyOptions>(option)] = on;
            Port::exportMultiBuy(*fit, multiBuy, done);
            return;
        }
        case Efs:
            port::EfsPort::exportEfs(fit, 0, done);
            return;
        case FitStats:
            Port::exportFitStats(*fit, done);
            return;
        default:
            // Thrown before any exporter runs, so `done` is not called for an unknown format.
            throw std::invalid_argument("unknown copy format " + std::to_string(format));
    }
}

}  // namespace altrix::service::copyformat
