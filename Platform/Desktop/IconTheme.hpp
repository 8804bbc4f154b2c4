#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/ImageData.hpp"

namespace tarnwick::platform::desktop {

// Icons by name from the desktop's icon theme, found by the freedesktop icon theme rules: the
// user's theme, the themes it inherits (depth first, in the order of each index.theme's Inherits), then
// hicolor, then the pixmaps folders; in each theme the directory matching the size asked for, else the
// nearest. The folders' file names are read once and kept (no look at the disk per lookup), and read again
// when the theme's name changes. It reads files and draws SVG, so it is used off the main thread; every
// member may be called from any thread.
class IconTheme {
public:
    struct Folders {
        // Where themes live, in order: ~/.icons, then each data folder's "icons".
        std::vector<std::filesystem::path> themes;
        // The last resort: each data folder's "pixmaps".
        std::vector<std::filesystem::path> pixmaps;
        static Folders standard();
    };
    // Used when the desktop names no theme.
    static constexpr const char* defaultThemeName = "Adwaita";
    // Pictures larger than this are not read.
    static constexpr std::uintmax_t maxFileBytes = 4u << 20;

    // `themeName` is asked at each lookup; an empty answer is the default theme.
    IconTheme(Folders folders, std::function<std::string()> themeName);

    // The desktop's theme, named by its settings daemon.
    static IconTheme& shared();

    // The file of the icon at about `size` pixels; none when no theme nor pixmaps folder has it.
    std::optional<std::filesystem::path> lookup(const std::string& name, int size);
    // The icon's picture as PNG bytes: a PNG file as it is, an SVG drawn `size` pixels square, an XPM converted.
    std::optional<ImageData> load(const std::string& name, int size);
    // One file's picture, as `load` reads it.
    static std::optional<ImageData> loadFile(const std::filesystem::path& file, int size);

    // How many times the folders were indexed.
    std::uint64_t indexBuilds() const;
    // Called at each lookup, before it starts (a test checks the thread).
    std::function<void(const std::string& name)> lookupHook;

private:
    struct Directory {
        std::string path;
        int size { 0 };
        int scale { 1 };
        int minSize { 0 };
        int maxSize { 0 };
        int threshold { 2 };
        enum class Type { fixed, scalable, threshold } type { Type::threshold };
        bool matches(int wanted) const;
        int distance(int wanted) const;
    };
    struct Theme {
        std::vector<Directory> directories;
        std::vector<std::string> inherits;
    };

    void indexIfNeeded();
    const Theme* theme(const std::string& name);
    std::optional<std::filesystem::path> lookupIn(const Theme& theme, const std::string& themeName, const std::string& icon,
                                                  int size) const;
    std::optional<std::filesystem::path> lookupHelper(const std::string& themeName, const std::string& icon, int size,
                                                      std::set<std::string>& visited);
    bool hasFile(const std::filesystem::path& folder, const std::string& file) const;

    Folders m_folders;
    std::function<std::string()> m_themeName;
    mutable std::mutex m_mutex;
    std::optional<std::string> m_indexedName;
    std::map<std::string, std::optional<Theme>> m_themes;
    // Each folder read: the names of its files.
    std::map<std::filesystem::path, std::set<std::string>> m_files;
    std::uint64_t m_builds { 0 };
};

}
