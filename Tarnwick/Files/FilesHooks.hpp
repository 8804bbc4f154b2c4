#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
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

    // The drop of files onto an island: adds them to the Pinned list of the shared tray through the island's
    // session and calls `done` once they are added.
    static inline std::function<void(FilesActivitySession*, const std::vector<std::filesystem::path>& files,
                                      std::function<void()> done)>
        addDroppedFiles;
    static inline std::function<void(FilesActivitySession*, const std::string& message)> setErrorMessage;
    // True while a drag of tray items that this application started is under way.
    static inline std::function<bool()> localDragInProgress;
    // True while the Files preview panel is on screen.
    static inline std::function<bool()> previewPanelIsVisible;

    static std::size_t trayEntryCount(const FilesPracticeSandbox* practice) {
        return shownTrayEntryCount ? shownTrayEntryCount(practice) : 0;
    }
    static bool isPreviewPanelVisible() { return previewPanelIsVisible && previewPanelIsVisible(); }
    static SessionLayout layoutOf(const FilesActivitySession* session) {
        return sessionLayout ? sessionLayout(session) : SessionLayout {};
    }
};

}
