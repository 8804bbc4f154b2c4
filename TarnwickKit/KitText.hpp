#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Unicode helpers the kit's records need beyond Foundation's text helpers.
namespace tarnwick::kit_text {

// The text cut into user-perceived characters (extended grapheme clusters), each as UTF-8.
std::vector<std::string> characters(std::string_view utf8);

// Full Unicode case mapping, independent of the locale.
std::string uppercased(std::string_view utf8);
std::string lowercased(std::string_view utf8);

// Spaces and tabs at both ends.
std::string trimmingSpacesAndTabs(std::string_view utf8);

// Every scalar of the character is a letter (general category L) or a number (general category N).
bool isLetterOrNumber(std::string_view character);
// Every scalar of the text is a numeric character (general category N).
bool isAllNumeric(std::string_view utf8);
// Any scalar is white space or a newline.
bool containsWhitespace(std::string_view utf8);

// Unicode scalars of valid UTF-8 (invalid sequences become U+FFFD) and back.
std::u32string scalars(std::string_view utf8);
std::string utf8(std::u32string_view scalars);

}
