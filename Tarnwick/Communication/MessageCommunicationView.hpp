#pragma once
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class AppIconCache;

// The expanded message card's height, in unscaled points; 0 until it has been measured. Values combine to
// their maximum.
struct ExpandedMessageHeightKey {
    using Value = double;
    static Value defaultValue() { return 0; }
    template <class Next> static void reduce(Value& value, Next next) { value = std::max(value, next()); }
};

// A message card: compact, the preview row; expanded, a small conversation card with the reply field, or a
// note when the message cannot be answered here, and the last sending error.
struct MessageCommunicationView {
    MessageCommunicationState state;
    bool isExpanded { false };
    double hiddenTopInset { 0 };
    ui::Binding<std::string> replyDraft { ui::Binding<std::string>::constant({}) };
    bool isSending { false };
    std::optional<std::string> sendError;
    std::function<void()> onSend;
    std::function<void()> onDismiss;
    std::function<void()> onHold;
    std::function<void()> onRelease;
    // Where the Messages badge comes from; none draws the green symbol badge.
    AppIconCache* iconCache { nullptr };

    ui::State<Date> now { Date::now() };
    ui::State<std::shared_ptr<Cancellable>> tick { std::make_shared<Cancellable>() };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // What the card's look is decided by.
    struct Traits {
        bool isIMessage { false };
        bool isPractice { false };
        bool isBlankReply { true };
        bool isLockedPreview { false };
        bool canReply { false };
        bool sendEnabled { false };
    };
    Traits traits() const;
};

}
