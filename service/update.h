#pragma once
// The update check: once per run, on a worker, looks for a newer release of the program and
// hands it to the interface on the main thread, unless the user turned that release off or it
// is a pre-release the user does not want to hear of.

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace altrix {
class Worker;
}

namespace altrix::service {

// A version as dotted release numbers with an optional alpha, beta or release-candidate part,
// ordered as version identifiers are: 1.2.0a1 < 1.2.0b2 < 1.2.0rc1 < 1.2.0 = 1.2 < 1.2.1.
class ReleaseVersion {
public:
    // A leading "v" is ignored; none for a text that is no such version.
    static std::optional<ReleaseVersion> parse(const std::string& text);

    bool is_prerelease() const { return preKind_ >= 0; }
    const std::string& text() const { return text_; }
    int compare(const ReleaseVersion& other) const;
    bool operator<(const ReleaseVersion& other) const { return compare(other) < 0; }
    bool operator>(const ReleaseVersion& other) const { return compare(other) > 0; }
    bool operator==(const ReleaseVersion& other) const { return compare(other) == 0; }

private:
    std::string text_;
    std::vector<long> release_;
    int preKind_ = -1;  // 0 alpha, 1 beta, 2 release candidate; -1 final
    long preNumber_ = 0;
};

class Update {
public:
    // Called on the main thread with the release record and its version.
    using Callback = std::function<void(const nlohmann::json& release, const ReleaseVersion& version)>;

    static Update& getInstance();

    // Starts a check on its own worker and returns at once.
    static std::shared_ptr<Worker> CheckUpdate(Callback callback);
    // The check itself, on the calling thread (the worker's body).
    static void runCheck(const Callback& callback);
    // Waits up to `seconds` for the checks still running (the program waits for them at exit).
    static void waitForChecks(double seconds);

    // The makers' update endpoint and the code host's release list (both answer the same
    // array of release records).
    static std::string updateUrl();
    static std::string releasesUrl();
    static void setEndpoints(std::string updateUrl, std::string releasesUrl);

    // Seconds each request may take to connect and for each read.
    static constexpr double kTimeout = 5.0;

private:
    Update() = default;
};

}  // namespace altrix::service
