#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick {

struct UrlQueryItem {
    std::string name;
    std::optional<std::string> value;  // none for an item written without "="
    bool operator==(const UrlQueryItem&) const = default;
};

class Url;

// A URL taken apart. Fields hold the percent-encoded text as written; the setters take plain text and encode
// it. `host` is empty, not absent, for "file:///path".
struct UrlComponents {
    std::optional<std::string> scheme;
    std::optional<std::string> percentEncodedUser;
    std::optional<std::string> percentEncodedPassword;
    std::optional<std::string> percentEncodedHost;  // without the brackets of an IPv6 address
    std::optional<int> port;
    std::string percentEncodedPath;
    std::optional<std::string> percentEncodedQuery;
    std::optional<std::string> percentEncodedFragment;

    // Components of a URL text, not resolved against any base; none when it is not a URL.
    static std::optional<UrlComponents> parse(std::string_view text);

    std::optional<std::string> user() const;
    std::optional<std::string> password() const;
    std::optional<std::string> host() const;
    std::string path() const;
    std::optional<std::string> fragment() const;
    // The query split at "&" and "=", each part percent-decoded ("+" stays "+"); none without a query.
    std::optional<std::vector<UrlQueryItem>> queryItems() const;

    void setUser(std::optional<std::string_view> user);
    void setPassword(std::optional<std::string_view> password);
    void setHost(std::optional<std::string_view> host);
    void setPath(std::string_view path);
    void setFragment(std::optional<std::string_view> fragment);
    // Names and values are encoded with `Url::percentEncodeQueryValue`, so "&", "=", "+" and "#" in them
    // survive the trip; none removes the query.
    void setQueryItems(const std::optional<std::vector<UrlQueryItem>>& items);

    // The URL text these components write, or none when they do not form a URL (a path not starting with
    // "/" after a host, or starting with "//" without one).
    std::optional<std::string> string() const;
    std::optional<Url> url() const;

    bool operator==(const UrlComponents&) const = default;
};

// A parsed URL (RFC 3986, through uriparser). Cheap to copy; equal when their texts are equal.
class Url {
public:
    // None for an empty text or one that is not a URL reference (spaces, bad escapes, bad ports...).
    static std::optional<Url> parse(std::string_view text);
    // The reference resolved against a base URL, as a browser resolves a link in a page.
    static std::optional<Url> parse(std::string_view reference, const Url& base);
    // A file URL for an absolute path (a relative one is taken from the working directory). Folders end in
    // "/": `isDirectory` says so, or when absent the file system is asked.
    static Url fileUrl(const std::filesystem::path& path, std::optional<bool> isDirectory = std::nullopt);

    const std::string& absoluteString() const { return m_text; }
    const UrlComponents& components() const { return m_parts; }

    const std::optional<std::string>& scheme() const { return m_parts.scheme; }
    std::optional<std::string> user() const { return m_parts.user(); }
    std::optional<std::string> password() const { return m_parts.password(); }
    // None when the URL has no host or an empty one.
    std::optional<std::string> host() const;
    std::optional<int> port() const { return m_parts.port; }
    // The percent-decoded path without a trailing "/" (except for the root).
    std::string path() const;
    const std::string& percentEncodedPath() const { return m_parts.percentEncodedPath; }
    // The query and fragment as written (percent-encoded).
    const std::optional<std::string>& query() const { return m_parts.percentEncodedQuery; }
    const std::optional<std::string>& fragment() const { return m_parts.percentEncodedFragment; }
    std::optional<std::vector<UrlQueryItem>> queryItems() const { return m_parts.queryItems(); }

    bool isFileUrl() const;
    bool hasDirectoryPath() const;
    // The file-system path of a file URL; empty for other URLs.
    std::filesystem::path filePath() const;
    std::string lastPathComponent() const;
    // The text after the last "." of the last component ("" when none, or when the name starts with it).
    std::string pathExtension() const;
    Url appendingPathComponent(std::string_view component, bool isDirectory = false) const;
    // With "." and ".." segments of the path removed.
    Url standardized() const;

    // Escapes every byte but the unreserved ones (letters, digits, "-", ".", "_", "~") and those in `allowed`.
    static std::string percentEncode(std::string_view text, std::string_view allowed);
    // Escapes every character but the unreserved ones.
    static std::string percentEncodeQueryValue(std::string_view value);
    // Escapes a path as a URL path keeps it: unreserved, "/" and the sub-delimiters stay.
    static std::string percentEncodePath(std::string_view path);
    static std::string percentDecode(std::string_view text);

    bool operator==(const Url& other) const { return m_text == other.m_text; }

private:
    Url(std::string text, UrlComponents parts) : m_text(std::move(text)), m_parts(std::move(parts)) {}
    std::string m_text;
    UrlComponents m_parts;
};

}
