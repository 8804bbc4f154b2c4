// The desktop's preview panel: what it makes of images, PDFs, text and other files, drawn through the Qt
// canvas to be looked at, and the panel itself over the Sim's windows (showing, keys, the close button).
#include <QColor>
#include <QImage>

#include <fstream>

#include <gtest/gtest.h>

#include "Foundation/FileSystem.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/DesktopPreviewPanel.hpp"
#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Platform/Event.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Platform/Sim/SimWorkspace.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;
using platform::desktop::DesktopPreviewPanel;
using platform::desktop::PreviewPanelContent;
using platform::desktop::PreviewRendering;

// Hands the panel a fixed list of files.
class Items final : public platform::PreviewPanelController {
public:
    std::vector<fs::path> files;
    bool acceptsPreviewPanelControl(platform::PreviewPanel&) override { return true; }
    void beginPreviewPanelControl(platform::PreviewPanel&) override {}
    void endPreviewPanelControl(platform::PreviewPanel&) override {}
    int numberOfPreviewItems(platform::PreviewPanel&) const override { return int(files.size()); }
    std::optional<fs::path> previewItem(platform::PreviewPanel&, int i) const override {
        return i >= 0 && std::size_t(i) < files.size() ? std::optional(files[std::size_t(i)]) : std::nullopt;
    }
    bool handlesKey(platform::PreviewPanel&, std::uint16_t, std::uint64_t) override { return false; }
    Rect sourceFrameOnScreen(platform::PreviewPanel&, const fs::path&) override { return {}; }
};

class DesktopPreview : public ::testing::Test {
protected:
    DesktopPreview() {
        platform::desktop::QtTextShaper::ensureApplication();
        fs::create_directories(dir);
    }
    VirtualRunLoop loop;
    fs::path dir { test::TemporaryHome::current()->path() / "preview" };
    std::shared_ptr<platform::desktop::DesktopImageCodec> codec { std::make_shared<platform::desktop::DesktopImageCodec>() };

    fs::path photo() {
        QImage image(900, 600, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 220));
        for (int y = 300; y < 600; ++y)
            for (int x = 0; x < 900; ++x) image.setPixelColor(x, y, QColor(230, 160, 40));
        const fs::path p = dir / "Beach.png";
        EXPECT_TRUE(image.save(QString::fromStdString(p.string())));
        return p;
    }
    fs::path pdf() {
        const auto bytes = codec->drawPdfPage({ 612, 792 }, [](platform::Canvas& canvas) {
            canvas.fill(platform::Path::rect({ 0, 0, 612, 160 }), platform::Color::rgb(0.1, 0.5, 0.3));
        });
        EXPECT_TRUE(bytes);
        EXPECT_TRUE(files::writeAtomically(dir / "Report.pdf", bytes.value_or(Bytes {})));
        return dir / "Report.pdf";
    }
    fs::path text(const std::string& name, const std::string& body) {
        std::ofstream(dir / name, std::ios::binary) << body;
        return dir / name;
    }
    // The content as the panel draws it, written to the build folder.
    platform::Bitmap picture(const PreviewRendering& rendering, const std::string& file, int index = 0, int count = 1) {
        PreviewPanelContent content;
        content.rendering = rendering;
        content.index = index;
        content.count = count;
        content.layout(DesktopPreviewPanel::panelSize);
        platform::desktop::QPainterCanvas canvas(DesktopPreviewPanel::panelSize, 1);
        content.draw(canvas);
        EXPECT_TRUE(canvas.writePng(test::buildFolder() / file));
        return canvas.snapshot();
    }
};

TEST_F(DesktopPreview, ImagesAndPDFsShowTheirPictureTextItsFirstLinesAndOtherFilesTheirName) {
    const auto image = PreviewRendering::of(*codec, photo(), 1440);
    ASSERT_TRUE(image.picture);
    EXPECT_EQ(image.picture->width(), 900) << "never scaled up";
    EXPECT_EQ(image.size, std::optional<std::uintmax_t>(fs::file_size(dir / "Beach.png")));
    const auto drawn = picture(image, "preview-image-2-of-3.png", 1, 3);
    EXPECT_GT(drawn.pixel(400, 220).blue, 0.7) << "the picture's top half in the middle of the panel";
    EXPECT_GT(drawn.pixel(400, 420).red, 0.7);
    picture(image, "preview-image-alone.png");

    const auto page = PreviewRendering::of(*codec, pdf(), 1440);
    ASSERT_TRUE(page.picture);
    EXPECT_EQ(page.picture->height(), 1440);
    const auto drawnPage = picture(page, "preview-pdf.png");
    EXPECT_GT(drawnPage.pixel(400, 330).red + drawnPage.pixel(400, 330).green, 1.8) << "white paper below the band";

    std::string longLine(3000, 'x');
    const auto notes = PreviewRendering::of(*codec, text("Notes.txt", "First line\n\tindented\r\n" + longLine + "\nlast"), 1440);
    EXPECT_FALSE(notes.picture);
    EXPECT_EQ(notes.lines, (std::vector<std::string> { "First line", "    indented", longLine, "last" }));
    picture(notes, "preview-text.png", 0, 3);
    EXPECT_EQ(PreviewRendering::of(*codec, text("Odd.txt", "a\xff\xfe b\n"), 1440).lines,
              (std::vector<std::string> { "a\xEF\xBF\xBD\xEF\xBF\xBD b" }))
        << "invalid bytes read as the replacement character";

    // Cut at the read limit inside a two-byte character: the half character goes.
    const auto cut = PreviewRendering::of(*codec, text("Long.txt", std::string(PreviewRendering::textByteLimit - 1, 'a') + "é tail"), 1440);
    ASSERT_EQ(cut.lines.size(), 1u);
    EXPECT_EQ(cut.lines[0].size(), PreviewRendering::textByteLimit - 1);
    std::string many;
    for (int i = 0; i < 100; ++i) many += "line\n";
    EXPECT_EQ(PreviewRendering::of(*codec, text("Many.txt", many), 1440).lines.size(), PreviewRendering::lineLimit);

    const auto other = PreviewRendering::of(*codec, text("Budget.xlsx", "PK\x03\x04"), 1440);
    EXPECT_FALSE(other.picture);
    EXPECT_TRUE(other.lines.empty());
    EXPECT_EQ(other.title, "Budget.xlsx");
    EXPECT_EQ(other.size, std::optional<std::uintmax_t>(4));
    picture(other, "preview-other.png");
    EXPECT_EQ(PreviewRendering::of(*codec, dir / "gone.png", 1440).title, "gone.png");
    EXPECT_FALSE(PreviewRendering::of(*codec, dir, 1440).picture) << "a folder is not read";
}

TEST_F(DesktopPreview, ThePanelShowsEachItemAsItIsReadyAndClosesByKeyOrItsButton) {
    platform::sim::SimMachine sim { loop };
    const std::shared_ptr<platform::Panels> panels(&sim.panels, [](platform::Panels*) {});
    const std::shared_ptr<platform::Screens> screens(&sim.screens, [](platform::Screens*) {});
    const std::shared_ptr<platform::Workspace> workspace(&sim.workspace, [](platform::Workspace*) {});
    auto panel = std::make_shared<DesktopPreviewPanel>(panels, screens, codec, workspace);
    auto items = std::make_shared<Items>();
    items->files = { photo(), text("Notes.txt", "hello\n") };
    panel->setController(items);
    panel->dataSource = items;
    panel->delegate = items;
    int changes = 0;
    auto seen = panel->visibilityChanged.connect([&] { ++changes; });
    bool closing = false;
    auto closes = panel->willClose.connect([&] { closing = true; });

    panel->setLevel(platform::PreviewPanel::previewLevel);
    panel->makeKeyAndOrderFront();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(sim.panels.windows().size(), 1u);
    const auto window = sim.panels.windows()[0];
    EXPECT_EQ(window->level(), platform::PreviewPanel::previewLevel);
    EXPECT_TRUE(window->isKeyWindow());
    const Rect screen = sim.screens.mainScreen()->visibleFrame;
    EXPECT_EQ(window->frame().center(), screen.center()) << "centred on the main screen";

    panel->reloadData();
    ASSERT_TRUE(loop.runUntil([&] { return panel->content()->rendering.has_value(); }, 20));
    EXPECT_TRUE(panel->content()->rendering->picture);
    EXPECT_EQ(panel->content()->count, 2);
    EXPECT_TRUE(panel->keyDown(124, 0)) << "the right arrow steps on";
    ASSERT_TRUE(loop.runUntil([&] { return panel->content()->rendering && !panel->content()->rendering->lines.empty(); }, 20));
    EXPECT_EQ(panel->content()->index, 1);
    EXPECT_EQ(panel->content()->rendering->title, "Notes.txt");
    const auto clickAt = [&](const Rect& button) {
        const Rect f = sim.panels.windows().back()->frame();
        return panel->content()->handle(platform::Event::mouse(platform::EventType::leftMouseDown,
                                                               { f.minX() + button.midX(), f.maxY() - button.midY() }));
    };
    EXPECT_TRUE(clickAt(panel->content()->openButtonFrame()));
    EXPECT_EQ(sim.workspace.openedURLs(), std::vector<std::string> { "file://" + (dir / "Notes.txt").string() }) << "Open opens the shown file";

    // Escape through the window's own key event closes it, telling will-close first.
    auto escape = platform::Event::key(platform::EventType::keyDown, 53);
    EXPECT_TRUE(panel->content()->handle(escape));
    EXPECT_TRUE(closing);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(panel->content()->rendering) << "nothing kept for a hidden panel";

    // Shown again, a click on its close button closes it.
    closing = false;
    panel->makeKeyAndOrderFront();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(clickAt(panel->content()->closeButtonFrame()));
    EXPECT_TRUE(closing);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->content()->handle(platform::Event::mouse(platform::EventType::leftMouseDown, { 0, 0 })));
}

}
}
