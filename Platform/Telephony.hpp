#pragma once
#include <functional>
#include <string>
#include <vector>

#include "Foundation/Signal.hpp"

namespace tarnwick::platform {

// One voice call of a modem.
struct VoiceCall {
    enum class Direction { unknown, incoming, outgoing };
    enum class State { unknown, dialing, ringingOut, ringingIn, active, held, waiting, terminated };
    std::string identifier;
    Direction direction { Direction::unknown };
    State state { State::unknown };
    // As the network gives it; may be empty.
    std::string number;
    bool operator==(const VoiceCall&) const = default;
};

// The voice calls of the computer's modems. Main thread only; the answers of accept and hang up arrive on
// the main loop, true when the modem did it. With no modem that takes voice calls it reports none and
// costs nothing.
class Telephony {
public:
    virtual ~Telephony() = default;
    // Whether some modem offers voice calls.
    virtual bool hasVoiceModem() const = 0;
    virtual std::vector<VoiceCall> calls() const = 0;
    virtual void accept(const std::string& identifier, std::function<void(bool)> completion) = 0;
    virtual void hangUp(const std::string& identifier, std::function<void(bool)> completion) = 0;
    // A modem, a call or a call's state came or went.
    Signal<> callsDidChange;
};

}
