/*
 * Turns a lesson topic into its introduction page. The topic picks fixed text from two switches,
 * and body stacks the heading, hero, optional sample buttons, points and accessory in one column.
 * A press on a sample button leaves through the caller's callback with a kind, and a separate
 * mapping turns such a kind into the practice card it stands for. Nothing is kept between calls: a
 * page follows from its fields and the environment.
 */
#include "Tarnwick/Learning/IslandFeatureIntro.hpp"

#include <cctype>

#include "Tarnwick/Learning/IslandFeatureHero.hpp"
#include "Tarnwick/Settings/IslandSetupLook.hpp"
#include "Tarnwick/SettingsCore/SetupTheme.hpp"

namespace tarnwick {

namespace {

using IntroSampleKind = IslandViewModel::CommunicationPreviewKind;

// The symbol's frame has a fixed height, so titles in neighbouring cells start level even when
// their glyphs differ in height. The unlimited maximum width lets the cells share a row evenly,
// and the text wraps at that width and takes the full height its lines need. Combining the
// children makes the cell one accessibility element.
ui::View introPointCell(const IslandFeatureIntro::Point& point, double f, ui::ColorScheme scheme) {
    return ui::VStack(ui::HorizontalAlignment::center, scaled(6, f),
                      { ui::Image::system(point.symbol)
                            .font(ui::Font::system(scaled(14, f), ui::Weight::semibold))
                            .foregroundStyle(setupAccentFill())
                            .frame(ui::height(scaled(18, f))),
                        ui::Text(point.title).font(ui::Font::system(scaled(12.5, f), ui::Weight::semibold)),
                        islandFont(ui::Text(point.text), makeSetupFont(11.5, ui::Weight::regular))
                            .foregroundStyle(setupSecondaryText(scheme))
                            .fixedSize(false, true) })
        .multilineTextAlignment(ui::TextAlignment::center)
        .frame(ui::maxWidth(ui::infinity), ui::Alignment::top)
        .accessibilityElement(ui::AccessibilityChildBehavior::combine);
}

}  // namespace

IslandFeatureIntro::Heading IslandFeatureIntro::heading(IslandLearningTopic topic) {
    switch (topic) {
    case IslandLearningTopic::navigation: return { "Find your way around", "Open pages and actions, arrange them, and find your way back." };
    case IslandLearningTopic::widgets: return { "Your computer, at a glance", "Calendar, weather, timers and more on the island's Home page." };
    case IslandLearningTopic::notifications:
        return { "Notifications at the notch", "Notifications, messages and calls arrive at the top of your screen." };
    case IslandLearningTopic::files: return { "Keep files close", "Pin files to the island and look inside with a keystroke." };
    case IslandLearningTopic::passwords: return { "Passwords, a glance away", "Your passwords, behind your login password." };
    case IslandLearningTopic::apps: return { "Every app and window", "Recent apps under the island, and every app's windows." };
    case IslandLearningTopic::lockScreen: return { "Glance without unlocking", "Music, battery and weather while your computer is locked." };
    }
    // The switch has no default, so a compiler can warn when a new topic lacks a heading. A value
    // outside the enumerators ends here with an empty title and subtitle.
    return {};
}

std::vector<IslandFeatureIntro::Point> IslandFeatureIntro::points(IslandLearningTopic topic, const std::string& edgeName) {
    switch (topic) {
    case IslandLearningTopic::navigation: return {};
    case IslandLearningTopic::widgets:
        return { { "hand.tap", "Hold to arrange", "Press and hold any widget to move, resize or remove it." },
                 { "rectangle.split.2x1", "Two sizes", "Most widgets come in 1\u00D7 and 2\u00D7, with more when wider." },
                 { "plus.circle", "Add more", "Calendar, Reminders, Weather, Home, Clipboard and more." } };
    case IslandLearningTopic::notifications:
        return { { "bell.badge", "At the notch", "Notifications drop in, then tuck away. Click one to open its app." },
                 { "arrowshape.turn.up.left", "Reply in place", "Open a message on the island to answer it without switching apps." },
                 { "phone", "Calls too", "Answer, mute and hang up phone and video calls from the island." } };
    case IslandLearningTopic::files:
        return { { "tray.and.arrow.down", "Drop to pin", "Drag any file onto the island. It stays where it is." },
                 { "eye", "Look inside", "Select a file and press Space to preview it." },
                 { "arrow.up.forward.square", "Take it with you", "Drag a file from the island into any app or folder." } };
    case IslandLearningTopic::passwords:
        // The 45 seconds is literal text, so it does not follow a change to the clipboard delay by
        // itself.
        return { { "square.and.arrow.up", "Bring them in", "In Passwords, choose File \u203A Export All Items to App\u2026 and pick tarnwick." },
                 { "key.fill", "Login password", "The island keeps an encrypted copy, unlocked with your login password." },
                 { "doc.on.doc", "Copy in a click", "Copied passwords and codes clear from the clipboard after 45 seconds." } };
    case IslandLearningTopic::apps:
        // With edgeName "right" the third point reads "Move to the right edge of the screen, even
        // with the island closed.", so the name must be a word that fits mid-sentence.
        return { { "square.grid.3x1.below.line.grid.1x2", "Recent apps", "Your latest apps sit with the island. Click one to open it." },
                 { "macwindow.on.rectangle", "Every window", "An app's number opens its windows. Windows in Actions shows them all." },
                 { "dock.rectangle", "The edge dock", "Move to the " + edgeName + " edge of the screen, even with the island closed." } };
    case IslandLearningTopic::lockScreen:
        return { { "lock", "While locked", "Music, battery and weather show on your lock screen." },
                 { "hand.raised", "Look, don't touch", "Nothing on the lock screen can be changed or tapped." },
                 { "slider.horizontal.3", "Your choice", "Choose what shows in Settings \u203A Behavior \u203A Lock screen." } };
    }
    return {};
}

ui::View IslandFeatureIntro::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const Heading h = heading(topic);
    // The hero is hidden from accessibility so that its made-up samples are not announced as real
    // content.
    ui::Views column {
        IslandSetupHeading { h.title, h.subtitle },
        ui::View(IslandFeatureHero { topic })
            .frame(ui::maxWidth(ui::infinity))
            .padding(ui::Edge::top, scaled(40, f))
            .allowsHitTesting(false)
            .accessibilityHidden(true),
    };
    if (topic == IslandLearningTopic::notifications && sendSample)
        column.push_back(ui::View(IslandNotificationSampleButtons { sendSample }).padding(ui::Edge::top, scaled(22, f)));
    ui::Views cells;
    const auto list = points();
    for (std::size_t i = 0; i < list.size(); ++i) cells.push_back(introPointCell(list[i], f, env.get<ui::ColorSchemeKey>()).id(i));
    column.push_back(ui::HStack(ui::VerticalAlignment::top, scaled(28, f), std::move(cells)).padding(ui::Edge::top, scaled(40, f)));
    column.push_back(accessory.padding(ui::Edge::top, scaled(20, f)));
    // Spacing is 0 because each part after the heading brings its own top padding, so leaving out
    // the sample buttons also removes their gap of 22 and leaves the other gaps alone. The tint
    // and the themed flag are set on the whole column and so reach the accessory too.
    return ui::VStack(ui::HorizontalAlignment::center, 0, std::move(column))
        .environment<ui::TintKey>(setupTint())
        .environment<SetupThemedKey>(true);
}

IslandPresentation::PracticeCardKind practiceCardKind(IslandViewModel::CommunicationPreviewKind kind) {
    switch (kind) {
    case IntroSampleKind::notification: return IslandPresentation::PracticeCardKind::notification;
    case IntroSampleKind::message: return IslandPresentation::PracticeCardKind::message;
    case IntroSampleKind::phoneCall:
    case IntroSampleKind::faceTime: return IslandPresentation::PracticeCardKind::call;
    }
    // Reached only by a value without a case above; running off the end of a non-void function
    // would be undefined behaviour.
    return IslandPresentation::PracticeCardKind::call;
}

ui::View IslandNotificationSampleButtons::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    struct Sample {
        const char* title;
        const char* symbol;
        IntroSampleKind kind;
    };
    const Sample samples[] = { { "Notification", "app.badge", IntroSampleKind::notification },
                               { "Message", "message", IntroSampleKind::message },
                               { "Call", "phone", IntroSampleKind::phoneCall } };
    ui::Views buttons;
    for (const Sample& sample : samples) {
        std::string lower = sample.title;
        // The cast matters because std::tolower is undefined for negative values other than EOF,
        // which a plain char can hold. "Notification" becomes "notification", giving the help text
        // "Send a sample notification to your island".
        for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
        // The callback and the kind are copied because a press comes after this loop has ended.
        // The check makes a press do nothing when no callback was given, where calling an empty
        // std::function would throw.
        const auto sendOne = [send = send, kind = sample.kind] {
            if (send) send(kind);
        };
        buttons.push_back(ui::View(ui::Button(islandLessonLabel(sample.title, sample.symbol, f), sendOne))
                              .environment<ui::ButtonStyleKey>(IslandSetupSecondaryButtonStyle {})
                              .help("Send a sample " + lower + " to your island"));
    }
    return ui::HStack(ui::VerticalAlignment::center, scaled(8, f), std::move(buttons));
}

// Both states run the same action, so a practised lesson can be repeated. The choice of title here
// has to stay in step with shownTitle, which reports the visible text.
ui::View IslandLessonTryButton::body(const ui::Environment& env) const {
    if (!isPracticed)
        return ui::View(ui::Button(title, action)).environment<ui::ButtonStyleKey>(IslandSetupGradientButtonStyle {});
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return ui::View(ui::Button(islandLessonLabel(againTitle, "arrow.counterclockwise", f), action))
        .environment<ui::ButtonStyleKey>(IslandSetupSecondaryButtonStyle {});
}

}
