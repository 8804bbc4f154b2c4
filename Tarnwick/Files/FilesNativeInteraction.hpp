#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <filesystem>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Event.hpp"
#include "Tarnwick/Files/FilesOpenPanelPresentation.hpp"

namespace tarnwick::platform {
class Menu;
class OpenPanel;
class Panel;
class RunningApplication;
class SharingService;
class SharingServicePicker;
}

namespace tarnwick {

class FileOperationCoordinator;
class FilesActivitySession;
class FilesNativeAnchorView;
class FilesTrayStore;
struct FilesTrayEntry;

// One item of the file menu.
struct FileAction {
    std::string title;
    std::string symbol;
    bool isEnabled { false };
    std::function<void()> perform;
};
class FilesPreviewWindow;
struct FilesPreviewItem;

// The platform side of one Files activity: the key monitor, menus at the pointer, the preparation token, and
// the places of the panels, sharing and previews. Holds the session, store, coordinator and anchor weakly.
class FilesNativeInteraction : public std::enable_shared_from_this<FilesNativeInteraction> {
public:
    // The level the island's window drops to while a menu of the pane is up, so the menu shows above it.
    static constexpr int menuHostLevel = 100;

    explicit FilesNativeInteraction(std::weak_ptr<FilesActivitySession> session);
    ~FilesNativeInteraction();
    FilesNativeInteraction(const FilesNativeInteraction&) = delete;
    FilesNativeInteraction& operator=(const FilesNativeInteraction&) = delete;

    std::weak_ptr<FilesActivitySession> session;
    std::weak_ptr<FilesNativeAnchorView> anchor;
    std::shared_ptr<FilesOpenPanelPresentation> filePanel;
    std::shared_ptr<platform::SharingServicePicker> sharingPicker;
    // The service chosen in the picker until it reports how the sharing ended.
    std::shared_ptr<platform::SharingService> sharingService;
    FilesNativeWindowLevel sharingWindowLevel;
    bool shareInProgress { false };
    std::vector<std::filesystem::path> shareScopes;
    std::vector<std::filesystem::path> previewScopes;
    std::shared_ptr<FilesPreviewWindow> previewWindow;
    std::weak_ptr<void> priorResponder;
    bool isClosing { false };
    Uuid generation { Uuid::random() };
    std::optional<Task<>> preparationTask;
    Cancellable keyMonitor;
    std::weak_ptr<FilesTrayStore> store;
    std::weak_ptr<FileOperationCoordinator> operations;
    std::function<void()> onDismiss;
    // The preview preparation under way: the run's token, the entries, whether it updates an open preview,
    // the file it is downloading.
    struct PreviewPreparation {
        Uuid token;
        std::vector<Uuid> ids;
        bool follows { false };
        std::optional<std::string> downloading;
    };
    std::optional<PreviewPreparation> previewPreparation;
    Cancellable selectionObservation;
    std::shared_ptr<platform::RunningApplication> focusReturnApp;
    Uuid focusReturnToken { Uuid::random() };

    // Binding to the anchor view, and the key monitor it installs.
    void attach(const std::shared_ptr<FilesNativeAnchorView>& view, const std::shared_ptr<FilesTrayStore>& store,
                FileOperationCoordinator& coordinator, std::function<void()> dismiss);
    void detach(const FilesNativeAnchorView& view);
    void tearDown();
    bool hasKeyMonitor() const { return keyMonitor.isActive(); }

    // Keys.
    std::optional<platform::Event> handleKeyDown(const platform::Event& event);
    bool handleTyping(const platform::Event& event, const FilesTrayStore& store);
    bool handleArrowKey(std::uint16_t keyCode, std::uint64_t modifiers);
    bool dismissTransientUI();
    // Keyboard focus to the pane itself (off the filter field).
    void focusAnchor();

    // Menus at the pointer.
    void showMoreMenu(const std::shared_ptr<FilesTrayStore>& store, FileOperationCoordinator& coordinator);
    void showSourcesMenu(const std::shared_ptr<platform::Menu>& menu);
    // Selects the tile for its file menu and pops the menu up.
    void showContextMenu(const Uuid& id, const FilesTrayStore& store);

    // The file menu of the selection: its actions in groups, the platform menu of them, and its pop-up for
    // one tile, at a click in the tile's window or at the pointer.
    std::vector<std::vector<FileAction>> makeFileActions(const std::shared_ptr<FilesTrayStore>& store, FileOperationCoordinator& coordinator);
    std::shared_ptr<platform::Menu> makeFileMenu(const std::shared_ptr<FilesTrayStore>& store, FileOperationCoordinator& coordinator);
    void popUpFileMenu(const Uuid& id, const std::shared_ptr<FilesTrayStore>& store, std::optional<Point> clickLocation = std::nullopt,
                       const std::shared_ptr<platform::Panel>& viewWindow = nullptr);
    void pinSelection(const FilesTrayStore& store);
    static void refreshAvailability(std::weak_ptr<FilesActivitySession> session, std::shared_ptr<FilesTrayStore> store);
    void toggleArranging(const FilesTrayStore& store);

    // Preparations and the native flag.
    void cancelPreparation();
    void updateNativeFlag();
    void restoreIslandFocus();

    // Filled by the work that brings them: opening, revealing, sharing, Quick Look and the open panel.
    void openSelection(const FilesTrayStore& store);
    void openSelectionWith(const FilesTrayStore& store);
    void revealSelection(const FilesTrayStore& store);
    // Selects files at hand in a file manager window; nothing for none.
    void revealInFinder(const std::vector<std::filesystem::path>& urls);
    void copySelectionPaths(const FilesTrayStore& store);
    void shareSelection(const FilesTrayStore& store);
    void toggleQuickLook(const FilesTrayStore& store);
    void locateMissing(const FilesTrayEntry& entry, const FilesTrayStore& store);
    void presentOpenPanel(const std::string& title, bool foldersOnly, bool allowsMultiple,
                          std::function<void(std::vector<std::filesystem::path>)> completion,
                          std::function<void(platform::OpenPanel&)> configure = nullptr);
    // What the pane's panels do with the chosen URLs.
    void addFilesFromPanel(std::vector<std::filesystem::path> urls, const std::shared_ptr<FilesTrayStore>& store);
    void addFolderSource(std::vector<std::filesystem::path> urls, const std::shared_ptr<FilesTrayStore>& store);
    void chooseDestination(std::vector<std::filesystem::path> urls);
    void relinkEntry(const FilesTrayEntry& entry, std::vector<std::filesystem::path> urls, const std::shared_ptr<FilesTrayStore>& store);
    // The three uses of the panel, each holding this interaction weakly.
    void presentAddFiles(const std::shared_ptr<FilesTrayStore>& store);
    void presentShowFolder(const std::shared_ptr<FilesTrayStore>& store);
    void presentChooseDestination();
    void closePreview();
    void finishSharing();
    // The one preparation run over the selection: resolves every entry, then hands the URLs to `action`.
    void prepareFiles(const FilesTrayStore& store, const std::string& message,
                      std::function<void(std::vector<std::filesystem::path>)> action);
    // What the preparations' actions do with the resolved URLs.
    void openURLs(const std::vector<std::filesystem::path>& urls);
    void openURLsWithApplication(const std::vector<std::filesystem::path>& urls, const std::filesystem::path& application);
    void presentSharingPicker(const std::vector<std::filesystem::path>& urls);
    // The picker closed: with the chosen service, or null when none was chosen.
    void sharingPickerDidChoose(std::shared_ptr<platform::SharingService> service);
    // Starts security-scoped access on each URL; the ones it started on, to end again.
    static std::vector<std::filesystem::path> startScopes(const std::vector<std::filesystem::path>& urls);
    static void endScopes(std::vector<std::filesystem::path>& scopes);
    void selectionDidChange(const std::set<Uuid>& selection);

    // Quick Look: one preparation of the entries' files, then the preview window shows them; an open preview
    // follows the selection, and its close hands the focus back.
    void startPreview(std::vector<Uuid> ids, std::shared_ptr<FilesTrayStore> store, bool follows);
    // The stored preparation while its run is the current one.
    std::optional<PreviewPreparation> activePreviewPreparation() const;
    void presentPreviewItems(std::vector<FilesPreviewItem> items, bool follows);
    void openPreviewWindow(std::vector<FilesPreviewItem> items, std::optional<Uuid> selectedID);
    // The entry's tile on the screen (bottom left, y up); empty when it is not shown.
    Rect previewSourceFrame(const Uuid& id) const;
    void previewDidClose();
    void followSelection(const FilesTrayStore& store);
    // Yields to `application` and calls `completion` once it is active, or after 0.75 s at most.
    static void returnFocus(const std::shared_ptr<platform::RunningApplication>& application, std::function<void()> completion);

private:
    void finishPreviewClose(const Uuid& token, bool wasActive, const std::shared_ptr<FilesPreviewWindow>& window);
    // Closes the menus, then runs the chosen item's action.
    void performFileAction(const std::function<void()>& action);
    void runPreparation(std::vector<Uuid> ids, std::shared_ptr<FilesTrayStore> store, const std::string& message,
                        std::function<void(std::vector<std::filesystem::path>)> action);
    // Closes the menus: the context menu's tile, then the More flag.
    void closeMenus();
    void observeSelection();
    // The window of the anchor while it has one.
    std::shared_ptr<platform::Panel> anchorWindow() const;
    // Lowers the host to the menu level while `show` runs, then puts it back unless someone changed it.
    void popUpAtPointer(const std::shared_ptr<platform::Menu>& menu);
};

}
