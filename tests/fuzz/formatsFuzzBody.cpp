/*
 * Feeds arbitrary bytes to one fit reader and checks that the fits it makes survive being written
 * and read again. runFormatImport chooses the reader by format and wraps most calls in tryRead,
 * which turns a PortError into no result and lets other exceptions leave the run. Fits from the
 * DNA, XML and JSON readers go to settle with a matching write and read function, and the text
 * settle returns becomes the run's fault. EFT config input is only read, so its fault stays empty.
 */
#include "tests/fuzz/formatsFuzzBody.h"

#include "morvast/saveddata/fit.h"
#include "service/port/detect.h"
#include "service/port/dna.h"
#include "service/port/eftConfig.h"
#include "service/port/esi.h"
#include "service/port/port.h"
#include "service/port/text.h"
#include "service/port/xml.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace altrix::fuzz {
namespace {

using service::Port;
using service::PortError;
using Fits = std::vector<std::shared_ptr<morvast::Fit>>;

// Drops null entries, because writeDna and writeJson dereference every fit they are given.
Fits nonNull(Fits fits) {
    std::erase(fits, nullptr);
    return fits;
}

// Writes the fits, reads the text back and writes again until the text stays the same; the
// writer's own text must always read. A few rounds settle what a reader changes on purpose
// (tags taken out of notes, long names cut).
std::string settle(const Fits& fits, const std::function<std::string(const Fits&)>& write,
                   const std::function<Fits(const std::string&)>& read) {
    std::string text = write(fits);
    // Each round compares with the text just before it, so a text that swaps between two forms is
    // reported. If reading cuts a long name, the second text differs from the first, the third
    // equals the second, and the loop ends in its second round.
    for (int round = 0; round < 4; ++round) {
        Fits again;
        try {
            again = nonNull(read(text));
        } catch (const PortError& e) {
            return std::string("the writer's text does not read: ") + e.what() + "\n" + text;
        }
        // Kept outside the try, so a PortError from the writer leaves settle instead of being
        // reported as a text that does not read.
        const std::string next = write(again);
        if (next == text) return {};
        text = next;
    }
    return "the written text does not settle:\n" + text;
}

// Writes one fit per line, the layout readDna relies on when it splits the text.
std::string writeDna(const Fits& fits) {
    std::string out;
    for (const auto& fit : fits) out += Port::exportDna(*fit, {{service::PortDnaOptions::FORMATTING, false}}) + "\n";
    return out;
}

Fits readDna(const std::string& text) {
    Fits fits;
    for (const auto& line : service::port::splitLines(text)) fits.push_back(Port::importDna(line));
    return fits;
}

std::string writeJson(const Fits& fits) {
    std::string out;
    for (const auto& fit : fits) {
        try {
            out += Port::exportESI(*fit, true, true, true) + "\n";
        } catch (const service::port::esi::ESIExportException&) {
            // The dash keeps a line for the fit, and readJson skips it. Two fits with nothing to
            // send in the second give a JSON line and a dash; reading returns one fit, the next
            // text lacks the dash, and the round after that matches.
            out += "-\n";  // a fit with nothing to send
        }
    }
    return out;
}

Fits readJson(const std::string& text) {
    Fits fits;
    for (const auto& line : service::port::splitLines(text)) {
        if (line == "-") continue;
        fits.push_back(Port::importESI(line));
    }
    return fits;
}

std::string writeXml(const Fits& fits) { return Port::exportXml(fits).value_or(std::string()); }
Fits readXml(const std::string& text) { return Port::importXml(text); }

// A refusal gives nullopt, while a reader that returned only null fits gives an empty vector, so
// callers test for both before settling.
template <class Read>
std::optional<Fits> tryRead(Read&& read) {
    try {
        return nonNull(read());
    } catch (const PortError&) {
        return std::nullopt;  // a refusal of the reader
    }
}

}  // namespace

std::optional<FitFormat> fitFormatNamed(std::string_view name) {
    if (name == "dna") return FitFormat::DNA;
    if (name == "xml") return FitFormat::XML;
    if (name == "json") return FitFormat::JSON;
    if (name == "eftcfg") return FitFormat::EFTConfig;
    return std::nullopt;
}

ImportRun runFormatImport(FitFormat format, const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ImportRun run;
    switch (format) {
        case FitFormat::DNA: {
            service::port::detectFormat(text, "", false);
            tryRead([&] { return Port::importAuto(text).value_or(Port::AutoResult{}).fits; });
            tryRead([&] { return Fits{Port::importDnaAlt(text)}; });
            // Only this strict read is counted and settled; the two calls above discard their fits
            // and serve to exercise their readers.
            if (auto fits = tryRead([&] { return Fits{Port::importDna(text)}; }); fits && !fits->empty()) {
                run.fitsRead = fits->size();
                run.fault = settle(*fits, writeDna, readDna);
            }
            break;
        }
        case FitFormat::XML:
            if (auto fits = tryRead([&] { return Port::importXml(text); }); fits && !fits->empty()) {
                run.fitsRead = fits->size();
                run.fault = settle(*fits, writeXml, readXml);
            }
            break;
        case FitFormat::JSON:
            if (auto fits = tryRead([&] { return Fits{Port::importESI(text)}; }); fits && !fits->empty()) {
                run.fitsRead = fits->size();
                run.fault = settle(*fits, writeJson, readJson);
            }
            break;
        case FitFormat::EFTConfig: {
            const auto lines = service::port::splitLines(text);
            // Called outside tryRead, so even a PortError from here leaves the run. The fits made
            // for the three ships are added together.
            for (const char* ship : {"Rifter", "Thanatos", "Astrahus"}) run.fitsRead += Port::importEftCfg(ship, lines).size();
            tryRead([&] { return Port::importAuto(text, "Tengu.fits.cfg").value_or(Port::AutoResult{}).fits; });
            using namespace service::port;
            parseAdditions(text);
            isValidDroneImport(text);
            isValidFighterImport(text);
            isValidImplantImport(text);
            isValidBoosterImport(text);
            isValidCargoImport(text);
            // A chat link to a dynamic item is read from the game's web API: not from a fuzzer.
            if (!parseDynamicItemString(text))
                tryRead([&] { return Port::importAuto(text, {}, 1).value_or(Port::AutoResult{}).fits; });
            break;
        }
    }
    return run;
}

}  // namespace altrix::fuzz
