/*
 * Shows a file in a floating panel: the pages of a PDF, a picture, lines of text, or else an icon
 * with the name and size. A change of item starts PreviewRendering::of on the preview's queue, and
 * the result is posted to the main loop, where show hands it to the content for drawing. PDF pages
 * take the same route one by one, asked for by draw as they come into view. Each result carries
 * the m_generation it was started under and is dropped if a newer item or a hide has raised that
 * number since. The panel is made on first showing and let go on hiding, while the content object
 * stays for the next one.
 */
#include "Platform/Desktop/DesktopPreviewPanel.hpp"
#include "Platform/Desktop/DesktopPanels.hpp"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Foundation/RunLoop.hpp"
#include "Foundation/TextFormat.hpp"
#include "Foundation/TypeIdentifier.hpp"
#include "Foundation/Url.hpp"
#include "Platform/Canvas.hpp"
#include "Platform/Desktop/DesktopImageCodec.hpp"
#include "Platform/Desktop/DesktopThumbnails.hpp"
#include "Platform/Desktop/PdfDocument.hpp"
#include "Platform/Event.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Path.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Workspace.hpp"

namespace tarnwick::platform::desktop {

namespace fs = std::filesystem;

namespace {

bool isText(const fs::path& item) {
    return bool(TypeIdentifier::fromFileName(item.filename(), TypeIdentifier::text()));
}

// Cuts a UTF-8 sequence the read limit split, so the last line stays readable.
void dropPartialCharacter(std::string& text) {
    // Walks back over at most three continuation bytes to the lead byte, then compares the length
    // the lead announces with what is there. For "a" E2 82, one continuation byte is found and the
    // lead E2 announces three bytes; 3 > 2, so the text is cut to "a". With E2 82 AC the count is
    // 3 and nothing is cut.
    std::size_t i = text.size();
    int continuation = 0;
    while (i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80 && continuation < 3) --i, ++continuation;
    if (i == 0) return;
    const unsigned char lead = static_cast<unsigned char>(text[i - 1]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > continuation + 1) text.resize(i - 1);
}

std::vector<std::string> textLines(const fs::path& item) {
    // A link is followed as the file manager would; a FIFO in the file's place is refused, not waited on.
    const auto read = DesktopThumbnails::readRegularFile(item, PreviewRendering::textByteLimit, true);
    if (!read) return {};
    std::string text(read->bytes.begin(), read->bytes.end());
    // Only a text that fills the limit exactly can have been cut by it; a shorter one ended by
    // itself.
    if (text.size() == PreviewRendering::textByteLimit) dropPartialCharacter(text);
    // The round trip through QString turns invalid UTF-8 into replacement characters, so a file in
    // another encoding still gives valid text to draw.
    text = QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString();
    std::vector<std::string> lines;
    std::string line;
    // "a\r\nb" gives the two lines "a" and "b". A carriage return is dropped wherever it stands,
    // and a tab becomes four spaces whatever its column.
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(std::exchange(line, {}));
        } else if (c == '\t') {
            line += "    ";
        } else if (c != '\r') {
            line += c;
        }
    }
    // Keeps a last line that has no newline; a file that ends in one gets no extra empty line.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

bool isPdfDocument(const fs::path& item) {
    std::string ext = item.extension().string();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char outside ASCII can have.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".pdf";
}

// The largest PDF read for a preview.
constexpr std::uint64_t documentByteLimit = 256ull << 20;

const Color panelColor { 0.11, 0.11, 0.12, 0.97 };
const Color titleColor { 1, 1, 1, 0.9 };
const Color secondaryColor { 1, 1, 1, 0.5 };

}

// A PDF kept open while its preview shows, its pages drawn one at a time.
class PreviewDocument {
public:
    explicit PreviewDocument(std::unique_ptr<PdfDocument> document) : m_document(std::move(document)) {}

    // One page without a usable size makes the whole list empty, and PreviewRendering::of then
    // does not keep the document. The negated comparison also refuses NaN.
    std::vector<Size> pageSizes() const {
        std::lock_guard hold(m_lock);
        std::vector<Size> sizes;
        for (int i = 0; i < m_document->pageCount(); ++i) {
            const QSizeF points = m_document->pageSize(i);
            if (!(points.width() > 0) || !(points.height() > 0)) return {};
            sizes.push_back({ points.width(), points.height() });
        }
        return sizes;
    }

    std::optional<Bitmap> render(int index, int width) const {
        std::lock_guard hold(m_lock);
        if (width <= 0) return std::nullopt;
        const QSizeF points = m_document->pageSize(index);
        if (!(points.width() > 0)) return std::nullopt;
        // A PDF point is 1/72 inch, so this is the resolution at which the page comes out width
        // pixels wide: a 612-point page at 1224 pixels needs 72 * 1224 / 612 = 144 dpi.
        const double dpi = 72 * width / points.width();
        const QImage image = m_document->render(index, dpi);
        if (image.isNull()) return std::nullopt;
        return bitmapOf(image);
    }

private:
    mutable std::mutex m_lock;
    std::unique_ptr<PdfDocument> m_document;
};

namespace {

std::shared_ptr<const PreviewDocument> openDocument(const fs::path& item) {
    const auto read = DesktopThumbnails::readRegularFile(item, documentByteLimit, true);
    // A PDF over the limit is refused whole instead of being opened from its first part, unlike a
    // text, whose beginning can be shown alone.
    if (!read || read->size > documentByteLimit) return nullptr;
    auto document = PdfDocument::open(read->bytes);
    if (!document) return nullptr;
    return std::make_shared<PreviewDocument>(std::move(document));
}

std::optional<Bitmap> typeIcon(const ImageCodec& codec, const Workspace* workspace, const fs::path& item) {
    if (!workspace) return std::nullopt;
    const ImageData icon = workspace->icon(item);
    if (icon.data.empty()) return std::nullopt;
    return codec.decode(icon.data);
}

}

// Tries the richest form first: pages for a PDF or a picture for other files, then text lines,
// then the type's icon. A PDF that cannot be opened skips the picture and goes on to the later
// forms. It may read a whole file, so currentItemChanged calls it on the queue.
PreviewRendering PreviewRendering::of(const ImageCodec& codec, const fs::path& item, int pixels, const Workspace* workspace) {
    PreviewRendering out;
    out.title = item.filename().string();
    std::error_code error;
    // A folder or a missing item returns with its title alone. The unset size also keeps the Open
    // button from being drawn or clicked. The error_code overload reports failure without
    // throwing.
    if (!fs::is_regular_file(item, error)) return out;
    if (const auto bytes = fs::file_size(item, error); !error) out.size = bytes;
    if (isPdfDocument(item)) {
        if (auto document = openDocument(item)) {
            out.pages = document->pageSizes();
            if (!out.pages.empty()) out.document = std::move(document);
        }
    } else {
        out.picture = DesktopThumbnails::rendered(codec, item, pixels, pixels);
    }
    if (!out.picture && !out.document && isText(item)) out.lines = textLines(item);
    if (!out.picture && !out.document && out.lines.empty()) out.icon = typeIcon(codec, workspace, item);
    return out;
}

std::optional<Bitmap> PreviewRendering::page(const PreviewDocument& document, int index, int width) { return document.render(index, width); }

// Page images and requests are keyed by page number alone, so they must go with the rendering they
// belong to; otherwise page 0 of the last PDF would show as page 0 of the next. The handlers
// onEvent and wantsPage are left as they are.
void PreviewPanelContent::reset(std::optional<PreviewRendering> shown) {
    rendering = std::move(shown);
    pageImages.clear();
    m_asked.clear();
    m_offset = 0;
}

// Fits the page's width to the body less a gap on each side: a 612-point page in 816 points of
// room is scaled by 4/3. Pages of different widths therefore all appear equally wide.
double PreviewPanelContent::pageScale(const Size& page) const {
    const double width = std::max(0.0, bodyFrame().size.width - 2 * pageGap);
    return page.width > 0 ? width / page.width : 0;
}

// Sums the scaled heights and gaps of the pages before this one, so page 0 starts at 0. Passing
// the page count gives the full height with the last gap, which is how contentHeight uses it.
double PreviewPanelContent::pageTop(int page) const {
    double top = 0;
    if (!rendering) return top;
    for (int i = 0; i < page && std::size_t(i) < rendering->pages.size(); ++i)
        top += rendering->pages[std::size_t(i)].height * pageScale(rendering->pages[std::size_t(i)]) + pageGap;
    return top;
}

double PreviewPanelContent::contentHeight() const {
    if (!rendering) return 0;
    if (!rendering->pages.empty()) return pageTop(int(rendering->pages.size()));
    // The 20 is the distance from the body's top to the first baseline in draw; change the two
    // together.
    if (!rendering->lines.empty()) return 20 + double(rendering->lines.size()) * lineHeight;
    // A picture or an icon has no scrolling height, so scrollTo holds its offset at 0.
    return 0;
}

void PreviewPanelContent::scrollTo(double offset) {
    // The floor of 0 keeps the range valid for std::clamp when the content is shorter than the
    // body, which then stays at the top.
    const double most = std::max(0.0, contentHeight() - bodyFrame().size.height);
    m_offset = std::clamp(offset, 0.0, most);
}

bool PreviewPanelContent::handle(const Event& event) {
    if (event.type == EventType::scrollWheel && rendering && (!rendering->pages.empty() || !rendering->lines.empty())) {
        const double before = m_offset;
        // A wheel step without precise deltas moves three lines per unit, while precise deltas are
        // taken as points. A positive deltaY lowers the offset, towards the start.
        scrollTo(m_offset - event.deltaY * (event.hasPreciseScrollingDeltas ? 1 : 3 * lineHeight));
        if (m_offset != before && needsDisplay) needsDisplay();
        // The wheel event counts as handled even at either end, where the offset does not move and
        // no redraw is asked for.
        return true;
    }
    return onEvent && onEvent(event);
}

// Draws the background and title bar first, then just one kind of body in the order pages,
// picture, text, icon. The pages and picture branches return early, so the save and restore around
// the last two do not cover them.
void PreviewPanelContent::draw(Canvas& canvas) {
    const Rect bounds { {}, m_size };
    Path background;
    background.addRoundedRect(bounds, 12, CornerStyle::continuous);
    canvas.fill(background, panelColor);

    // The close button, and the title centred with the item's place beside it.
    const Rect close = closeButtonFrame();
    Path circle;
    circle.addEllipse(close);
    canvas.fill(circle, Color { 1, 0.37, 0.34, 1 });
    Path cross;
    const Rect inner = close.insetBy(4, 4);
    cross.moveTo({ inner.minX(), inner.minY() });
    cross.lineTo({ inner.maxX(), inner.maxY() });
    cross.moveTo({ inner.maxX(), inner.minY() });
    cross.lineTo({ inner.minX(), inner.maxY() });
    StrokeStyle line;
    line.lineWidth = 1.5;
    line.cap = LineCap::round;
    canvas.stroke(cross, Color { 0.3, 0, 0, 0.8 }, line);

    const Font titleFont { 13, FontWeight::semibold };
    const double baseline = titleHeight / 2 + 4.5;
    if (rendering) {
        // About seven points a character: enough to centre without measuring.
        const double estimated = std::min(m_size.width - 160, double(rendering->title.size()) * 7);
        canvas.save();
        // Keeps a long title out of the 80 points at each side. Its estimated width is capped at
        // the width less 160, so in a 900-point panel the longest starts at (900 - 740) / 2 = 80,
        // just where the clip begins.
        canvas.clip(Path::rect({ { 80, 0 }, { std::max(0.0, m_size.width - 160), titleHeight } }));
        canvas.drawText({ rendering->title, titleFont }, { (m_size.width - estimated) / 2, baseline }, titleColor);
        canvas.restore();
    }
    // The index counts from 0, so index 0 of 5 items reads "1 of 5"; a single item shows no count.
    if (count > 1)
        canvas.drawText({ std::to_string(index + 1) + " of " + std::to_string(count), Font { 12 } }, { m_size.width - 120, baseline },
                        secondaryColor);
    // The click handler tests the same size before opening the item, so keep the two conditions
    // alike.
    if (rendering && rendering->size) {
        const Rect open = openButtonFrame();
        Path capsule;
        capsule.addRoundedRect(open, open.size.height / 2, CornerStyle::continuous);
        canvas.fill(capsule, Color { 1, 1, 1, 0.14 });
        canvas.drawText({ "Open", Font { 12, FontWeight::medium } }, { open.minX() + 12, open.minY() + 14 }, titleColor);
    }

    const Rect body = bodyFrame();
    if (!rendering || body.size.width <= 0 || body.size.height <= 0) return;
    if (!rendering->pages.empty()) {
        // Each page the body's width less a margin, one under the other; those in view are drawn, and a page
        // not drawn yet shows as blank paper until its picture comes.
        canvas.save();
        canvas.clip(Path::rect(body));
        for (std::size_t i = 0; i < rendering->pages.size(); ++i) {
            const double scale = pageScale(rendering->pages[i]);
            const Rect frame { { body.minX() + pageGap, body.minY() + pageTop(int(i)) - m_offset },
                               { rendering->pages[i].width * scale, rendering->pages[i].height * scale } };
            // Page positions are still worked out for pages out of view, but those are neither
            // drawn nor asked for.
            if (frame.maxY() < body.minY() || frame.minY() > body.maxY()) continue;
            const auto drawn = pageImages.find(int(i));
            if (drawn != pageImages.end() && !drawn->second.isNull()) {
                canvas.drawImage(drawn->second, frame, Interpolation::high);
                continue;
            }
            canvas.fill(Path::rect(frame), Color { 1, 1, 1, 1 });
            // The insert succeeds only the first time, so repeated draws ask for a page once until
            // the next reset. A page whose drawing fails stays blank paper. The width is doubled
            // for a two-pixel screen: 600 points ask for 1200 pixels.
            if (wantsPage && m_asked.insert(int(i)).second) wantsPage(int(i), int(std::lround(frame.size.width * 2)));
        }
        canvas.restore();
        return;
    }
    if (rendering->picture && !rendering->picture->isNull()) {
        const Bitmap& p = *rendering->picture;
        // The cap of 0.5 points per pixel keeps a small picture from being enlarged past two
        // pixels a point: 400 by 300 pixels show at no more than 200 by 150 points.
        const double scale = std::min({ body.size.width / p.width(), body.size.height / p.height(), 0.5 });
        const Size shown { p.width() * scale, p.height() * scale };
        canvas.drawImage(p, { { body.midX() - shown.width / 2, body.midY() - shown.height / 2 }, shown }, Interpolation::high);
        return;
    }
    canvas.save();
    canvas.clip(Path::rect(body));
    if (!rendering->lines.empty()) {
        Path page;
        page.addRoundedRect(body, 6);
        canvas.fill(page, Color { 1, 1, 1, 0.06 });
        // Long lines end at the page's inner margin.
        canvas.clip(Path::rect(body.insetBy(10, 0)));
        const Font mono { 12, FontWeight::regular, FontDesign::monospaced };
        // Only the lines in view are drawn: a long file scrolls without laying out every line.
        const std::size_t first = std::size_t(std::max(0.0, std::floor((m_offset - 20) / lineHeight)));
        for (std::size_t i = first; i < rendering->lines.size(); ++i) {
            const double y = body.minY() + 20 + double(i) * lineHeight - m_offset;
            if (y > body.maxY() + lineHeight) break;
            if (!rendering->lines[i].empty()) canvas.drawText({ rendering->lines[i], mono }, { body.minX() + 12, y }, titleColor);
        }
    } else {
        // The type's icon above the name and size, roughly centred (about 8 and 6.5 points a character).
        if (rendering->icon && !rendering->icon->isNull()) {
            const double side = 128;
            canvas.drawImage(*rendering->icon, { { body.midX() - side / 2, body.midY() - side - 16 }, { side, side } }, Interpolation::high);
        }
        // A folder comes here with neither icon nor size, so its name stands alone.
        const std::string& name = rendering->title;
        const Font nameFont { 17, FontWeight::semibold };
        canvas.drawText({ name, nameFont }, { body.midX() - double(name.size()) * 4.5, body.midY() }, titleColor);
        if (rendering->size) {
            const std::string size = byteCountString(std::int64_t(*rendering->size), ByteCountStyle::file);
            canvas.drawText({ size, Font { 13 } }, { body.midX() - double(size.size()) * 3.3, body.midY() + 24 }, secondaryColor);
        }
    }
    canvas.restore();
}

// Panels, screens and workspace are held weakly, so the preview does not keep them alive; each use
// locks its pointer and copes with null. The codec is shared, because a rendering on the queue
// needs it until it ends.
DesktopPreviewPanel::DesktopPreviewPanel(std::shared_ptr<Panels> panels, std::shared_ptr<Screens> screens, std::shared_ptr<const ImageCodec> codec,
                                         std::shared_ptr<Workspace> workspace)
    : m_panels(std::move(panels)), m_screens(std::move(screens)), m_workspace(std::move(workspace)), m_codec(std::move(codec)) {}

DesktopPreviewPanel::~DesktopPreviewPanel() {
    *m_alive = false;
    if (m_panel) {
        // The content is detached before the panel hides, so the panel no longer refers to it
        // while the preview is being destroyed. Unlike orderOut, this path does not emit
        // visibilityChanged.
        m_panel->setContent(nullptr);
        m_panel->orderOut();
    }
}

void DesktopPreviewPanel::setLevel(int level) {
    // The value is kept as well as passed on, because hiding lets the panel go and the next one is
    // configured from it. The collection behaviour works the same way.
    m_level = level;
    if (m_panel) m_panel->setLevel(level);
}

void DesktopPreviewPanel::setCollectionBehavior(std::uint64_t behavior) {
    m_behavior = behavior;
    if (m_panel) m_panel->setCollectionBehavior(unsigned(behavior));
}

Rect DesktopPreviewPanel::openingFrame(const Rect& visible, const std::optional<Rect>& keepsClearOf) {
    const Rect centred { { visible.midX() - panelSize.width / 2, visible.midY() - panelSize.height / 2 }, panelSize };
    // Without a rectangle to avoid, or with one the centred frame does not touch, the preview
    // keeps its full size in the middle.
    if (!keepsClearOf || !keepsClearOf->intersects(centred)) return centred;
    // Fits the panel between the visible area's minY and the rectangle's minY, with a gap at both
    // ends. For example, with a gap of 20, a visible minY of 0 and a rectangle from 600, top is
    // 580 and the height at most 560. If that is under smallestHeight the centred frame is used,
    // although it overlaps.
    const double top = std::min(keepsClearOf->minY(), visible.maxY()) - gapBelow;
    const double height = std::min(panelSize.height, top - visible.minY() - gapBelow);
    if (height < smallestHeight) return centred;
    const double width = std::min(panelSize.width, visible.width());
    // Centres the panel on the rectangle, then moves it inside the visible area. The width was
    // capped at the area's width first, so the clamp's lower bound cannot exceed its upper one.
    const double x = std::clamp(keepsClearOf->midX() - width / 2, visible.minX(), visible.maxX() - width);
    return { { x, top - height }, { width, height } };
}

// Makes the panel on the first call and after each hide. Called while the panel is visible, it
// only raises it and takes the keyboard, leaving its frame alone and emitting nothing.
void DesktopPreviewPanel::makeKeyAndOrderFront() {
    const bool wasVisible = isVisible();
    if (!m_panel) {
        const auto panels = m_panels.lock();
        if (!panels) return;
        PanelConfiguration configuration;
        configuration.nonactivating = false;
        configuration.hasShadow = true;
        configuration.level = m_level;
        configuration.collectionBehavior = unsigned(m_behavior);
        configuration.title = "Preview";
        m_panel = panels->makePanel(configuration);
        m_panel->setCanBecomeKeyWindow(true);
        if (auto* desktop = dynamic_cast<DesktopPanel*>(m_panel.get())) desktop->setReturnsKeyWhenHidden(true);
        m_panel->setContent(m_content);
        std::weak_ptr<bool> alive = m_alive;
        // The content can outlive this object, so the handler checks alive before it touches this.
        // Returning false reports the event as unhandled.
        m_content->onEvent = [this, alive](const Event& event) {
            if (alive.expired()) return false;
            if (event.type == EventType::keyDown) return keyDown(event.keyCode, event.modifierFlags);
            if (event.type != EventType::leftMouseDown || !m_panel) return false;
            const Point at = m_panel->convertPointToContent(event.screenLocation);
            // A negative inset grows the frame, so clicks up to 4 points outside the close button
            // still count.
            if (m_content->closeButtonFrame().insetBy(-4, -4).contains(at)) {
                close();
                return true;
            }
            const auto workspace = m_workspace.lock();
            const auto item = currentItem();
            if (workspace && item && m_content->rendering && m_content->rendering->size && m_content->openButtonFrame().contains(at)) {
                workspace->open(Url::fileUrl(*item).absoluteString());
                return true;
            }
            return false;
        };
    }
    if (!wasVisible) {
        const auto screens = m_screens.lock();
        const auto screen = screens ? screens->mainScreen() : std::nullopt;
        const Rect area = screen ? screen->visibleFrame : Rect { {}, panelSize };
        m_panel->setFrame(openingFrame(area, keepsClearOf));
    }
    m_panel->orderFrontRegardless();
    // The panel is brought up first because X gives the input focus only to a viewable window.
    m_panel->makeKeyWindow();
    if (!wasVisible) visibilityChanged.emit();
}

void DesktopPreviewPanel::orderOut() {
    if (!isVisible()) return;
    // Nothing stays held for a panel no one sees: its window goes, and a rendering on its way is dropped.
    const auto panel = std::exchange(m_panel, nullptr);
    panel->setContent(nullptr);
    panel->orderOut();
    // Raising the generation makes a rendering or page already under way count as out of date when
    // it arrives, so it cannot refill the content emptied below.
    ++m_generation;
    m_content->reset(std::nullopt);
    visibilityChanged.emit();
}

bool DesktopPreviewPanel::isVisible() const { return m_panel && m_panel->isVisible(); }

void DesktopPreviewPanel::currentItemChanged() {
    // Results started for an earlier item now fail the comparison in show, even if they finish
    // after this item's own. Until the new rendering arrives, the old one stays on screen under
    // the new index and count.
    const std::uint64_t generation = ++m_generation;
    m_content->index = currentItemIndex();
    m_content->count = itemCount();
    const auto item = currentItem();
    if (!item) {
        m_content->reset(std::nullopt);
        if (m_content->needsDisplay) m_content->needsDisplay();
        return;
    }
    // Twice the panel's points, for a two-pixel screen.
    const int pixels = int(std::max(panelSize.width, panelSize.height) * 2);
    const RunLoop* loop = &RunLoop::main();
    std::weak_ptr<bool> alive = m_alive;
    // The queue's work uses only captured values; this is touched just in the posted step, after
    // the alive check on the main loop. The workspace is locked for the length of one rendering,
    // and if it is gone the icon is simply left out.
    m_queue.async([this, alive, loop, codec = m_codec, workspace = m_workspace, path = *item, pixels, generation] {
        const auto icons = workspace.lock();
        auto rendering = PreviewRendering::of(*codec, path, pixels, icons.get());
        RunLoop::postIfAlive(loop, [this, alive, rendering = std::move(rendering), generation]() mutable {
            if (!alive.expired()) show(std::move(rendering), generation);
        });
    });
}

void DesktopPreviewPanel::show(PreviewRendering rendering, std::uint64_t generation) {
    if (generation != m_generation) return;
    // Copied before the move below, which would leave rendering.document empty.
    const auto document = rendering.document;
    m_content->reset(std::move(rendering));
    // Drops the previous item's callback, and with it that callback's hold on the old PDF; without
    // a document it stays null and draw asks for nothing.
    m_content->wantsPage = nullptr;
    if (document) {
        // Pages are drawn on the preview's queue as they come into view; one for an item no longer shown is dropped.
        const RunLoop* loop = &RunLoop::main();
        std::weak_ptr<bool> alive = m_alive;
        // The callback and each queued job share ownership of the document, so a page can finish
        // drawing even after the content has moved on to another item.
        m_content->wantsPage = [this, alive, loop, document, generation](int page, int width) {
            m_queue.async([this, alive, loop, document, generation, page, width] {
                auto picture = PreviewRendering::page(*document, page, width);
                if (!picture) return;
                RunLoop::postIfAlive(loop, [this, alive, generation, page, picture = std::move(*picture)]() mutable {
                    // Checked on the main loop, where the generation changes, so no change can
                    // slip in between the test and the store. Otherwise a late page would land
                    // under the same number in another document.
                    if (alive.expired() || generation != m_generation) return;
                    m_content->pageImages[page] = std::move(picture);
                    if (m_content->needsDisplay) m_content->needsDisplay();
                });
            });
        };
    }
    if (m_content->needsDisplay) m_content->needsDisplay();
}

}
