#pragma once
// The formats in which the active fit is copied to the clipboard, their option boxes and the
// export settings group "altrixExport" that remembers the choice.

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace morvast {
class Fit;
}

namespace altrix::service::copyformat {

enum Format : int { Eft = 0, Xml = 1, Dna = 2, Esi = 3, MultiBuy = 4, Efs = 5, FitStats = 6 };

struct FormatEntry {
    int id;
    const char* label;
};
// The radio buttons in their order: EFT, MultiBuy, ESI, DNA, EFS, Stats.
const std::vector<FormatEntry>& formatButtons();

struct OptionEntry {
    int format;
    int option;
    const char* label;
    const char* tooltip;
    bool defaultOn;
};
// The option boxes of EFT, MultiBuy and DNA in their order.
const std::vector<OptionEntry>& optionTable();

using Options = std::map<int, std::map<int, bool>>;  // format -> option -> ticked

// Every option of the table with its default.
Options defaultOptions();
// The settings' form: {"<format>": {"<option>": bool}}, and back (a value that is not a
// mapping, such as an older plain integer, gives the defaults; missing entries their default).
nlohmann::json optionsJson(const Options& options);
Options optionsFromJson(const nlohmann::json& stored);
// The stored format when a button has it, else EFT.
int chosenFormat(const nlohmann::json& stored);

// Writes the fit in the format with the format's options and hands the text to `done` (at
// once, except MultiBuy with price optimisation, which answers once the prices are known).
void writeFit(int format, const std::shared_ptr<morvast::Fit>& fit, const Options& options,
              const std::function<void(const std::string&)>& done);

}  // namespace altrix::service::copyformat
