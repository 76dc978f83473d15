/*
 * Calls from a service land in public containers that a test reads afterwards. The answers and
 * translations are filled beforehand and decide what the service gets back. A call handed to
 * callAfter waits until the test calls runDeferred, so the state before and after it can be
 * checked separately.
 */
#pragma once
// A stand-in for the interface: records events and deferred calls, answers questions from a
// queue and offers a fixed set of translations.

#include "service/uiBridge.h"
#include "tests/support/scopedUiBridge.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace altrix::test {

class FakeUiBridge : public service::UiBridge {
public:
    struct Event {
        std::string name;
        std::vector<int> fitIDs;
    };

    void postEvent(const std::string& name, const std::vector<int>& fitIDs) override {
        events.push_back({name, fitIDs});
    }
    void callAfter(std::function<void()> call) override { deferred.push_back(std::move(call)); }
    // The question is recorded before the queue is read, so it is kept even when no answer is left
    // and false is returned: with one true queued, a first question gets true and a second gets
    // false.
    bool askYesNo(const std::string& title, const std::string& message) override {
        questions.emplace_back(title, message);
        if (answers.empty()) return false;
        bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::map<std::string, service::LanguageInfo> availableTranslations(const std::string& catalog) override {
        catalogsAsked.push_back(catalog);
        return translations;
    }

    void showError(const std::string& title, const std::string& message) override { errors.emplace_back(title, message); }

    // Runs the deferred calls in order, as the main loop would.
    void runDeferred() {
        // The call is moved out and erased before it runs, because it may itself use callAfter and
        // grow the vector that held it. Calls added that way run in this same loop.
        while (!deferred.empty()) {
            auto call = std::move(deferred.front());
            deferred.erase(deferred.begin());
            call();
        }
    }

    std::vector<Event> events;
    std::vector<std::function<void()>> deferred;
    std::vector<std::pair<std::string, std::string>> questions;
    std::vector<std::pair<std::string, std::string>> errors;  // title, message
    std::deque<bool> answers;
    std::vector<std::string> catalogsAsked;
    std::map<std::string, service::LanguageInfo> translations{{"en_US", {"en_US", "English (U.S.)"}},
                                                              {"fr_FR", {"fr_FR", "French"}}};
};

using ScopedFakeUiBridge = ScopedUiBridge<FakeUiBridge>;

}  // namespace altrix::test
