#pragma once
#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>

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

// A run of text in the environment's font, foreground style, line limit and truncation. Only a string literal is
// a localization key; a string made at run time (a model's title, a file name) shows as it is.
class Text : public View {
public:
    template <std::size_t N> Text(const char (&key)[N]) : Text(LocalizedKey {}, std::string(key)) {}
    explicit Text(std::string text);
    // A template so that a `const char*` goes to the std::string form rather than being ambiguous.
    template <std::same_as<std::string_view> S> explicit Text(S text) : Text(std::string(text)) {}
    // A literal shown as it is.
    Text(Verbatim, std::string text) : Text(std::move(text)) {}

private:
    struct LocalizedKey {};
    Text(LocalizedKey, std::string key);
};

}
