#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Platform/RawKeyMonitor.hpp"

namespace tarnwick::platform::desktop {

// XInput2 raw key events on the root window, on an X connection of its own: XInput2 2.1 sends raw events
// to every client that selects them, whoever grabs the keyboard. Keys are selected only while enabled;
// whether a key is a repeat and which modifiers are held follow from the presses and releases seen (seeded
// from the keyboard's state when enabled).
class DesktopRawKeyMonitor final : public RawKeyMonitor {
public:
    // The display of the application's Qt connection unless one is named.
    explicit DesktopRawKeyMonitor(std::string display = {});
    ~DesktopRawKeyMonitor() override;

    bool canListen() const override;
    bool install(Handler handler) override;
    bool isInstalled() const override;
    void setEnabled(bool enabled) override;
    bool isEnabled() const override;
    void remove() override;

private:
    struct X;
    std::string displayName() const;
    void read();

    std::string m_display;
    mutable std::optional<bool> m_canListen;
    std::unique_ptr<X> m_x;
};

}
