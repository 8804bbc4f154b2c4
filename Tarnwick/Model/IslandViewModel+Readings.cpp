// Answers the views read from the model's published state; each is computed when it is read.
#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

bool IslandViewModel::prefersDarkAppearance() const {
    switch (appearancePreference.get()) {
    case AppearancePreference::dark: return true;
    case AppearancePreference::light: return false;
    case AppearancePreference::system: return isSystemDarkMode.get();
    }
    return false;
}

double IslandViewModel::islandBackgroundOpacity() const {
    const auto settings = surfacePreferences->settingsForMode(prefersDarkAppearance());
    // Without glass the island is solid, whatever opacity is stored.
    return settings.glassEffectEnabled ? settings.backgroundOpacity : 1.0;
}

int IslandViewModel::unreadNotificationCount() const {
    // A practice session counts its own samples, never the real history.
    const auto& practice = practiceNotifications.get();
    const auto& list = practice ? *practice : notificationHistory.get();
    const Date seen = practice ? practiceNotificationsSeenAt.get() : notificationsLastSeenAt.get();
    return int(std::count_if(list.begin(), list.end(), [&](const AppNotificationState& note) {
        return note.ingestedAt.value_or(note.deliveredAt) > seen;
    }));
}

bool IslandViewModel::hasNowPlayingTrack() const { return nowPlaying.get() && !nowPlaying.get()->title.empty(); }

std::optional<TimerActivityState> IslandViewModel::primaryTimerActivity() const {
    if (activities->empty()) return std::nullopt;
    return activities->front().timer;
}

std::string IslandViewModel::clockText() const {
    // With seconds the hour stands without its day-period marker ("J"); without them it is the clock's own text.
    if (!clockShowsSeconds.get()) return formattedClockTime(clockShowsSeconds);
    return text::DateFormatter::withTemplate("Jms", clockLocale.get()).string(clock.now.get());
}

std::string IslandViewModel::dateText() const {
    return text::DateFormatter::withTemplate("MMMMdy").string(clock.now.get());
}

}
