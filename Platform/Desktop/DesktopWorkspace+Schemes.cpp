// Which applications open a URL scheme: the desktop's "x-scheme-handler/<scheme>" associations.
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "Platform/Desktop/DesktopWorkspace.hpp"
#include "Platform/Desktop/XdgFolders.hpp"

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {

// The mimeapps.list files, most important first.
std::vector<fs::path> mimeAppsLists() {
    // When XDG_CONFIG_HOME is unset or empty, the user's list is sought under ~/.config; with HOME
    // missing too, it has no place and the search begins with the system folders.
    std::vector<fs::path> out;
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    if (configHome && *configHome) out.push_back(fs::path(configHome) / "mimeapps.list");
    else if (home && *home) out.push_back(fs::path(home) / ".config/mimeapps.list");
    const char* configDirs = std::getenv("XDG_CONFIG_DIRS");
    std::istringstream parts(configDirs && *configDirs ? configDirs : "/etc/xdg");
    std::string dir;
    while (std::getline(parts, dir, ':'))
        if (!dir.empty() && fs::path(dir).is_absolute()) out.push_back(fs::path(dir) / "mimeapps.list");
    for (const auto& data : xdgDataFolders()) out.push_back(data / "applications/mimeapps.list");
    return out;
}

// What all the lists together say of one type. An id may be listed by several files, and a removal
// takes nothing out of `listed`.
struct Associations {
    std::vector<std::string> listed;  // defaults and added associations, in file order
    std::set<std::string> removed;
};

// Appends to `out`, so calling it file by file keeps the order of importance. A file that can't be
// opened adds nothing.
void readAssociations(const fs::path& file, const std::string& type, Associations& out) {
    std::ifstream in(file);
    std::string line, group;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line.front() == '[') {
            // For "[Default Applications]" the bracket is found at 21, so substr(1, 20) gives the
            // name without brackets.
            group = line.substr(1, line.find(']') - 1);
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos || line.substr(0, eq) != type) continue;
        std::istringstream ids(line.substr(eq + 1));
        std::string id;
        while (std::getline(ids, id, ';')) {
            if (id.empty()) continue;
            if (group == "Removed Associations") out.removed.insert(id);
            else if (group == "Default Applications" || group == "Added Associations") out.listed.push_back(id);
        }
    }
}

// "viewer.desktop" becomes "viewer", the form the index is asked for; a bare ".desktop" is
// returned whole.
std::string withoutSuffix(const std::string& id) {
    constexpr std::string_view suffix = ".desktop";
    return id.size() > suffix.size() && id.ends_with(suffix) ? id.substr(0, id.size() - suffix.size()) : id;
}

}

bool DesktopWorkspace::hasApplicationForScheme(const std::string& scheme) const {
    const std::string type = "x-scheme-handler/" + scheme;
    const_cast<DesktopEntryIndex&>(m_index).refreshIfChanged();
    Associations associations;
    for (const auto& file : mimeAppsLists()) readAssociations(file, type, associations);
    for (const auto& id : associations.listed)
        if (m_index.find(withoutSuffix(id))) return true;
    // No listed id is installed: an entry that itself claims the type still counts, unless one of
    // the lists removed it.
    for (const auto& entry : m_index.entries()) {
        if (associations.removed.contains(entry.id + ".desktop")) continue;
        if (std::find(entry.mimeTypes.begin(), entry.mimeTypes.end(), type) != entry.mimeTypes.end()) return true;
    }
    return false;
}

}
