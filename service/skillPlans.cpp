// The character service's file exchanges: skill plans (plain text, and the planner's XML format,
// optionally gzip-compressed) written from the skill requirements record, and character sheets
// in the planner's XML format read into new characters. Both run on workers.

#include "morvast/db/db.h"
#include "morvast/saveddata/character.h"
#include "service/character.h"
#include "service/uiBridge.h"
#include "utils/atomicFile.h"
#include "utils/logging.h"
#include "utils/regularFile.h"
#include "utils/workers.h"

#include <pugixml.hpp>
#include <spdlog/spdlog.h>
#include <zlib.h>

#include <charconv>
#include <set>
#include <sstream>
#include <stdexcept>
#include <tuple>

namespace altrix::service {
namespace {

// A function-local static, so the logger is fetched at first use and initialised once even when
// several workers ask together.
auto skillPlansLog() {
    static auto logger = logging::get("service.character");
    return logger;
}

constexpr const char* kPlanVersion = "4081";  // the planner version the XML plan names
const std::string kHyphens(79, '-');
const std::string kEquals(79, '=');

// The whole text as a whole number; none for anything else.
std::optional<int> wholeNumber(std::string_view text) {
    // from_chars accepts no leading blank or plus sign and stops at the first character it cannot
    // use, so it must have reached the end of the text: "5" gives 5, "5 " and "5.0" give none. A
    // number too large for int gives none too.
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string gzipped(std::string_view data) {
    z_stream stream{};
    // 16 added to the window bits asks for a gzip wrapper.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("Cannot start the gzip compression");
    // deflate() is called once with Z_FINISH, so the buffer has to hold the whole result;
    // deflateBound() gives the worst case for this size. The resize to total_out cuts the unused
    // tail.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    // Releases zlib's state before the result is checked, so that a failed compression does not
    // leak it by throwing.
    deflateEnd(&stream);
    if (rc != Z_STREAM_END) throw std::runtime_error("The gzip compression failed");
    return out;
}

}  // namespace

std::string Character::exportText(const SkillRequirements& record) {
    std::string out = "Altrix exported plan for \"" + record.charname + "\"\n" + kEquals + "\n\n";
    const std::string* previous = nullptr;
    for (const auto& entry : record.skills) {
        // A heading is written whenever the item differs from the entry before, so the entries of
        // one item must be adjacent to share one: items A, A, B, A give three headings.
        if (!previous || *previous != entry.item) out += kHyphens + "\nSkills required for " + entry.item + ":\n";
        previous = &entry.item;
        // Four blanks for each step of indent, so 2 gives 8. A negative indent counts as 0; cast
        // to size_t as it is, it would ask for an enormous string.
        out += std::string(4 * static_cast<std::size_t>(std::max(0, entry.indent)), ' ') + entry.skill + ": " +
               std::to_string(entry.level) + "\n";
    }
    out += kHyphens + "\n";
    return out;
}

std::string Character::exportXml(const SkillRequirements& record) {
    pugi::xml_document doc;
    auto plan = doc.append_child("plan");
    plan.append_attribute("name") = ("Altrix exported plan for " + record.charname).c_str();
    plan.append_attribute("revision") = kPlanVersion;
    auto sorting = plan.append_child("sorting");
    sorting.append_attribute("criteria") = "None";
    sorting.append_attribute("order") = "None";
    sorting.append_attribute("groupByPriority") = "false";
    // What has been written so far. A skill that the record lists under several items gets one
    // entry per level: levels 3, 4 and again 3 of one skill give two entries, in the order first
    // met.
    std::set<std::tuple<int, std::string, int>> written;
    for (const auto& entry : record.skills) {
        if (!written.emplace(entry.skillID, entry.skill, entry.level).second) continue;
        auto node = plan.append_child("entry");
        node.append_attribute("skillID") = entry.skillID;
        node.append_attribute("skill") = entry.skill.c_str();
        node.append_attribute("level") = entry.level;
        node.append_attribute("priority") = "3";
        node.append_attribute("type") = "Prerequisite";
        node.append_child("notes").text() = entry.skill.c_str();
    }
    std::ostringstream out;
    // The declaration is written by hand, and format_no_declaration keeps pugixml from adding a
    // second one.
    out << "<?xml version=\"1.0\"?>\n";
    doc.save(out, "  ", pugi::format_indent | pugi::format_no_declaration, pugi::encoding_utf8);
    return out.str();
}

std::string Character::exportText() const { return exportText(skillReqs()); }
std::string Character::exportXml() const { return exportXml(skillReqs()); }

std::shared_ptr<Worker> Character::backupSkills(const std::filesystem::path& path, const std::string& saveFmt,
                                                std::function<void()> callback) {
    auto binding = logging::bound();
    // The worker uses this, so the service must outlive it; the other captures are its own.
    return startWorker("SkillBackupThread", [this, path, saveFmt, binding, callback = std::move(callback)](std::stop_token stop) {
        logging::ScopedBinding bound(binding);
        try {
            std::optional<std::string> plan;
            // "xml" and "emp" both take the XML plan, and "emp" is compressed below; any other
            // format gives plain text. The stop is asked about again before the write, so a backup
            // stopped while the plan was built leaves the target file alone.
            if (!stop.stop_requested()) plan = (saveFmt == "xml" || saveFmt == "emp") ? exportXml() : exportText();
            if (!stop.stop_requested() && plan)
                writeFileAtomically(path, saveFmt == "emp" ? gzipped(*plan) : *plan, FileAccess::Shared);
        } catch (const std::exception& e) {
            skillPlansLog()->error("Failed to write the skill plan {}: {}", path.string(), e.what());
        }
        // Reached after success, failure and stop alike. The callback is given no result; a
        // failure shows in the log.
        if (callback) uiBridge()->callAfter(callback);
    });
}

Character::Sheet Character::readSheet(std::string_view xml) {
    pugi::xml_document doc;
    auto parsed = doc.load_buffer(xml.data(), xml.size());
    if (!parsed) throw std::runtime_error(std::string("not a readable XML document: ") + parsed.description());
    const std::string root = doc.document_element().name();
    if (root != "SerializableCCPCharacter" && root != "SerializableUriCharacter") {
        skillPlansLog()->error("Incorrect EVEMon XML sheet");
        throw std::runtime_error("Incorrect EVEMon XML sheet");
    }
    Sheet sheet;
    // Takes the first name element in document order, at whatever depth it lies.
    auto name = doc.select_node("(//name)[1]").node();
    if (!name || std::string_view(name.text().get()).empty()) throw std::runtime_error("the sheet names no character");
    sheet.name = name.text().get();
    // A sheet without this element leaves secStatus as Sheet initialises it; one with an unusable
    // value is refused.
    if (auto status = doc.select_node("(//securityStatus)[1]").node()) {
        const std::string text = status.text().get();
        // stod stops quietly at the first character it cannot use, so its count is compared with
        // the length: "1.5x" uses 3 of 4 characters and is refused. Text without a number, or with
        // one out of range, throws and leaves the count at 0.
        std::size_t used = 0;
        try {
            sheet.secStatus = std::stod(text, &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used == 0 || used != text.size()) throw std::runtime_error("security status \"" + text + "\" is not a number");
    }
    const auto& known = morvast::Character::getSkillIDMap();
    for (const auto& found : doc.select_nodes("//skill")) {
        const auto node = found.node();
        const std::string typeText = node.attribute("typeID").value();
        const std::string levelText = node.attribute("level").value();
        auto typeID = wholeNumber(typeText);
        auto level = wholeNumber(levelText);
        // A type or level that is no whole number refuses the whole sheet, while an unknown type
        // or a level outside 0 to 5 is logged and skipped. Level "V" therefore throws, and level
        // "6" drops one skill.
        if (!typeID || !level)
            throw std::runtime_error("skill \"" + std::string(node.attribute("name").value()) + "\" has type \"" +
                                     typeText + "\" and level \"" + levelText + "\", not whole numbers");
        if (!known.count(*typeID) || *level < 0 || *level > 5) {
            skillPlansLog()->warn("Attempted to import unknown skill {} (ID: {}) (Level: {})", node.attribute("name").value(),
                        *typeID, *level);
            continue;
        }
        sheet.skills.push_back({*typeID, *level});
    }
    return sheet;
}

std::string Character::readSheetFile(const std::filesystem::path& path) {
    // A sheet the player chose: whoever's file it is.
    auto content = readRegularFile(path, kSheetFileLimit, Owners::Anyone);
    if (content.check.missing()) throw std::runtime_error("there is no such file");
    if (!content.check.regular()) throw std::runtime_error(content.check.why());
    // A plain return would copy a member of a local object, so the move spares a copy of the whole
    // file.
    return std::move(content.bytes);
}

std::shared_ptr<Worker> Character::importCharacter(std::vector<std::filesystem::path> paths,
                                                   std::function<void(const RefusedFiles&)> callback) {
    auto binding = logging::bound();
    return startWorker("CharacterImportThread", [paths = std::move(paths), binding, callback = std::move(callback)](std::stop_token stop) {
        logging::ScopedBinding bound(binding);
        RefusedFiles refused;
        for (const auto& path : paths) {
            // A stop takes effect between sheets: characters already saved stay, and the callback
            // still gets the refusals so far.
            if (stop.stop_requested()) break;
            // Each sheet has its own try, so a refused file does not keep the later ones from
            // being imported.
            try {
                const Sheet sheet = readSheet(readSheetFile(path));
                // The character is built whole and stored in one commit: a sheet that fails
                // leaves nothing behind.
                auto character = std::make_shared<morvast::Character>(sheet.name + " (EVEMon)");
                std::vector<morvast::Character::SkillRow> rows;
                for (const auto& row : sheet.skills) rows.push_back({row.typeID, row.level});
                character->apiUpdateCharSheet(rows, sheet.secStatus);
                morvast::db::save(character);
            } catch (const std::exception& e) {
                skillPlansLog()->error("Exception on character import: {}: {}", path.string(), e.what());
                refused.push_back(path.filename().string() + ": " + e.what());
            }
        }
        // The list is moved into the posted call, which may run after this function has returned
        // and its locals are gone.
        if (callback) uiBridge()->callAfter([callback, refused = std::move(refused)] { callback(refused); });
    });
}

}  // namespace altrix::service
