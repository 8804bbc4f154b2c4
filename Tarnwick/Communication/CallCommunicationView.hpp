#pragma once
#include <functional>
#include <optional>
#include <string>

#include "Platform/Permissions.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/PlatformViewHost.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class CameraPreviewService;
class CallWindowMirrorService;

// A call card: avatar, caller, status line and the controls of the call's phase, with a video pane under
// them when the state asks for one (the camera self-view while ringing, the call window's mirror once
// active, or a placeholder that says why there is no picture).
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
    // The pulse ring's state when the card is made; the ring runs whenever the ringing controls show.
    bool acceptPulse { false };

    // What the pane shows, and the placeholder's symbol and text.
    struct PaneContent {
        enum class Kind { cameraPreview, mirror, placeholder, nothing };
        Kind kind { Kind::nothing };
        std::string symbol;
        std::string message;
        bool operator==(const PaneContent&) const = default;
    };
    // What the pane reads of the services and the system each time the body is built.
    struct PaneInputs {
        bool cameraRunning { false };
        std::optional<std::string> cameraFailure;
        platform::CameraAuthorizationStatus cameraAccess { platform::CameraAuthorizationStatus::notDetermined };
        bool mirrorHasFrames { false };
        bool screenCaptureAllowed { false };
    };

    static std::string statusText(const CallCommunicationState& state, const std::optional<std::string>& actionError);
    static std::string durationText(double seconds);
    static double hairlineWidth(double width, const IslandLayoutScale& scale);
    static PaneContent paneContent(const CallCommunicationState& state, const PaneInputs& inputs);
    // The badge's symbol: ended, video (the subtitle says so) or phone.
    static std::string badgeSymbol(const CallCommunicationState& state);

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The camera self-view: draws the camera service's latest frame, filling its bounds, mirrored.
struct CameraPreviewLayerView {
    CameraPreviewService* camera { nullptr };
    ui::PlatformViewHost host() const;
};

// The call window's mirror: owns one display layer of the mirror service for its lifetime and draws it.
struct MirrorLayerView {
    CallWindowMirrorService* mirror { nullptr };
    ui::PlatformViewHost host() const;
};

}
