#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/PreviewPanel.hpp"

namespace tarnwick::platform {
class Panel;
}

namespace tarnwick {

struct FilesPreviewItem {
    Uuid id;
    std::filesystem::path url;
    bool operator==(const FilesPreviewItem&) const = default;
};

// The items the panel shows, read by the panel from any thread while the main thread replaces them.
class FilesPreviewItemStore {
public:
    std::vector<FilesPreviewItem> items() const {
        std::lock_guard lock(m_lock);
        return m_items;
    }
    void setItems(std::vector<FilesPreviewItem> items) {
        std::lock_guard lock(m_lock);
        m_items = std::move(items);
    }

private:
    mutable std::mutex m_lock;
    std::vector<FilesPreviewItem> m_items;
};

// Drives the shared preview panel for one preview: feeds it the items, keeps it above the island's window
// and puts every level back afterwards, offers the keys to the owner, and tells the owner once however the
// preview ends. Once closed it stays closed.
class FilesPreviewWindow final : public platform::PreviewPanelController, public std::enable_shared_from_this<FilesPreviewWindow> {
public:
    // A host above this level sits at it while the preview shows.
    static constexpr int hostLevelDuringPreview = 99;

    FilesPreviewWindow(std::weak_ptr<platform::Panel> host, std::function<void()> onClose);
    ~FilesPreviewWindow() override;
    FilesPreviewWindow(const FilesPreviewWindow&) = delete;
    FilesPreviewWindow& operator=(const FilesPreviewWindow&) = delete;

    std::weak_ptr<platform::Panel> host;
    std::function<void()> onClose;
    FilesPreviewItemStore items;
    std::vector<Uuid> entryIDs;
    bool isOpen { false };
    bool hasAppeared { false };
    std::optional<int> hostLevelBeforePreview;
    struct PanelState {
        int level;
        std::uint64_t behavior;
    };
    std::optional<PanelState> panelState;
    std::vector<Cancellable> observers;
    std::function<bool(std::uint16_t keyCode, std::uint64_t modifiers)> handleKey;
    std::function<Rect(const Uuid&)> sourceFrame;

    void open(std::vector<FilesPreviewItem> items, std::optional<Uuid> selectedID);
    void update(std::vector<FilesPreviewItem> items, std::optional<Uuid> selectedID);
    void close(bool panelIsClosing);

    bool acceptsPreviewPanelControl(platform::PreviewPanel&) override { return isOpen; }
    void beginPreviewPanelControl(platform::PreviewPanel& panel) override;
    void endPreviewPanelControl(platform::PreviewPanel& panel) override;
    int numberOfPreviewItems(platform::PreviewPanel&) const override;
    std::optional<std::filesystem::path> previewItem(platform::PreviewPanel&, int index) const override;
    bool handlesKey(platform::PreviewPanel&, std::uint16_t keyCode, std::uint64_t modifiers) override;
    Rect sourceFrameOnScreen(platform::PreviewPanel&, const std::filesystem::path& item) override;

private:
    void storeItems(std::vector<FilesPreviewItem> list);
    void takeControl(platform::PreviewPanel& panel);
    void showSelected(platform::PreviewPanel& panel, const std::optional<Uuid>& selectedID);
    void installObservers(platform::PreviewPanel& panel);
};

}
