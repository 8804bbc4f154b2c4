// The desktop's preview panel: what it makes of images, PDFs, text and other files, drawn through the Qt
// canvas to be looked at, and the panel itself over the Sim's windows (showing, keys, the close button).
#include <QColor>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <fstream>

#include <gtest/gtest.h>

#include "Foundation/FileSystem.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/DesktopPreviewPanel.hpp"
#include "Platform/Desktop/DesktopWorkspace.hpp"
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
    // The item order is the panel's order: index 0 is the first file shown.
    std::vector<fs::path> files;
    bool acceptsPreviewPanelControl(platform::PreviewPanel&) override { return true; }
    void beginPreviewPanelControl(platform::PreviewPanel&) override {}
    void endPreviewPanelControl(platform::PreviewPanel&) override {}
    int numberOfPreviewItems(platform::PreviewPanel&) const override { return int(files.size()); }
    std::optional<fs::path> previewItem(platform::PreviewPanel&, int i) const override {
        // The sign is tested before the cast, because a negative index turned into std::size_t
        // would become a huge number. With two files, 0 and 1 give a path, while -1 and 2 give
        // nullopt.
        return i >= 0 && std::size_t(i) < files.size() ? std::optional(files[std::size_t(i)]) : std::nullopt;
    }
    // Declines whatever key it is given, so the arrow step in the panel test is the panel's own
    // doing and not this controller's.
    bool handlesKey(platform::PreviewPanel&, std::uint16_t, std::uint64_t) override { return false; }
    Rect sourceFrameOnScreen(platform::PreviewPanel&, const fs::path&) override { return {}; }
};

// Writes small sample files into a temporary folder, and through picture() turns a rendering into
// pixels the tests can probe. The sample colours are chosen far enough apart that one threshold on
// a channel tells the regions from each other.
class DesktopPreview : public ::testing::Test {
protected:
    DesktopPreview() {
        // Qt needs an application object before fonts and text are used, so it is made here, ahead
        // of every test body.
        platform::desktop::QtTextShaper::ensureApplication();
        fs::create_directories(dir);
    }
    // Virtual time: work posted to it runs when a test turns the loop, as the panel test does with
    // runUntil.
    VirtualRunLoop loop;
    fs::path dir { test::TemporaryHome::current()->path() / "preview" };
    std::shared_ptr<platform::desktop::DesktopImageCodec> codec { std::make_shared<platform::desktop::DesktopImageCodec>() };

    // A picture 900 by 600, blue in its upper half and orange in its lower one. Blue is 220/255,
    // about 0.86, above and 40/255, about 0.16, below; red goes the other way, from about 0.16 to
    // 0.90.
    fs::path photo() {
        QImage image(900, 600, QImage::Format_RGB32);
        image.fill(QColor(40, 120, 220));
        for (int y = 300; y < 600; ++y)
            for (int x = 0; x < 900; ++x) image.setPixelColor(x, y, QColor(230, 160, 40));
        const fs::path p = dir / "Beach.png";
        // QImage::save takes the format from the file name's ending, so the name must keep its
        // .png.
        EXPECT_TRUE(image.save(QString::fromStdString(p.string())));
        return p;
    }
    // One page of 612 by 792 with a green band over its top 160 units; the rest is left unpainted
    // and reads as white paper.
    fs::path pdf() {
        const auto bytes = codec->drawPdfPage({ 612, 792 }, [](platform::Canvas& canvas) {
            canvas.fill(platform::Path::rect({ 0, 0, 612, 160 }), platform::Color::rgb(0.1, 0.5, 0.3));
        });
        EXPECT_TRUE(bytes);
        // EXPECT does not stop the helper, so a failed drawing falls back to empty bytes instead
        // of reading a value that is not there.
        EXPECT_TRUE(files::writeAtomically(dir / "Report.pdf", bytes.value_or(Bytes {})));
        return dir / "Report.pdf";
    }
    // Binary mode keeps the line ends and invalid bytes exactly as given. The stream is a
    // temporary, closed at the end of its statement, so the file is complete when the path is
    // returned.
    fs::path text(const std::string& name, const std::string& body) {
        std::ofstream(dir / name, std::ios::binary) << body;
        return dir / name;
    }
    // A PDF of three pages whose tops are red, green and blue bands, the third with a black square below.
    fs::path threePages() {
        const fs::path p = dir / "Three pages.pdf";
        QPdfWriter writer(QString::fromStdString(p.string()));
        writer.setPageSize(QPageSize(QPageSize::A5));
        // At 72 dots an inch one painter unit is one point, so an A5 page is about 420 by 595
        // units. Size, resolution and margins are set before the painter starts, since it takes
        // its first page from them.
        writer.setResolution(72);
        // Without margins the viewport is the whole page, so the bands touch the paper's top edge.
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter(&writer);
        const QColor bands[] = { QColor(220, 30, 30), QColor(30, 170, 60), QColor(30, 60, 220) };
        for (int i = 0; i < 3; ++i) {
            // The painter opens the first page by itself; a newPage for it as well would leave a
            // blank page in front and make four.
            if (i > 0) writer.newPage();
            const QRect page = painter.viewport();
            painter.fillRect(QRect(0, 0, page.width(), page.height() / 3), bands[i]);
            // The square spans 38 to 48 percent of the page's height, clear of the band that ends
            // at a third, so its middle lies at 43 percent, where the scroll test probes.
            if (i == 2) painter.fillRect(QRect(page.width() / 3, page.height() * 38 / 100, page.width() / 3, page.height() / 10), Qt::black);
        }
        // Ending the painter finishes the document, so the file can be read once its path is
        // returned.
        painter.end();
        return p;
    }
    // The content as the panel draws it, written to the build folder. Pages are drawn when asked for, as the
    // panel's queue draws them, and `scrolled` moves the view first; `asked` collects the pages asked for.
    platform::Bitmap picture(const PreviewRendering& rendering, const std::string& file, int index = 0, int count = 1,
                             double scrolled = 0, std::vector<int>* asked = nullptr) {
        PreviewPanelContent content;
        content.reset(rendering);
        content.index = index;
        content.count = count;
        // How far the content can scroll depends on its length and on the body's height, so reset
        // and layout come before scrollTo.
        content.layout(DesktopPreviewPanel::panelSize);
        content.scrollTo(scrolled);
        // Answers at once, within the draw that asks. The page number is noted even if drawing it
        // fails, in which case no image is stored. The rendering must have a document here, as
        // PDFs do.
        content.wantsPage = [&](int page, int width) {
            if (asked) asked->push_back(page);
            if (auto drawn = PreviewRendering::page(*rendering.document, page, width)) content.pageImages[page] = std::move(*drawn);
        };
        // This pass is thrown away: drawing is what makes the content ask for its pages. The
        // images it leaves in pageImages are there for the second pass, whose canvas is written
        // and returned.
        platform::desktop::QPainterCanvas first(DesktopPreviewPanel::panelSize, 1);
        content.draw(first);
        platform::desktop::QPainterCanvas canvas(DesktopPreviewPanel::panelSize, 1);
        content.draw(canvas);
        EXPECT_TRUE(canvas.writePng(test::buildFolder() / file));
        return canvas.snapshot();
    }
};

// For each sort of file the rendering's fields are checked first, then the drawn pixels where a
// picture, page or icon is expected. All the files share one folder, so later checks can name an
// earlier file by its path.
TEST_F(DesktopPreview, ImagesAndPDFsShowTheirPictureTextItsFirstLinesAndOtherFilesTheirName) {
    const auto image = PreviewRendering::of(*codec, photo(), 1440);
    ASSERT_TRUE(image.picture);
    EXPECT_EQ(image.picture->width(), 900) << "never scaled up";
    EXPECT_EQ(image.size, std::optional<std::uintmax_t>(fs::file_size(dir / "Beach.png")));
    // The index counts from 0, so 1 of 3 is the second item.
    const auto drawn = picture(image, "preview-image-2-of-3.png", 1, 3);
    // The blue half gives about 0.86 here and the orange one about 0.16, so 0.7 tells them apart;
    // the next line does the same with red.
    EXPECT_GT(drawn.pixel(400, 220).blue, 0.7) << "the picture's top half in the middle of the panel";
    EXPECT_GT(drawn.pixel(400, 420).red, 0.7);
    picture(image, "preview-image-alone.png");

    const auto page = PreviewRendering::of(*codec, pdf(), 1440);
    ASSERT_EQ(page.pages.size(), 1u);
    ASSERT_TRUE(page.document);
    EXPECT_EQ(page.pages[0], (Size { 612, 792 }));
    const auto drawnPage = picture(page, "preview-pdf.png");
    EXPECT_GT(drawnPage.pixel(400, 120).green, 0.4) << "the band at the page's top";
    // White gives 1 + 1 = 2, the band 0.1 + 0.5 = 0.6, so 1.8 is passed by paper alone of the two.
    EXPECT_GT(drawnPage.pixel(400, 330).red + drawnPage.pixel(400, 330).green, 1.8) << "white paper below the band";

    std::string longLine(3000, 'x');
    const auto notes = PreviewRendering::of(*codec, text("Notes.txt", "First line\n\tindented\r\n" + longLine + "\nlast"), 1440);
    EXPECT_FALSE(notes.picture);
    // Both line ends are taken off, a tab becomes four spaces, the 3000 characters stay one line,
    // and the last line counts though no newline ends it.
    EXPECT_EQ(notes.lines, (std::vector<std::string> { "First line", "    indented", longLine, "last" }));
    picture(notes, "preview-text.png", 0, 3);
    // Each of the two invalid bytes gives a replacement character of its own, and the closing
    // newline adds no empty line.
    EXPECT_EQ(PreviewRendering::of(*codec, text("Odd.txt", "a\xff\xfe b\n"), 1440).lines,
              (std::vector<std::string> { "a\xEF\xBF\xBD\xEF\xBF\xBD b" }))
        << "invalid bytes read as the replacement character";

    // Cut at the read limit inside a two-byte character: the half character goes.
    const auto cut = PreviewRendering::of(*codec, text("Long.txt", std::string(PreviewRendering::textByteLimit - 1, 'a') + "é tail"), 1440);
    ASSERT_EQ(cut.lines.size(), 1u);
    // The é takes two bytes, and the first of them is the last byte within the limit. It is
    // dropped without a replacement character, which leaves exactly the a's.
    EXPECT_EQ(cut.lines[0].size(), PreviewRendering::textByteLimit - 1);
    // The whole text, in a scroll: the end is reached by scrolling, and no further.
    std::string many;
    for (int i = 1; i <= 500; ++i) many += "line " + std::to_string(i) + "\n";
    const auto manyLines = PreviewRendering::of(*codec, text("Many.txt", many), 1440);
    ASSERT_EQ(manyLines.lines.size(), 500u);
    EXPECT_EQ(manyLines.lines.back(), "line 500");
    PreviewPanelContent scrolling;
    scrolling.reset(manyLines);
    scrolling.layout(DesktopPreviewPanel::panelSize);
    platform::Event wheel;
    wheel.type = platform::EventType::scrollWheel;
    // A negative delta moves towards the end of the text, so the offset grows.
    wheel.deltaY = -1;
    EXPECT_TRUE(scrolling.handle(wheel));
    EXPECT_EQ(scrolling.scrollOffset(), 3 * PreviewPanelContent::lineHeight) << "a notch is three lines";
    scrolling.scrollTo(1e9);
    // The greatest offset is the content's height, 500 lines and 20 more, less the height of the
    // body that shows it.
    const double end = 20 + 500 * PreviewPanelContent::lineHeight - scrolling.bodyFrame().size.height;
    EXPECT_EQ(scrolling.scrollOffset(), end) << "the last line rests at the bottom";
    picture(manyLines, "preview-text-end.png", 0, 1, end);

    // No picture and no text: the type's icon from the icon theme, over the name and size.
    platform::desktop::DesktopWorkspace icons(loop);
    const auto other = PreviewRendering::of(*codec, text("Budget.xlsx", "PK\x03\x04"), 1440, &icons);
    EXPECT_FALSE(other.picture);
    EXPECT_TRUE(other.lines.empty());
    EXPECT_EQ(other.title, "Budget.xlsx");
    EXPECT_EQ(other.size, std::optional<std::uintmax_t>(4));
    ASSERT_TRUE(other.icon) << "this machine's icon theme has a spreadsheet or generic file icon";
    const auto drawnOther = picture(other, "preview-other.png");
    // Samples a grid of 30 by 30 points, 900 in all, and counts the opaque ones whose red is more
    // than 0.1 away from 0.11. More than 50 must differ, which leaves room for icons of many
    // shapes.
    double inked = 0;
    for (int y = 190; y < 310; y += 4)
        for (int x = 340; x < 460; x += 4) inked += drawnOther.pixel(x, y).alpha > 0.5 && std::abs(drawnOther.pixel(x, y).red - 0.11) > 0.1;
    EXPECT_GT(inked, 50) << "the icon above the name";
    // A file that is not there still gives a rendering titled with its name.
    EXPECT_EQ(PreviewRendering::of(*codec, dir / "gone.png", 1440).title, "gone.png");
    EXPECT_FALSE(PreviewRendering::of(*codec, dir, 1440).picture) << "a folder is not read";
}

// Every page in one scroll, drawn only as it comes into view: scrolled to the third page, the first is never
// drawn, and the third's blue band and black square show.
TEST_F(DesktopPreview, APDFShowsEveryPageInAScrollDrawnAsEachComesIntoView) {
    const auto three = PreviewRendering::of(*codec, threePages(), 1440);
    ASSERT_EQ(three.pages.size(), 3u);
    ASSERT_TRUE(three.document);
    PreviewPanelContent content;
    content.reset(three);
    content.layout(DesktopPreviewPanel::panelSize);
    // Pages count from 0, so this is the third page's top. This content merely measures; picture()
    // lays out its own at the same panel size, so the offset holds there too.
    const double third = content.pageTop(2);
    EXPECT_GT(third, 2 * content.bodyFrame().size.height) << "the pages fill the panel's width, one under the other";

    std::vector<int> asked;
    const auto top = picture(three, "preview-pdf-page-1.png", 0, 1, 0, &asked);
    // picture() draws twice, so a single entry also shows that a page already drawn is not asked
    // for again.
    EXPECT_EQ(asked, std::vector<int> { 0 }) << "only the page in view";
    EXPECT_GT(top.pixel(400, 60).red, 0.7);

    // The list is added to by each call, so the first page's entry must go before the next check.
    asked.clear();
    const auto drawn = picture(three, "preview-pdf-page-3.png", 0, 1, third, &asked);
    EXPECT_EQ(asked, std::vector<int> { 2 }) << "the third page alone is drawn once it is scrolled to";
    const auto band = drawn.pixel(400, int(PreviewPanelContent::titleHeight) + 20);
    EXPECT_GT(band.blue, 0.7) << "the third page's band at the top of the view";
    // White paper would pass the blue check as well; its red of 1 fails here, while the band's is
    // 30/255, about 0.12.
    EXPECT_LT(band.red, 0.3);
    // The page is as wide as the body less one gap on each side. Its drawn height follows from its
    // proportions, and 0.43 of that is the middle of the square.
    const double width = content.bodyFrame().size.width - 2 * PreviewPanelContent::pageGap;
    const auto square = drawn.pixel(400, int(PreviewPanelContent::titleHeight + width * three.pages[2].height / three.pages[2].width * 0.43));
    EXPECT_LT(square.red + square.green + square.blue, 0.5) << "the black square of the third page";
}

TEST_F(DesktopPreview, ThePanelShowsEachItemAsItIsReadyAndClosesByKeyOrItsButton) {
    platform::sim::SimMachine sim { loop };
    // The simulated machine owns these services, so the shared pointers get deleters that do
    // nothing. The machine is declared before the panel and therefore outlives it.
    const std::shared_ptr<platform::Panels> panels(&sim.panels, [](platform::Panels*) {});
    const std::shared_ptr<platform::Screens> screens(&sim.screens, [](platform::Screens*) {});
    const std::shared_ptr<platform::Workspace> workspace(&sim.workspace, [](platform::Workspace*) {});
    auto panel = std::make_shared<DesktopPreviewPanel>(panels, screens, codec, workspace);
    auto items = std::make_shared<Items>();
    items->files = { photo(), text("Notes.txt", "hello\n") };
    panel->setController(items);
    panel->dataSource = items;
    panel->delegate = items;
    // Counts showing and hiding alike: 1 once the panel is up, 2 after Escape.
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
    // The rendering comes in on a later turn of the loop, so the test waits for it instead of
    // reading it right after reloadData.
    ASSERT_TRUE(loop.runUntil([&] { return panel->content()->rendering.has_value(); }, 20));
    EXPECT_TRUE(panel->content()->rendering->picture);
    EXPECT_EQ(panel->content()->count, 2);
    EXPECT_TRUE(panel->keyDown(124, 0)) << "the right arrow steps on";
    // Waits for lines and not just for a rendering, since a rendering by itself would not tell the
    // note from the photo.
    ASSERT_TRUE(loop.runUntil([&] { return panel->content()->rendering && !panel->content()->rendering->lines.empty(); }, 20));
    EXPECT_EQ(panel->content()->index, 1);
    EXPECT_EQ(panel->content()->rendering->title, "Notes.txt");
    // Button frames are measured down from the window's top, while events carry screen points with
    // y going up. With a window whose top is at 700, a button centred at 20 is clicked at 680. The
    // window is looked up at each click, so this also works after the panel is shown again.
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
    // Once hidden, the content leaves clicks unhandled.
    EXPECT_FALSE(panel->content()->handle(platform::Event::mouse(platform::EventType::leftMouseDown, { 0, 0 })));
}

}
}
