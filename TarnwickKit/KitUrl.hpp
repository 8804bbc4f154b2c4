#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// URL components as the kit's links need them: parse an absolute or relative reference, change its
// parts, and write it again with every value percent-encoded so that it reads back unchanged.
namespace tarnwick::kit_url {

using QueryItem = std::pair<std::string, std::optional<std::string>>;  // name, value (absent: "name" alone)

struct Components {
    std::optional<std::string> scheme;
    std::optional<std::string> user;      // percent-encoded as found
    std::optional<std::string> host;      // decoded; an IPv6 address without brackets
    bool hostIsIPv6 { false };
    std::optional<std::string> port;
    std::string path;                     // decoded
    std::optional<std::vector<QueryItem>> queryItems;  // decoded
    std::optional<std::string> fragment;  // percent-encoded as found
};

// RFC 3986 reference; nothing for text that is not one.
std::optional<Components> parse(std::string_view text);
std::string compose(const Components& components);
// The host of a URL text, if it parses and has one.
std::optional<std::string> host(std::string_view text);

}
