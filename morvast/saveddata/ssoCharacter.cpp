/*
 * Stores sign-on characters with encrypted tokens, and user accounts with salted password hashes.
 * The token members hold cipher text: setters and the plain-text constructor encrypt on the way
 * in, getters decrypt on each read, and the flush writes the members as they are. All of this goes
 * through one process-wide cipher, which must be set with `setTokenCipher` before a non-empty
 * token can be stored. Both record types write themselves in `flushTo` and skip deletion while
 * they have no ID.
 */
#include "morvast/saveddata/ssoCharacter.h"

#include "morvast/db/saveddata/queries.h"
#include "morvast/db/savedRow.h"
#include "utils/fernet.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <spdlog/fmt/fmt.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>

namespace morvast {
namespace {

// Guards the shared pointer below, not the cipher's own work. `tokenCipher` returns its own
// reference, so a cipher in use outlives a replacement made on another thread.
std::mutex cipherMutex;
std::shared_ptr<const altrix::Fernet> theCipher;

std::shared_ptr<const altrix::Fernet> requireCipher() {
    auto cipher = SsoCharacter::tokenCipher();
    if (!cipher) throw std::logic_error("no token cipher: sign-on tokens are never kept in the clear");
    return cipher;
}

// An empty token stays empty and needs no cipher; any other token throws when none is set.
std::string encrypt(const std::string& plain) { return plain.empty() ? std::string() : requireCipher()->encrypt(plain); }

// Unlike encrypting, reading without a cipher does not throw: the caller gets none, the same as
// for an empty token.
std::optional<std::string> decrypt(const std::string& token) {
    if (token.empty()) return std::nullopt;
    auto cipher = SsoCharacter::tokenCipher();
    if (!cipher) return std::nullopt;
    return cipher->decrypt(token);
}

// A saved timestamp `seconds` from now, in local time.
std::string timestampIn(long long seconds) {
    auto when = std::chrono::system_clock::now() + std::chrono::seconds(seconds);
    auto t = std::chrono::system_clock::to_time_t(when);
    // The remainder keeps the part below one second: 5234567 microseconds since the epoch give
    // 234567, printed as six digits.
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(when.time_since_epoch()).count() % 1000000;
    std::tm local{};
    localtime_r(&t, &local);
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%06lld", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<long long>(micros));
    return text;
}

}  // namespace

void SsoCharacter::setTokenCipher(std::shared_ptr<const altrix::Fernet> cipher) {
    std::lock_guard lock(cipherMutex);
    theCipher = std::move(cipher);
}

std::shared_ptr<const altrix::Fernet> SsoCharacter::tokenCipher() {
    std::lock_guard lock(cipherMutex);
    return theCipher;
}

// Takes plain tokens and encrypts them, so it throws `std::logic_error` for a non-empty token when
// no cipher is set.
SsoCharacter::SsoCharacter(int characterID_, std::string characterName_, std::string client_, std::string server_,
                           const std::string& accessToken, const std::string& refreshToken)
    : client(std::move(client_)),
      characterID(characterID_),
      characterName(std::move(characterName_)),
      server(std::move(server_)),
      accessToken_(encrypt(accessToken)),
      refreshToken_(encrypt(refreshToken)) {}

// Takes tokens that are already encrypted, as they are kept in the row. Passing them through the
// other constructor would encrypt them twice.
SsoCharacter::SsoCharacter(int characterID_, std::string characterName_, std::string client_, std::string server_,
                           StoredTokens stored)
    : client(std::move(client_)),
      characterID(characterID_),
      characterName(std::move(characterName_)),
      server(std::move(server_)),
      accessToken_(std::move(stored.accessToken)),
      refreshToken_(std::move(stored.refreshToken)) {}

void SsoCharacter::setAccessToken(const std::string& plain) { accessToken_ = encrypt(plain); }
void SsoCharacter::setRefreshToken(const std::string& plain) { refreshToken_ = encrypt(plain); }
std::optional<std::string> SsoCharacter::accessToken() const { return decrypt(accessToken_); }
std::optional<std::string> SsoCharacter::refreshToken() const { return decrypt(refreshToken_); }
void SsoCharacter::setExpiresIn(long long seconds) { accessTokenExpires = timestampIn(seconds); }

std::string SsoCharacter::characterDisplay() const { return fmt::format("{} [{}]", characterName, server); }

bool SsoCharacter::is_token_expired() const {
    if (!accessTokenExpires || accessTokenExpires->empty()) return true;
    // A token that is empty or yields nothing on decryption counts as expired whatever its
    // timestamp says.
    if (!accessToken()) return true;
    // Saved timestamps have one fixed-width form, so they compare as text.
    return db::timestampNow() >= *accessTokenExpires;
}

std::string SsoCharacter::repr() const {
    return fmt::format("SsoCharacter(ID={}, name={}, client={}) at {}", ID ? std::to_string(*ID) : "None",
                       characterName, client, static_cast<const void*>(this));
}

void SsoCharacter::flushTo(SQLite::Database& db) {
    // The expiry column is required; a record without one yet is stored as already expired.
    const std::string expires = accessTokenExpires.value_or(std::string());
    const std::vector<db::SqlValue> values{client, static_cast<std::int64_t>(characterID), characterName, server,
                                           refreshToken_, accessToken_, expires};
    static constexpr db::Column columns[] = {"client", "characterID", "characterName", "server",
                                             "refreshToken", "accessToken", "accessTokenExpires"};
    // Must come before the links, which bind `*ID`; a new record has no ID until its row is
    // written.
    db::writeStampedRow(db, "ssoCharacter", columns, values, {ID, created, modified, *this});
    if (auto self = weak_from_this().lock()) db::rememberStored(self);
    // A pair that is already linked is skipped, so flushing the same record again does not fail on
    // its links.
    SQLite::Statement link(db, "INSERT OR IGNORE INTO ssoCharacterMap (characterID, ssoCharacterID) VALUES (?, ?)");
    for (int character : characterIDs) {
        // SQLite refuses to bind to a statement that has been stepped and not reset, and this one
        // is reused for each character.
        link.reset();
        link.bind(1, character);
        link.bind(2, *ID);
        link.exec();
    }
}

void SsoCharacter::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    // The links go first, so no link is left pointing at a row that has already been removed.
    for (const char* sql : {"DELETE FROM ssoCharacterMap WHERE ssoCharacterID = ?", "DELETE FROM ssoCharacter WHERE ID = ?"}) {
        SQLite::Statement q(db, sql);
        q.bind(1, *ID);
        q.exec();
    }
}

// ---------------------------------------------------------------- users

User::User(std::string username_, const std::string& plain, bool admin_) : username(std::move(username_)), admin(admin_) {
    // With an empty password the field is left unset, and `flushTo` refuses the user until
    // `encodeAndSetPassword` has been called.
    if (!plain.empty()) encodeAndSetPassword(plain);
}

// The stored form is 64 hex digits of the hash followed by the 32 salt letters, 96 characters in
// all. `isPasswordValid` and `flushTo` both rely on that length.
void User::encodeAndSetPassword(const std::string& plain) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string salt;
    for (auto byte : altrix::secureRandomBytes(32)) salt += kLetters[byte % 52];
    password = altrix::sha256Hex(plain + salt) + salt;
}

bool User::isPasswordValid(const std::string& plain) const {
    // Checked first because `substr(64)` throws on a string shorter than 64 characters; a password
    // field that was never set thus fails validation quietly.
    if (password.size() != 96) return false;
    const std::string salt = password.substr(64);
    // Hashes the candidate with the salt cut from the stored value and rebuilds the whole string,
    // so the comparison covers digest and salt together.
    return altrix::sha256Hex(plain + salt) + salt == password;
}

void User::flushTo(SQLite::Database& db) {
    if (password.size() != 96) throw std::invalid_argument("the stored password is not a valid value for password");
    // A user with an ID replaces its own row under the same ID; one without lets the database
    // assign it. The fourth parameter exists only in the first form, hence the condition on its
    // bind.
    SQLite::Statement q(db, ID ? "INSERT OR REPLACE INTO users (username, password, admin, ID) VALUES (?, ?, ?, ?)"
                               : "INSERT INTO users (username, password, admin) VALUES (?, ?, ?)");
    q.bind(1, username);
    q.bind(2, password);
    q.bind(3, admin ? 1 : 0);
    if (ID) q.bind(4, *ID);
    q.exec();
    // Called before `ID` is assigned, so it sees the value from before this insert, which is none
    // for a new user.
    db::keepUntilCommit(*this, ID);
    ID = static_cast<int>(db.getLastInsertRowid());
    if (auto self = weak_from_this().lock()) db::rememberStored(self);
}

void User::deleteFrom(SQLite::Database& db) {
    if (!ID) return;
    SQLite::Statement q(db, "DELETE FROM users WHERE ID = ?");
    q.bind(1, *ID);
    q.exec();
}

}  // namespace morvast
