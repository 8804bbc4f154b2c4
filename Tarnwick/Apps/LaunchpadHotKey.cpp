/*
 * Loads the saved shortcut, or falls back to the default one, registers it with the hot-key source
 * and turns its presses into a toggle. Construction installs the press handler first and then
 * registers the combination; install repeats whichever half is missing. Both halves ask the source
 * function for the registrar and do nothing when it gives null.
 */
#include "Tarnwick/Apps/LaunchpadHotKey.hpp"

#include "Foundation/Json.hpp"
#include "Foundation/RunLoop.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Apps/LaunchpadWindowController.hpp"

namespace tarnwick {

std::optional<LaunchpadShortcut> LaunchpadShortcut::loadSaved(UserDefaults* defaults) {
    const auto data = (defaults ? *defaults : UserDefaults::standard()).data(defaultsKey);
    if (!data) return std::nullopt;
    auto decoded = decodeJsonWith<LaunchpadShortcut>(*data, [](const JsonReader& r) {
        r.requireObject();
        return LaunchpadShortcut { r.get<std::uint32_t>("keyCode"), r.get<std::uint32_t>("carbonModifiers"),
                                   r.get<std::string>("keyDisplay") };
    });
    if (!decoded) return std::nullopt;
    return *decoded;
}

std::string LaunchpadShortcut::displayText() const {
    namespace m = platform::hotKeyModifier;
    std::string text;
    // The order of these tests fixes the order of the glyphs, not the bits' values: 0x900 with
    // "Space" gives the option glyph, the command glyph, then Space.
    if (carbonModifiers & m::control) text += "\u2303";
    if (carbonModifiers & m::option) text += "\u2325";
    if (carbonModifiers & m::shift) text += "\u21E7";
    if (carbonModifiers & m::command) text += "\u2318";
    return text + keyDisplay;
}

LaunchpadHotKey& LaunchpadHotKey::shared() {
    // Allocated once and never deleted, so the destructor does not run for the shared instance at
    // exit.
    static auto* hotKey = new LaunchpadHotKey;
    return *hotKey;
}

// The source is kept as a function and asked at each use, so services installed after construction
// are found by a later install.
LaunchpadHotKey::LaunchpadHotKey(std::function<platform::HotKeys*()> hotKeys, UserDefaults* defaults,
                                 std::function<void()> toggle)
    : m_hotKeys(hotKeys ? std::move(hotKeys) : []() -> platform::HotKeys* {
          return platform::Services::isInstalled() ? platform::Services::current().hotKeys.get() : nullptr;
      }),
      m_toggle(toggle ? std::move(toggle) : [] { LaunchpadWindowController::shared().toggle(); }),
      m_current(LaunchpadShortcut::loadSaved(defaults).value_or(LaunchpadShortcut::defaultShortcut())) {
    installHandler();
    registerCurrent();
}

LaunchpadHotKey::~LaunchpadHotKey() {
    // A reference means something only to the registrar that issued it, so it is given back only
    // while the source still yields the one recorded with the handler.
    if (auto* keys = m_hotKeys(); keys && m_ref && keys == m_handlerOwner) keys->unregisterHotKey(*m_ref);
}

void LaunchpadHotKey::installHandler() {
    auto* keys = m_hotKeys();
    if (!keys) return;
    // The status is not looked at: without the handler the tile action still opens the launchpad.
    keys->installHandler();
    m_handlerOwner = keys;
    // The handler captures a copy of the toggle rather than this, so a press already queued does
    // not need the object to be alive.
    m_handler = keys->pressed.connect([toggle = m_toggle](const platform::HotKeyID& id) {
        // Other signatures (the island's own keys) are left to their handlers.
        if (id.signature != hotKeyID.signature) return;
        MainQueue::shared().async(toggle);
    });
}

void LaunchpadHotKey::registerCurrent() {
    auto* keys = m_hotKeys();
    if (!keys) return;
    // The old registration goes before the new one is asked for, as both use the same id.
    // Resetting m_ref makes isRegistered false if the new request is refused.
    if (m_ref) {
        keys->unregisterHotKey(*m_ref);
        m_ref.reset();
    }
    platform::HotKeys::Ref ref = 0;
    // A refused combination is not reported; it leaves no registration, so `install` tries again.
    if (keys->registerHotKey(static_cast<std::uint16_t>(m_current.keyCode), m_current.carbonModifiers, hotKeyID, ref) == 0)
        m_ref = ref;
}

void LaunchpadHotKey::install() {
    if (!m_handler.isActive()) installHandler();
    if (!m_ref) registerCurrent();
}

}
