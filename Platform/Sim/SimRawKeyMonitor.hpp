#pragma once
#include "Platform/RawKeyMonitor.hpp"

namespace tarnwick::platform::sim {

// A raw key listener a test drives: whether listening is allowed and whether making the listener fails,
// and the key presses, which reach the handler only while the listener is installed and enabled.
class SimRawKeyMonitor final : public RawKeyMonitor {
public:
    bool canListen() const override { return m_canListen; }
    bool install(Handler handler) override {
        ++m_installs;
        if (m_installFails) return false;
        m_handler = std::move(handler);
        m_installed = true;
        m_enabled = false;
        return true;
    }
    bool isInstalled() const override { return m_installed; }
    void setEnabled(bool enabled) override { m_enabled = m_installed && enabled; }
    bool isEnabled() const override { return m_enabled; }
    void remove() override {
        m_installed = false;
        m_enabled = false;
        m_handler = nullptr;
    }

    // Scripting.
    void setCanListen(bool can) { m_canListen = can; }
    void setInstallFails(bool fails) { m_installFails = fails; }
    // A key going down; false when nobody listened.
    bool press(RawKeyDown key) {
        if (!m_enabled || !m_handler) return false;
        auto handler = m_handler;
        handler(key);
        return true;
    }
    int installs() const { return m_installs; }

private:
    bool m_canListen { true };
    bool m_installFails { false };
    bool m_installed { false };
    bool m_enabled { false };
    int m_installs { 0 };
    Handler m_handler;
};

}
