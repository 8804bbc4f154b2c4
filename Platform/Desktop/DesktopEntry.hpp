#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwick::platform::desktop {

// An application's desktop entry (a .desktop file): the keys of its "Desktop Entry" group that the
// workspace uses, strings already unescaped and the name in the best of the given locales.
struct DesktopEntry {
    // The desktop file id without ".desktop": "org.example.Editor".
    std::string id;
    std::filesystem::path path;
    std::string name;
    std::string exec;
    std::string tryExec;
    std::string icon;
    std::string startupWMClass;
    // The "Path" key: the folder the program starts in.
    std::string workingDirectory;
    bool noDisplay { false };
    bool terminal { false };
    bool dbusActivatable { false };
    // The "MimeType" list: the file types and "x-scheme-handler/<scheme>" addresses it opens.
    std::vector<std::string> mimeTypes;
    // The "Categories" list: "Utility", "Clock", "Calendar", ...
    std::vector<std::string> categories;

    bool operator==(const DesktopEntry&) const = default;
};

// Parses a desktop file's text. Nothing for a file that is not an application entry, is hidden (a user's
// way of deleting a system entry) or has no name.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text, const std::vector<std::string>& locales = {});

// A desktop file parsed on its own, its id from its name; nothing for an unreadable, oversized or other file.
std::optional<DesktopEntry> readDesktopEntry(const std::filesystem::path& file);

// The locale suffixes to try for "Name[...]", best first: "de_DE.UTF-8@euro" gives de_DE@euro, de_DE,
// de@euro, de. From LC_ALL, LC_MESSAGES or LANG when no value is given.
std::vector<std::string> localeCandidates(std::optional<std::string_view> locale = std::nullopt);

// The desktop file id of a file below an applications folder: "kde/org.x.Y.desktop" is "kde-org.x.Y".
std::string desktopFileId(const std::filesystem::path& relativePath);

// Splits an Exec value into arguments and expands its field codes: %f %F %u %U take `targets` (one or all),
// %i the icon, %c the name, %k the file, %% a percent sign; deprecated codes are dropped. Nothing when the
// quoting is broken or no program is left.
// With `uriTargets`, %u and %U take those instead (the same files as URIs).
std::optional<std::vector<std::string>> execArguments(const DesktopEntry& entry,
                                                      const std::vector<std::string>& targets = {},
                                                      const std::vector<std::string>& uriTargets = {});

// The program an entry runs, as a window's class often names it: "/usr/bin/gedit --new" gives "gedit".
// Skips an "env NAME=value" prefix.
std::string execProgramName(const DesktopEntry& entry);

// The application entries of the XDG applications folders, the user's first, the first of an id winning.
// Rebuilt when a folder it read changes.
class DesktopEntryIndex {
public:
    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS/applications.
    static std::vector<std::filesystem::path> applicationFolders();

    explicit DesktopEntryIndex(std::vector<std::filesystem::path> folders = applicationFolders());

    // Rescans when a folder was added, removed or changed since the last scan; whether it did.
    bool refreshIfChanged();
    const DesktopEntry* find(const std::string& id) const;
    // The entry of a file in the index, else the file parsed on its own (its id from its name).
    std::optional<DesktopEntry> entryAt(const std::filesystem::path& file) const;
    // The entry whose StartupWMClass, id or program matches a window's WM_CLASS (instance, class).
    const DesktopEntry* matchWindowClass(const std::string& instance, const std::string& windowClass) const;
    const std::vector<DesktopEntry>& entries() const { return m_entries; }
    const std::vector<std::filesystem::path>& folders() const { return m_folders; }

private:
    void scan();
    std::vector<std::filesystem::path> m_folders;
    std::vector<DesktopEntry> m_entries;
    std::map<std::string, std::size_t> m_byId;
    std::map<std::string, std::size_t> m_byWMClass, m_byLowerId, m_byProgram;
    // Every folder read, with its change time then (absent: it did not exist).
    std::map<std::filesystem::path, std::optional<std::filesystem::file_time_type>> m_seen;
};

}
