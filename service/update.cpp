/*
 * Fetches the list of releases on a worker thread, orders it by publication date and hands the
 * first acceptable newer release to the interface. CheckUpdate starts the worker and registers it,
 * and runCheck does the work there; waitForChecks takes the registered workers over and joins them
 * at exit. Versions are compared through ReleaseVersion, while dates only decide the order in
 * which releases are looked at. One mutex guards the two endpoints, another the list of workers.
 */
#include "service/update.h"

#include "service/appInfo.h"
#include "service/network.h"
#include "service/settings.h"
#include "service/uiBridge.h"
#include "utils/jsonRead.h"
#include "utils/logging.h"
#include "utils/text.h"
#include "utils/workers.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace altrix::service {

namespace {

auto updateLog() {
    static auto logger = logging::get("service.update");
    return logger;
}

// Guards both endpoints: a worker may read them while setEndpoints replaces them, so the getters
// return copies made under the lock.
std::mutex endpointMutex;
std::string updateEndpoint = "https://altrix.github.io/update_check";
std::string releasesEndpoint = "https://api.github.com/repos/altrix/altrix/releases";

std::mutex workersMutex;
// Checks that may still be running, kept so that waitForChecks can find them. CheckUpdate drops
// the finished ones whenever it adds another.
std::vector<std::shared_ptr<Worker>> checks;

// An ISO 8601 date and time ("2024-05-01T12:00:00Z", "...+02:00", fractions allowed) in UTC
// seconds since the epoch.
double isoToUtc(const std::string& text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    // The %n stores how many characters were read and does not count as a conversion, so a
    // complete match returns 6. For "2024-05-01T14:00:00.5+02:00" consumed is 19 and the rest is
    // ".5+02:00".
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &consumed) < 6)
        throw std::runtime_error("Not an ISO 8601 date and time: " + text);
    std::string rest = text.substr(static_cast<std::size_t>(consumed));
    double fraction = 0;
    if (!rest.empty() && rest[0] == '.') {
        std::size_t digits = 1;
        while (digits < rest.size() && std::isdigit(static_cast<unsigned char>(rest[digits]))) ++digits;
        fraction = std::stod("0" + rest.substr(0, digits));
        rest.erase(0, digits);
    }
    long offset = 0;
    // A text that ends after the seconds or the fraction has no zone and passes all three
    // branches, so it is taken as UTC.
    if (rest == "Z" || rest == "z") {
        offset = 0;
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
        // Local time runs ahead of UTC by a positive offset, so the offset is subtracted at the
        // end: "+02:00" gives 7200 seconds, and 14:00:00.5 becomes 12:00:00.5 UTC.
        offset = (std::stol(rest.substr(1, 2)) * 60 + std::stol(rest.substr(4, 2))) * 60;
        if (rest[0] == '-') offset = -offset;
    } else if (!rest.empty()) {
        throw std::runtime_error("Not an ISO 8601 date and time: " + text);
    }
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // timegm reads the fields as UTC; mktime would shift the result by the time zone of the
    // machine.
    return static_cast<double>(timegm(&tm)) - static_cast<double>(offset) + fraction;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

std::optional<ReleaseVersion> ReleaseVersion::parse(const std::string& input) {
    // Lower case lets "V1.2.0-RC1" match the words below. text_ still keeps the input as it was
    // given.
    std::string text = lowercase(input);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i < text.size() && text[i] == 'v') ++i;
    ReleaseVersion version;
    version.text_ = input;
    // Reads digits at i and leaves i behind them. It refuses an empty run, and one of more than
    // nine digits so that the value fits a long even where that has 32 bits.
    auto number = [&](long& value) {
        std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i == start || i - start > 9) return false;
        value = std::stol(text.substr(start, i - start));
        return true;
    };
    long part = 0;
    if (!number(part)) return std::nullopt;
    version.release_.push_back(part);
    // A dot is taken only when a digit follows. In "1.2.rc1" the second dot therefore stays for
    // the separator step below.
    while (i + 1 < text.size() && text[i] == '.' && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
        ++i;
        number(part);
        version.release_.push_back(part);
    }
    if (i < text.size()) {
        if (text[i] == '-' || text[i] == '.' || text[i] == '_') ++i;
        // The first match wins, so longer words stand before their own beginnings: with "a" ahead
        // of "alpha", "1.0alpha1" would leave "lpha1" and be refused.
        static const std::pair<const char*, int> kinds[] = {{"alpha", 0}, {"beta", 1}, {"preview", 2}, {"pre", 2},
                                                            {"rc", 2},    {"a", 0},    {"b", 1},       {"c", 2}};
        bool found = false;
        for (const auto& [word, kind] : kinds) {
            if (text.compare(i, std::string(word).size(), word) == 0) {
                version.preKind_ = kind;
                i += std::string(word).size();
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
        if (i < text.size() && (text[i] == '-' || text[i] == '.' || text[i] == '_')) ++i;
        // The number may be missing and is then 0, so "1.2b" equals "1.2b0". "v1.2.0-rc.1" ends up
        // as release 1.2, kind 2, number 1.
        if (i < text.size() && !number(version.preNumber_)) return std::nullopt;
        if (i != text.size()) return std::nullopt;
    }
    while (version.release_.size() > 1 && version.release_.back() == 0) version.release_.pop_back();
    return version;
}

int ReleaseVersion::compare(const ReleaseVersion& other) const {
    const std::size_t n = std::max(release_.size(), other.release_.size());
    for (std::size_t k = 0; k < n; ++k) {
        long a = k < release_.size() ? release_[k] : 0;
        // Missing parts count as 0, so 1.2 against 1.2.1 is decided at the third part, 0 against
        // 1.
        long b = k < other.release_.size() ? other.release_[k] : 0;
        if (a != b) return a < b ? -1 : 1;
    }
    // A final release orders after every pre-release of its number.
    const int kindA = preKind_ < 0 ? 3 : preKind_;
    const int kindB = other.preKind_ < 0 ? 3 : other.preKind_;
    if (kindA != kindB) return kindA < kindB ? -1 : 1;
    if (preNumber_ != other.preNumber_) return preNumber_ < other.preNumber_ ? -1 : 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------

Update& Update::getInstance() {
    static Update instance;
    return instance;
}

std::string Update::updateUrl() {
    std::lock_guard lock(endpointMutex);
    return updateEndpoint;
}
std::string Update::releasesUrl() {
    std::lock_guard lock(endpointMutex);
    return releasesEndpoint;
}
void Update::setEndpoints(std::string updateUrl, std::string releasesUrl) {
    std::lock_guard lock(endpointMutex);
    updateEndpoint = std::move(updateUrl);
    releasesEndpoint = std::move(releasesUrl);
}

std::shared_ptr<Worker> Update::CheckUpdate(Callback callback) {
    updateLog()->debug("Starting Check Update Thread.");
    // The logging setup is captured on the starting thread and bound again on the worker, before
    // runCheck logs anything.
    auto worker = startWorker("CheckUpdateThread", [callback = std::move(callback),
                                                    setup = logging::bound()](std::stop_token) {
        // The stop request is not read: a check always runs to its end (its requests time out).
        logging::ScopedBinding binding(setup);
        runCheck(callback);
    });
    std::lock_guard lock(workersMutex);
    std::erase_if(checks, [](const auto& w) { return w->finished(); });
    checks.push_back(worker);
    return worker;
}

void Update::waitForChecks(double seconds) {
    std::vector<std::shared_ptr<Worker>> running;
    {
        std::lock_guard lock(workersMutex);
        // The list is emptied under the lock and joined outside it, so a CheckUpdate meanwhile
        // need not wait. A later call no longer sees these workers.
        running.swap(checks);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (const auto& worker : running) {
        // All workers share one deadline: of 11 seconds, a first worker that takes 4 leaves 7 for
        // the next. Once the time is up, the rest are joined with a wait of 0.
        double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
        worker->joinFor(std::max(0.0, left));
    }
}

void Update::runCheck(const Callback& callback) {
    try {
        const AppInfo info = appInfo();
        auto& network = Network::getInstance();
        HttpResponse response;
        // Any standard exception from the first request leads to the release list instead, which
        // is asked without the version and client hash. If that fails too, the outer handlers log
        // it.
        try {
            response = network.get(updateUrl(), Network::UPDATE,
                                   Network::Options()
                                       .param("altrix_version", info.version)
                                       .param("client_hash", info.clientHash)
                                       .withTimeout(kTimeout));
        } catch (const std::exception&) {
            response = network.get(releasesUrl(), Network::UPDATE, Network::Options().withTimeout(kTimeout));
        }

        nlohmann::json releases = readJson(response.body);
        if (!releases.is_array()) throw std::runtime_error("The release list is not an array");
        std::vector<std::pair<double, nlohmann::json>> dated;
        for (auto& release : releases) {
            if (!release.is_object() || !release.contains("published_at") || !release["published_at"].is_string())
                throw std::runtime_error("A release has no published_at");
            dated.emplace_back(isoToUtc(release["published_at"].get<std::string>()), release);
        }
        // Newest first; releases with the same date keep the order of the response.
        std::stable_sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) { return a.first > b.first; });

        auto running = ReleaseVersion::parse(info.version);
        if (!running) throw std::runtime_error("The running version is no version: " + info.version);
        auto& settings = UpdateSettings::getInstance();
        // Only the five newest are looked at, and pre-releases passed over count among them.
        for (std::size_t k = 0; k < dated.size() && k < 5; ++k) {
            const nlohmann::json& release = dated[k].second;
            const std::string tag = release.value("tag_name", std::string());
            auto version = ReleaseVersion::parse(tag);
            if (!version) throw std::runtime_error("A release's tag is no version: " + tag);
            auto prerelease = settings.get("prerelease");
            // A setting that is not a boolean counts as true, so pre-releases are skipped. Someone
            // already running a pre-release is told of others whatever the setting.
            const bool skipPre = prerelease.is_boolean() ? prerelease.get<bool>() : true;
            if (!running->is_prerelease() && version->is_prerelease() && skipPre) continue;
            // The release turned off has meanwhile been installed: forget it.
            if (settings.get("version") == nlohmann::json("v" + info.version)) settings.set("version", nullptr);
            // The release turned off ends the search, so no older one is offered in its place.
            if (settings.get("version") == nlohmann::json(tag)) break;
            // A release that is not newer does not end the search, as dates and numbers can
            // disagree: running 1.3.0, a later 1.2.9 is passed over and an earlier 1.4.0 still
            // offered.
            if (*version > *running) {
                // The callback, record and version are captured by value, because the call may run
                // after runCheck has returned and its list is gone.
                uiBridge()->callAfter([callback, release, version = *version] { callback(release, version); });
                break;
            }
        }
    } catch (const Network::Error& e) {
        // Offline, or the server out of reach: the next start checks again.
        updateLog()->warn("Could not check for updates: {}", e.what());
    } catch (const Network::TimeoutError& e) {
        updateLog()->warn("Could not check for updates: {}", e.what());
    } catch (const Network::ServerError& e) {
        updateLog()->warn("Could not check for updates: {}", e.what());
    } catch (const Network::RequestError& e) {
        updateLog()->warn("Could not check for updates: {}", e.what());
    } catch (const Network::AuthenticationError& e) {
        updateLog()->warn("Could not check for updates: {}", e.what());
    } catch (const std::exception& e) {
        // What is not a network failure, such as a malformed list or a tag that is no version, is
        // logged as an error instead of a warning.
        updateLog()->error("Caught exception in run");
        updateLog()->error("{}", e.what());
    }
}

}  // namespace altrix::service
