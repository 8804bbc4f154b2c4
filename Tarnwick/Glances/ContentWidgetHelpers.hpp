#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "Foundation/Date.hpp"
#include "Tarnwick/Clipboard/Clip.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

struct NowPlayingState;

// The card a widget shows while its service may not read: the symbol, the widget's title, what is needed,
// and "Grant access" (or "Open Settings" once refused); a tap anywhere on it runs `action`.
ui::View glanceAccessPrompt(const std::string& symbol, const std::string& title, const std::string& needed, bool denied,
                            std::function<void()> action, const ui::Environment& env);

// "m:ss" of a playing time: halves round away from zero, minutes are not capped (3725 s → "62:05"); a
// negative, infinite or not-a-number time, and one too large for whole seconds, gives "0:00".
std::string playbackTimeText(double seconds);

// The compact age of a clip at `now`: "NOW" under a minute (and for a date in the future), then 5M, 3H, 2D.
std::string shortAge(Date date, Date now);

// The live position of a track in the progress row at `now`, and what the row shows of it.
struct PlaybackProgress {
    double liveElapsed { 0 };
    // The fill of the bar: the scrub while a drag runs, else the live position over the duration, in 0...1.
    double fraction { 0 };
    double shownElapsed { 0 };
    double remaining { 0 };
};
PlaybackProgress playbackProgress(const NowPlayingState& track, Date now, std::optional<double> scrub);

// The fraction of a bar `width` unscaled points wide that a drag at `x` (points on screen) stands for.
double scrubFraction(double x, double width, double factor);

// A reminder without a due date is never overdue; one with a time is overdue once it passed, one without a
// time from the next day on.
bool reminderIsOverdue(const RemindersGlanceService::Reminder& reminder, Date now, const Calendar& calendar);

// Whether every clip shows the same age at both instants (so a widget built at either draws alike).
bool clipAgesMatch(const std::vector<Clip>& clips, Date a, Date b);
// Whether the two instants fall on one day and every reminder is overdue at both or at neither.
bool reminderStatesMatch(const std::vector<RemindersGlanceService::Reminder>& reminders, Date a, Date b,
                         const Calendar& calendar);

// The system's primary colour as a plain colour: black in the light scheme, white in the dark one.
inline ui::Color glanceSystemPrimary(ui::ColorScheme scheme) { return scheme == ui::ColorScheme::dark ? ui::Color::white : ui::Color::black; }

// What the content widgets ask of the views above them; the shell installs it. Unset: nothing.
struct ContentWidgetHooks {
    // The background that marks an area whose right clicks open its own context menu, not the island's.
    static inline std::function<ui::View()> secondaryClickRegion;
};
ui::View contentSecondaryClickRegion();

}
