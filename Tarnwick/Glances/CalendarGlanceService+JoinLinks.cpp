// The link that joins an event's online meeting, found in its own fields.
#include <array>
#include <string_view>

#include "Foundation/Text.hpp"
#include "Platform/EventStore.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"

namespace tarnwick {

namespace {

// In the order they are tested; the first two are Teams.
constexpr std::array<std::string_view, 5> meetingHosts {
    "teams.microsoft.com",  // work and school accounts
    "teams.live.com",       // personal accounts
    "zoom.us",
    "meet.google.com",
    "webex.com",
};
constexpr std::size_t teamsRules = 2;
constexpr const char* teamsScheme = "msteams";

std::string lowered(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Invitations come from anyone: only a web link whose host is the service's own, or one of its subdomains,
// counts, never a longer host that merely contains the service's name.
std::optional<std::size_t> meetingRule(const Url& url) {
    if (!url.scheme()) return std::nullopt;
    const std::string scheme = lowered(*url.scheme());
    if (scheme != "http" && scheme != "https") return std::nullopt;
    const auto host = url.host();
    if (!host) return std::nullopt;
    const std::string lower = lowered(*host);
    for (std::size_t i = 0; i < meetingHosts.size(); ++i) {
        const std::string_view service = meetingHosts[i];
        if (lower == service) return i;
        if (lower.size() > service.size() && lower.ends_with(service) && lower[lower.size() - service.size() - 1] == '.')
            return i;
    }
    return std::nullopt;
}

}

std::optional<Url> CalendarGlanceService::joinURL(const platform::CalendarEvent& event, bool opensTeams) {
    std::vector<std::string> candidates;
    if (event.url) candidates.push_back(event.url->absoluteString());
    if (event.location) candidates.push_back(*event.location);
    if (event.notes) candidates.push_back(*event.notes);
    for (const auto& candidate : candidates)
        for (const auto& link : text::detectLinks(candidate)) {
            const auto rule = meetingRule(link);
            if (!rule) continue;
            // The Teams application opens its own scheme; where none is registered the web link stays.
            if (*rule >= teamsRules || !opensTeams) return link;
            UrlComponents components = link.components();
            components.scheme = teamsScheme;
            if (auto rewritten = components.url()) return rewritten;
            return link;
        }
    return std::nullopt;
}

}
