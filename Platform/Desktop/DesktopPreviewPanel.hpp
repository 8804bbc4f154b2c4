#pragma once
// The preview panel on this desktop: a dark panel of our own, centred on the main screen, that shows the
// current item's picture (an image, a PDF's first page), the start of a text file, or its name and size.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/SerialQueue.hpp"
#include "Platform/Images.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/PreviewPanel.hpp"

namespace tarnwick::platform {
class Panel;
class Panels;
class Screens;
class Workspace;
}

namespace tarnwick::platform::desktop {

// What the panel shows of one item, made off the main thread.
struct PreviewRendering {
    std::string title;
    std::optional<Bitmap> picture;
    // The first lines of a text file, tabs as spaces, invalid bytes as U+FFFD.
    std::vector<std::string> lines;
    // The file's size in bytes; none for what is not a regular file.
    std::optional<std::uintmax_t> size;

    // `pixels` is the largest picture wanted on either side.
    static PreviewRendering of(const ImageCodec& codec, const std::filesystem::path& item, int pixels);
    // At most this much of a text file is read, and this many lines are kept.
    static constexpr std::size_t textByteLimit = 256 * 1024;
    static constexpr std::size_t lineLimit = 60;
};

// Draws one rendering with its place among the items ("2 of 3"), the close button and "Open"; keys and
// clicks on the buttons go to the panel.
class PreviewPanelContent final : public PanelContent {
public:
    static constexpr double titleHeight = 36;
    static constexpr double closeButtonSide = 14;

    std::optional<PreviewRendering> rendering;
    int index { 0 };
    int count { 0 };
    std::function<bool(const Event&)> onEvent;

    void layout(Size size) override { m_size = size; }
    void draw(Canvas& canvas) override;
    bool hitTest(Point) const override { return true; }
    bool handle(const Event& event) override { return onEvent && onEvent(event); }
    Rect closeButtonFrame() const { return { { 14, (titleHeight - closeButtonSide) / 2 }, { closeButtonSide, closeButtonSide } }; }
    Rect openButtonFrame() const { return { { m_size.width - 64, 8 }, { 52, 20 } }; }

private:
    Size m_size;
};

class DesktopPreviewPanel final : public PreviewPanel {
public:
    static constexpr Size panelSize { 800, 600 };

    // Holds the panels and screens weakly, and its window only while it shows: the installed panel may
    // outlive the services.
    DesktopPreviewPanel(std::shared_ptr<Panels> panels, std::shared_ptr<Screens> screens, std::shared_ptr<const ImageCodec> codec,
                        std::shared_ptr<Workspace> workspace);
    ~DesktopPreviewPanel() override;

    int level() const override { return m_level; }
    void setLevel(int level) override;
    std::uint64_t collectionBehavior() const override { return m_behavior; }
    void setCollectionBehavior(std::uint64_t behavior) override;
    void makeKeyAndOrderFront() override;
    void orderOut() override;
    bool isVisible() const override;

    const std::shared_ptr<PreviewPanelContent>& content() const { return m_content; }

protected:
    void currentItemChanged() override;

private:
    void show(PreviewRendering rendering, std::uint64_t generation);

    std::weak_ptr<Panels> m_panels;
    std::weak_ptr<Screens> m_screens;
    std::weak_ptr<Workspace> m_workspace;
    std::shared_ptr<const ImageCodec> m_codec;
    std::shared_ptr<Panel> m_panel;
    std::shared_ptr<PreviewPanelContent> m_content { std::make_shared<PreviewPanelContent>() };
    int m_level { 0 };
    std::uint64_t m_behavior { 0 };
    // Renderings that finish after a newer item was asked for are dropped.
    std::uint64_t m_generation { 0 };
    std::shared_ptr<bool> m_alive { std::make_shared<bool>(true) };
    SerialQueue m_queue { "tarnwick.preview" };
};

}
