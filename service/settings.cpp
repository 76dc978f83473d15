#include "service/settings.h"

#include "morvast/config.h"
#include "utils/logging.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>
#include <system_error>

namespace altrix::service {
namespace fs = std::filesystem;

namespace {

auto log() {
    static auto logger = logging::get("service.settings");
    return logger;
}

std::mutex providerMutex;
std::unique_ptr<SettingsProvider> provider;
std::optional<fs::path> pendingSaveFolder;

// Reads a group file; nullopt when it cannot be read or does not hold a mapping.
std::optional<nlohmann::json> readGroupFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    auto parsed = nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    return parsed;
}

// Moves an unreadable group file out of the way so the next write cannot destroy it unseen.
void keepAside(const fs::path& path) {
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(
                     std::chrono::system_clock::now().time_since_epoch()).count();
    fs::path aside = path;
    aside += ".unreadable-" + std::to_string(stamp);
    std::error_code ec;
    fs::rename(path, aside, ec);
    if (ec)
        log()->error("Settings file {} is unreadable and could not be kept aside: {}", path.string(), ec.message());
    else
        log()->warn("Settings file {} is unreadable; kept it as {} and used the defaults", path.string(),
                       aside.string());
}

}  // namespace

Settings::Settings(fs::path location, nlohmann::json info)
    : location_(std::move(location)), info_(std::make_shared<nlohmann::json>(std::move(info))) {}

nlohmann::json Settings::get(const std::string& key) const {
    std::lock_guard lock(mutex_);
    auto it = info_->find(key);
    if (it == info_->end()) {
        log()->warn("Failed to get setting for '{0}'. Exception: '{0}'", key);
        return nullptr;
    }
    return *it;
}

void Settings::set(const std::string& key, nlohmann::json value) {
    std::lock_guard lock(mutex_);
    (*info_)[key] = std::move(value);
}

bool Settings::contains(const std::string& key) const {
    std::lock_guard lock(mutex_);
    return info_->contains(key);
}

std::vector<std::string> Settings::keys() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& item : info_->items()) out.push_back(item.key());
    return out;
}

void Settings::save() const {
    if (location_.empty()) return;
    std::string text;
    {
        std::lock_guard lock(mutex_);
        text = info_->dump(2);
    }
    fs::path temporary = location_;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) throw std::runtime_error("could not write settings file " + temporary.string());
    }
    fs::rename(temporary, location_);
}

SettingsProvider& SettingsProvider::getInstance() {
    std::lock_guard lock(providerMutex);
    if (!provider) {
        provider.reset(new SettingsProvider());
        if (pendingSaveFolder) {
            provider->baseFolder_ = *pendingSaveFolder / "settings";
            std::error_code ec;
            fs::create_directory(*provider->baseFolder_, ec);
        }
    }
    return *provider;
}

void SettingsProvider::setSaveFolder(std::optional<fs::path> saveFolder) {
    std::lock_guard lock(providerMutex);
    pendingSaveFolder = std::move(saveFolder);
}

void SettingsProvider::resetForTests() {
    std::lock_guard lock(providerMutex);
    provider.reset();
    pendingSaveFolder.reset();
}

std::shared_ptr<Settings> SettingsProvider::getSettings(const std::string& area, const nlohmann::json& defaults) {
    std::lock_guard lock(mutex_);
    if (auto it = registry_.find(area); it != registry_.end()) return it->second;

    fs::path path = baseFolder_ ? *baseFolder_ / area : fs::path();
    nlohmann::json info = defaults.is_object() ? defaults : nlohmann::json::object();
    if (!path.empty() && fs::exists(path)) {
        if (auto stored = readGroupFile(path)) {
            for (const auto& item : info.items())
                if (!stored->contains(item.key())) (*stored)[item.key()] = item.value();
            info = std::move(*stored);
        } else {
            keepAside(path);
        }
    }
    auto group = std::make_shared<Settings>(path, std::move(info));
    registry_.emplace(area, group);
    return group;
}

void SettingsProvider::saveAll() {
    std::lock_guard lock(mutex_);
    for (const auto& [area, group] : registry_) {
        try {
            group->save();
        } catch (const std::exception& e) {
            log()->error("Could not save settings group {}: {}", area, e.what());
        }
    }
}

MORVASTSettings& MORVASTSettings::getInstance() {
    static MORVASTSettings instance;
    return instance;
}

std::shared_ptr<Settings> MORVASTSettings::group() const {
    return SettingsProvider::getInstance().getSettings("altrixMORVASTSettings", morvast::config::defaultSettings());
}

const nlohmann::json& LocaleSettings::defaults() {
    static const nlohmann::json values = {{"locale", DEFAULT}, {"morvast_locale", "Auto"}};
    return values;
}

LocaleSettings& LocaleSettings::getInstance() {
    static LocaleSettings instance;
    return instance;
}

std::shared_ptr<Settings> LocaleSettings::group() const {
    return SettingsProvider::getInstance().getSettings("localeSettings", defaults());
}

std::string LocaleSettings::get_morvast_locale() const {
    auto settings = group();
    auto value = settings->get("morvast_locale");
    std::string chosen = value.is_string() ? value.get<std::string>() : "Auto";
    if (chosen != "Auto") return chosen;
    auto locale = settings->get("locale");
    std::string text = locale.is_string() ? locale.get<std::string>() : DEFAULT;
    return text.substr(0, text.find('_'));
}

}  // namespace altrix::service
