#include "Platform/Contacts.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"

namespace tarnwick::platform {

namespace {

bool hasKey(const std::vector<ContactKey>& keys, ContactKey key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::string digitsOf(std::string_view number) {
    std::string digits;
    for (char c : number)
        if (c >= '0' && c <= '9') digits += c;
    if (digits.starts_with("00")) digits.erase(0, 2);
    if (digits.size() == 11 && digits[0] == '1') digits.erase(0, 1);
    return digits;
}

std::vector<std::string> foldedWords(std::string_view text) {
    return text::splitOnWhitespaceAndNewlines(
        text::folding(text, text::caseInsensitive | text::diacriticInsensitive | text::widthInsensitive));
}

}

ContactRecord keepingKeys(ContactRecord record, const std::vector<ContactKey>& keys) {
    if (!hasKey(keys, ContactKey::fullName)) record.fullName.clear();
    if (!hasKey(keys, ContactKey::nickname)) record.nickname.clear();
    if (!hasKey(keys, ContactKey::organizationName)) record.organizationName.clear();
    if (!hasKey(keys, ContactKey::phoneNumbers)) record.phoneNumbers.clear();
    if (!hasKey(keys, ContactKey::emailAddresses)) record.emailAddresses.clear();
    if (!hasKey(keys, ContactKey::thumbnailImageData)) record.thumbnailImageData.reset();
    return record;
}

bool contactMatches(const ContactRecord& record, const ContactPredicate& predicate) {
    switch (predicate.kind) {
    case ContactPredicate::Kind::phoneNumber: {
        const std::string wanted = digitsOf(predicate.value);
        if (wanted.size() < 7) return false;
        return std::any_of(record.phoneNumbers.begin(), record.phoneNumbers.end(),
                           [&](const std::string& n) { return digitsOf(n) == wanted; });
    }
    case ContactPredicate::Kind::emailAddress: {
        const std::string wanted = text::lowercased(text::trimmingWhitespaceAndNewlines(predicate.value));
        return !wanted.empty() &&
               std::any_of(record.emailAddresses.begin(), record.emailAddresses.end(), [&](const std::string& a) {
                   return text::lowercased(text::trimmingWhitespaceAndNewlines(a)) == wanted;
               });
    }
    case ContactPredicate::Kind::name: {
        const auto wanted = foldedWords(predicate.value);
        if (wanted.empty()) return false;
        std::vector<std::string> words;
        for (const std::string* field : { &record.fullName, &record.nickname, &record.organizationName })
            for (auto& w : foldedWords(*field)) words.push_back(std::move(w));
        return std::all_of(wanted.begin(), wanted.end(), [&](const std::string& w) {
            return std::any_of(words.begin(), words.end(), [&](const std::string& x) { return x.starts_with(w); });
        });
    }
    }
    return false;
}

}
