#pragma once
#include <optional>

namespace tarnwick {

// Teams presence and unread count. Reading them joins with the Teams work; until then the service keeps
// the cadence it was asked for.
class TeamsLocalService {
public:
    enum class Cadence { full, background };

    void setCadence(Cadence cadence) { m_cadence = cadence; }
    void stop() { m_cadence.reset(); }
    // None while it does not poll.
    std::optional<Cadence> cadence() const { return m_cadence; }

private:
    std::optional<Cadence> m_cadence;
};

}
