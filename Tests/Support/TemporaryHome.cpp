/*
 * Gives a scope its own home: it creates a unique directory, points six environment variables into
 * it, and undoes both on destruction. Live instances form a stack through m_previous with
 * g_current on top, so they must be destroyed in reverse order of construction.
 */
#include "Tests/Support/TemporaryHome.hpp"

#include <cstdlib>
#include <stdexcept>

namespace tarnwick::test {

namespace {
const TemporaryHome* g_current = nullptr;
const char* const kVariables[] = { "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                   "XDG_STATE_HOME", "XDG_RUNTIME_DIR" };
}

TemporaryHome::TemporaryHome() {
    std::string templ = (std::filesystem::temp_directory_path() / "tarnwick-test-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs the string's own writable buffer.
    if (!mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
    m_root = templ;
    const std::map<std::string, std::filesystem::path> folders {
        { "HOME", m_root / "home" },
        { "XDG_CONFIG_HOME", m_root / "home/.config" },
        { "XDG_DATA_HOME", m_root / "home/.local/share" },
        { "XDG_CACHE_HOME", m_root / "home/.cache" },
        { "XDG_STATE_HOME", m_root / "home/.local/state" },
        { "XDG_RUNTIME_DIR", m_root / "run" },
    };
    for (const char* name : kVariables) {
        const char* old = std::getenv(name);
        // An unset variable is kept apart from an empty one, so the destructor can unset it again.
        m_saved[name] = old ? std::optional<std::string>(old) : std::nullopt;
        const auto& dir = folders.at(name);
        std::filesystem::create_directories(dir);
        std::filesystem::permissions(dir, std::filesystem::perms::owner_all);
        setenv(name, dir.c_str(), 1);
    }
    m_previous = g_current;
    g_current = this;
}

TemporaryHome::~TemporaryHome() {
    for (const auto& [name, value] : m_saved) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    g_current = m_previous;
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_root, ec);
}

const TemporaryHome* TemporaryHome::current() { return g_current; }

}
