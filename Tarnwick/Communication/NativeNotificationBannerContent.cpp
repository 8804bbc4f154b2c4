/*
 * Decides whether the texts read from a banner belong to a notification with a given app name,
 * title and body. matches first ties the banner to the app, then strips the app name and time from
 * the static texts and looks for the body, falling back on the title. Texts are compared in two
 * forms: normalize folds spacing, case and accents, and matchKey further reduces that to letters,
 * marks and digits. Short or generic texts face stricter conditions, as they could fit many
 * banners.
 */
#include "Tarnwick/Communication/NativeNotificationBannerContent.hpp"

#include <algorithm>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "Foundation/Regex.hpp"
#include "Foundation/Text.hpp"

namespace tarnwick {

namespace {

constexpr std::size_t kBannerMinimumKeyLength = 5;
constexpr std::size_t kBannerPrefixKeyLength = 18;

// Compiled once, on first use. The anchors demand that the whole text is a time, so "5m ago" and
// "12 min" match but "in 5 min" does not; the units are lowercase, so the input must be
// normalized.
const Regex& bannerRelativeTimePattern() {
    static const Regex pattern = *Regex::make(
        "^\\d+\\s?(s|m|h|d|sec|secs|min|mins|hr|hrs|second|seconds|minute|minutes|hour|hours|day|days)( ago)?$");
    return pattern;
}

bool bannerContains(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

bool bannerStartsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}

// Entries are compared with normalized text and must be written in that form. The empty string is
// included, so an empty title or body counts as generic.
const std::set<std::string>& NativeNotificationBannerContent::genericBannerTexts() {
    static const std::set<std::string> texts { "", "notification", "notifications", "new notification" };
    return texts;
}

std::string NativeNotificationBannerContent::normalize(std::string_view text) {
    std::string joined;
    for (const auto& piece : text::splitOnWhitespaceAndNewlines(text)) {
        if (!joined.empty()) joined += ' ';
        joined += piece;
    }
    // The fixed locale keeps the result independent of the user's language settings.
    // "Hello\nWörld" becomes "hello world".
    return text::folding(joined, text::caseInsensitive | text::diacriticInsensitive, text::posixLocale);
}

// Drops spaces, punctuation and symbols, so "don't stop!" gives "dontstop". Ill-formed bytes are
// skipped, and a text of punctuation alone gives an empty key.
std::string NativeNotificationBannerContent::matchKey(std::string_view text) {
    std::string key;
    std::int32_t i = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (i < length) {
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), i, length, c);
        if (c < 0) continue;
        const auto mask = U_GET_GC_MASK(c);
        if (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) key.append(text.substr(start, i - start));
    }
    return key;
}

bool NativeNotificationBannerContent::isTimestampText(std::string_view normalized) {
    if (normalized == "now" || normalized == "just now" || normalized == "today" || normalized == "yesterday")
        return true;
    return bannerRelativeTimePattern().isMatchedIn(normalized);
}

// Equal keys match from 5 characters on. A prefix in either direction also counts, which covers
// shortened text, but only if both keys have at least 18: a shown key of 25 matches a body key of
// 40 that starts with it.
bool NativeNotificationBannerContent::keyMatches(std::string_view text, const std::set<std::string>& genericTexts,
                                                 const std::vector<std::string>& keys) {
    const std::string n = normalize(text);
    if (genericTexts.count(n)) return false;
    const std::string k = matchKey(n);
    const std::size_t kLength = text::graphemeCount(k);
    if (kLength < kBannerMinimumKeyLength) return false;
    if (bannerContains(keys, k)) return true;
    if (kLength < kBannerPrefixKeyLength) return false;
    return std::any_of(keys.begin(), keys.end(), [&](const std::string& key) {
        return text::graphemeCount(key) >= kBannerPrefixKeyLength && (bannerStartsWith(k, key) || bannerStartsWith(key, k));
    });
}

// The order is significant, because isProtectedSurface looks for phrases across neighbouring
// texts.
std::vector<std::string> NativeNotificationBannerContent::allTexts() const {
    std::vector<std::string> texts { rootDescription };
    texts.insert(texts.end(), applicationLabels.begin(), applicationLabels.end());
    texts.insert(texts.end(), staticTexts.begin(), staticTexts.end());
    texts.insert(texts.end(), actionLabels.begin(), actionLabels.end());
    return texts;
}

bool NativeNotificationBannerContent::matches(std::string_view appName, std::string_view title, std::string_view body,
                                              bool isFromIPhone) const {
    const auto& generic = genericBannerTexts();
    const std::string appKey = normalize(appName);
    bool identified = false;
    if (!appKey.empty()) {
        std::vector<std::string> labels { normalize(rootDescription) };
        for (const auto& label : applicationLabels) labels.push_back(normalize(label));
        // The name must be followed by the end, a comma or the notification wording, so "mail"
        // fits "mail, new message" but not "mailbox".
        identified = std::any_of(labels.begin(), labels.end(), [&](const std::string& l) {
            return l == appKey || bannerStartsWith(l, appKey + ",") || l == appKey + " notification"
                || bannerStartsWith(l, appKey + " notification,") || l == appKey + " notifications"
                || bannerStartsWith(l, appKey + " notifications,");
        });
    }
    // A notification from an iPhone may go on without a recognised app, but the exact comparisons
    // for short texts below stay closed to it.
    if (!identified && !isFromIPhone) return false;

    std::vector<std::string> texts;
    for (const auto& t : staticTexts)
        if (auto n = normalize(t); !n.empty()) texts.push_back(std::move(n));
    // With the app key "messages", the texts "messages", "anna", "ok", "5m ago" shrink to "anna",
    // "ok". The size checks keep the last remaining text, even if it looks like a name or a time.
    if (texts.size() >= 2 && texts.front() == appKey) texts.erase(texts.begin());
    if (texts.size() >= 2 && isTimestampText(texts.back())) texts.pop_back();

    std::vector<std::string> keys;
    for (const auto& t : texts)
        if (auto k = matchKey(t); !k.empty()) keys.push_back(std::move(k));

    if (keyMatches(body, generic, keys)) return true;

    const std::string b = normalize(body);
    const std::string t = normalize(title);
    // Accepts bodies too short for keyMatches, such as "ok", if the app is identified and the
    // title is either empty or also shown.
    if (identified && !generic.count(b) && bannerContains(texts, b)) {
        if (t.empty() || (!generic.count(t) && bannerContains(texts, t))) return true;
    }
    // The body exists but was not found, so the title counts only if the banner shows nothing
    // else. Otherwise a different message from the same sender would match. With no texts left,
    // all_of is true, but keyMatches then has no keys and returns false.
    if (!b.empty()) {
        const bool onlyTitle = std::all_of(texts.begin(), texts.end(), [&](const std::string& x) { return x == t; });
        return onlyTitle && keyMatches(title, generic, keys);
    }
    if (keyMatches(title, generic, keys)) return true;
    // Reached only without a body: a title too short for a key may still match exactly if the app
    // is identified.
    return identified && !generic.count(t) && bannerContains(texts, t);
}

}
