#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/RecentApplications.hpp"

namespace tarnwick::platform {

// Applications by last use from the desktop's recently-used list ($XDG_DATA_HOME/recently-used.xbel): each
// bookmark's application entries name the program that opened the file and when it last did. A program is
// matched to an installed application by the program its desktop entry runs. The file is read on a worker.
class LinuxRecentApplications final : public RecentApplications {
public:
    // An installed application: its desktop file id, its entry's file and the program its Exec runs.
    struct Installed {
        std::string identifier;
        std::filesystem::path path;
        std::string program;
    };
    // Asked on the worker each time a query runs.
    using InstalledSource = std::function<std::vector<Installed>()>;

    static constexpr std::size_t fileLimit = 16 * 1024 * 1024;

    LinuxRecentApplications(RunLoop& loop, std::optional<std::filesystem::path> file, InstalledSource installed);
    ~LinuxRecentApplications() override;

    // $XDG_DATA_HOME/recently-used.xbel, $HOME/.local/share's when the variable is unset or not absolute.
    static std::optional<std::filesystem::path> defaultFile();

    std::shared_ptr<RecentApplicationsQuery> start(
        std::function<void(std::optional<std::vector<RecentApplicationUse>>)> finished) override;

    // The latest use of each program the list names, by program name ("gedit"); none when the file is
    // missing, larger than `limit` or unreadable. Read in pieces; no document tree is built.
    static std::optional<std::map<std::string, Date>> readLastUses(const std::filesystem::path& file,
                                                                   std::size_t limit = fileLimit);
    // The program an application entry's exec attribute runs: "'gedit %u'" gives "gedit".
    static std::string programOf(std::string_view exec);
    // The raw text of a key of a desktop file's "Desktop Entry" group.
    static std::optional<std::string> entryValue(const std::filesystem::path& entry, std::string_view key);

private:
    class Query;
    struct Shared;
    RunLoop& m_loop;
    std::optional<std::filesystem::path> m_file;
    InstalledSource m_installed;
    std::shared_ptr<Shared> m_shared;
};

}
