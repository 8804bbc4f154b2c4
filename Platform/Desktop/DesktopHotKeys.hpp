#pragma once
#include <map>
#include <memory>
#include <vector>

#include "Platform/HotKeys.hpp"

namespace tarnwick::platform::desktop {

// Hot keys as passive key grabs on every X screen's root window, on Qt's own connection. Each grab is
// made four times (with and without Caps Lock and Num Lock) so that neither defeats it; presses come from
// Qt's native event stream, on the main thread.
class DesktopHotKeys final : public HotKeys {
public:
    DesktopHotKeys();
    ~DesktopHotKeys() override;

    int installHandler() override;
    // A BadAccess (another client holds the combo) comes back as its X error code, 10.
    int registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers, HotKeyID id, Ref& ref) override;
    void unregisterHotKey(Ref ref) override;
    std::optional<std::string> layoutCharacter(std::uint16_t keyCode) const override;

    // No such key on this keyboard (the key code maps to no key the server knows).
    static constexpr int noSuchKeyStatus = -1;

    // Called with each press that matches a grab: the server key code and its modifier state.
    bool handleKeyPress(std::uint32_t root, std::uint8_t keycode, std::uint16_t state);

private:
    struct Grab {
        std::uint8_t keycode { 0 };
        std::uint16_t modifiers { 0 };
        HotKeyID id;
    };
    class Filter;

    void ungrab(const Grab& grab);

    std::unique_ptr<Filter> m_filter;
    std::map<Ref, Grab> m_grabs;
    Ref m_nextRef { 1 };
};

}
