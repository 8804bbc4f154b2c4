#include "Platform/Desktop/DesktopPreviewPanel.hpp"

#include <algorithm>
#include <fstream>

#include <QString>

#include "Foundation/RunLoop.hpp"
#include "Foundation/TextFormat.hpp"
#include "Foundation/TypeIdentifier.hpp"
#include "Foundation/Url.hpp"
#include "Platform/Canvas.hpp"
#include "Platform/Desktop/DesktopThumbnails.hpp"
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
    std::size_t i = text.size();
    int continuation = 0;
    while (i > 0 && (static_cast<unsigned char>(text[i - 1]) & 0xC0) == 0x80 && continuation < 3) --i, ++continuation;
    if (i == 0) return;
    const unsigned char lead = static_cast<unsigned char>(text[i - 1]);
    const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (length > continuation + 1) text.resize(i - 1);
}

std::vector<std::string> firstLines(const fs::path& item) {
    std::ifstream in(item, std::ios::binary);
    if (!in) return {};
    std::string text(PreviewRendering::textByteLimit, '\0');
    in.read(text.data(), std::streamsize(text.size()));
    text.resize(std::size_t(in.gcount()));
    if (text.size() == PreviewRendering::textByteLimit) dropPartialCharacter(text);
    text = QString::fromUtf8(text.data(), qsizetype(text.size())).toStdString();
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(std::exchange(line, {}));
            if (lines.size() == PreviewRendering::lineLimit) return lines;
        } else if (c == '\t') {
            line += "    ";
        } else if (c != '\r') {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

const Color panelColor { 0.11, 0.11, 0.12, 0.97 };
const Color titleColor { 1, 1, 1, 0.9 };
const Color secondaryColor { 1, 1, 1, 0.5 };

}

PreviewRendering PreviewRendering::of(const ImageCodec& codec, const fs::path& item, int pixels) {
    PreviewRendering out;
    out.title = item.filename().string();
    std::error_code error;
    if (!fs::is_regular_file(item, error)) return out;
    if (const auto bytes = fs::file_size(item, error); !error) out.size = bytes;
    out.picture = DesktopThumbnails::rendered(codec, item, pixels, pixels);
    if (!out.picture && isText(item)) out.lines = firstLines(item);
    return out;
}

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
        canvas.clip(Path::rect({ { 80, 0 }, { std::max(0.0, m_size.width - 160), titleHeight } }));
        canvas.drawText({ rendering->title, titleFont }, { (m_size.width - estimated) / 2, baseline }, titleColor);
        canvas.restore();
    }
    if (count > 1)
        canvas.drawText({ std::to_string(index + 1) + " of " + std::to_string(count), Font { 12 } }, { m_size.width - 120, baseline },
                        secondaryColor);
    if (rendering && rendering->size) {
        const Rect open = openButtonFrame();
        Path capsule;
        capsule.addRoundedRect(open, open.size.height / 2, CornerStyle::continuous);
        canvas.fill(capsule, Color { 1, 1, 1, 0.14 });
        canvas.drawText({ "Open", Font { 12, FontWeight::medium } }, { open.minX() + 12, open.minY() + 14 }, titleColor);
    }

    const Rect body { { 16, titleHeight }, { m_size.width - 32, m_size.height - titleHeight - 16 } };
    if (!rendering || body.size.width <= 0 || body.size.height <= 0) return;
    if (rendering->picture && !rendering->picture->isNull()) {
        const Bitmap& p = *rendering->picture;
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
        double y = body.minY() + 20;
        for (const auto& text : rendering->lines) {
            if (y > body.maxY()) break;
            if (!text.empty()) canvas.drawText({ text, mono }, { body.minX() + 12, y }, titleColor);
            y += 16;
        }
    } else {
        // The name and size, roughly centred (about 8 and 6.5 points a character).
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

DesktopPreviewPanel::DesktopPreviewPanel(std::shared_ptr<Panels> panels, std::shared_ptr<Screens> screens, std::shared_ptr<const ImageCodec> codec,
                                         std::shared_ptr<Workspace> workspace)
    : m_panels(std::move(panels)), m_screens(std::move(screens)), m_workspace(std::move(workspace)), m_codec(std::move(codec)) {}

DesktopPreviewPanel::~DesktopPreviewPanel() {
    *m_alive = false;
    if (m_panel) {
        m_panel->setContent(nullptr);
        m_panel->orderOut();
    }
}

void DesktopPreviewPanel::setLevel(int level) {
    m_level = level;
    if (m_panel) m_panel->setLevel(level);
}

void DesktopPreviewPanel::setCollectionBehavior(std::uint64_t behavior) {
    m_behavior = behavior;
    if (m_panel) m_panel->setCollectionBehavior(unsigned(behavior));
}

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
        m_panel->setContent(m_content);
        std::weak_ptr<bool> alive = m_alive;
        m_content->onEvent = [this, alive](const Event& event) {
            if (alive.expired()) return false;
            if (event.type == EventType::keyDown) return keyDown(event.keyCode, event.modifierFlags);
            if (event.type != EventType::leftMouseDown || !m_panel) return false;
            const Point at = m_panel->convertPointToContent(event.screenLocation);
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
        m_panel->setFrame({ { area.midX() - panelSize.width / 2, area.midY() - panelSize.height / 2 }, panelSize });
    }
    m_panel->orderFrontRegardless();
    m_panel->makeKeyWindow();
    if (!wasVisible) visibilityChanged.emit();
}

void DesktopPreviewPanel::orderOut() {
    if (!isVisible()) return;
    // Nothing stays held for a panel no one sees: its window goes, and a rendering on its way is dropped.
    const auto panel = std::exchange(m_panel, nullptr);
    panel->setContent(nullptr);
    panel->orderOut();
    ++m_generation;
    m_content->rendering.reset();
    visibilityChanged.emit();
}

bool DesktopPreviewPanel::isVisible() const { return m_panel && m_panel->isVisible(); }

void DesktopPreviewPanel::currentItemChanged() {
    const std::uint64_t generation = ++m_generation;
    m_content->index = currentItemIndex();
    m_content->count = itemCount();
    const auto item = currentItem();
    if (!item) {
        m_content->rendering.reset();
        if (m_content->needsDisplay) m_content->needsDisplay();
        return;
    }
    // Twice the panel's points, for a two-pixel screen.
    const int pixels = int(std::max(panelSize.width, panelSize.height) * 2);
    const RunLoop* loop = &RunLoop::main();
    std::weak_ptr<bool> alive = m_alive;
    m_queue.async([this, alive, loop, codec = m_codec, path = *item, pixels, generation] {
        auto rendering = PreviewRendering::of(*codec, path, pixels);
        RunLoop::postIfAlive(loop, [this, alive, rendering = std::move(rendering), generation]() mutable {
            if (!alive.expired()) show(std::move(rendering), generation);
        });
    });
}

void DesktopPreviewPanel::show(PreviewRendering rendering, std::uint64_t generation) {
    if (generation != m_generation) return;
    m_content->rendering = std::move(rendering);
    if (m_content->needsDisplay) m_content->needsDisplay();
}

}
