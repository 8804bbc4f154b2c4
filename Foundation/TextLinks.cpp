// Link detection in free text (event notes, locations): a scanner of our own, in reading order.
#include <cctype>
#include <string>

#include "Foundation/Text.hpp"
#include "Foundation/Url.hpp"

namespace tarnwick::text {

namespace {

// The cast is needed because std::isalpha is undefined for negative values, which non-ASCII UTF-8
// bytes have where char is signed.
bool isAlpha(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isAlnum(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }
bool isHostChar(char c) { return isAlnum(c) || c == '-'; }

// A link never starts inside a word, an address or another link.
bool continuesWord(char c) { return isAlnum(c) || std::string_view("._-+@%/&=?#~").find(c) != std::string_view::npos; }

// Where the run of characters a link may hold ends.
std::size_t runEnd(std::string_view s, std::size_t from) {
    std::size_t i = from;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // Control characters and the space end the run. UTF-8 bytes of non-ASCII characters are
        // all above 0x7F, so such text stays inside a link.
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '`') break;
        // U+00A0 (no-break space) ends a link as a space does.
        if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xA0) break;
        ++i;
    }
    return i;
}

// Drops closing punctuation, and closing brackets that close nothing opened inside the link.
std::size_t trimmedEnd(std::string_view s, std::size_t begin, std::size_t end) {
    for (;;) {
        if (end <= begin) return end;
        const char c = s[end - 1];
        if (std::string_view(".,;:!?'*").find(c) != std::string_view::npos) {
            --end;
            continue;
        }
        // A closing bracket goes only while the link holds more of its kind closing than opening.
        // For "x_(y))" the depth is -1, so the last ")" is dropped; then "x_(y)" balances at 0 and
        // stays.
        const char open = c == ')' ? '(' : c == ']' ? '[' : c == '}' ? '{' : 0;
        if (open) {
            const auto part = s.substr(begin, end - begin);
            long depth = 0;
            for (char ch : part) depth += ch == open ? 1 : ch == c ? -1 : 0;
            if (depth < 0) {
                --end;
                continue;
            }
        }
        return end;
    }
}

// A host of dot-separated labels ending in a top-level name of letters; its length, or 0.
std::size_t hostLength(std::string_view s, std::size_t from) {
    std::size_t i = from;
    std::size_t labels = 0;
    std::size_t lastLabelStart = from;
    while (i < s.size() && isHostChar(s[i])) {
        lastLabelStart = i;
        while (i < s.size() && isHostChar(s[i])) ++i;
        ++labels;
        // A dot is consumed only when another label follows, so "a.bc." gives length 4 and leaves
        // the full stop outside.
        if (i + 1 < s.size() && s[i] == '.' && isHostChar(s[i + 1])) ++i;
        else break;
    }
    if (labels < 2) return 0;
    std::size_t letters = 0;
    for (std::size_t k = lastLabelStart; k < i; ++k) {
        if (!isAlpha(s[k])) return 0;
        ++letters;
    }
    return letters >= 2 ? i - from : 0;
}

// Length of the scheme name without its ":", or 0. Ordinary words before a colon count too
// ("note:" gives 4), so the caller has to check what follows.
std::size_t schemeLength(std::string_view s, std::size_t from) {
    if (from >= s.size() || !isAlpha(s[from])) return 0;
    std::size_t i = from + 1;
    while (i < s.size() && (isAlnum(s[i]) || s[i] == '+' || s[i] == '-' || s[i] == '.')) ++i;
    return i < s.size() && s[i] == ':' ? i - from : 0;
}

std::size_t mailAddressLength(std::string_view s, std::size_t from) {
    std::size_t i = from;
    while (i < s.size() && (isAlnum(s[i]) || std::string_view("._%+-").find(s[i]) != std::string_view::npos)) ++i;
    if (i == from || i >= s.size() || s[i] != '@') return 0;
    const std::size_t host = hostLength(s, i + 1);
    return host ? i + 1 + host - from : 0;
}

std::optional<Url> makeUrl(const std::string& text) {
    if (auto url = Url::parse(text)) return url;
    // Characters a URL cannot hold as written (non-ASCII text, spaces after a bad copy) are escaped.
    return Url::parse(Url::percentEncode(text, ":/?#@!$&'()*+,;=%"));
}

}

std::vector<Url> detectLinks(std::string_view s) {
    std::vector<Url> links;
    std::size_t i = 0;
    while (i < s.size()) {
        if (i > 0 && continuesWord(s[i - 1])) {
            ++i;
            continue;
        }
        std::string text;
        std::size_t end = 0;
        if (const std::size_t scheme = schemeLength(s, i)) {
            const std::string name = folding(s.substr(i, scheme), caseInsensitive);
            // The colon is known to exist, so `rest` is at most s.size() and the substr below
            // cannot throw.
            const std::size_t rest = i + scheme + 1;
            if (s.substr(rest, 2) == "//") {
                end = trimmedEnd(s, i, runEnd(s, rest));
                // With nothing left after "//" once the punctuation is trimmed, there is no link.
                if (end <= rest + 2) end = 0;
            } else if (name == "mailto") {
                const std::size_t mail = mailAddressLength(s, rest);
                end = mail ? rest + mail : 0;
            }
            if (end) text = std::string(s.substr(i, end - i));
        }
        if (!end && (s.size() - i >= 4) && folding(s.substr(i, 4), caseInsensitive) == "www.") {
            if (hostLength(s, i)) {
                end = trimmedEnd(s, i, runEnd(s, i));
                // Without a scheme in the text one is put in front, so the URL is longer than the
                // characters it covers; `end` still counts in `s`.
                text = "http://" + std::string(s.substr(i, end - i));
            }
        }
        if (!end) {
            if (const std::size_t mail = mailAddressLength(s, i)) {
                end = i + mail;
                text = "mailto:" + std::string(s.substr(i, mail));
            }
        }
        if (!end) {
            const std::size_t host = hostLength(s, i);
            // A bare host needs a "/" after it. Otherwise a missing space between sentences, as in
            // "end.Next", would read as a host.
            if (host && i + host < s.size() && s[i + host] == '/') {
                end = trimmedEnd(s, i, runEnd(s, i));
                text = "http://" + std::string(s.substr(i, end - i));
            }
        }
        if (!end) {
            ++i;
            continue;
        }
        // The scan moves past the match even when no URL comes of it, so its inside is not
        // searched again.
        if (auto url = makeUrl(text)) links.push_back(std::move(*url));
        i = end;
    }
    return links;
}

}
