/*
 * Draws a single-row card from an accessory snapshot, with a badge, a text column and, when levels
 * are known, a battery group. The static helpers depend only on their arguments: hasLevels()
 * decides whether a battery group exists, gauges() chooses its figures and body() turns that
 * choice into views. Badge, text and ring arc are built from hidden or final values according to
 * one flag, which comes from startsLanded or the landed state. The appear handler sets landed
 * once, and that change drives the entrance. Most sizes are multiplied by the layout factor, while
 * the ring stroke is also rounded to device pixels.
 */
#include "Tarnwick/SystemServicesViews/AccessoryConnectCardView.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "UI/UI.hpp"

namespace tarnwick {

namespace {

using Phase = AccessoryConnectionSnapshot::Phase;

// Only isCentred() asks this. A connected accessory of these families keeps its row at the leading
// edge even before any level is known, so badge and text need not move aside when the levels
// arrive.
bool isEarbudFamily(AccessoryFamily family) {
    return family == AccessoryFamily::airPods || family == AccessoryFamily::airPodsPro || family == AccessoryFamily::airPodsMax
        || family == AccessoryFamily::beats;
}

// Returns the bare number. The spoken labels append the word "percent" themselves, and the drawn
// figures carry no sign.
std::string percentText(int level) { return std::to_string(level); }

// Monospaced digits keep a figure's width steady when it changes to another of the same length,
// and the level goes to the content transition as the value to animate.
ui::View digits(int level, double size, ui::Weight weight) {
    return ui::Text(percentText(level))
        .font(ui::Font::system(size, weight).monospacedDigit())
        .contentTransition(ui::ContentTransition::numericText(double(level)));
}

}

// The phase is tested as well, so battery data still held by a disconnected snapshot draws
// nothing.
bool AccessoryConnectCardView::hasLevels(const AccessoryConnectionSnapshot& s) {
    return s.phase == Phase::connected && !s.battery.isEmpty();
}

// A disconnected card is centred whatever its family. A connected one is centred only without
// levels and outside the earbud families; once levels arrive it turns leading to make room for the
// gauges.
bool AccessoryConnectCardView::isCentred(const AccessoryConnectionSnapshot& s) {
    return s.phase == Phase::disconnected || (!hasLevels(s) && !isEarbudFamily(s.identity.family));
}

AccessoryConnectCardView::Gauges AccessoryConnectCardView::gauges(const AccessoryConnectionSnapshot& s) {
    Gauges g;
    if (!hasLevels(s)) return g;
    const auto& b = s.battery;
    // The sides are drawn apart only from a difference of 10 upwards: 80 and 70 give two figures,
    // 80 and 71 give one ring at 71.
    const bool sides = b.left && b.right && std::abs(*b.left - *b.right) >= 10;
    // The order is the priority. A wide left and right gap wins even over a single level; after
    // that come the single level, the lower of two sides, whichever side is known, and last the
    // enclosure.
    if (sides) g.sides = std::pair { *b.left, *b.right };
    else if (b.single) g.ring = b.single;
    else if (b.left && b.right) g.ring = std::min(*b.left, *b.right);
    else if (b.left) g.ring = b.left;
    else if (b.right) g.ring = b.right;
    else g.ring = b.enclosure;
    // The chip needs a case symbol as well as a level, because body() dereferences caseSymbol
    // whenever caseChip is set. Two side figures leave it out.
    if (!sides && b.enclosure && s.identity.caseSymbol) g.caseChip = b.enclosure;
    return g;
}

ui::ShapeStyle AccessoryConnectCardView::levelColor(int level) {
    if (level <= 10) return ui::Color(1.0, 0.42, 0.38);
    if (level <= 20) return ui::Color(1.0, 0.78, 0.35);
    return ui::primary.opacity(0.88);
}

double AccessoryConnectCardView::ringStrokeWidth(const IslandLayoutScale& scale) {
    constexpr double width = 2.6;
    if (scale.factor == 1) return width;
    // Rounds in device pixels and never goes below one. With factor 1.5 and display scale 2, 2.6
    // becomes 7.8 pixels, rounds to 8 and returns as 4 points.
    const double pixels = std::max(1.0, std::round(width * scale.factor * scale.displayScale));
    return pixels / scale.displayScale;
}

ui::View AccessoryConnectCardView::body(const ui::Environment& env) const {
    const IslandLayoutScale scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    // With startsLanded the first pass already uses the final values, so the later change of
    // landed alters nothing visible.
    const bool shown = startsLanded || landed.get();
    const bool connected = snapshot.phase == Phase::connected;
    const bool levels = hasLevels(snapshot);
    const bool centred = isCentred(snapshot);
    const auto hierarchical = [](ui::View v) {
        return v.environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::hierarchical);
    };

    ui::Views badgeLayers;
    // The glow goes in first so that it lies beneath the symbol. It brightens from 0.02 to 0.16 on
    // landing, and a disconnected accessory has none.
    if (connected)
        badgeLayers.push_back(ui::View(ui::RadialGradient { ui::Gradient::colors({ ui::Color(1, 1, 1, shown ? 0.16 : 0.02), ui::Color(1, 1, 1, 0) }),
                                                            ui::UnitPoint::center(), 1 * f, 28.52 * f }));
    badgeLayers.push_back(hierarchical(ui::Image::system(snapshot.identity.heroSymbol)
                                           .font(ui::Font::system(30 * f, ui::Weight::regular))
                                           .foregroundStyle(ui::primary.opacity(connected ? 0.96 : 0.46)))
                              .scaleEffect(shown ? 1 : 0.84, shown ? 1 : 0.84)
                              .opacity(shown ? 1 : 0));
    const ui::View badge = ui::ZStack(badgeLayers)
                               .frame(ui::size(46 * f, 46 * f))
                               .accessibilityElement()
                               .accessibilityLabel(snapshot.identity.name)
                               .accessibilityIdentifier("accessory.badge");

    const ui::View textColumn =
        ui::VStack(ui::HorizontalAlignment::leading, 2 * f,
                   { ui::Text(snapshot.identity.name)
                         .font(ui::Font::system(13.5 * f, ui::Weight::semibold))
                         .foregroundStyle(ui::primary.opacity(0.95))
                         .lineLimit(1)
                         .truncation(ui::Truncation::tail),
                     ui::Text(connected ? "Connected" : "Disconnected")
                         .font(ui::Font::system(11.5 * f, ui::Weight::medium))
                         .foregroundStyle(ui::primary.opacity(0.52))
                         .lineLimit(1) })
            .opacity(shown ? 1 : 0)
            .offset(shown ? 0 : -5 * f, 0)
            // The name is offered the row before the spacers share what is left, so it truncates only
            // when the card is full.
            .layoutPriority(1)
            .accessibilityIdentifier("accessory.text");

    ui::Views row;
    // This spacer and the trailing one share the free width, which centres the content. Without it
    // the trailing spacer takes all of it and pushes the gauges to the far edge.
    if (centred) row.push_back(ui::Spacer(0));
    row.push_back(badge);
    row.push_back(textColumn);
    row.push_back(ui::Spacer(8 * f));
    if (levels) {
        const Gauges g = gauges(snapshot);
        ui::Views group;
        if (g.sides) {
            // The letter is drawn and the word is spoken, as in "Left 80 percent".
            const auto side = [&](const char* letter, const char* spoken, int level) {
                return ui::VStack(ui::HorizontalAlignment::center, 1 * f,
                                  { ui::Text(letter).font(ui::Font::system(9 * f, ui::Weight::semibold)).foregroundStyle(ui::primary.opacity(0.42)),
                                    digits(level, 12 * f, ui::Weight::semibold).foregroundStyle(levelColor(level)) })
                    .accessibilityElement()
                    .accessibilityLabel(std::string(spoken) + " " + percentText(level) + " percent");
            };
            group.push_back(side("L", "Left", g.sides->first).accessibilityIdentifier("accessory.left"));
            group.push_back(side("R", "Right", g.sides->second).accessibilityIdentifier("accessory.right"));
        } else if (g.ring) {
            const int level = *g.ring;
            const double width = ringStrokeWidth(scale);
            const ui::View track = ui::Circle().stroke(ui::primary.opacity(0.13), ui::StrokeStyle { .lineWidth = width });
            // Dividing by 100.0 keeps the fraction, since 75 / 100 in integers would be 0. Level
            // changes and the entrance have separate animations, so a later battery update does
            // not wait for the entrance delay.
            const ui::View arc = ui::Circle()
                                     .trim(0, shown ? level / 100.0 : 0)
                                     .rotation(ui::Angle::degrees(-90))
                                     .stroke(levelColor(level), ui::StrokeStyle { .lineWidth = width, .cap = platform::LineCap::round })
                                     .animation(ui::Animation::easeOut(0.4), level)
                                     .animation(ui::Animation::easeOut(0.62).delay(0.08), shown)
                                     // The arc fills in even with reduced motion.
                                     .transaction([](ui::Transaction& t) { t.honoursReduceMotion = false; })
                                     .accessibilityIdentifier("accessory.ring.arc");
            group.push_back(ui::ZStack({ track, arc, digits(level, 11 * f, ui::Weight::semibold).foregroundStyle(ui::primary.opacity(0.92)) })
                                .frame(ui::size(30 * f, 30 * f))
                                .accessibilityElement()
                                .accessibilityLabel("Battery " + percentText(level) + " percent")
                                .accessibilityIdentifier("accessory.ring"));
        }
        // Dereferencing caseSymbol below relies on gauges() having checked it.
        if (g.caseChip)
            group.push_back(ui::HStack(ui::VerticalAlignment::center, 4 * f,
                                       { hierarchical(ui::Image::system(*snapshot.identity.caseSymbol)
                                                          .font(ui::Font::system(13 * f, ui::Weight::regular))
                                                          .foregroundStyle(ui::primary.opacity(0.62))),
                                         digits(*g.caseChip, 11.5 * f, ui::Weight::medium).foregroundStyle(ui::primary.opacity(0.62)) })
                                .accessibilityElement()
                                .accessibilityLabel("Case " + percentText(*g.caseChip) + " percent")
                                .accessibilityIdentifier("accessory.case"));
        row.push_back(ui::HStack(ui::VerticalAlignment::center, 10 * f, group)
                          .transition(ui::AnyTransition::opacity())
                          .transition(ui::AnyTransition::scale(0.9).combined(ui::AnyTransition::opacity()))
                          .accessibilityIdentifier("accessory.battery"));
    }

    // The animation is keyed to the presence of levels, so it covers the group coming or going,
    // not a change from one level to another.
    const ui::View rowView = ui::HStack(ui::VerticalAlignment::center, 13 * f, row)
                                 .animation(ui::Animation::easeOut(0.28), levels)
                                 .padding(EdgeInsets { 12 * f, 30 * f, 16 * f, 30 * f })
                                 .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);

    // The handler keeps a copy of the state handle instead of a pointer to this view value.
    const auto state = landed;
    return ui::VStack(ui::HorizontalAlignment::center, 0, { ui::Spacer(hiddenTopInset * f), rowView })
        .contentShape(ui::Rectangle())
        .onTapGesture([dismiss = onDismiss] {
            // Calling an empty std::function would throw, so a card without a callback ignores the
            // tap.
            if (dismiss) dismiss();
        })
        .onAppear([state, reduceMotion] {
            // A repeated appearance does not replay the entrance.
            if (state.get()) return;
            if (reduceMotion) state.set(true);
            else ui::withAnimation(ui::Animation::spring(0.46, 0.68, 0), [&] { state.set(true); });
        })
        .accessibilityIdentifier("AccessoryConnectCardView");
}

}
