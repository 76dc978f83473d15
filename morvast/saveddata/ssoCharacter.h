#pragma once
// A game character the user signed on with through the game's single sign-on, with its
// tokens. The tokens are held and stored only encrypted with the installation's token cipher;
// the plain token exists only in what the accessors return.
//
// Also the two records that the saved data keeps without anything in the program writing
// them: `User` (an owner record) and `MiscData` (a named text value).

#include "morvast/db/db.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace altrix { class Fernet; }

namespace morvast {

class SsoCharacter : public db::SavedRecord, public std::enable_shared_from_this<SsoCharacter> {
public:
    // The installation's token cipher (the start-up sets it from the key file); without one,
    // tokens can neither be stored nor read.
    static void setTokenCipher(std::shared_ptr<const altrix::Fernet> cipher);
    static std::shared_ptr<const altrix::Fernet> tokenCipher();

    // `accessToken` and `refreshToken` are plain tokens, encrypted here (empty stays empty).
    SsoCharacter(int characterID, std::string characterName, std::string client, std::string server,
                 const std::string& accessToken = {}, const std::string& refreshToken = {});
    // A stored record: the token columns are taken as stored (encrypted).
    struct StoredTokens {
        std::string accessToken;
        std::string refreshToken;
    };
    SsoCharacter(int characterID, std::string characterName, std::string client, std::string server,
                 StoredTokens stored);

    std::optional<int> ID;
    std::string client;
    int characterID = 0;
    std::string characterName;
    std::string server;
    // When the access token expires, as a saved timestamp in local time; none until the first
    // token arrives.
    std::optional<std::string> accessTokenExpires;
    std::optional<std::string> created;
    std::optional<std::string> modified;
    // Identifiers of the saved characters that link to this one.
    std::vector<int> characterIDs;

    // The encrypted forms, as stored.
    const std::string& encryptedAccessToken() const { return accessToken_; }
    const std::string& encryptedRefreshToken() const { return refreshToken_; }
    // Encrypts and keeps a new token.
    void setAccessToken(const std::string& plain);
    void setRefreshToken(const std::string& plain);
    // The plain tokens; none when the stored form cannot be decrypted with the cipher.
    std::optional<std::string> accessToken() const;
    std::optional<std::string> refreshToken() const;
    // Sets the expiry to now plus `seconds`.
    void setExpiresIn(long long seconds);

    // "Name [Server]".
    std::string characterDisplay() const;
    // True without an expiry, when the current local time is at or after it, or when the
    // stored access token cannot be decrypted.
    bool is_token_expired() const;
    std::string repr() const;

    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;

private:
    std::string accessToken_;
    std::string refreshToken_;
};

class User : public db::SavedRecord, public std::enable_shared_from_this<User> {
public:
    explicit User(std::string username, const std::string& password = {}, bool admin = false);
    std::optional<int> ID;
    std::string username;
    // 64 lower-case hexadecimal digits of SHA-256(password + salt), then the 32-letter salt.
    std::string password;
    bool admin = false;

    void encodeAndSetPassword(const std::string& plain);
    bool isPasswordValid(const std::string& plain) const;

    void flushTo(SQLite::Database& db) override;
    void deleteFrom(SQLite::Database& db) override;
};

struct MiscData {
    std::string fieldName;
    std::optional<std::string> fieldValue;
};

}  // namespace morvast
