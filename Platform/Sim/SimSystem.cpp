#include "Platform/Sim/SimSystem.hpp"

namespace tarnwick::platform::sim {

void SimAppearance::setAppearance(AppearanceName appearance) {
    if (appearance == m_appearance) return;
    m_appearance = appearance;
    m_announcer.later([this, appearance] { didChangeEffectiveAppearance.emit(appearance); });
}

void SimAppearance::setAccentColor(Color color) {
    if (color == m_accent) return;
    m_accent = color;
    m_announcer.later([this, color] { didChangeAccentColor.emit(color); });
}

void SimSession::lock() {
    m_locked = true;
    m_announcer.later([this] { screenIsLocked.emit(); });
}

void SimSession::unlock() {
    m_locked = false;
    m_announcer.later([this] { screenIsUnlocked.emit(); });
}

void SimPower::setPowerSources(std::vector<PowerSource> sources) {
    m_sources = std::move(sources);
    m_announcer.later([this] { powerSourcesDidChange.emit(); });
}

void SimPower::setProvidingPowerSourceType(std::string type) {
    m_providing = std::move(type);
    m_announcer.later([this] { powerSourcesDidChange.emit(); });
}

void SimPower::setAnswers(bool answers) {
    m_answers = answers;
    m_announcer.later([this] { powerSourcesDidChange.emit(); });
}

void SimPower::setTimeRemainingEstimate(std::optional<double> seconds) {
    m_estimate = seconds;
    m_announcer.later([this] { powerSourcesDidChange.emit(); });
}

void SimPower::setLowPowerModeEnabled(bool enabled) {
    if (m_lowPower == enabled) return;
    m_lowPower = enabled;
    m_announcer.later([this] { powerStateDidChange.emit(); });
}

}
