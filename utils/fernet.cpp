/*
 * Seals text into Fernet tokens and opens them again, with the base64, digest and random helpers
 * around that. Encrypting joins version, time, IV and AES-CBC cipher text, appends an HMAC over
 * them and encodes the result. Decrypting goes the other way and checks shape and HMAC before it
 * deciphers. A bad key or a failed encryption throws FernetError, while a token that does not pass
 * the checks gives none.
 */
#include "utils/fernet.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <chrono>
#include <memory>

namespace altrix {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::uint8_t kVersion = 0x80;
// Version byte, 8 bytes of time and 16 of IV: 25 bytes before the cipher text.
constexpr std::size_t kHeader = 1 + 8 + 16;
constexpr std::size_t kMac = 32;

std::string digestHex(const EVP_MD* md, const std::string& data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(data.data(), data.size(), out, &len, md, nullptr) != 1)
        throw FernetError("digest failed");
    static constexpr char hex[] = "0123456789abcdef";
    std::string text;
    text.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        text.push_back(hex[out[i] >> 4]);
        text.push_back(hex[out[i] & 15]);
    }
    return text;
}

Bytes hmacSha256(const Bytes& key, const std::uint8_t* data, std::size_t size) {
    Bytes mac(kMac);
    unsigned int len = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), data, size, mac.data(), &len))
        throw FernetError("HMAC failed");
    return mac;
}

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

}  // namespace

std::string base64UrlEncode(const Bytes& data) {
    std::string out;
    out.reserve((data.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < data.size(); i += 3) {
        std::uint32_t n = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += kAlphabet[(n >> 6) & 63];
        out += kAlphabet[n & 63];
    }
    // One byte left over gives two letters and "==", two give three letters and "=": the single
    // byte 0xFF becomes "_w==".
    if (std::size_t rest = data.size() - i; rest > 0) {
        std::uint32_t n = data[i] << 16;
        if (rest == 2) n |= data[i + 1] << 8;
        out += kAlphabet[(n >> 18) & 63];
        out += kAlphabet[(n >> 12) & 63];
        out += rest == 2 ? kAlphabet[(n >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<Bytes> base64UrlDecode(const std::string& text) {
    std::string body = text;
    while (!body.empty() && body.back() == '=') body.pop_back();
    // Padding may be missing, but more than two signs are refused. A single letter left over holds
    // 6 bits, too few for a byte, so no encoding ends that way.
    if (body.size() % 4 == 1 || text.size() - body.size() > 2) return std::nullopt;
    Bytes out;
    out.reserve(body.size() * 3 / 4);
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : body) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '-') v = 62;
        else if (c == '_') v = 63;
        else return std::nullopt;
        // Bits already written out stay in acc until they drop off its top; only the lowest `bits`
        // of them count, at most 12. What is short of a byte at the end is dropped: "_w" yields
        // one byte and 4 spare bits.
        acc = (acc << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return out;
}

Bytes secureRandomBytes(std::size_t count) {
    Bytes out(count);
    if (count && RAND_bytes(out.data(), static_cast<int>(count)) != 1)
        throw FernetError("no secure random source");
    return out;
}

std::string sha3_256Hex(const std::string& data) { return digestHex(EVP_sha3_256(), data); }
std::string sha256Hex(const std::string& data) { return digestHex(EVP_sha256(), data); }

Fernet::Fernet(const std::string& key) {
    auto raw = base64UrlDecode(key);
    if (!raw || raw->size() != 32) throw FernetError("Fernet key must be 32 url-safe base64-encoded bytes.");
    // The order of the halves matters: the first 16 bytes sign, the last 16 encrypt.
    signingKey_.assign(raw->begin(), raw->begin() + 16);
    encryptionKey_.assign(raw->begin() + 16, raw->end());
}

std::string Fernet::generateKey() { return base64UrlEncode(secureRandomBytes(32)); }

std::string Fernet::encrypt(const std::string& plaintext) const {
    auto now = std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    return encryptAt(plaintext, static_cast<std::uint64_t>(now), secureRandomBytes(16));
}

// With time and IV given, the token is fixed by its inputs; encrypt supplies the clock and a fresh
// random IV.
std::string Fernet::encryptAt(const std::string& plaintext, std::uint64_t unixTime, const Bytes& iv) const {
    if (iv.size() != 16) throw FernetError("IV must be 16 bytes");
    Bytes token;
    token.reserve(kHeader + plaintext.size() + 16 + kMac);
    token.push_back(kVersion);
    for (int shift = 56; shift >= 0; shift -= 8) token.push_back(static_cast<std::uint8_t>(unixTime >> shift));
    token.insert(token.end(), iv.begin(), iv.end());

    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, encryptionKey_.data(), iv.data()) != 1)
        throw FernetError("cipher set-up failed");
    // Padding adds 1 to 16 bytes, a whole block when the text already fills its blocks: 16 bytes
    // of text become 32.
    Bytes cipherText(plaintext.size() + 16);
    int len = 0, total = 0;
    if (EVP_EncryptUpdate(ctx.get(), cipherText.data(), &len,
                          reinterpret_cast<const unsigned char*>(plaintext.data()),
                          static_cast<int>(plaintext.size())) != 1)
        throw FernetError("encryption failed");
    total = len;
    if (EVP_EncryptFinal_ex(ctx.get(), cipherText.data() + total, &len) != 1) throw FernetError("encryption failed");
    total += len;
    token.insert(token.end(), cipherText.begin(), cipherText.begin() + total);

    // The HMAC covers version, time and IV too, so it is computed once the cipher text is in
    // place.
    Bytes mac = hmacSha256(signingKey_, token.data(), token.size());
    token.insert(token.end(), mac.begin(), mac.end());
    return base64UrlEncode(token);
}

// Judges the form only, without a key. The shortest token is 25 + 16 + 32 = 73 bytes, since even
// empty text takes one padded block. The size test comes first, so the subtraction below it cannot
// wrap.
bool Fernet::isTokenShaped(const std::string& text) {
    auto raw = base64UrlDecode(text);
    return raw && raw->size() >= kHeader + 16 + kMac && (*raw)[0] == kVersion &&
           (raw->size() - kMac - kHeader) % 16 == 0;
}

std::optional<std::string> Fernet::decrypt(const std::string& token) const {
    if (!isTokenShaped(token)) return std::nullopt;
    // isTokenShaped has decoded this same text, so raw holds a value here.
    auto raw = base64UrlDecode(token);
    std::size_t signedSize = raw->size() - kMac;
    Bytes mac = hmacSha256(signingKey_, raw->data(), signedSize);
    // Compared in constant time, so the timing does not tell how many leading bytes matched.
    if (CRYPTO_memcmp(mac.data(), raw->data() + signedSize, kMac) != 0) return std::nullopt;

    CipherCtx ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
    // The IV starts after the version byte and the 8 time bytes. The time is not compared with the
    // clock, so age alone refuses no token.
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr, encryptionKey_.data(), raw->data() + 9) != 1)
        return std::nullopt;
    std::string plain(signedSize - kHeader, '\0');
    int len = 0, total = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &len, raw->data() + kHeader,
                          static_cast<int>(signedSize - kHeader)) != 1)
        return std::nullopt;
    total = len;
    if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + total, &len) != 1)
        return std::nullopt;
    // The buffer was made as long as the cipher text; this cuts off the 1 to 16 bytes that were
    // padding.
    plain.resize(static_cast<std::size_t>(total + len));
    return plain;
}

}  // namespace altrix
