/*
 * Builds the opening page of the setup and the summary of where things are in the island. On the
 * welcome page the caller's preview stands above a headline that starts transparent and lowered;
 * its appearance sets a flag held in view state, and that change drives the entrance. `hoverOpens`
 * selects wording on both pages, so that the text matches how the island is opened. The choice of
 * wording sits in static helpers that need no view or environment.
 */
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Settings/IslandSetupLook.hpp"
#include "Tarnwick/Settings/IslandSetupPane.hpp"
#include "Tarnwick/Settings/IslandSetupSteps.hpp"

namespace tarnwick {

ui::View IslandSetupBrandMark::body(const ui::Environment& env) const {
    const double s = scaled(side, env.get<IslandLayoutScaleKey>().factor);
    const ui::View shape = ui::ZStack(ui::Alignment::top,
                                      { ui::RoundedRectangle(s * 0.22, ui::CornerStyle::continuous).strokeBorder(ui::Color::black, s * 0.09),
                                        ui::Capsule().fill(ui::Color::black).frame(ui::size(s * 0.5, s * 0.2)).padding(ui::Edge::top, s * 0.16) })
                               .frame(ui::size(s * 1.15, s * 0.9));
    return ui::View(setupAccentFill()).frame(ui::size(s * 1.15, s * 0.9)).mask(shape).accessibilityHidden(true);
}

std::string IslandSetupWelcomeView::tagline(bool hoverOpens) {
    return hoverOpens ? "Apps, controls and widgets, one hover away." : "Apps, controls and widgets, one click away.";
}

ui::View IslandSetupWelcomeView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    // Under Reduce Motion the headline is in place from the first draw, and the flag is never
    // needed.
    const bool shown = headlineShown.get() || reduceMotion;
    const auto revealed = heldState(headlineShown);

    const ui::View headline =
        ui::VStack(ui::HorizontalAlignment::center, scaled(10, f),
                   { IslandSetupBrandMark {},
                     ui::Text("Welcome to tarnwick")
                         .font(ui::Font::system(scaled(38, f), ui::Weight::bold))
                         .tracking(scaled(-0.8, f))
                         .foregroundStyle(setupAccentFill()),
                     islandFont(ui::Text(tagline(hoverOpens)), setupSubtitleFont).foregroundStyle(setupSecondaryText(scheme)) })
            .multilineTextAlignment(ui::TextAlignment::center)
            .accessibilityElement(ui::AccessibilityChildBehavior::combine)
            .opacity(shown ? 1 : 0)
            .offset(0, shown ? 0 : scaled(10, f))
            .onAppear([revealed, reduceMotion] {
                // Coming back to the page doesn't replay the entrance, since the flag is already
                // set by then.
                if (reduceMotion || revealed->get()) return;
                // Opacity and offset both follow this flag, so setting it inside the animation
                // moves them together: 0.2 s of waiting, then 0.7 s of easing out, done 0.9 s
                // after the page appears.
                ui::withAnimation(ui::Animation::easeOut(0.7).delay(0.2), [&] { revealed->set(true); });
            });
    const ui::View content = ui::VStack(ui::HorizontalAlignment::center, 0,
                                        { preview.padding(ui::Edge::top, scaled(10, f)),
                                          headline.padding(EdgeInsets { scaled(40, f), 0, scaled(10, f), 0 }) });
    return IslandSetupPane { .step = IslandSetupStep::welcome,
                             .content = content,
                             .trailing = setupButton(startTitle, onStart, IslandSetupGradientButtonStyle {}) };
}

// The order matters: the grid takes the hints two at a time, so Pages and Actions share the first
// row. Keep the count even. Only the last hint depends on `hoverOpens`, and its title stays the
// same.
std::vector<IslandSetupNavigationSummary::Hint> IslandSetupNavigationSummary::hints(bool hoverOpens) {
    return {
        { "sidebar.left", "Pages", "The top-left corner, or the island's left edge. Hold a page to rearrange them." },
        { "switch.2", "Actions", "The top-right corner, or the right edge. Hold an action to rearrange them." },
        { "gearshape", "Settings", "Click the notch on a page. From Files or Settings, it takes you back." },
        { "hand.draw", "Change pages", "Swipe left or right with two fingers across the island." },
        { "pin", "Pin Island", "In Actions. Keeps the island open after your pointer leaves." },
        { hoverOpens ? "cursorarrow.motionlines" : "cursorarrow.click", "Close and reopen",
          hoverOpens ? "Move away and it closes. Hover the notch to open it again."
                     : "Move away and it closes. Click the notch to open it again." },
    };
}

std::string IslandSetupNavigationSummary::subtitle(bool hasPracticed) {
    return hasPracticed ? "Where everything is, for when you need it."
                        : "Where everything is. Try it with the real controls, or continue.";
}

ui::View IslandSetupNavigationSummary::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    const auto cell = [&](const Hint& h) {
        return ui::HStack(ui::VerticalAlignment::top, scaled(10, f),
                          { ui::Image::system(h.symbol)
                                .font(ui::Font::system(scaled(13, f), ui::Weight::medium))
                                .foregroundStyle(setupAccentFill())
                                .frame(ui::size(scaled(18, f), scaled(17, f)))
                                .accessibilityHidden(true),
                            ui::VStack(ui::HorizontalAlignment::leading, scaled(2, f),
                                       { ui::Text(h.title).font(ui::Font::system(scaled(13, f), ui::Weight::semibold)),
                                         ui::Text(h.text)
                                             .font(ui::Font::system(scaled(12, f), ui::Weight::regular))
                                             .foregroundStyle(setupSecondaryText(scheme))
                                             .fixedSize(false, true) }) })
            .frame(ui::maxWidth(ui::infinity), ui::Alignment::topLeading)
            .accessibilityElement(ui::AccessibilityChildBehavior::combine);
    };
    const auto all = hints(hoverOpens);
    ui::Views rows;
    // Six hints give the pairs (0, 1), (2, 3) and (4, 5). Testing `i + 1` against the size keeps
    // `all[i + 1]` in range and copes with an empty list, but a hint without a partner gets no
    // row.
    for (std::size_t i = 0; i + 1 < all.size(); i += 2)
        rows.push_back(ui::HStack(ui::VerticalAlignment::top, scaled(28, f), { cell(all[i]), cell(all[i + 1]) }));
    // At the full 560 points, less the gap of 28, each of the two cells in a row gets 266.
    const ui::View grid = ui::VStack(ui::HorizontalAlignment::leading, scaled(16, f), std::move(rows))
                              .frame(ui::maxWidth(scaled(560, f)), ui::Alignment::topLeading)
                              .padding(ui::Edge::top, scaled(28, f));
    return ui::VStack(ui::HorizontalAlignment::center, 0,
                      { IslandSetupHeading { "Find your way around", subtitle(hasPracticed) }, grid })
        .padding(ui::Edge::bottom, scaled(6, f));
}

}
