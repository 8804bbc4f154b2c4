/*
 * Lays out a clock beside a month calendar and draws the calendar's grid. The view's body measures
 * the space it is given, derives the calendar width and the clock size from it, and passes the
 * month, today's date and the event days on to the grid. The header's buttons call the view's
 * callbacks and change no month themselves. Lengths are written for factor 1 and multiplied by the
 * layout factor where they are used.
 */
#include "Tarnwick/Glances/ClockCalendarView.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"

namespace tarnwick {

namespace {

constexpr double sideInset = 22;
// Despite the name, this is the space between clock, divider and calendar; the gap between grid
// rows is worked out in the grid.
constexpr double rowSpacing = 16;
// Six rows of 24, so months of five and of six rows take the same height.
constexpr double gridHeight = 144;
constexpr double cellHeight = 24;
// One less than the cell height, so the circles of stacked cells would not touch even when rows
// have no gap.
constexpr double numberFrame = 23;
constexpr double dotSize = 2.5;

// Ink for what sits on today's filled circle, which is drawn in the primary color and so is light
// in the dark scheme.
ui::Color contrast(ui::ColorScheme scheme) { return scheme == ui::ColorScheme::dark ? ui::Color::black : ui::Color::white; }

// The format of the view and the grid adds its fields to no style of its own, in the month's zone.
text::DateFormatter formatter(std::string_view skeleton, const ClockCalendarMonth& month, const std::string& locale) {
    // The month's days are midnights in its calendar's zone. Formatted in a zone further west,
    // they would read as the day before.
    return text::DateFormatter::withTemplate(skeleton, locale, month.calendar.timeZone());
}

// An empty hint is not set at all, and an omitted tip falls back to the name, as for the two
// chevrons.
struct CalendarHeaderButton {
    ui::View label;
    std::function<void()> action;
    std::string name;
    std::string hint;
    std::string tip;  // the name, unless it is set

    ui::View body(const ui::Environment&) const {
        // The innermost label names the element; the button's own is generic. The hint, nearer the content,
        // wins over the tip's.
        ui::View named = label.accessibilityLabel(name);
        if (!hint.empty()) named = named.accessibilityHint(hint);
        return ui::Button(named, action).environment<ui::ButtonStyleKey>(ClockCalendarButtonStyle()).help(tip.empty() ? name : tip);
    }
};

}

// 46% of the width, held between 196 and 264: a width of 500 gives 230, one of 400 gives 196 and
// one of 600 gives 264. The clock size below works the same way, with 47.5 for 500.
double ClockCalendarView::calendarWidth(double width) { return std::min(std::max(0.46 * width, 196.0), 264.0); }
double ClockCalendarView::clockSize(double width) { return std::min(std::max(0.095 * width, 38.0), 54.0); }

std::string ClockCalendarView::monthTitle(const ClockCalendarMonth& month, const std::string& locale) {
    return formatter("MMMMy", month, locale).string(month.start);
}

// Builds the spoken name of a cell. Today and the events are put into words here because the
// circle and the dot show them only visually.
std::string ClockCalendarView::dayLabel(Date day, bool isToday, bool hasEvents, const ClockCalendarMonth& month,
                                        const std::string& locale) {
    std::string label;
    if (isToday) label = "Today, ";
    label += formatter("EEEEMMMMdy", month, locale).string(day);
    if (hasEvents) label += ", Has events";
    return label;
}

ui::View ClockCalendarView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const std::string locale = env.get<ui::LocaleKey>();
    const Date today = month.calendar.startOfDay(now);
    // The reader's closure may run after body has returned, so it holds a copy and not this.
    const ClockCalendarView copy = *this;
    return ui::GeometryReader([copy, f, locale, today](const ui::GeometryProxy& proxy) {
        // A proposal narrower than the two insets gives 0, never a negative width.
        const double innerWidth = std::max(proxy.size().width - 2 * sideInset * f, 0.0);
        const double innerHeight = proxy.size().height;
        // The limits in calendarWidth and clockSize hold for factor 1, so the width is unscaled
        // first. At factor 1.5, 816 - 66 = 750 is measured as 500; the calendar's 230 is then
        // drawn 345 wide.
        const double width = f == 1 ? innerWidth : innerWidth / f;
        const double c = calendarWidth(width);
        const double s = clockSize(width);

        ui::View clock = ui::VStack(ui::HorizontalAlignment::leading, 10 * f, {
            ui::Text(ui::verbatim, copy.time)
                .font(ui::Font::system(s * f, ui::Weight::semibold).monospacedDigit())
                .foregroundStyle(ui::primary.opacity(0.95))
                .lineLimit(1)
                .minimumScaleFactor(0.62),
            ui::VStack(ui::HorizontalAlignment::leading, 3 * f, {
                ui::Text(ui::verbatim, copy.weekday)
                    .font(ui::Font::system(18 * f, ui::Weight::medium))
                    .foregroundStyle(ui::primary.opacity(0.82))
                    .lineLimit(1)
                    .minimumScaleFactor(0.8),
                ui::Text(ui::verbatim, copy.dateText)
                    .font(ui::Font::system(13.5 * f))
                    .foregroundStyle(ui::primary.opacity(0.55))
                    .lineLimit(1)
                    .minimumScaleFactor(0.8),
            }),
        });
        // Time, weekday and date are read as one element. The clock takes the width that divider
        // and calendar leave.
        clock = clock.accessibilityElement(ui::AccessibilityChildBehavior::combine)
                    .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);

        const ui::View divider = ui::Rectangle().fill(ui::primary.opacity(0.09))
                                     .frame(ui::size(0.5 * f, 190 * f))
                                     .accessibilityHidden();

        const std::string title = monthTitle(copy.month, locale);
        // The content shape makes the whole square of 24 respond to the pointer, not just the thin
        // strokes of the symbol.
        auto chevron = [f](const char* symbol) {
            return ui::Image::system(symbol)
                .font(ui::Font::system(10 * f, ui::Weight::medium))
                .frame(ui::size(24 * f, 24 * f))
                .contentShape(ui::Rectangle());
        };
        // The title is a button too and returns to the current month. It takes all the width it
        // can, which keeps the chevrons at the edges.
        const ui::View header = ui::HStack(2 * f, {
            CalendarHeaderButton { chevron("chevron.left"), copy.onPreviousMonth, "Previous month", "" },
            CalendarHeaderButton { ui::Text(ui::verbatim, title)
                                       .font(ui::Font::system(13 * f, ui::Weight::medium))
                                       .lineLimit(1)
                                       .minimumScaleFactor(0.75)
                                       .frame(ui::maxWidth(ui::infinity).minHeight(24 * f))
                                       .contentShape(ui::Rectangle()),
                                   copy.onCurrentMonth, title, "Show the current month", "Return to the current month" },
            CalendarHeaderButton { chevron("chevron.right"), copy.onNextMonth, "Next month", "" },
        });

        const ui::View calendar = ui::VStack(8 * f, {
            header,
            ClockCalendarMonthGrid { copy.month, today, copy.eventDays },
        })
            .frame(ui::width(c * f))
            .accessibilityElement(ui::AccessibilityChildBehavior::contain)
            .accessibilityLabel("Calendar");

        // The frame is the width without the insets and the padding adds them back, so the row
        // fills the proposed width.
        return ui::HStack(ui::VerticalAlignment::center, rowSpacing * f, { clock, divider, calendar })
            .frame(ui::size(innerWidth, innerHeight))
            .padding(ui::Edge::horizontal, sideInset * f);
    });
}

ui::View ClockCalendarMonthGrid::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const std::string locale = env.get<ui::LocaleKey>();
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    // One format per drawing, shared by every cell.
    const auto number = formatter("d", month, locale);

    ui::Views headings;
    // The index is the id because headings may have equal text.
    for (std::size_t i = 0; i < month.weekdaySymbols.size(); ++i)
        headings.push_back(ui::Text(ui::verbatim, month.weekdaySymbols[i])
                               .textCase(ui::TextCase::uppercase)
                               .font(ui::Font::system(8.5 * f, ui::Weight::medium))
                               .foregroundStyle(ui::primary.opacity(0.52))
                               .lineLimit(1)
                               .minimumScaleFactor(0.65)
                               .frame(ui::maxWidth(ui::infinity))
                               .id(i));

    ui::Views cells;
    for (const Date day : month.days) {
        const bool isToday = month.calendar.isDateInSameDay(day, today);
        // The lookup takes the date as it is, while the test for today compares calendar days. An
        // event day therefore has to equal the cell's start of day to be found.
        const bool hasEvents = eventDays.contains(day);
        const bool inMonth = month.monthInterval.contains(day);
        // Today's ink wins over the dimming for days outside the month, so today stays marked even
        // in a neighboring month's grid.
        const ui::ShapeStyle numberStyle = isToday ? ui::ShapeStyle(contrast(scheme))
                                                   : ui::ShapeStyle(ui::primary.opacity(inMonth ? 0.88 : 0.35));
        ui::View cell = ui::Text(ui::verbatim, number.string(day))
                            .font(ui::Font::system(12.5 * f, isToday ? ui::Weight::semibold : ui::Weight::regular).monospacedDigit())
                            .foregroundStyle(numberStyle)
                            .frame(ui::size(numberFrame * f, numberFrame * f));
        if (isToday) cell = cell.background(ui::Circle().fill(ui::primary.opacity(0.9)));
        if (hasEvents) {
            // On today the dot moves up by 1 to lie within the circle, in the contrasting ink; on
            // other days it moves down by 2, away from the number.
            const ui::View dot = isToday ? ui::Circle().fill(ui::ShapeStyle(contrast(scheme).opacity(0.75)))
                                               .frame(ui::size(dotSize * f, dotSize * f)).offset(0, -1 * f)
                                         : ui::Circle().fill(ui::primary.opacity(0.34))
                                               .frame(ui::size(dotSize * f, dotSize * f)).offset(0, 2 * f);
            cell = cell.overlay(dot, ui::Alignment::bottom);
        }
        const std::string label = ClockCalendarView::dayLabel(day, isToday, hasEvents, month, locale);
        // The label replaces the cell's own text for accessibility, so a full date is read and not
        // a bare number.
        cells.push_back(cell.frame(ui::maxWidth(ui::infinity).height(cellHeight * f))
                            .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
                            .accessibilityLabel(label)
                            .id(std::size_t(day.secondsSince1970)));
    }
    // Five rows share the height left over across four gaps: 5 × 24 + 4 × 6 = 144. Six rows fill
    // it without any gap.
    const double gap = month.rowCount == 5 ? 6 * f : 0;
    std::vector<ui::GridItem> columns(7, ui::GridItem::flexible(10 * f).withSpacing(0));
    // The headings are hidden from accessibility because each cell's label already names its
    // weekday.
    return ui::VStack(5 * f, {
        ui::HStack(0, std::move(headings)).frame(ui::height(14 * f)).accessibilityHidden(),
        ui::LazyVGrid(std::move(columns), ui::HorizontalAlignment::center, gap, std::move(cells))
            .frame(ui::height(gridHeight * f), ui::Alignment::top),
    });
}

namespace {

// A view of its own, since the style's closure receives no environment and the corner radius needs
// the layout factor.
struct ClockCalendarButtonBody {
    ui::View label;
    bool isPressed { false };
    bool isHovered { false };
    ui::View body(const ui::Environment& env) const {
        const double f = env.get<IslandLayoutScaleKey>().factor;
        // Pressing dims the label and hovering fills the plate behind it; the two are independent
        // and can show together.
        return label.foregroundStyle(ui::primary.opacity(isPressed ? 0.55 : 0.82))
            .background(ui::RoundedRectangle(5 * f, ui::CornerStyle::continuous)
                            .fill(ui::primary.opacity(isHovered ? 0.05 : 0)));
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::ButtonStyle ClockCalendarButtonStyle() {
    return [](const ui::ButtonStyleConfiguration& c) {
        return ui::View(ClockCalendarButtonBody { c.label, c.isPressed, c.isHovered });
    };
}

}
