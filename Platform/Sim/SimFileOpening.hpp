#pragma once
#include <map>
#include <string>
#include <vector>

#include "Platform/FileOpening.hpp"

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform::sim {

// Records what was opened with which application and what was revealed; answers on the next turn.
class SimFileOpening final : public FileOpening {
public:
    explicit SimFileOpening(RunLoop& loop) : m_loop(loop) {}

    struct OpenedWith {
        std::vector<std::filesystem::path> files;
        std::filesystem::path application;
    };
    void openFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& application,
                   std::function<void(std::optional<std::string> error)> completion) override;
    void revealItems(const std::vector<std::filesystem::path>& items) override { revealed.push_back(items); }

    // Opening files with this application fails with the sentence.
    void refuse(std::filesystem::path application, std::string sentence) { m_refused[std::move(application)] = std::move(sentence); }

    std::vector<OpenedWith> openedWith;
    std::vector<std::vector<std::filesystem::path>> revealed;

private:
    RunLoop& m_loop;
    std::map<std::filesystem::path, std::string> m_refused;
};

}
