#pragma once
#include "Foundation/Cancellable.hpp"
#include "Platform/Desktop/DesktopEntry.hpp"
#include "Platform/FileOpening.hpp"

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform {
class Workspace;
}

namespace tarnwick::platform::desktop {

// Files opened with a desktop entry's Exec line (started detached, as the workspace starts programs) and
// revealed through the file manager's org.freedesktop.FileManager1 on the session bus; where no file
// manager answers, the folder opens through the workspace.
class DesktopFileOpening final : public FileOpening {
public:
    DesktopFileOpening(RunLoop& loop, std::weak_ptr<Workspace> workspace) : m_loop(loop), m_workspace(std::move(workspace)) {}

    void openFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& application,
                   std::function<void(std::optional<std::string> error)> completion) override;
    void revealItems(const std::vector<std::filesystem::path>& items) override;

private:
    RunLoop& m_loop;
    std::weak_ptr<Workspace> m_workspace;
    DesktopEntryIndex m_index;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
    // The last reveal's call; a newer one drops its answer.
    Cancellable m_reveal;
};

}
