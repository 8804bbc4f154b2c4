#pragma once
#include <string>

#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

struct Verbatim {};
inline constexpr Verbatim verbatim {};

// Looks up the text of a localizable Text; the default shows the key itself.
struct LocalizerKey {
    using Value = std::function<std::string(const std::string&)>;
    static Value defaultValue() { return {}; }
};

// A run of text in the environment's font, foreground style, line limit and truncation.
class Text : public View {
public:
    explicit Text(std::string key);
    Text(Verbatim, std::string text);
    Text(const char* key) : Text(std::string(key)) {}
};

}
