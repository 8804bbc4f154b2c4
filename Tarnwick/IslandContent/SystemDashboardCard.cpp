/*
 * Builds a metric card and the small network graph that one kind of card contains. The card's body
 * picks a gauge or the graph from its variant, puts it in a slot of fixed size, adds detail rows
 * if asked and a title row when compact. Fractions are capped before they become trim ends. The
 * graph turns its samples into points in unscaled units and applies the layout factor only when
 * the shapes build their paths. Sizes come in pairs, the first for the expanded card and the
 * second for the compact one.
 */
#include "Tarnwick/IslandContent/SystemDashboardCard.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/IslandContent/PanelControls.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
// The finite test must come first: clamp would let NaN through, and infinity would show as a full
// gauge. Both become 0 here.
double capped(double fraction) { return std::isfinite(fraction) ? std::clamp(fraction, 0.0, 1.0) : 0.0; }
}

std::pair<double, double> SystemDashboardCard::ringTrim(double fraction) { return { 0, capped(fraction) }; }
// The arc covers 0.76 of the circle, from 0.12 to 0.88. A fraction of 0.5 ends at 0.12 + 0.38 =
// 0.50, and 1 ends at 0.88, where the track in gauge() ends as well; the two places must change
// together.
std::pair<double, double> SystemDashboardCard::arcTrim(double fraction) { return { 0.12, 0.12 + 0.76 * capped(fraction) }; }

// Draws track, progress and headline on top of each other. Ring and arc turn their circles by
// opposite quarter turns, so their starting points lie half a turn apart.
ui::View SystemDashboardCard::gauge(bool ring, double fraction, const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const bool e = isExpanded;
    const double width = panelPixelAligned(e ? 10 : 8, f, scale.displayScale);
    const double side = scaled(e ? 76 : 58, f);
    const ui::View headline = ui::Text(value)
                                  .font(ui::Font::system(scaled(e ? 24 : 18, f), ui::Weight::semibold).monospacedDigit())
                                  .foregroundStyle(ui::primary.opacity(ring ? 0.92 : 0.72))
                                  .lineLimit(1);
    ui::View layers;
    if (ring) {
        // The progress animation is keyed to the trim end, so a new sample that leaves the capped
        // fraction unchanged starts none.
        const auto [from, to] = ringTrim(fraction);
        const ui::StrokeStyle stroke { .lineWidth = width, .cap = ui::LineCap::butt };
        // The track never changes with the samples: a layer of its own is put back, not stroked again.
        layers = ui::ZStack({ ui::Circle().stroke(ui::primary.opacity(0.13), stroke).compositingGroup(),
                              ui::Circle().trim(from, to).rotation(ui::Angle::degrees(-90)).stroke(tint, stroke)
                                  .animation(ui::Animation::easeOut(0.25), to),
                              headline });
    } else {
        const auto [from, to] = arcTrim(fraction);
        const ui::StrokeStyle stroke { .lineWidth = width, .cap = ui::LineCap::round };
        // The track uses the same rotation, width and round caps as the progress stroke, so a full
        // arc covers it exactly.
        layers = ui::ZStack({ ui::Circle().trim(0.12, 0.88).rotation(ui::Angle::degrees(90)).stroke(ui::primary.opacity(0.13), stroke).compositingGroup(),
                              ui::Circle().trim(from, to).rotation(ui::Angle::degrees(90)).stroke(tint, stroke), headline });
    }
    return layers.frame(ui::size(side, side));
}

ui::View SystemDashboardCard::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool e = isExpanded;
    ui::View visualView;
    // With Ring and Arc ruled out the variant holds a Network, which is what the std::get in the
    // last branch relies on.
    if (const auto* r = std::get_if<Ring>(&visual)) visualView = gauge(true, r->fraction, env);
    else if (const auto* a = std::get_if<Arc>(&visual)) visualView = gauge(false, a->fraction, env);
    else
        // A layer of its own: put back while its samples stay, whatever else in the card changed.
        visualView = ui::View(NetworkActivityGraph { std::get<Network>(visual).samples, tint })
                         .frame(ui::size(scaled(e ? 96 : 72, f), scaled(e ? 72 : 58, f)))
                         .compositingGroup();
    // All three visuals get the same outer slot, 96 by 84 or 72 by 62 before scaling, so cards
    // with a gauge and cards with a graph line up side by side.
    ui::Views gaugeRow { visualView.frame(ui::size(scaled(e ? 96 : 72, f), scaled(e ? 84 : 62, f))) };
    if (showsRows) {
        ui::Views lines;
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const double font = scaled(e ? 12 : 10.5, f);
            // Only the first row's bar takes the card's tint; the others are faint. The index
            // serves as the row's identity, so a changed value stays the same row.
            lines.push_back(ui::View(ui::HStack(ui::VerticalAlignment::center, 7 * f,
                                                { ui::Capsule(ui::CornerStyle::continuous)
                                                      .fill(i == 0 ? tint : ui::ShapeStyle(ui::primary.opacity(0.18)))
                                                      .frame(ui::size(scaled(4, f), scaled(e ? 17 : 14, f))),
                                                  ui::Text(rows[i].first)
                                                      .font(ui::Font::system(font, ui::Weight::medium))
                                                      .foregroundStyle(ui::primary.opacity(0.62))
                                                      .lineLimit(1),
                                                  ui::Spacer(8 * f),
                                                  ui::Text(rows[i].second)
                                                      .font(ui::Font::system(font, ui::Weight::semibold).monospacedDigit())
                                                      .foregroundStyle(ui::primary.opacity(0.9))
                                                      .lineLimit(1)
                                                      .minimumScaleFactor(0.72) }))
                                .id(i));
        }
        // Takes the width left beside the gauge, which lets the spacer in each row push the values
        // to the far edge.
        gaugeRow.push_back(ui::VStack(ui::HorizontalAlignment::leading, (e ? 6 : 4) * f, lines)
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading));
    }
    ui::Views stack;
    // The expanded card draws neither title nor icon.
    if (!e)
        stack.push_back(ui::HStack(ui::VerticalAlignment::center, 6 * f,
                                   { ui::Image::system(icon)
                                         .font(ui::Font::system(scaled(11, f), ui::Weight::bold))
                                         .foregroundStyle(panelOpacity(tint, 0.9)),
                                     ui::Text(title)
                                         .font(ui::Font::system(scaled(11.5, f), ui::Weight::semibold))
                                         .tracking(0.6 * f)
                                         .foregroundStyle(ui::primary.opacity(0.78)) })
                            .padding(ui::Edge::bottom, 10 * f)
                            .padding(ui::Edge::top, 4 * f));
    // Without rows the gauge stands alone and is centred; with rows it starts at the leading edge.
    stack.push_back(ui::HStack(ui::VerticalAlignment::center, (e ? 12 : 9) * f, gaugeRow)
                        .frame(ui::maxWidth(ui::infinity), showsRows ? ui::Alignment::leading : ui::Alignment::center)
                        .padding(ui::Edge::bottom, 8 * f));
    return ui::VStack(ui::HorizontalAlignment::center, (e ? 10 : 7) * f, stack)
        .padding(ui::Edge::horizontal, (e ? 12 : 10) * f)
        .padding(ui::Edge::vertical, (e ? 10 : 9) * f)
        .frame(ui::maxWidth(ui::infinity).minHeight(scaled(e ? 132 : 92, f)), ui::Alignment::topLeading);
}

// Two points are the least that make a line, so an empty or single-sample history becomes a flat
// line at zero across the full width.
std::vector<NetworkSample> NetworkActivityGraph::plotted(const std::vector<NetworkSample>& samples) {
    if (samples.size() < 2) return { NetworkSample {}, NetworkSample {} };
    return samples;
}

double NetworkActivityGraph::divisor(const std::vector<NetworkSample>& samples) {
    double peak = 0;
    // The running peak stands first in the list, so a NaN rate never replaces it: comparisons with
    // NaN are false. Both directions share one peak, which keeps the two lines comparable.
    for (const auto& s : samples) peak = std::max({ peak, s.down, s.up });
    return peak > 1000 ? peak : 1000;
}

Point NetworkActivityGraph::point(std::size_t i, std::size_t n, double v, double divisor, double w, double h) {
    // A NaN rate is drawn as zero, and negative rates are clamped to zero.
    const double c = std::isnan(v) ? 0 : std::clamp(v / divisor, 0.0, 1.0);
    const double x = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) * w : 0;
    // Keeps the line inside the plot: zero lies at h - 1 and the full rate at 2. With h 58, a rate
    // of 500 against 1000 gives 58 - 0.5 * 55 - 1 = 29.5.
    return { x, h - c * (h - 3) - 1 };
}

ui::View NetworkActivityGraph::body(const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    const auto shown = plotted(samples);
    const auto paint = tint;
    return ui::GeometryReader([scale, shown, paint](const ui::GeometryProxy& proxy) {
        const double f = scale.factor;
        // Undoes the layout factor so the plot is computed in unscaled units; place() multiplies
        // it back. A width of 108 at factor 1.5 gives w 72, and x 72 is placed at 108 again.
        // Factor 1 skips the arithmetic.
        const double w = f == 1 ? proxy.size().width : proxy.size().width / f;
        const double h = f == 1 ? proxy.size().height : proxy.size().height / f;
        const double d = divisor(shown);
        const std::size_t n = shown.size();
        // The paths are made in unscaled plot points and placed, scaled, in the shape's rectangle.
        const auto place = [f](Point p, const Rect& r) {
            return f == 1 ? Point { r.minX() + p.x, r.minY() + p.y } : Point { r.minX() + p.x * f, r.minY() + p.y * f };
        };
        // The shape's closure captures by value because it builds its path after this function has
        // returned.
        const auto line = [=](bool down) {
            return ui::Shape([=](const Rect& r) {
                ui::Path p;
                for (std::size_t i = 0; i < n; ++i) {
                    const Point pt = place(point(i, n, down ? shown[i].down : shown[i].up, d, w, h), r);
                    if (i == 0) p.moveTo(pt);
                    else p.lineTo(pt);
                }
                return p;
            });
        };
        // Follows the download line but closes along h, one unit below the line's zero, so a thin
        // strip stays filled even with no traffic.
        const ui::Shape area([=](const Rect& r) {
            ui::Path p;
            p.moveTo(place({ 0, h }, r));
            for (std::size_t i = 0; i < n; ++i) p.lineTo(place(point(i, n, shown[i].down, d, w, h), r));
            p.lineTo(place({ w, h }, r));
            p.close();
            return p;
        });
        // Lies at h - 1, the same height that point() gives a zero rate.
        const ui::Shape baseline([=](const Rect& r) {
            ui::Path p;
            p.moveTo(place({ 0, h - 1 }, r));
            p.lineTo(place({ w, h - 1 }, r));
            return p;
        });
        // Captures by reference, which is enough because it is called only while this view is
        // being put together.
        const auto width = [&](double v) { return panelPixelAligned(v, f, scale.displayScale); };
        return ui::View(ui::ZStack(
            { area.fill(panelOpacity(paint, 0.24)),
              line(true).stroke(paint, ui::StrokeStyle { .lineWidth = width(2), .cap = ui::LineCap::butt, .join = ui::LineJoin::round }),
              line(false).stroke(PanelPalette::coral(), ui::StrokeStyle { .lineWidth = width(1.5), .cap = ui::LineCap::butt, .join = ui::LineJoin::round }),
              baseline.stroke(PanelPalette::coral().opacity(0.95),
                              ui::StrokeStyle { .lineWidth = width(1), .cap = ui::LineCap::butt, .join = ui::LineJoin::miter }) }));
    });
}

}
