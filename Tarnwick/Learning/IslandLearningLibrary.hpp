#pragma once
#include <functional>
#include <set>
#include <string>

#include "Tarnwick/Lessons/IslandLearningTopic.hpp"
#include "UI/Controls.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

// The list of lessons: a featured card for the navigation lesson, then one card for each other topic, each
// marked once practised. Choosing a card and the close button only call the host's actions.
struct IslandLearningLibrary {
    std::string title;
    std::string subtitle;
    bool showsNavigation { true };
    std::string closeTitle;
    bool showsClose { true };
    std::set<IslandLearningTopic> practiced;
    std::function<void(IslandLearningTopic)> onSelect;
    std::function<void()> onClose;

    static constexpr const char* coreFeaturesCaption = "Core features";
    static constexpr const char* practicedValue = "Practiced";
    // The cards below the featured one, in this order.
    static constexpr IslandLearningTopic coreTopics[] = { IslandLearningTopic::widgets,   IslandLearningTopic::notifications,
                                                          IslandLearningTopic::files,     IslandLearningTopic::passwords,
                                                          IslandLearningTopic::apps,      IslandLearningTopic::lockScreen };
    // "Start the widgets lesson".
    static std::string hint(IslandLearningTopic topic);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The button style of the library's cards: the label on glass, tinted for the featured card.
struct IslandLearningCardStyle {
    bool isFeatured { false };
    static constexpr double pressedOpacity = 0.72;
    operator ui::ButtonStyle() const;
};

}
