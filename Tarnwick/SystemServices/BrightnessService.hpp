#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/RunLoop.hpp"

namespace tarnwick {

// One display whose brightness can be read: by its hardware, by a dimming overlay, or not at all.
struct BrightnessDisplay {
    enum class Control { hardware, software, unavailable };
    std::uint32_t id { 0 };
    std::string name;
    bool isBuiltIn { false };
    Control control { Control::unavailable };
    bool operator==(const BrightnessDisplay&) const = default;

    // The level a control kind accepts: hardware 0...1, software 0.05...1 (never fully dark), unavailable
    // none; a non-finite level none.
    static std::optional<float> clamp(Control control, float level);
};

struct DisplayBrightnessState {
    std::vector<BrightnessDisplay> displays;
    std::map<std::uint32_t, float> levels;
    // A display whose brightness control acts on another display instead.
    std::map<std::uint32_t, std::uint32_t> overrides;
    bool operator==(const DisplayBrightnessState&) const = default;

    // The display brightness input without a display acts on.
    std::optional<BrightnessDisplay> preferredDisplay() const;
    // The display a request made for `displayID` acts on (no id: the preferred one).
    std::optional<BrightnessDisplay> resolveTarget(std::optional<std::uint32_t> displayID) const;
    const BrightnessDisplay* display(std::uint32_t id) const;
};

// Everything of the platform the brightness service uses, so it runs against a scripted controller too.
class DisplayBrightnessControlling {
public:
    virtual ~DisplayBrightnessControlling() = default;
    virtual std::vector<BrightnessDisplay> displays() = 0;
    virtual std::optional<float> hardwareLevel(std::uint32_t displayID) = 0;
    virtual bool setHardwareLevel(float level, std::uint32_t displayID) = 0;
    virtual bool setSoftwareLevel(float level, std::uint32_t displayID) = 0;
    virtual void syncDimmingPanels(const std::set<std::uint32_t>& keeping) = 0;
    virtual void setDimmingSuspended(bool suspended) = 0;
    // Called with a refresh to run when the platform finds out later that what it listed changed (a failed
    // write, a slow detection); none by default.
    virtual void setRefreshNeeded(std::function<void()> refresh) { (void)refresh; }
};

class DisplayDimmingPanel;

// The controller over the installed platform: screens, hardware controls and dimming panels.
class SystemDisplayBrightnessController final : public DisplayBrightnessControlling {
public:
    SystemDisplayBrightnessController();
    ~SystemDisplayBrightnessController() override;

    std::vector<BrightnessDisplay> displays() override;
    std::optional<float> hardwareLevel(std::uint32_t displayID) override;
    bool setHardwareLevel(float level, std::uint32_t displayID) override;
    bool setSoftwareLevel(float level, std::uint32_t displayID) override;
    void syncDimmingPanels(const std::set<std::uint32_t>& keeping) override;
    void setDimmingSuspended(bool suspended) override;
    void setRefreshNeeded(std::function<void()> refresh) override;

    const std::map<std::uint32_t, std::unique_ptr<DisplayDimmingPanel>>& shades() const { return m_shades; }

private:
    std::map<std::uint32_t, std::unique_ptr<DisplayDimmingPanel>> m_shades;
    bool m_isDimmingSuspended { false };
    std::vector<Cancellable> m_platformObservers;
};

// The brightness of every connected display, as one published snapshot; levels in hardware where the
// display has a control, by a dimming panel on other external displays. Main thread only.
class BrightnessService {
public:
    static constexpr double pollInterval = 1.0;
    static constexpr double pollTolerance = 0.25;
    static constexpr float changeThreshold = 0.01f;

    // Without a controller, over the installed platform.
    explicit BrightnessService(std::unique_ptr<DisplayBrightnessControlling> controller = nullptr);
    ~BrightnessService();
    BrightnessService(const BrightnessService&) = delete;
    BrightnessService& operator=(const BrightnessService&) = delete;

    DisplayBrightnessState state;
    std::function<void(const DisplayBrightnessState&)> onStateChange;
    std::function<void(const BrightnessDisplay&, float)> onBrightnessChange;

    // Refreshes; the first start also observes the screens and dormancy and polls hardware displays.
    void start();
    // Closes every panel and publishes the empty state.
    void stop();
    bool setLevel(float level, std::uint32_t displayID);
    std::optional<float> level(std::uint32_t displayID);
    void setControlTarget(std::optional<std::uint32_t> target, std::uint32_t displayID);

    bool isStarted() const { return m_isStarted; }
    bool isDormant() const { return m_isDormant; }
    bool isPolling() const { return m_pollTimer.isValid(); }
    DisplayBrightnessControlling& controller() { return *m_controller; }

    void refresh();
    void poll();
    void handleDormancy(bool dormant);

private:
    void updateState(std::vector<BrightnessDisplay> displays, std::map<std::uint32_t, float> levels,
                     std::map<std::uint32_t, std::uint32_t> overrides);
    void updatePolling();

    std::unique_ptr<DisplayBrightnessControlling> m_controller;
    Timer m_pollTimer;
    Cancellable m_displayChangeObserver;
    Cancellable m_activityObserver;
    bool m_isStarted { false };
    bool m_isDormant { false };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
};

}
