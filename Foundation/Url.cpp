/*
 * Splits, builds, resolves and edits URL texts with uriparser. UrlComponents::parse copies the
 * ranges uriparser finds into strings that stay percent-encoded; the getters decode them on each
 * call and the setters encode plain text into them. To change a URL, its parts are copied, edited,
 * written out by string() and parsed again through url(), so the text and the parts of a Url
 * agree. Resolving and normalizing work on uriparser records, whose result is likewise written as
 * text and parsed.
 */
#include "Foundation/Url.hpp"

#include <algorithm>
#include <charconv>
#include <memory>
#include <system_error>

#include <uriparser/Uri.h>

namespace tarnwick {

namespace {

// A parsed uriparser record, freed with its owner. It points into the parsed text, which must outlive it.
struct ParsedUri {
    UriUriA uri {};
    bool ok { false };
    ParsedUri() = default;
    explicit ParsedUri(const std::string& text) {
        const char* errorPos = nullptr;
        ok = uriParseSingleUriA(&uri, text.c_str(), &errorPos) == URI_SUCCESS;
    }
    ~ParsedUri() { uriFreeUriMembersA(&uri); }
    // A copy would hold the same uriparser allocations and free them a second time.
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;
};

std::optional<std::string> rangeText(const UriTextRangeA& r) {
    if (r.first == nullptr) return std::nullopt;
    return std::string(r.first, std::size_t(r.afterLast - r.first));
}

std::optional<std::string> uriString(const UriUriA& uri) {
    int chars = 0;
    if (uriToStringCharsRequiredA(&uri, &chars) != URI_SUCCESS) return std::nullopt;
    // The required count leaves out the terminating NUL that uriToStringA writes, so the buffer
    // gets one more character and is cut back afterwards.
    std::string out(std::size_t(chars) + 1, '\0');
    if (uriToStringA(out.data(), &uri, chars + 1, nullptr) != URI_SUCCESS) return std::nullopt;
    out.resize(std::size_t(chars));
    return out;
}

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// The characters each part may keep unescaped besides the unreserved ones (RFC 3986 sub-delimiters and the
// part's own extras).
constexpr std::string_view pathAllowed = "!$&'()*+,;=:@/";
// Without ":", because parse() splits the user info at its first colon: a user "a:b" is written as
// "a%3Ab" and reads back whole.
constexpr std::string_view userAllowed = "!$&'()*+,;=";
// The ":" stays so that an IPv6 address such as "::1" reaches string() intact, which then puts the
// brackets round it.
constexpr std::string_view hostAllowed = "!$&'()*+,;=:";
constexpr std::string_view fragmentAllowed = "!$&'()*+,;=:@/?";

std::optional<std::string> decoded(const std::optional<std::string>& s) {
    if (!s) return std::nullopt;
    return Url::percentDecode(*s);
}

}

// Works on bytes, so a UTF-8 "é" (C3 A9) becomes "%C3%A9". A "%" not listed in `allowed` is
// escaped too, so text that is already encoded gets encoded again: "%20" becomes "%2520".
std::string Url::percentEncode(std::string_view text, std::string_view allowed) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (isUnreserved(c) || (c != '\0' && allowed.find(char(c)) != std::string_view::npos)) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string Url::percentEncodeQueryValue(std::string_view value) { return percentEncode(value, {}); }
std::string Url::percentEncodePath(std::string_view path) { return percentEncode(path, pathAllowed); }

// Byte by byte rather than through uriparser's C-string unescaping, which would stop at a NUL in the text.
std::string Url::percentDecode(std::string_view text) {
    const auto hexValue = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text: a final "%4" is copied as it stands. A bad digit
        // leaves `low` at -1 with the same result, so "%zz" stays "%zz".
        const int high = (text[i] == '%' && i + 2 < text.size()) ? hexValue(text[i + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[i + 2]) : -1;
        if (low < 0) {
            out += text[i];
            continue;
        }
        // "%41" gives 4 * 16 + 1 = 65, "A". Decoded output is not scanned again, so "%2541" ends
        // as "%41".
        out += char(high * 16 + low);
        i += 2;
    }
    return out;
}

std::optional<UrlComponents> UrlComponents::parse(std::string_view text) {
    if (text.empty() || text.find('\0') != std::string_view::npos) return std::nullopt;
    // The view may lack the terminating NUL that the C call needs. The copy is declared before the
    // record so that it is destroyed after it.
    const std::string owned(text);
    ParsedUri parsed(owned);
    if (!parsed.ok) return std::nullopt;
    const UriUriA& u = parsed.uri;

    UrlComponents c;
    c.scheme = rangeText(u.scheme);
    if (auto info = rangeText(u.userInfo)) {
        // The first colon divides: "me:a:b" gives user "me" and password "a:b", "me:" an empty
        // password and "me" none.
        const auto colon = info->find(':');
        c.percentEncodedUser = info->substr(0, colon);
        if (colon != std::string::npos) c.percentEncodedPassword = info->substr(colon + 1);
    }
    c.percentEncodedHost = rangeText(u.hostText);
    if (auto port = rangeText(u.portText); port && !port->empty()) {
        int value = 0;
        const auto [end, ec] = std::from_chars(port->data(), port->data() + port->size(), value);
        // 65535 is the highest port taken; 65536, or digits that overflow an int, make the whole
        // text invalid.
        if (ec != std::errc() || end != port->data() + port->size() || value > 65535) return std::nullopt;
        c.port = value;
    }
    // The path is rebuilt from its segments; with a host it always starts with "/".
    std::string path = (u.absolutePath || (c.percentEncodedHost && u.pathHead)) ? "/" : "";
    // Empty segments keep their slash, so "/a//b" (segments "a", "", "b") and a trailing "/" come
    // out as written.
    for (const UriPathSegmentA* s = u.pathHead; s; s = s->next) {
        if (s != u.pathHead) path += '/';
        path += rangeText(s->text).value_or("");
    }
    c.percentEncodedPath = std::move(path);
    c.percentEncodedQuery = rangeText(u.query);
    c.percentEncodedFragment = rangeText(u.fragment);
    return c;
}

std::optional<std::string> UrlComponents::user() const { return decoded(percentEncodedUser); }
std::optional<std::string> UrlComponents::password() const { return decoded(percentEncodedPassword); }
std::optional<std::string> UrlComponents::host() const { return decoded(percentEncodedHost); }
std::string UrlComponents::path() const { return Url::percentDecode(percentEncodedPath); }
std::optional<std::string> UrlComponents::fragment() const { return decoded(percentEncodedFragment); }

std::optional<std::vector<UrlQueryItem>> UrlComponents::queryItems() const {
    if (!percentEncodedQuery) return std::nullopt;
    // Each name and value is decoded from its own bytes of the query, so an escaped NUL stays in it.
    const std::string_view query = *percentEncodedQuery;
    std::vector<UrlQueryItem> items;
    std::size_t start = 0;
    while (start < query.size()) {
        // The split comes before the decoding, so an escaped "&" stays inside its value: "a=1%262"
        // is one item, "a" with "1&2".
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view part = query.substr(start, end - start);
        // The first "=" divides: "k=b=c" has the value "b=c", and "k=" has an empty value.
        const std::size_t equals = part.find('=');
        if (equals != std::string_view::npos)
            items.push_back({ Url::percentDecode(part.substr(0, equals)), Url::percentDecode(part.substr(equals + 1)) });
        else if (!part.empty())  // "a&&b": an empty part is no item
            items.push_back({ Url::percentDecode(part), std::nullopt });
        start = end + 1;
    }
    return items;
}

void UrlComponents::setUser(std::optional<std::string_view> v) {
    percentEncodedUser = v ? std::optional(Url::percentEncode(*v, userAllowed)) : std::nullopt;
}
void UrlComponents::setPassword(std::optional<std::string_view> v) {
    percentEncodedPassword = v ? std::optional(Url::percentEncode(*v, userAllowed)) : std::nullopt;
}
void UrlComponents::setHost(std::optional<std::string_view> v) {
    percentEncodedHost = v ? std::optional(Url::percentEncode(*v, hostAllowed)) : std::nullopt;
}
void UrlComponents::setPath(std::string_view v) { percentEncodedPath = Url::percentEncodePath(v); }
void UrlComponents::setFragment(std::optional<std::string_view> v) {
    percentEncodedFragment = v ? std::optional(Url::percentEncode(*v, fragmentAllowed)) : std::nullopt;
}

void UrlComponents::setQueryItems(const std::optional<std::vector<UrlQueryItem>>& items) {
    if (!items) {
        // None drops the query, while an empty list leaves an empty one that string() writes as a
        // bare "?".
        percentEncodedQuery.reset();
        return;
    }
    std::string query;
    for (std::size_t i = 0; i < items->size(); ++i) {
        const UrlQueryItem& item = (*items)[i];
        if (i > 0) query += '&';
        query += Url::percentEncodeQueryValue(item.name);
        if (item.value) query += "=" + Url::percentEncodeQueryValue(*item.value);
    }
    percentEncodedQuery = std::move(query);
}

std::optional<std::string> UrlComponents::string() const {
    const bool hasAuthority = percentEncodedHost || percentEncodedUser || percentEncodedPassword || port;
    // Host "h" with path "a/b" would read back as host "ha", and "//a/b" without a host would read
    // back as host "a", so both are refused.
    if (hasAuthority && !percentEncodedPath.empty() && percentEncodedPath.front() != '/') return std::nullopt;
    if (!hasAuthority && percentEncodedPath.starts_with("//")) return std::nullopt;
    std::string out;
    if (scheme) out += *scheme + ":";
    if (hasAuthority) {
        out += "//";
        if (percentEncodedUser || percentEncodedPassword) {
            out += percentEncodedUser.value_or("");
            if (percentEncodedPassword) out += ":" + *percentEncodedPassword;
            out += "@";
        }
        const std::string host = percentEncodedHost.value_or("");
        out += host.find(':') != std::string::npos ? "[" + host + "]" : host;
        if (port) out += ":" + std::to_string(*port);
    }
    out += percentEncodedPath;
    if (percentEncodedQuery) out += "?" + *percentEncodedQuery;
    if (percentEncodedFragment) out += "#" + *percentEncodedFragment;
    return out;
}

std::optional<Url> UrlComponents::url() const {
    const auto text = string();
    if (!text) return std::nullopt;
    if (text->empty()) return std::nullopt;
    // Parsing the text again lets uriparser refuse parts that string() does not check, such as a
    // scheme with a space.
    return Url::parse(*text);
}

std::optional<Url> Url::parse(std::string_view text) {
    auto parts = UrlComponents::parse(text);
    if (!parts) return std::nullopt;
    return Url(std::string(text), std::move(*parts));
}

std::optional<Url> Url::parse(std::string_view reference, const Url& base) {
    if (reference.find('\0') != std::string_view::npos) return std::nullopt;
    const std::string referenceText(reference);  // the parsed record points into it
    ParsedUri relative(referenceText);
    ParsedUri absolute(base.m_text);
    if (!relative.ok || !absolute.ok || !base.scheme()) return std::nullopt;
    // The result may share text ranges with both inputs, so their records and texts must live
    // until uriString() has copied it.
    ParsedUri resolved;
    if (uriAddBaseUriA(&resolved.uri, &relative.uri, &absolute.uri) != URI_SUCCESS) return std::nullopt;
    const auto text = uriString(resolved.uri);
    return text ? parse(*text) : std::nullopt;
}

Url Url::fileUrl(const std::filesystem::path& path, std::optional<bool> isDirectory) {
    std::error_code ec;
    std::filesystem::path absolute = path.is_absolute() ? path : std::filesystem::absolute(path, ec);
    if (ec) absolute = path;
    std::string text = absolute.generic_string();
    if (text.empty()) text = "/";
    const bool directory = isDirectory ? *isDirectory : std::filesystem::is_directory(absolute, ec);
    if (directory && text.back() != '/') text += '/';
    if (!directory && text.size() > 1 && text.back() == '/') text.pop_back();
    UrlComponents c;
    c.scheme = "file";
    c.percentEncodedHost = "";
    c.setPath(text);
    auto url = c.url();
    return url ? *url : Url("file:///", *UrlComponents::parse("file:///"));
}

std::optional<std::string> Url::host() const {
    auto h = m_parts.host();
    if (h && h->empty()) return std::nullopt;
    return h;
}

std::string Url::path() const {
    std::string p = m_parts.path();
    if (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

bool Url::isFileUrl() const {
    if (!m_parts.scheme || m_parts.scheme->size() != 4) return false;
    std::string lower;
    for (char c : *m_parts.scheme) lower += char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower == "file";
}

// Looks at the encoded text because path() drops the trailing slash.
bool Url::hasDirectoryPath() const { return m_parts.percentEncodedPath.ends_with('/'); }

std::filesystem::path Url::filePath() const { return isFileUrl() ? std::filesystem::path(path()) : std::filesystem::path(); }

std::string Url::lastPathComponent() const {
    const std::string p = path();
    if (p == "/") return p;
    const auto slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string Url::pathExtension() const {
    const std::string name = lastPathComponent();
    const auto dot = name.rfind('.');
    // ".profile" and "a." have no extension; "a.tar.gz" has "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size()) return {};
    return name.substr(dot + 1);
}

Url Url::appendingPathComponent(std::string_view component, bool isDirectory) const {
    UrlComponents c = m_parts;
    std::string path = c.percentEncodedPath;
    if (path.empty() || path.back() != '/') path += '/';
    // The same set as pathAllowed but without "/", so "a/b" stays one component, "a%2Fb".
    path += percentEncode(component, "!$&'()*+,;=:@");
    if (isDirectory) path += '/';
    c.percentEncodedPath = std::move(path);
    auto url = c.url();
    return url ? *url : *this;
}

Url Url::standardized() const {
    ParsedUri parsed(m_text);
    if (!parsed.ok || uriNormalizeSyntaxExA(&parsed.uri, URI_NORMALIZE_PATH) != URI_SUCCESS) return *this;
    const auto text = uriString(parsed.uri);
    auto url = text ? parse(*text) : std::nullopt;
    return url ? *url : *this;
}

}
