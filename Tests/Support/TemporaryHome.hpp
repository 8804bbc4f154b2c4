#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace tarnwick::test {

// Points HOME and every XDG folder at a new private directory; restores and removes it when destroyed.
class TemporaryHome {
public:
    TemporaryHome();
    ~TemporaryHome();
    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& path() const { return m_root; }
    // The currently installed home, if a test is running.
    static const TemporaryHome* current();

private:
    std::filesystem::path m_root;
    std::map<std::string, std::optional<std::string>> m_saved;
    const TemporaryHome* m_previous { nullptr };
};

}
