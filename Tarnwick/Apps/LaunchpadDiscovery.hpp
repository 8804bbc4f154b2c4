#pragma once
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Tarnwick/Apps/LaunchpadDiscoveredApp.hpp"
#include "Tarnwick/Apps/LaunchpadEntry.hpp"

namespace tarnwick {

class SerialQueue;
namespace platform {
class ApplicationEntries;
}

// Finding the installed applications for the launchpad and merging them into its layout.
struct LaunchpadDiscovery {
    // The serial queue "tarnwick.launchpad.discovery", made on first use and kept for the process.
    static SerialQueue& queue();

    // Walks the source's folders in order, into subfolders but not through links to folders: every
    // entry file that reads as a shown application, once per resolved path and once per entry id (the
    // first met wins, even one that hides itself), sorted stably by lower-cased normalised file name.
    // Reads files: any thread but the main one, unless the source reads cheaply there.
    static std::vector<LaunchpadDiscoveredApp> discoverApps(const platform::ApplicationEntries& source, bool includeNames);

    // The layout after a discovery: gone and removed applications taken out, emptied folders dropped,
    // applications not yet placed appended in discovery order.
    static std::vector<LaunchpadEntry> reconcileDiscoveredLayout(const std::vector<LaunchpadEntry>& base,
                                                                 const std::vector<LaunchpadApp>& knownApps,
                                                                 const std::set<std::string>& removed,
                                                                 const std::set<std::string>& knownPaths);
    // The same walk for a loaded layout, an application surviving when a file exists at its path.
    static std::vector<LaunchpadEntry> reconcileLoadedLayout(const std::vector<LaunchpadEntry>& saved,
                                                             const std::vector<LaunchpadApp>& knownApps,
                                                             const std::set<std::string>& removed,
                                                             const std::function<bool(const std::string&)>& fileExists);
};

}
