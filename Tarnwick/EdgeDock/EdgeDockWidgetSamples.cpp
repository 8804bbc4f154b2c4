/*
 * Supplies a fixed example value for each widget without reading the model or any service. The
 * parts that take work, namely the date, the size text and the artwork, are built together on
 * first use and shared by later calls. The one outside input is the icon lookup, which the
 * downloads example uses when it is given.
 */
#include <cmath>
#include <mutex>

#include "Foundation/Calendar.hpp"
#include "Foundation/TextFormat.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetValue.hpp"

namespace tarnwick {

namespace {

struct SampleWidgetPieces {
    Date date;
    std::string sizeText;
    std::string downloadsSubtitle;
    platform::Bitmap artwork;
};

// A 68-point square at 2 pixels a point: the warm three-colour gradient, top leading to bottom trailing,
// with a white note over its centre.
platform::Bitmap sampleWidgetArtwork() {
    constexpr int side = 136;
    const platform::Color stops[3] = { platform::Color::rgb(1.0, 0.62, 0.30), platform::Color::rgb(0.93, 0.30, 0.47),
                                       platform::Color::rgb(0.45, 0.26, 0.80) };
    // Four bytes a pixel in the order red, green, blue, alpha, row after row. The cast comes first
    // so the product is computed in size_t.
    std::vector<std::uint8_t> px(std::size_t(side) * side * 4);
    const double c = side / 2.0;
    // The size the note is built from, 136 * 0.29 * 0.22, or about 8.7 pixels; the head, stem and
    // flag all scale with the side.
    const double head = side * 0.29 * 0.22;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Runs from 0 at the top left pixel to 270 / 270 = 1 at the bottom right one, with
            // equal colour along each rising diagonal.
            const double t = (x + y) / double(2 * (side - 1));
            // Each half of the range is stretched to 0 through 1 between two stops: 0.25 is midway
            // from the first to the second, 0.75 midway from the second to the third.
            const auto color = t < 0.5 ? stops[0].mixed(stops[1], t * 2) : stops[1].mixed(stops[2], (t - 0.5) * 2);
            // The head's centre sits left of and below the middle of the square, at about (62.8,
            // 79.8).
            const double hx = x - (c - head * 0.6), hy = y - (c + side * 0.29 * 0.3);
            // An ellipse test: the factors 1.3 and 0.8 make the head about 9.9 pixels wide and 7.8
            // high, each measured from its centre.
            const bool inHead = (hx * hx) / (head * head * 1.3) + (hy * hy) / (head * head * 0.8) <= 1;
            // The stem is placed from the head's centre, so it meets the head's right side; it
            // reaches about 2.4 pixels to each side of this line.
            const double stemX = c - head * 0.6 + head * 1.05;
            const bool inStem = x >= stemX - side * 0.018 && x <= stemX + side * 0.018 && y >= c - side * 0.29 * 0.5
                && y <= c + side * 0.29 * 0.3;
            // The lower edge drops by 0.35 pixel for each pixel to the right, so the flag grows
            // from 6.8 to about 10.1 pixels in height.
            const bool inFlag = x >= stemX && x <= stemX + head * 1.1 && y >= c - side * 0.29 * 0.5
                && y <= c - side * 0.29 * 0.5 + side * 0.05 + (x - stemX) * 0.35;
            const auto out = inHead || inStem || inFlag ? platform::Color::white(1) : color;
            auto* p = px.data() + (std::size_t(y) * side + x) * 4;
            // Adding a half before the cast rounds to the nearest byte; a full component gives
            // 255.5 and still ends at 255.
            p[0] = std::uint8_t(out.red * 255 + 0.5);
            p[1] = std::uint8_t(out.green * 255 + 0.5);
            p[2] = std::uint8_t(out.blue * 255 + 0.5);
            p[3] = 255;
        }
    }
    return platform::Bitmap(side, side, std::move(px));
}

const SampleWidgetPieces& sampleWidgetPieces() {
    // A local static is initialised once, even when several threads arrive together, so the pixels
    // are drawn a single time and the returned reference stays valid.
    static const SampleWidgetPieces pieces = [] {
        SampleWidgetPieces made;
        // A calendar that refuses the components shows the first instant of 2026 instead.
        made.date = Calendar::current().date({ 2026, 9, 22, 9, 41, std::nullopt }).value_or(Date::fromTimeIntervalSince1970(1'767'225'600));
        made.sizeText = byteCountString(2'400'000, ByteCountStyle::file);
        made.downloadsSubtitle = std::string("4m ago") + edgeDockPartSeparator + made.sizeText;
        made.artwork = sampleWidgetArtwork();
        return made;
    }();
    return pieces;
}

}

EdgeDockWidgetValue EdgeDockWidgetValue::sample(EdgeDockWidget widget, const EdgeDockFileIcon& fileIcon) {
    using C = EdgeDockColor;
    using P = EdgeDockWidgetPresence;
    const auto& pieces = sampleWidgetPieces();
    EdgeDockWidgetValue v;
    // The common presence; the media example raises it to live and the timer example lowers it to
    // idle.
    v.presence = P::steady;
    switch (widget) {
    case EdgeDockWidget::nowPlaying:
        v.title = "Golden Hour Drive";
        v.subtitle = "The Islanders";
        v.symbol = "music.note";
        v.tint = C::pink();
        v.artwork = pieces.artwork;
        v.presence = P::live;
        v.compactTitle = "Playing";
        v.context = "The Islanders";
        v.face = EdgeDockFace::Media { true, true };
        break;
    case EdgeDockWidget::nextEvent:
        v.title = "Design review";
        v.subtitle = "in 19 min";
        v.symbol = "calendar";
        v.tint = C::cyan();
        v.compactTitle = "19 min";
        v.context = "In 19 min";
        v.face = eventFace(pieces.date, false);
        break;
    case EdgeDockWidget::clipboard:
        v.title = "Meet at 6 by the pier";
        v.subtitle = "Notes";
        v.symbol = "text.alignleft";
        v.tint = C::purple();
        v.compactTitle = "Text";
        v.context = std::string("Text") + edgeDockPartSeparator + "Notes";
        v.face = EdgeDockFace::Clip { EdgeDockClipKind { EdgeDockClipKind::Text {} } };
        break;
    case EdgeDockWidget::systemActivity:
        v.title = "28%";
        v.subtitle = "63%";
        v.symbol = "waveform.path.ecg";
        v.tint = C::cyan();
        // Each level repeats its text as a fraction, 0.28 for 28%, since the two are separate
        // fields and nothing here derives one from the other.
        v.readouts = { { "cpu", "CPU", std::nullopt, "28%", 0.28, std::nullopt, C::blue(), false, "CPU" },
                       { "memory", "RAM", std::nullopt, "63%", 0.63, std::nullopt, C::purple(), false, "memory" } };
        break;
    case EdgeDockWidget::downloads:
        v.title = "Beach.png";
        v.subtitle = pieces.downloadsSubtitle;
        v.symbol = "checkmark.circle";
        v.tint = C::green();
        // Without a lookup the artwork stays unset and the symbol above is what remains.
        if (fileIcon) v.artwork = fileIcon("Beach.png");
        v.compactTitle = pieces.sizeText;
        v.context = pieces.downloadsSubtitle;
        v.face = EdgeDockFace::Download { false, true };
        break;
    case EdgeDockWidget::deviceBatteries:
        v.title = "82%";
        v.subtitle = EdgeDockBatteryEntry::macName;
        v.symbol = "laptopcomputer";
        v.tint = C::primary();
        v.compactTitle = "82%";
        v.context = "Charging";
        v.face = EdgeDockFace::Batteries {};
        // The first row repeats the title's 82% and is the one marked as charging, in line with
        // the context text.
        v.readouts = { { "mac", std::nullopt, "laptopcomputer", "82%", 0.82, std::nullopt, std::nullopt, true, EdgeDockBatteryEntry::macName },
                       { "phone", std::nullopt, "iphone", "64%", 0.64, std::nullopt, std::nullopt, false, "iPhone" },
                       { "airpods", std::nullopt, "airpods.pro", "95%", 0.95, std::nullopt, std::nullopt, false, "AirPods Pro" } };
        break;
    case EdgeDockWidget::weather:
        v.title = "72°";
        v.subtitle = "Cupertino";
        v.symbol = "sun.max.fill";
        v.tint = C::orange();
        v.compactTitle = "72°";
        v.context = "Sunny";
        v.face = EdgeDockFace::Weather { "78°", "57°" };
        break;
    case EdgeDockWidget::home:
        v.title = "72°";
        v.subtitle = std::string("Living Room, 72°") + edgeDockPartSeparator + "Heating";
        v.symbol = "thermometer.medium";
        v.tint = C::orange();
        v.compactTitle = "72°";
        v.context = "Heating";
        v.face = EdgeDockFace::Thermostat { "71°", "Heating", C::orange() };
        break;
    case EdgeDockWidget::timer:
        v.title = "Timer";
        v.subtitle = "Start a timer";
        v.symbol = "timer";
        v.tint = C::orange();
        v.presence = P::idle;
        v.face = EdgeDockFace::TimerPresets { { 1, 10, 25, 45 } };
        break;
    }
    return v;
}

}
