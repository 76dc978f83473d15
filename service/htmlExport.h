#pragma once
// Every saved fit written into one HTML page at the path of the HTML export settings: the full
// page (collapsible lists of the fits as EFT text, grouped by ship group and ship, then by name)
// or the minimal page (one link per fit to an outside loadout viewer). The page is built on a
// worker thread and written to a temporary file that takes the target's place when complete.
// The page needs nothing from the network: its style and script are written into it.

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace altrix {
class ProgressHelper;
class Worker;
}  // namespace altrix

namespace altrix::service {

// The outside loadout viewer: a fit's DNA string appended to it is the address that shows it.
extern const char* const kDnaUrl;

// The text with &, <, >, " and ' replaced by their entities: safe in element text and in
// attribute values alike.
std::string htmlEscape(std::string_view text);

// Every saved fit in page order: ship groups (ships and structures) by name, their ship types
// by name, each type's fits as the fit service lists them. A hull is under the group the ship
// browser lists it in; a hull none of its lists holds (one the market does not publish, or of a
// group it leaves out) is under its own group all the same. Types and groups without fits are
// left out.
struct HtmlFitEntry {
    int fitID = 0;
    std::string name;
};
struct HtmlShipEntry {
    std::string name;
    std::vector<HtmlFitEntry> fits;
};
struct HtmlGroupEntry {
    std::string name;
    std::vector<HtmlShipEntry> ships;
    std::size_t fitCount() const;
};
std::vector<HtmlGroupEntry> htmlFitOrder();

// Tells a page builder to give up (checked before each fit).
using StopCheck = std::function<bool()>;

// The pages; none when `stopped` answered true before a fit. A fit that cannot be loaded or
// written is left out with a log line. `current` of the progress record follows the position.
std::optional<std::string> generateFullHtml(const std::vector<HtmlGroupEntry>& groups,
                                            std::chrono::system_clock::time_point now, const StopCheck& stopped,
                                            ProgressHelper* progress);
std::optional<std::string> generateMinimalHtml(const std::vector<HtmlGroupEntry>& groups, const StopCheck& stopped,
                                               ProgressHelper* progress);

// The single starter of the export threads.
class HtmlExport {
public:
    static HtmlExport& getInstance();

    // Asks the current export to stop and starts a new one at once (only when forced: the
    // settings hold no switch that would start it otherwise). The new thread waits out its
    // start delay and then the end of an earlier thread still writing, so two exports never
    // write at the same time; an export asked to stop writes nothing.
    void refreshFittingHtml(bool force, std::shared_ptr<ProgressHelper> progress);

    // Builds the page of the settings' form and writes it to the settings' path, unless
    // `stopped` answers true before it is written; the progress record is closed in every
    // case. True when the file was written.
    static bool exportNow(const StopCheck& stopped, ProgressHelper* progress);

    // The delay before a thread starts its work (one second; tests shorten it).
    void setStartDelay(std::chrono::milliseconds delay) { startDelay_ = delay; }
    // Waits until the current thread has ended; false when it has not within `timeout`.
    bool waitIdle(std::chrono::milliseconds timeout);

private:
    HtmlExport() = default;
    std::mutex mutex_;
    std::shared_ptr<Worker> current_;
    std::chrono::milliseconds startDelay_{1000};
};

}  // namespace altrix::service
