/*
 * Checks Fernet against a fixed key, time and IV, then with fresh keys, and the digest helpers
 * against known values. A refused token gives an empty result, while a bad key throws from the
 * constructor.
 */
#include "utils/fernet.h"

#include <gtest/gtest.h>

using namespace altrix;

namespace {

// The published Fernet specification's test vector (generate.json / verify.json).
constexpr const char* kSecret = "cw_1w061TsT-eiPC2bQ8o_wHnMSafEefCuKzHvmH0y1=";
constexpr const char* kToken =
    "gAAAAAAdwJ6wAAECAwQFBgcICQoLDA0ODy021cpGVWKZ_eEwCGM4BLLF_5CV9dOPmrhuVUPgJobwOz7JcbmrR64jVmpU4IwqDA==";
constexpr std::uint64_t kNow = 499162800;  // 1985-10-26T01:20:00-07:00

TEST(Fernet, GeneratesTheSpecificationToken) {
    Bytes iv(16);
    for (int i = 0; i < 16; ++i) iv[i] = static_cast<std::uint8_t>(i);
    EXPECT_EQ(Fernet(kSecret).encryptAt("hello", kNow, iv), kToken);
}

// The token is stamped 1985, so this holds only while decrypt sets no age limit.
TEST(Fernet, VerifiesTheSpecificationToken) { EXPECT_EQ(Fernet(kSecret).decrypt(kToken), "hello"); }

TEST(Fernet, RoundTripsWithAFreshKey) {
    Fernet f(Fernet::generateKey());
    // Lengths 0, 1, 16 and 1000: a text of exactly one AES block still gains a whole block of
    // padding.
    for (const std::string& text : std::vector<std::string>{"", "a", "exactly sixteen!", std::string(1000, 'x')})
        EXPECT_EQ(f.decrypt(f.encrypt(text)), text);
}

TEST(Fernet, RefusesTamperedOrForeignTokens) {
    Fernet f(kSecret);
    std::string tampered = kToken;
    // Swaps in a different character that is still valid base64, so the signature has to catch it.
    tampered[20] = tampered[20] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(f.decrypt(tampered));
    EXPECT_FALSE(Fernet(Fernet::generateKey()).decrypt(kToken));
    EXPECT_FALSE(f.decrypt("not a token"));
    EXPECT_FALSE(f.decrypt(""));
}

TEST(Fernet, RefusesBadKeys) {
    EXPECT_THROW(Fernet("short"), FernetError);
    // The length is right, so the characters alone must be refused.
    EXPECT_THROW(Fernet(std::string(44, '*')), FernetError);
    EXPECT_EQ(Fernet::generateKey().size(), 44u);
}

TEST(Digests, KnownValues) {
    EXPECT_EQ(sha3_256Hex(""), "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
