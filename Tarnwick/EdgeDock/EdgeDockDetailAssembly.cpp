// The texts and records of the widget details, made from the services' values.
#include <algorithm>
#include <cmath>
#include <limits>

#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Clipboard/Clip.hpp"
#include "Tarnwick/EdgeDock/DockDownloadsService.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockHomeCard.hpp"
#include "Tarnwick/EdgeDock/EdgeDockThermostatDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetDetail.hpp"
#include "Tarnwick/Home/HomeGlanceService.hpp"
#include "Tarnwick/Island/IslandClock.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"

namespace tarnwick::edgedockdetail {

namespace {

std::string detailShortTime(Date date) { return formatDate(date, DateStyle::none, DateStyle::shortStyle); }

// Grades a 0 to 1 load for the metric's level. With `high` at 0.8, 0.79 is normal, 0.8 is high and
// 0.95 is critical. The negated comparison also sends NaN to normal, so a bad sample raises no
// alarm.
EdgeDockActivityMetric::Level detailLevel(double value, double high) {
    if (!(value >= high)) return EdgeDockActivityMetric::Level::normal;
    return value >= 0.95 ? EdgeDockActivityMetric::Level::critical : EdgeDockActivityMetric::Level::high;
}

}

// ---- Clipboard and downloads

std::string clipAge(Date date, Date now) {
    // Ages are cut down to whole units, not rounded: 3,599 s gives "59m", 3,600 s gives "1h" and
    // 86,400 s gives "1d". A date in the future or a NaN interval fails the first test and reads
    // "now". The cap at 1e15 keeps the cast to an integer in range.
    const double s = now.timeIntervalSince(date);
    if (!(s >= 60)) return "now";
    const auto m = static_cast<long long>(std::min(s / 60, 1e15));
    if (m <= 59) return std::to_string(m) + "m";
    if (m > 1439) return std::to_string(m / 1440) + "d";
    return std::to_string(m / 60) + "h";
}

// Zero gives no text at all rather than "0 clips"; one has its own singular form.
std::optional<std::string> clipCountText(std::size_t count) {
    if (count == 0) return std::nullopt;
    if (count == 1) return "1 clip";
    return std::to_string(count) + " clips";
}

// Both lookups go through the shared icon cache. `clipItem` and `downloadItem` test a member
// before calling it, so an `Icons` with an empty function simply yields items without that icon.
Icons Icons::standard() {
    return { [](const std::string& id) { return AppIconCache::shared().icon(id); },
             [](const std::filesystem::path& path) { return AppIconCache::shared().fileIcon(path.string()); } };
}

EdgeDockClipItem clipItem(const Clip& clip, Date now, const Icons& icons) {
    EdgeDockClipItem item;
    item.id = clip.id;
    // The kind is carried over by its number, so both enums must list their kinds with the same
    // values. Reordering one of them would still compile and mislabel clips.
    item.kind = static_cast<EdgeDockClipItem::Kind>(static_cast<int>(clip.kind));
    item.preview = clip.preview;
    item.source = clip.sourceName;
    if (clip.sourceBundleID && !clip.sourceBundleID->empty() && icons.application) item.sourceIcon = icons.application(*clip.sourceBundleID);
    item.age = clipAge(clip.date, now);
    // Image and file clips can show a thumbnail. A file clip without one falls back to the icon of
    // its first file, and a clip of several files is represented by that first file alone.
    if (clip.kind == Clip::Kind::image || clip.kind == Clip::Kind::file) {
        item.thumbnail = clip.thumbnailBitmap;
        if (clip.kind == Clip::Kind::file && !item.thumbnail && !clip.fileURLs.empty() && icons.file) item.icon = icons.file(clip.fileURLs.front());
    }
    if (clip.colorHex) item.color = colorFromHex(*clip.colorHex);
    return item;
}

// Builds one download row. `isFirst` decides whether a finished download shows its age, and
// `thumbnails` is keyed by the same path as `entry.url`, so a differently spelled path finds
// nothing.
EdgeDockDownloadItem downloadItem(const DockDownload& entry, bool isFirst, Date now,
                                  const std::map<std::filesystem::path, platform::Bitmap>& thumbnails, const Icons& icons) {
    EdgeDockDownloadItem item { Url::fileUrl(entry.url, false) };
    item.name = entry.name;
    item.isInProgress = entry.isInProgress;
    const std::string size = byteCountString(entry.bytes, ByteCountStyle::file);
    // While a download runs, its byte count is the amount so far, hence "received". Type, age and
    // file icon are filled in for finished entries only; a thumbnail can be attached to both.
    if (entry.isInProgress) {
        item.detail = size + " received";
    } else {
        item.detail = size;
        if (const auto* workspace = platform::workspace())
            if (const auto description = workspace->typeDescription(entry.url); description && !description->empty())
                item.detail += edgeDockPartSeparator + *description;
        if (isFirst) item.age = EdgeDockWidgetValue::relativeTime(entry.modified, now);
        if (icons.file) item.icon = icons.file(entry.url);
    }
    if (const auto found = thumbnails.find(entry.url); found != thumbnails.end()) item.thumbnail = found->second;
    return item;
}

// The order of the tests sets the priority. A missing connection hides an error, and an error
// hides the items, so a list left over from an earlier success is not shown while `error` is set.
DownloadsState downloadsState(const DockDownloadsService& service) {
    if (!service.isConnected.get()) return DownloadsState::consent;
    if (service.error.get()) return DownloadsState::unavailable;
    if (service.items->empty()) return DownloadsState::empty;
    return DownloadsState::list;
}

// ---- System activity

std::string rateText(double x) {
    // From 1,000 bytes per second the file-style formatter takes over; below that the value is
    // truncated, so 999.9 gives "999 B/s". The cap at 9e18 stays under the 64-bit limit before the
    // cast. Zero, negative and NaN rates all end as "0 B/s".
    if (x >= 1000) return byteCountString(static_cast<std::int64_t>(std::min(x, 9e18)), ByteCountStyle::file) + "/s";
    const auto whole = x > 0 ? static_cast<long long>(x) : 0LL;
    return std::to_string(whole) + " B/s";
}

std::string peakCaption(const std::vector<double>& history) {
    // An empty history must leave here, because `max_element` would return the end iterator and
    // reading it is undefined.
    if (history.empty()) return "Measuring";
    return "peak " + edgeDockFractionPercent(*std::max_element(history.begin(), history.end()));
}

// Returns three metrics in fixed order: CPU, GPU, memory. Their histories are copied out of the
// service, so the result is a snapshot that later samples do not change.
std::vector<EdgeDockActivityMetric> activityMetrics(const SystemStatsService& stats, bool dark) {
    // A first CPU sample is taken as the sign that memory figures exist too. The GPU does not
    // follow this flag: its usage is optional by itself and may stay a dash while the other two
    // show values.
    const bool sampled = !stats.cpuHistory->empty();
    std::vector<EdgeDockActivityMetric> out(3);
    auto& cpu = out[0];
    cpu.id = "CPU";
    cpu.value = sampled ? edgeDockFractionPercent(stats.cpuUsage.get()) : "—";
    cpu.caption = peakCaption(stats.cpuHistory.get());
    cpu.history = stats.cpuHistory.get();
    cpu.tint = EdgeDockColor::blue().resolved(dark);
    if (sampled) cpu.level = detailLevel(stats.cpuUsage.get(), 0.8);
    auto& gpu = out[1];
    gpu.id = "GPU";
    gpu.value = stats.gpuUsage.get() ? edgeDockFractionPercent(*stats.gpuUsage.get()) : "—";
    gpu.caption = peakCaption(stats.gpuHistory.get());
    gpu.history = stats.gpuHistory.get();
    gpu.tint = EdgeDockColor::cyan().resolved(dark);
    if (stats.gpuUsage.get()) gpu.level = detailLevel(*stats.gpuUsage.get(), 0.8);
    auto& memory = out[2];
    memory.id = "Memory";
    memory.history = stats.memoryHistory.get();
    memory.tint = EdgeDockColor::purple().resolved(dark);
    if (sampled) {
        const double fraction = stats.memoryUsageFraction();
        memory.value = edgeDockFractionPercent(fraction);
        // Both sizes are divided by 1024³, so 8,589,934,592 used of 17,179,869,184 bytes reads
        // "8.0 of 16 GB". Usage keeps one decimal, the total none.
        constexpr double gib = 1024.0 * 1024.0 * 1024.0;
        memory.caption = formatted("%.1f", double(stats.memoryUsed.get()) / gib) + " of "
            + formatted("%.0f", double(stats.memoryTotal.get()) / gib) + " GB";
        // Memory turns high at 0.85, later than the 0.8 used for CPU and GPU; critical starts at
        // 0.95 for all three.
        memory.level = detailLevel(fraction, 0.85);
    } else {
        memory.value = "—";
        memory.caption = "Measuring";
    }
    return out;
}

// Pairs a process sample with a running app to borrow its display name and icon. The first app
// whose name or executable equals the sample's name wins; without a match the sample's own name
// stays and no icon is set.
EdgeDockProcessItem processItem(int index, const TopProcessSample& sample, const std::vector<RunningApp>& running) {
    const RunningApp* match = nullptr;
    for (const auto& app : running)
        if (app.name == sample.name || (app.executable && *app.executable == sample.name)) {
            match = &app;
            break;
        }
    EdgeDockProcessItem item;
    // The index in front keeps ids distinct when two processes share a name, such as "0-helper"
    // and "1-helper".
    item.id = std::to_string(index) + "-" + sample.name;
    item.name = match && !match->name.empty() ? match->name : sample.name;
    if (match) item.icon = match->icon;
    // Below 1 % the CPU text is left unset; 1.5 becomes "2%". NaN fails the comparison and
    // infinity the finite test, so neither reaches the integer cast.
    if (sample.cpu >= 1 && std::isfinite(sample.cpu)) item.cpu = std::to_string(static_cast<long long>(roundHalfAwayFromZero(sample.cpu))) + "%";
    item.memory = byteCountString(static_cast<std::int64_t>(sample.memoryBytes), ByteCountStyle::memory);
    return item;
}

// ---- Calendar

EdgeDockCalendarEvent calendarEvent(const CalendarGlanceService::GlanceEvent& event, Date now) {
    EdgeDockCalendarEvent out;
    out.id = event.id;
    out.title = event.title;
    out.time = detailShortTime(event.start) + " \u2013 " + detailShortTime(event.end);
    // Seconds until the start, so zero or less means the event has begun. This function does not
    // check whether it has ended; `calendarParts` drops finished events before calling it.
    const double toStart = event.start.timeIntervalSince(now);
    const double length = event.end.timeIntervalSince(event.start);
    if (toStart <= 0) {
        out.status = "Now";
        // Progress is the elapsed share: an hour-long event that began 15 minutes ago gives 900 /
        // 3600 = 0.25. An event without a positive length gets no progress, which also avoids
        // dividing by zero.
        if (length > 0) out.progress = std::min(-toStart / length, 1.0);
    } else if (toStart < 3600) {
        // Rounding up keeps the last seconds from reading "in 0 min": 61 s gives "in 2 min" and 1
        // s gives "in 1 min". At exactly one hour or more the status stays unset.
        out.status = "in " + std::to_string(static_cast<long long>(std::ceil(toStart / 60))) + " min";
    }
    out.color = colorFromHex(event.colorHex);
    out.canJoin = event.joinURL.has_value();
    return out;
}

std::string tomorrowText(const CalendarGlanceService::GlanceEvent& event) {
    return std::string("Tomorrow") + edgeDockPartSeparator + (event.isAllDay ? std::string("All day") : detailShortTime(event.start)) + " "
        + event.title;
}

// Splits the day into the next event, the later ones and tomorrow's line. Nothing is sorted here,
// so `today` must already be in start order for `next` to be the earliest. An event in progress
// still counts as next until its end passes.
CalendarParts calendarParts(const std::vector<CalendarGlanceService::GlanceEvent>& today,
                            const std::optional<CalendarGlanceService::GlanceEvent>& tomorrow, Date now) {
    CalendarParts parts;
    std::vector<const CalendarGlanceService::GlanceEvent*> upcoming;
    for (const auto& e : today) {
        if (e.isAllDay) continue;
        // Set before the end time is tested, so a day whose timed events are all over can be told
        // from a day that had none. All-day events are skipped first and do not count.
        parts.hadEventsToday = true;
        if (e.end > now) upcoming.push_back(&e);
    }
    if (!upcoming.empty()) {
        parts.next = calendarEvent(*upcoming.front(), now);
        parts.joinURL = upcoming.front()->joinURL;
    }
    // Index 0 is already `next`; the loop takes at most three more, indices 1 to 3.
    for (std::size_t i = 1; i < upcoming.size() && i <= 3; ++i) parts.later.push_back(calendarEvent(*upcoming[i], now));
    if (tomorrow) parts.tomorrow = tomorrowText(*tomorrow);
    return parts;
}

// ---- Weather

std::string temperatureText(double celsius, WeatherGlanceService::Unit unit) {
    return WeatherGlanceService::formatTemperature(celsius, unit, text::currentLocaleIdentifier());
}

// High and low are independent. The two-space gap is added only after a high, so a low alone
// starts at the edge, and a reading with neither gives an empty string.
std::string rangeText(const WeatherGlanceService::Reading& reading, WeatherGlanceService::Unit unit) {
    std::string out;
    if (reading.highC) out = "H:" + temperatureText(*reading.highC, unit);
    if (reading.lowC) out += (out.empty() ? "" : "  ") + std::string("L:") + temperatureText(*reading.lowC, unit);
    return out;
}

// Turns a 24-hour label into a 12-hour one: "0" gives "12AM", "9" gives "9AM", "12" gives "12PM"
// and "15" gives "3PM". Labels that are not plain numbers, and every label on a 24-hour clock,
// come back unchanged.
std::string hourLabel(const std::string& label, bool twelveHourClock) {
    if (label.empty()) return label;
    std::size_t at = label[0] == '+' || label[0] == '-' ? 1 : 0;
    // Rejects a lone sign and more than nine digits. Together with the digit check below it
    // guarantees that `stoll` can neither fail to parse nor overflow, either of which would throw.
    if (at == label.size() || at + 9 < label.size()) return label;
    for (std::size_t i = at; i < label.size(); ++i)
        if (label[i] < '0' || label[i] > '9') return label;
    if (!twelveHourClock) return label;
    const long long h = std::stoll(label);
    if (h == 0) return "12AM";
    if (h == 12) return "12PM";
    if (h >= 1 && h <= 11) return std::to_string(h) + "AM";
    return std::to_string(h - 12) + "PM";
}

namespace {
std::string weatherDateId(Date date) { return formatted("%.0f", date.timeIntervalSince1970()); }
std::string weatherReadingSymbol(const WeatherGlanceService::Reading& reading) {
    return reading.conditionSymbolName.value_or(WeatherGlanceService::symbolName(reading.weatherCode, reading.isDay));
}
}

std::vector<EdgeDockWeatherHour> weatherHours(const WeatherGlanceService::Reading& reading, WeatherGlanceService::Unit unit, Date now,
                                              bool twelveHourClock) {
    // The "now" entry comes from the current reading, not from the hourly forecast, so the result
    // has one entry even when no hours are available.
    std::vector<EdgeDockWeatherHour> out { { "now", "Now", weatherReadingSymbol(reading), temperatureText(reading.temperatureC, unit) } };
    if (!reading.hours) return out;
    for (const auto& h : *reading.hours) {
        // The size includes the "now" entry, so at most five forecast hours follow it. Hours at or
        // before `now` are skipped without using up a place.
        if (out.size() > 5) break;
        if (!(h.date > now)) continue;
        out.push_back({ weatherDateId(h.date), hourLabel(h.hourLabel, twelveHourClock),
                        h.conditionSymbolName.value_or(WeatherGlanceService::symbolName(h.weatherCode, h.isDay)),
                        temperatureText(h.temperatureC, unit) });
    }
    return out;
}

// Makes up to five day rows whose bars share one temperature scale, so their positions can be
// compared from row to row.
std::vector<EdgeDockWeatherDay> weatherDays(const WeatherGlanceService::Reading& reading, WeatherGlanceService::Unit unit, Date now,
                                            const Calendar& calendar) {
    // Pointers into `reading.days`, valid for this call. A day is kept until 24 hours after its
    // date, so one dated at midnight stays for the whole of that day instead of vanishing at once.
    std::vector<const WeatherGlanceService::DayForecast*> kept;
    if (reading.days)
        for (const auto& d : *reading.days)
            if (d.date.addingTimeInterval(86'400) > now && kept.size() < 5) kept.push_back(&d);
    if (kept.empty()) return {};
    double lowest = kept.front()->lowC;
    double highest = kept.front()->highC;
    for (const auto* d : kept) {
        lowest = std::min(lowest, d->lowC);
        highest = std::max(highest, d->highC);
    }
    // The floor of one degree prevents a division by zero when all temperatures are equal. For a
    // range of 5 to 20 the span is 15, and a day from 8 to 17 gets the fractions 0.2 and 0.8.
    const double span = std::max(highest - lowest, 1.0);
    std::vector<EdgeDockWeatherDay> out;
    for (const auto* d : kept) {
        EdgeDockWeatherDay day;
        const bool today = calendar.isDateInSameDay(d->date, now);
        day.id = weatherDateId(d->date);
        day.label = today ? "Today" : d->dayLabel;
        day.symbol = d->conditionSymbolName.value_or(WeatherGlanceService::symbolName(d->weatherCode, true));
        day.low = temperatureText(d->lowC, unit);
        day.high = temperatureText(d->highC, unit);
        day.lowerFraction = (d->lowC - lowest) / span;
        day.upperFraction = (d->highC - lowest) / span;
        // Marks the current temperature on today's row alone, on the same scale. It is not
        // clamped: 23 degrees in a 5 to 20 range gives 1.2.
        if (today) day.nowFraction = (reading.temperatureC - lowest) / span;
        out.push_back(std::move(day));
    }
    return out;
}

// ---- Now playing and timer

PlayingTimes playingTimes(const NowPlayingState& state, Date date) {
    // Without a positive duration, which includes NaN, the default times are returned.
    if (!(state.duration > 0)) return {};
    double t = state.elapsed;
    if (state.isPlaying) {
        // `elapsed` was true at `elapsedTimestamp`, so a playing track is advanced by the time
        // since then: 30 s elapsed, stamped 12 s ago, gives 42 s. A paused one keeps its stored
        // value. The result is capped at the duration.
        t = state.elapsed + date.timeIntervalSince(state.elapsedTimestamp);
        if (!(t > 0)) t = 0;
    }
    return { std::min(t, state.duration), state.duration };
}

double timerFraction(const TimerActivityState& timer, Date now) {
    // The fraction is the time left, not the time spent: 75 s remaining of 300 s gives 0.25. A
    // paused timer uses its stored remainder, since the distance to `endsAt` would go on
    // shrinking. An overdue timer gives 0.
    if (!(timer.totalDuration > 0)) return 0;
    double remaining = timer.paused ? timer.pausedRemaining : timer.endsAt.timeIntervalSince(now);
    if (!(remaining > 0)) remaining = 0;
    return remaining / timer.totalDuration;
}

// ---- Home

bool homeIsReady(const HomeGlanceService& home) {
    // Being connected is not enough: a snapshot must have arrived and access must not be
    // restricted.
    return home.state.get() == HomeGlanceService::State::connected && home.snapshot.get()
        && home.access.get() != HomeBridgeMessage::Access::restricted;
}

namespace {
// The room is left out when it is missing, empty or the same as the name, so nothing is repeated.
// `homeTitle` puts the room first, the picker puts the name first.
std::string homeNameWithRoom(const HomeAccessorySnapshot& a, bool roomFirst) {
    if (!a.room || a.room->empty() || *a.room == a.name) return a.name;
    return roomFirst ? *a.room + edgeDockPartSeparator + a.name : a.name + edgeDockPartSeparator + *a.room;
}
}

std::string homeTitle(const EdgeDockHomeTarget& target) {
    if (target.kind == EdgeDockHomeTarget::Kind::accessory && target.accessory) return homeNameWithRoom(*target.accessory, true);
    if (target.kind == EdgeDockHomeTarget::Kind::scene && target.scene) return target.scene->name;
    return "Home";
}

std::vector<HomePickerOption> homePickerOptions(const HomeGlanceService& home) {
    std::vector<HomePickerOption> out { { "Automatic", EdgeDockHomeSelection::automatic(), std::nullopt } };
    const auto selection = home.dockSelection.get();
    const auto& snapshot = home.snapshot.get();
    // Keeps a stored choice that cannot be resolved, or cannot be checked without a snapshot, as a
    // row of its own, so the current selection still has an entry in the list.
    if (selection.kind != EdgeDockHomeSelection::Kind::automatic
        && (!snapshot || home.resolvedDockItem().kind == EdgeDockHomeTarget::Kind::missing))
        out.push_back({ "Unavailable selection", selection, std::nullopt });
    if (snapshot) {
        for (const auto& a : snapshot->accessories) out.push_back({ homeNameWithRoom(a, false), EdgeDockHomeSelection::accessory(a.id), "Devices" });
        for (const auto& s : snapshot->scenes) out.push_back({ s.name, EdgeDockHomeSelection::scene(s.id), "Scenes" });
    }
    return out;
}

EdgeDockThermostatDetail thermostatDetail(const HomeAccessorySnapshot& accessory, HomeGlanceService& home,
                                          const WeatherGlanceService& weather) {
    using M = HomeAccessorySnapshot::ClimateMode;
    const auto unit = weather.unit.get();
    const bool fahrenheit = weather.usesFahrenheit();
    // The step is in Celsius, the unit of the temperatures here: one Fahrenheit degree is 5/9 °C,
    // and otherwise a press moves half a degree.
    const double step = fahrenheit ? 5.0 / 9.0 : 0.5;
    EdgeDockThermostatDetail d;
    d.scaleLow = fahrenheit ? "50°" : "10°";
    d.scaleHigh = fahrenheit ? "90°" : "32°";
    // What the device is doing comes before what it is set to: one still heating after being
    // switched to off shows "Heating", and "Off" appears once neither heating nor cooling runs.
    if (accessory.currentMode == M::heat) {
        d.status = "Heating";
        d.statusSymbol = "flame.fill";
        d.isActive = true;
    } else if (accessory.currentMode == M::cool) {
        d.status = "Cooling";
        d.statusSymbol = "snowflake";
        d.isActive = true;
    } else if (accessory.targetMode == M::off) {
        d.status = "Off";
        d.statusSymbol = "power";
    } else {
        d.status = "Idle";
        d.statusSymbol = "thermometer.medium";
    }
    d.current = accessory.currentTemperatureC ? temperatureText(*accessory.currentTemperatureC, unit) : "—";
    if (const auto set = home.displayedTarget(accessory)) {
        d.target = temperatureText(*set, unit);
        // Position on the scale labelled above. 10 to 32 °C spans 22 degrees; 50 to 90 °F is 10 to
        // 32.22 °C, so 22.22. A target of 21 °C gives 11 / 22 = 0.5.
        d.targetFraction = (*set - 10) / (fahrenheit ? 22.22 : 22);
    }
    if (const auto& reading = weather.reading.get())
        d.outside = "Outside " + temperatureText(reading->temperatureC, unit) + edgeDockPartSeparator + reading->conditionName();
    d.mode = accessory.targetMode;
    d.isEnabled = accessory.isReachable;
    // The callbacks hold a bare pointer to the service but their own copy of the accessory, so
    // `home` must outlive the detail, while the snapshot the accessory came from may be replaced.
    HomeGlanceService* service = &home;
    d.onDecrease = [service, accessory, step] { service->adjustTarget(accessory, -step); };
    d.onIncrease = [service, accessory, step] { service->adjustTarget(accessory, step); };
    d.onMode = [service, accessory](M mode) { service->setMode(mode, accessory); };
    return d;
}

EdgeDockHomeCard homeCard(const EdgeDockHomeTarget& target, HomeGlanceService& home, WeatherGlanceService::Unit unit) {
    EdgeDockHomeCard card;
    card.summary = EdgeDockHomeSummary::make(target, [unit](double c) { return temperatureText(c, unit); });
    card.showsName = false;
    // Starts with callbacks that do nothing, because calling an empty `std::function` throws.
    // Decrease and increase keep them for every target; only the main action is replaced below.
    card.onDecrease = [] {};
    card.onIncrease = [] {};
    card.onAction = [] {};
    HomeGlanceService* service = &home;
    if (target.kind == EdgeDockHomeTarget::Kind::accessory && target.accessory) {
        const auto& a = *target.accessory;
        using K = HomeAccessorySnapshot::Kind;
        card.room = a.room;
        card.isEnabled = a.isReachable;
        // The title names the change a press would make, so it is set only when the current state
        // is known: an open garage door offers "Close". A thermostat gets no title.
        switch (a.kind) {
        case K::garageDoor:
            if (a.isOpen) card.actionTitle = *a.isOpen ? "Close" : "Open";
            break;
        case K::lock:
            if (a.isLocked) card.actionTitle = *a.isLocked ? "Unlock" : "Lock";
            break;
        case K::thermostat: break;
        default:
            if (a.isOn) card.actionTitle = *a.isOn ? "Turn Off" : "Turn On";
            break;
        }
        card.onAction = [service, a] { service->toggle(a); };
    } else if (target.kind == EdgeDockHomeTarget::Kind::scene && target.scene) {
        card.actionTitle = "Run Scene";
        // Copies just the scene's id, so the callback does not depend on `target` after this
        // function returns.
        card.onAction = [service, id = target.scene->id] { service->runScene(id); };
    }
    return card;
}

}
