#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Calendar.hpp"
#include "Foundation/Date.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "UI/PlatformViewHost.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace platform {
class Panel;
}

// Lets the composer find the panel that hosts it: an invisible platform view behind the composer row keeps
// itself here. Main thread.
struct RemindersComposerWindowProbe {
    std::weak_ptr<ui::PlatformView> view;
};

// The reminders due today: the access prompt until access is granted; span 1 the counts and two rows; span
// 2 the counts, three rows (two under the quick composer) and tomorrow's first; wider, a summary column
// with the segment bar beside that list.
struct RemindersWidget {
    using Reminder = RemindersGlanceService::Reminder;

    std::shared_ptr<RemindersGlanceService> reminders;
    int span { 1 };
    Date now;
    Calendar labelCalendar { Calendar::current() };
    ui::State<std::optional<std::string>> hoveredRingID { std::nullopt };
    ui::State<std::string> draft { std::string() };
    ui::State<bool> composerFocused { false };
    // What the last failed add said, shown under the field until the draft changes or the composer closes.
    ui::State<std::optional<std::string>> composerError { std::nullopt };
    ui::State<std::shared_ptr<RemindersComposerWindowProbe>> composerWindowProbe { std::make_shared<RemindersComposerWindowProbe>() };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // Equal while the span, the service and the calendar stay, both instants lie on one day and no
    // reminder turns overdue between them.
    bool operator==(const RemindersWidget& other) const;

    // Whether a panel shows an island that is expanded; the shell installs it. Unset: no panel is.
    static inline std::function<bool(const platform::Panel&)> isExpandedIslandPanel;

    bool isOverdue(const Reminder& reminder) const;
    int overdueCount() const;
    std::vector<Reminder> visibleReminders() const;
    std::string headerTitle() const;
    // Segments of the summary bar and how many of them are green.
    struct Segments {
        int count { 1 };
        int filled { 0 };
    };
    static Segments segments(std::int64_t completed, std::int64_t due);
    std::string dueText(const Reminder& reminder) const;
    static double ringLineWidth(double factor, double displayScale);

    // What the controls act on. The view's states are reached through bindings here, since a copy of a state
    // taken into a control's closure would be bound again to that control's own place.
    struct Handles {
        std::shared_ptr<RemindersGlanceService> reminders;
        ui::Binding<std::optional<std::string>> hoveredRingID;
        ui::Binding<std::string> draft;
        ui::Binding<bool> composerFocused;
        ui::Binding<std::optional<std::string>> composerError;
        std::shared_ptr<RemindersComposerWindowProbe> probe;

        void accessAction() const;
        void startComposing() const;
        void toggleComposer() const;
        // Adds the trimmed draft and closes on success; a failed add keeps the draft and shows why.
        void submitComposer() const;
        void closeComposer() const;
        void composingChanged(bool composing) const;
        void focusComposerIfExpanded() const;
        void setRingHovered(bool hovering, const Reminder& reminder) const;
    };
    Handles handles() const;
    std::vector<ui::MenuEntry> menuItems() const;

    ui::View accessPrompt(const ui::Environment& env) const;
    ui::View oneColumn(const ui::Environment& env) const;
    ui::View twoColumns(const ui::Environment& env) const;
    ui::View threeColumns(const ui::Environment& env) const;
    ui::View reminderList(const ui::Environment& env) const;
    ui::View tomorrowFooter(const ui::Environment& env) const;
    ui::View composerToggle(const ui::Environment& env) const;
    ui::View composerRow(const ui::Environment& env) const;
    ui::View completionRing(const Reminder& reminder, double diameter, const ui::Environment& env) const;
    ui::View reminderLabel(const Reminder& reminder, double titleSize, int lineLimit, const std::string& caption,
                           std::optional<ui::Color> captionColor, const ui::Environment& env) const;
    ui::View compactRow(const Reminder& reminder, const ui::Environment& env) const;
    ui::View listRow(const Reminder& reminder, const ui::Environment& env) const;
};

}
