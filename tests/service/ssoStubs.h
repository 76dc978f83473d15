#pragma once
// What the sign-on tests need of cryptography: an RSA key that signs JSON Web Tokens and
// publishes itself as a JSON Web Key, and a self-signed TLS certificate for 127.0.0.1 with
// its key, written as PEM files, so that the stub servers speak HTTPS that the client verifies.

#include "utils/fernet.h"

#include <nlohmann/json.hpp>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace altrix::test {

inline std::string base64UrlNoPad(const std::string& data) {
    std::string text = base64UrlEncode(Bytes(data.begin(), data.end()));
    while (!text.empty() && text.back() == '=') text.pop_back();
    return text;
}

class RsaKey {
public:
    explicit RsaKey(std::string kid = "JWT-Signature-Key") : kid_(std::move(kid)), key_(EVP_RSA_gen(2048)) {
        if (!key_) throw std::runtime_error("RSA key generation failed");
    }
    ~RsaKey() { EVP_PKEY_free(key_); }
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;

    EVP_PKEY* get() const { return key_; }
    const std::string& kid() const { return kid_; }

    // The public half as a JSON Web Key.
    nlohmann::json jwk(const std::string& alg = "RS256") const {
        return {{"alg", alg}, {"kty", "RSA"}, {"use", "sig"}, {"kid", kid_}, {"n", param(OSSL_PKEY_PARAM_RSA_N)},
                {"e", param(OSSL_PKEY_PARAM_RSA_E)}};
    }

    // A token of these claims signed RS256 (or with the header's `alg` said to be another).
    std::string sign(const nlohmann::json& claims, const std::string& alg = "RS256",
                     const std::optional<std::string>& kid = std::nullopt) const {
        nlohmann::json header{{"alg", alg}, {"typ", "JWT"}, {"kid", kid.value_or(kid_)}};
        std::string signedPart = base64UrlNoPad(header.dump()) + "." + base64UrlNoPad(claims.dump());
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        std::size_t length = 0;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key_);
        EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size());
        std::string signature(length, '\0');
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(signedPart.data()), signedPart.size());
        EVP_MD_CTX_free(ctx);
        signature.resize(length);
        return signedPart + "." + base64UrlNoPad(signature);
    }

private:
    std::string param(const char* name) const {
        BIGNUM* value = nullptr;
        EVP_PKEY_get_bn_param(key_, name, &value);
        std::string bytes(static_cast<std::size_t>(BN_num_bytes(value)), '\0');
        BN_bn2bin(value, reinterpret_cast<unsigned char*>(bytes.data()));
        BN_free(value);
        return base64UrlNoPad(bytes);
    }

    std::string kid_;
    EVP_PKEY* key_;
};

// A self-signed certificate for 127.0.0.1 and localhost, written to `folder` as cert.pem and key.pem.
class TlsIdentity {
public:
    explicit TlsIdentity(const std::filesystem::path& folder)
        : certFile(folder / "cert.pem"), keyFile(folder / "key.pem") {
        RsaKey key;
        X509* cert = X509_new();
        X509_set_version(cert, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
        X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
        X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
        X509_set_pubkey(cert, key.get());
        X509_NAME* name = X509_get_subject_name(cert);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
        X509_set_issuer_name(cert, name);
        X509V3_CTX ctx;
        X509V3_set_ctx_nodb(&ctx);
        X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
        for (auto [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
                                  std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
            X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
            X509_add_ext(cert, ext, -1);
            X509_EXTENSION_free(ext);
        }
        X509_sign(cert, key.get(), EVP_sha256());
        FILE* out = std::fopen(certFile.c_str(), "w");
        PEM_write_X509(out, cert);
        std::fclose(out);
        out = std::fopen(keyFile.c_str(), "w");
        PEM_write_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(out);
        X509_free(cert);
    }

    std::filesystem::path certFile;
    std::filesystem::path keyFile;
};

}  // namespace altrix::test
