#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// The message card's measured content height, in unscaled points; 0 until it has been measured.
struct ExpandedMessageHeightKey {
    using Value = double;
    static Value defaultValue() { return 0; }
    template <class Next> static void reduce(Value& value, Next next) { value = next(); }
};

// A message card: its state, the reply being typed and what the card does to the activity.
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

    // The stand-in's content height, handed up through ExpandedMessageHeightKey.
    static constexpr double standInContentHeight = 64;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
