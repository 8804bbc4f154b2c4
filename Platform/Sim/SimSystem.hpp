#pragma once
#include <vector>

#include "Platform/Appearance.hpp"
#include "Platform/Session.hpp"
#include "Platform/Sim/SimSupport.hpp"

namespace tarnwick::platform::sim {

// Light, with the system's blue accent, until a test changes them.
class SimAppearance final : public Appearance {
public:
    explicit SimAppearance(RunLoop& loop) : m_announcer(loop) {}

    AppearanceName effectiveAppearance() const override { return m_appearance; }
    Color controlAccentColor() const override { return m_accent; }
    // Recorded only; a test changes the look itself.
    void setDarkMode(bool dark) override { darkModeRequests.push_back(dark); }
    std::vector<bool> darkModeRequests;

    // Announces on the next turn when the value changes.
    void setAppearance(AppearanceName appearance);
    void setDark(bool dark) { setAppearance(dark ? AppearanceName::darkAqua : AppearanceName::aqua); }
    void setAccentColor(Color color);

private:
    SimAnnouncer m_announcer;
    AppearanceName m_appearance { AppearanceName::aqua };
    Color m_accent { 0, 0.478, 1, 1 };
};

// Unlocked and on the console until a test locks it. Each lock and unlock is announced, repeated ones too,
// as the login window posts them.
class SimSession final : public Session {
public:
    explicit SimSession(RunLoop& loop) : m_announcer(loop) {}

    bool sessionScreenIsLocked() const override { return m_locked; }
    bool isOnConsole() const override { return m_onConsole; }

    void lock();
    void unlock();
    // The session reads unlocked (or locked) without the notification arriving.
    void setLockedSilently(bool locked) { m_locked = locked; }
    void setOnConsole(bool on) { m_onConsole = on; }

private:
    SimAnnouncer m_announcer;
    bool m_locked { false };
    bool m_onConsole { true };
};

// On AC power with no battery until a test adds one.
class SimPower final : public Power {
public:
    explicit SimPower(RunLoop& loop) : m_announcer(loop) {}

    std::vector<PowerSource> powerSources() const override { return m_sources; }
    std::string providingPowerSourceType() const override { return m_providing; }
    bool answers() const override { return m_answers; }
    std::optional<double> timeRemainingEstimate() const override { return m_estimate; }
    bool isLowPowerModeEnabled() const override { return m_lowPower; }

    // Each announces powerSourcesDidChange on the next turn.
    void setPowerSources(std::vector<PowerSource> sources);
    void setProvidingPowerSourceType(std::string type);
    void setAnswers(bool answers);
    void setTimeRemainingEstimate(std::optional<double> seconds);
    // Announces powerStateDidChange on the next turn when the value changes.
    void setLowPowerModeEnabled(bool enabled);

private:
    SimAnnouncer m_announcer;
    std::vector<PowerSource> m_sources;
    std::string m_providing { acPower };
    bool m_answers { true };
    std::optional<double> m_estimate;
    bool m_lowPower { false };
};

}
