#pragma once
// Fernet tokens (AES-128-CBC with HMAC-SHA256, URL-safe Base64), as published in the
// Fernet specification, and the digests and random bytes the program needs.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace altrix {

using Bytes = std::vector<std::uint8_t>;

std::string base64UrlEncode(const Bytes& data);
// Decodes URL-safe Base64 (padding optional); nullopt for anything else.
std::optional<Bytes> base64UrlDecode(const std::string& text);

Bytes secureRandomBytes(std::size_t count);
std::string sha3_256Hex(const std::string& data);
std::string sha256Hex(const std::string& data);

struct FernetError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Fernet {
public:
    // `key` is the 44-character URL-safe Base64 form of 32 bytes; throws FernetError otherwise.
    explicit Fernet(const std::string& key);

    static std::string generateKey();

    std::string encrypt(const std::string& plaintext) const;
    // The fixed-input form, for reproducible tokens in tests.
    std::string encryptAt(const std::string& plaintext, std::uint64_t unixTime, const Bytes& iv) const;

    // The plaintext, or nullopt when the token is malformed, forged or keyed otherwise.
    std::optional<std::string> decrypt(const std::string& token) const;
    // Whether the text has the form of a token of any key (version, time, IV, whole blocks, MAC).
    static bool isTokenShaped(const std::string& text);

private:
    Bytes signingKey_;
    Bytes encryptionKey_;
};

}  // namespace altrix
