#pragma once
// What the native toolkit reports as faults (its critical messages and warnings, the
// "Gtk-CRITICAL" and "Gtk-WARNING" lines it writes to standard error by default), collected
// while a ToolkitLog lives: its handler, looked up by name in the toolkit already loaded in this
// process, takes them in place of the default one and still writes each to standard error.

#include "tests/gui/nativeToolkit.h"

#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace altrix::test {

class ToolkitLog {
public:
    ToolkitLog() {
        native::load(setHandler_, "g_log_set_handler");
        native::load(removeHandler_, "g_log_remove_handler");
        if (!setHandler_ || !removeHandler_) return;
        for (const char* domain : kDomains) handlers_.emplace_back(domain, setHandler_(domain, kFaults, &ToolkitLog::take, this));
    }
    ~ToolkitLog() {
        for (const auto& [domain, id] : handlers_) removeHandler_(domain, id);
    }
    ToolkitLog(const ToolkitLog&) = delete;
    ToolkitLog& operator=(const ToolkitLog&) = delete;

    // Whether the toolkit's log could be reached at all.
    bool watching() const { return !handlers_.empty(); }
    // Each fault as "domain-LEVEL: message".
    const std::vector<std::string>& faults() const { return faults_; }
    void clear() { faults_.clear(); }

private:
    static constexpr const char* kDomains[] = {"Gtk", "Gdk", "GLib-GObject"};
    // The toolkit's levels: critical (1 << 3) and warning (1 << 4), also when made fatal (1 << 1).
    static constexpr int kCritical = 1 << 3;
    static constexpr int kFaults = kCritical | 1 << 4 | 1 << 1;

    static void take(const char* domain, int level, const char* message, void* self) {
        std::string line = native::text(domain) + ((level & kCritical) ? "-CRITICAL: " : "-WARNING: ") + native::text(message);
        std::cerr << line << "\n";
        static_cast<ToolkitLog*>(self)->faults_.push_back(std::move(line));
    }

    unsigned (*setHandler_)(const char*, int, void (*)(const char*, int, const char*, void*), void*) = nullptr;
    void (*removeHandler_)(const char*, unsigned) = nullptr;
    std::vector<std::pair<const char*, unsigned>> handlers_;
    std::vector<std::string> faults_;
};

}  // namespace altrix::test
