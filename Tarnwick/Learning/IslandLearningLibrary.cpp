/*
 * Builds the list of lessons as a column of cards, with an optional featured navigation card above
 * and an optional close button below. Each card is a button that hands its topic to the caller's
 * callback; its style passes the label and pressed state to a face view that draws the glass
 * behind them. The set of practised topics is only read here, to mark cards, so recording a
 * finished lesson is up to the caller.
 */
#include "Tarnwick/Learning/IslandLearningLibrary.hpp"

#include <algorithm>
#include <cctype>

#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Learning/IslandCoachCard.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/Settings/IslandSetupLook.hpp"
#include "Tarnwick/SettingsCore/SetupTheme.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// A view of its own because the style's closure receives only the button configuration, while the
// fills need the colour scheme from the environment.
struct LearningCardFace {
    ui::View label;
    bool isFeatured { false };
    bool isPressed { false };
    ui::View body(const ui::Environment& env) const {
        const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
        const ui::Color violet = setupAccentGradient()[1];
        SteadyGlass glass { .cornerRadius = 14, .style = ui::GlassStyle::regular, .isInteractive = true, .strength = 1 };
        // The featured card gets a violet tint and a flat fill at 0.16 opacity in dark mode or
        // 0.10 in light. A plain card gets soft white in light mode and keeps SteadyGlass's own
        // default fill in dark.
        if (isFeatured) {
            glass.tint = ui::Color(0.72, 0.48, 1.0, 0.12);
            glass.flatFill = violet.opacity(dark ? 0.16 : 0.10);
        } else if (!dark) {
            glass.flatFill = setupSoftWhite();
        }
        // The glass ignores hits so that it cannot take the pointer from the button it decorates.
        return label.background(ui::View(glass).allowsHitTesting(false)).opacity(isPressed ? IslandLearningCardStyle::pressedOpacity : 1);
    }
};

ui::View learningCard(IslandLearningTopic topic, bool featured, bool practiced, const std::function<void(IslandLearningTopic)>& onSelect,
                      double f, ui::ColorScheme scheme) {
    const bool dark = scheme == ui::ColorScheme::dark;
    const double side = featured ? 34 : 28;
    // Corner radius and symbol size derive from the tile's side, so the proportions hold at any
    // scale: a side of 34 gives a radius of 9.18 and a symbol of 14.96.
    const double s = scaled(side, f);
    const ui::View tile = ui::RoundedRectangle(0.27 * s, ui::CornerStyle::continuous)
                              .fill(setupAccentGradient()[1].opacity(dark ? 0.22 : 0.12))
                              .frame(ui::size(s, s))
                              .overlay(ui::Image::system(symbol(topic)).font(ui::Font::system(0.44 * s, ui::Weight::semibold)).foregroundStyle(coachAccent()))
                              .accessibilityHidden();
    ui::Views titleRow { ui::Text(ui::verbatim, title(topic))
                             .font(ui::Font::system(scaled(featured ? 15 : 13, f), ui::Weight::semibold))
                             .foregroundStyle(ui::primary) };
    // The tick is hidden from accessibility because the card's accessibility value already says
    // the lesson is practised.
    if (practiced) {
        titleRow.push_back(ui::Image::system("checkmark.circle.fill")
                               .font(ui::Font::system(scaled(11, f), ui::Weight::semibold))
                               .foregroundStyle(setupGreen())
                               .help(IslandLearningLibrary::practicedValue)
                               .accessibilityHidden());
    }
    const ui::View text = ui::VStack(ui::HorizontalAlignment::leading, scaled(3, f),
                                     { ui::HStack(ui::VerticalAlignment::firstTextBaseline, scaled(6, f), std::move(titleRow)),
                                       islandFont(ui::Text(ui::verbatim, summary(topic)), setupCaptionFont)
                                           .foregroundStyle(ui::primary.opacity(dark ? 0.64 : 0.60))
                                           .fixedSize(false, true) })
                              .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
    const ui::View arrow = featured
        ? ui::View(ui::Image::system("arrow.right").font(ui::Font::system(scaled(13, f), ui::Weight::semibold)).foregroundStyle(coachAccent()))
        : ui::View(ui::Image::system("chevron.right")
                       .font(ui::Font::system(scaled(11, f), ui::Weight::semibold))
                       .foregroundStyle(ui::primary.opacity(dark ? 0.44 : 0.42)));
    // The content shape makes the padding and the gaps between the parts clickable too.
    const ui::View label = ui::HStack(ui::VerticalAlignment::center, scaled(12, f), { tile, text, arrow.accessibilityHidden() })
                               .padding(scaled(featured ? 16 : 12, f))
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                               .contentShape(ui::RoundedRectangle(scaled(14, f), ui::CornerStyle::continuous));
    // onSelect arrives by reference, so the closure copies it to stay valid after this function
    // returns. The identifier uses the topic's raw value, so rewording a title leaves it
    // unchanged.
    return ui::View(ui::Button(label, [onSelect, topic] { if (onSelect) onSelect(topic); }))
        .environment<ui::ButtonStyleKey>(IslandLearningCardStyle { featured })
        .accessibilityElement(ui::AccessibilityChildBehavior::combine)
        .accessibilityValue(practiced ? IslandLearningLibrary::practicedValue : "")
        .accessibilityHint(IslandLearningLibrary::hint(topic))
        .accessibilityIdentifier(std::string("learning.card.") + rawValue(topic));
}

}

std::string IslandLearningLibrary::hint(IslandLearningTopic topic) {
    // Qualified because the struct's own title, the page heading, hides the free function here. A
    // topic titled "Lock Screen" would give "Start the lock screen lesson".
    std::string name = tarnwick::title(topic);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return "Start the " + name + " lesson";
}

IslandLearningCardStyle::operator ui::ButtonStyle() const {
    // Copies the flag instead of capturing this, since learningCard passes a temporary style that
    // is gone before the button is drawn.
    return [featured = isFeatured](const ui::ButtonStyleConfiguration& c) { return ui::View(LearningCardFace { c.label, featured, c.isPressed }); };
}

ui::View IslandLearningLibrary::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    ui::Views column { IslandSetupHeading { title, subtitle } };
    if (showsNavigation)
        column.push_back(learningCard(IslandLearningTopic::navigation, true, practiced.contains(IslandLearningTopic::navigation), onSelect, f, scheme));
    ui::Views cards;
    for (const auto topic : coreTopics) cards.push_back(learningCard(topic, false, practiced.contains(topic), onSelect, f, scheme));
    ui::Views section;
    // The caption sets the core lessons apart from the navigation card, so it is left out when
    // they stand alone.
    if (showsNavigation) section.push_back(ui::Text(ui::verbatim, coreFeaturesCaption).font(ui::Font::system(scaled(13, f), ui::Weight::semibold)));
    section.push_back(ui::VStack(ui::HorizontalAlignment::center, scaled(8, f), std::move(cards)));
    column.push_back(ui::VStack(ui::HorizontalAlignment::leading, scaled(10, f), std::move(section)));
    if (showsClose) {
        // The spacer pushes the button to the trailing edge. An empty onClose is replaced by a
        // closure that does nothing, so the button can still be pressed.
        column.push_back(ui::HStack({ ui::Spacer(),
                                      ui::View(ui::Button(ui::Text(ui::verbatim, closeTitle), onClose ? onClose : [] {}))
                                          .environment<ui::ButtonStyleKey>(IslandSetupSecondaryButtonStyle {})
                                          .accessibilityLabel(closeTitle) }));
    }
    return ui::VStack(ui::HorizontalAlignment::leading, scaled(18, f), std::move(column));
}

}
