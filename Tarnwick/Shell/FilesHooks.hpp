#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace tarnwick {

class FilesActivitySession;
class FilesPracticeSandbox;

// What the island window asks of the Files area, which installs these at start. Unset, the tray is empty
// and the start steps do nothing.
struct FilesHooks {
    // The number of entries the tray pane lists (the shown folder's, else the pinned ones): of the practice's
    // own tray when one is given, else of the shared tray store.
    static inline std::function<std::size_t(const FilesPracticeSandbox* practice)> shownTrayEntryCount;

    struct SessionLayout {
        bool isScrolledForMoreFiles { false };
        double fittedContentHeight { 0 };
    };
    static inline std::function<SessionLayout(const FilesActivitySession*)> sessionLayout;

    // Launch steps: the Finder integration's start and the retention sweep's schedule.
    static inline std::function<void()> startFinderIntegration;
    static inline std::function<void()> scheduleRetentionSweep;

    static std::size_t trayEntryCount(const FilesPracticeSandbox* practice) {
        return shownTrayEntryCount ? shownTrayEntryCount(practice) : 0;
    }
    static SessionLayout layoutOf(const FilesActivitySession* session) {
        return sessionLayout ? sessionLayout(session) : SessionLayout {};
    }
};

}
