/*
 * Turns service data and instants into what the content widgets show: the access card, short texts
 * for times and ages, the numbers of the playback row and the overdue test. The calculations take
 * the current time and the calendar as arguments, so equal input gives equal output. clipAgesMatch
 * and reminderStatesMatch call shortAge and reminderIsOverdue themselves, so a change to either
 * rule carries over to them.
 */
#include "Tarnwick/Glances/ContentWidgetHelpers.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"

namespace tarnwick {

// `denied` changes only the wording of the last line; the tap runs the same `action` either way,
// so the caller has to pass one that fits.
ui::View glanceAccessPrompt(const std::string& symbol, const std::string& title, const std::string& needed, bool denied,
                            std::function<void()> action, const ui::Environment& env) {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    return ui::VStack(ui::HorizontalAlignment::center, glanceScaled(7, pt), {
               ui::Image::system(symbol).font(glanceFont(17, ui::Weight::medium, pt)).foregroundStyle(glanceSecondaryInk(scheme)),
               ui::Text(ui::verbatim, title).font(glanceFont(13, ui::Weight::semibold, pt)).foregroundStyle(glancePrimaryInk(scheme)),
               ui::Text(ui::verbatim, needed).font(glanceFont(11.5, ui::Weight::regular, pt)).foregroundStyle(glanceSecondaryInk(scheme)),
               ui::Text(ui::verbatim, denied ? "Open Settings" : "Grant access").font(glanceFont(11.5, ui::Weight::medium, pt)).foregroundStyle(glancePrimaryInk(scheme)),
           })
        .multilineTextAlignment(ui::TextAlignment::center)
        .padding(ui::Edge::horizontal, glanceScaled(8, pt))
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
        .contentShape(ui::Rectangle())
        .onTapGesture(std::move(action));
}

std::string playbackTimeText(double seconds) {
    // Checked before converting: past 2^62 s no whole number of seconds fits.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 4.6e18) return "0:00";
    // Rounded before splitting so that the carry reaches the minutes: 59.6 becomes 60 and reads
    // "1:00", not "0:60".
    const auto n = static_cast<long long>(roundHalfAwayFromZero(seconds));
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", n / 60, n % 60);
    return text;
}

std::string shortAge(Date date, Date now) {
    const double age = now.timeIntervalSince(date);
    // The negated test sends a not-a-number age to "NOW" as well.
    if (!(age >= 60)) return "NOW";
    // The cap lies below the largest long long, so even an infinite age converts.
    const auto minutes = static_cast<long long>(std::min(age / 60, 9.0e18));
    if (minutes <= 59) return std::to_string(minutes) + "M";
    // Units are cut, not rounded: 4000 s is 66 minutes and gives "1H", 90000 s is 1500 minutes and
    // gives "1D".
    if (minutes <= 1439) return std::to_string(minutes / 60) + "H";
    return std::to_string(minutes / 1440) + "D";
}

// A playing track adds the time since its stamp: 83 s of 643 stamped 10 s ago gives 93 live, a
// fraction of about 0.145 and 550 remaining. During a scrub the shown and remaining times follow
// the drag, while liveElapsed keeps to the track.
PlaybackProgress playbackProgress(const NowPlayingState& track, Date now, std::optional<double> scrub) {
    PlaybackProgress p;
    if (track.isPlaying) {
        const double e = track.elapsed + now.timeIntervalSince(track.elapsedTimestamp);
        p.liveElapsed = e <= 0 ? 0 : std::min(track.duration, e);
    } else {
        p.liveElapsed = std::min(track.elapsed, track.duration);
    }
    if (scrub) {
        // Taken without clamping; scrubFraction already delivers 0...1.
        p.fraction = *scrub;
    } else {
        // The floor keeps a duration of 0 from dividing by zero.
        const double f = p.liveElapsed / std::max(track.duration, 0.001);
        // clamp would pass not-a-number through, so it is caught first.
        p.fraction = std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
    }
    p.shownElapsed = track.duration * p.fraction;
    const double r = track.duration - p.shownElapsed;
    p.remaining = r > 0 ? r : 0;
    return p;
}

// Only `x` is divided by the factor: x 150 at factor 1.5 on a width of 200 gives 100 / 200 = 0.5.
// A width under 1 counts as 1.
double scrubFraction(double x, double width, double factor) {
    const double unscaledX = factor == 1 ? x : x / factor;
    const double f = unscaledX / std::max(1.0, width);
    return std::isnan(f) ? 0 : std::clamp(f, 0.0, 1.0);
}

bool reminderIsOverdue(const RemindersGlanceService::Reminder& reminder, Date now, const Calendar& calendar) {
    if (!reminder.due) return false;
    if (reminder.hasDueTime) return *reminder.due < now;
    return *reminder.due < calendar.startOfDay(now);
}

bool clipAgesMatch(const std::vector<Clip>& clips, Date a, Date b) {
    // Compares the texts, not the ages: 61 s and 119 s both read "1M" and match. An empty list
    // matches.
    return std::ranges::all_of(clips, [&](const Clip& c) { return shortAge(c.date, a) == shortAge(c.date, b); });
}

bool reminderStatesMatch(const std::vector<RemindersGlanceService::Reminder>& reminders, Date a, Date b,
                         const Calendar& calendar) {
    // Tested apart from the reminders, so an empty list still differs across midnight.
    if (!calendar.isDateInSameDay(a, b)) return false;
    return std::ranges::all_of(reminders, [&](const RemindersGlanceService::Reminder& r) {
        return reminderIsOverdue(r, a, calendar) == reminderIsOverdue(r, b, calendar);
    });
}

ui::View contentSecondaryClickRegion() {
    // Calling an empty std::function throws, hence the test.
    return ContentWidgetHooks::secondaryClickRegion ? ContentWidgetHooks::secondaryClickRegion() : ui::View();
}

}
