#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick::platform {

// Credentials another password manager exported, as the vault reads them.
namespace exported {

struct Field {
    std::string value;
    std::optional<std::string> label;
    bool concealed { false };
};

struct BasicAuthentication {
    std::string userName;
    std::string password;
};
struct Passkey {
    std::string userName;
};
struct Totp {
    Bytes secret;
    std::int64_t period { 30 };
    std::int64_t digits { 6 };
    std::string algorithm { "sha1" };
    std::string issuer;
    std::string userName;
};
struct WiFi {
    std::string ssid;
    std::string passphrase;
};
struct CreditCard {
    std::string fullName;
    std::string number;
    std::string expiryDate;
};
struct ApiKey {
    std::string userName;
    std::string key;
};
struct GeneratedPassword {
    std::string password;
};
struct Note {
    std::string content;
};
struct CustomFields {
    std::vector<Field> fields;
};
struct SshKey {
    std::string keyType;
    std::string keyComment;
};
struct Unknown {};

using Credential = std::variant<BasicAuthentication, Passkey, Totp, WiFi, CreditCard, ApiKey, GeneratedPassword, Note,
                                CustomFields, SshKey, Unknown>;

struct Item {
    Bytes id;
    std::string title;
    std::string subtitle;
    bool favorite { false };
    std::optional<Date> created;
    std::optional<Date> lastModified;
    std::vector<std::string> tags;
    // The websites of the item's scope; none without a scope.
    std::optional<std::vector<std::string>> urls;
    std::vector<Credential> credentials;
};

struct Account {
    Bytes id;
    std::vector<Item> items;
};

struct Data {
    std::vector<Account> accounts;
    std::string exporterRelyingPartyIdentifier;
    std::string exporterDisplayName;
};

}

// Answers an import token with the exported data; the answer comes on the main loop.
class CredentialImport {
public:
    virtual ~CredentialImport() = default;
    virtual void importCredentials(const Uuid& token, std::function<void(Result<exported::Data>)> done) = 0;
};

}
