/*
 * Builds the fixed set of widget samples, arranges them into two showcase rows and draws a single
 * sample on request. The catalog generates module and span pairs and then filters them;
 * showcaseRow draws from the catalog, alternating narrow and wide. The view passes its module,
 * span and face to demoSample, which picks the drawing. Catalog and rows are function-local
 * statics, so the first call to showcaseRows also builds the catalog.
 */
#include "Tarnwick/Glances/GlanceWidgetDemo.hpp"

#include <algorithm>
#include <functional>

#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoSamples.hpp"

namespace tarnwick {

using DemoFace = GlanceWidgetDemoEntry::Face;

// Covers the same three fields as the defaulted equality, so equal entries hash alike. A field
// added to the struct belongs here too. Each step mixes in the previous h, which makes the order
// of the feeds matter.
std::size_t GlanceWidgetDemoEntry::hash() const {
    std::size_t h = 0;
    const auto feed = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    feed(std::hash<std::string_view> {}(toRaw(module)));
    feed(std::hash<int> {}(span));
    feed(std::hash<std::string_view> {}(toRaw(face)));
    return h;
}

Size glanceTileSize(int span) {
    // Spans are codes, not plain column counts: 8 is four columns, 12 one and 22 two, these three
    // being two rows tall (150 + 12 + 150 = 312). Span 8 gives 4 * 150 + 3 * 12 = 636 by 312, and
    // span 3 gives 474 by 150. An unlisted code above 3 is sized like span 3.
    const int columns = span == 22 ? 2 : span == 12 ? 1 : span == 8 ? 4 : span <= 1 ? 1 : span == 2 ? 2 : 3;
    const double height = span == 8 || span == 12 || span == 22 ? 312 : 150;
    return { 150.0 * columns + 12.0 * (columns - 1), height };
}

namespace {

// Upper end of the catalog's span loop, before demoCatalogKeeps thins the result. Volume, for
// example, gets spans 1 and 2 here and loses 2 there.
int demoLargestOneRowSpan(GlanceModule m) {
    switch (m) {
    case GlanceModule::battery:
    case GlanceModule::volume:
    case GlanceModule::brightness: return 2;
    case GlanceModule::tvRemote: return 1;
    default: return 3;
    }
}

// The face is not looked at, so dropping timer at span 3 removes its standard and its running
// sample alike.
bool demoCatalogKeeps(const GlanceWidgetDemoEntry& e) {
    using M = GlanceModule;
    if (e.module == M::teams || e.span == 8) return false;
    if (e.span == 3 && (e.module == M::clock || e.module == M::today || e.module == M::vitals || e.module == M::shortcuts || e.module == M::timer))
        return false;
    return !(e.span >= 2 && (e.module == M::volume || e.module == M::brightness));
}

// Keeps the given order. The modules that remain are the ones catalog loops over, which gives
// showcaseRow the span-1 entry it needs for each.
std::vector<GlanceModule> demoAddable(std::vector<GlanceModule> modules) {
    const auto& addable = addableGlanceModules();
    std::erase_if(modules, [&](GlanceModule m) { return std::find(addable.begin(), addable.end(), m) == addable.end(); });
    return modules;
}

}

const std::vector<GlanceWidgetDemoEntry>& GlanceWidgetDemoEntry::catalog() {
    static const std::vector<GlanceWidgetDemoEntry> entries = [] {
        std::vector<GlanceWidgetDemoEntry> all;
        for (const GlanceModule m : addableGlanceModules())
            for (int span = 1; span <= demoLargestOneRowSpan(m); ++span) all.push_back({ m, span, DemoFace::standard });
        // Appended after the standard faces, and showcaseRow keeps that order: the narrow list of
        // today starts with the standard face and goes on to calendarMonth.
        all.push_back({ GlanceModule::today, 1, DemoFace::calendarMonth });
        for (int span = 1; span <= 3; ++span) all.push_back({ GlanceModule::timer, span, DemoFace::runningTimer });
        std::erase_if(all, [](const GlanceWidgetDemoEntry& e) { return !demoCatalogKeeps(e); });
        return all;
    }();
    return entries;
}

std::vector<GlanceWidgetDemoEntry> GlanceWidgetDemoEntry::showcaseRow(const std::vector<GlanceModule>& modules) {
    const std::size_t n = modules.size();
    if (n == 0) return {};
    struct Lists {
        std::vector<GlanceWidgetDemoEntry> narrow, wide;
        std::size_t narrowAt { 0 }, wideAt { 0 };
    };
    std::vector<Lists> lists(n);
    for (std::size_t i = 0; i < n; ++i)
        for (const auto& e : catalog())
            if (e.module == modules[i] && e.span == 1) lists[i].narrow.push_back(e);
            else if (e.module == modules[i] && e.span > 1) lists[i].wide.push_back(e);
    // A module should land on even and odd slots in turn, to show both widths. With 7 modules the
    // first one falls on slots 0, 7, 14 and 21, so the parity flips by itself and four passes give
    // two of each. With an even count it would stay on the same parity, so each pass starts one
    // module later: with 4 modules the first one falls on slots 0, 7, 10 and 13.
    const bool odd = n % 2 == 1;
    const std::size_t passes = odd ? 4 : n;
    std::vector<GlanceWidgetDemoEntry> row;
    for (std::size_t r = 0; r < passes; ++r)
        for (std::size_t j = 0; j < n; ++j) {
            // Parity comes from the row's real length, not from r and j. A module without wide
            // samples fills an odd slot with a narrow one. The cursors wrap, so wide spans 2 and 3
            // come out as 2, 3, 2.
            Lists& l = lists[odd ? j : (j + r) % n];
            if (row.size() % 2 == 1 && !l.wide.empty()) row.push_back(l.wide[l.wideAt++ % l.wide.size()]);
            else if (!l.narrow.empty()) row.push_back(l.narrow[l.narrowAt++ % l.narrow.size()]);
        }
    return row;
}

const std::vector<std::vector<GlanceWidgetDemoEntry>>& GlanceWidgetDemoEntry::showcaseRows() {
    using M = GlanceModule;
    static const std::vector<std::vector<GlanceWidgetDemoEntry>> rows {
        showcaseRow(demoAddable({ M::clock, M::weather, M::battery, M::shortcuts, M::volume, M::clipboard, M::today })),
        showcaseRow(demoAddable({ M::vitals, M::timer, M::homeKit, M::brightness, M::reminders, M::nowPlaying, M::tvRemote })),
    };
    return rows;
}

namespace {

// The colours sit in functions so that they are built on first use and do not depend on the order
// of static initialisation across source files.
const ui::Color& volumeBlue() {
    static const ui::Color c(0.35, 0.69, 1.0);
    return c;
}
const ui::Color& volumeDeepBlue() {
    static const ui::Color c(0.2, 0.53, 0.93);
    return c;
}
const ui::Color& brightnessYellow() {
    static const ui::Color c(1.0, 0.8, 0.22);
    return c;
}

// The three symbols and the link the samples leave open, chosen once.
constexpr const char* demoShortcutSymbolFour = "music.note";
constexpr const char* demoShortcutSymbolFive = "bell.fill";
constexpr const char* demoShortcutSymbolNine = "gearshape.fill";
constexpr const char* demoClipboardLinkTitle = "tide.fm/map";

std::vector<DemoShortcuts::Icon> demoShortcutIcons() {
    return {
        { ui::Color(0.2, 0.5, 0.98), "house.fill" },      { ui::Color(1.0, 0.58, 0.0), "timer" },
        { ui::Color(0.2, 0.78, 0.35), "message.fill" },   { ui::Color(0.55, 0.35, 0.95), demoShortcutSymbolFour },
        { ui::Color(1.0, 0.23, 0.19), demoShortcutSymbolFive }, { ui::Color(0.19, 0.69, 0.78), "car.fill" },
        { ui::Color(0.35, 0.34, 0.84), "camera.fill" },   { ui::Color(1.0, 0.18, 0.47), "heart.fill" },
        { ui::Color(0.56, 0.56, 0.58), demoShortcutSymbolNine }, { ui::Color(0.0, 0.48, 1.0), "airplane" },
        { ui::Color(0.98, 0.75, 0.1), "lightbulb.fill" }, { ui::Color(0.2, 0.7, 0.4), "leaf.fill" },
    };
}

// Most samples need just the wide flag, while shortcuts, clipboard, reminders and homeKit take the
// span itself. The face matters for today and timer alone, the scheme for the brightness accent.
// Teams and tvRemote give an empty view.
ui::View demoSample(GlanceModule module, int span, DemoFace face, ui::ColorScheme scheme) {
    const bool wide = span >= 2;
    using M = GlanceModule;
    switch (module) {
    case M::clock: return DemoClock { wide };
    case M::weather:
        return DemoWeather { wide, { { "Today", "sun.max.fill", 57, 78 }, { "Wed", "cloud.sun.fill", 56, 74 }, { "Thu", "cloud.rain.fill", 54, 69 },
                                     { "Fri", "sun.max.fill", 55, 75 }, { "Sat", "sun.max.fill", 57, 77 } } };
    case M::today: return DemoToday { wide, face == DemoFace::calendarMonth };
    case M::nextMeeting: return DemoPlaceholder { M::nextMeeting };
    case M::vitals: return DemoVitals { wide, { { "CPU", 0.28, glanceBlue }, { "GPU", 0.41, glanceCyan }, { "RAM", 0.63, glanceOrange } } };
    case M::nowPlaying: return DemoNowPlaying { wide };
    case M::battery: return DemoBattery { wide };
    case M::timer: return DemoTimer { wide, face == DemoFace::runningTimer, { 1, 10, 25, 45 }, { ui::Color(1.0, 0.702, 0.251), glanceOrange } };
    case M::volume:
        return DemoLevel { wide, 0.35, "VOLUME", "BUILT-IN SPEAKERS", "speaker.wave.2.fill", volumeBlue(), { volumeBlue(), volumeDeepBlue() } };
    case M::brightness:
        return DemoLevel { wide, 0.7, "BRIGHTNESS", "BUILT-IN DISPLAY", "circle.lefthalf.filled",
                           scheme == ui::ColorScheme::dark ? glanceOrange : ui::Color(0.78, 0.478, 0.0), { brightnessYellow(), glanceOrange } };
    case M::shortcuts: return DemoShortcuts { span, demoShortcutIcons() };
    case M::clipboard:
        return DemoClipboard { span,
                               { "Meet at 6 by the pier", demoClipboardLinkTitle, "Beach day.heic", "#3298ED" },
                               { "NOTES", "BROWSER", "PHOTOS", "VIEWER" },
                               { "2M", "9M", "14M", "18M" },
                               { "text.quote", "link", "photo", "paintpalette" } };
    case M::reminders: return DemoReminders { span, { "Buy groceries", "Call Mom", "Water plants" } };
    case M::homeKit: return DemoHome { span };
    case M::teams:
    case M::tvRemote: return ui::View();
    }
    return ui::View();
}

}

ui::View GlanceWidgetDemoView::body(const ui::Environment& env) const {
    return ui::Group({ demoSample(module, span, face, env.get<ui::ColorSchemeKey>()) })
        .allowsHitTesting(false)
        .accessibilityHidden(true);
}

}
