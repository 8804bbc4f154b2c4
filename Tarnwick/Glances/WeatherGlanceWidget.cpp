/*
 * Draws the weather service's latest reading, or a short status when there is none. Without a
 * reading, the body shows a spinner or statusText, and a tap goes either to the location request
 * or to the settings callback. With one, the left column holds city, temperature and the text
 * chosen by summary, and the wide form adds up to five forecast rows. WeatherForecastRange places
 * those rows' bars on one temperature scale, worked out from the days shown. Comparisons and
 * colours use Celsius; the chosen unit matters only once a temperature is formatted.
 */
#include "Tarnwick/Glances/WeatherGlanceWidget.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"

namespace tarnwick {

using Weather = WeatherGlanceService;

// True only while the question is still open. A refusal gives false, so tap then leads to the
// settings callback instead of asking again. The status text, its icon and tap all depend on this
// one test.
bool WeatherWidget::needsLocationPermission(const Weather& w) {
    return w.locationMode.get() == Weather::LocationMode::automatic && w.authorization.get() == platform::LocationAuthorization::notDetermined;
}

// The order sets the priority: a location problem hides an error, and an error hides the hint to
// choose a city. Body asks for this text only when there is no reading and no refresh is running.
std::string WeatherWidget::statusText(const Weather& w) {
    if (needsLocationPermission(w)) return "Location access needed";
    const auto a = w.authorization.get();
    if (w.locationMode.get() == Weather::LocationMode::automatic &&
        (a == platform::LocationAuthorization::restricted || a == platform::LocationAuthorization::denied))
        return "Location access needed";
    if (w.lastError.get()) return "Unavailable";
    return "Choose a city";
}

// A symbol supplied with the reading wins; otherwise it is derived from the weather code and
// whether it is day.
std::string WeatherWidget::readingSymbol(const Weather::Reading& r) {
    return r.conditionSymbolName ? *r.conditionSymbolName : Weather::symbolName(r.weatherCode, r.isDay);
}

// A forecast stands for a whole day, so the derived symbol is the daytime one.
std::string WeatherWidget::daySymbol(const Weather::DayForecast& d) {
    return d.conditionSymbolName ? *d.conditionSymbolName : Weather::symbolName(d.weatherCode, true);
}

// Picks the first text that the data supports: tomorrow's change, then today's high and low, then
// the condition alone. Texts with two parts carry their own line break, which fits the limit of
// two lines in body.
WeatherWidget::Summary WeatherWidget::summary(const Weather::Reading& r, Date now, Weather::Unit unit, const std::string& locale) {
    if (r.days && r.days->size() >= 2) {
        const auto& d0 = (*r.days)[0];
        const auto& d1 = (*r.days)[1];
        const double gap = d1.date.timeIntervalSince(d0.date);
        const double change = d1.highC - d0.highC;
        // The first two entries count as today and tomorrow only if now lies between them and they
        // are 21 to 27 hours apart. Days of 23 or 25 hours at a clock change pass; a missing day,
        // with a gap of 48 hours, does not, nor does a forecast whose second day has begun. The
        // change is measured in Celsius whatever the unit: highs of 18 and 21 give "Warmer", while
        // 18 and 16.5 fall through to the next text.
        if (now >= d0.date && now < d1.date && gap >= 75600 && gap <= 97200 && std::abs(change) >= 2)
            return { "thermometer.medium", std::string(change > 0 ? "Warmer" : "Cooler") + " tomorrow,\nwith a high of " +
                                               Weather::formatTemperature(d1.highC, unit, locale) };
    }
    // Both figures are needed, since the line prints them as a pair.
    if (r.highC && r.lowC)
        return { readingSymbol(r), r.conditionName() + "\nH:" + Weather::formatTemperature(*r.highC, unit, locale) + "  L:" +
                                       Weather::formatTemperature(*r.lowC, unit, locale) };
    return { readingSymbol(r), r.conditionName() };
}

namespace {

// Erases by the length of the degree string, not by 1, because the sign takes more than one byte
// in UTF-8. "21°" becomes "21"; text without the sign comes back unchanged.
std::string withoutDegrees(std::string s) {
    const std::string degree = "\u00b0";
    for (auto at = s.find(degree); at != std::string::npos; at = s.find(degree)) s.erase(at, degree.size());
    return s;
}

// Counts graphemes, so a degree sign is one character and not two bytes. The zero test prevents
// the unsigned subtraction from wrapping to a huge number for an empty text.
std::size_t charactersBeforeLast(const std::string& s) {
    const std::size_t n = text::graphemeCount(s);
    return n == 0 ? 0 : n - 1;
}

}

// One width serves both value columns in the whole table, so the range bars line up from row to
// row. A text such as "-12°" has 3 characters before its last and keeps 23; a single longer one
// such as "-104°" moves the table to 27.
double WeatherWidget::valueWidth(const std::vector<Weather::DayForecast>& days, Weather::Unit unit, const std::string& locale) {
    for (const auto& d : days)
        if (charactersBeforeLast(Weather::formatTemperature(d.lowC, unit, locale)) > 3 ||
            charactersBeforeLast(Weather::formatTemperature(d.highC, unit, locale)) > 3)
            return 27;
    return 23;
}

// Wide, the column takes 43 % of the content width up to 150: 300 gives 129, while 400 would give
// 172 and is held at 150. Narrow, it takes everything.
double WeatherWidget::leftColumnWidth(double cw, bool isWide) { return isWide ? std::min(0.43 * cw, 150.0) : cw; }

// Does one thing or the other: while permission is undecided the settings callback isn't called.
// The callback is optional and tested before use.
void WeatherWidget::tap() const {
    if (needsLocationPermission(*weather)) weather->requestLocationAccess();
    else if (openWeatherSettings) openWeatherSettings();
}

// Takes Celsius. Upper limits are exclusive, so 12 already belongs to the third colour and 30 to
// the last.
ui::Color WeatherForecastRange::color(double t) {
    if (t < 0) return { 0.28, 0.67, 0.98 };
    if (t < 12) return { 0.34, 0.82, 0.83 };
    if (t < 22) return { 0.97, 0.80, 0.20 };
    if (t < 30) return { 1.0, 0.64, 0.0 };
    return { 1.0, 0.43, 0.11 };
}

// Places one day's range on a track of width w. With low 10, high 18, a scale of 8 to 24 and w =
// 80, the span is 16, start 0.125 and end 0.625, giving x = 10 and width 40.
WeatherForecastRange::Bar WeatherForecastRange::bar(double low, double high, double lower, double upper, double w) {
    // The floor of 1 avoids a division by zero when the days share a single temperature.
    const double span = std::max(upper - lower, 1.0);
    const double start = std::clamp((low - lower) / span, 0.0, 1.0);
    const double end = std::min(std::max((high - lower) / span, start), 1.0);
    // A day with equal low and high still gets a bar of 3, unless the track itself is narrower.
    const double width = std::min(std::max((end - start) * w, 3.0), w);
    // Pulls the bar back so that its minimum width doesn't stick out on the right: a start of 1 on
    // a track of 80 gives x = 77 for a bar of 3. The width never exceeds w, so the second term
    // can't be negative.
    return { std::min(start * w, w - width), width };
}

ui::View WeatherForecastRange::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    const WeatherForecastRange self = *this;
    return ui::GeometryReader([self, pt, dark](const ui::GeometryProxy& proxy) -> ui::View {
        const double w = unscaled(proxy.size().width, pt.factor);
        // The bar is worked out in unscaled points, so its minimum of 3 grows with the island's
        // scale like the other sizes.
        const Bar b = bar(self.low, self.high, self.lower, self.upper, w);
        return ui::ZStack(ui::Alignment::leading, {
            ui::Capsule(ui::CornerStyle::continuous).fill(ui::primary.opacity(dark ? 0.14 : 0.10)),
            ui::Capsule(ui::CornerStyle::continuous)
                .fill(ui::LinearGradient { ui::Gradient::colors({ color(self.low), color(self.high) }), ui::UnitPoint::leading(), ui::UnitPoint::trailing() })
                .frame(ui::width(glanceScaled(b.width, pt)).maxHeight(ui::infinity))
                .offset(glanceScaled(b.x, pt), 0),
        }).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading);
    }).accessibilityHidden();
}

ui::View WeatherWidget::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const std::string locale = env.get<ui::LocaleKey>();
    const ui::Color primaryInk = glancePrimaryInk(scheme);
    const ui::Color secondaryInk = isLockScreen ? ui::Color::white.opacity(0.78) : glanceSecondaryInk(scheme);
    const auto reading = weather->reading.get();
    const auto unit = weather->unit.get();
    const bool refreshing = weather->isRefreshing.get();
    const auto temp = [unit, locale](double c) { return Weather::formatTemperature(c, unit, locale); };
    const WeatherWidget self = *this;

    // Only a missing reading leads here. During a refresh with a reading at hand, the old figures
    // stay on screen.
    if (!reading) {
        ui::Views items { ui::Text(ui::verbatim, "Weather").font(glanceFont(13, ui::Weight::semibold, pt)) };
        if (refreshing) {
            items.push_back(islandScaledControl(ui::View(ui::ProgressView {}).foregroundStyle(primaryInk)));
            items.push_back(ui::Text(ui::verbatim, "Updating\u2026").font(glanceFont(12, ui::Weight::regular, pt)));
        } else {
            items.push_back(ui::Image::system(needsLocationPermission(*weather) ? "location.fill" : "cloud.fill").font(glanceFont(20, ui::Weight::regular, pt)));
            items.push_back(ui::Text(ui::verbatim, statusText(*weather)).font(glanceFont(12, ui::Weight::medium, pt)));
        }
        // The content shape makes the empty space around the text respond to the tap as well. This
        // is the only branch that attaches tap; the view with a reading has no tap handler here.
        return ui::VStack(ui::HorizontalAlignment::center, glanceScaled(7, pt), std::move(items))
            .multilineTextAlignment(ui::TextAlignment::center)
            .padding(ui::Edge::horizontal, glanceScaled(8, pt))
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
            .contentShape(ui::Rectangle())
            .onTapGesture([self] { self.tap(); })
            .foregroundStyle(primaryInk);
    }

    // A copy, so the layout closure below keeps a consistent reading of its own.
    const Weather::Reading r = *reading;
    const bool automatic = weather->locationMode.get() == Weather::LocationMode::automatic;
    const Summary sum = summary(r, Date::now(), unit, locale);
    // Local copies let the [=] closure take the two flags by value; naming the members there would
    // capture this.
    const bool wide = isWide;
    const bool lock = isLockScreen;
    return ui::GeometryReader([=](const ui::GeometryProxy& proxy) -> ui::View {
        const double W = unscaled(proxy.size().width, pt.factor);
        const double H = unscaled(proxy.size().height, pt.factor);
        // 28 is the padding of 14 on both sides applied at the end of this closure, so the two
        // must change together. The floor of 0 keeps frames from getting a negative size on a tile
        // smaller than its padding.
        const double cw = std::max(W - 28, 0.0);
        const double ch = std::max(H - 28, 0.0);

        ui::Views cityRow { ui::Text(ui::verbatim, r.city ? *r.city : "Weather")
                                .font(glanceFont(14.5, ui::Weight::semibold, pt))
                                .lineLimit(1)
                                .truncation(ui::Truncation::tail)
                                .layoutPriority(1) };
        if (automatic)
            cityRow.push_back(ui::Image::system("location.fill").font(glanceFont(9, ui::Weight::medium, pt)).accessibilityLabel("Current location"));
        const std::string now = temp(r.temperatureC);
        const ui::View header = ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(-3, pt), {
            ui::HStack(ui::VerticalAlignment::center, glanceScaled(4, pt), std::move(cityRow)),
            ui::Text(ui::verbatim, now)
                .font(glanceFont(44, ui::Weight::light, pt))
                .tracking(glanceScaled(-1.4, pt))
                .lineLimit(1)
                .minimumScaleFactor(0.9)
                .accessibilityLabel("Current temperature, " + now),
        });
        // On the lock screen the gap above the text is a fixed 2; elsewhere it is a spacer of at
        // least 2 that can grow.
        const ui::View summaryBlock = ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(2, pt), {
            ui::HStack(ui::VerticalAlignment::center, glanceScaled(6, pt), {
                ui::Image::system(sum.symbol).font(glanceFont(13, ui::Weight::medium, pt)).accessibilityHidden(),
                ui::Spacer(0),
            }).frame(ui::height(glanceScaled(13.5, pt)), ui::Alignment::leading),
            lock ? ui::View(ui::Color::clear).frame(ui::height(glanceScaled(2, pt))) : ui::View(ui::Spacer(glanceScaled(2, pt))),
            ui::Text(ui::verbatim, sum.text)
                .font(glanceFont(11.5, ui::Weight::medium, pt))
                .lineLimit(2)
                .minimumScaleFactor(0.85)
                .fixedSize(false, true),
        });
        // The spacer keeps at least 15 between header and summary and pushes the summary to the
        // bottom of the column.
        const ui::View left = ui::VStack(ui::HorizontalAlignment::leading, 0, { header, ui::Spacer(glanceScaled(15, pt)), summaryBlock })
                                  .frame(ui::size(glanceScaled(leftColumnWidth(cw, wide), pt), glanceScaled(ch, pt)), ui::Alignment::topLeading);
        ui::Views columns { left };
        if (wide) {
            ui::View forecast;
            if (r.days && !r.days->empty()) {
                // Takes at most five days and copes with fewer. The test above guarantees at least
                // one, which front() needs.
                std::vector<Weather::DayForecast> days(r.days->begin(), r.days->begin() + std::ptrdiff_t(std::min<std::size_t>(5, r.days->size())));
                // Starts from the first day and widens over the days shown, so later days that are
                // cut off don't squeeze the bars. Days of 8 to 15 and 11 to 24 give a common scale
                // of 8 to 24.
                double lower = days.front().lowC, upper = days.front().highC;
                for (const auto& d : days) {
                    lower = std::min(lower, d.lowC);
                    upper = std::max(upper, d.highC);
                }
                const double vw = valueWidth(days, unit, locale);
                ui::Views rows;
                for (const auto& d : days) {
                    // Kept with the degree sign for the spoken label; the drawn figures have it
                    // removed to save width.
                    const std::string lo = temp(d.lowC), hi = temp(d.highC);
                    // The two value frames use the same width vw and the bar takes what is left.
                    // The row id is the day's time in whole seconds, so the days must differ in
                    // their dates.
                    rows.push_back(ui::HStack(ui::VerticalAlignment::center, glanceScaled(5, pt), {
                                       ui::Text(ui::verbatim, d.dayLabel).font(glanceFont(12.5, ui::Weight::medium, pt).monospacedDigit()).lineLimit(1).minimumScaleFactor(0.75)
                                           .frame(ui::width(glanceScaled(33, pt)), ui::Alignment::leading),
                                       ui::Image::system(daySymbol(d)).font(glanceFont(14, ui::Weight::regular, pt)).frame(ui::width(glanceScaled(20, pt))),
                                       ui::Text(ui::verbatim, withoutDegrees(lo)).font(glanceFont(12, ui::Weight::regular, pt).monospacedDigit()).foregroundStyle(secondaryInk)
                                           .lineLimit(1).minimumScaleFactor(0.75).frame(ui::width(glanceScaled(vw, pt)), ui::Alignment::trailing),
                                       ui::View(WeatherForecastRange { d.lowC, d.highC, lower, upper }).frame(ui::maxWidth(ui::infinity).height(glanceScaled(4, pt))),
                                       ui::Text(ui::verbatim, withoutDegrees(hi)).font(glanceFont(12, ui::Weight::regular, pt).monospacedDigit()).foregroundStyle(primaryInk)
                                           .lineLimit(1).minimumScaleFactor(0.75).frame(ui::width(glanceScaled(vw, pt)), ui::Alignment::trailing),
                                   })
                                       .frame(ui::height(glanceScaled(lock ? 26 : 22, pt)))
                                       .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
                                       .accessibilityLabel(d.dayLabel + ", low " + lo + ", high " + hi)
                                       .id(std::size_t(d.date.secondsSince1970)));
                }
                // Rows have a fixed height and sit at the top, so spare space stays below. Five
                // rows with four gaps of 4 need 126, or 146 on the lock screen.
                forecast = ui::VStack(ui::HorizontalAlignment::center, glanceScaled(4, pt), std::move(rows))
                               .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::top);
            } else {
                // Without days the current condition stands in for the table, and the last line
                // tells a running refresh from a forecast that isn't there.
                forecast = ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(8, pt), {
                    ui::Image::system(readingSymbol(r)).font(glanceFont(28, ui::Weight::regular, pt)),
                    ui::Text(ui::verbatim, r.conditionName()).font(glanceFont(13, ui::Weight::medium, pt)),
                    ui::Text(ui::verbatim, refreshing ? "Updating forecast\u2026" : "Daily forecast unavailable")
                        .font(glanceFont(11, ui::Weight::regular, pt))
                        .foregroundStyle(secondaryInk),
                }).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::leading);
            }
            // Has the same height as the left column, so the two start and end together, and takes
            // the width that column leaves.
            columns.push_back(forecast.frame(ui::maxWidth(ui::infinity).height(glanceScaled(ch, pt)), ui::Alignment::top));
        }
        return ui::HStack(ui::VerticalAlignment::top, glanceScaled(1, pt), std::move(columns))
            .padding(glanceScaled(14, pt))
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading)
            .foregroundStyle(primaryInk);
    });
}

}
