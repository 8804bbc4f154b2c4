#pragma once
// The shared preview panel: one per process, showing the items its data source gives, one at a time.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "Foundation/Geometry.hpp"
#include "Foundation/Signal.hpp"

namespace tarnwick::platform {

class PreviewPanel;

// What drives the panel for a while: it accepts control, feeds the items and sees the keys first.
class PreviewPanelController {
public:
    virtual ~PreviewPanelController() = default;
    virtual bool acceptsPreviewPanelControl(PreviewPanel& panel) = 0;
    virtual void beginPreviewPanelControl(PreviewPanel& panel) = 0;
    virtual void endPreviewPanelControl(PreviewPanel& panel) = 0;
    // The data source; both may be asked from any thread.
    virtual int numberOfPreviewItems(PreviewPanel& panel) const = 0;
    virtual std::optional<std::filesystem::path> previewItem(PreviewPanel& panel, int index) const = 0;
    // The delegate: true when it took the key, which the panel then leaves alone.
    virtual bool handlesKey(PreviewPanel& panel, std::uint16_t keyCode, std::uint64_t modifiers) = 0;
    // Where the item's own view is on the screen (bottom left, y up); empty when unknown.
    virtual Rect sourceFrameOnScreen(PreviewPanel& panel, const std::filesystem::path& item) = 0;
};

class PreviewPanel {
public:
    // The level it shows at over the island, and its collection behaviour's full-screen auxiliary flag.
    static constexpr int previewLevel = 100;
    static constexpr std::uint64_t fullScreenAuxiliary = 256;

    virtual ~PreviewPanel() = default;
    // The process's panel, installed by the backend; null when none is.
    static std::shared_ptr<PreviewPanel>& installed();

    // No responder chain here: a controller is set directly. Null ends control.
    std::shared_ptr<PreviewPanelController> currentController() const { return m_controller.lock(); }
    void setController(const std::shared_ptr<PreviewPanelController>& controller);
    // Offers control to `candidate` when it is not the controller already and accepts it.
    void updateController(const std::shared_ptr<PreviewPanelController>& candidate);
    std::weak_ptr<PreviewPanelController> dataSource;
    std::weak_ptr<PreviewPanelController> delegate;

    int currentItemIndex() const { return m_index; }
    void setCurrentItemIndex(int index);
    int itemCount();
    std::optional<std::filesystem::path> currentItem();
    // Asks the data source again and shows the current item.
    void reloadData();

    virtual int level() const = 0;
    virtual void setLevel(int level) = 0;
    virtual std::uint64_t collectionBehavior() const = 0;
    virtual void setCollectionBehavior(std::uint64_t behavior) = 0;
    virtual void makeKeyAndOrderFront() = 0;
    virtual void orderOut() = 0;
    virtual bool isVisible() const = 0;
    // A frame on the screen (bottom left, y up) the panel opens clear of, below it where there is room: the
    // island the preview was asked from, which would otherwise cover its top. Read when the panel opens.
    std::optional<Rect> keepsClearOf;
    // This platform's panel never takes a screen of its own.
    bool isInFullScreenMode() const { return false; }

    // A key in the panel: the delegate first; else Escape and Space close it and the arrows step through
    // the items. True when something took it.
    bool keyDown(std::uint16_t keyCode, std::uint64_t modifiers);
    // The user closes it (its close button, Escape): will-close is told, then it goes.
    void close();

    Signal<> willClose;
    // Shown or hidden (the occlusion state changed).
    Signal<> visibilityChanged;

protected:
    // The current item changed or the items were reloaded: draw it.
    virtual void currentItemChanged() {}

private:
    std::weak_ptr<PreviewPanelController> m_controller;
    int m_index { 0 };
};

}
