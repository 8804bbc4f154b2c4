#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Bytes.hpp"

// A small reader of address-book cards: vCard 4.0, 3.0 and 2.1, with line unfolding, escapes,
// quoted-printable and base64 values, charset parameters and grouped properties. Outside input: every
// count and length is bounded, nothing is read past the input's end, and a URI photo is never fetched.
namespace tarnwick::vcard {

struct Card {
    // FN, else the N components in their order, joined by spaces.
    std::string formattedName;
    std::string nickname;
    // The first component of ORG.
    std::string organization;
    std::vector<std::string> phoneNumbers;
    std::vector<std::string> emailAddresses;
    // Inline photo data only.
    std::optional<Bytes> photo;
    bool operator==(const Card&) const = default;
};

struct Limits {
    // A logical line (after unfolding) longer than this is left out; the rest of its card reads.
    std::size_t maximumLineLength { std::size_t(1) << 20 };
    std::size_t maximumCards { 10000 };
    std::size_t maximumPropertiesPerCard { 2000 };
    // Numbers and addresses kept per card.
    std::size_t maximumValuesPerCard { 100 };
};

// Every complete card of the input in order; a card without END (or cut by another BEGIN) is skipped.
// Values that are not UTF-8 once their charset is applied, and properties of an unknown charset, are left out.
std::vector<Card> parse(std::string_view input, const Limits& limits = {});
// The cards as vCard 4.0 text, which parse reads back the same.
std::string write(const std::vector<Card>& cards);

}
