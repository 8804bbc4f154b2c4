#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "Foundation/Date.hpp"
#include "TarnwickKit/BuildActivityState.hpp"

namespace tarnwick {

// The one sentence the Xcode status intent speaks about the last recorded build state. The words are fixed
// English; only the time follows the locale (empty: the current locale and time zone).
std::string xcodeStatusSpokenSummary(const std::optional<BuildActivityState>& state, std::optional<Date> observedAt,
                                     Date now, std::string_view locale = {}, std::string_view timeZone = {});
std::string statusPhrase(const BuildStatus& status);
// The first line that holds words, its white space runs made single spaces, cut to `limit` characters with "…".
std::optional<std::string> firstSpeakableLine(const std::optional<std::string>& text, std::size_t limit);

}
