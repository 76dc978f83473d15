#include "service/port/port.h"

#include "morvast/db/db.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/modifiedAttributeDict.h"
#include "morvast/saveddata/cargo.h"
#include "morvast/saveddata/drone.h"
#include "morvast/saveddata/fighter.h"
#include "morvast/saveddata/fit.h"
#include "morvast/saveddata/mode.h"
#include "morvast/saveddata/implant.h"
#include "morvast/saveddata/module.h"
#include "morvast/saveddata/ship.h"
#include "service/port/dynamicItem.h"
#include "morvast/gamedata.h"
#include "service/fit.h"
#include "service/port/detect.h"
#include "service/port/esi.h"
#include "service/port/xml.h"
#include "utils/atomicFile.h"
#include "service/saveFailures.h"
#include "service/settings.h"
#include "utils/progressHelper.h"
#include "utils/workers.h"
#include "service/port/text.h"
#include "utils/logging.h"
#include "utils/text.h"

#include <SQLiteCpp/Exception.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>
#include <uchardet/uchardet.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <functional>
#include <iconv.h>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

namespace altrix::service {
namespace {

auto& portLog() {
    static auto logger = logging::get("service.port");
    return logger;
}

std::atomic<bool> tagReplace{true};

// Gives a fit made by an import the settings of a new fit: the pilot (the fit service's current
// character when none is given), the service's damage pattern and target profile; its own
// implants when it holds any, else the character's when the fitting option asks for it.
void applyNewFitSettings(morvast::Fit& fit, const Port::Pilot& pilot) {
    auto& fitService = Fit::getInstance();
    fit.setCharacter(pilot ? pilot : fitService.character());
    fit.setDamagePattern(fitService.pattern());
    fit.setTargetProfile(fitService.targetProfile());
    bool useCharacterImplants = Fit::fittingOptionDefaults().at("useCharacterImplantsByDefault").get<bool>();
    if (const auto& options = fitService.serviceFittingOptions(); options && options->contains("useCharacterImplantsByDefault")) {
        const auto value = options->get("useCharacterImplantsByDefault");
        if (value.is_boolean()) useCharacterImplants = value.get<bool>();
    }
    bool holdsImplants = false;
    for (const auto& implant : fit.implants)
        if (implant) holdsImplants = true;
    fit.implantLocation = !holdsImplants && useCharacterImplants ? morvast::ImplantLocation::CHARACTER
                                                                 : morvast::ImplantLocation::FIT;
}

// The note for a module whose state the fit could not hold, lowered from `was` to its state now.
std::string loweredStateNote(const morvast::Module& module, morvast::FittingModuleState was) {
    using morvast::FittingModuleState;
    const std::string name = "\"" + port::noteQuote(module.item()->name) + "\"";
    const auto group = module.item()->group();
    const std::string groupName = group ? " of group \"" + port::noteQuote(group->name) + "\"" : std::string();
    auto limit = [&](const char* attribute) {
        const double value = module.getModifiedItemAttr(attribute);
        return std::to_string(static_cast<long long>(value));
    };
    if (module.state() == FittingModuleState::OFFLINE && module.getModifiedItemAttr("maxGroupOnline") > 0)
        return name + ": at most " + limit("maxGroupOnline") + groupName + " may be online; set offline";
    if (module.state() == FittingModuleState::ONLINE && was >= FittingModuleState::ACTIVE &&
        module.getModifiedItemAttr("maxGroupActive") > 0)
        return name + ": at most " + limit("maxGroupActive") + groupName + " may be active; set online";
    return name + ": cannot keep its state here; set " +
           (module.state() == FittingModuleState::OFFLINE ? "offline" : "online");
}

// Calculates a fit read as the new fit it becomes and lowers the module states it cannot hold
// (the fit service's state check: one command burst online where only one may be, say), so that
// the fit an import stores is the one it read. Each lowered module is noted through `note`.
// With `keepCalculated` the fit is left calculated for the states it keeps.
void settleModuleStates(const Port::FitPtr& fit, const std::function<void(std::string)>& note, bool keepCalculated) {
    auto& service = Fit::getInstance();
    service.recalc(fit);
    const StateCheck changes = service.checkStates(*fit, nullptr);
    for (const auto& [position, was] : changes.modules)
        note(loweredStateNote(*fit->modules[static_cast<std::size_t>(position)], was));
    if (keepCalculated && !changes.empty()) service.recalc(fit);
}

// Whether a name is that of a ship or structure type, as the readers take hulls.
bool isHullName(std::string_view name) { return port::lookUpHull(name) != nullptr; }

constexpr const char* kMultiBuyText =
    "The text is a MultiBuy list (a ship and the items to buy for its fit), written for the game's market, "
    "not for import: it holds no fit. Copy the fit as EFT, DNA or XML to import it.";

// A stop asked through the progress record while an import reads or saves its fits.
struct ImportCancelled {};

// Saves the fits of one import as they are read, all or none: each is given the new-fit
// settings, settled (settleModuleStates), written into the import's one transaction and let go,
// so that the import keeps no more of a fit than its SavedFit. A commit makes them durable; a
// cancel, a failure or the end of the saver without a commit rolls them all back.
//
// With `keepsLoneFit` the fit of a text that holds only one is kept instead, calculated (a
// paste of one fit, which the window opens at once): it is written as any change of a fit is,
// remembered by the saved data, so that opening it finds it as it is.
class ImportSaver {
public:
    ImportSaver(ProgressHelper* progress, Port::Pilot pilot, bool keepsLoneFit = false)
        : progress_(progress), pilot_(std::move(pilot)), keepsLoneFit_(keepsLoneFit) {}
    ImportSaver(const ImportSaver&) = delete;
    ImportSaver& operator=(const ImportSaver&) = delete;
    ~ImportSaver() {
        if (!lock_.owns_lock() || committed_) return;
        try {
            morvast::db::saveddata_session().rollback();
        } catch (const std::exception& e) {
            portLog()->error("Rolling an import back failed: {}", e.what());
        }
    }

    // Saves a fit read (the `position`-th of `count`); a lowered module state is told through
    // `note`. A null fit, or one without a ship, is passed over. ImportCancelled when a stop was
    // asked; a failed write passes on.
    void save(Port::FitPtr fit, std::size_t position, std::size_t count,
              const std::function<void(const morvast::Fit&, std::string)>& note) {
        if (stopAsked()) throw ImportCancelled();
        if (!fit || !fit->ship()) return;
        auto& session = begin();
        const bool keep = keepsLoneFit_ && count == 1;
        applyNewFitSettings(*fit, pilot_);
        settleModuleStates(fit, [&](std::string text) { note(*fit, std::move(text)); }, keep);
        const std::string shipName = fit->ship()->item() ? fit->ship()->item()->name : std::string();
        if (progress_)
            progress_->setMessage("Processing complete, saving fits to database\n(" + std::to_string(position) + "/" +
                                  std::to_string(count) + ") " + shipName);
        if (keep) {
            session.add(fit);
            session.flush();
            kept_ = fit;
        } else {
            // The figures made for the check go first: a fit without them is written faster.
            fit->releaseCalculation();
            session.writeUnkept(fit);
        }
        if (!fit->ID) return;
        saved_.push_back({*fit->ID, fit->name, fit->ship()->item(),
                          fit->modified.value_or(fit->created.value_or(std::string())), fit->notes});
    }

    // Makes the fits saved durable and returns them. ImportCancelled when a stop was asked
    // before the commit began: none is saved then. A stop asked once the commit has begun comes
    // too late: the fits are saved, and returned as saved.
    std::vector<Port::SavedFit> commit() {
        if (lock_.owns_lock()) {
            auto& session = morvast::db::saveddata_session();
            // What else changed meanwhile is written into the transaction first, so that a stop
            // asked while it is written is still seen before the commit.
            session.flush();
            if (stopAsked()) throw ImportCancelled();
            session.commit();
        } else if (stopAsked()) {
            throw ImportCancelled();
        }
        committed_ = true;
        return std::move(saved_);
    }
    // The lone fit kept (see keepsLoneFit), if any.
    const Port::FitPtr& kept() const { return kept_; }

private:
    bool stopAsked() const { return progress_ && progress_->userCancelled(); }

    // A failed write is told once, in the import's own result (unsavedFitsMessage), not also as
    // a failed change of the player's. First, so that it outlives the rollback.
    SavingWhat toldByImport_ = SavingWhat::toldByCaller();

    // The saved-data session, locked for the rest of the import from its first fit on: no other
    // writer commits a part of the import, nor adds to what a rollback would take away. Work
    // queued by others is committed first, on its own: giving the import up must not take it
    // along.
    morvast::db::SavedDataSession& begin() {
        auto& session = morvast::db::saveddata_session();
        if (lock_.owns_lock()) return session;
        lock_ = std::unique_lock(morvast::db::sd_lock());
        if (session.hasPendingWork()) session.commit();
        return session;
    }

    ProgressHelper* progress_;
    Port::Pilot pilot_;
    bool keepsLoneFit_;
    Port::FitPtr kept_;
    std::unique_lock<std::recursive_mutex> lock_;
    std::vector<Port::SavedFit> saved_;
    bool committed_ = false;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw PortError("Cannot open " + path.string());
    in.seekg(0, std::ios::end);
    const auto size = static_cast<std::size_t>(std::max<std::streamoff>(0, in.tellg()));
    if (size > Port::kMaxTextBytes) throw PortError("File too large to be a fit file: " + path.string());
    in.seekg(0);
    std::string bytes(size, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(size));
    return bytes;
}

std::string joinPaths(const std::vector<std::filesystem::path>& paths) {
    std::string out = "[";
    for (const auto& p : paths) out += (out.size() > 1 ? ", '" : "'") + p.string() + "'";
    return out + "]";
}

// Whether an import failed on a write of the saved data (a full disk, a locked or read-only
// file) rather than on what it read.
bool isWriteFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SQLite::Exception&) {
        return true;
    } catch (const std::system_error&) {
        return true;
    } catch (...) {
    }
    return false;
}

// What the player is told of the fits of an import that could not be written, in the words a
// failed save is told in: once, as the import's own result (a pasted text's or files').
std::string unsavedFitsMessage(const std::string& fits, bool several, const std::exception_ptr& error) {
    return fits + " could not be saved: " + writeFailureReason(error) + (several ? ". None of them was kept." : ".");
}

// What the player is told of an import that failed other than on a file of theirs: a write
// of the saved data (of `fits` fits, as far as the files were read: a file of one fit is told
// as a pasted fit is), or the error met while the files were read.
std::string failedImportMessage(const std::vector<std::filesystem::path>& paths, std::size_t fits,
                                const std::exception_ptr& error) {
    std::string files;
    for (const auto& path : paths) files += (files.empty() ? "" : ", ") + path.filename().string();
    if (isWriteFailure(error))
        return paths.size() > 1 || fits > 1 ? unsavedFitsMessage("The fits of " + files, true, error)
                                            : unsavedFitsMessage("The fit of " + files, false, error);
    return "Reading " + files + " failed: " + writeFailureReason(error) + ". No fit of the import was kept.";
}

// The additions lists a fit can take, tried in their fixed order.
std::optional<Port::AutoResult> importAdditions(std::string_view text) {
    using Validation = std::optional<port::Additions> (*)(std::string_view);
    static constexpr std::pair<const char*, Validation> kLists[] = {
        {"AdditionsDrones", port::isValidDroneImport},     {"AdditionsFighters", port::isValidFighterImport},
        {"AdditionsImplants", port::isValidImplantImport}, {"AdditionsBoosters", port::isValidBoosterImport},
        {"AdditionsCargo", port::isValidCargoImport}};
    for (const auto& [name, validation] : kLists) {
        if (auto entries = validation(text)) {
            Port::AutoResult result;
            result.format = name;
            result.makesFits = false;
            result.additions = std::move(*entries);
            return result;
        }
    }
    return std::nullopt;
}

}  // namespace

Port& Port::getInstance() {
    static Port instance;
    return instance;
}

void Port::set_tag_replace(bool flag) { tagReplace = flag; }
bool Port::is_tag_replace() { return tagReplace; }

port::ItemPtr Port::fetchItem(std::string_view typeName) { return port::fetchItem(typeName); }

Port::FitPtr Port::importEft(std::vector<std::string>& lines) { return port::eft::importEft(lines); }

std::string Port::exportEft(morvast::Fit& fit, const port::eft::ExportOptions& options,
                            const std::function<void(const std::string&)>& callback) {
    return port::eft::exportEft(fit, options, callback);
}

std::vector<Port::FitPtr> Port::importEftCfg(std::string_view shipname, const std::vector<std::string>& lines,
                                             ProgressHelper* progress) {
    return port::importEftCfg(shipname, lines, progress);
}

Port::FitPtr Port::importDna(std::string_view text, const std::optional<std::string>& fitName) {
    return port::dna::importDna(text, fitName);
}

Port::FitPtr Port::importDnaAlt(std::string_view text, const std::optional<std::string>& fitName) {
    return port::dna::importDnaAlt(text, fitName);
}

std::string Port::exportDna(morvast::Fit& fit, const port::dna::ExportOptions& options,
                            const std::function<void(const std::string&)>& callback) {
    return port::dna::exportDna(fit, options, callback);
}

Port::FitPtr Port::importESI(std::string_view text) { return port::esi::importESI(text); }

std::string Port::exportESI(morvast::Fit& fit, bool exportCharges, bool exportImplants, bool exportBoosters,
                            const std::function<void(const std::string&)>& callback) {
    return port::esi::exportESI(fit, exportCharges, exportImplants, exportBoosters, callback);
}

std::vector<Port::FitPtr> Port::importXml(std::string_view text, ProgressHelper* progress) {
    return port::xml::importXml(text, progress);
}

std::optional<std::string> Port::exportXml(const std::vector<FitPtr>& fits, ProgressHelper* progress,
                                           const std::function<void(const std::string&)>& callback) {
    return port::xml::exportXml(fits, progress, callback);
}

std::string Port::exportMultiBuy(morvast::Fit& fit, const port::MultiBuyOptions& options,
                                 const std::function<void(const std::string&)>& callback) {
    return port::exportMultiBuy(fit, options, callback);
}

std::string Port::exportFitStats(morvast::Fit& fit, const std::function<void(const std::string&)>& callback) {
    return port::exportFitStats(fit, callback);
}

bool Port::writeBackup(const std::filesystem::path& path, ProgressHelper* progress) {
    bool written = false;
    try {
        // Each fit is loaded as it is written and let go after: the progress moves from the
        // first fit on, and thousands of fits are never all held at once.
        std::vector<int> ids;
        for (const auto& row : morvast::db::getFitListLite()) ids.push_back(row.ID);
        auto document = port::xml::exportXml(
            ids.size(), [&ids](std::size_t i) { return morvast::db::getFit(ids[i]); }, progress);
        if (document) {
            if (progress) progress->setMessage("writing " + path.string());
            writeFileAtomically(path, *document, FileAccess::Shared);
            written = true;
        }
    } catch (const std::exception& e) {
        portLog()->error("Backup of the fits to {} failed: {}", path.string(), e.what());
        if (progress) progress->setError(e.what());
    }
    if (progress) {
        progress->current += 1;
        progress->workerWorking = false;
    }
    return written;
}

void Port::backupFits(std::filesystem::path path, std::shared_ptr<ProgressHelper> progress) {
    portLog()->debug("Starting backup fits thread.");
    auto binding = logging::bound();
    startWorker("BackupFits", [path = std::move(path), progress = std::move(progress), binding](std::stop_token stop) {
        logging::ScopedBinding bound(binding);
        std::stop_callback cancel(stop, [&progress] {
            if (progress) progress->dlgWorking = false;
        });
        writeBackup(path, progress.get());
    });
}

Port::DecodedText Port::decodeBytes(std::string_view bytes) {
    if (bytes.starts_with("\xef\xbb\xbf")) return {port::repairUtf8(port::stripByteOrderMark(bytes)), {}};
    const auto reading = port::readUtf8(bytes);
    if (reading.broken == 0) return {std::string(bytes), {}};
    std::string charset;
    if (uchardet_t detector = uchardet_new()) {
        if (uchardet_handle_data(detector, bytes.data(), bytes.size()) == 0) {
            uchardet_data_end(detector);
            charset = uchardet_get_charset(detector);
        }
        uchardet_delete(detector);
    }
    // The detector takes many a short Western text for one of another Latin code page (Baltic,
    // Central European, DOS), or names none for it: such a text that reads as Western text is
    // read as Windows-1252.
    const bool noCharset = charset.empty() || charset == "ASCII" || charset == "UTF-8";
    const bool western = (noCharset || port::isSingleByteLatinCharset(charset)) && readsAsWesternText(bytes);
    // UTF-8 with a few broken parts (as many well-formed characters beyond ASCII as broken
    // parts, or more) is UTF-8: the broken parts become U+FFFD. Another encoding (a legacy code
    // page, UTF-16) has hardly a well-formed UTF-8 character: only Western text makes some by
    // chance, an accented letter with one or two signs of 0x80 to 0xBF after it ("É’" reads as
    // U+0252), never one of Latin-1's letters, of which Western text in UTF-8 is made.
    const bool chanceUtf8 = western && reading.latin1 == 0;
    if (reading.multiByte >= reading.broken && !chanceUtf8) return {port::repairUtf8(bytes), {}};
    if (western) {
        const auto characters = windows1252Characters(bytes);
        std::string out;
        out.reserve(bytes.size() * 2);
        for (char32_t c : *characters) appendUtf8(out, c);
        return {out, "WINDOWS-1252"};
    }
    if (noCharset) return {port::repairUtf8(bytes), {}};
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return {port::repairUtf8(bytes), {}};
    std::string out(bytes.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    const auto rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (rc == static_cast<std::size_t>(-1) || inLeft != 0) return {port::repairUtf8(bytes), {}};
    out.resize(out.size() - outLeft);
    return {port::repairUtf8(out), charset};
}

std::string Port::charsetNote(std::string_view charset) {
    // The detector's names in capitals; the Windows code pages as Windows names them.
    std::string name(charset);
    if (name.starts_with("WINDOWS-")) name = "Windows-" + name.substr(8);
    return "The text is not UTF-8: it was read as " + name;
}

namespace {

// Detects the format of a text and runs its reader, as importAuto does, handing each fit made
// to `sink` rather than keeping it in the result.
std::optional<Port::AutoResult> readText(std::string_view text, const std::filesystem::path& path,
                                         std::optional<int> activeFit, ProgressHelper* progress,
                                         const port::FitSink& sink) {
    if (text.size() > Port::kMaxTextBytes) throw PortError("The text is too large to be a fit");
    auto detection = port::detectFormat(text, path.empty() ? std::string() : path.string(), activeFit.has_value(),
                                        isHullName);
    if (!detection) return std::nullopt;
    Port::AutoResult result;
    result.format = std::string(port::formatName(detection->format));
    result.makesFits = port::makesNewFits(detection->format);
    port::ImportNotes notes;
    auto finish = [&] {
        result.notes = notes.text();
        return std::optional<Port::AutoResult>(std::move(result));
    };
    auto sinkAll = [&sink](std::vector<Port::FitPtr> fits) {
        for (std::size_t i = 0; i < fits.size(); ++i) sink(std::move(fits[i]), i + 1, fits.size());
    };
    switch (detection->format) {
        case port::TextFormat::EFT:
            port::eft::importEftTexts(detection->lines, notes, sink);
            return finish();
        case port::TextFormat::XML:
            port::xml::importXml(detection->payload, progress, &notes, sink);
            return finish();
        case port::TextFormat::JSON:
            sink(port::esi::importESI(detection->payload, &notes), 1, 1);
            return finish();
        case port::TextFormat::JSONArray:
            sinkAll(port::esi::importESIList(detection->payload, &notes));
            return finish();
        case port::TextFormat::EFTConfig:
            sinkAll(port::importEftCfg(detection->shipName, detection->lines, progress, &notes));
            return finish();
        case port::TextFormat::DNA:
            sink(port::dna::importDna(detection->payload, std::nullopt, &notes), 1, 1);
            return finish();
        case port::TextFormat::DNAChatLink:
            sink(port::dna::importDna(detection->payload, detection->fitName, &notes), 1, 1);
            return finish();
        case port::TextFormat::DNAAlt:
            sink(port::dna::importDnaAlt(detection->payload, std::nullopt, &notes), 1, 1);
            return finish();
        case port::TextFormat::DNAHtmlLinks:
        case port::TextFormat::EFTHtmlTexts:
            port::importHtml(detection->html, notes, sink);
            return finish();
        case port::TextFormat::MutatedItemBlock: {
            try {
                auto mutation = port::parseMutant(detection->lines);
                if (mutation && mutation->baseItem) {
                    result.item = std::move(mutation);
                    return result;
                }
            } catch (const std::exception& e) {
                portLog()->debug("Not a mutated-item block: {}", e.what());
            }
            return importAdditions(text);
        }
        case port::TextFormat::MultiBuy:
            // Told for what it is rather than as no fit (or, with a fit open, as an item named by
            // its first line).
            throw PortError(kMultiBuyText);
        case port::TextFormat::DynamicItemLink: {
            // Reads the game's web API: the caller runs this on a worker.
            auto mutation = port::fetchDynamicItem(detection->dynamicIds.first, detection->dynamicIds.second);
            if (!mutation.baseItem) throw PortError("The linked item's base item is not in the game data");
            if (!mutation.mutaplasmid) {
                result.notes = "The game data has no mutaplasmid data for " + mutation.baseItem->name +
                               ": it was added without its mutations";
                mutation.values.clear();
            }
            result.item = std::move(mutation);
            return result;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<Port::AutoResult> Port::importAuto(std::string_view text, const std::filesystem::path& path,
                                                 std::optional<int> activeFit, ProgressHelper* progress) {
    std::vector<FitPtr> fits;
    auto result = readText(text, path, activeFit, progress,
                           [&fits](FitPtr fit, std::size_t, std::size_t) { fits.push_back(std::move(fit)); });
    if (!result) return result;
    // A cancelled reading gives no fits.
    if (!progress || !progress->userCancelled()) result->fits = std::move(fits);
    return result;
}

Port::AutoResult Port::importFitFromBuffer(std::string_view text, std::optional<int> activeFit, const Pilot& pilot) {
    // One fit is opened at once and keeps its calculation; the fits of a larger paste are listed
    // and, as those of a file, are let go once saved.
    // How many fits the text holds, as far as it was read.
    std::size_t fits = 0;
    try {
        ImportSaver saver(nullptr, pilot, true);
        port::ImportNotes lowered;
        auto save = [&](FitPtr fit, std::size_t position, std::size_t count) {
            fits = std::max({fits, position, count});
            saver.save(std::move(fit), position, count, [&](const morvast::Fit& fit, std::string text) {
                lowered.add(count > 1 ? "Fit \"" + port::noteQuote(fit.name) + "\": " + text : std::move(text));
            });
        };
        // A pasted text is decoded by the rule of a file's, so both read the same bytes alike.
        const bool decode = text.size() <= kMaxTextBytes;
        const auto decoded = decode ? decodeBytes(text) : DecodedText{};
        auto result = readText(decode ? std::string_view(decoded.text) : text, {}, activeFit, nullptr, save);
        if (!result) throw PortError(kNotAFit);
        if (!result->makesFits) return std::move(*result);
        if (!lowered.empty()) result->notes += (result->notes.empty() ? "" : "\n") + lowered.text();
        if (!decoded.charset.empty())
            result->notes = charsetNote(decoded.charset) + (result->notes.empty() ? "" : "\n") + result->notes;
        result->saved = saver.commit();
        if (saver.kept()) result->fits.push_back(saver.kept());
        return std::move(*result);
    } catch (const std::exception& e) {
        const auto error = std::current_exception();
        if (!isWriteFailure(error)) throw;
        portLog()->error("The fits of a pasted text could not be saved: {}", e.what());
        throw FitsNotSaved(fits > 1 ? unsavedFitsMessage("The pasted fits", true, error)
                                    : unsavedFitsMessage("The pasted fit", false, error));
    }
}

Port::FilesResult Port::importFitFromFiles(const std::vector<std::filesystem::path>& paths, ProgressHelper* progress,
                                           const Pilot& pilot) {
    FilesResult result;
    std::vector<std::string> notes;
    auto cancelled = [&] {
        progress->workerWorking = false;
        result.ok = false;
        result.message = "Cancelled by user";
        portLog()->info("Import cancelled: none of its fits saved");
        return result;
    };
    // A file that cannot be read or recognised stops the whole import, and nothing of it is
    // saved: the player is told which file and tries again without it.
    // How many fits the files hold, as far as they were read.
    std::size_t fits = 0;
    try {
        ImportSaver saver(progress, pilot);
        for (const auto& path : paths) {
            const std::size_t earlierFiles = fits;
            if (progress && progress->userCancelled()) return cancelled();
            if (progress) progress->setMessage("Processing file:\n" + path.string());
            const auto decoded = decodeBytes(readFile(path));
            const std::string& text = decoded.text;
            if (text.empty()) {
                portLog()->debug("File is blank.");
                // Told as a pasted text that holds no fit is.
                notes.push_back(path.filename().string() + ": " + kNotAFit);
                continue;
            }
            const std::string file = path.filename().string();
            std::vector<std::string> lowered;
            std::size_t made = 0;
            auto save = [&](FitPtr fit, std::size_t position, std::size_t count) {
                if (fit) ++made;
                fits = std::max({fits, earlierFiles + position, earlierFiles + count});
                saver.save(std::move(fit), position, count, [&](const morvast::Fit& fit, std::string text) {
                    lowered.push_back(file + ": Fit \"" + port::noteQuote(fit.name) + "\": " + text);
                });
            };
            std::optional<AutoResult> detected;
            try {
                detected = readText(text, path, std::nullopt, progress, save);
            } catch (const MalformedXml& e) {
                // Where the document breaks, as the reader tells it ("Malformed XML: <what> at line L, ...").
                std::string_view where = e.what();
                if (const auto colon = where.find(": "); colon != std::string_view::npos) where.remove_prefix(colon + 2);
                portLog()->warn("Malformed XML in:\n{0}\n{1}", path.string(), where);
                result.ok = false;
                result.message = "Malformed XML in " + path.string() + "\n" + std::string(where);
                if (progress) {
                    progress->setError(result.message);
                    progress->workerWorking = false;
                }
                return result;
            }
            if (!detected) throw PortError("No fit format recognised in " + path.string());
            if (!decoded.charset.empty()) notes.push_back(file + ": " + charsetNote(decoded.charset));
            // The file's notes, each line under the file's name.
            for (const auto& line : port::splitLines(detected->notes))
                if (!line.empty()) notes.push_back(file + ": " + line);
            notes.insert(notes.end(), lowered.begin(), lowered.end());
            if (made == 0) notes.push_back(file + ": no fit could be made from this " + detected->format + " file");
        }
        result.saved = saver.commit();
    } catch (const ImportCancelled&) {
        return cancelled();
    } catch (const std::exception& e) {
        // A file that is no fit is the player's mistake, told in the window: a warning, which
        // does not write the records held back for an error into the log file.
        const bool playersFile = dynamic_cast<const PortError*>(&e) != nullptr;
        if (playersFile)
            portLog()->warn("Import of {} stopped: {}", joinPaths(paths), e.what());
        else
            portLog()->critical("Import of {} failed: {}", joinPaths(paths), e.what());
        result.ok = false;
        result.message =
            playersFile ? std::string(e.what()) : failedImportMessage(paths, fits, std::current_exception());
        if (progress) {
            progress->setError(result.message);
            progress->workerWorking = false;
        }
        return result;
    }
    // The import notes of the fits read (lines changed or left out).
    for (const auto& n : notes) {
        result.message += (result.message.empty() ? "" : "\n") + n;
        result.notes += (result.notes.empty() ? "" : "\n") + n;
    }
    result.ok = true;
    if (progress) {
        progress->addCbArg(result.saved);
        progress->addCbArg(result.notes);
        progress->workerWorking = false;
    }
    return result;
}

void Port::importFitsThreaded(std::vector<std::filesystem::path> paths, std::shared_ptr<ProgressHelper> progress,
                              Pilot pilot) {
    portLog()->debug("Starting import fits thread.");
    auto binding = logging::bound();
    startWorker("ImportFits", [paths = std::move(paths), progress = std::move(progress), pilot = std::move(pilot),
                               binding](std::stop_token stop) {
        logging::ScopedBinding bound(binding);
        // Asked to stop (the program ends): the import ends as if the user had cancelled it.
        std::stop_callback cancel(stop, [&progress] { progress->dlgWorking = false; });
        importFitFromFiles(paths, progress.get(), pilot);
    });
}

}  // namespace altrix::service
