/*
 * Splits a URL reference into parts with uriparser and joins such parts into text again. Parsing
 * decodes the host, path and query items but leaves user, port and fragment as found; composing
 * therefore encodes the first group, except an IPv6 host, and copies the second verbatim. A URL is
 * changed by parsing it, editing the parts and composing them.
 */
#include "TarnwickKit/KitUrl.hpp"

#include <uriparser/Uri.h>

namespace tarnwick::kit_url {

namespace {
std::string range(const UriTextRangeA& r) {
    if (!r.first || !r.afterLast) return {};
    return std::string(r.first, r.afterLast);
}

bool present(const UriTextRangeA& r) { return r.first != nullptr; }

std::string percentDecoded(std::string s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        // A "%" without two hex digits after it is kept as it stands: "%41" becomes "A", "%4"
        // stays "%4". A "+" is not read as a space.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += char(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Everything but the unreserved characters, plus those of `alsoAllowed`.
std::string percentEncoded(std::string_view s, std::string_view alsoAllowed) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : s) {
        // The table lookups need an unsigned value: byte 0xC3 gives the digits 12 and 3, so "%C3",
        // whereas a negative char would index outside the table.
        const auto u = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~';
        if (unreserved || alsoAllowed.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += digits[u >> 4];
            out += digits[u & 15];
        }
    }
    return out;
}
}

std::optional<Components> parse(std::string_view text) {
    // uriparser's ranges point into this copy, which also supplies the terminating zero, so it
    // must live until the last range is read.
    const std::string owned(text);
    UriUriA uri;
    const char* errorPos = nullptr;
    if (uriParseSingleUriA(&uri, owned.c_str(), &errorPos) != URI_SUCCESS) return std::nullopt;
    Components c;
    if (present(uri.scheme)) c.scheme = range(uri.scheme);
    if (present(uri.userInfo)) c.user = range(uri.userInfo);
    if (present(uri.hostText)) {
        c.host = percentDecoded(range(uri.hostText));
        c.hostIsIPv6 = uri.hostData.ip6 != nullptr;
    }
    if (present(uri.portText)) c.port = range(uri.portText);
    std::string path;
    if (uri.absolutePath || (c.host && uri.pathHead)) path = "/";
    bool first = true;
    for (const UriPathSegmentA* seg = uri.pathHead; seg; seg = seg->next) {
        if (!first) path += '/';
        path += range(seg->text);
        first = false;
    }
    c.path = percentDecoded(path);
    if (present(uri.query)) {
        std::vector<QueryItem> items;
        const std::string query = range(uri.query);
        std::size_t start = 0;
        // The "<=" lets an empty query, or the end after a trailing "&", still give an item with
        // an empty name: "a&" makes two items.
        while (start <= query.size()) {
            const std::size_t amp = query.find('&', start);
            const std::string item = query.substr(start, (amp == std::string::npos ? query.size() : amp) - start);
            // Splitting comes before decoding, so an encoded "&" or "=" stays inside its item. The
            // first "=" separates: "a=b=c" has the value "b=c", "a=" an empty value and "a" none,
            // a difference compose keeps.
            const std::size_t eq = item.find('=');
            if (eq == std::string::npos) items.emplace_back(percentDecoded(item), std::nullopt);
            else items.emplace_back(percentDecoded(item.substr(0, eq)), percentDecoded(item.substr(eq + 1)));
            if (amp == std::string::npos) break;
            start = amp + 1;
        }
        c.queryItems = std::move(items);
    }
    if (present(uri.fragment)) c.fragment = range(uri.fragment);
    uriFreeUriMembersA(&uri);
    return c;
}

std::string compose(const Components& c) {
    std::string out;
    if (c.scheme) out += *c.scheme + ":";
    if (c.host) {
        out += "//";
        if (c.user) out += *c.user + "@";
        out += c.hostIsIPv6 ? "[" + *c.host + "]" : percentEncoded(*c.host, "!$&'()*+,;=");
        if (c.port) out += ":" + *c.port;
    }
    out += percentEncoded(c.path, "/!$&'()*+,;=:@");
    if (c.queryItems) {
        out += '?';
        bool first = true;
        for (const auto& [name, value] : *c.queryItems) {
            if (!first) out += '&';
            first = false;
            // Nothing beyond the unreserved characters stays literal, so "&" or "=" inside a name
            // or value cannot pass for a separator: "a&b" is written "a%26b".
            out += percentEncoded(name, "");
            if (value) out += "=" + percentEncoded(*value, "");
        }
    }
    if (c.fragment) out += "#" + *c.fragment;
    return out;
}

std::optional<std::string> host(std::string_view text) {
    auto c = parse(text);
    if (!c) return std::nullopt;
    return c->host;
}

}
