#pragma once
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "Platform/HotKeys.hpp"

namespace tarnwick::platform::sim {

// Records what is registered; refuses the combos and handler installs a test names; presses on request.
class SimHotKeys final : public HotKeys {
public:
    struct Registration {
        std::uint16_t keyCode { 0 };
        std::uint32_t modifiers { 0 };
        HotKeyID id;
        bool operator==(const Registration&) const = default;
    };

    int installHandler() override;
    int registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers, HotKeyID id, Ref& ref) override;
    void unregisterHotKey(Ref ref) override;
    std::optional<std::string> layoutCharacter(std::uint16_t keyCode) const override;

    // Scripting.
    static constexpr int refusedStatus = -9878;  // the registrar's "hot key exists" status
    void refuse(std::uint16_t keyCode, std::uint32_t modifiers) { m_refused.insert({ keyCode, modifiers }); }
    void accept(std::uint16_t keyCode, std::uint32_t modifiers) { m_refused.erase({ keyCode, modifiers }); }
    void setHandlerStatus(int status) { m_handlerStatus = status; }
    void setLayoutCharacter(std::uint16_t keyCode, std::string text) { m_layout[keyCode] = std::move(text); }
    void clearLayout() { m_layout.clear(); }
    // The press of a registered combo; false when none holds it (nothing is reported then).
    bool press(std::uint16_t keyCode, std::uint32_t modifiers);

    // What is registered now, by reference, and every call made.
    const std::map<Ref, Registration>& registered() const { return m_registered; }
    int registerCalls() const { return m_registerCalls; }
    int unregisterCalls() const { return m_unregisterCalls; }
    int installCalls() const { return m_installCalls; }
    bool handlerInstalled() const { return m_handlerInstalled; }

private:
    std::set<std::pair<std::uint16_t, std::uint32_t>> m_refused;
    std::map<Ref, Registration> m_registered;
    std::map<std::uint16_t, std::string> m_layout;
    Ref m_nextRef { 1 };
    int m_handlerStatus { 0 };
    bool m_handlerInstalled { false };
    int m_registerCalls { 0 };
    int m_unregisterCalls { 0 };
    int m_installCalls { 0 };
};

}
