#include "Tarnwick/LockScreen/LockScreenSpace.hpp"

#include <limits>
#include <string>

#include "Foundation/Logger.hpp"
#include "Foundation/PlistValue.hpp"
#include "Foundation/UserDefaults.hpp"
#include "Platform/LockScreenSpaces.hpp"
#include "Platform/Panels.hpp"

namespace tarnwick {

namespace {

const Logger& spaceLog() {
    static const Logger log("com.tarnwick.lockscreen", "space");
    return log;
}

LockScreenSpace::WindowServer loadSpaceFunctions(const std::shared_ptr<platform::LockScreenSpaces>& functions) {
    if (!functions) {
        spaceLog().error("no handle for the window server");
        return {};
    }
    for (const auto name : platform::LockScreenSpaces::functionNames) {
        if (!functions->hasFunction(name)) {
            spaceLog().error("window server symbol missing: {}", publicValue(std::string(name)));
            return {};
        }
    }
    return { functions, functions->mainConnectionID() };
}

}

const LockScreenSpace::WindowServer& LockScreenSpace::WindowServer::shared() {
    // Loaded once for each installed table: once in the app, once for each test's machine.
    static WindowServer table;
    static std::weak_ptr<platform::LockScreenSpaces> loadedFrom;
    static bool loaded = false;
    static bool loadedFromNone = false;
    const auto& installed = platform::LockScreenSpaces::installed();
    if (!loaded || loadedFrom.lock() != installed || loadedFromNone != !installed) {
        loaded = true;
        loadedFrom = installed;
        loadedFromNone = !installed;
        table = loadSpaceFunctions(installed);
    }
    return table;
}

std::int32_t LockScreenSpace::configuredLevel() {
    const auto value = UserDefaults::standard().object(std::string(spaceLevelKey));
    const auto* integer = value ? value->integer() : nullptr;
    if (!integer) return defaultLevel;
    if (integer->isUnsignedLarge) return std::numeric_limits<std::int32_t>::max();
    const std::int64_t v = integer->bits;
    if (v < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    if (v > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(v);
}

bool LockScreenSpace::raise(const std::shared_ptr<platform::Panel>& window) {
    const auto& server = WindowServer::shared();
    if (!server.isLoaded() || !window) return false;
    lower();
    auto& f = *server.functions;
    const std::uint64_t space = f.spaceCreate(server.connection, 1);
    if (space == 0) {
        spaceLog().error("CGSSpaceCreate returned 0");
        return false;
    }
    f.spaceSetAbsoluteLevel(server.connection, space, configuredLevel());
    const std::vector<std::int64_t> windows { window->windowNumber() };
    const std::vector<std::uint64_t> spaces { space };
    f.addWindowsToSpaces(server.connection, windows, spaces);
    const std::uint64_t active = f.getActiveSpace(server.connection);
    f.removeWindowsFromSpaces(server.connection, windows, { active });
    f.showSpaces(server.connection, spaces);
    m_space = space;
    m_window = window;
    spaceLog().notice("lock screen space {} up at level {}", space, configuredLevel());
    return true;
}

void LockScreenSpace::lower() {
    const auto& server = WindowServer::shared();
    if (!server.isLoaded() || !m_space) return;
    auto& f = *server.functions;
    const std::uint64_t space = *m_space;
    const std::vector<std::uint64_t> spaces { space };
    if (const auto window = m_window.lock(); window && window->windowNumber() != 0)
        f.removeWindowsFromSpaces(server.connection, { window->windowNumber() }, spaces);
    f.hideSpaces(server.connection, spaces);
    f.spaceDestroy(server.connection, space);
    m_space.reset();
    m_window.reset();
    spaceLog().notice("lock screen space {} torn down", space);
}

void LockScreenSpace::reassertLevel() {
    const auto& server = WindowServer::shared();
    if (!server.isLoaded() || !m_space) return;
    server.functions->spaceSetAbsoluteLevel(server.connection, *m_space, configuredLevel());
    server.functions->showSpaces(server.connection, { *m_space });
}

}
