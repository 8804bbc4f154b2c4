#pragma once
#include <optional>

namespace tarnwick {

// CPU, GPU, memory and network sampling. Its samplers join with the statistics work; until then the service
// keeps the cadence it was asked for, so what demand decided can be read back.
class SystemStatsService {
public:
    enum class Cadence { full, background };

    // Samples at `cadence`, with the top-process list while `processSweeps` holds.
    void setCadence(Cadence cadence, bool processSweeps) {
        m_cadence = cadence;
        m_processSweeps = processSweeps;
    }
    void stopSampling() { m_cadence.reset(); }

    // None while it does not sample.
    std::optional<Cadence> cadence() const { return m_cadence; }
    bool processSweepsEnabled() const { return m_cadence && m_processSweeps; }

private:
    std::optional<Cadence> m_cadence;
    bool m_processSweeps { false };
};

}
