/*
 * Turns the stored fits into an HTML page and writes it to the path in the export settings,
 * normally on a worker thread. refreshFittingHtml asks the previous worker to stop and starts one
 * that waits out a delay before calling exportNow. That takes the groups, ships and fits from
 * htmlFitOrder, passes them to generateFullHtml or generateMinimalHtml, and writes only a
 * completed page. Stop requests reach the generators as a StopCheck polled before each fit, and
 * progress goes out through an optional ProgressHelper.
 */
#include "service/htmlExport.h"

#include "morvast/db/gamedata/queries.h"
#include "morvast/db/saveddata/queries.h"
#include "morvast/gamedata.h"
#include "morvast/saveddata/fit.h"
#include "service/fit.h"
#include "service/market.h"
#include "service/port/port.h"
#include "service/settings.h"
#include "utils/atomicFile.h"
#include "utils/logging.h"
#include "utils/progressHelper.h"
#include "utils/workers.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <map>
#include <set>
#include <thread>

namespace altrix::service {
namespace {

auto& htmlExportLog() {
    static auto logger = logging::get("service.htmlExport");
    return logger;
}

// Two writers of the page never run at once: a new thread waits here for an old one, which
// gives up before its next fit once it is asked to stop.
std::mutex& writingMutex() {
    static std::mutex mutex;
    return mutex;
}

// The page script works on these attributes: data-filter gives this outer list a search field,
// which the inner lists go without, and data-role="collapsible" makes an entry open and close.
constexpr const char* kOuterList =
    "<ul data-role=\"listview\" class=\"ui-listview-outer\" data-inset=\"true\" data-filter=\"true\">";
constexpr const char* kCollapsible =
    "<li data-role=\"collapsible\" data-iconpos=\"right\" data-shadow=\"false\" data-corners=\"false\">";
constexpr const char* kInnerList =
    "<ul data-role=\"listview\" data-shadow=\"false\" data-inset=\"true\" data-corners=\"false\">";

std::string countBubble(std::size_t count) { return fmt::format(" <span class=\"ui-li-count\">{}</span>", count); }

// The count must not be negative: the cast would turn it into a huge length.
std::string spaces(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

// The style of the lists; the last rules stand in for the mobile framework the page does not
// load: collapsed items hide their list, headings show that they open and close.
constexpr const char* kStyle = R"(  <style>
    .ui-li-static.ui-collapsible {
      padding: 0;
    }
    .ui-li-static.ui-collapsible > .ui-collapsible-content > .ui-listview,
    .ui-li-static.ui-collapsible > .ui-collapsible-heading {
      margin: 0;
    }
    .ui-li-static.ui-collapsible > .ui-collapsible-content {
      padding-top: 0;
      padding-bottom: 0;
      padding-right: 0;
      border-bottom-width: 0;
    }
    .ui-li-static.ui-collapsible > .ui-collapsible-content > .ui-listview > li.ui-last-child,
    .ui-li-static.ui-collapsible.ui-collapsible-collapsed > .ui-collapsible-heading > a.ui-btn {
      border-bottom-width: 0;
    }
    .ui-li-static.ui-collapsible > .ui-collapsible-content > .ui-listview > li.ui-first-child,
    .ui-li-static.ui-collapsible > .ui-collapsible-content > .ui-listview > li.ui-first-child > a.ui-btn,
    .ui-li-static.ui-collapsible > .ui-collapsible-heading > a.ui-btn {
      border-top-width: 0;
    }
    .ui-li-static.ui-collapsible > .ui-collapsible-heading > a.ui-btn,
    .ui-li-static.ui-collapsible > .ui-collapsible-content > .ui-listview > .ui-li-static,
    .ui-li-static.ui-collapsible > .ui-collapsible-content > .ui-listview > li > a.ui-btn,
    .ui-li-static.ui-collapsible > .ui-collapsible-content {
      border-right-width: 0;
    }
    .ui-listview-outer > .ui-li-static.ui-collapsible .ui-li-static.ui-collapsible.ui-collapsible,
    .ui-listview-outer > .ui-li-static.ui-collapsible > .ui-collapsible-heading > a.ui-btn,
    .ui-li-static.ui-collapsible > .ui-collapsible-content {
      border-left-width: 0;
    }
    .ui-content {
      max-width: 800px !important;
      margin: 0 auto !important;
    }
    .ui-listview > .ui-li-static.ui-li-has-count {
      padding-right: 0px
    }
    body {
      font-family: sans-serif;
      max-width: 800px;
      margin: 0 auto;
    }
    ul[data-role="listview"] {
      list-style: none;
      padding-left: 1em;
    }
    li[data-role="collapsible"] > h2 {
      cursor: pointer;
      font-size: 1em;
      margin: 0.3em 0;
    }
    li[data-role="collapsible"].collapsed > ul {
      display: none;
    }
    .ui-li-count {
      font-size: 0.8em;
      border: 1px solid #999;
      border-radius: 1em;
      padding: 0 0.5em;
    }
  </style>
)";

// The page's own script: the elapsed-time counter, the fit links, the opening and closing of
// the lists and the filter field of the outer lists. Written so that the page also reads as
// XML (no "<" or "&" outside the character-data section).
constexpr const char* kReadyScript = R"(  <script>
//<![CDATA[
document.addEventListener("DOMContentLoaded", function () {
  var start = {START};
  var dnaUrl = "{DNAURL}";
  function tick() {
    var d = Date.now() / 1000 - start;
    var y = d % 31536000;
    var days = Math.floor(y / 86400);
    var hours = Math.floor((y % 86400) / 3600);
    var minutes = Math.floor(((y % 86400) % 3600) / 60);
    var seconds = Math.floor((y % 86400) % 3600) % 60;
    var text = days + ":" + hours + ":" + minutes + ":" + seconds + " ago";
    document.querySelectorAll(".timer").forEach(function (e) { e.textContent = text; });
  }
  tick();
  setInterval(tick, 1000);
  document.querySelectorAll("a[data-dna]").forEach(function (a) {
    var dna = a.getAttribute("data-dna");
    if (typeof CCPEVE !== "undefined") {
      a.setAttribute("href", "javascript:CCPEVE.showFitting('" + dna + "');");
    } else {
      a.setAttribute("href", dnaUrl + dna);
    }
  });
  document.querySelectorAll("li[data-role=collapsible]").forEach(function (li) {
    li.classList.add("collapsed");
    var heading = li.querySelector("h2");
    if (heading) heading.addEventListener("click", function () { li.classList.toggle("collapsed"); });
  });
  document.querySelectorAll("ul[data-filter=true]").forEach(function (list) {
    var field = document.createElement("input");
    field.type = "search";
    field.placeholder = "Filter items...";
    list.parentNode.insertBefore(field, list);
    field.addEventListener("input", function () {
      var words = field.value.toLowerCase();
      Array.prototype.forEach.call(list.children, function (li) {
        li.style.display = li.textContent.toLowerCase().indexOf(words) === -1 ? "none" : "";
      });
    });
  });
});
//]]>
  </script>
)";

// The search goes on behind the inserted text, so a replacement that contains the placeholder is
// not replaced again. The placeholder must not be empty, as it would match at every step and the
// loop would not end.
std::string replaceAll(std::string text, std::string_view what, std::string_view with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// Local time of the machine that writes the page. The tm fields count years from 1900 and months
// from 0, so tm_year 124, tm_mon 0, day 5 at 9:07 reads "2024/01/05 09:07".
std::string timeStamp(std::chrono::system_clock::time_point now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    return fmt::format("{}/{:02}/{:02} {:02}:{:02}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                       local.tm_hour, local.tm_min);
}

// The fit's EFT text with every option on; none when it cannot be loaded or written.
std::optional<std::string> eftText(int fitID) {
    auto fit = morvast::db::getFit(fitID);
    // A missing fit leaves by exception; textOf in generateFullHtml catches it, logs it and goes
    // on with the next fit.
    if (!fit) throw std::runtime_error(fmt::format("no saved fit {}", fitID));
    return Port::exportEft(*fit, port::eft::allOptions());
}

// Escapes the heading and the text itself, so callers pass them raw; escaping beforehand would
// show the entities to the reader. The preformatted block keeps the line breaks of the EFT text.
void fitItem(std::string& out, const std::string& heading, const std::string& eft) {
    out += spaces(11) + kCollapsible + "\n";
    out += spaces(11) + "<h2>" + htmlEscape(heading) + "</h2>\n";
    out += spaces(15) + kInnerList + "\n";
    out += spaces(19) + "<li><pre>" + htmlEscape(eft) + "\n";
    out += spaces(19) + "</pre></li>\n";
    out += spaces(14) + "</ul>\n";
    out += spaces(10) + "</li>\n";
}

// A link's text as markup that a browser, and the reader of the page, show with its blanks as
// they are: a blank that follows another is written "&nbsp;", which no browser runs together.
std::string linkText(std::string_view text) {
    std::string out;
    bool blank = false;
    // Escaping comes first, or the ampersand of the inserted "&nbsp;" would be escaped as well.
    // Three blanks in a row become one plain blank and two "&nbsp;".
    for (char c : htmlEscape(text)) {
        out += c == ' ' && blank ? std::string("&nbsp;") : std::string(1, c);
        blank = c == ' ';
    }
    return out;
}

// Runs `write` for each fit in page order with its position; false when stopped before one.
bool eachFit(const std::vector<HtmlGroupEntry>& groups, const StopCheck& stopped, ProgressHelper* progress,
             const std::function<void(const HtmlShipEntry&, const HtmlFitEntry&)>& write) {
    // Positions count from 0, so after the last of 10 fits the progress stands at 9; exportNow
    // adds the final step.
    int position = 0;
    for (const auto& group : groups)
        for (const auto& ship : group.ships)
            for (const auto& fit : ship.fits) {
                // An empty StopCheck means the run cannot be stopped. The check sits between fits,
                // so a fit already begun is finished first.
                if (stopped && stopped()) return false;
                write(ship, fit);
                if (progress) progress->current = position;
                ++position;
            }
    return true;
}

}  // namespace

// Goes unescaped into a double-quoted string of the page script, so it must hold no double quote
// or backslash. generateMinimalHtml appends the DNA text and escapes the whole.
const char* const kDnaUrl = "https://eveship.fit/?fit=dna:";

// Works on one source character at a time, so the ampersands it inserts are not escaped again.
// Both kinds of quote are replaced, which makes the result fit for quoted attribute values as well
// as for text; bytes of multi-byte characters pass unchanged.
std::string htmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::size_t HtmlGroupEntry::fitCount() const {
    std::size_t count = 0;
    for (const auto& ship : ships) count += ship.fits.size();
    return count;
}

// Collects the hulls that have fits in two passes, then reads each hull's fits and sorts. Groups
// are keyed by identifier, so two groups with the same name stay apart.
std::vector<HtmlGroupEntry> htmlFitOrder() {
    auto& market = Market::getInstance();
    auto& fits = Fit::getInstance();
    std::set<int> withFits;
    for (const auto& [shipID, count] : fits.countAllFitsGroupedByShip())
        if (count > 0) withFits.insert(shipID);

    // The hulls with fits under their groups, by group identifier: first as the ship browser
    // lists them, then each hull none of its lists holds (a hull the market does not publish, a
    // group the browser leaves out) under the group it belongs to, so that every fit is written.
    struct Group {
        std::string name;
        std::vector<std::shared_ptr<const morvast::gamedata::Item>> ships;
    };
    std::map<int, Group> groups;
    std::set<int> placed;
    for (const auto& group : market.getShipRoot())
        for (const auto& ship : market.getShipList(group->ID))
            if (withFits.contains(ship->ID) && placed.insert(ship->ID).second) {
                auto& entry = groups[group->ID];
                entry.name = group->name;
                entry.ships.push_back(ship);
            }
    for (const int shipID : withFits) {
        if (placed.contains(shipID)) continue;
        // A type that left the game data, or is no hull, has no fits the fit service lists.
        auto ship = morvast::db::getItem(shipID);
        // Also null for an item without a market group; such a hull is left out because there is
        // no heading to put it under.
        auto group = ship ? market.getGroupByItem(ship) : nullptr;
        if (!group) continue;
        // May be a group the first pass already filled, in which case the hull joins the others
        // there.
        auto& entry = groups[group->ID];
        entry.name = group->name;
        entry.ships.push_back(std::move(ship));
    }

    std::vector<HtmlGroupEntry> order;
    for (auto& [id, group] : groups) {
        // Needed because the second pass appends its hulls behind those the market listed.
        std::sort(group.ships.begin(), group.ships.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
        HtmlGroupEntry entry{group.name, {}};
        for (const auto& ship : group.ships) {
            HtmlShipEntry shipEntry{ship->name, {}};
            for (const auto& fit : fits.getFitsWithShip(ship->ID)) shipEntry.fits.push_back({fit.fitID, fit.name});
            // The fit service may return nothing for a type it does not take for a hull, although
            // the count was above 0. Empty ships, and below them empty groups, are dropped so that
            // no heading stands over an empty list.
            if (!shipEntry.fits.empty()) entry.ships.push_back(std::move(shipEntry));
        }
        if (!entry.ships.empty()) order.push_back(std::move(entry));
    }
    // The map hands the groups over by ascending identifier, and the stable sort keeps that order
    // for groups of equal name.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return order;
}

// Writes the same fits twice: nested under group and ship, then as one flat list. None is returned
// only when a stop was asked for; a fit that fails is left out and the rest of the page is still
// made.
std::optional<std::string> generateFullHtml(const std::vector<HtmlGroupEntry>& groups,
                                            std::chrono::system_clock::time_point now, const StopCheck& stopped,
                                            ProgressHelper* progress) {
    // Whole seconds since the epoch. The page script subtracts them from the browser's clock to
    // show the age of the page, so it has to be the same moment as the time stamp printed below.
    const auto start = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    std::string out = "\n<!DOCTYPE html>\n<html>\n  <head>\n";
    out += "  <title>Altrix Fittings</title>\n";
    out += "  <meta name=\"viewport\" content=\"width=device-width, initial-scale=1\" />\n";
    out += "  <meta charset=\"utf-8\" />\n";
    out += kStyle;
    out += "\n";
    out += replaceAll(replaceAll(kReadyScript, "{START}", std::to_string(start)), "{DNAURL}", kDnaUrl);
    out += "</head>\n<body>\n<div  id=\"canvas\" data-role=\"page\">\n";
    out += "<div style=\"text-align: center;\"><strong>Last updated:</strong> " + timeStamp(now) +
           " <small>(<span class=\"timer\"></span>)</small></div>\n";
    out += "  <div data-role=\"header\">\n    <h1>Altrix fits by Group</h1>\n  </div>\n  <div data-role=\"content\">\n";

    // The EFT texts are written twice: each fit is loaded once.
    std::map<int, std::optional<std::string>> texts;
    // The returned reference stays valid while later fits are added, because a std::map does not
    // move its elements.
    auto textOf = [&texts](const HtmlFitEntry& fit) -> const std::optional<std::string>& {
        auto found = texts.find(fit.fitID);
        if (found != texts.end()) return found->second;
        std::optional<std::string> text;
        // Catching here confines a failure to its own fit; outside the lambda it would end the
        // whole page.
        try {
            text = eftText(fit.fitID);
        } catch (const std::exception& e) {
            htmlExportLog()->warn("Failed to export line: fit {}: {}", fit.fitID, e.what());
        }
        return texts.emplace(fit.fitID, std::move(text)).first->second;
    };

    out += spaces(2) + kOuterList + "\n";
    int position = 0;
    for (const auto& group : groups) {
        out += spaces(4) + kCollapsible + "\n";
        out += spaces(6) + "<h2>" + htmlEscape(group.name) + countBubble(group.fitCount()) + "</h2>\n";
        out += spaces(6) + kInnerList + "\n";
        for (const auto& ship : group.ships) {
            out += spaces(8) + kCollapsible + "\n";
            out += spaces(8) + "<h2>" + htmlEscape(ship.name) + countBubble(ship.fits.size()) + "</h2>\n";
            out += spaces(10) + kInnerList + "\n";
            for (const auto& fit : ship.fits) {
                // The half-built page is thrown away on a stop, and the caller gets none instead
                // of a page with fits missing.
                if (stopped && stopped()) return std::nullopt;
                if (const auto& text = textOf(fit)) fitItem(out, fit.name, *text);
                if (progress) progress->current = position;
                ++position;
            }
            out += spaces(10) + "</ul>\n";
            out += spaces(8) + "</li>\n";
        }
        out += spaces(6) + "</ul>\n";
        out += spaces(4) + "</li>";
    }

    out += "\n  </ul>\n </div>\n";
    out += "  <div data-role=\"header\">\n    <h1>Altrix fits by Name</h1>\n  </div>\n  <div data-role=\"content\">\n";
    out += spaces(2) + kOuterList + "\n";
    // The second pass follows the same page order, with the ship's name put before each fit's
    // since no heading gives it. The texts come from the map, and the progress position starts
    // again at 0.
    const bool complete = eachFit(groups, stopped, progress, [&](const HtmlShipEntry& ship, const HtmlFitEntry& fit) {
        if (const auto& text = textOf(fit)) fitItem(out, ship.name + " - " + fit.name, *text);
    });
    if (!complete) return std::nullopt;
    out += "\n  </ul>\n </div>\n</div>\n</body>\n</html>";
    return out;
}

// Makes bare link lines without head, style or script. Only a stop gives none; without any fits
// the result is an empty text, which still counts as complete.
std::optional<std::string> generateMinimalHtml(const std::vector<HtmlGroupEntry>& groups, const StopCheck& stopped,
                                               ProgressHelper* progress) {
    std::string out;
    const bool complete = eachFit(groups, stopped, progress, [&out](const HtmlShipEntry& ship, const HtmlFitEntry& fit) {
        // Loading lies inside the try as well, so a fit that is missing or cannot be written costs
        // one line and one log entry.
        try {
            auto loaded = morvast::db::getFit(fit.fitID);
            if (!loaded) throw std::runtime_error(fmt::format("no saved fit {}", fit.fitID));
            const auto dna = Port::exportDna(*loaded, {{PortDnaOptions::FORMATTING, false}});
            // The address is escaped for the quoted attribute, while linkText does its own
            // escaping of the names.
            out += "<a class=\"outOfGameBrowserLink\" target=\"_blank\" href=\"" + htmlEscape(kDnaUrl + dna) + "\">" +
                   linkText(ship.name + ": " + fit.name) + "</a><br /> \n";
        } catch (const std::exception& e) {
            htmlExportLog()->error("Failed to export line: fit {}: {}", fit.fitID, e.what());
        }
    });
    if (!complete) return std::nullopt;
    return out;
}

HtmlExport& HtmlExport::getInstance() {
    static HtmlExport instance;
    return instance;
}

// Returns true only when the file was written. Standard exceptions do not leave it: they are
// logged and put in the progress record. It does not take the writing mutex itself, so a direct
// caller is not kept apart from a running worker.
bool HtmlExport::exportNow(const StopCheck& stopped, ProgressHelper* progress) {
    bool written = false;
    std::string path;
    try {
        // Path and page kind are read when the export runs, so a worker uses the settings as they
        // stand after its delay.
        auto& settings = HTMLExportSettings::getInstance();
        path = settings.getPath();
        const auto order = htmlFitOrder();
        auto page = settings.getMinimalEnabled() ? generateMinimalHtml(order, stopped, progress)
                                                 : generateFullHtml(order, std::chrono::system_clock::now(), stopped,
                                                                    progress);
        // Asked once more because a stop can arrive after the last fit's check, or there may have
        // been no fit to check before. Without a page the file at the path is left as it was.
        if (page && !(stopped && stopped())) {
            // A separate handler for the write, so that the log can name the path; everything
            // before it falls to the outer one.
            try {
                writeFileAtomically(path, *page, FileAccess::Shared);
                written = true;
            } catch (const std::exception& e) {
                htmlExportLog()->warn("Failed to write to {}: {}", path, e.what());
                if (progress) progress->setError(e.what());
            }
        }
    } catch (const std::exception& e) {
        htmlExportLog()->error("HTML export failed: {}", e.what());
        if (progress) progress->setError(e.what());
    }
    // Reached after success, stop and caught error alike, so whoever watches the record is always
    // told that the work ended. With 10 fits this step takes the position from 9 to 10.
    if (progress) {
        progress->current += 1;
        progress->workerWorking = false;
    }
    return written;
}

void HtmlExport::refreshFittingHtml(bool force, std::shared_ptr<ProgressHelper> progress) {
    if (!force) return;
    // Guards current_, which waitIdle reads from other threads, and makes stopping the old worker
    // and storing the new one a single step.
    std::lock_guard lock(mutex_);
    if (current_) current_->requestStop();
    const auto delay = startDelay_;
    // Taken on the calling thread and set up again inside the worker, so that its log entries
    // carry the caller's binding.
    auto binding = logging::bound();
    current_ = startWorker("HTMLExport", [progress = std::move(progress), delay, binding](std::stop_token stop) {
        logging::ScopedBinding bound(binding);
        std::mutex waitMutex;
        std::condition_variable_any wakeUp;
        {
            std::unique_lock waitLock(waitMutex);
            // The predicate is constantly false, so a chance wake-up does not cut the delay short:
            // only the timeout or a stop request ends it. Of several calls made within one delay,
            // the earlier workers are stopped here and just the last goes on to write.
            wakeUp.wait_for(waitLock, stop, delay, [] { return false; });
        }
        // The copied token shares its state with the worker's own, so a later request is seen at
        // the next check.
        const StopCheck stopped = [stop] { return stop.stop_requested(); };
        if (stop.stop_requested()) {
            // Nothing is written, but a progress dialog waiting on this record is let go.
            if (progress) progress->workerWorking = false;
            return;
        }
        // May block until an older export has given up. If this worker is stopped meanwhile,
        // exportNow still runs, finds the stop before writing anything and releases the progress
        // record.
        std::lock_guard writing(writingMutex());
        exportNow(stopped, progress.get());
    });
}

// Waits for the worker that is current at the time of the call; an export started later is not
// waited for. True at once when none was ever started, false when the timeout passes first.
bool HtmlExport::waitIdle(std::chrono::milliseconds timeout) {
    std::shared_ptr<Worker> worker;
    {
        // The lock covers just the copying of the pointer. Held during the wait, it would block
        // refreshFittingHtml; the copy keeps the worker alive even when a newer one replaces it.
        std::lock_guard lock(mutex_);
        worker = current_;
    }
    const auto until = std::chrono::steady_clock::now() + timeout;
    // Completion is tested before the deadline, so a finished worker gives true even with a
    // timeout of 0. Since it polls, the call can overrun the timeout by about one sleep.
    while (worker && !worker->finished()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

}  // namespace altrix::service
