#include "Tarnwick/SystemServices/AccessoryConnectionService.hpp"

#include "Foundation/Text.hpp"

namespace tarnwick {

namespace {
std::string comparable(std::string_view name) {
    std::string text = text::folding(name, text::diacriticInsensitive | text::widthInsensitive);
    for (std::size_t at = text.find("\u2019"); at != std::string::npos; at = text.find("\u2019", at))
        text.replace(at, 3, "'");
    return text::trimmingWhitespace(text::folding(text, text::caseInsensitive));
}
}

bool AccessoryConnectionService::namesMatch(std::string_view a, std::string_view b) {
    return comparable(a) == comparable(b);
}

}
