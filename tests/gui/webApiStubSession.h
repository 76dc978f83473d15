#pragma once
// The program pointed at the stub sign-on server and web API on 127.0.0.1 while it lives: the
// stub's certificate trusted, a token key, requests to the game's servers allowed without a
// proxy, this installation's servers ("Tranquility" then "Serenity") both being the stub, and
// no sign-on characters at the start. Everything is put back when it goes.

#include "morvast/saveddata/ssoCharacter.h"
#include "service/appInfo.h"
#include "service/const.h"
#include "service/esi.h"
#include "service/httpClient.h"
#include "service/network.h"
#include "service/settings.h"
#include "tests/service/esiStub.h"
#include "utils/fernet.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>

namespace altrix::test {

class WebApiStubSession {
public:
    explicit WebApiStubSession(const std::filesystem::path& folder)
        : tls(folder), access_(service::NetworkSettings::getInstance().getAccess()), previousInfo_(service::appInfo()),
          previousServer_(service::EsiSettings::getInstance().get("server")),
          previousLoginMode_(service::EsiSettings::getInstance().get("loginMode")) {
        service::setTrustedCaFile(tls.certFile);
        stub = std::make_unique<SsoStub>(tls);
        morvast::SsoCharacter::setTokenCipher(std::make_shared<Fernet>(Fernet::generateKey()));
        auto& network = service::NetworkSettings::getInstance();
        network.setMode(service::NetworkSettings::PROXY_MODE_NONE);
        network.setAccess(service::Network::ENABLED | service::Network::EVE);
        info = previousInfo_;
        info.clientHash = "hash-of-this-installation";
        info.servers = {{"Tranquility", stub->host(), stub->host(), kClientID, "https://example.invalid/callback/", false},
                        {"Serenity", stub->host(), stub->host(), kClientID, "https://example.invalid/cn/", false}};
        service::setAppInfo(info);
        service::EsiSettings::getInstance().set("server", "Tranquility");
        service::Esi::resetForTests();
        dropSsoCharacters();
    }
    ~WebApiStubSession() {
        dropSsoCharacters();
        service::Esi::resetForTests();
        stub.reset();
        service::setTrustedCaFile(std::nullopt);
        morvast::SsoCharacter::setTokenCipher(nullptr);
        service::setAppInfo(previousInfo_);
        service::NetworkSettings::getInstance().setAccess(access_);
        service::EsiSettings::getInstance().set("server", previousServer_);
        service::EsiSettings::getInstance().set("loginMode", previousLoginMode_);
    }
    static void dropSsoCharacters() {
        for (const auto& character : service::Esi::getInstance().getSsoCharacters())
            if (character->ID) service::Esi::getInstance().delSsoCharacter(*character->ID);
    }

    // Sign-ons go to the server named `name`; with `callbackServer` the login method is the
    // local callback server and that server allows it, else the token is pasted. The web API
    // service starts afresh on that server.
    void signOnAt(const std::string& name, bool callbackServer) {
        for (auto& server : info.servers) server.supports_auto_login = callbackServer && server.name == name;
        service::setAppInfo(info);
        auto& settings = service::EsiSettings::getInstance();
        settings.set("server", name);
        settings.set("loginMode", static_cast<int>(callbackServer ? service::EsiLoginMethod::SERVER
                                                                  : service::EsiLoginMethod::MANUAL));
        service::Esi::resetForTests();
    }

    TlsIdentity tls;
    std::unique_ptr<SsoStub> stub;
    service::AppInfo info;

private:
    int access_;
    service::AppInfo previousInfo_;
    nlohmann::json previousServer_;
    nlohmann::json previousLoginMode_;
};

}  // namespace altrix::test
