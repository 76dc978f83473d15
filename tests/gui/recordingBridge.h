#pragma once
// The program's own interface bridge, except that error boxes and the web browser are only
// recorded: installed for one test, the previous bridge is put back at its end.

#include "gui/serviceBridge.h"
#include "service/uiBridge.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace altrix::test {

class RecordingBridge : public gui::WxUiBridge {
public:
    void showError(const std::string& title, const std::string& message) override {
        std::cerr << "error box " << title << ": " << message << "\n";
        errors.push_back(title + ": " + message);
    }
    void showInfo(const std::string& title, const std::string& message) override {
        std::cerr << "information box " << title << ": " << message << "\n";
        infos.push_back(title + ": " + message);
    }
    void openInBrowser(const std::string& url) override {
        opened.push_back(url);
        openedAt.push_back(std::chrono::steady_clock::now());
    }
    // Questions are answered with `answer` and recorded as title and message.
    bool askYesNo(const std::string& title, const std::string& message) override {
        std::cerr << "question " << title << ": " << message << "\n";
        questions.push_back(title + ": " + message);
        return answer;
    }
    std::vector<std::string> errors;
    std::vector<std::string> opened;
    // When each address of `opened` was opened.
    std::vector<std::chrono::steady_clock::time_point> openedAt;
    std::vector<std::string> infos;
    std::vector<std::string> questions;
    bool answer = true;
};

// Installs a recording bridge while it lives.
class ScopedRecordingBridge {
public:
    ScopedRecordingBridge() : previous_(service::uiBridge()), bridge(std::make_shared<RecordingBridge>()) {
        service::setUiBridge(bridge);
    }
    ~ScopedRecordingBridge() { service::setUiBridge(previous_); }

private:
    std::shared_ptr<service::UiBridge> previous_;

public:
    std::shared_ptr<RecordingBridge> bridge;
};

}  // namespace altrix::test
