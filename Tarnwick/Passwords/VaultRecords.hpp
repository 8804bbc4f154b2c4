#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Foundation/Bytes.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Error.hpp"
#include "Foundation/Json.hpp"
#include "Foundation/JsonEnum.hpp"
#include "Foundation/Result.hpp"
#include "Foundation/Url.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick {

// One-time-code parameters of a vault item.
struct VaultTOTP {
    enum class Algorithm { sha1, sha256, sha512 };

    Bytes secret;  // never shown
    std::int64_t period { 30 };
    std::int64_t digits { 6 };
    Algorithm algorithm { Algorithm::sha1 };
    std::optional<std::string> issuer;
    std::optional<std::string> account;

    bool operator==(const VaultTOTP&) const = default;

    struct Code {
        std::string text;              // exactly the effective digit count, left-padded with "0"
        std::int64_t secondsRemaining;  // 1 to the effective period
        bool operator==(const Code&) const = default;
    };
    // The RFC 6238 code at a time; none before 1970 (no counter exists there) or for an unusable MAC.
    std::optional<Code> code(Date at) const;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("secret", self.secret);
        field("period", self.period);
        field("digits", self.digits);
        field("algorithm", self.algorithm);
        field("issuer", self.issuer);
        field("account", self.account);
    }
};

template <> struct RawCases<VaultTOTP::Algorithm> {
    static constexpr std::string_view typeName = "Algorithm";
    static constexpr std::array values { std::pair { VaultTOTP::Algorithm::sha1, std::string_view("sha1") },
                                         std::pair { VaultTOTP::Algorithm::sha256, std::string_view("sha256") },
                                         std::pair { VaultTOTP::Algorithm::sha512, std::string_view("sha512") } };
};

// Which exporter and which of its accounts an imported item came from.
struct VaultImportOrigin {
    std::string exporterIdentifier;
    Bytes accountID;

    bool operator==(const VaultImportOrigin&) const = default;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("exporterIdentifier", self.exporterIdentifier);
        field("accountID", self.accountID);
    }
};

// One saved entry of the vault.
struct VaultItem {
    enum class Kind { password, wifi, code, passkey, note, card, apiKey, other };

    std::string id;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::vector<std::string> urls;
    std::optional<VaultTOTP> totp;
    std::optional<std::string> notes;
    bool hasPasskey { false };
    bool favorite { false };
    std::optional<Date> created;
    std::optional<Date> modified;
    std::vector<std::string> tags;
    Kind kind { Kind::password };
    std::optional<VaultImportOrigin> importOrigin;

    bool operator==(const VaultItem&) const = default;

    // The user name, else the code's account; none when both are absent or empty.
    std::optional<std::string> accountName() const;
    // The host of the first website that has one, without a leading "www.".
    std::optional<std::string> primaryHost() const;
    // The first website text that parses, whatever its scheme.
    std::optional<Url> primaryURL() const;
    // The lower-cased text the pane's search looks in.
    std::string searchText() const;

    // The id an imported item keeps across imports of the same exported entry.
    static std::string exchangeID(std::string_view exporterIdentifier, const Bytes& accountID, const Bytes& itemID);

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("id", self.id);
        field("title", self.title);
        field("subtitle", self.subtitle);
        field("username", self.username);
        field("password", self.password);
        field("urls", self.urls);
        field("totp", self.totp);
        field("notes", self.notes);
        field("hasPasskey", self.hasPasskey);
        field("favorite", self.favorite);
        field("created", self.created);
        field("modified", self.modified);
        field("tags", self.tags);
        field("kind", self.kind);
        field("importOrigin", self.importOrigin);
    }
};

template <> struct RawCases<VaultItem::Kind> {
    static constexpr std::string_view typeName = "Kind";
    static constexpr std::array values { std::pair { VaultItem::Kind::password, std::string_view("password") },
                                         std::pair { VaultItem::Kind::wifi, std::string_view("wifi") },
                                         std::pair { VaultItem::Kind::code, std::string_view("code") },
                                         std::pair { VaultItem::Kind::passkey, std::string_view("passkey") },
                                         std::pair { VaultItem::Kind::note, std::string_view("note") },
                                         std::pair { VaultItem::Kind::card, std::string_view("card") },
                                         std::pair { VaultItem::Kind::apiKey, std::string_view("apiKey") },
                                         std::pair { VaultItem::Kind::other, std::string_view("other") } };
};

// The older copies an import kept beside its own items.
struct VaultImportReview {
    Uuid id;
    std::set<std::string> missingItemIDs;
};
void toJson(JsonWriter& w, const VaultImportReview& review);
void fromJson(const JsonReader& r, VaultImportReview& review);

// The whole vault, stored as one JSON document.
struct VaultSnapshot {
    std::int64_t version { 1 };
    std::vector<VaultItem> items;
    std::optional<Date> importedAt;
    std::optional<std::string> exporterName;
    std::optional<VaultImportReview> importReview;

    template <class Self, class V> static void jsonFields(Self& self, V& field) {
        field("version", self.version);
        field("items", self.items);
        field("importedAt", self.importedAt);
        field("exporterName", self.exporterName);
        field("importReview", self.importReview);
    }

    Result<Bytes> encoded() const;
    static Result<VaultSnapshot, DecodingError> decode(const Bytes& data);
};

// Why a clean-up of older copies was refused.
enum class VaultReviewError { changed, emptyImport };
std::string description(VaultReviewError error);
inline constexpr const char* kVaultReviewErrorDomain = "tarnwick.vault.review";
Error makeError(VaultReviewError error);

}
