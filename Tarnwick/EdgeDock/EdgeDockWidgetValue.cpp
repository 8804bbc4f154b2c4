/*
 * Turns the state of the model's services into plain values that the dock's faces can draw. The
 * make function picks one factory by widget; a factory whose source has nothing usable gives short
 * placeholder texts, and otherwise it fills the texts, presence, colours and face. Batteries are
 * first gathered into one list with the Mac at its head, then sorted and cut for display. Home
 * items pass through a summary of name, state, symbol and tone, from which homeItem derives the
 * final value. The factories only read the model, so a value is a picture of one moment.
 */
#include "Tarnwick/EdgeDock/EdgeDockWidgetValue.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Calendar.hpp"
#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Foundation/Url.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/EdgeDock/DockDownloadsService.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {

namespace {


// The argument is a skeleton that names the wanted fields, such as a month and a day, not a
// finished pattern.
std::string edgeDockDateText(const char* skeleton, Date date) {
    return text::DateFormatter::withTemplate(skeleton).string(date);
}

// Converting a double outside the integer's range is undefined, so callers must pass finite values
// of moderate size, as those in this code do after their own checks.
std::string edgeDockWholeNumberText(double value) { return formatted("%lld", (long long)value); }

// The parts of a text joined with " · ".
std::vector<std::string> edgeDockSeparatedParts(const std::string& text) {
    // The result has at least one part, even for an empty text, so callers may use back() freely.
    // "72° · Heating" gives two parts and "Locked" gives one.
    std::vector<std::string> parts;
    const std::string separator = edgeDockPartSeparator;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

}

platform::Color EdgeDockColor::resolved(bool dark) const {
    using P = platform::Color;
    // The named colours have a light and a dark variant; a fixed colour returns its stored value
    // in both.
    switch (name) {
    case Name::primary: return dark ? P::white(1) : P::white(0);
    case Name::secondary: return dark ? P::white(0.92, 0.55) : P::white(0.24, 0.6);
    case Name::cyan: return dark ? P::rgb(0.353, 0.784, 0.980) : P::rgb(0.196, 0.678, 0.902);
    case Name::pink: return dark ? P::rgb(1, 0.216, 0.373) : P::rgb(1, 0.176, 0.333);
    case Name::purple: return dark ? P::rgb(0.749, 0.353, 0.949) : P::rgb(0.686, 0.322, 0.871);
    case Name::green: return dark ? P::rgb(0.188, 0.820, 0.345) : P::rgb(0.204, 0.780, 0.349);
    case Name::orange: return dark ? P::rgb(1, 0.624, 0.039) : P::rgb(1, 0.584, 0);
    case Name::red: return dark ? P::rgb(1, 0.271, 0.227) : P::rgb(1, 0.231, 0.188);
    case Name::blue: return dark ? P::rgb(0.039, 0.518, 1) : P::rgb(0, 0.478, 1);
    case Name::yellow: return dark ? P::rgb(1, 0.839, 0.039) : P::rgb(1, 0.8, 0);
    case Name::fixed: return rgb;
    }
    return rgb;
}

std::string edgeDockFractionPercent(double fraction) {
    const double percent = fraction * 100;
    // Out of range of a whole number: the placeholder, never a converted value.
    if (!std::isfinite(percent) || std::fabs(percent) > 1e15) return "—";
    // The percentage is cut, not rounded: 0.999 becomes 99.9 and shows as "99%", so "100%" appears
    // only once the fraction is really full.
    return edgeDockWholeNumberText(std::trunc(percent)) + "%";
}

int edgeDockBatteryPercent(double level) {
    // Written as a negation so that NaN gives 0 along with zero and negative levels.
    if (!(level > 0)) return 0;
    // Levels above 1 are capped at 100, and halves round up: 0.125 becomes 12.5 and then 13.
    return int(roundHalfAwayFromZero(std::min(level, 1.0) * 100));
}

// ---- Shared helpers

std::string EdgeDockWidgetValue::relativeTime(Date date, Date now) {
    const double s = now.timeIntervalSince(date);
    // NaN would fail each comparison below and fall through to the date text, so it is caught
    // first.
    if (!std::isfinite(s)) return "just now";
    // A date in the future gives a negative difference and also lands here.
    if (s < 60) return "just now";
    // Whole units are cut off, not rounded: 3599 seconds is "59m ago" and 7199 seconds is "1h
    // ago". From 86400 seconds on, the date itself is shown.
    if (s < 3600) return edgeDockWholeNumberText(std::trunc(s / 60)) + "m ago";
    if (s < 86400) return edgeDockWholeNumberText(std::trunc(s / 3600)) + "h ago";
    return edgeDockDateText("MMMd", date);
}

std::string EdgeDockWidgetValue::temperatureText(double celsius, const IslandViewModel& model) {
    // Home thermostats are formatted through this method too, so they follow the unit chosen for
    // the weather; without a weather service the unit is automatic.
    const auto unit = model.weather ? model.weather->unit.get() : WeatherGlanceService::Unit::automatic;
    return WeatherGlanceService::formatTemperature(celsius, unit);
}

EdgeDockFace EdgeDockWidgetValue::eventFace(Date date, bool canJoin) {
    return EdgeDockFace::Event { edgeDockDateText("EEE", date), edgeDockDateText("d", date), canJoin };
}

std::optional<CalendarGlanceService::GlanceEvent> EdgeDockWidgetValue::upcomingEvent(const IslandViewModel& model) {
    const auto* calendar = model.calendarGlance.get();
    if (!calendar || calendar->accessState.get() != CalendarGlanceService::AccessState::authorized) return std::nullopt;
    const Date now = model.clock.now.get();
    // Takes the first match in the order the service lists them, so that order decides. The test
    // is on the end, so an event already under way still counts.
    for (const auto& event : calendar->todaysEvents.get())
        if (!event.isAllDay && event.end > now) return event;
    // Reached when nothing is left today; it may be empty as well, which the caller shows as "All
    // clear".
    return calendar->tomorrowFirstEvent.get();
}

// ---- Factories

EdgeDockWidgetValue EdgeDockWidgetValue::nowPlaying(const IslandViewModel& model) {
    EdgeDockWidgetValue v;
    v.symbol = "music.note";
    v.tint = EdgeDockColor::pink();
    const auto& state = model.nowPlaying.get();
    // A state with an empty title is treated as nothing playing.
    if (state && !state->title.empty()) {
        v.title = state->title;
        v.subtitle = state->artist ? *state->artist : "Now Playing";
        v.artwork = state->artwork;
        v.presence = state->isPlaying ? EdgeDockWidgetPresence::live : EdgeDockWidgetPresence::steady;
        v.compactTitle = state->isPlaying ? "Playing" : "Paused";
        // Unlike the subtitle, which falls back to a fixed text, the context stays unset when
        // there is no artist name.
        if (state->artist && !state->artist->empty()) v.context = *state->artist;
        // The second flag is true for a paused track as well; it is false only in the fallback
        // below, where there is no track.
        v.face = EdgeDockFace::Media { state->isPlaying, true };
        return v;
    }
    v.title = "Not playing";
    v.subtitle = "Now Playing";
    v.face = EdgeDockFace::Media { false, false };
    return v;
}

EdgeDockWidgetValue EdgeDockWidgetValue::nextEvent(const IslandViewModel& model) {
    EdgeDockWidgetValue v;
    v.symbol = "calendar";
    v.tint = EdgeDockColor::cyan();
    const Date now = model.clock.now.get();
    const auto* calendar = model.calendarGlance.get();
    // Checked here as well as in upcomingEvent, because an empty result from there cannot tell
    // missing access from a free day.
    if (!calendar || calendar->accessState.get() != CalendarGlanceService::AccessState::authorized) {
        v.title = "Next event";
        v.subtitle = "Connect Calendar";
        v.face = eventFace(now, false);
        return v;
    }
    const auto event = upcomingEvent(model);
    if (!event) {
        v.title = "All clear";
        v.subtitle = "No upcoming events";
        v.face = eventFace(now, false);
        return v;
    }
    // Seconds until the start; zero or negative once the event has begun.
    const double d = event->start.timeIntervalSince(now);
    // A start that gives no finite distance cannot be put into minutes, so it is shown as if there
    // were no event.
    if (!std::isfinite(d)) {
        v.title = "All clear";
        v.subtitle = "No upcoming events";
        v.face = eventFace(now, false);
        return v;
    }
    v.title = event->title;
    if (d <= 0) {
        v.subtitle = "Happening now";
        v.compactTitle = "Now";
        v.context = "Now";
    } else if (d < 3600) {
        // Rounded up, so the text never says 0 minutes: 1 second gives "in 1 min" and 61 seconds
        // gives "in 2 min".
        const std::string n = edgeDockWholeNumberText(std::ceil(d / 60));
        v.subtitle = "in " + n + " min";
        v.compactTitle = n + " min";
        v.context = "In " + n + " min";
    } else {
        v.subtitle = edgeDockDateText("EEEjmm", event->start);
        v.compactTitle = edgeDockDateText("jmm", event->start);
        // An event later today needs only its time; on another day the context repeats the
        // subtitle, which also carries the weekday.
        v.context = Calendar::current().isDateInSameDay(event->start, now)
            ? text::DateFormatter::withStyles(DateStyle::none, DateStyle::shortStyle).string(event->start)
            : v.subtitle;
    }
    // Joining opens 600 seconds before the start and has no closing bound here, whereas the urgent
    // state ends 300 seconds after the start. At d = -400 the join button is still offered for an
    // event with a link, but the presence is back to steady.
    const bool joinWindowOpen = d <= 600;
    const bool urgent = d > -300 && d <= 600;
    v.isContextUrgent = urgent;
    v.presence = urgent ? EdgeDockWidgetPresence::live : EdgeDockWidgetPresence::steady;
    v.face = eventFace(event->start, event->joinURL.has_value() && joinWindowOpen);
    return v;
}

EdgeDockWidgetValue EdgeDockWidgetValue::clipboard(const IslandViewModel& model, const EdgeDockFileIcon& fileIcon) {
    EdgeDockWidgetValue v;
    const auto clip = model.clipboard ? model.clipboard->latestClip() : std::nullopt;
    if (!clip) {
        v.title = "Clipboard";
        v.subtitle = "Nothing copied yet";
        v.symbol = "doc.on.clipboard";
        v.tint = EdgeDockColor::secondary();
        return v;
    }
    using Kind = Clip::Kind;
    std::string kindName;
    switch (clip->kind) {
    case Kind::text: kindName = "Text"; v.symbol = "text.alignleft"; break;
    case Kind::link: kindName = "Link"; v.symbol = "link"; break;
    case Kind::color: kindName = "Color"; v.symbol = "doc.on.clipboard"; break;
    case Kind::file: kindName = "File"; v.symbol = "doc.on.clipboard"; break;
    case Kind::image: kindName = "Image"; v.symbol = "doc.on.clipboard"; break;
    }
    // Parsed for links only; for the other kinds the address stays empty and the title keeps the
    // preview.
    const auto url = clip->kind == Kind::link ? Url::parse(clip->preview) : std::nullopt;
    v.title = clip->preview;
    if (url && url->host()) {
        std::string host = Url::percentDecode(*url->host());
        if (host.starts_with("www.")) host.erase(0, 4);
        v.title = host;
    } else if (clip->kind == Kind::image && clip->preview.ends_with(" image")) {
        // Drops the 6 characters of " image", so a preview of "PNG image" becomes "PNG"; the kind
        // is already named in the compact title.
        v.title = clip->preview.substr(0, clip->preview.size() - 6);
    }
    // The source's name is preferred and the kind stands in for it; the context shows both when
    // both are known.
    v.subtitle = clip->sourceName ? *clip->sourceName : kindName;
    v.context = clip->sourceName ? kindName + edgeDockPartSeparator + *clip->sourceName : kindName;
    v.compactTitle = kindName;
    bool artworkIsIcon = false;
    // A thumbnail of the clip takes precedence over a file icon, and the icon is looked up for the
    // first file only.
    if (clip->thumbnail) {
        v.artwork = clip->thumbnail->bitmap;
    } else if (clip->kind == Kind::file && !clip->fileURLs.empty() && fileIcon) {
        v.artwork = fileIcon(clip->fileURLs.front());
        // Tells the file face that its artwork is an icon and not a thumbnail; it stays false when
        // the lookup returned nothing.
        artworkIsIcon = v.artwork.has_value();
    }
    EdgeDockClipKind faceKind;
    switch (clip->kind) {
    case Kind::text: faceKind.kind = EdgeDockClipKind::Text {}; break;
    // The flag is true only when the preview parsed as an address and has a scheme.
    case Kind::link: faceKind.kind = EdgeDockClipKind::Link { url && url->scheme().has_value() }; break;
    case Kind::color:
        // A colour clip without a hex value has nothing to paint, so it takes the text face.
        if (clip->colorHex) faceKind.kind = EdgeDockClipKind::Colour { EdgeDockColor::fixedColor(colorFromHex(*clip->colorHex)) };
        else faceKind.kind = EdgeDockClipKind::Text {};
        break;
    case Kind::file: faceKind.kind = EdgeDockClipKind::File { artworkIsIcon }; break;
    case Kind::image: faceKind.kind = EdgeDockClipKind::Image {}; break;
    }
    v.face = EdgeDockFace::Clip { faceKind };
    v.tint = EdgeDockColor::purple();
    v.presence = EdgeDockWidgetPresence::steady;
    return v;
}

EdgeDockWidgetValue EdgeDockWidgetValue::systemActivity(const IslandViewModel& model) {
    EdgeDockWidgetValue v;
    v.symbol = "waveform.path.ecg";
    v.tint = EdgeDockColor::cyan();
    const auto* stats = model.systemStats.get();
    // An empty history means no sample has been taken yet, so dashes stand in for the percentages
    // instead of a misleading zero.
    if (!stats || stats->cpuHistory->empty()) {
        v.title = "—";
        v.subtitle = "—";
        if (stats) v.secondaryHistory = stats->memoryHistory.get();
        return v;
    }
    v.history = stats->cpuHistory.get();
    v.secondaryHistory = stats->memoryHistory.get();
    const double cpu = stats->cpuUsage.get();
    const double mem = stats->memoryUsageFraction();
    const std::string cpuText = edgeDockFractionPercent(cpu);
    const std::string memText = edgeDockFractionPercent(mem);
    // Both loads turn red from 95%, but orange starts at 80% for the processor and at 85% for
    // memory. The higher limit is tested first, since a value past it also passes the lower one.
    const auto cpuAlert = cpu >= 0.95 ? std::optional(EdgeDockColor::red()) : cpu >= 0.8 ? std::optional(EdgeDockColor::orange()) : std::nullopt;
    const auto memAlert = mem >= 0.95 ? std::optional(EdgeDockColor::red()) : mem >= 0.85 ? std::optional(EdgeDockColor::orange()) : std::nullopt;
    v.title = cpuText;
    v.subtitle = memText;
    v.presence = EdgeDockWidgetPresence::steady;
    // The processor's alert takes precedence, and memory sets the emphasis only when the processor
    // has none.
    v.emphasis = cpuAlert ? cpuAlert : memAlert;
    // The compact title is replaced only when memory alone causes the alert, so that the short
    // form names the load meant.
    if (memAlert && !cpuAlert) v.compactTitle = "RAM " + memText;
    // A load that is not finite leaves the level unset, matching the dash that
    // edgeDockFractionPercent gives as its text.
    const auto level = [](double f) { return std::isfinite(f) ? std::optional(f) : std::nullopt; };
    v.readouts.push_back({ "cpu", "CPU", std::nullopt, cpuText, level(cpu), cpuAlert, EdgeDockColor::blue(), false, "CPU" });
    v.readouts.push_back({ "memory", "RAM", std::nullopt, memText, level(mem), memAlert,
                           mem >= 0.85 ? EdgeDockColor::orange() : EdgeDockColor::purple(), false, "memory" });
    return v;
}

EdgeDockWidgetValue EdgeDockWidgetValue::downloads(const IslandViewModel& model, const DockDownloadsService* service,
                                                   const EdgeDockFileIcon& fileIcon) {
    EdgeDockWidgetValue v;
    v.title = "Downloads";
    v.symbol = "arrow.down.circle";
    v.tint = EdgeDockColor::green();
    // The order of the checks matters: connection first, then the folder's error, then the absence
    // of a download, so the text names the first obstacle to clear.
    if (!service || !service->isConnected.get()) {
        v.subtitle = "Connect folder";
        return v;
    }
    if (service->error.get()) {
        v.subtitle = "Folder unavailable";
        v.symbol = "folder.badge.questionmark";
        v.tint = EdgeDockColor::orange();
        v.emphasis = EdgeDockColor::orange();
        return v;
    }
    const auto download = service->featuredDownload();
    if (!download) {
        v.subtitle = "No recent downloads";
        return v;
    }
    const std::string bytes = byteCountString(download->bytes, ByteCountStyle::file);
    v.title = download->name;
    v.compactTitle = bytes;
    // While the file is arriving, the size is what has been received so far; the age, the check
    // mark and the icon belong to a finished download.
    if (download->isInProgress) {
        v.subtitle = bytes + " received";
    } else {
        v.subtitle = relativeTime(download->modified, model.clock.now.get()) + edgeDockPartSeparator + bytes;
        v.symbol = "checkmark.circle";
        if (fileIcon) v.artwork = fileIcon(download->url);
    }
    // Copied only after both branches above have settled the subtitle.
    v.context = v.subtitle;
    // Data that is not current is idle whatever it says. Otherwise a running download is live, and
    // a finished one is steady for 600 seconds and idle after that.
    if (!service->isCurrent.get()) v.presence = EdgeDockWidgetPresence::idle;
    else if (download->isInProgress) v.presence = EdgeDockWidgetPresence::live;
    else v.presence = Date::now().timeIntervalSince(download->modified) < 600 ? EdgeDockWidgetPresence::steady : EdgeDockWidgetPresence::idle;
    // The second flag therefore marks a download that has just finished, as a running one is live
    // and not steady.
    v.face = EdgeDockFace::Download { download->isInProgress, v.presence == EdgeDockWidgetPresence::steady };
    return v;
}

EdgeDockWidgetValue EdgeDockWidgetValue::weather(const IslandViewModel& model) {
    EdgeDockWidgetValue v;
    const auto* service = model.weather.get();
    const auto reading = service ? service->reading.get() : std::nullopt;
    // Without a reading the subtitle separates a refresh in progress from a location still to be
    // set.
    if (!reading) {
        v.title = "Weather";
        v.subtitle = service && service->isRefreshing.get() ? "Updating…" : "Set location";
        v.symbol = "cloud.sun.fill";
        v.tint = EdgeDockColor::orange();
        return v;
    }
    const std::string condition = reading->conditionName();
    v.title = temperatureText(reading->temperatureC, model);
    v.compactTitle = v.title;
    // The city is preferred; the condition takes its place when none is known, and the context
    // carries the condition in both cases.
    v.subtitle = reading->city ? *reading->city : condition;
    // A symbol supplied with the reading wins; otherwise one is chosen from the weather code and
    // whether it is day.
    v.symbol = reading->conditionSymbolName ? *reading->conditionSymbolName
                                            : WeatherGlanceService::symbolName(reading->weatherCode, reading->isDay);
    // The tint follows the symbol's name, so "cloud.sun.fill" is orange just like "sun.max.fill",
    // and a name without "sun" gives cyan.
    v.tint = v.symbol.find("sun") != std::string::npos ? EdgeDockColor::orange() : EdgeDockColor::cyan();
    if (!condition.empty()) v.context = condition;
    v.presence = EdgeDockWidgetPresence::steady;
    EdgeDockFace::Weather face;
    // High and low are filled separately, so a reading with only one of them still shows that one.
    if (reading->highC) face.high = temperatureText(*reading->highC, model);
    if (reading->lowC) face.low = temperatureText(*reading->lowC, model);
    v.face = face;
    return v;
}

EdgeDockWidgetValue EdgeDockWidgetValue::timer(const IslandViewModel& model) {
    EdgeDockWidgetValue v;
    v.tint = EdgeDockColor::orange();
    // Ringing is checked before the running timer, so a finished timer shows its chime even while
    // another activity exists.
    if (model.timerRinging.get()) {
        v.title = "Time’s up";
        v.subtitle = "Timer";
        v.symbol = "bell.badge.fill";
        v.compactTitle = "Done";
        v.presence = EdgeDockWidgetPresence::live;
        v.face = EdgeDockFace::Chime {};
        return v;
    }
    const auto state = model.primaryTimerActivity();
    if (!state) {
        v.title = "Timer";
        v.subtitle = "Start a timer";
        v.symbol = "timer";
        // With no presets the face is left at its default instead of an empty row of choices.
        if (!model.timerPresets->empty()) v.face = EdgeDockFace::TimerPresets { model.timerPresets.get() };
        return v;
    }
    const Date now = model.clock.now.get();
    const std::string remainingText = timerRemainingText(*state, now);
    const std::string ends = "Ends " + edgeDockDateText("Jmm", state->endsAt);
    // A paused timer uses its stored remainder, because its end time no longer tells how much is
    // left. A running one is held at 0 once its end has passed.
    const double remaining = state->paused ? state->pausedRemaining : std::max(0.0, state->endsAt.timeIntervalSince(now));
    // This is the share that remains, so it falls as time runs: 300 of 1200 seconds gives 0.25. A
    // total of zero gives 0 instead of a division by zero.
    const double progress = state->totalDuration > 0 ? remaining / state->totalDuration : 0;
    v.title = remainingText;
    v.compactTitle = remainingText;
    v.subtitle = state->paused ? "Paused" : "Timer";
    v.context = state->paused ? "Paused" : ends;
    v.symbol = "timer";
    v.progress = progress;
    v.presence = state->paused ? EdgeDockWidgetPresence::steady : EdgeDockWidgetPresence::live;
    v.face = EdgeDockFace::Countdown { ends, state->paused, progress };
    return v;
}

EdgeDockWidgetValue EdgeDockWidgetValue::make(EdgeDockWidget widget, const IslandViewModel& model,
                                              const DockDownloadsService* downloadsService,
                                              const std::vector<EdgeDockBatteryEntry>& accessories,
                                              const EdgeDockFileIcon& fileIcon) {
    // The cases return directly; the last line answers for a value outside the enumerators, so
    // every path returns something.
    switch (widget) {
    case EdgeDockWidget::nowPlaying: return nowPlaying(model);
    case EdgeDockWidget::nextEvent: return nextEvent(model);
    case EdgeDockWidget::clipboard: return clipboard(model, fileIcon);
    case EdgeDockWidget::systemActivity: return systemActivity(model);
    case EdgeDockWidget::downloads: return downloads(model, downloadsService, fileIcon);
    case EdgeDockWidget::deviceBatteries: return deviceBatteries(model, accessories);
    case EdgeDockWidget::weather: return weather(model);
    case EdgeDockWidget::home: return home(model);
    case EdgeDockWidget::timer: return timer(model);
    }
    return timer(model);
}

// ---- Batteries

std::vector<EdgeDockBatteryEntry> EdgeDockBatteryEntry::entries(const IslandViewModel& model,
                                                                const std::vector<EdgeDockBatteryEntry>& accessories) {
    std::vector<EdgeDockBatteryEntry> list;
    const auto& battery = model.battery.get();
    // A Mac without a battery still gets an entry, with the text "AC" and no percentage.
    EdgeDockBatteryEntry mac { macID, macName, "desktopcomputer", "AC", std::nullopt, false };
    if (battery.isPresent) {
        mac.symbol = "laptopcomputer";
        mac.value = std::to_string(battery.percentage) + "%";
        mac.percent = battery.percentage;
        mac.isCharging = battery.isCharging;
    }
    // The Mac goes in first and unconditionally: deviceBatteries takes the front of the list as
    // the Mac and would fail on an empty one.
    list.push_back(std::move(mac));
    // Accessories are taken as given; the age limit below applies only to the device readings.
    list.insert(list.end(), accessories.begin(), accessories.end());
    const Date now = model.clock.now.get();
    for (const auto& reading : model.deviceBatteryReadings()) {
        const double age = now.timeIntervalSince(reading.receivedAt);
        // A companion's reading counts for an hour, others for 15 minutes. One that is 1200
        // seconds old is kept from a companion and dropped from another source.
        const double window = reading.source.kind == PhoneBatteryReading::Source::Kind::companion ? 3600 : 900;
        // The negated comparison also drops a reading whose age is NaN; a time slightly in the
        // future gives a negative age and is kept.
        if (!(age < window)) continue;
        using Kind = PhoneBatteryMonitor::Kind;
        EdgeDockBatteryEntry entry;
        entry.id = reading.deviceID;
        // The device's own name is used when known, else a general name for its kind, with the
        // phone as the last choice.
        entry.name = reading.deviceName ? *reading.deviceName
            : reading.kind == Kind::ipad ? "iPad" : reading.kind == Kind::watch ? "Apple Watch" : "iPhone";
        entry.symbol = reading.kind == Kind::ipad ? "ipad" : reading.kind == Kind::watch ? "applewatch" : "iphone";
        entry.percent = edgeDockBatteryPercent(reading.level);
        entry.value = std::to_string(*entry.percent) + "%";
        entry.isCharging = reading.isCharging;
        list.push_back(std::move(entry));
    }
    return list;
}

EdgeDockWidgetValue EdgeDockWidgetValue::deviceBatteries(const IslandViewModel& model,
                                                         const std::vector<EdgeDockBatteryEntry>& accessories) {
    const auto& b = model.battery.get();
    const auto all = EdgeDockBatteryEntry::entries(model, accessories);
    // Refers into the gathered list, which is not changed afterwards; the sorting below works on a
    // copy of the rest.
    const auto& mac = all.front();
    std::vector<EdgeDockBatteryEntry> others(all.begin() + 1, all.end());
    // Lowest charge first. A missing percentage counts as 101 and so sorts behind a full battery,
    // and equal values keep the order in which they were gathered.
    std::stable_sort(others.begin(), others.end(),
                     [](const auto& l, const auto& r) { return l.percent.value_or(101) < r.percent.value_or(101); });
    std::vector<EdgeDockBatteryEntry> list;
    // The Mac leads whatever its charge, but only if it has a battery. With the Mac at 80 and
    // others at 64, 15 and 95, the list becomes 80, 15, 64 and the last one is cut.
    if (b.isPresent) list.push_back(mac);
    list.insert(list.end(), others.begin(), others.end());
    if (list.size() > 3) list.resize(3);
    // Low means 20% or less and not charging. A Mac on the mains is never low, even if its battery
    // is not charging at that moment.
    const auto isLow = [&](const EdgeDockBatteryEntry& e) {
        return e.percent && *e.percent <= 20 && !e.isCharging && !(e.id == mac.id && b.isPluggedIn);
    };

    EdgeDockWidgetValue v;
    v.tint = EdgeDockColor::primary();
    // Reached only when the Mac has no battery and no other device reported, so the Mac's "AC"
    // entry is shown by itself.
    if (list.empty()) {
        v.title = mac.value;
        v.subtitle = mac.name;
        v.symbol = mac.symbol;
        v.compactTitle = mac.value;
        return v;
    }
    // The first low entry takes the title, so a low Mac comes before a low accessory; with none
    // low, the head of the list is featured.
    const auto low = std::find_if(list.begin(), list.end(), isLow);
    const auto& featured = low != list.end() ? *low : list.front();
    v.title = featured.value;
    v.subtitle = featured.name;
    v.symbol = featured.symbol;
    v.compactTitle = featured.value;
    v.presence = EdgeDockWidgetPresence::steady;
    v.face = EdgeDockFace::Batteries {};
    if (low != list.end()) v.emphasis = EdgeDockColor::red();
    if (featured.id == mac.id) {
        if (b.isPluggedIn) {
            // The level is tested before the charging flag, so a full battery reads as charged
            // even while the flag is still set.
            v.context = b.percentage > 99 ? "Fully charged" : b.isCharging ? "Charging" : "Plugged in";
        } else if (b.timeRemaining && *b.timeRemaining >= 1) {
            // Minutes are split into hours from 60 on: 135 gives "2h 15m left". An estimate that
            // is missing or below 1 falls to the plain text instead.
            const int m = *b.timeRemaining;
            v.context = m < 60 ? std::to_string(m) + "m left"
                               : std::to_string(m / 60) + "h " + std::to_string(m % 60) + "m left";
        } else {
            v.context = "On battery";
        }
    } else {
        v.context = featured.name;
    }
    for (const auto& e : list) {
        EdgeDockWidgetReadout row;
        row.id = e.id;
        row.symbol = e.symbol;
        row.value = e.value;
        row.isCharging = e.isCharging;
        // Whole percent back to a fraction, 64 to 0.64; an entry without a percentage has no
        // level.
        if (e.percent) row.level = *e.percent / 100.0;
        if (isLow(e)) row.tint = EdgeDockColor::red();
        row.spokenName = e.name;
        v.readouts.push_back(std::move(row));
    }
    return v;
}

// ---- Home

EdgeDockHomeSummary EdgeDockHomeSummary::make(const EdgeDockHomeTarget& target,
                                              const std::function<std::string(double)>& formatTemperature) {
    using Kind = EdgeDockHomeTarget::Kind;
    // An accessory or scene target without its data is treated as nothing chosen. This lets the
    // code below read either one without another check.
    if (target.kind == Kind::none || (target.kind == Kind::accessory && !target.accessory)
        || (target.kind == Kind::scene && !target.scene))
        return { "Home", "Choose a device or scene", "Home", "house", Tone::neutral };
    if (target.kind == Kind::missing) return { "Home", "Selected item unavailable", "Unavailable", "house", Tone::warning };
    if (target.kind == Kind::scene) {
        using Type = HomeSceneSnapshot::SceneType;
        std::string symbol = "house.fill";
        // A scene without a type is handled as a custom one and keeps the general house symbol.
        switch (target.scene->type.value_or(Type::custom)) {
        case Type::homeArrival: symbol = "figure.walk.arrival"; break;
        case Type::homeDeparture: symbol = "figure.walk.departure"; break;
        case Type::sleep: symbol = "moon.stars.fill"; break;
        case Type::wakeUp: symbol = "sun.max.fill"; break;
        case Type::custom: break;
        }
        return { target.scene->name, "Scene", "Scene", symbol, Tone::neutral };
    }
    const auto& a = *target.accessory;
    using AK = HomeAccessorySnapshot::Kind;
    // The symbol is chosen before the reachability check, so an offline device is still shown with
    // its own icon.
    std::string symbol;
    switch (a.kind) {
    // Comparing an empty optional with true gives false, so a light in an unknown state is drawn
    // unlit; by the same rule an unknown lock is drawn closed.
    case AK::light: symbol = a.isOn == true ? "lightbulb.fill" : "lightbulb"; break;
    case AK::powerSwitch: symbol = "power"; break;
    case AK::outlet: symbol = "poweroutlet.type.b"; break;
    case AK::fan: symbol = "fan.fill"; break;
    case AK::lock: symbol = a.isLocked == false ? "lock.open.fill" : "lock.fill"; break;
    case AK::garageDoor: symbol = "door.garage.closed"; break;
    case AK::thermostat: symbol = "thermometer.medium"; break;
    case AK::tv: symbol = "tv"; break;
    }
    if (!a.isReachable) return { a.name, "Unavailable", "Offline", symbol, Tone::warning };
    // For states short enough to serve as both the full and the compact text.
    const auto same = [&](std::string state, Tone tone) { return EdgeDockHomeSummary { a.name, state, state, symbol, tone }; };
    switch (a.kind) {
    case AK::lock:
        // The test is for a missing value, not for false: an unknown lock must not be reported as
        // unlocked.
        if (!a.isLocked) return same("Unknown", Tone::neutral);
        return *a.isLocked ? same("Locked", Tone::secure) : same("Unlocked", Tone::warning);
    case AK::garageDoor:
        if (!a.isOpen) return same("Unknown", Tone::neutral);
        return *a.isOpen ? same("Open", Tone::warning) : same("Closed", Tone::neutral);
    case AK::thermostat: {
        using M = HomeAccessorySnapshot::ClimateMode;
        // The dash covers both a missing reading and an empty formatter, which must not be called.
        const std::string compact = a.currentTemperatureC && formatTemperature ? formatTemperature(*a.currentTemperatureC) : "—";
        // Stays empty for the automatic mode and for no mode at all; the state is then the
        // temperature alone.
        std::string mode;
        if (a.currentMode == M::off) mode = "Idle";
        else if (a.currentMode == M::heat) mode = "Heating";
        else if (a.currentMode == M::cool) mode = "Cooling";
        const Tone tone = a.currentMode == M::heat ? Tone::warm : a.currentMode == M::cool ? Tone::cool : Tone::neutral;
        // With a mode the state reads like "72° · Heating", and homeItem later splits it at the
        // separator to get the context.
        return { a.name, mode.empty() ? compact : compact + edgeDockPartSeparator + mode, compact, symbol, tone };
    }
    // The remaining kinds have only an on or off state; a light that is on shows its brightness
    // instead when that is known.
    default:
        if (!a.isOn) return same("Unknown", Tone::neutral);
        if (!*a.isOn) return same("Off", Tone::neutral);
        if (a.kind == AK::light && a.brightness) return same(std::to_string(*a.brightness) + "%", Tone::warm);
        return same("On", Tone::warm);
    }
}

EdgeDockWidgetValue EdgeDockWidgetValue::home(const IslandViewModel& model) {
    const auto* h = model.homeGlance.get();
    using Access = HomeBridgeMessage::Access;
    using State = HomeGlanceService::State;
    const bool restricted = h && h->access.get() == Access::restricted;
    // Restricted access overrides a live connection, and a connection without a first snapshot
    // still counts as not ready.
    if (h && h->state.get() == State::connected && h->snapshot->has_value() && !restricted) {
        const auto target = h->resolvedDockItem();
        // Only an accessory has a target temperature to display; for other targets this stays
        // empty.
        std::optional<double> displayed;
        if (target.kind == EdgeDockHomeTarget::Kind::accessory && target.accessory)
            displayed = h->displayedTarget(*target.accessory);
        return homeItem(target, displayed, model);
    }
    EdgeDockWidgetValue v;
    v.title = "Home";
    // Restriction is tested first, since it holds whatever the connection state; a missing service
    // ends at the setup text.
    v.subtitle = restricted                                         ? "Home access unavailable"
        : h && h->state.get() == State::connecting                  ? "Connecting…"
        : h && h->state.get() == State::helperMissing               ? "Helper unavailable"
                                                                    : "Set up Home";
    v.symbol = "house.fill";
    v.tint = EdgeDockColor::green();
    return v;
}

EdgeDockWidgetValue EdgeDockWidgetValue::homeItem(const EdgeDockHomeTarget& target, std::optional<double> displayedTarget,
                                                  const IslandViewModel& model) {
    // The summary receives the formatter as a function, so it can write temperatures in the chosen
    // unit without knowing the model.
    const auto s = EdgeDockHomeSummary::make(target, [&](double c) { return temperatureText(c, model); });
    using Tone = EdgeDockHomeSummary::Tone;
    EdgeDockWidgetValue v;
    switch (s.tone) {
    case Tone::neutral: v.tint = EdgeDockColor::primary(); break;
    case Tone::cool: v.tint = EdgeDockColor::cyan(); break;
    case Tone::secure: v.tint = EdgeDockColor::green(); break;
    // Warm and warning share the orange tint; only a warning also sets the emphasis below, which
    // tells them apart.
    case Tone::warm:
    case Tone::warning: v.tint = EdgeDockColor::orange(); break;
    }
    if (s.tone == Tone::warning) v.emphasis = v.tint;
    v.symbol = s.symbol;
    v.compactTitle = s.compact;
    using Kind = EdgeDockHomeTarget::Kind;
    // The data is checked along with the kind; an accessory target without it goes on to the
    // default case at the end.
    if (target.kind == Kind::accessory && target.accessory) {
        const auto& a = *target.accessory;
        // The state is the title and the name moves to the subtitle: a thermostat called Hall
        // shows "72°" over "Hall, 72° · Heating", with "Heating" as its context.
        v.title = s.compact;
        v.subtitle = s.name + ", " + s.state;
        const auto parts = edgeDockSeparatedParts(s.state);
        // A state of one part has nothing more to add, so the device's name is used.
        v.context = parts.size() >= 2 ? parts.back() : s.name;
        v.presence = EdgeDockWidgetPresence::steady;
        using AK = HomeAccessorySnapshot::Kind;
        using A = EdgeDockFaceAction::Kind;
        // An empty action gives a face that shows the state but offers nothing to press.
        const auto device = [](std::optional<A> action, bool active) {
            return EdgeDockFace::Device { action ? std::optional(EdgeDockFaceAction::make(*action)) : std::nullopt, active };
        };
        if (!a.isReachable) {
            v.face = EdgeDockFace::Standard {};
        } else if (a.kind == AK::lock) {
            // Only locking is offered, and only when the lock is known to be open; in a locked or
            // unknown state the face has no action.
            v.face = device(a.isLocked == false ? std::optional(A::lockDevice) : std::nullopt, a.isLocked == true);
        } else if (a.kind == AK::garageDoor) {
            // The same rule for the door: closing is offered when it is known to be open, and
            // opening is not offered here.
            v.face = device(a.isOpen == true ? std::optional(A::closeDevice) : std::nullopt, a.isOpen == true);
        } else if (a.kind == AK::thermostat) {
            using M = HomeAccessorySnapshot::ClimateMode;
            EdgeDockFace::Thermostat face;
            // The target passed in by the caller comes before the one in the accessory's snapshot;
            // with neither, the face's target stays unset.
            if (const auto t = displayedTarget ? displayedTarget : a.targetTemperatureC) face.target = temperatureText(*t, model);
            // The face names the automatic mode "Auto", while the summary leaves that mode out of
            // its text.
            if (a.currentMode) {
                switch (*a.currentMode) {
                case M::off: face.mode = "Idle"; break;
                case M::heat: face.mode = "Heating"; face.modeTint = EdgeDockColor::orange(); break;
                case M::cool: face.mode = "Cooling"; face.modeTint = EdgeDockColor::cyan(); break;
                case M::automatic: face.mode = "Auto"; break;
                }
            }
            v.face = face;
        } else {
            // The first test asks whether the state is known, not whether it is on, so a device
            // that is off can still be toggled.
            v.face = device(a.isOn ? std::optional(A::toggleDevice) : std::nullopt, a.isOn == true);
        }
        return v;
    }
    switch (target.kind) {
    case Kind::scene:
        v.title = s.name;
        v.subtitle = s.state;
        v.context = "Scene";
        v.presence = EdgeDockWidgetPresence::steady;
        v.face = target.scene ? EdgeDockFace(EdgeDockFace::Scene {}) : EdgeDockFace();
        break;
    // The summary gives this case a warning tone, so the emphasis is already set by the time this
    // runs.
    case Kind::missing:
        v.title = s.compact;
        v.subtitle = s.state;
        v.presence = EdgeDockWidgetPresence::steady;
        break;
    // Nothing chosen, or an accessory without its data; the presence is left at its default.
    default:
        v.title = s.name;
        v.subtitle = "Choose device";
        break;
    }
    return v;
}

}
