#pragma once
#include <optional>
#include <string>

namespace tarnwick {

// The application that carries a call.
enum class CallSource { faceTime, phone, unknown };

// The four actions of the call card; mute toggles the microphone.
enum class CallActionKind { accept, decline, mute, end };

// What the view model is told of the tracked call. Caller and subtitle are never empty once published.
struct CallSnapshot {
    enum class Phase { ringing, active };

    std::string callID;
    Phase phase { Phase::ringing };
    std::string caller;
    std::string subtitle;
    bool isVideo { false };
    // Absent while the microphone state is not known; absent and false differ.
    std::optional<bool> isMuted;
    bool operator==(const CallSnapshot&) const = default;
};

// A ringing party as one place of observation saw it.
struct CallPartyInfo {
    std::string caller;
    std::string subtitle;
    CallSource source { CallSource::unknown };
    bool operator==(const CallPartyInfo&) const = default;
};

}
