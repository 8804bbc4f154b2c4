/*
 * Draws the sample tiles for shortcuts, reminders and the clipboard, plus a plain symbol-and-title
 * tile for a module. Each body takes the scale and scheme from the environment, and span decides
 * how much is shown, from two short rows to several columns. Sample texts are fetched through
 * demoItem, so a short list leaves blanks instead of reading past its end. Where a layout depends
 * on the tile's real size, a GeometryReader supplies it, the size is converted to unscaled points
 * for the arithmetic, and the results are scaled again for drawing.
 */
#include <algorithm>
#include <cmath>

#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemoSamples.hpp"
#include "Tarnwick/Glances/ShortcutsGlanceWidget.hpp"

namespace tarnwick {

// A position past the end yields a reference to one static string, which stays valid after the
// return. Otherwise the reference points into the list, so it must not be kept longer than the
// list itself.
const std::string& demoItem(const std::vector<std::string>& list, std::size_t position) {
    static const std::string none;
    return position < list.size() ? list[position] : none;
}

// Shortcuts: the live grid's arithmetic, under the header's allowance.

DemoShortcuts::Layout DemoShortcuts::layout(double width, double height, int span, int count) {
    // The 18 points are the heading that body adds from span 2 upwards: its 11-point frame plus
    // the stack's 7-point spacing. A change to either number there has to be repeated here.
    const double allowance = span >= 2 ? 18 : 0;
    // The grid arithmetic receives width and height with the tile's padding still included; only
    // gridHeight below takes the 28 points off.
    const auto g = ShortcutsWidget::gridMetrics(count, width, height - allowance);
    // This is a division rounded up: 5 visible icons in 4 columns give (5 + 3) / 4 = 2 rows. With
    // nothing visible it still gives one row. The column count must be at least 1.
    const int rows = std::max(1, (g.visible + g.columns - 1) / g.columns);
    // The 28 is the 14-point padding of body, top and bottom. At height 170 and span 2 the grid
    // gets 170 - 18 - 28 = 124 points, and a very low tile gets 1 rather than zero or less.
    return { g.columns, g.visible, rows, g.side, std::max(1.0, height - allowance - 28) };
}

ui::View DemoShortcuts::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    // The icons and the span are copied into locals for the closure to capture by value.
    const auto list = icons;
    const int code = span;
    return ui::GeometryReader([=](const ui::GeometryProxy& proxy) -> ui::View {
        // The proxy reports scaled sizes, while layout works with fixed point values such as 18
        // and 28, so the scale is taken out first. Passing the raw size would count it twice once
        // the results go through glanceScaled.
        const Layout l = layout(unscaled(proxy.size().width, pt.factor), unscaled(proxy.size().height, pt.factor), code, int(list.size()));
        const double s = glanceScaled(l.side, pt);
        ui::Views rows;
        for (int r = 0; r < l.rows; ++r) {
            ui::Views slots;
            for (int c = 0; c < l.columns; ++c) {
                const int k = r * l.columns + c;
                // Slots after the last icon get a clear square of the same size. With 4 columns
                // and 5 icons, k = 5, 6 and 7 are clear. Without them the short row would be
                // centred and its icon would no longer line up with the column above.
                if (k >= l.shown) {
                    slots.push_back(ui::Color::clear.frame(ui::size(s, s)).id(std::size_t(c)));
                    continue;
                }
                // Here k is below l.shown but is not checked against the list, so the index relies
                // on gridMetrics reporting no more visible icons than the count it was given.
                const auto& icon = list[std::size_t(k)];
                // The colour's own gradient: a touch lighter at the top.
                const ui::LinearGradient gradient { ui::Gradient::colors({ icon.color.mix(ui::Color::white, 0.16), icon.color }), ui::UnitPoint::top(),
                                                    ui::UnitPoint::bottom() };
                // The corner radius comes from s, which is already scaled, but the symbol's size
                // comes from l.side because glanceFont is given pt as well. For a side of 40 the
                // radius is 9.2 and the symbol 16 points, both before scaling.
                slots.push_back(ui::RoundedRectangle(0.23 * s, ui::CornerStyle::continuous)
                                    .fill(gradient)
                                    .overlay(ui::Image::system(icon.symbol).font(glanceFont(0.4 * l.side, ui::Weight::semibold, pt)).foregroundStyle(ui::Color::white))
                                    .frame(ui::size(s, s))
                                    .id(std::size_t(c)));
            }
            rows.push_back(ui::HStack(ui::VerticalAlignment::center, glanceScaled(9, pt), std::move(slots)).id(std::size_t(r)));
        }
        ui::Views stack;
        if (code >= 2)
            stack.push_back(DemoMicro { "SHORTCUTS", 9, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) }.frame(ui::height(glanceScaled(11, pt)),
                                                                                                                   ui::Alignment::leading));
        // The fixed height makes the rows centre in the space left under the heading, even when
        // they don't fill it.
        stack.push_back(ui::VStack(ui::HorizontalAlignment::center, glanceScaled(9, pt), std::move(rows))
                            .frame(ui::maxWidth(ui::infinity))
                            .frame(ui::height(glanceScaled(l.gridHeight, pt))));
        return ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(7, pt), std::move(stack)).padding(glanceScaled(14, pt));
    });
}

// Reminders.

std::string DemoReminders::dueText(std::size_t position, Date sample, const Calendar& calendar, const std::string& locale) {
    // Only the first two positions have a clock time, 17:00 and 18:00 on the sample's day. The
    // calendar that sets the hour also supplies the time zone for the text; with two different
    // zones the hour shown would shift.
    if (position >= 2) return "Today";
    return demoTimeText(demoTimeOnDay(sample, position == 0 ? 17 : 18, 0, calendar), locale, calendar.timeZone());
}

namespace {

ui::View demoRing(std::size_t position, double diameter, const IslandLayoutScale& pt) {
    const double d = glanceScaled(diameter, pt);
    // strokeBorder draws inside the circle's edge, so the ring keeps to the d by d frame whatever
    // its line width. Position 2 is green here, and it is also the row that body captions HOME.
    return ui::Circle()
        .strokeBorder(position == 2 ? glanceGreen : glanceOrange, ui::StrokeStyle { .lineWidth = glanceHairline(1.5, pt) })
        .frame(ui::size(d, d));
}

}

ui::View DemoReminders::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const std::string locale = env.get<ui::LocaleKey>();
    // The calendar and the sample date are read once, so every row in this pass is worked out from
    // the same day.
    const Calendar calendar = Calendar::current();
    const Date sample = demoSampleDate();
    const ui::Color primary = glancePrimaryInk(scheme), secondary = glanceSecondaryInk(scheme), tertiary = glanceTertiaryInk(scheme);

    // Span 1 shows two reminders with the due time under the title. The longer forms below show
    // three, with the time in a column of its own.
    if (span == 1) {
        ui::Views rows;
        for (std::size_t i = 0; i < 2; ++i)
            rows.push_back(ui::HStack(ui::VerticalAlignment::top, glanceScaled(8, pt), {
                               demoRing(i, 14, pt).padding(ui::Edge::top, glanceScaled(0.5, pt)),
                               ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(1, pt), {
                                   ui::Text(ui::verbatim, demoItem(items, i)).font(glanceFont(11, ui::Weight::medium, pt)).foregroundStyle(primary).lineLimit(2),
                                   DemoMicro { text::uppercased(dueText(i, sample, calendar, locale)), 8.5, ui::Weight::regular, 0.6, tertiary },
                               })
                                   .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading),
                           })
                               .frame(ui::minHeight(glanceScaled(38, pt)).maxHeight(glanceScaled(46, pt)), ui::Alignment::leading)
                               .id(i));
        // The counts in the captions are fixed texts and don't follow from items, so other sample
        // data means changing them by hand. The raised layout priority gives the count and the
        // rows their space before the flexible parts around them.
        return ui::VStack(ui::HorizontalAlignment::leading, 0, {
                   ui::HStack({
                       DemoMicro { "REMINDERS", 9, ui::Weight::medium, 1.3, secondary },
                       ui::Spacer(glanceScaled(6, pt)),
                       DemoMicro { "3 LEFT", 9, ui::Weight::regular, 0.6, tertiary }.layoutPriority(1),
                   }),
                   ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(rows)).padding(ui::Edge::top, glanceScaled(6, pt)).layoutPriority(1),
                   ui::Spacer(0),
               })
            .padding(ui::Edge::horizontal, glanceScaled(12, pt))
            .padding(ui::Edge::vertical, glanceScaled(13, pt));
    }

    // Span 2 names the tile and adds a count. Larger spans head the list with TODAY and leave the
    // count out, since the summary beside it carries both the name and the number.
    ui::Views header { DemoMicro { span == 2 ? "REMINDERS" : "TODAY", 9, ui::Weight::medium, 1.3, secondary }, ui::Spacer(glanceScaled(8, pt)) };
    if (span == 2) header.push_back(DemoMicro { "3 TODAY", 9, ui::Weight::regular, 0.6, tertiary });
    const double add = glanceScaled(17, pt);
    header.push_back(ui::Image::system("plus")
                         .font(glanceFont(8.5, ui::Weight::bold, pt))
                         .foregroundStyle(secondary)
                         .frame(ui::size(add, add))
                         .background(ui::Circle().fill(ui::primary.opacity(0.08))));
    ui::Views rows;
    // The third row differs in several places that belong together: HOME as caption, a faint due
    // text, the green ring from demoRing and the word that dueText returns from position 2
    // onwards.
    for (std::size_t i = 0; i < 3; ++i)
        rows.push_back(ui::HStack(ui::VerticalAlignment::center, glanceScaled(9, pt), {
                           demoRing(i, 16, pt),
                           ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(1, pt), {
                               ui::Text(ui::verbatim, demoItem(items, i)).font(glanceFont(12.5, ui::Weight::medium, pt)).foregroundStyle(primary).lineLimit(1),
                               DemoMicro { i == 2 ? "HOME" : "PERSONAL", 8.5, ui::Weight::regular, 0.6, tertiary },
                           })
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading),
                           ui::Text(ui::verbatim, dueText(i, sample, calendar, locale))
                               .font(glanceFont(12, ui::Weight::medium, pt).monospacedDigit())
                               .foregroundStyle(i == 2 ? tertiary : primary)
                               .lineLimit(1),
                       })
                           .frame(ui::minHeight(glanceScaled(30, pt)).maxHeight(glanceScaled(38, pt)))
                           .id(i));
    // The list is built without outer padding because it is used in two ways: alone with 13 points
    // around it, or as the right column of a row that has its own 14.
    const ui::View list = ui::VStack(ui::HorizontalAlignment::leading, 0, {
        ui::HStack(ui::VerticalAlignment::center, glanceScaled(8, pt), std::move(header)),
        ui::VStack(ui::HorizontalAlignment::center, glanceScaled(2, pt), std::move(rows)).padding(ui::Edge::top, glanceScaled(6, pt)).layoutPriority(1),
        ui::Spacer(0),
    });
    if (span == 2) return list.padding(glanceScaled(13, pt));

    ui::Views segments;
    // Two of the five segments are filled, to agree with "2 OF 5 DONE" and with the 3 shown as
    // left. All three change together.
    for (std::size_t i = 0; i < 5; ++i)
        segments.push_back(ui::Capsule(ui::CornerStyle::continuous)
                               .fill(i < 2 ? ui::ShapeStyle(glanceGreen) : ui::ShapeStyle(ui::primary.opacity(0.14)))
                               .frame(ui::maxWidth(ui::infinity).height(glanceScaled(3, pt)))
                               .id(i));
    const ui::View summary = ui::VStack(ui::HorizontalAlignment::leading, 0, {
        DemoMicro { "REMINDERS", 9, ui::Weight::medium, 1.3, secondary },
        ui::Spacer(glanceScaled(6, pt)),
        DemoHero { "3", 40, primary },
        DemoMicro { "LEFT TODAY", 9, ui::Weight::medium, 1.2, secondary }.padding(ui::Edge::top, glanceScaled(3, pt)),
        ui::Spacer(glanceScaled(6, pt)),
        ui::HStack(ui::VerticalAlignment::center, glanceScaled(2, pt), std::move(segments)),
        DemoMicro { "2 OF 5 DONE", 9, ui::Weight::regular, 0.6, tertiary }.padding(ui::Edge::top, glanceScaled(8, pt)),
    });
    // The summary keeps a fixed 78 points and the divider 1, so the list gets whatever width
    // remains after the gaps and padding.
    return ui::HStack(ui::VerticalAlignment::top, glanceScaled(12, pt), {
               summary.frame(ui::width(glanceScaled(78, pt)), ui::Alignment::leading),
               ui::Rectangle().fill(ui::primary.opacity(0.07)).frame(ui::width(glanceScaled(1, pt))),
               list,
           })
        .padding(glanceScaled(14, pt));
}

// Clipboard.

double DemoClipboard::leftWidth(double width) { return std::min(std::max((width - 28) * 0.24, 88.0), 150.0); }

namespace {

// Carries the scale, scheme and span to the helpers below. It holds plain copies, so the reader's
// closure can capture it by value.
struct DemoClipLook {
    IslandLayoutScale pt;
    ui::ColorScheme scheme;
    int span;
};

// Item 0 is the newest entry and the only one whose symbol is blue.
ui::View demoKindSymbol(const DemoClipboard& c, std::size_t i, double size, const DemoClipLook& k) {
    return ui::Image::system(demoItem(c.symbols, i))
        .font(glanceFont(size, ui::Weight::medium, k.pt))
        .foregroundStyle(i == 0 ? glanceBlue : glanceSecondaryInk(k.scheme));
}

// The age is blue only for the newest item at span 1; in the larger forms the line stays faint and
// the symbol alone carries the accent.
ui::View demoSourceAndAge(const DemoClipboard& c, std::size_t i, double size, const DemoClipLook& k) {
    return DemoMicro { demoItem(c.sources, i) + " \u00b7 " + demoItem(c.ages, i), size, ui::Weight::regular, 0.6,
                       i == 0 && k.span == 1 ? glanceBlue : glanceTertiaryInk(k.scheme) };
}

// Builds one card for an older item. What stands above the title depends on the position: item 2
// gets a picture-like gradient and item 3 a flat colour block, while other items have the title
// alone. The sample lists therefore have to keep their order to match these previews.
ui::View demoClipCard(const DemoClipboard& c, std::size_t i, const DemoClipLook& k) {
    const auto& pt = k.pt;
    ui::Views body;
    if (i == 2)
        body.push_back(ui::View(ui::LinearGradient { ui::Gradient::colors({ ui::Color(0.2, 0.75, 0.95).opacity(0.7), ui::Color::blue.opacity(0.5), ui::Color::yellow.opacity(0.5) }),
                                                     ui::UnitPoint::top(), ui::UnitPoint::bottom() })
                           .overlay(ui::Image::system("sun.horizon.fill").foregroundStyle(ui::Color::white.opacity(0.8)))
                           .frame(ui::maxWidth(ui::infinity).height(glanceScaled(42, pt)))
                           .clipShape(ui::RoundedRectangle(glanceScaled(5, pt), ui::CornerStyle::continuous)));
    if (i == 3)
        body.push_back(ui::RoundedRectangle(glanceScaled(5, pt), ui::CornerStyle::continuous)
                           .fill(ui::Color(0.196, 0.596, 0.929))
                           .frame(ui::maxWidth(ui::infinity).height(glanceScaled(28, pt))));
    // Under the 42-point picture the title is held to one line; the other cards allow three.
    body.push_back(ui::Text(ui::verbatim, demoItem(c.titles, i))
                       .font(glanceFont(11, ui::Weight::medium, pt))
                       .foregroundStyle(glancePrimaryInk(k.scheme))
                       .lineLimit(i == 2 ? 1 : 3)
                       .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading));
    // The padding comes before the infinite frame, so the card fills its share of the row with its
    // content held at the top leading corner. The spacer pushes the source to the bottom.
    const ui::View content = ui::VStack(ui::HorizontalAlignment::leading, 0, {
                                 ui::HStack({
                                     demoKindSymbol(c, i, 11, k),
                                     ui::Spacer(glanceScaled(4, pt)),
                                     DemoMicro { demoItem(c.ages, i), 9, ui::Weight::regular, 0.6, glanceTertiaryInk(k.scheme) },
                                 }),
                                 ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(10, pt), std::move(body)).padding(ui::Edge::top, glanceScaled(8, pt)),
                                 ui::Spacer(0),
                                 DemoMicro { demoItem(c.sources, i), 9, ui::Weight::regular, 0.6, glanceTertiaryInk(k.scheme) }.padding(ui::Edge::top, glanceScaled(6, pt)),
                             })
                                 .padding(glanceScaled(8, pt))
                                 .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading);
    // The values are matched to the chip's members by position, so adding or moving a member in
    // GlanceGlassChip affects this list.
    return GlanceGlassChip { content,
                             8,
                             ui::Color(ui::hierarchicalColor(0, k.scheme)).opacity(0.05),
                             std::nullopt,
                             GlanceGlassChip::Treatment::dashboardControl,
                             0.04,
                             false };
}

}

ui::View DemoClipboard::body(const ui::Environment& env) const {
    // The order here must follow the member order of DemoClipLook.
    const DemoClipLook k { env.get<IslandLayoutScaleKey>(), env.get<ui::ColorSchemeKey>(), span };
    const auto& pt = k.pt;
    if (span == 1) {
        ui::Views rows;
        for (std::size_t i = 0; i < 2; ++i)
            rows.push_back(ui::HStack(ui::VerticalAlignment::top, glanceScaled(8, pt), {
                               demoKindSymbol(*this, i, 11, k).frame(ui::width(glanceScaled(14, pt))).padding(ui::Edge::top, glanceScaled(1, pt)),
                               ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(2, pt), {
                                   ui::Text(ui::verbatim, demoItem(titles, i))
                                       .font(glanceFont(11, ui::Weight::medium, pt))
                                       .foregroundStyle(glancePrimaryInk(k.scheme))
                                       .lineLimit(1)
                                       .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading),
                                   demoSourceAndAge(*this, i, 8.5, k),
                               }),
                           })
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                               .id(i));
        return ui::VStack(ui::HorizontalAlignment::leading, 0, {
                   ui::HStack({ DemoMicro { "CLIPBOARD", 9, ui::Weight::medium, 1.3, glanceSecondaryInk(k.scheme) }, ui::Spacer(glanceScaled(8, pt)) }),
                   ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(8, pt), std::move(rows)).padding(ui::Edge::top, glanceScaled(9, pt)).layoutPriority(1),
                   ui::Spacer(0),
               })
            .padding(ui::Edge::horizontal, glanceScaled(12, pt))
            .padding(ui::Edge::vertical, glanceScaled(13, pt));
    }
    // The closure holds its own copy of the view. demoItem returns references into these lists, so
    // they have to exist whenever the reader calls back.
    const DemoClipboard self = *this;
    return ui::GeometryReader([self, k](const ui::GeometryProxy& proxy) -> ui::View {
        const auto& pt = k.pt;
        // The width is unscaled for leftWidth, which works with fixed point limits.
        const double w = unscaled(proxy.size().width, pt.factor);
        // A tile under 28 points tall gives the column no height rather than a negative one.
        const double h = std::max(0.0, unscaled(proxy.size().height, pt.factor) - 28);
        const ui::View newest = ui::VStack(ui::HorizontalAlignment::leading, 0, {
            ui::HStack({
                DemoMicro { "CLIPBOARD", 9, ui::Weight::medium, 1.3, glanceSecondaryInk(k.scheme) },
                ui::Spacer(glanceScaled(6, pt)),
                demoKindSymbol(self, 0, 11, k),
            }),
            ui::Text(ui::verbatim, demoItem(self.titles, 0))
                .font(glanceFont(12.5, ui::Weight::medium, pt))
                .foregroundStyle(glancePrimaryInk(k.scheme))
                .lineLimit(3)
                .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                .padding(ui::Edge::top, glanceScaled(7, pt)),
            ui::Spacer(0),
            demoSourceAndAge(self, 0, 9, k).padding(ui::Edge::top, glanceScaled(6, pt)),
        });
        ui::Views cards;
        // Item 0 already fills the left column, so the cards start at 1: items 1 and 2 at span 2,
        // and 1 to 3 at larger spans.
        for (std::size_t i = 1; i < (k.span == 2 ? 3u : 4u); ++i) cards.push_back(demoClipCard(self, i, k).id(i));
        // The left column takes 24 percent of the padded width, held between 88 and 150 points. A
        // width of 340 gives 74.88 and so 88, 600 gives 137.28, and 700 gives 161.28 and so 150.
        // The cards share the rest.
        return ui::HStack(ui::VerticalAlignment::center, glanceScaled(16, pt), {
                   newest.frame(ui::size(glanceScaled(DemoClipboard::leftWidth(w), pt), glanceScaled(h, pt)), ui::Alignment::topLeading),
                   ui::HStack(ui::VerticalAlignment::center, glanceScaled(6, pt), std::move(cards)).frame(ui::maxWidth(ui::infinity)),
               })
            .padding(glanceScaled(14, pt))
            .frame(ui::size(proxy.size().width, proxy.size().height));
    });
}

// Placeholder.

ui::View DemoPlaceholder::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    // The ink is set on the stack, so the symbol and the title both inherit it.
    return ui::VStack(ui::HorizontalAlignment::center, glanceScaled(6, pt), {
               ui::Image::system(std::string(systemImage(module))).font(glanceFont(22, ui::Weight::semibold, pt)),
               ui::Text(ui::verbatim, std::string(moduleTitle(module))).font(glanceFont(12, ui::Weight::medium, pt)),
           })
        .foregroundStyle(glanceSecondaryInk(env.get<ui::ColorSchemeKey>()))
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

}
