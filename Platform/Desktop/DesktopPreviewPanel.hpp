#pragma once
// The preview panel on this desktop: a dark panel of our own, centred on the main screen, that shows the
// current item's picture (an image, every page of a PDF), a text file in a scroll, or its icon, name and size.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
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

class PreviewDocument;

// What the panel shows of one item, made off the main thread.
struct PreviewRendering {
    std::string title;
    std::optional<Bitmap> picture;
    // A PDF: the size of each page in points, and the document its pages are drawn from as they come into view.
    std::vector<Size> pages;
    std::shared_ptr<const PreviewDocument> document;
    // The file type's icon from the icon theme, for an item that shows no picture and no text.
    std::optional<Bitmap> icon;
    // The lines of a text file, tabs as spaces, invalid bytes as U+FFFD.
    std::vector<std::string> lines;
    // The file's size in bytes; none for what is not a regular file.
    std::optional<std::uintmax_t> size;

    // `pixels` is the largest picture wanted on either side; the workspace gives the icons.
    static PreviewRendering of(const ImageCodec& codec, const std::filesystem::path& item, int pixels,
                               const Workspace* workspace = nullptr);
    // One page of the document, `width` pixels wide; on the thread that made the rendering's document.
    static std::optional<Bitmap> page(const PreviewDocument& document, int index, int width);
    // At most this much of a text file is read.
    static constexpr std::size_t textByteLimit = 256 * 1024;
};

// Draws one rendering with its place among the items ("2 of 3"), the close button and "Open"; keys and
// clicks on the buttons go to the panel; the wheel scrolls a PDF's pages or a text.
class PreviewPanelContent final : public PanelContent {
public:
    static constexpr double titleHeight = 36;
    static constexpr double closeButtonSide = 14;
    static constexpr double pageGap = 12;
    static constexpr double lineHeight = 16;

    std::optional<PreviewRendering> rendering;
    int index { 0 };
    int count { 0 };
    std::function<bool(const Event&)> onEvent;
    // Pages drawn so far, by index; a page that comes into view without one is asked for once, at this width
    // in pixels.
    std::map<int, Bitmap> pageImages;
    std::function<void(int page, int width)> wantsPage;

    void layout(Size size) override { m_size = size; }
    void draw(Canvas& canvas) override;
    bool hitTest(Point) const override { return true; }
    bool handle(const Event& event) override;
    Rect closeButtonFrame() const { return { { 14, (titleHeight - closeButtonSide) / 2 }, { closeButtonSide, closeButtonSide } }; }
    Rect openButtonFrame() const { return { { m_size.width - 64, 8 }, { 52, 20 } }; }
    Rect bodyFrame() const { return { { 16, titleHeight }, { m_size.width - 32, m_size.height - titleHeight - 16 } }; }

    // How far the pages or the text are scrolled, in points, kept within what there is to show.
    double scrollOffset() const { return m_offset; }
    void scrollTo(double offset);
    // Where the top of a PDF's page lies below the top of the first, in points.
    double pageTop(int page) const;
    // A new item starts at its top with no pages drawn.
    void reset(std::optional<PreviewRendering> shown);

private:
    double contentHeight() const;
    double pageScale(const Size& page) const;

    Size m_size;
    double m_offset { 0 };
    std::set<int> m_asked;
};

class DesktopPreviewPanel final : public PreviewPanel {
public:
    static constexpr Size panelSize { 800, 600 };
    // Shorter than this, a preview below the frame it keeps clear of is too small: it is centred instead.
    static constexpr double smallestHeight = 320;
    static constexpr double gapBelow = 12;
    // Where it opens on a screen whose visible frame is `visible`: below `keepsClearOf` and centred under it,
    // as tall as there is room for up to its own height; centred on the screen without one or without room.
    static Rect openingFrame(const Rect& visible, const std::optional<Rect>& keepsClearOf);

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
