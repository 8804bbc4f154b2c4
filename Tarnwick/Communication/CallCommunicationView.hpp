#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class CameraPreviewService;
class CallWindowMirrorService;

// A call card: its state, the last action's failure, the self-view and window mirror, and its actions.
struct CallCommunicationView {
    CallCommunicationState state;
    double hiddenTopInset { 0 };
    std::optional<std::string> actionError;
    // Owned by the view model, which outlives every card.
    CameraPreviewService* camera { nullptr };
    CallWindowMirrorService* mirror { nullptr };
    std::function<void()> onAccept;
    std::function<void()> onDecline;
    std::function<void()> onToggleMute;
    std::function<void()> onEnd;
    bool acceptPulse { false };

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
