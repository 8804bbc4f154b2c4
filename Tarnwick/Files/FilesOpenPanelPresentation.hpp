#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Cancellable.hpp"

namespace tarnwick::platform {
class OpenPanel;
class Panel;
class Workspace;
}

namespace tarnwick {

// The window whose level a panel of the pane lowers.
class FilesNativeHostWindow {
public:
    virtual ~FilesNativeHostWindow() = default;
    // False once the window went away.
    virtual bool isAlive() const = 0;
    virtual int level() const = 0;
    virtual void setLevel(int level) = 0;
};

// The open panel as the presentation drives it.
class FilesOpenPanelWindow {
public:
    virtual ~FilesOpenPanelWindow() = default;
    virtual int level() const = 0;
    virtual void setLevel(int level) = 0;
    virtual std::uint64_t collectionBehavior() const = 0;
    virtual void setCollectionBehavior(std::uint64_t behavior) = 0;
    virtual void beginWithCompletionHandler(std::function<void(int response)> handler) = 0;
    virtual void makeKeyAndOrderFront() = 0;
    virtual void cancel() = 0;
};

// This application, as far as bringing a panel forward needs it.
class FilesPanelApplication {
public:
    virtual ~FilesPanelApplication() = default;
    virtual bool isActive() const = 0;
    virtual void activate() = 0;
    [[nodiscard]] virtual Cancellable observeDidBecomeActive(std::function<void()> callback) = 0;
};

// Adapters over the platform's island panel, its open panel and this application through the workspace.
std::shared_ptr<FilesNativeHostWindow> filesHostWindow(const std::shared_ptr<platform::Panel>& panel);
std::shared_ptr<FilesOpenPanelWindow> filesOpenPanelWindow(const std::shared_ptr<platform::OpenPanel>& panel);
std::shared_ptr<FilesPanelApplication> filesPanelApplication(const std::shared_ptr<platform::Workspace>& workspace);

// Lowers a host window while something of the pane is up and puts its level back afterwards, only when
// nobody changed it meanwhile. A second lower restores first, so one earlier level is ever remembered.
struct FilesNativeWindowLevel {
    static constexpr int floatingLevel = 3;
    static constexpr int modalPanelLevel = 8;

    std::shared_ptr<FilesNativeHostWindow> host;
    std::optional<int> originalLevel;
    int loweredTo { floatingLevel };

    // Lowers the host to `level` when it stands above it.
    void lower(const std::shared_ptr<FilesNativeHostWindow>& window, int level = floatingLevel);
    void lower(const std::shared_ptr<platform::Panel>& panel, int level) { lower(filesHostWindow(panel), level); }
    void restore();
};

// One open panel run modeless: lowers the island, lifts the panel, activates the application, brings the
// panel forward once it is active, and delivers the panel's answer exactly once.
class FilesOpenPanelPresentation : public std::enable_shared_from_this<FilesOpenPanelPresentation> {
public:
    FilesOpenPanelPresentation(std::shared_ptr<FilesOpenPanelWindow> panel, std::shared_ptr<FilesNativeHostWindow> host,
                               std::shared_ptr<FilesPanelApplication> application, std::function<void(int)> completion);

    std::shared_ptr<FilesOpenPanelWindow> panel;
    std::shared_ptr<FilesNativeHostWindow> host;
    std::shared_ptr<FilesPanelApplication> application;
    FilesNativeWindowLevel hostLevel;
    Cancellable activationObservation;
    std::function<void(int)> completion;
    bool hasBegun { false };
    // The platform panel behind `panel`, for its chosen URLs.
    std::shared_ptr<platform::OpenPanel> platformPanel;

    void begin();
    void cancel();
    void observeActivation();
    void bringForward();
    void finish(int response);
    bool isWaiting() const { return hasBegun && static_cast<bool>(completion); }
};

}
