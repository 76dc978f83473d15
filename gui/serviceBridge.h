#pragma once
// The services' way into the interface: events posted to the main window, deferred calls on
// the main thread, yes/no questions and the available translations, through wxWidgets.

#include "service/uiBridge.h"

namespace altrix::gui {

class WxUiBridge : public service::UiBridge {
public:
    void postEvent(const std::string& name, const std::vector<int>& fitIDs) override;
    void callAfter(std::function<void()> call) override;
    bool askYesNo(const std::string& title, const std::string& message) override;
    std::map<std::string, service::LanguageInfo> availableTranslations(const std::string& catalog) override;
};

// Installs the wxWidgets bridge for the services.
void installServiceBridge();

}  // namespace altrix::gui
