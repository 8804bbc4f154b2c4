/*
 * Derives display, search and identity text from vault records and turns the whole snapshot to and
 * from JSON bytes. The item methods work on the stored fields at each call and cache nothing, so
 * an edit shows at once. The review errors get their text and error code here too.
 */
#include "Tarnwick/Passwords/VaultRecords.hpp"

#include "Foundation/JsonWriter.hpp"
#include "Foundation/Text.hpp"

namespace tarnwick {

std::optional<std::string> VaultItem::accountName() const {
    // An empty user name counts as absent, so the code's account can still stand in for it.
    if (username && !username->empty()) return username;
    if (totp && totp->account && !totp->account->empty()) return totp->account;
    return std::nullopt;
}

std::optional<std::string> VaultItem::primaryHost() const {
    for (const auto& text : urls) {
        auto url = Url::parse(text);
        if (!url) continue;
        auto host = url->host();
        // A website without a host is passed over, so a later one can still give the answer;
        // primaryURL would stop at the earlier one.
        if (!host || host->empty()) continue;
        if (host->starts_with("www.")) return host->substr(4);
        return host;
    }
    return std::nullopt;
}

std::optional<Url> VaultItem::primaryURL() const {
    for (const auto& text : urls)
        if (auto url = Url::parse(text)) return url;
    return std::nullopt;
}

std::string VaultItem::searchText() const {
    // Password and notes are left out, so a search can't reveal what they hold. Absent fields add
    // just a space.
    std::vector<std::string> parts { title, subtitle.value_or(""), accountName().value_or(""),
                                     totp ? totp->account.value_or("") : "", totp ? totp->issuer.value_or("") : "" };
    parts.insert(parts.end(), urls.begin(), urls.end());
    parts.insert(parts.end(), tags.begin(), tags.end());
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i) joined += ' ';
        joined += parts[i];
    }
    return text::lowercased(joined);
}

// Standard Base64 has no colon, so the separators stay unambiguous and different exporters,
// accounts or items can't run together into one id.
std::string VaultItem::exchangeID(std::string_view exporterIdentifier, const Bytes& accountID, const Bytes& itemID) {
    return "cxf1:" + base64::encode(bytesOf(exporterIdentifier)) + ":" + base64::encode(accountID) + ":" +
           base64::encode(itemID);
}

void toJson(JsonWriter& w, const VaultImportReview& review) {
    w.beginObject();
    w.member("id", review.id);
    w.key("missingItemIDs").beginArray();
    for (const auto& id : review.missingItemIDs) w.string(id);
    w.endArray();
    w.endObject();
}

void fromJson(const JsonReader& r, VaultImportReview& review) {
    r.requireObject();
    review.id = r.get<Uuid>("id");
    // Cleared first, so ids already in the record don't mix with those read; the set then drops
    // duplicates.
    review.missingItemIDs.clear();
    for (auto& id : r.get<std::vector<std::string>>("missingItemIDs")) review.missingItemIDs.insert(std::move(id));
}

Result<Bytes> VaultSnapshot::encoded() const {
    auto text = encodeJson(*this);
    if (!text) return text.error();
    return bytesOf(*text);
}

Result<VaultSnapshot, DecodingError> VaultSnapshot::decode(const Bytes& data) {
    return decodeJson<VaultSnapshot>(data);
}

std::string description(VaultReviewError error) {
    switch (error) {
    case VaultReviewError::changed: return "The import changed. Open Clean Up Passwords again.";
    case VaultReviewError::emptyImport: return "The latest import was empty. Export all items from Passwords first.";
    }
    return {};
}

Error makeError(VaultReviewError error) {
    // Codes start at 1, since 0 commonly means success: changed gives 1 and emptyImport 2.
    return Error(kVaultReviewErrorDomain, static_cast<long>(error) + 1, description(error));
}

}
