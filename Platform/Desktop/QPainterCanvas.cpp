#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/StretchBound.hpp"

#include <QCoreApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "Foundation/RunLoop.hpp"
#include "Platform/Desktop/FrameLog.hpp"
#include "Platform/Desktop/ImageBlur.hpp"
#include "Platform/Desktop/PixelBlocks.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"

namespace tarnwick::platform::desktop {

namespace {

// 72 dots an inch: a font's point is one unit before the painter's scale.
constexpr int dotsPerMeterAt72 = 2835;

// The rows of an image to write into. QImage::scanLine looks for a shared copy to detach on every call, which costs
// more than a short row's work; this looks once, at the first row asked for, so an image no row is written into
// stays shared.
class WritableRows {
public:
    explicit WritableRows(QImage& image) : m_image(image) {}
    uchar* operator[](int y) const {
        if (!m_bits) m_bits = m_image.bits(), m_stride = m_image.bytesPerLine();
        return m_bits + std::ptrdiff_t(y) * m_stride;
    }
    std::uint32_t* pixels(int y) const { return reinterpret_cast<std::uint32_t*>((*this)[y]); }

private:
    QImage& m_image;
    mutable uchar* m_bits { nullptr };
    mutable qsizetype m_stride { 0 };
};

QColor qcolor(const Color& c) {
    return QColor::fromRgbF(float(std::clamp(c.red, 0.0, 1.0)), float(std::clamp(c.green, 0.0, 1.0)),
                            float(std::clamp(c.blue, 0.0, 1.0)), float(std::clamp(c.alpha, 0.0, 1.0)));
}

void appendElements(QPainterPath& q, const Path& path) {
    for (const auto& e : path.elements()) {
        const auto& p = e.points;
        switch (e.verb) {
        case Path::Verb::move: q.moveTo(p[0].x, p[0].y); break;
        case Path::Verb::line: q.lineTo(p[0].x, p[0].y); break;
        case Path::Verb::quad: q.quadTo(p[0].x, p[0].y, p[1].x, p[1].y); break;
        case Path::Verb::cubic: q.cubicTo(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y); break;
        case Path::Verb::close: q.closeSubpath(); break;
        }
    }
}

QPainterPath qpath(const Path& path) {
    QPainterPath q;
    q.setFillRule(Qt::WindingFill);
    appendElements(q, path);
    return q;
}

// A fill's path in one a thread keeps: its room serves every fill after the first, which allocates nothing for it.
const QPainterPath& filledPath(const Path& path) {
    thread_local QPainterPath q;
    q.clear();
    q.setFillRule(Qt::WindingFill);
    appendElements(q, path);
    return q;
}

// Shapes are flattened into curves even where the clip hides them all: skip those that cannot reach it.
bool outsideClip(QPainter& p, const Rect& r, double reach = 1) {
    if (!p.hasClipping() || r.isEmpty()) return false;
    return !p.clipBoundingRect().intersects(QRectF(r.minX() - reach, r.minY() - reach, r.width() + 2 * reach, r.height() + 2 * reach));
}

// Whether a path is one rectangle along the axes: its four corners, each once, joined along its sides.
bool isRectangle(const Path& path) {
    const auto& e = path.elements();
    std::size_t n = e.size();
    if (n && e[n - 1].verb == Path::Verb::close) --n;
    if (n < 4 || n > 5 || e[0].verb != Path::Verb::move) return false;
    for (std::size_t i = 1; i < n; ++i)
        if (e[i].verb != Path::Verb::line) return false;
    // A fifth point only closes it.
    if (n == 5 && e[4].points[0] != e[0].points[0]) return false;
    double x0 = e[0].points[0].x, x1 = x0, y0 = e[0].points[0].y, y1 = y0;
    for (std::size_t i = 1; i < 4; ++i) {
        const Point a = e[i].points[0];
        x0 = std::min(x0, a.x), x1 = std::max(x1, a.x), y0 = std::min(y0, a.y), y1 = std::max(y1, a.y);
    }
    if (x0 == x1 || y0 == y1) return false;
    bool seen[4] = {};
    for (std::size_t i = 0; i < 4; ++i) {
        const Point a = e[i].points[0], b = e[(i + 1) % 4].points[0];
        if ((a.x != x0 && a.x != x1) || (a.y != y0 && a.y != y1) || (a.x != b.x && a.y != b.y)) return false;
        bool& corner = seen[(a.x == x1 ? 1 : 0) + (a.y == y1 ? 2 : 0)];
        if (corner) return false;
        corner = true;
    }
    return true;
}

// The pixels a rectangle along the axes covers whole, where its edges fall on pixel edges: it fills them as a
// rectangle does, which the raster engine fills without tracing a path.
std::optional<QRect> onPixels(const QPainter& p, const Path& path, const QRectF& area) {
    if (!isRectangle(path)) return std::nullopt;
    const QTransform& t = p.worldTransform();
    if (t.type() > QTransform::TxScale) return std::nullopt;
    const QRectF d = t.mapRect(area);
    const QRect pixels(QPoint(int(std::lround(d.left())), int(std::lround(d.top()))), QPoint(int(std::lround(d.right())) - 1, int(std::lround(d.bottom())) - 1));
    const auto on = [](double edge, int pixel) { return std::abs(edge - pixel) < 1e-6; };
    if (pixels.isEmpty() || !on(d.left(), pixels.left()) || !on(d.top(), pixels.top()) || !on(d.right(), pixels.right() + 1)
        || !on(d.bottom(), pixels.bottom() + 1))
        return std::nullopt;
    return pixels;
}

// The smallest rectangle of `from` (within a 32-bit image, or an alpha one of bytes) that holds every pixel there
// that is not clear; empty when all are clear.
template <class Pixel> QRect inkBoundsOf(const QImage& image, QRect from) {
    from &= image.rect();
    int left = from.right() + 1, right = from.left() - 1, top = from.bottom() + 1, bottom = from.top() - 1;
    for (int y = from.top(); y <= from.bottom(); ++y) {
        const auto* row = reinterpret_cast<const Pixel*>(image.constScanLine(y));
        int x = from.left();
        while (x <= from.right() && !row[x]) ++x;
        if (x > from.right()) continue;
        int last = from.right();
        while (!row[last]) --last;
        left = std::min(left, x);
        right = std::max(right, last);
        top = std::min(top, y);
        bottom = y;
    }
    return top > bottom ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}
QRect inkBounds(const QImage& image, QRect from) {
    return image.format() == QImage::Format_Alpha8 ? inkBoundsOf<std::uint8_t>(image, from) : inkBoundsOf<std::uint32_t>(image, from);
}

// Small curved shapes that the same content makes alike (a symbol's) in one colour, at one scale and at one offset
// within a pixel: drawn once into an image of their own and copied in after, so the raster engine traces and fills
// each only once. What a frame draws is drawn again frame after frame, and by every panel that shows the same. Text
// is not kept so: its blending over what is there corrects for gamma, which a copied image cannot.
class Stamps {
public:
    struct Stamp {
        QImage image;     // the drawing's inked pixels alone, premultiplied
        QPoint topLeft;   // where they go from the whole pixel the drawing's anchor falls in
        std::uint64_t used { 0 };
        QRect source;     // where in `image` they are, when not all of it
        std::size_t shape { 0 };  // the key's hash without the place within a pixel
    };
    ~Stamps() {
        if (m_painter.isActive()) m_painter.end();
    }
    // Where a drawing anchored at `anchor` (user space) lands under `t`: its whole pixel, and the key's share of it.
    struct Placement {
        QPoint pixel;
        double dx, dy;
    };
    static std::optional<Placement> place(const QTransform& t, QPointF anchor) {
        if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return std::nullopt;
        const QPointF d = t.map(anchor);
        const double x = std::floor(d.x()), y = std::floor(d.y());
        if (std::abs(x) > 1e6 || std::abs(y) > 1e6) return std::nullopt;
        return Placement { QPoint(int(x), int(y)), d.x() - x, d.y() - y };
    }

    // The stamp for `key` (which ends with the place within a pixel, after the bytes of `shape`), drawn by `draw` (in
    // user space, anchor at the origin) into `reach` device pixels around the anchor at scale (sx, sy) when it is new;
    // none when it would be too large to keep. Where `twice` says, it is kept only the second time the key comes: the
    // first time it is made to be copied in once, so the drawing leaves the pixels its kept stamp will. A shape kept
    // at `placesKept` places within a pixel is moving (a drifting tile's): at further places it is made to be copied
    // in once, as the same pixels, rather than kept for each place it passes.
    template <class Draw>
    const Stamp* get(const std::string& key, std::size_t shape, const Placement& at, double sx, double sy, const QRect& reach, bool twice,
                     const Draw& draw) {
        ++m_uses;
        if (auto it = m_entries.find(key); it != m_entries.end()) {
            it->second.used = m_uses;
            return &it->second;
        }
        if (reach.isEmpty() || qint64(reach.width()) * reach.height() > maxPixels) return nullptr;
        const auto places = m_places.find(shape);
        const bool keep = (places == m_places.end() || places->second < placesKept) && (!twice || seenBefore(std::hash<std::string> {}(key)));
        if (keep) ++drawn;
        // Drawn into the top left of one image kept for it, cleared that far, by one painter kept on it: a shape met
        // once (an animation's) takes no room of its own.
        const int w = reach.width(), h = reach.height();
        m_once = {};  // it reads the image, which is drawn again now
        if (m_scratch.width() < w || m_scratch.height() < h) {
            if (m_painter.isActive()) m_painter.end();
            m_scratch = QImage(std::max(w, m_scratch.width()), std::max(h, m_scratch.height()), QImage::Format_ARGB32_Premultiplied);
        }
        uchar* bits = m_scratch.bits();
        const qsizetype stride = m_scratch.bytesPerLine();
        for (int y = 0; y < h; ++y) std::memset(bits + y * stride, 0, std::size_t(w) * 4);
        if (!m_painter.isActive()) m_painter.begin(&m_scratch);
        m_painter.setRenderHint(QPainter::Antialiasing, true);
        // As translating by the anchor's place and then scaling does.
        m_painter.setWorldTransform(QTransform(sx, 0, 0, sy, at.dx - reach.left(), at.dy - reach.top()));
        draw(m_painter);
        // One copied in once goes whole: its clear pixels blend over what is there as nothing, so they are not looked
        // for (an animation's shapes are met once each, frame after frame). It is read where it was drawn.
        if (!keep) {
            m_once = { .image = QImage(bits, m_scratch.width(), h, stride, QImage::Format_ARGB32_Premultiplied), .topLeft = reach.topLeft(),
                       .used = m_uses, .source = QRect(0, 0, w, h) };
            return &m_once;
        }
        // Only the inked pixels of one kept are kept, as a copy of its own.
        QPainterCanvas::counts().stampPixelsSearched += qint64(w) * h;
        const QRect inked = inkBounds(std::as_const(m_scratch), QRect(0, 0, w, h));
        Stamp stamp;
        if (!inked.isEmpty()) {
            // (Not a copy of the image itself: one whose painter is active is copied deep.)
            stamp.image = m_scratch.copy(inked);
            stamp.topLeft = reach.topLeft() + inked.topLeft();
        }
        stamp.used = m_uses;
        stamp.shape = shape;
        ++m_places[shape];
        m_bytes += std::size_t(stamp.image.sizeInBytes()) + key.size();
        if (m_bytes > maxBytes) trim();
        return &m_entries.emplace(key, std::move(stamp)).first->second;
    }

    long drawn { 0 };
    std::size_t bytes() const { return m_bytes; }
    static constexpr int placesKept = 4;

    // Copies `stamp` in through the painter's clip, opacity and blending, at whole pixels.
    static void put(QPainter& p, const Stamp& stamp, const Placement& at) {
        if (stamp.image.isNull()) return;
        const QTransform t = p.worldTransform();
        p.setWorldTransform(QTransform());
        if (stamp.source.isValid()) p.drawImage(at.pixel + stamp.topLeft, stamp.image, stamp.source);
        else p.drawImage(at.pixel + stamp.topLeft, stamp.image);
        p.setWorldTransform(t);
    }

private:
    // Keys met once and not kept yet, by hash, in a table of fixed room: a key whose slot another took since is met
    // anew, and the shapes of an animation allocate nothing.
    bool seenBefore(std::size_t hash) {
        std::size_t& slot = m_seen[hash % m_seen.size()];
        if (slot == hash) {
            slot = 0;
            return true;
        }
        slot = hash;
        return false;
    }
    static constexpr qint64 maxPixels = 512 * 256;
    static constexpr std::size_t maxBytes = 8u << 20;
    // The older half goes when they hold too much.
    void trim() {
        const std::uint64_t cut = m_uses - (m_uses - m_oldestKept) / 2;
        m_bytes = 0;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->second.used < cut) {
                if (auto places = m_places.find(it->second.shape); places != m_places.end() && --places->second <= 0) m_places.erase(places);
                it = m_entries.erase(it);
                continue;
            }
            m_bytes += std::size_t(it->second.image.sizeInBytes()) + it->first.size();
            ++it;
        }
        m_oldestKept = cut;
    }
    std::unordered_map<std::string, Stamp> m_entries;
    std::unordered_map<std::size_t, int> m_places;  // stamps kept for each shape
    // On the heap: a thread_local holds its whole size in every thread's static TLS, drawing or not.
    std::vector<std::size_t> m_seen = std::vector<std::size_t>(4096);
    Stamp m_once;  // the last one made to be copied in once, reading the scratch image
    QImage m_scratch;
    QPainter m_painter;
    std::size_t m_bytes { 0 };
    std::uint64_t m_uses { 0 }, m_oldestKept { 0 };
};

// One per thread: painters of one thread draw one at a time.
Stamps& stamps() {
    thread_local Stamps cache;
    return cache;
}

template <class T> void appendBytes(std::string& key, const T& v) {
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Stamps are kept for plain colours blended over what is there, drawn under a scale alone onto a device whose
// pixels the painter addresses.
bool stampable(const QPainter& p, const Paint& paint) {
    return std::holds_alternative<Color>(paint) && p.compositionMode() == QPainter::CompositionMode_SourceOver
        && p.worldTransform().type() <= QTransform::TxScale && p.device() && p.device()->devicePixelRatio() == 1;
}

QBrush qbrush(const Paint& paint);

// Fills a curved path (a symbol's shape, a rounded rectangle) from its stamp, drawn from where its bounds begin; false
// where it is not kept as one.
bool fillStamped(QPainter& p, const Path& path, const Rect& box, const Paint& paint, bool antialias) {
    const std::size_t elements = path.elements().size();
    if (!stampable(p, paint) || elements > 512) return false;
    // A symbol's outline has a dozen elements or more, and is kept as a stamp at once. A simpler curved shape (a
    // rounded rectangle, an ellipse: a chip, a dot) is kept the second time it comes alike, so one that an animation
    // changes on every frame keeps no stamp used once; shapes of lines alone are cheap to fill straight.
    const bool simple = elements < 12;
    if (simple && std::none_of(path.elements().begin(), path.elements().end(), [](const Path::Element& e) {
            return e.verb == Path::Verb::cubic || e.verb == Path::Verb::quad;
        }))
        return false;
    const auto at = Stamps::place(p.worldTransform(), QPointF(box.minX(), box.minY()));
    if (!at) return false;
    const double sx = p.worldTransform().m11(), sy = p.worldTransform().m22();
    // One buffer a thread: a fill builds its key without allocating.
    thread_local std::string key;
    key.assign(1, antialias ? 'f' : 'g');
    for (double v : { sx, sy }) appendBytes(key, v);
    appendBytes(key, std::get<Color>(paint));
    // The shape without its place, to a thousandth of a point: a path moved whole (built where it stands) rounds
    // its points apart in their last bits.
    std::size_t shape = std::hash<std::string_view> {}(key);
    for (const auto& e : path.elements()) {
        appendBytes(key, e.verb);
        shape = (shape ^ std::size_t(e.verb)) * 0x9E3779B97F4A7C15ull;
        const int n = e.verb == Path::Verb::cubic ? 3 : e.verb == Path::Verb::quad ? 2 : e.verb == Path::Verb::close ? 0 : 1;
        for (int i = 0; i < n; ++i)
            for (double v : { e.points[i].x - box.minX(), e.points[i].y - box.minY() }) {
                appendBytes(key, v);
                shape = (shape ^ std::size_t(std::llround(v * 1024))) * 0x9E3779B97F4A7C15ull;
            }
    }
    for (double v : { at->dx, at->dy }) appendBytes(key, v);
    const QRect pixels = QRectF(-2, -2, box.width() * sx + 4, box.height() * sy + 4).toAlignedRect();
    const auto* stamp = stamps().get(key, shape, *at, sx, sy, pixels, simple, [&](QPainter& q) {
        q.setRenderHint(QPainter::Antialiasing, antialias);
        q.translate(-box.minX(), -box.minY());
        ++QPainterCanvas::counts().pathsRasterized;
        q.fillPath(filledPath(path), qbrush(paint));
    });
    if (!stamp) return false;
    Stamps::put(p, *stamp, *at);
    return true;
}

// The pull of an upright capsule's corners (as Path::addRoundedRect makes them): a rounded rectangle whose four
// corners each take half its width, no shorter than it is wide. None for any other path.
std::optional<double> uprightCapsulePull(const Path& path, const Rect& box) {
    const auto& e = path.elements();
    if (e.size() != 10 || !(box.width() > 0) || box.height() < box.width() || e[2].verb != Path::Verb::cubic) return std::nullopt;
    const double x0 = box.minX(), x1 = box.maxX(), y0 = box.minY(), y1 = box.maxY(), r = box.width() / 2;
    const double pull = (x1 - e[2].points[0].x) / r;
    if (!(pull > 0 && pull < 1)) return std::nullopt;
    const double k = r * pull;
    using V = Path::Verb;
    const struct {
        V verb;
        Point points[3];
    } expected[10] = {
        { V::move, { { x0 + r, y0 } } },
        { V::line, { { x1 - r, y0 } } },
        { V::cubic, { { x1 - k, y0 }, { x1, y0 + k }, { x1, y0 + r } } },
        { V::line, { { x1, y1 - r } } },
        { V::cubic, { { x1, y1 - k }, { x1 - k, y1 }, { x1 - r, y1 } } },
        { V::line, { { x0 + r, y1 } } },
        { V::cubic, { { x0 + k, y1 }, { x0, y1 - k }, { x0, y1 - r } } },
        { V::line, { { x0, y0 + r } } },
        { V::cubic, { { x0, y0 + k }, { x0 + k, y0 }, { x0 + r, y0 } } },
        { V::close, {} },
    };
    const double tolerance = 1e-9 * std::max({ 1.0, std::abs(x0), std::abs(x1), std::abs(y0), std::abs(y1) });
    for (std::size_t i = 0; i < 10; ++i) {
        if (e[i].verb != expected[i].verb) return std::nullopt;
        const int n = e[i].verb == V::cubic ? 3 : e[i].verb == V::close ? 0 : 1;
        for (int j = 0; j < n; ++j)
            if (std::abs(e[i].points[j].x - expected[i].points[j].x) > tolerance || std::abs(e[i].points[j].y - expected[i].points[j].y) > tolerance)
                return std::nullopt;
    }
    return pull;
}

std::optional<QRect> landingWithin(const QPainter& painter, const QImage& target, const QRect& placed);
template <typename Rows> bool overWithin(const QPainter& painter, QImage& target, const QRect& placed, Rows&& rowAt);

// An upright capsule (a meter's bar) drawn from pieces kept apart: the rows its top cap touches, one row of its
// straight middle, and the rows its bottom cap touches, each kept for its width and its place within a pixel. A bar
// whose height moves on every frame is a new shape each frame, which no whole stamp serves; its pieces come again.
// Qt sums a row's coverage from the edges within it, so each piece is cut from a fill of a whole capsule; it takes a
// path's points to a 64th of a pixel, and the pieces are placed at that grain. A capsule comes out within the few
// levels by which Qt's own fills of one cap at two heights differ (it flattens curves by the path's size).
class CapsulePieces {
public:
    ~CapsulePieces() {
        if (m_painter.isActive()) m_painter.end();
    }
    bool fill(QPainter& p, const Path& path, const Rect& box, const Color& colour, double pull) {
        const QTransform& t = p.worldTransform();
        const double sx = t.m11(), sy = t.m22();
        if (!(sx > 0 && sy > 0)) return false;
        const auto grain = [](double v) { return std::round(v * 64) / 64; };
        const double left = grain(box.minX() * sx + t.dx()), top = grain(box.minY() * sy + t.dy()), bottom = grain(box.maxY() * sy + t.dy());
        if (std::abs(left) > 1e6 || std::abs(top) > 1e6 || std::abs(bottom) > 1e6) return false;
        const double width = box.width() * sx, cap = box.width() / 2 * sy;
        const int column = int(std::floor(left)), row = int(std::floor(top));
        const int columns = int(std::ceil(left + width)) - column;
        const int capEnd = int(std::ceil(top + cap)), bottomStart = int(std::floor(bottom - cap)), end = int(std::ceil(bottom));
        // Caps that share a row, or pieces larger than a bar's, are the path's own fill.
        if (bottomStart < capEnd || columns > 64 || end - row > 1024 || capEnd - row > 64 || end - bottomStart > 64) return false;
        const double across = left - column, fromTop = top - row, fromBottom = bottom - bottomStart;
        // Before any piece is looked up: the three found for this capsule stay while it is put together.
        if (m_bytes > maxBytes) m_pieces.clear(), m_bytes = 0;
        // A piece is cut from the whole path filled with room around it, placed so that the piece's first row (`first`
        // rows below the capsule's) lands where `y` puts it: Qt fills a path that overruns a small image otherwise.
        const auto piece = [&](char kind, int rows, double place, int first, double y) -> const QImage* {
            Key key {};
            std::size_t i = 0;
            key[i++] = kind;
            // Lengths to a 4096th, which is what a piece holds, not the last bits its figures were reached by; the colour whole.
            for (double v : { sx, sy, width, cap, pull, across, place }) key[i++] = std::int64_t(std::floor(v * 4096 + 0.5));
            for (double v : { colour.red, colour.green, colour.blue, colour.alpha }) key[i++] = std::bit_cast<std::int64_t>(v);
            if (auto it = m_pieces.find(key); it != m_pieces.end()) return &it->second;
            // Into the top left of one image kept for them, by one painter kept on it.
            constexpr int room = 2;
            const int w = columns + 2 * room, h = end - row + 2 * room;
            if (m_scratch.width() < w || m_scratch.height() < h) {
                if (m_painter.isActive()) m_painter.end();
                m_scratch = QImage(std::max(w, 72), std::max(h, m_scratch.height()), QImage::Format_ARGB32_Premultiplied);
            }
            const WritableRows scratch(m_scratch);
            for (int line = 0; line < h; ++line) std::memset(scratch[line], 0, std::size_t(w) * 4);
            if (!m_painter.isActive()) {
                m_painter.begin(&m_scratch);
                m_painter.setRenderHint(QPainter::Antialiasing, true);
            }
            m_painter.setWorldTransform(QTransform(sx, 0, 0, sy, room + across - box.minX() * sx, room + first + y));
            m_painter.fillPath(filledPath(path), qbrush(colour));
            ++QPainterCanvas::counts().pathsRasterized;
            QImage cut(columns, rows, QImage::Format_ARGB32_Premultiplied);
            const WritableRows cutRows(cut);
            for (int line = 0; line < rows; ++line)
                std::memcpy(cutRows[line], m_scratch.constScanLine(room + first + line) + room * 4, std::size_t(columns) * 4);
            m_bytes += std::size_t(cut.sizeInBytes()) + sizeof(Key) + 64;
            return &m_pieces.emplace(key, std::move(cut)).first->second;
        };
        const QImage* head = piece('t', capEnd - row, fromTop, 0, fromTop - box.minY() * sy);
        const QImage* middle = bottomStart > capEnd ? piece('m', 1, 0, capEnd - row, fromTop - (capEnd - row) - box.minY() * sy) : nullptr;
        const QImage* foot = piece('b', end - bottomStart, fromBottom, bottomStart - row, fromBottom - box.maxY() * sy);
        const int rows = end - row;
        // Row y of the capsule: its head's rows, its middle's one repeated, then its foot's.
        const int middleEnd = head->height() + std::max(0, bottomStart - capEnd);
        const auto rowAt = [&](int y) {
            const QImage& from = y < head->height() ? *head : y < middleEnd ? *middle : *foot;
            const int line = y < head->height() ? y : y < middleEnd ? 0 : y - middleEnd;
            return reinterpret_cast<const std::uint32_t*>(from.constBits() + std::ptrdiff_t(line) * from.bytesPerLine());
        };
        const QTransform kept = t;
        p.setWorldTransform(QTransform());
        const QRect placed(column, row, columns, rows);
        QPaintDevice* device = p.device();
        if (device->devType() != QInternal::Image || !overWithin(p, *static_cast<QImage*>(device), placed, rowAt)) {
            if (m_whole.width() < columns || m_whole.height() < rows) m_whole = QImage(64, std::max(rows, m_whole.height()), QImage::Format_ARGB32_Premultiplied);
            const WritableRows whole(m_whole);
            for (int y = 0; y < rows; ++y) std::memcpy(whole[y], rowAt(y), std::size_t(columns) * 4);
            p.drawImage(placed.topLeft(), m_whole, QRect(0, 0, columns, rows));
        }
        p.setWorldTransform(kept);
        ++QPainterCanvas::counts().capsulesFromPieces;
        return true;
    }

private:
    using Key = std::array<std::int64_t, 12>;
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            std::uint64_t h = 0x9E3779B97F4A7C15ull;
            for (std::int64_t v : k) h = (h ^ std::uint64_t(v)) * 0xFF51AFD7ED558CCDull, h ^= h >> 29;
            return std::size_t(h);
        }
    };
    // A bar's few dozen pieces take a few kilobytes; pieces of shapes that change width as they move go all at once.
    static constexpr std::size_t maxBytes = 1u << 20;
    std::unordered_map<Key, QImage, KeyHash> m_pieces;
    std::size_t m_bytes { 0 };
    QImage m_whole;  // the capsule put together, row by row
    QImage m_scratch;
    QPainter m_painter;
};

// Fills an upright capsule from its pieces; false where it is not one, or not drawn so.
bool fillCapsule(QPainter& p, const Path& path, const Rect& box, const Paint& paint, bool antialias) {
    if (!antialias || !stampable(p, paint)) return false;
    const std::optional<double> pull = uprightCapsulePull(path, box);
    if (!pull) return false;
    thread_local CapsulePieces pieces;
    return pieces.fill(p, path, box, std::get<Color>(paint), *pull);
}

QGradientStops qstops(const std::vector<GradientStop>& stops) {
    QGradientStops out;
    for (const auto& s : stops) out.push_back({ std::clamp(s.location, 0.0, 1.0), qcolor(s.color) });
    return out;
}

QBrush qbrush(const Paint& paint) {
    if (const auto* c = std::get_if<Color>(&paint)) return QBrush(qcolor(*c));
    if (const auto* g = std::get_if<LinearGradientPaint>(&paint)) {
        QLinearGradient q(g->start.x, g->start.y, g->end.x, g->end.y);
        q.setStops(qstops(g->stops));
        q.setSpread(QGradient::PadSpread);
        return QBrush(q);
    }
    const auto& g = std::get<RadialGradientPaint>(paint);
    QRadialGradient q(QPointF(g.center.x, g.center.y), std::max(g.endRadius, 0.0), QPointF(g.center.x, g.center.y),
                      std::max(g.startRadius, 0.0));
    q.setStops(qstops(g.stops));
    q.setSpread(QGradient::PadSpread);
    return QBrush(q);
}

QPainter::CompositionMode qmode(BlendMode m) {
    switch (m) {
    case BlendMode::normal: return QPainter::CompositionMode_SourceOver;
    case BlendMode::multiply: return QPainter::CompositionMode_Multiply;
    case BlendMode::screen: return QPainter::CompositionMode_Screen;
    case BlendMode::overlay: return QPainter::CompositionMode_Overlay;
    case BlendMode::darken: return QPainter::CompositionMode_Darken;
    case BlendMode::lighten: return QPainter::CompositionMode_Lighten;
    case BlendMode::colorDodge: return QPainter::CompositionMode_ColorDodge;
    case BlendMode::colorBurn: return QPainter::CompositionMode_ColorBurn;
    case BlendMode::softLight: return QPainter::CompositionMode_SoftLight;
    case BlendMode::hardLight: return QPainter::CompositionMode_HardLight;
    case BlendMode::difference: return QPainter::CompositionMode_Difference;
    case BlendMode::exclusion: return QPainter::CompositionMode_Exclusion;
    case BlendMode::plusLighter: return QPainter::CompositionMode_Plus;
    case BlendMode::plusDarker: return QPainter::CompositionMode_Darken;  // Qt has no plus-darker
    case BlendMode::sourceAtop: return QPainter::CompositionMode_SourceAtop;
    case BlendMode::destinationOver: return QPainter::CompositionMode_DestinationOver;
    case BlendMode::destinationOut: return QPainter::CompositionMode_DestinationOut;
    }
    return QPainter::CompositionMode_SourceOver;
}

void brighten(QImage& image, const QRect& area, double amount) {
    if (amount == 0) return;
    const QRect r = area.intersected(image.rect());
    const WritableRows rows(image);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* row = rows.pixels(y);
        for (int x = r.left(); x <= r.right(); ++x) {
            const std::uint32_t p = row[x];
            const int a = int(p >> 24);
            if (a == 0) continue;
            const int delta = int(std::lround(amount * a));
            auto ch = [&](int shift) { return std::uint32_t(std::clamp(int((p >> shift) & 0xFF) + delta, 0, a)) << shift; };
            row[x] = (std::uint32_t(a) << 24) | ch(16) | ch(8) | ch(0);
        }
    }
}

// Each channel of `x` times `a` / 255, rounded as the painter rounds it when it blends.
inline std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xFF00FF) * a;
    t = ((t + ((t >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
    x = ((x >> 8) & 0xFF00FF) * a;
    x = (x + ((x >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
    return x | t;
}

// `x` weighted by `a` and `y` by `b` (which add to 255), each channel rounded as the painter rounds it.
inline std::uint32_t interpolate(std::uint32_t x, std::uint32_t a, std::uint32_t y, std::uint32_t b) {
    std::uint32_t t = (x & 0xFF00FF) * a + (y & 0xFF00FF) * b;
    t = ((t + ((t >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
    x = ((x >> 8) & 0xFF00FF) * a + ((y >> 8) & 0xFF00FF) * b;
    x = (x + ((x >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
    return x | t;
}

// Scales `image`'s pixels in `area` by the alpha of `mask`'s at the same place: the painter's destination-in,
// without its cost for each row.
void applyMask(QImage& image, const QImage& mask, const QRect& area) {
    const QRect r = area & image.rect() & mask.rect();
    const WritableRows rows(image);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* d = rows.pixels(y) + r.left();
        const auto* m = reinterpret_cast<const std::uint32_t*>(mask.constScanLine(y)) + r.left();
        for (int x = 0; x < r.width(); ++x) d[x] = byteMul(d[x], m[x] >> 24);
    }
}

// inkBounds, or all of `from` for an image too large to read through in a frame or of another format.
QRect inkedWithin(const QImage& image, QRect from) {
    from &= image.rect();
    if ((image.depth() != 32 && image.format() != QImage::Format_Alpha8) || qint64(from.width()) * from.height() > (qint64(1) << 14)) return from;
    return inkBounds(image, from);
}

// Whether `source`'s `from` pixels, which stand at `area`, are opaque over all of `over` (in the same coordinates).
bool opaqueOver(const QImage& source, const QRect& from, const QRect& area, const QRect& over) {
    if (over.isEmpty() || !area.contains(over) || source.format() != QImage::Format_ARGB32_Premultiplied) return false;
    const QPoint shift = from.topLeft() - area.topLeft();
    for (int y = over.top(); y <= over.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y + shift.y())) + shift.x();
        for (int x = over.left(); x <= over.right(); ++x)
            if (qAlpha(row[x]) != 255) return false;
    }
    return true;
}

// What casts a shadow in one colour: its premultiplied tint at each alpha, a look-up where a pixel was two products.
class ShadowTint {
public:
    explicit ShadowTint(const QColor& color) : m_tint(qPremultiply(color.rgba64()).toArgb32()) {
        for (std::uint32_t a = 0; a < 256; ++a) m_tinted[a] = byteMul(m_tint, a);
    }
    // Whether the tint is black at some alpha, whose pixels hold nothing but alpha.
    bool black() const { return (m_tint & 0xFFFFFF) == 0; }
    // `count` pixels of `d` tinted by the alpha of those of `s`: pixels, or alpha bytes.
    template <class Pixel> void cast(std::uint32_t* d, const Pixel* s, int count) const {
        int x = 0;
#if defined(__SSE2__)
        if (black()) {
            const __m128i zero = _mm_setzero_si128();
            for (; x + 8 <= count; x += 8) {
                const __m128i t = _mm_slli_epi16(shaded(s + x), 8);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_unpacklo_epi16(zero, t));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x + 4), _mm_unpackhi_epi16(zero, t));
            }
        }
#endif
        for (; x < count; ++x) d[x] = m_tinted[alphaOf(s[x])];
    }
    // The alpha bytes of what `cast` gives for alpha bytes.
    void castAlpha(std::uint8_t* d, const std::uint8_t* s, int count) const {
        int x = 0;
#if defined(__SSE2__)
        for (; x + 16 <= count; x += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(shaded(s + x), shaded(s + x + 8)));
#endif
        for (; x < count; ++x) d[x] = std::uint8_t(m_tinted[s[x]] >> 24);
    }
    // The alpha bytes of what `cast` gives.
    void castAlpha(std::uint8_t* d, const std::uint32_t* s, int count) const {
        int x = 0;
#if defined(__SSE2__)
        for (; x + 16 <= count; x += 16) _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(shaded(s + x), shaded(s + x + 8)));
#endif
        for (; x < count; ++x) d[x] = std::uint8_t(m_tinted[s[x] >> 24] >> 24);
    }

private:
    static std::uint32_t alphaOf(std::uint32_t pixel) { return pixel >> 24; }
    static std::uint32_t alphaOf(std::uint8_t alpha) { return alpha; }
#if defined(__SSE2__)
    // The tint's alpha times eight pixels' alpha, rounded as byteMul rounds it, in sixteen-bit lanes, which hold each
    // product with room to round.
    __m128i shaded(const std::uint32_t* s) const {
        __m128i t = _mm_packs_epi32(_mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), 24),
                                    _mm_srli_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4)), 24));
        return shadedLanes(t);
    }
    __m128i shaded(const std::uint8_t* s) const {
        return shadedLanes(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), _mm_setzero_si128()));
    }
    // The tint's alpha times eight alphas in sixteen-bit lanes.
    __m128i shadedLanes(__m128i t) const {
        t = _mm_mullo_epi16(t, _mm_set1_epi16(short(m_tint >> 24)));
        return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), _mm_set1_epi16(0x80)), 8);
    }
#endif
    std::uint32_t m_tint;
    std::array<std::uint32_t, 256> m_tinted;
};

// A clear image of `size` with `color` where `source`'s `from` pixels, placed at `at`, have alpha, scaled by it (the
// painter's copy of them followed by a source-in fill of the color, byte for byte): each pixel written once.
QImage castShadowImage(QSize size, QPoint at, const QImage& source, const QRect& from, const QColor& color) {
    QImage shadow(size, QImage::Format_ARGB32_Premultiplied);
    const QRect r = QRect(at, from.size()) & shadow.rect();
    const ShadowTint tint(color);
    const WritableRows rows(shadow);
    const std::size_t w = std::size_t(size.width());
    for (int y = 0; y < size.height(); ++y) {
        std::uint32_t* d = rows.pixels(y);
        if (r.isEmpty() || y < r.top() || y > r.bottom()) {
            std::memset(d, 0, w * 4);
            continue;
        }
        const auto* s = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y - at.y() + from.top())) - at.x() + from.left();
        std::memset(d, 0, std::size_t(r.left()) * 4);
        tint.cast(d + r.left(), s + r.left(), r.width());
        std::memset(d + r.right() + 1, 0, (w - std::size_t(r.right()) - 1) * 4);
    }
    return shadow;
}

// Where pixels placed at `placed` of `target` land within `painter`'s clip, pixel for pixel; none for another
// format, a transform, or a clip other than one rectangle.
std::optional<QRect> landingWithin(const QPainter& painter, const QImage& target, const QRect& placed) {
    if (target.format() != QImage::Format_ARGB32_Premultiplied || painter.worldTransform().type() != QTransform::TxNone) return std::nullopt;
    QRect r = placed & target.rect();
    if (painter.hasClipping()) {
        const QRegion clip = painter.clipRegion();
        if (clip.rectCount() > 1) return std::nullopt;
        r &= clip.boundingRect();
    }
    return r;
}

std::optional<QRect> landingWithin(const QPainter& painter, const QImage& target, const QImage& source, const QRect& from, QPoint at) {
    if (source.format() != QImage::Format_ARGB32_Premultiplied || !source.rect().contains(from)) return std::nullopt;
    return landingWithin(painter, target, QRect(at, from.size()));
}

// A painter's opacity in 256ths, cut down, then as the weight of a span it covers whole.
std::uint32_t spanWeight(double opacity) {
    return (255 * std::uint32_t(std::clamp(opacity, 0.0, 1.0) * 256)) >> 8;
}

// `source`'s `from` pixels drawn at `at` of `target` within `painter`'s clip, copied (source mode at full
// opacity) or added (plus, at the painter's opacity), by rows as the painter computes them: its own spans go
// over its threads. False, with nothing done, for a clip other than one rectangle.
bool blendWithin(const QPainter& painter, QImage& target, const QImage& source, const QRect& from, QPoint at, bool copy) {
    if (copy && painter.opacity() != 1) return false;
    const std::optional<QRect> landing = landingWithin(painter, target, source, from, at);
    if (!landing) return false;
    const QRect r = *landing;
    const QPoint shift = from.topLeft() - at;
    const std::uint32_t weight = spanWeight(painter.opacity());
    const WritableRows rows(target);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        auto* d = rows.pixels(y) + r.left();
        const auto* s = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y + shift.y())) + r.left() + shift.x();
        if (copy) {
            std::memcpy(d, s, std::size_t(r.width()) * 4);
            continue;
        }
        int x = 0;
#if defined(__SSE2__)
        // Four pixels at a time, in the same arithmetic: sixteen-bit lanes hold each product with room to round.
        const __m128i a = _mm_set1_epi16(short(weight)), b = _mm_set1_epi16(short(255 - weight));
        const __m128i half = _mm_set1_epi16(0x80), low = _mm_set1_epi16(0xFF);
        const auto mix = [&](__m128i over, __m128i under) {
            __m128i t = _mm_add_epi16(_mm_mullo_epi16(over, a), _mm_mullo_epi16(under, b));
            return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
        };
        for (; x + 4 <= r.width(); x += 4) {
            const __m128i was = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
            const __m128i sum = _mm_adds_epu8(was, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x)));
            const __m128i out = weight == 255 ? sum
                                              : _mm_or_si128(mix(_mm_and_si128(sum, low), _mm_and_si128(was, low)),
                                                             _mm_slli_epi16(mix(_mm_srli_epi16(sum, 8), _mm_srli_epi16(was, 8)), 8));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), out);
        }
#endif
        for (; x < r.width(); ++x) {
            const std::uint32_t was = d[x];
            std::uint32_t sum = 0;
            for (int shift8 = 0; shift8 < 32; shift8 += 8)
                sum |= std::min<std::uint32_t>(((was >> shift8) & 0xFF) + ((s[x] >> shift8) & 0xFF), 0xFF) << shift8;
            d[x] = weight == 255 ? sum : interpolate(sum, weight, was, 255 - weight);
        }
    }
    return true;
}

// One pixel of a fade between two kept layers: their images weighted `b` of 255 towards the second, the same of
// their shadows, and the image over the shadow; then over `under` at `opacity` (of 255), or added to it. Where
// the images hold their shadows already, both shadows are clear.
inline std::uint32_t fadePixel(std::uint32_t i0, std::uint32_t i1, std::uint32_t s0, std::uint32_t s1, std::uint32_t b, std::uint32_t opacity,
                               std::uint32_t under, bool plus) {
    const std::uint32_t image = interpolate(i0, 255 - b, i1, b);
    std::uint32_t c = image + byteMul(interpolate(s0, 255 - b, s1, b), 255 - (image >> 24));
    if (opacity != 255) c = byteMul(c, opacity);
    if (!plus) return c + byteMul(under, 255 - (c >> 24));
    std::uint32_t sum = 0;
    for (int shift = 0; shift < 32; shift += 8) sum |= std::min<std::uint32_t>(((under >> shift) & 0xFF) + ((c >> shift) & 0xFF), 0xFF) << shift;
    return sum;
}

#if defined(__x86_64__)
// Eight pixels at a time where the processor has the wider registers: the arithmetic of fadeSpan's, lane for lane
// (each half of a register unpacks and packs on its own).
#define WIDE __attribute__((target("avx2"))) inline
WIDE __m256i wideDiv255(__m256i t) {
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(t, _mm256_srli_epi16(t, 8)), _mm256_set1_epi16(0x80)), 8);
}
WIDE __m256i wideOver(__m256i top, __m256i bottom) {
    const __m256i alphas = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(top, 0xFF), 0xFF);
    return _mm256_add_epi16(top, wideDiv255(_mm256_mullo_epi16(bottom, _mm256_sub_epi16(_mm256_set1_epi16(0xFF), alphas))));
}
// What a span's pixels take, as one loop's constants: the shadows, what lies under them, the opacity, both images
// where the other is clear, and weights at all (a span of the first end alone weighs it whole, to the same pixels).
enum WideSpanNeeds { wideShadowed = 1, wideBlank = 2, wideScaled = 4, wideBoth = 8, wideFirstOnly = 16 };
template <int needs>
WIDE __m256i widePixels(__m256i a0, __m256i a1, __m256i h0, __m256i h1, __m256i was, __m256i wa, __m256i wb, __m256i wo) {
    const auto weighed = [&](__m256i first, __m256i second) __attribute__((target("avx2"))) {
        if constexpr (needs & wideFirstOnly) return first;
        else return wideDiv255(_mm256_add_epi16(_mm256_mullo_epi16(first, wa), _mm256_mullo_epi16(second, wb)));
    };
    __m256i c = weighed(a0, a1);
    if constexpr (needs & wideShadowed) c = wideOver(c, weighed(h0, h1));
    if constexpr (needs & wideScaled) c = wideDiv255(_mm256_mullo_epi16(c, wo));
    if constexpr (needs & wideBlank) return c;
    else return wideOver(c, was);
}
WIDE __m256i wideLoad(const std::uint32_t* p, int x) { return p ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x)) : _mm256_setzero_si256(); }
// Returns how many of `count` pixels it did.
template <int needs>
__attribute__((target("avx2"))) int fadeSpanWideOf(std::uint32_t* d, int count, const std::uint32_t* i0, const std::uint32_t* i1, const std::uint32_t* s0,
                                                   const std::uint32_t* s1, std::uint32_t b, std::uint32_t opacity) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i wb = _mm256_set1_epi16(short(b)), wa = _mm256_set1_epi16(short(255 - b)), wo = _mm256_set1_epi16(short(opacity));
    const auto load = [&](const std::uint32_t* p, int x) __attribute__((target("avx2"))) {
        return needs & wideBoth ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x)) : wideLoad(p, x);
    };
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i a0 = load(i0, x), a1 = needs & wideFirstOnly ? zero : load(i1, x);
        const __m256i h0 = needs & wideShadowed ? wideLoad(s0, x) : zero;
        const __m256i h1 = needs & wideShadowed && !(needs & wideFirstOnly) ? wideLoad(s1, x) : zero;
        const __m256i was = needs & wideBlank ? zero : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
        const __m256i lo = widePixels<needs>(_mm256_unpacklo_epi8(a0, zero), _mm256_unpacklo_epi8(a1, zero), _mm256_unpacklo_epi8(h0, zero),
                                             _mm256_unpacklo_epi8(h1, zero), _mm256_unpacklo_epi8(was, zero), wa, wb, wo);
        const __m256i hi = widePixels<needs>(_mm256_unpackhi_epi8(a0, zero), _mm256_unpackhi_epi8(a1, zero), _mm256_unpackhi_epi8(h0, zero),
                                             _mm256_unpackhi_epi8(h1, zero), _mm256_unpackhi_epi8(was, zero), wa, wb, wo);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_packus_epi16(lo, hi));
    }
    return x;
}
#undef WIDE
using WideSpan = int (*)(std::uint32_t*, int, const std::uint32_t*, const std::uint32_t*, const std::uint32_t*, const std::uint32_t*, std::uint32_t, std::uint32_t);
template <int... needs> constexpr std::array<WideSpan, sizeof...(needs)> wideSpans(std::integer_sequence<int, needs...>) { return { &fadeSpanWideOf<needs>... }; }
int fadeSpanWide(std::uint32_t* d, int count, const std::uint32_t* i0, const std::uint32_t* i1, const std::uint32_t* s0, const std::uint32_t* s1,
                 std::uint32_t b, std::uint32_t opacity, bool blank) {
    static constexpr auto spans = wideSpans(std::make_integer_sequence<int, 32>());
    const int needs = (s0 || s1 ? wideShadowed : 0) | (blank ? wideBlank : 0) | (opacity != 255 ? wideScaled : 0) | (i0 && i1 ? wideBoth : 0)
                    | (b == 0 ? wideFirstOnly : 0);
    return spans[std::size_t(needs)](d, count, i0, i1, s0, s1, b, opacity);
}

bool hasWideRegisters() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Eight pixels of `over` at a time over those of `under` into `d`, as fadeSpan blends a fade's end over its shadow;
// eight opaque ones are copied, and under eight clear ones what is under them. Returns how many of `count` pixels it did.
// Either side may be pixels, or the alpha bytes of a black shadow kept as alpha alone.
__attribute__((target("avx2"))) inline __m256i wideRow(const std::uint32_t* row, int x) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x)); }
__attribute__((target("avx2"))) inline __m256i wideRow(const std::uint8_t* alpha, int x) {
    return _mm256_slli_epi32(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(alpha + x))), 24);
}
template <class Over, class Under> __attribute__((target("avx2"))) int overSpanWide(std::uint32_t* d, const Over* over, const Under* under, int count) {
    const __m256i zero = _mm256_setzero_si256(), opaque = _mm256_set1_epi32(int(0xFF000000u));
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i o = wideRow(over, x);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(o, opaque), opaque)) == -1) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), o);
            continue;
        }
        const __m256i u = wideRow(under, x);
        if (_mm256_testz_si256(o, o)) {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), u);
            continue;
        }
        const __m256i lo = wideOver(_mm256_unpacklo_epi8(o, zero), _mm256_unpacklo_epi8(u, zero));
        const __m256i hi = wideOver(_mm256_unpackhi_epi8(o, zero), _mm256_unpackhi_epi8(u, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), _mm256_packus_epi16(lo, hi));
    }
    return x;
}

__attribute__((target("avx2"))) int blackFromAlphaWide(std::uint32_t* d, const std::uint8_t* s, int count) {
    int x = 0;
    for (; x + 8 <= count; x += 8) _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), wideRow(s, x));
    return x;
}
#endif

// `count` pixels of `d` black at the alpha bytes `s`: a black shadow kept as alpha alone, as the pixels it stands for.
void blackFromAlpha(std::uint32_t* d, const std::uint8_t* s, int count) {
    int x = 0;
#if defined(__x86_64__)
    if (hasWideRegisters()) x = blackFromAlphaWide(d, s, count);
#endif
#if defined(__SSE2__)
    // Sixteen at a time: each byte unpacked under three clear ones.
    const __m128i zero = _mm_setzero_si128();
    for (; x + 16 <= count; x += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
        const __m128i lo = _mm_unpacklo_epi8(zero, v), hi = _mm_unpackhi_epi8(zero, v);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_unpacklo_epi16(zero, lo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x + 4), _mm_unpackhi_epi16(zero, lo));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x + 8), _mm_unpacklo_epi16(zero, hi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x + 12), _mm_unpackhi_epi16(zero, hi));
    }
#endif
    for (; x < count; ++x) d[x] = std::uint32_t(s[x]) << 24;
}

// `count` pixels of a fade into `d`, from the rows of the two images and the two shadows (null where one does not
// reach): see fadePixel. Over blank pixels (`blank`), what is there is not read.
void fadeSpan(std::uint32_t* d, int count, const std::uint32_t* i0, const std::uint32_t* i1, const std::uint32_t* s0, const std::uint32_t* s1,
              std::uint32_t b, std::uint32_t opacity, bool blank, bool plus) {
    int x = 0;
#if defined(__x86_64__)
    // One image over its shadow alone (a layer composed over blank pixels) needs no weights.
    const bool overOnly = i0 && s0 && !i1 && !s1 && b == 0 && opacity == 255 && blank && !plus;
    if (overOnly && hasWideRegisters()) x = overSpanWide(d, i0, s0, count);
    else if (!plus && hasWideRegisters()) x = fadeSpanWide(d, count, i0, i1, s0, s1, b, opacity, blank);
#endif
#if defined(__SSE2__)
    if (!plus) {
        // Two pixels in each half, a channel in each sixteen-bit lane, in the same arithmetic as fadePixel.
        const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(0x80), full = _mm_set1_epi16(0xFF);
        const __m128i wb = _mm_set1_epi16(short(b)), wa = _mm_set1_epi16(short(255 - b)), wo = _mm_set1_epi16(short(opacity));
        const bool shadowed = s0 || s1;
        const auto load = [&](const std::uint32_t* p) { return p ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x)) : zero; };
        const auto div255 = [&](__m128i t) { return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8); };
        const auto alphas = [](__m128i v) { return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF); };
        const auto over = [&](__m128i top, __m128i bottom) { return _mm_add_epi16(top, div255(_mm_mullo_epi16(bottom, _mm_sub_epi16(full, alphas(top))))); };
        const auto pixels = [&](__m128i a0, __m128i a1, __m128i h0, __m128i h1, __m128i was) {
            __m128i c = div255(_mm_add_epi16(_mm_mullo_epi16(a0, wa), _mm_mullo_epi16(a1, wb)));
            if (shadowed) c = over(c, div255(_mm_add_epi16(_mm_mullo_epi16(h0, wa), _mm_mullo_epi16(h1, wb))));
            if (opacity != 255) c = div255(_mm_mullo_epi16(c, wo));
            return blank ? c : over(c, was);
        };
        for (; x + 4 <= count; x += 4) {
            const __m128i a0 = load(i0), a1 = load(i1), h0 = load(s0), h1 = load(s1);
            const __m128i was = blank ? zero : _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + x));
            const __m128i lo = pixels(_mm_unpacklo_epi8(a0, zero), _mm_unpacklo_epi8(a1, zero), _mm_unpacklo_epi8(h0, zero), _mm_unpacklo_epi8(h1, zero),
                                      _mm_unpacklo_epi8(was, zero));
            const __m128i hi = pixels(_mm_unpackhi_epi8(a0, zero), _mm_unpackhi_epi8(a1, zero), _mm_unpackhi_epi8(h0, zero), _mm_unpackhi_epi8(h1, zero),
                                      _mm_unpackhi_epi8(was, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(lo, hi));
        }
    }
#endif
    for (; x < count; ++x)
        d[x] = fadePixel(i0 ? i0[x] : 0, i1 ? i1[x] : 0, s0 ? s0[x] : 0, s1 ? s1[x] : 0, b, opacity, blank ? 0 : d[x], plus);
}

// `count` pixels of `d` with the black pixels the alpha bytes `alpha` stand for blended over them, in source-over
// mode at full opacity.
void blackOverSpan(std::uint32_t* d, const std::uint8_t* alpha, int count) {
    int x = 0;
#if defined(__x86_64__)
    if (hasWideRegisters()) x = overSpanWide(d, alpha, d, count);
#endif
    // The rest, a few pixels at a time, as fadeSpan blends an image over what is there.
    for (int n = 0; x < count; x += n) {
        std::uint32_t h[64];
        n = std::min(count - x, 64);
        blackFromAlpha(h, alpha + x, n);
        fadeSpan(d + x, n, h, nullptr, nullptr, nullptr, 0, 255, false, false);
    }
}

// A shadow kept as alpha alone drawn into `target` in source or source-over mode at full opacity, as the
// painter draws the black pixels it stands for, a row written out at a time. False, with nothing done, for another
// case (see landingWithin).
bool drawAlphaShadow(const QPainter& painter, QImage* target, const QImage& shadow, QPointF at) {
    const QPainter::CompositionMode mode = painter.compositionMode();
    if (!target || shadow.format() != QImage::Format_Alpha8 || painter.opacity() != 1
        || (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source))
        return false;
    // The painter places an image at the nearest whole pixel.
    const QPoint origin(qRound(at.x()), qRound(at.y()));
    const std::optional<QRect> landing = landingWithin(painter, *target, QRect(origin, shadow.size()));
    if (!landing) return false;
    const int w = landing->width();
    const WritableRows rows(*target);
    for (int y = landing->top(); y <= landing->bottom(); ++y) {
        const std::uint8_t* alpha = shadow.constScanLine(y - origin.y()) + landing->left() - origin.x();
        std::uint32_t* d = rows.pixels(y) + landing->left();
        if (mode == QPainter::CompositionMode_Source) {
            blackFromAlpha(d, alpha, w);
            continue;
        }
        blackOverSpan(d, alpha, w);
    }
    return true;
}

#if defined(__x86_64__)
// Eight pixels of an image's row at a time stretched across, as stretchImage's rows: each sample's two pixels read
// at once from `pair`, side by side, and weighed by `weights` (eight 256ths a sample, four channels of each pixel).
// The processor's gathers cost more than these loads. Returns how many of `count` it did.
__attribute__((target("avx2"))) int stretchAcrossWide(std::uint32_t* out, const std::uint32_t* row, const int* pair, const std::uint16_t* weights,
                                                      int count) {
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    // Samples i and i + 1, one to a half, a channel to sixteen bits, weighed.
    const auto weighed = [&](int i) __attribute__((target("avx2"))) {
        std::uint64_t first, second;
        std::memcpy(&first, row + pair[i], 8);
        std::memcpy(&second, row + pair[i + 1], 8);
        const __m256i v = _mm256_cvtepu8_epi16(_mm_set_epi64x(std::int64_t(second), std::int64_t(first)));
        return _mm256_mullo_epi16(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + std::ptrdiff_t(i) * 8)));
    };
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        const __m256i r0 = weighed(x), r1 = weighed(x + 2), r2 = weighed(x + 4), r3 = weighed(x + 6);
        // Samples x, x + 2 in the first half and x + 1, x + 3 in the second; then the next four alike.
        const __m256i s0 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(r0, r1), _mm256_unpackhi_epi64(r0, r1)), 8);
        const __m256i s1 = _mm256_srli_epi16(_mm256_add_epi16(_mm256_unpacklo_epi64(r2, r3), _mm256_unpackhi_epi64(r2, r3)), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_permutevar8x32_epi32(_mm256_packus_epi16(s0, s1), order));
    }
    return x;
}

// Eight samples of a row of alpha bytes stretched across, from sixteen bytes of it read at `base`: the byte each
// sample weighs first at `index[j]` and the one beside it at `index[8 + j]`. Those that reach further than sixteen
// bytes, or past the row's end, do not fit.
struct AlphaSamples {
    int base { 0 };
    bool fits { false };
    std::array<std::uint8_t, 16> index {};
};

// stretchAcrossWide for alpha bytes from sample `x` (a multiple of eight) on, eight samples a step, each weighed
// `first[i]` 256ths on the byte it weighs first; up to the first eight that do not fit. Returns where it stopped.
__attribute__((target("avx2"))) int stretchAlphaAcrossWide(std::uint8_t* out, const std::uint8_t* row, const AlphaSamples* samples,
                                                           const std::uint16_t* first, int x, int count) {
    const __m128i zero = _mm_setzero_si128(), whole = _mm_set1_epi16(256);
    for (; x + 8 <= count && samples[x / 8].fits; x += 8) {
        const AlphaSamples& e = samples[x / 8];
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + e.base));
        const __m128i b = _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(e.index.data())));
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + x));
        const __m128i r = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), a), _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), _mm_sub_epi16(whole, a))), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(r, r));
    }
    return x;
}

// Thirty-two bytes at a time of betweenRows. Returns how many of `count` it did.
__attribute__((target("avx2"))) int betweenRowsWide(std::uint8_t* out, const std::uint8_t* top, const std::uint8_t* bottom, int count, int weight) {
    const __m256i zero = _mm256_setzero_si256(), wb = _mm256_set1_epi16(short(weight)), wt = _mm256_set1_epi16(short(256 - weight));
    int x = 0;
    for (; x + 32 <= count; x += 32) {
        const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + x)), b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + x));
        const auto weighed = [&](__m256i top8, __m256i bottom8) __attribute__((target("avx2"))) {
            return _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(top8, wt), _mm256_mullo_epi16(bottom8, wb)), 8);
        };
        const __m256i lo = weighed(_mm256_unpacklo_epi8(t, zero), _mm256_unpacklo_epi8(b, zero));
        const __m256i hi = weighed(_mm256_unpackhi_epi8(t, zero), _mm256_unpackhi_epi8(b, zero));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), _mm256_packus_epi16(lo, hi));
    }
    return x;
}
#endif

// Each of `count` bytes between two rows' by `weight` 256ths toward `bottom`, truncated as the painter's smooth
// transform weighs them.
void betweenRows(std::uint8_t* out, const std::uint8_t* top, const std::uint8_t* bottom, int count, int weight) {
    int x = 0;
#if defined(__x86_64__)
    if (hasWideRegisters()) x = betweenRowsWide(out, top, bottom, count, weight);
#endif
    for (const int over = 256 - weight; x < count; ++x) out[x] = std::uint8_t((top[x] * over + bottom[x] * weight) >> 8);
}

// `image`'s `from` pixels stretched over `area` of `target` (a shadow drawn at another size than it was cast, a kept
// layer scaled) in source or source-over mode, sampled between four of them by 256ths as the painter's smooth
// transform samples them, and covering the area's edge pixels in part as its fill does. A shadow's rows are each
// stretched across once and the area's rows weighed between two of those (the painter goes down first, so levels
// may differ by one); given the painter's `inverse` of its placing, as for a layer, each row of the area is weighed
// down first and sampled where the painter samples it, at its opacity, as it draws. Then it is blended a row at a
// time: the painter fills a path with a transformed texture for it, at about twice the work a pixel, the more as a
// shadow is cast at half size and drawn twice as large. One kept as alpha alone is read so. The pixels resampled are
// added to `resampled`. False, with nothing done, for another case (see landingWithin).
bool stretchImage(const QPainter& painter, QImage* target, const QImage& image, const QRect& from, const QRectF& area, long& resampled,
                  const QTransform* inverse = nullptr, const QRect& blank = {}) {
    const bool downFirst = inverse != nullptr;
    const QPainter::CompositionMode mode = painter.compositionMode();
    const bool alphaOnly = image.format() == QImage::Format_Alpha8;
    if (!target || (!alphaOnly && image.format() != QImage::Format_ARGB32_Premultiplied) || (alphaOnly && downFirst) || from.isEmpty()
        || !image.rect().contains(from)
        || !(area.width() > 0 && area.height() > 0)
        || !(std::abs(area.left()) < 1e6 && std::abs(area.top()) < 1e6 && area.width() < 1e6 && area.height() < 1e6)
        || image.width() >= 32768 || image.height() >= 32768 || !(from.width() < area.width() * 256 && from.height() < area.height() * 256)
        || (mode != QPainter::CompositionMode_SourceOver && mode != QPainter::CompositionMode_Source))
        return false;
    const std::optional<QRect> landing = landingWithin(painter, *target, area.toAlignedRect());
    if (!landing) return false;
    if (landing->isEmpty()) return true;
    const int w = landing->width(), left = landing->left(), bytes = alphaOnly ? 1 : 4;
    resampled += long(w) * landing->height();
    // The painter weighs an image drawn under a transform by its opacity cut down to 256ths.
    const int opacity = downFirst ? int(std::clamp(painter.opacity(), 0.0, 1.0) * 256) : qRound(painter.opacity() * 256);
    const bool source = mode == QPainter::CompositionMode_Source;
    // From the target's pixel centres to the image's, in 65536ths less a half, as the painter steps along a run.
    const double toX = inverse ? inverse->m11() : from.width() / area.width(), toY = inverse ? inverse->m22() : from.height() / area.height();
    const auto atX = [&](double x) { return inverse ? inverse->m11() * x + inverse->dx() : from.left() + (x - area.left()) * toX; };
    const auto atY = [&](double y) { return inverse ? inverse->m22() * y + inverse->dy() : from.top() + (y - area.top()) * toY; };
    const auto fixed = [](double v) { return int(v * 65536) - 32768; };
    const auto cover = [](double lo, double hi, double edge0, double edge1) { return std::clamp(std::min(hi, edge1) - std::max(lo, edge0), 0.0, 1.0); };
    thread_local std::vector<int> tables;
    thread_local std::vector<std::uint16_t> wideWeights;
    thread_local std::vector<std::uint8_t> scratch;
    tables.resize(std::size_t(w) * 5);
    scratch.resize(std::size_t(w) * 4 * 3);
    int* const x0 = tables.data();
    int* const x1 = x0 + w;
    int* const weight = x1 + w;
    int* const coverage = weight + w;
    int* const pair = coverage + w;
    std::uint8_t* const across[2] = { scratch.data(), scratch.data() + std::size_t(w) * 4 };
    std::uint8_t* const between = scratch.data() + std::size_t(w) * 8;
    // The painter begins a run again where a pixel's coverage changes: its steps count from each run's start.
    for (int i = 0, fx = 0; i < w; ++i, fx += int(toX * 65536)) {
        coverage[i] = int(cover(left + i, left + i + 1, area.left(), area.right()) * 255 + 0.5);
        if (i == 0 || coverage[i] != coverage[i - 1]) fx = fixed(atX(left + i + 0.5));
        x0[i] = std::clamp(fx >> 16, from.left(), from.right());
        x1[i] = std::clamp((fx >> 16) + 1, from.left(), from.right());
        weight[i] = (fx & 0xFFFF) >> 8;
    }
#if defined(__x86_64__)
    // Each sample as two pixels side by side within `from`, for stretchAcrossWide (or its alpha bytes'): one held at an
    // edge is weighed whole.
    const bool wide = from.width() > 1 && hasWideRegisters();
    thread_local std::vector<std::uint16_t> alphaWeights;
    thread_local std::vector<AlphaSamples> alphaSamples;
    if (wide) {
        if (alphaOnly) alphaWeights.resize(std::size_t(w));
        else wideWeights.resize(std::size_t(w) * 8);
        for (int i = 0; i < w; ++i) {
            int a = 256 - weight[i];
            pair[i] = x0[i];
            if (x1[i] == x0[i]) a = x0[i] < from.right() ? 256 : 0, pair[i] -= a == 0 ? 1 : 0;
            if (alphaOnly) {
                alphaWeights[std::size_t(i)] = std::uint16_t(a);
                continue;
            }
            std::fill_n(wideWeights.data() + std::ptrdiff_t(i) * 8, 4, std::uint16_t(a));
            std::fill_n(wideWeights.data() + std::ptrdiff_t(i) * 8 + 4, 4, std::uint16_t(256 - a));
        }
        if (alphaOnly) {
            alphaSamples.resize(std::size_t(w / 8));
            for (int c = 0; c < w / 8; ++c) {
                AlphaSamples& e = alphaSamples[std::size_t(c)];
                e.base = pair[c * 8];
                e.fits = pair[c * 8 + 7] + 1 - e.base < 16 && e.base + 16 <= image.bytesPerLine();
                for (int j = 0; j < 8 && e.fits; ++j) {
                    e.index[std::size_t(j)] = std::uint8_t(pair[c * 8 + j] - e.base);
                    e.index[std::size_t(j) + 8] = std::uint8_t(pair[c * 8 + j] + 1 - e.base);
                }
            }
        }
    }
#endif
    // A row of pixels, `s[x]` at column x, stretched across into `out`.
    const auto stretchRow = [&](const std::uint32_t* s, std::uint8_t* out) {
        auto* o = reinterpret_cast<std::uint32_t*>(out);
        int i = 0;
#if defined(__x86_64__)
        if (wide) i = stretchAcrossWide(o, s, pair, wideWeights.data(), w);
#endif
        for (; i < w; ++i) {
            const std::uint32_t p0 = s[x0[i]], p1 = s[x1[i]], b = std::uint32_t(weight[i]), a = 256 - b;
            o[i] = ((((p0 & 0xFF00FF) * a + (p1 & 0xFF00FF) * b) >> 8) & 0xFF00FF) | ((((p0 >> 8) & 0xFF00FF) * a + ((p1 >> 8) & 0xFF00FF) * b) & 0xFF00FF00);
        }
        return out;
    };
    // A row of the image stretched across, kept by the parity of its index: the two a row of the area reads.
    int held[2] = { -1, -1 };
    const auto stretched = [&](int y) {
        std::uint8_t* out = across[y & 1];
        if (held[y & 1] == y) return out;
        held[y & 1] = y;
        if (alphaOnly) {
            const std::uint8_t* s = image.constScanLine(y);
            for (int i = 0; i < w;) {
                int stop = w;
#if defined(__x86_64__)
                // Eight samples that do not fit, or the last few, one by one.
                if (wide) i = stretchAlphaAcrossWide(out, s, alphaSamples.data(), alphaWeights.data(), i, w), stop = std::min(w, i + 8);
#endif
                for (; i < stop; ++i) out[i] = std::uint8_t((s[x0[i]] * (256 - weight[i]) + s[x1[i]] * weight[i]) >> 8);
            }
            return out;
        }
        return stretchRow(reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)), out);
    };
    // Weighed down first, as the painter weighs them, a row of the area's samples between the columns they read.
    thread_local std::vector<std::uint32_t> down;
    const int c0 = std::max(from.left(), x0[0] - 1), c1 = std::min(from.right(), x1[w - 1] + 1);
    if (downFirst) down.resize(std::size_t(c1 - c0 + 1));
    const WritableRows rows(*target);
    for (int y = landing->top(); y <= landing->bottom(); ++y) {
        const int fy = fixed(atY(y + 0.5)), dy = (fy & 0xFFFF) >> 8;
        const int y0 = std::clamp(fy >> 16, from.top(), from.bottom()), y1 = std::clamp((fy >> 16) + 1, from.top(), from.bottom());
        const bool twoRows = dy != 0 && y1 != y0;
        const std::uint8_t* top = nullptr;
        const std::uint8_t* bottom = nullptr;
        if (downFirst && twoRows) {
            const auto column = [&](int row) { return image.constScanLine(row) + std::size_t(c0) * 4; };
            betweenRows(reinterpret_cast<std::uint8_t*>(down.data()), column(y0), column(y1), (c1 - c0 + 1) * 4, dy);
            top = stretchRow(down.data() - c0, between);
        } else {
            top = stretched(y0);
            bottom = twoRows ? stretched(y1) : nullptr;
        }
        std::uint32_t* d = rows.pixels(y) + left;
        const int rowCover = int(cover(y, y + 1, area.top(), area.bottom()) * 255 + 0.5);
        // A row of pixels covered whole in source mode is weighed straight into the target.
        if (source && !alphaOnly && rowCover == 255 && opacity == 256 && coverage[0] == 255 && coverage[w - 1] == 255) {
            if (bottom) betweenRows(reinterpret_cast<std::uint8_t*>(d), top, bottom, w * 4, dy);
            else std::memcpy(d, top, std::size_t(w) * 4);
            continue;
        }
        const std::uint8_t* row = top;
        if (bottom) betweenRows(between, top, bottom, w * bytes, dy), row = between;
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(row);
        const auto blend = [&](int i) {
            const std::uint32_t s = alphaOnly ? std::uint32_t(row[i]) << 24 : pixels[i];
            const std::uint32_t alpha = std::uint32_t(coverage[i] * rowCover / 255 * opacity) >> 8;
            if (source) {
                d[i] = alpha >= 255 ? s : interpolate(s, alpha, d[i], 255 - alpha);
                return;
            }
            const std::uint32_t over = alpha >= 255 ? s : byteMul(s, alpha);
            if (over >= 0xFF000000u) d[i] = over;
            else if (over) d[i] = over + byteMul(d[i], 255 - (over >> 24));
        };
        // The pixels of a row covered whole a span at a time; those the area covers in part one by one.
        int first = 0, end = 0;
        if (rowCover == 255 && (opacity == 256 || !(source || alphaOnly))) {
            first = coverage[0] < 255 ? 1 : 0;
            end = std::max(first, coverage[w - 1] < 255 ? w - 1 : w);
        }
        for (int i = 0; i < first; ++i) blend(i);
        if (source && alphaOnly) blackFromAlpha(d + first, row + first, end - first);
        else if (source) std::memcpy(d + first, pixels + first, std::size_t(end - first) * 4);
        else if (alphaOnly) blackOverSpan(d + first, row + first, end - first);
        else {
            // Over the pixels nothing was drawn on yet, a pixel over clear ones is itself: written, not blended.
            const std::uint32_t weight = std::uint32_t(255 * opacity) >> 8;
            int bl = end, br = end;
            if (y >= blank.top() && y <= blank.bottom()) {
                bl = std::clamp(blank.left() - left, first, end);
                br = std::clamp(blank.right() + 1 - left, bl, end);
            }
            fadeSpan(d + first, bl - first, pixels + first, nullptr, nullptr, nullptr, 0, weight, false, false);
            if (weight == 255) std::memcpy(d + bl, pixels + bl, std::size_t(br - bl) * 4);
            else fadeSpan(d + bl, br - bl, pixels + bl, nullptr, nullptr, nullptr, 0, weight, true, false);
            fadeSpan(d + br, end - br, pixels + br, nullptr, nullptr, nullptr, 0, weight, false, false);
        }
        for (int i = std::max(end, first); i < w; ++i) blend(i);
    }
    return true;
}

// `image`'s `from` pixels placed at `at` and drawn smoothly over `target` under `painter`'s transform, where that
// scales them along the axes alone (a kept layer put back in motion) and at most halves them across: resampled by
// stretchImage, as the painter samples them then. Further down it samples coarser. False, with nothing done, for
// another case.
bool stretchScaled(QPainter& painter, QImage* target, const QImage& image, const QRect& from, QPoint at, const QRect& blank = {}) {
    const QTransform t = painter.worldTransform();
    if (t.type() != QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0 || !painter.testRenderHint(QPainter::Antialiasing)
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    const QRectF area = t.mapRect(QRectF(QPointF(at), QSizeF(from.size())));
    if (!(from.width() <= area.width() * 2)) return false;
    QTransform placed = t;
    placed.translate(at.x(), at.y());
    placed.translate(-from.x(), -from.y());
    // The painter steps from its device pixels to the image's under the inverse of its placing moved on by 1/65536.
    const QTransform inverse = (QTransform::fromTranslate(1.0 / 65536, 1.0 / 65536) * placed).inverted();
    painter.resetTransform();
    const bool done = stretchImage(painter, target, image, from, area, QPainterCanvas::counts().layerPixelsResampled, &inverse, blank);
    painter.setWorldTransform(t);
    return done;
}

// The pixels of `target` that stretchScaled writes whole with `image`'s `from` pixels placed at `at` under
// `painter`'s transform, every one within the area's edges and the painter's clip; none for a case it may leave to
// the painter.
QRect scaledWhole(QPainter& painter, const QImage& target, const QImage& image, const QRect& from, QPoint at) {
    const QTransform t = painter.worldTransform();
    if (t.type() != QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0 || image.format() != QImage::Format_ARGB32_Premultiplied
        || target.format() != QImage::Format_ARGB32_Premultiplied)
        return {};
    const QRectF area = t.mapRect(QRectF(QPointF(at), QSizeF(from.size())));
    if (!(std::abs(area.left()) < 1e6 && std::abs(area.top()) < 1e6 && area.width() < 1e6 && area.height() < 1e6)) return {};
    QRect r(QPoint(int(std::ceil(area.left())), int(std::ceil(area.top()))), QPoint(int(std::floor(area.right())) - 1, int(std::floor(area.bottom())) - 1));
    painter.resetTransform();
    const std::optional<QRect> landing = landingWithin(painter, target, r);
    painter.setWorldTransform(t);
    return landing ? *landing : QRect();
}

// Pixels placed at `placed` of `target` drawn over it as the painter draws an image in source-over mode at full
// opacity, without its own setting up of an image's drawing: `rowAt(y)` gives row y of them. False, with nothing
// done, as for blendWithin.
template <typename Rows> bool overWithin(const QPainter& painter, QImage& target, const QRect& placed, Rows&& rowAt) {
    if (painter.opacity() != 1 || painter.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
    const std::optional<QRect> landing = landingWithin(painter, target, placed);
    if (!landing) return false;
    uchar* bits = target.bits();
    const qsizetype stride = target.bytesPerLine();
    const int skip = landing->left() - placed.left(), width = landing->width();
    for (int y = landing->top(); y <= landing->bottom(); ++y) {
        const std::uint32_t* s = rowAt(y - placed.top()) + skip;
        auto* d = reinterpret_cast<std::uint32_t*>(bits + std::ptrdiff_t(y) * stride) + landing->left();
        // Pixel by pixel: the images drawn so (a bar's pieces) are a few pixels wide, mostly opaque or clear.
        for (int x = 0; x < width; ++x) {
            if (s[x] >= 0xFF000000u) d[x] = s[x];
            else if (s[x]) d[x] = s[x] + byteMul(d[x], 255 - (s[x] >> 24));
        }
    }
    return true;
}

// `area` of `target` set to `under` (at `underAt`) with `over` (its `from` pixels at `overAt`) blended over it
// where it lands, as the painter blends: the two images drawn one after the other over blank pixels, in one pass.
// A shadow kept as alpha alone (black) is written out as it is copied, and the image blended over that.
void copyUnder(QImage& target, const QRect& area, const QImage& under, QPoint underAt, const QImage& over, const QRect& from, QPoint overAt) {
    const QRect landing = QRect(overAt, from.size()) & area;
    const WritableRows rows(target);
    const bool alphaUnder = under.format() == QImage::Format_Alpha8;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* d = rows.pixels(y);
        if (alphaUnder) {
            const std::uint8_t* a = under.constScanLine(y - underAt.y()) - underAt.x();
            if (y < landing.top() || y > landing.bottom()) {
                blackFromAlpha(d + area.left(), a + area.left(), area.width());
                continue;
            }
            blackFromAlpha(d + area.left(), a + area.left(), landing.left() - area.left());
            blackFromAlpha(d + landing.right() + 1, a + landing.right() + 1, area.right() - landing.right());
            const auto* o = reinterpret_cast<const std::uint32_t*>(over.constScanLine(y - overAt.y() + from.top())) - overAt.x() + from.left();
            int x = landing.left();
            const int end = landing.right() + 1;
#if defined(__x86_64__)
            if (hasWideRegisters()) x += overSpanWide(d + x, o + x, a + x, end - x);
#endif
            // The rest, a few pixels of the row at a time, as fadeSpan blends an image over its shadow over blank pixels.
            for (int n = 0; x < end; x += n) {
                std::uint32_t h[64];
                n = std::min(end - x, 64);
                blackFromAlpha(h, a + x, n);
                fadeSpan(d + x, n, o + x, nullptr, h, nullptr, 0, 255, true, false);
            }
            continue;
        }
        const auto* u = reinterpret_cast<const std::uint32_t*>(under.constScanLine(y - underAt.y())) - underAt.x();
        if (y < landing.top() || y > landing.bottom()) {
            std::memcpy(d + area.left(), u + area.left(), std::size_t(area.width()) * 4);
            continue;
        }
        const auto* o = reinterpret_cast<const std::uint32_t*>(over.constScanLine(y - overAt.y() + from.top())) - overAt.x() + from.left();
        std::memcpy(d + area.left(), u + area.left(), std::size_t(landing.left() - area.left()) * 4);
        // The image over its shadow over blank pixels: a fade's end at one weight, many pixels a step.
        const int x = landing.left();
        fadeSpan(d + x, landing.width(), o + x, nullptr, u + x, nullptr, 0, 255, true, false);
        std::memcpy(d + landing.right() + 1, u + landing.right() + 1, std::size_t(area.right() - landing.right()) * 4);
    }
}

void clear(QImage& image, const QRect& area) {
    const QRect r = area.intersected(image.rect());
    if (r.isEmpty()) return;
    const WritableRows rows(image);
    const std::size_t pixel = std::size_t(image.depth() / 8);
    for (int y = r.top(); y <= r.bottom(); ++y) std::memset(rows[y] + std::size_t(r.left()) * pixel, 0, std::size_t(r.width()) * pixel);
}

// Adds the time from its making to its end to one stage's milliseconds in the counts.
class StageTime {
public:
    explicit StageTime(double& into, bool on = true) : m_into(on ? &into : nullptr) {
        if (on) m_begin = std::chrono::steady_clock::now();
    }
    ~StageTime() {
        if (m_into) *m_into += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - m_begin).count();
    }
    StageTime(const StageTime&) = delete;
    StageTime& operator=(const StageTime&) = delete;

private:
    double* m_into;
    std::chrono::steady_clock::time_point m_begin;
};

// When the kept images were last used: the main loop's clock (a test's virtual one), else the steady clock.
double cacheNow() {
    if (RunLoop::hasMain()) return RunLoop::main().uptime();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
std::function<void()>& memoryTrim() {
    thread_local std::function<void()> trim;
    return trim;
}
// Freed images stay with the allocator until it is asked to give back what it holds free.
void trimMemory() {
    if (const auto& trim = memoryTrim()) return trim();
    ::malloc_trim(0);
}
constexpr double never = std::numeric_limits<double>::infinity();
// What idle images freed since the last trim, and when that was.
struct TrimState {
    qsizetype freed { 0 };
    double last { -never };
};
TrimState& trimState() {
    thread_local TrimState state;
    return state;
}
// A painter begun on `device`, counted.
std::unique_ptr<QPainter> paintOn(QPaintDevice* device) {
    ++QPainterCanvas::counts().paintersBegun;
    return std::make_unique<QPainter>(device);
}

// A painter kept begun from one frame to the next is lent at the state a painter just begun on `device` has (one
// begun for it when `kept` holds none, or one on another device, with `hints`): its state is saved as it is lent.
std::unique_ptr<QPainter> lendKeptPainter(std::unique_ptr<QPainter>& kept, QPaintDevice* device, QPainter::RenderHints hints = {}) {
    if (kept && kept->device() != device) kept.reset();
    if (!kept) {
        kept = paintOn(device);
        if (hints) kept->setRenderHints(hints);
    }
    kept->save();
    return std::move(kept);
}

// Gives a lent painter back to `kept`, restored to the state it was lent at, where the borrower left none of its
// own saved states open (`clips`, its own saved one first, holds one entry); otherwise it is ended.
void takeBackKeptPainter(std::unique_ptr<QPainter>& kept, std::unique_ptr<QPainter>& painter, std::size_t clips) {
    if (painter && clips == 1) {
        painter->restore();
        kept = std::move(painter);
    }
    painter.reset();
}

// The canvases drawing into images on this thread.
int& drawingCanvases() {
    thread_local int n = 0;
    return n;
}

// QRect's set operations are calls into Qt's library, which the bookkeeping below makes hundreds of times a frame;
// these do the same inline for rectangles of no negative size. An empty rectangle meets nothing and holds nothing.
inline bool meets(const QRect& a, const QRect& b) {
    return std::max(a.left(), b.left()) <= std::min(a.right(), b.right()) && std::max(a.top(), b.top()) <= std::min(a.bottom(), b.bottom());
}
inline QRect meet(const QRect& a, const QRect& b) {
    if (!meets(a, b)) return QRect();
    return QRect(QPoint(std::max(a.left(), b.left()), std::max(a.top(), b.top())), QPoint(std::min(a.right(), b.right()), std::min(a.bottom(), b.bottom())));
}
inline bool holdsWhole(const QRect& outer, const QRect& inner) {
    return !inner.isEmpty() && inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top()
        && inner.bottom() <= outer.bottom();
}
inline QRect span(const QRect& a, const QRect& b) {
    if (a.isEmpty()) return b;
    if (b.isEmpty()) return a;
    return QRect(QPoint(std::min(a.left(), b.left()), std::min(a.top(), b.top())), QPoint(std::max(a.right(), b.right()), std::max(a.bottom(), b.bottom())));
}

// Part of a layer's pixels as disjoint rectangles within a bounding box. It starts as a rectangle or two and each
// fill takes one out, which a region does by allocating and sorting bands, at many times a fill's cost.
class PixelArea {
public:
    PixelArea() = default;
    PixelArea(const QRect& r) { *this = r; }
    PixelArea& operator=(const QRect& r) {
        m_rects.clear();
        m_bounds = r.isEmpty() ? QRect() : r;
        if (!r.isEmpty()) m_rects.push_back(r);
        return *this;
    }
    PixelArea& operator=(const QRegion& r) {
        m_rects.assign(r.begin(), r.end());
        m_bounds = r.boundingRect();
        return *this;
    }
    QRect boundingRect() const { return m_bounds; }
    auto begin() const { return m_rects.begin(); }
    auto end() const { return m_rects.end(); }
    // Hands each piece of it within `r` to `f`, then takes `r` out.
    template <typename F> void take(const QRect& r, F&& f) {
        if (!intersects(r)) return;
        for (const QRect& x : m_rects)
            if (const QRect i = meet(x, r); !i.isEmpty()) f(i);
        subtract(r);
    }
    // The same, but each of its rectangles that `r` meets and that holds at most `whole` pixels is handed over whole,
    // and goes whole.
    template <typename F> void takeSmallWhole(const QRect& r, long whole, F&& f) {
        if (!intersects(r)) return;
        QRect reach = r;
        for (const QRect& x : m_rects) {
            const QRect i = meet(x, r);
            if (i.isEmpty()) continue;
            const bool small = long(x.width()) * x.height() <= whole;
            f(small ? x : i);
            if (small) reach = span(reach, x);
        }
        if (reach == r) return subtract(r);
        // Each rectangle taken whole lies within the span; any other it meets is cut around `r` alone.
        std::vector<QRect> kept = std::move(m_spare);
        kept.clear();
        for (const QRect& x : m_rects)
            if (!meets(x, r) || long(x.width()) * x.height() > whole) kept.push_back(x);
        m_spare = std::move(m_rects);
        m_rects = std::move(kept);
        m_bounds = {};
        for (const QRect& x : m_rects) m_bounds = span(m_bounds, x);
        subtract(r);
    }
    bool isEmpty() const { return m_rects.empty(); }
    bool intersects(const QRect& r) const {
        return meets(m_bounds, r) && std::any_of(m_rects.begin(), m_rects.end(), [&](const QRect& x) { return meets(x, r); });
    }
    // Whether one of its rectangles holds all of `r`.
    bool holds(const QRect& r) const {
        return holdsWhole(m_bounds, r) && std::any_of(m_rects.begin(), m_rects.end(), [&](const QRect& x) { return holdsWhole(x, r); });
    }
    // The largest piece of one of its rectangles within `r`.
    QRect largestWithin(const QRect& r) const {
        QRect best;
        for (const QRect& x : m_rects)
            if (const QRect i = meet(x, r); !i.isEmpty() && long(i.width()) * i.height() > long(best.width()) * best.height()) best = i;
        return best;
    }
    // Whether all of `r` lies within it.
    bool covers(const QRect& r) const {
        if (r.isEmpty() || holds(r)) return !r.isEmpty();
        return m_bounds.contains(r) && (QRegion(r) - region()).isEmpty();
    }
    void subtract(const QRect& r) {
        if (!intersects(r)) return;
        if (holdsWhole(r, m_bounds)) {
            *this = QRect();
            return;
        }
        // Into the list the last subtraction let go of: its memory is reused rather than allocated again.
        std::vector<QRect> kept = std::move(m_spare);
        kept.clear();
        for (const QRect& x : m_rects) {
            const QRect i = meet(x, r);
            if (i.isEmpty()) {
                kept.push_back(x);
                continue;
            }
            // What lies above and below the piece taken, across the whole width, then beside it.
            if (i.top() > x.top()) kept.emplace_back(QPoint(x.left(), x.top()), QPoint(x.right(), i.top() - 1));
            if (i.bottom() < x.bottom()) kept.emplace_back(QPoint(x.left(), i.bottom() + 1), QPoint(x.right(), x.bottom()));
            if (i.left() > x.left()) kept.emplace_back(QPoint(x.left(), i.top()), QPoint(i.left() - 1, i.bottom()));
            if (i.right() < x.right()) kept.emplace_back(QPoint(i.right() + 1, i.top()), QPoint(x.right(), i.bottom()));
        }
        m_spare = std::move(m_rects);
        m_rects = std::move(kept);
        m_bounds = {};
        for (const QRect& x : m_rects) m_bounds = span(m_bounds, x);
    }
    QRegion region() const {
        QRegion out;
        for (const QRect& x : m_rects) out += x;
        return out;
    }

private:
    std::vector<QRect> m_rects;
    std::vector<QRect> m_spare;
    QRect m_bounds;
};

// A layer image and the part of it that may hold pixels.
struct LayerBuffer {
    std::unique_ptr<QImage> image;
    QRect dirty;
    // What the frame must clear before it draws there (only once it does: what is copied over whole is never
    // cleared), and what nothing was drawn on yet in this frame, cleared or to be: what may be copied over whole.
    PixelArea stale;
    PixelArea blank;
    // Mask pixels of full alpha, which leave the content under them as it is.
    QRect opaque;
    double idleSince { 0 };  // when it went back to the pool
    std::uint64_t owner { 0 };  // the named layer that drew in it last
    QSize asked;                // the size the layer that drew in it last asked for
    double drawnSince { 0 };    // idleSince on the pool's drawing clock
    // Of a fresh image, what drawing has not reached yet, whose pages are not mapped.
    PixelArea unmapped;
    // Within `dirty`, what nothing drew on since the buffer was taken (the middle of a line around it): clear once its
    // stale pixels are, so the next taking clears only the rest.
    QRect untouched;
};

// A stale rectangle at most this large that drawing reaches is cleared whole.
constexpr long smallStale = 64 * 64;

// A buffer taken to draw a layer in: what it held is cleared only where the layer draws (what it copies over whole is not).
void reopen(LayerBuffer& b) {
    if (b.untouched.isEmpty()) b.stale = b.dirty;
    else b.stale = QRegion(b.dirty) - QRegion(b.untouched);
    b.untouched = {};
    b.dirty = {};
    b.blank = b.image->rect();
    b.opaque = {};
}

// A buffer given back: what was never cleared is cleared when it is taken again.
void putAway(LayerBuffer& b) {
    if (!b.stale.isEmpty()) b.dirty |= b.stale.boundingRect(), b.untouched = {};
    b.stale = QRect();
}

// Drawing reached `r` of the buffer's image: what it holds there is the layer's now, and no longer the clear middle a
// line was stroked around where they meet.
void drawnOn(LayerBuffer& b, const QRect& r) {
    b.dirty |= r;
    if (!b.untouched.isEmpty() && meets(b.untouched, r)) b.untouched = {};
}

// Clears what of `b`'s stale pixels `area` reaches, before drawing there; nothing blank stays there. A small stale
// rectangle it reaches is cleared whole: every stale pixel is cleared by the frame's end, and one cut around each of
// many small shapes (the bars' pieces) leaves a list that each later shape walks.
void touch(LayerBuffer& b, QImage& image, const QRect& area) {
    b.blank.subtract(area);
    b.stale.takeSmallWhole(area, smallStale, [&](const QRect& r) {
        clear(image, r);
        ++QPainterCanvas::counts().staleRectsCleared;
        const QRect cleared = r & image.rect();
        QPainterCanvas::counts().stalePixelsCleared += long(cleared.width()) * cleared.height();
    });
}

// Gives a mask's full-alpha rectangle, which is not drawn while nothing reads it, its pixels: only their alpha counts.
void fillOpaque(LayerBuffer& mask) {
    const QRect r = mask.image ? mask.opaque & mask.image->rect() : QRect();
    if (r.isEmpty()) return;
    const WritableRows rows(*mask.image);
    for (int y = r.top(); y <= r.bottom(); ++y) std::fill_n(rows.pixels(y) + r.left(), r.width(), 0xFF000000u);
}

// Maps the pages under `area` of a fresh image before the painter draws there. Qt's blending reads a pixel before it
// writes it, so each page it reaches first faults twice (once for the shared zero page, once to copy it); mapped
// here, many at a time, it faults once and keeps what it holds. Left to fault: small areas, and rows a page or more
// apart beyond the area, whose pages drawing would not reach. Whole rows are taken: the pages of the area's rows are
// the same, and a slightly wider area drawn later (a shape's edge) then finds nothing to map, rather than walking
// every page of its rows again for a few columns.
void mapAhead(LayerBuffer& b, QImage& image, const QRect& area) {
    constexpr qsizetype page = 4096, fewest = 16 * page;
    const qsizetype line = image.bytesPerLine();
    if (b.unmapped.isEmpty() || qsizetype(area.height()) * line < fewest || line - qsizetype(area.width()) * 4 >= page
        || !b.unmapped.intersects(area))
        return;
    b.unmapped.take(QRect(0, area.top(), image.width(), area.height()), [&](const QRect& r) {
        uchar* bits = image.bits();
        const auto first = reinterpret_cast<std::uintptr_t>(bits + r.top() * line + qsizetype(r.left()) * 4) & ~std::uintptr_t(page - 1);
        const auto end = reinterpret_cast<std::uintptr_t>(bits + r.bottom() * line + qsizetype(r.right() + 1) * 4);
        const StageTime time(QPainterCanvas::counts().mapMs);
        if (madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0)
            QPainterCanvas::counts().pagesMappedAhead += long((end - first + page - 1) / page);
    });
}

void settle(LayerBuffer& b, QImage& image) {
    for (const QRect& r : b.stale) clear(image, r);
    b.stale = QRect();
    b.blank = QRect();
}

// A transparent image of `size`. Its memory comes cleared from the allocator, which takes a large block fresh from
// the system already zeroed: its pages are touched only where a layer draws, not all of them to clear it.
std::unique_ptr<QImage> clearedImage(QSize size) {
    const qsizetype line = qsizetype(size.width()) * 4;
    void* bytes = std::calloc(std::size_t(line) * std::size_t(size.height()), 1);
    if (!bytes) {
        auto image = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
        image->fill(Qt::transparent);
        return image;
    }
    return std::make_unique<QImage>(static_cast<uchar*>(bytes), size.width(), size.height(), line, QImage::Format_ARGB32_Premultiplied,
                                    [](void* b) { std::free(b); }, bytes);
}

// `image`'s pixels in `r` (within it), as QImage::copy gives them, in a block kept between frames where large.
QImage copiedToBlock(const QImage& image, const QRect& r) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied || !image.rect().contains(r)) return image.copy(r);
    QImage copy = PixelBlocks::image(r.size());
    if (copy.isNull()) return copy;
    copy.setDotsPerMeterX(image.dotsPerMeterX());
    copy.setDotsPerMeterY(image.dotsPerMeterY());
    copy.setDevicePixelRatio(image.devicePixelRatio());
    const WritableRows rows(copy);
    for (int y = 0; y < r.height(); ++y) std::memcpy(rows[y], image.constScanLine(r.top() + y) + std::size_t(r.left()) * 4, std::size_t(r.width()) * 4);
    return copy;
}

// Layer images outlive their frame: a fresh image of a panel's size costs more to fault in and clear than
// the layer costs to draw, and a panel draws the same layers frame after frame.
class LayerPool {
public:
    // Sizes are rounded up so a layer that grows a little through an animation still finds its image.
    static QSize rounded(QSize s) { return QSize((s.width() + 63) / 64 * 64, (s.height() + 31) / 32 * 32); }
    // Whether an image of `have` pixels serves a layer of `size`: one at most two and a half times its area. The rest
    // of a larger one would be held for nothing while the layer is drawn in it, frame after frame; within that, the
    // small canvases behind a glass draw in the images of the island's layers as it opens.
    static bool suits(QSize have, QSize size) {
        const QSize want = rounded(size);
        return have.width() >= size.width() && have.height() >= size.height() && double(have.width()) * have.height() <= 2.5 * want.width() * want.height();
    }

    // A named layer (`owner`) takes back the image it drew in last where that suits it: a moving layer lets go of
    // its image at the end of each drawing, and an image the pool handed to it in its place would leave its own
    // held for nothing until it goes idle.
    LayerBuffer take(QSize size, std::uint64_t owner = 0) {
        const QSize want = rounded(size);
        const bool growing = owner && reach(owner, size);
        auto best = std::find_if(m_free.begin(), m_free.end(), [&](const LayerBuffer& b) {
            return owner && b.owner == owner && (suits(b.image->size(), size) || growsInto(b, size));
        });
        if (best != m_free.end() && outsized(owner, best->image->size(), size)) {
            m_bytes -= best->image->sizeInBytes();
            m_free.erase(best);
            return fresh(want, size);
        }
        if (best == m_free.end())
            for (auto it = m_free.begin(); it != m_free.end(); ++it) {
                const QSize have = it->image->size();
                if (!suits(have, size)) continue;
                if (best == m_free.end() || have.width() * have.height() < best->image->width() * best->image->height()) best = it;
            }
        if (best == m_free.end()) {
            // A layer that outgrew an image of the pool (an animation growing it, as the island's opening does) is
            // given room to grow on: a named one each way it grew, by what the steps of an opening that grow it so
            // take, an unnamed one a quarter more each way. The frames after find the image again, and a named one
            // that grew slowly holds little more than it asked for. The image it outgrew would only be cleared and
            // held for nothing.
            QSize made = want;
            const auto outgrew = [&](const LayerBuffer& b) {
                const QSize have = b.image->size();
                return (have.width() < size.width() || have.height() < size.height()) && 4 * have.width() >= 3 * size.width()
                    && 4 * have.height() >= 3 * size.height();
            };
            // The named layer's own image first: how much it grew is what it asked of that one.
            auto outgrown = std::find_if(m_free.begin(), m_free.end(), [&](const LayerBuffer& b) { return owner && b.owner == owner && outgrew(b); });
            if (outgrown == m_free.end()) outgrown = std::find_if(m_free.begin(), m_free.end(), outgrew);
            if (outgrown != m_free.end()) {
                // What an unnamed layer outgrew is any image near its size: how much it grew is not known.
                const QSize was = owner && !outgrown->asked.isEmpty() ? outgrown->asked : QSize();
                made = rounded(QSize(grown(size.width(), was.width()), grown(size.height(), was.height())));
                m_bytes -= outgrown->image->sizeInBytes();
                m_free.erase(outgrown);
            }
            // A named layer growing again towards what it reached before (the island opening once more) takes an
            // image of that size at once: one image, not one every few steps.
            if (growing)
                if (const QSize far = reached(owner); covers(far, size, want)) made = made.expandedTo(far);
            return fresh(made, size);
        }
        LayerBuffer buffer = std::move(*best);
        buffer.owner = owner;
        buffer.asked = size;
        m_bytes -= buffer.image->sizeInBytes();
        m_free.erase(best);
        reopen(buffer);
        return buffer;
    }

    void give(LayerBuffer buffer) {
        if (!buffer.image || !keepsImages()) return;
        putAway(buffer);
        buffer.idleSince = cacheNow();
        buffer.drawnSince = m_clock.now(buffer.idleSince);
        m_bytes += buffer.image->sizeInBytes();
        m_free.push_back(std::move(buffer));
        while (m_bytes > kept && !m_free.empty()) {
            m_bytes -= m_free.front().image->sizeInBytes();
            m_free.erase(m_free.begin());
        }
    }

    void release() {
        m_free.clear();
        m_free.shrink_to_fit();
        m_bytes = 0;
    }
    // A panel's frame was drawn: free images none of the frames of the last `recentSeconds` of drawing took are no
    // part of what a frame draws in now, and go. What it frees is handed back.
    qsizetype frameEnded(double now) {
        m_clock.frameEnded(now);
        const double before = m_clock.now(now) - recentSeconds;
        return dropIf([&](const LayerBuffer& b) { return b.drawnSince < before; });
    }
    double oldest() const {
        double t = never;
        for (const auto& b : m_free) t = std::min(t, b.idleSince);
        return t;
    }
    // Frees the images given back before `before`.
    qsizetype dropIdle(double before) {
        return dropIf([&](const LayerBuffer& b) { return b.idleSince < before; });
    }
    qsizetype bytes() const { return m_bytes; }

    // Whether the image of `have` pixels that the named layer `owner` drew in last makes way for one of its size, as
    // one more than twice what it asks for does after a whole second of its frames: an opening grows its layers
    // through such images for less, while a layer that goes on drawing smaller (a drifting strip's, which shrink
    // and grow a pixel at a time as tiles pass its edges) would hold the rest for nothing.
    bool outsized(std::uint64_t owner, QSize have, QSize size) {
        const QSize want = rounded(size);
        const double now = cacheNow();
        Reached& r = m_reached[owner];
        const bool over = double(have.width()) * have.height() > 2.0 * want.width() * want.height();
        // Frames of long ago are no part of this motion.
        if (!over || now - r.askedAt > recentSeconds) r.oversizedSince = never;
        r.askedAt = now;
        if (!over) return false;
        r.oversizedSince = std::min(r.oversizedSince, now);
        return r.oversizedSince <= now - recentSeconds;
    }

private:
    // Frees the free images `drops` picks; what it freed.
    qsizetype dropIf(const std::function<bool(const LayerBuffer&)>& drops) {
        const qsizetype had = m_bytes;
        std::erase_if(m_free, [&](const LayerBuffer& b) {
            if (!drops(b)) return false;
            m_bytes -= b.image->sizeInBytes();
            return true;
        });
        return had - m_bytes;
    }

public:
    static LayerBuffer fresh(QSize made, QSize asked) {
        ++QPainterCanvas::counts().imagesAllocated;
        const StageTime time(QPainterCanvas::counts().freshMs);
        LayerBuffer b { clearedImage(made), {}, {}, {}, {} };
        b.image->setDotsPerMeterX(dotsPerMeterAt72);
        b.image->setDotsPerMeterY(dotsPerMeterAt72);
        b.blank = b.image->rect();
        b.unmapped = b.image->rect();
        b.asked = asked;
        return b;
    }

private:
    // A length `now` that was `before` a drawing ago, with room for sixteen more such steps, and at most a quarter
    // more: none where it did not grow. Unknown (0), it grew by more than that.
    static int grown(int now, int before) { return now + std::min(now / 4, 16 * std::max(0, now - before)); }
    // Whether an image of `have` pixels serves a layer of `size` growing towards it.
    static bool covers(QSize have, QSize size, QSize want) {
        return have.width() >= size.width() && have.height() >= size.height()
            && double(have.width()) * have.height() <= growingRoom * want.width() * want.height();
    }
    QSize reached(std::uint64_t owner) const {
        const auto r = m_reached.find(owner);
        return r == m_reached.end() ? QSize() : rounded(r->second.size);
    }
    // A named layer's image of the size it reached before serves it while it grows again, as the steps of an
    // opening ask more of it each; not while it shrinks, which lets it go for a smaller one as before.
    bool growsInto(const LayerBuffer& b, QSize size) const {
        const QSize have = b.image->size();
        return !b.asked.isEmpty() && size.width() >= b.asked.width() && size.height() >= b.asked.height() && have == reached(b.owner)
            && covers(have, size, rounded(size));
    }
    // How much larger than it asks for such an image may be: an opening's first steps ask for about a quarter of
    // the open island's pixels.
    static constexpr double growingRoom = 5;
    // The largest size each named layer asked for: a few bytes each, kept when the images go, for the next opening.
    struct Reached {
        QSize size;
        QSize last;  // what it asked for last
        std::uint64_t used { 0 };
        double askedAt { -never };        // when it last drew in an image it had before
        double oversizedSince { never };  // since when that image held more than twice what it asks for
    };
    // Notes what `owner` asks for; whether it grew since it last asked.
    bool reach(std::uint64_t owner, QSize size) {
        Reached& r = m_reached[owner];
        const bool grew = !r.last.isEmpty() && size != r.last && size.width() >= r.last.width() && size.height() >= r.last.height();
        r.size = r.size.expandedTo(size);
        r.last = size;
        r.used = ++m_takes;
        if (m_reached.size() > maxReached) std::erase_if(m_reached, [&](const auto& e) { return e.second.used + maxReached < m_takes; });
        return grew;
    }
    static constexpr std::size_t maxReached = 256;
    std::unordered_map<std::uint64_t, Reached> m_reached;
    std::uint64_t m_takes { 0 };
    // Enough for the open island's nested layers at 2× on a large display.
    static constexpr qsizetype kept = qsizetype(96) << 20;
    // How long a free image waits for a frame to take it while frames are drawn.
    static constexpr double recentSeconds = 1;
    std::vector<LayerBuffer> m_free;
    qsizetype m_bytes { 0 };
    DrawingClock m_clock;
};

LayerPool& layerPool() {
    thread_local LayerPool pool;
    return pool;
}

// Sinks no canvas holds: a sink's paint engine, which Qt makes for an image the first time it is painted, serves
// every frame after.
std::vector<std::unique_ptr<QImage>>& spareSinks() {
    thread_local std::vector<std::unique_ptr<QImage>> sinks;
    return sinks;
}

// A painter kept begun on a sink of its own on this thread, which a layer put back draws into: beginning one for each
// such layer costs more than putting it back. Lent to one layer at a time, from the state a painter just begun has.
struct SinkPainter {
    QImage sink { 1, 1, QImage::Format_ARGB32_Premultiplied };
    std::unique_ptr<QPainter> painter;
    bool lent { false };
};

SinkPainter& sinkPainter() {
    thread_local SinkPainter kept;
    return kept;
}

// A 128-bit digest of an image's pixels in `area`, mixed with `seed`.
struct Digest {
    std::uint64_t a { 0 }, b { 0 };
    bool operator==(const Digest&) const = default;
};

constexpr std::uint64_t k0 = 0x9E3779B97F4A7C15ull, k1 = 0xC2B2AE3D27D4EB4Full, k2 = 0x165667B19E3779F9ull, k3 = 0xD6E8FEB86659FD93ull;

std::uint64_t mixed(std::uint64_t x, std::uint64_t w, std::uint64_t k) {
    x ^= w;
    x *= k;
    return x ^ (x >> 31);
}

// `seed` mixed into a digest begun from `a` and `b`.
Digest seeded(std::uint64_t a, std::uint64_t b, std::initializer_list<double> seed) {
    for (double v : seed) {
        std::uint64_t w;
        std::memcpy(&w, &v, sizeof w);
        a = mixed(a, w, k1);
        b = mixed(b, a, k2);
    }
    return { mixed(a, b, k3), mixed(b, a, k1) };
}

// What a drawing call adds to the shape a layer's alpha takes, wherever it lies: its kind and the alpha of its
// paint, not its geometry. The same drawing resized (a shell an animation grows) keeps the shape's fingerprint.
std::uint64_t shapeWord(std::uint64_t shape, std::uint64_t word) { return mixed(shape ^ k2, word, k0); }

enum : std::uint64_t { shapeOfFill = 1, shapeOfStroke, shapeOfImage, shapeOfText, shapeOfClip, shapeOfMask, shapeOfLayer, shapeOfFade };

std::uint64_t shapeNumber(std::uint64_t shape, double v) { return shapeWord(shape, std::bit_cast<std::uint64_t>(v)); }

std::uint64_t paintAlphas(std::uint64_t shape, const Paint& paint) {
    shape = shapeWord(shape, paint.index());
    if (const auto* c = std::get_if<Color>(&paint)) return shapeNumber(shape, c->alpha);
    const auto& stops = std::holds_alternative<LinearGradientPaint>(paint) ? std::get<LinearGradientPaint>(paint).stops
                                                                            : std::get<RadialGradientPaint>(paint).stops;
    // Where every stop has one alpha, where they lie changes no pixel's alpha.
    const bool even = std::all_of(stops.begin(), stops.end(), [&](const GradientStop& g) { return g.color.alpha == stops.front().color.alpha; });
    for (const GradientStop& g : stops) {
        shape = shapeNumber(shape, g.color.alpha);
        if (!even) shape = shapeNumber(shape, g.location);
    }
    return shape;
}

// A layer's style as it shapes the alpha of the layer around it: how far its blur and its shadow reach and where
// the shadow lies scale with where it lies, which an animation resizing it changes too.
std::uint64_t styleShape(std::uint64_t shape, const LayerStyle& style) {
    for (double v : { style.opacity, double(style.blendMode), style.blurRadius > 0 ? 1.0 : 0.0, style.blurIsOpaque ? 1.0 : 0.0 }) shape = shapeNumber(shape, v);
    return style.shadow ? shapeNumber(shape, style.shadow->color.alpha) : shape;
}

// With `alphaOnly`, only the pixels' alpha counts (a shadow's colour is its own).
Digest digest(const QImage& image, const QRect& area, std::initializer_list<double> seed, bool alphaOnly = false) {
    // Called directly, so that it is inlined: through a pointer each pixel's word costs a call.
    const auto mix = [](std::uint64_t x, std::uint64_t w, std::uint64_t k) { return mixed(x, w, k); };
    // Premultiplied ARGB32 keeps alpha in each pixel's top byte.
    const std::uint64_t keep = alphaOnly ? 0xFF000000FF000000ull : ~0ull;
    // Four lanes, so the loop is not one long chain of multiplies.
    auto tile = [&](const QRect& r) {
        std::uint64_t h[4] = { k0, k1, k2, k3 };
        for (int y = r.top(); y <= r.bottom(); ++y) {
            const auto* row = image.constScanLine(y) + std::size_t(r.left()) * 4;
            const std::size_t bytes = std::size_t(r.width()) * 4;
            std::size_t i = 0;
#if defined(__SSE2__)
            // A shadow's key reads only alpha: sixteen pixels' alpha bytes packed into two words.
            if (alphaOnly)
                for (; i + 64 <= bytes; i += 64) {
                    const auto* p = reinterpret_cast<const __m128i*>(row + i);
                    const __m128i low = _mm_packs_epi32(_mm_srli_epi32(_mm_loadu_si128(p), 24), _mm_srli_epi32(_mm_loadu_si128(p + 1), 24));
                    const __m128i high = _mm_packs_epi32(_mm_srli_epi32(_mm_loadu_si128(p + 2), 24), _mm_srli_epi32(_mm_loadu_si128(p + 3), 24));
                    std::uint64_t w[2];
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(w), _mm_packus_epi16(low, high));
                    h[0] = mix(h[0], w[0], k0);
                    h[1] = mix(h[1], w[1], k1);
                }
#endif
            for (; i + 32 <= bytes; i += 32) {
                std::uint64_t w[4];
                std::memcpy(w, row + i, sizeof w);
                h[0] = mix(h[0], w[0] & keep, k0);
                h[1] = mix(h[1], w[1] & keep, k1);
                h[2] = mix(h[2], w[2] & keep, k2);
                h[3] = mix(h[3], w[3] & keep, k3);
            }
            for (; i + 4 <= bytes; i += 4) {
                std::uint32_t w;
                std::memcpy(&w, row + i, sizeof w);
                h[3] = mix(h[3], w & std::uint32_t(keep), k0);
            }
            h[2] = mix(h[2], std::uint64_t(y - r.top()), k1);
        }
        return Digest { mix(h[0], h[1], k2) ^ h[2], mix(h[3], h[2], k3) ^ h[0] };
    };
    const QRect r = area.intersected(image.rect());
    const Digest d = r.isEmpty() ? Digest {} : tile(r);
    std::uint64_t b = mix(k1, std::uint64_t(area.width()) << 32 | std::uint32_t(area.height()), k2);
    b = mix(b, std::uint64_t(r.width()) << 32 | std::uint32_t(r.height()), k3);
    return seeded(mix(k0, d.a, k0), mix(b, d.b, k2), seed);
}

// The frame a panel's canvas draws on this thread, with the canvases drawn within it: its target's pixels in
// `region` are drawn again.
struct ScreenFrame {
    const QImage* target { nullptr };
    QRect region;
    std::uint64_t number { 0 };
};
ScreenFrame& screenFrame() {
    thread_local ScreenFrame frame;
    return frame;
}

// The same pixels blurred the same way give the same pixels: shadows and glass under content that did not
// change between frames are blurred once.
// The room a kept blur or shadow takes within the caches' bounds: its pixels at four bytes each, whether it is kept as
// alpha alone or not, so that the caches keep what they kept before, in less memory.
qsizetype shadowRoom(const QImage& image) { return qsizetype(image.width()) * image.height() * 4; }

class BlurCache {
public:
    std::optional<QImage> find(const Digest& key) {
        for (auto& e : m_entries)
            if (e.key == key) {
                // Found by a later frame than the one that made it: what a still island draws again.
                if (!e.foundAgain && e.used < m_frameBegan) {
                    m_unproven -= shadowRoom(e.image);
                    e.foundAgain = true;
                }
                e.used = ++m_clock;
                e.usedAt = cacheNow();
                e.shown = screenFrame();
                return e.image;
            }
        return std::nullopt;
    }
    void add(const Digest& key, const QImage& image) {
        if (!keepsImages()) return;
        ++QPainterCanvas::counts().blursKept;
        m_entries.push_back({ key, image, ++m_clock, cacheNow(), screenFrame() });
        m_bytes += image.sizeInBytes();
        m_room += shadowRoom(image);
        m_unproven += shadowRoom(image);
        m_added.front() += shadowRoom(image);
        // What moving content blurs is made anew each frame: such images are held by the canvas that made them and
        // the three drawn after it (a panel's frame, and within one each glass's canvas for what lies behind it),
        // and past that within a few megabytes, for later frames that may draw the same pixels.
        const qsizetype recent = std::accumulate(m_added.begin(), m_added.end(), qsizetype(0));
        dropUnprovenBeyond(std::max(unprovenKept, recent), m_frameBegan);
        while (m_room > kept && m_entries.size() > 1)
            erase(std::min_element(m_entries.begin(), m_entries.end(), [](const auto& x, const auto& y) { return x.used < y.used; }));
    }
    // A canvas was drawn (a panel's frame, or what lies behind a glass within one): what the next one blurs may
    // push out what this one made.
    void frameEnded() {
        m_frameBegan = m_clock + 1;
        std::shift_right(m_added.begin(), m_added.end(), 1);
        m_added.front() = 0;
    }
    // A panel's frame was drawn over `frame.region`: what an earlier frame blurred there and none of the last few
    // used is no longer on screen. Content that drifts by a fraction of a pixel a frame comes back to the same
    // pixels within those few. A blur no later frame found goes once the next frame drew over it without it:
    // what moves is blurred anew each frame, and holding a few frames of it costs more than its rare returns save.
    // Nor is one held once the last few frames of its panel passed it by, wherever they drew (moving content drawn
    // whole at first, then only where it moved, leaves nothing that finds it), nor past a few megabytes of them
    // at a frame's end, the oldest first.
    void frameShown(const ScreenFrame& frame) {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            const ScreenFrame& s = it->shown;
            const std::uint64_t unused = it->foundAgain ? framesShown : 1;
            const bool drawnOver = s.number + unused <= frame.number && frame.region.contains(s.region);
            if (s.target == frame.target && (drawnOver || (!it->foundAgain && s.number + framesShown <= frame.number))) {
                forget(*it);
                it = m_entries.erase(it);
            } else {
                ++it;
            }
        }
        dropUnprovenBeyond(unprovenKept, m_shownBegan);
        m_shownBegan = m_clock + 1;
    }
    void release() {
        m_entries.clear();
        m_entries.shrink_to_fit();
        m_bytes = 0;
        m_room = 0;
        m_unproven = 0;
    }
    double oldest() const {
        double t = never;
        for (const auto& e : m_entries) t = std::min(t, e.usedAt);
        return t;
    }
    qsizetype dropIdle(double before) {
        const qsizetype had = m_bytes;
        std::erase_if(m_entries, [&](const auto& e) {
            if (e.usedAt >= before) return false;
            forget(e);
            return true;
        });
        return had - m_bytes;
    }
    qsizetype bytes() const { return m_bytes; }

private:
    struct Entry {
        Digest key;
        QImage image;
        std::uint64_t used;
        double usedAt;
        ScreenFrame shown;  // the last frame that drew it
        bool foundAgain { false };
    };
    // Blurs not found again and not used since `usedBefore`, the oldest first, while those not found again hold more
    // than `bound`.
    void dropUnprovenBeyond(qsizetype bound, std::uint64_t usedBefore) {
        while (m_unproven > bound) {
            auto oldest = m_entries.end();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
                if (!it->foundAgain && it->used < usedBefore && (oldest == m_entries.end() || it->used < oldest->used)) oldest = it;
            if (oldest == m_entries.end()) break;
            erase(oldest);
        }
    }
    void erase(std::vector<Entry>::iterator it) {
        forget(*it);
        m_entries.erase(it);
    }
    void forget(const Entry& e) {
        m_bytes -= e.image.sizeInBytes();
        m_room -= shadowRoom(e.image);
        if (!e.foundAgain) m_unproven -= shadowRoom(e.image);
    }
    static constexpr qsizetype kept = qsizetype(48) << 20;
    static constexpr std::uint64_t framesShown = 3;
    // Blurs not found again since they were made: a still island's, and the last few frames' of what moves.
    static constexpr qsizetype unprovenKept = qsizetype(8) << 20;
    std::vector<Entry> m_entries;
    std::uint64_t m_clock { 0 };
    std::uint64_t m_frameBegan { 0 };
    std::uint64_t m_shownBegan { 0 };  // when the panel's frame being drawn began
    qsizetype m_bytes { 0 };
    qsizetype m_room { 0 };  // what the bounds weigh: see shadowRoom
    qsizetype m_unproven { 0 };
    std::array<qsizetype, 4> m_added {};  // by this canvas and the three before
};

BlurCache& blurCache() {
    thread_local BlurCache cache;
    return cache;
}

// Shadows named layers cast at rest, by the alpha that cast them: the island opened again at the same size over
// the same content casts the shadows it cast the time before, which the blur cache lets go once frames that put
// the layer back draw over them. One is kept the second time it is cast, so a shadow cast once (content that
// changes while it plays) takes no room, and only while there is room: past it, it takes that of those no frame
// found again, so what comes back at each opening stays where the room holds less than an opening casts.
class RestShadows {
public:
    std::optional<QImage> find(const Digest& key) {
        for (Entry& e : m_entries)
            if (e.key == key) {
                e.usedAt = cacheNow();
                e.foundAgain = true;
                return e.image;
            }
        return std::nullopt;
    }
    // `moving`: cast by a layer drawn anew frame after frame, whose shadows seldom come again: noted, not kept.
    void add(const Digest& key, const QImage& image, bool moving) {
        if (!keepsImages() || !seenBefore(key) || moving) return;
        const qsizetype size = shadowRoom(image);
        if (roomTaken() + size > kept) {
            if (roomTaken(true) + size > kept) return;
            // Those kept first go first.
            for (auto it = m_entries.begin(); roomTaken() + size > kept;)
                it = it->foundAgain ? it + 1 : m_entries.erase(it);
        }
        m_entries.push_back({ key, image, cacheNow() });
    }
    void release() {
        m_entries = {};
        m_seen.fill(0);
    }
    double oldest() const {
        return std::accumulate(m_entries.begin(), m_entries.end(), never, [](double t, const Entry& e) { return std::min(t, e.usedAt); });
    }
    qsizetype dropIdle(double before) {
        const qsizetype had = bytes();
        std::erase_if(m_entries, [&](const Entry& e) { return e.usedAt < before; });
        return had - bytes();
    }
    // With `foundAgain`, only those a frame found again.
    qsizetype bytes(bool foundAgain = false) const {
        qsizetype n = 0;
        for (const Entry& e : m_entries) n += !foundAgain || e.foundAgain ? e.image.sizeInBytes() : 0;
        return n;
    }

private:
    struct Entry {
        Digest key;
        QImage image;
        double usedAt;
        bool foundAgain { false };
    };
    qsizetype roomTaken(bool foundAgain = false) const {
        qsizetype n = 0;
        for (const Entry& e : m_entries) n += !foundAgain || e.foundAgain ? shadowRoom(e.image) : 0;
        return n;
    }
    // Alphas cast before, in slots of fixed room: one whose slot another took since is met anew.
    bool seenBefore(const Digest& key) {
        std::uint64_t& slot = m_seen[key.a % m_seen.size()];
        if (slot == key.a) return true;
        slot = key.a;
        return false;
    }
    // The open island's shadows at one pixel a point, and the parts of them its cards' landing draws again.
    static constexpr qsizetype kept = qsizetype(16) << 20;
    std::vector<Entry> m_entries;
    std::array<std::uint64_t, 64> m_seen {};
};

RestShadows& restShadows() {
    thread_local RestShadows shadows;
    return shadows;
}

// A shadow cast in motion: its blurred alpha (an alpha image), the size it was cast at and its deviation, and the
// shape of the alpha that cast it. A later frame of the motion stretches it to the layer's new size.
struct ShadowInMotion {
    QImage alpha;
    QSize size;
    double sigma { 0 };
    std::uint64_t shape { 0 };
    // Where it was cast, in the target's device pixels, and over which bounds of the layer's.
    QPointF at;
    QRectF over;
    // The last tint of it, for the colour it was drawn in.
    QImage tinted;
    QRgba64 color {};
};

// What a layer composed, kept by its name while its content stays the same: a frame that draws the same
// content at the same place puts these pixels back instead of drawing, blurring and shadowing it again.
struct KeptLayer {
    std::uint64_t stamp { 0 };
    LayerStyle style;
    QTransform transform;  // the layer's parent's, in the target's device pixels
    QRect valid;           // the target's device pixels the result is right for
    QSizeF size;           // of the layer's bounds, in the target's device pixels
    bool whole { false };  // `valid` holds all of the layer: nothing clipped it
    QImage shadow;
    QPointF shadowAt;  // in the target's device pixels
    // Made only in part: the target's device pixels it was made for, the only ones it can be put back into.
    bool shadowInPart { false };
    QRect shadowValid;
    // The target's device pixels where `shadow` is, pixel for pixel, what the layer's whole content casts: a blur
    // whose pixels read only the alpha around them, made on a canvas drawing those pixels. Empty where not known.
    QRect shadowExact;
    // Made smaller in motion, and drawn at this size: no frame at rest puts it back.
    QSize shadowDrawn;
    std::optional<ShadowInMotion> shadowInMotion;
    std::uint64_t shape { 0 };  // what its drawing shaped, for the layer around it
    QImage source;
    QRect from;  // the part of `source` composed
    QPoint sourceAt;
    // `source` is the layer's own image, taken from the pool rather than copied out of it, and `dirty` the part
    // of it that may hold pixels: it goes back to the pool once the entry is replaced.
    bool pooled { false };
    QRect dirty;
    QSize asked;  // what the layer asked of the pool for it
    // `source` holds the layer's content as drawn (nothing brightened or blurred), masked by `mask` where it has
    // one, over `placed` (the target's device pixels) in a canvas drawing `region` of its target: a later frame
    // drawing the layer at that place, with the same mask, may draw again only where its content changed.
    bool drawnContent { false };
    QImage mask;
    QRect maskDirty;
    QRect maskOpaque;
    QRect placed;  // what the layer's image covered, where its content is as drawn whole
    QRect region;
    // At an end of a fade: the image over its shadow as one picture, made by the fade's first frame for the
    // open surface's `flatOffset`, standing at `flatAt` of the target's device pixels; and for each of its rows
    // the columns from its first pixel that is not clear to past its last (equal where the row is clear). The
    // shadow is then let go: it lives on in `flat` alone.
    QImage flat;
    bool shadowFlattened { false };
    QPoint flatAt;
    QPoint flatOffset;
    std::vector<std::pair<int, int>> flatRows;
    std::uint64_t used { 0 };
    double usedAt { 0 };
    // How many of its drawings in a row were made whole again, none put back or drawn over in part; from
    // `drawnAnewBare` on its images are not kept (`bare`): content that moves each frame never finds them. Content
    // drawn over in part at least every third drawing (the welcome's strips, whose tiles move by whole pixels now
    // and then) stays kept, and does not go back and forth between the two.
    int drawnAnew { 0 };
    bool bare { false };
    bool aside { false };  // drawn by beginKeptAside()
    qsizetype bytes() const { return shadow.sizeInBytes() + source.sizeInBytes() + mask.sizeInBytes() + flat.sizeInBytes(); }
};

constexpr int drawnAnewBare = 3;

class KeptLayers {
public:
    KeptLayer* find(std::uint64_t name) {
        auto it = m_entries.find(name);
        if (it == m_entries.end()) return nullptr;
        it->second.used = ++m_clock;
        it->second.usedAt = cacheNow();
        return &it->second;
    }
    // Hands an entry over to be drawn into again.
    KeptLayer take(std::uint64_t name) {
        auto it = m_entries.find(name);
        if (it == m_entries.end()) return {};
        m_bytes -= it->second.bytes();
        KeptLayer out = std::move(it->second);
        m_entries.erase(it);
        return out;
    }
    void forget(std::uint64_t name) {
        auto it = m_entries.find(name);
        if (it == m_entries.end()) return;
        m_bytes -= it->second.bytes();
        recycle(std::move(it->second), name);
        m_entries.erase(it);
    }
    void add(std::uint64_t name, KeptLayer layer) {
        forget(name);
        if (!keepsImages() || layer.bytes() > kept) return recycle(std::move(layer), name);
        // What it was drawn from stays, to tell when it comes to rest; a shadow cast in motion stays for the
        // motion's next frames to stretch.
        if (layer.drawnAnew >= drawnAnewBare) {
            KeptLayer bare;
            bare.stamp = layer.stamp;
            bare.style = layer.style;
            bare.transform = layer.transform;
            bare.size = layer.size;
            bare.shape = layer.shape;
            bare.drawnContent = layer.drawnContent;
            bare.placed = layer.placed;
            bare.region = layer.region;
            bare.shadowInMotion = std::move(layer.shadowInMotion);
            bare.drawnAnew = layer.drawnAnew;
            bare.bare = true;
            recycle(std::move(layer), name);
            layer = std::move(bare);
        }
        layer.used = ++m_clock;
        layer.usedAt = cacheNow();
        m_bytes += layer.bytes();
        m_entries.emplace(name, std::move(layer));
        while (m_bytes > kept) {
            auto oldest = std::min_element(m_entries.begin(), m_entries.end(), [](const auto& x, const auto& y) { return x.second.used < y.second.used; });
            m_bytes -= oldest->second.bytes();
            recycle(std::move(oldest->second), oldest->first);
            m_entries.erase(oldest);
        }
    }
    void release() {
        m_entries = {};
        m_bytes = 0;
    }
    qsizetype bytes() const { return m_bytes; }
    // An entry found changed what it holds, from `had` bytes (trimmed to the budget by the next add).
    void resized(const KeptLayer& layer, qsizetype had) { m_bytes += layer.bytes() - had; }
    double oldest() const {
        double t = never;
        for (const auto& [name, layer] : m_entries) t = std::min(t, layer.usedAt);
        return t;
    }
    // Frees, rather than pools, what no frame used since `before`.
    qsizetype dropIdle(double before) {
        const qsizetype had = m_bytes;
        std::erase_if(m_entries, [&](const auto& entry) {
            if (entry.second.usedAt >= before) return false;
            m_bytes -= entry.second.bytes();
            return true;
        });
        return had - m_bytes;
    }

    // A layer drawn again under the same name next frame finds the image it had.
    static void recycle(KeptLayer&& layer, std::uint64_t name) {
        if (!layer.mask.isNull()) layerPool().give({ std::make_unique<QImage>(std::move(layer.mask)), layer.maskDirty, {}, {}, {} });
        if (!layer.pooled || layer.source.isNull()) return;
        layerPool().give({ std::make_unique<QImage>(std::move(layer.source)), layer.dirty, {}, {}, {}, 0, name, layer.asked });
    }
private:
    // The open island's layers at 2x on a large display, twice over.
    static constexpr qsizetype kept = qsizetype(64) << 20;
    std::unordered_map<std::uint64_t, KeptLayer> m_entries;
    std::uint64_t m_clock { 0 };
    qsizetype m_bytes { 0 };
};

KeptLayers& keptLayers() {
    thread_local KeptLayers layers;
    return layers;
}

bool exactlySame(const QTransform& a, const QTransform& b) {
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m13() == b.m13() && a.m21() == b.m21() && a.m22() == b.m22() && a.m23() == b.m23()
        && a.m31() == b.m31() && a.m32() == b.m32() && a.m33() == b.m33();
}

bool exactlySame(const QPainterPath& a, const QPainterPath& b) {
    if (a.fillRule() != b.fillRule() || a.elementCount() != b.elementCount()) return false;
    for (int i = 0; i < a.elementCount(); ++i) {
        const QPainterPath::Element x = a.elementAt(i), y = b.elementAt(i);
        if (x.type != y.type || x.x != y.x || x.y != y.y) return false;
    }
    return true;
}

bool sameTransform(const QTransform& a, const QTransform& b) {
    auto near = [](double x, double y) { return std::abs(x - y) < 1e-6; };
    return near(a.m11(), b.m11()) && near(a.m12(), b.m12()) && near(a.m21(), b.m21()) && near(a.m22(), b.m22()) && near(a.dx(), b.dx())
        && near(a.dy(), b.dy());
}

// The alpha of `source`'s `from` pixels, which stand at `at`, over `area` (both in the target's device pixels), row
// by row into `out`: 0 where they do not reach.
void alphaOver(const QImage& source, const QRect& from, QPoint at, const QRect& area, std::vector<std::uint8_t>& out) {
    out.assign(std::size_t(area.width()) * std::size_t(area.height()), 0);
    const QRect r = area & QRect(at, from.size());
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y - at.y() + from.top())) - at.x() + from.left();
        std::uint8_t* to = out.data() + std::size_t(y - area.top()) * std::size_t(area.width()) - area.left();
        for (int x = r.left(); x <= r.right(); ++x) to[x] = std::uint8_t(row[x] >> 24);
    }
}

// The bounds of the pixels of `area` whose alpha differs between `a` and `b` (each as `alphaOver` gives it).
QRect alphaChange(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, const QRect& area) {
    int left = area.width(), right = -1, top = -1, bottom = -1;
    for (int y = 0; y < area.height(); ++y) {
        const std::size_t row = std::size_t(y) * std::size_t(area.width());
        int x0 = 0, x1 = area.width() - 1;
        while (x0 <= x1 && a[row + std::size_t(x0)] == b[row + std::size_t(x0)]) ++x0;
        if (x0 > x1) continue;
        while (a[row + std::size_t(x1)] == b[row + std::size_t(x1)]) --x1;
        left = std::min(left, x0), right = std::max(right, x1);
        if (top < 0) top = y;
        bottom = y;
    }
    return top < 0 ? QRect() : QRect(area.left() + left, area.top() + top, right - left + 1, bottom - top + 1);
}

// From this size on a named layer's image is kept as it is, to be drawn again in part, rather than copied out: a
// panel's large layers, whose copy and fresh draw cost the most.
constexpr qsizetype keptImageBytes = qsizetype(1) << 20;

// Device pixels a pixel of blur or shadow of deviation `sigma` can reach.
int blurReach(double sigma) { return sigma < 0.3 ? 0 : int(std::ceil(3 * sigma)) + 2; }

// The shadow that `source`'s `from` pixels (at `inset` in an image of `size`) cast, blurred at `sigma`, in black,
// made `r` times smaller: their alpha averaged over blocks of pixels and blurred there, to be tinted and drawn at
// `size`. An animation's frame so makes no image of the shadow's full size; the
// first frame at rest makes the shadow whole.
QImage coarseShadow(const QImage& source, const QRect& from, QPoint inset, QSize size, double sigma, int r) {
    const QSize small((size.width() + r - 1) / r, (size.height() + r - 1) / r);
    thread_local std::vector<std::uint8_t> alpha;
    alpha.resize(std::size_t(small.width()) * std::size_t(small.height()));
    // Only what lands in the image casts there.
    const QRect read = from & source.rect() & QRect(from.topLeft() - inset, size);
    averageAlphaOverBlocks(source, read, inset - from.topLeft(), r, small, alpha.data());
    return blurAlphaPart(small, sigma / r, QRect(QPoint(0, 0), small), [&](int y, std::uint8_t* row) {
        std::memcpy(row, alpha.data() + std::size_t(y) * std::size_t(small.width()), std::size_t(small.width()));
    });
}

// How many times smaller a shadow of deviation `sigma` is made in a frame of an animation that resizes its layer:
// as a blur that wide is made on, and at least half size where the blur spans pixels enough (two device pixels of
// deviation keep one a pixel of the copy) that drawing it larger shows no steps.
int reductionInMotion(double sigma) { return std::max(blurReduction(sigma), sigma >= 2 ? 2 : 1); }

// The `wanted` pixels, as an image of their own, of the shadow that `source`'s `from` pixels, placed at `at` of a
// clear image of `size`, cast in `color` blurred at `sigma`: what castShadowImage and blurImagePart give there. A shadow
// whose colour is black at any alpha holds nothing but alpha, which is blurred and kept alone (an alpha image), with
// no image of its whole size.
QImage blurredShadow(QSize size, QPoint at, const QImage& source, const QRect& from, const QColor& color, double sigma, const QRect& wanted) {
    if (const ShadowTint tint(color); tint.black()) {
        const QRect r = QRect(at, from.size()) & QRect(QPoint(0, 0), size);
        return blurAlphaPart(size, sigma, wanted, [&](int y, std::uint8_t* row) {
            if (y < r.top() || y > r.bottom()) return (void)std::memset(row, 0, std::size_t(size.width()));
            const auto* s = reinterpret_cast<const std::uint32_t*>(source.constScanLine(y - at.y() + from.top())) - at.x() + from.left();
            std::memset(row, 0, std::size_t(r.left()));
            tint.castAlpha(row + r.left(), s + r.left(), r.width());
            std::memset(row + r.right() + 1, 0, std::size_t(size.width() - r.right() - 1));
        });
    }
    QImage shadow = castShadowImage(size, at, source, from, color);
    blurImagePart(shadow, sigma, wanted);
    return wanted == shadow.rect() ? shadow : shadow.copy(wanted);
}

// Below this many pixels a shadow is kept as pixels even where black: see endOpenLayer.
constexpr qint64 smallShadowPixels = 16384;

// A black shadow kept as alpha alone tinted `color`, as a shadow cast in that colour is. Tinted black, a large one
// stays alpha alone: a quarter of the bytes to stretch and blend, for the same pixels.
QImage tintedShadow(const QImage& alpha, const QColor& color) {
    const ShadowTint tint(color);
    // Every pixel is written: a block a frame gave back serves, its pages mapped already.
    if (tint.black() && qint64(alpha.width()) * alpha.height() >= smallShadowPixels) {
        QImage out = PixelBlocks::alphaImage(alpha.size());
        const WritableRows rows(out);
        for (int y = 0; y < alpha.height(); ++y) tint.castAlpha(rows[y], alpha.constScanLine(y), alpha.width());
        return out;
    }
    QImage out = PixelBlocks::image(alpha.size());
    const WritableRows rows(out);
    for (int y = 0; y < alpha.height(); ++y) tint.cast(rows.pixels(y), alpha.constScanLine(y), alpha.width());
    return out;
}

// A shadow kept as alpha alone as the black pixels it stands for, for what reads it as pixels; another as it is.
QImage asPixels(const QImage& shadow) {
    if (shadow.format() != QImage::Format_Alpha8) return shadow;
    QImage out = PixelBlocks::image(shadow.size());
    const WritableRows rows(out);
    for (int y = 0; y < shadow.height(); ++y) blackFromAlpha(rows.pixels(y), shadow.constScanLine(y), shadow.width());
    return out;
}

// How far a layer's blur and shadow carry its pixels, in its parent's units.
double styleSpread(const LayerStyle& s) {
    double spread = s.blurRadius * 1.5;
    if (s.shadow) spread = std::max(spread, s.shadow->radius * 1.5 + std::max(std::abs(s.shadow->offset.x), std::abs(s.shadow->offset.y)));
    return spread;
}

// Whether what `k` kept is right over `needed`, which reaches a device pixel past what it was drawn for (a region
// grown by a pixel as a card settles at a fraction of one). The views skip only content farther from the clip than
// two points and the layers' spread: what `k` holds, and every pixel its blur and shadow read there, is then as a
// drawing for `needed` makes it, where its image holds those pixels (or the layer's bounds end first) and its blur
// and shadow read only the pixels around them. Not where its shadow was made only for the region it was drawn for.
// `t` is the layer's parent's transform, `bounds` the layer's bounds, both in the target's device pixels.
bool heldAround(const KeptLayer& k, const QRect& needed, const QTransform& t, const QRect& bounds, double scale) {
    if (k.valid.isEmpty() || !k.valid.adjusted(-1, -1, 1, 1).contains(needed) || k.shadowInPart) return false;
    const LayerStyle& s = k.style;
    int read = 0;
    if (s.blurRadius > 0) {
        const std::optional<int> support = blurSupport(s.blurRadius * scale / 2);
        if (!support) return false;
        read += *support;
    }
    if (s.shadow) {
        const double offset = std::max(std::abs(s.shadow->offset.x), std::abs(s.shadow->offset.y));
        const std::optional<int> support = blurSupport(s.shadow->radius * scale / 2);
        if (!support) return false;
        read += *support + int(std::ceil(offset * scale));
    }
    const double drawnAround = styleSpread(s) * std::max(std::hypot(t.m11(), t.m12()), std::hypot(t.m21(), t.m22())) + 2 * std::min(scale, 1.0);
    return 1 + read <= drawnAround && k.placed.contains(needed.adjusted(-read, -read, read, read) & bounds);
}

}

struct QPainterCanvas::Surface {
    LayerBuffer buffer;  // no image for the target
    QPaintDevice* device;
    std::unique_ptr<QPainter> painter;
    LayerStyle style;
    QPoint origin;  // of the layer's image in its parent's device pixels
    QPoint offset;  // of its image in the target's device pixels
    QRect extent;   // the layer's own pixels within its image, which may be larger
    LayerBuffer mask;
    std::unique_ptr<QPainter> maskPainter;
    // A layer kept by name once it ends, or one whose kept pixels go back in place of its content.
    std::uint64_t name { 0 };
    std::uint64_t stamp { 0 };
    QTransform transform;  // its parent's, in the target's device pixels
    QRect valid;
    std::optional<KeptLayer> reused;
    std::optional<QTransform> moved;  // from where the reused pixels were kept to where they go now
    // The shadow it kept, drawn again after a change (`changed`, the target's device pixels), and the alpha it had
    // there: where the alpha is the same again, so is the shadow.
    struct ShadowBefore {
        QImage shadow;
        QPointF shadowAt;
        bool inPart;
        QRect valid;
        QRect exact;
        QRect changed;
        std::vector<std::uint8_t> alpha;
    };
    std::optional<ShadowBefore> shadowBefore;
    // What its drawing reached in its image (the mask's aside): what is composed. The buffer's dirty part may be
    // larger, when the layer was drawn again over what it held.
    QRect inked;
    // Drawn again over what it held: only these pixels of its image are drawn, and its mask, when it kept the one
    // it had, is not drawn again.
    std::optional<QRect> limit;
    bool maskKept { false };
    // Begun in motion at another size than it had: a wide shadow may be made smaller, and drawn larger.
    bool resizing { false };
    // Rescaled in motion by less than half a pixel of its size (a spring settling): its shadow is cast exactly, and one
    // cast so earlier in the motion serves as it is while it lies at the same pixels and the layer's edges moved by
    // less than shifts the shadow two levels in a hundred.
    bool settling { false };
    // What its drawing shapes (see shapeWord), and the shadow it cast earlier in the motion.
    std::uint64_t shape { 0 };
    std::optional<ShadowInMotion> shadowInMotion;
    // An end of a fade: kept once it ends, composed nowhere.
    bool keepOnly { false };
    // Its painter is the thread's sink painter, lent (see SinkPainter).
    bool lentSink { false };
    // Its image and painter are those kept for a frame drawn alone, lent (see KeptPainter::Held).
    KeptPainter::Held* held { nullptr };
    int drawnAnew { 0 };  // see KeptLayer
    bool aside { false };  // see KeptLayer
    QRectF over;  // its bounds, in the target's device pixels
    // The target's image, for the target's surface.
    QImage* target { nullptr };
    // Whether a path clips each saved state of the painter and of the mask's: what is drawn there is not drawn whole.
    std::vector<bool> clipped;
    std::vector<bool> maskClipped;
    // A path clip of each saved state of the painter (not the mask's) that drawing has not yet reached past, so Qt
    // has not traced it: its bounding rectangle clips in its place until then (see clip()).
    struct PendingClip {
        QPainterPath path;
        QTransform transform;
        bool antialias;
        // The saved state it was given in; the states saved after that hold it too.
        std::size_t level;
    };
    std::vector<std::optional<PendingClip>> pendingClips;
    // Whether each saved state of the painter (not the mask's) has clipped Qt's own state there: a rectangle set, or
    // a path traced.
    std::vector<bool> clipsHere;
    // Of each saved state of the painter (not the mask's): whether Qt holds one more state above it, the same with
    // its pending clip traced (`ahead`, see unclip()), and whether drawing took that one as the state's own (`traced`).
    enum class Ahead : std::uint8_t { none, ahead, traced };
    std::vector<Ahead> ahead;
    // Of each saved state of the painter (not the mask's) after the first: the state it was saved from, and the one
    // path it clips by where that is all it clips by, given at the state it was saved from (see restore()).
    struct Saved {
        QTransform world;
        double opacity;
        QPainter::RenderHints hints;
        QPainter::CompositionMode mode;
        std::optional<PendingClip> clip;
        bool clipsOnce { true };
    };
    std::vector<Saved> saved;
    // A saved state left open past its restore, its one path clip traced or pending as `pending` says, for a next
    // state saved from the same one that clips by the same path (see restore()); `resaved` once that state is saved.
    struct Unrestored {
        Saved state;
        std::optional<PendingClip> pending;
        bool resaved { false };
    };
    std::optional<Unrestored> unrestored;
    // What a surface recycled hands the next, for their memory.
    struct Lists {
        std::vector<bool> clipped, maskClipped;
        std::vector<std::optional<PendingClip>> pendingClips;
        std::vector<bool> clipsHere;
        std::vector<Ahead> ahead;
        std::vector<Saved> saved;
        PixelArea stale, blank;
    };
    Surface() : Surface(Lists {}) {}
    explicit Surface(Lists&& lists)
        : clipped(std::move(lists.clipped)), maskClipped(std::move(lists.maskClipped)), pendingClips(std::move(lists.pendingClips)),
          clipsHere(std::move(lists.clipsHere)), ahead(std::move(lists.ahead)), saved(std::move(lists.saved)) {
        clipped.assign(1, false);
        maskClipped.assign(1, false);
        pendingClips.assign(1, std::nullopt);
        clipsHere.assign(1, false);
        ahead.assign(1, Ahead::none);
        saved.clear();
        buffer.stale = std::move(lists.stale);
        buffer.stale = QRect();
        buffer.blank = std::move(lists.blank);
        buffer.blank = QRect();
    }
    QPainter& active() { return maskPainter ? *maskPainter : *painter; }
    // Ends its painter, or gives the sink painter back as it was lent, unless a saved state was left open.
    void endPainter() {
        if (held) return takeBackKeptPainter(held->painter, painter, clipped.size());
        if (!lentSink) return painter.reset();
        SinkPainter& kept = sinkPainter();
        takeBackKeptPainter(kept.painter, painter, clipped.size());
        kept.lent = false;
        lentSink = false;
    }
    // Its image goes back to the pool, or to what keeps it for frames drawn alone.
    void giveBuffer() {
        if (!held) return layerPool().give(std::move(buffer));
        if (!buffer.image) return;
        putAway(buffer);
        held->dirty = buffer.dirty;
        held->image = std::move(buffer.image);
        held->lent = false;
    }
    LayerBuffer& activeBuffer() { return maskPainter ? mask : buffer; }
    std::vector<bool>& activeClips() { return maskPainter ? maskClipped : clipped; }
    QImage* image() const { return buffer.image.get(); }
    // What the active painter draws into, where it has pixels.
    QImage* activeImage() { return maskPainter ? (maskKept ? nullptr : mask.image.get()) : buffer.image ? buffer.image.get() : target; }
    // Where the surface's pixels lie in the target's.
    QRect bounds() const { return buffer.image ? extent.translated(offset) : QRect(QPoint(0, 0), QSize(device->width(), device->height())); }
};

std::vector<std::unique_ptr<QPainterCanvas::Surface>>& QPainterCanvas::spareSurfaces() {
    thread_local std::vector<std::unique_ptr<Surface>> spare;
    return spare;
}

void QPainterCanvas::Recycle::operator()(Surface* s) const {
    // Its painters end before the images they paint go.
    s->maskPainter.reset();
    s->endPainter();
    if (s->held) s->giveBuffer();
    Surface::Lists lists { std::move(s->clipped),   std::move(s->maskClipped), std::move(s->pendingClips), std::move(s->clipsHere),
                           std::move(s->ahead),     std::move(s->saved),       std::move(s->buffer.stale), std::move(s->buffer.blank) };
    *s = Surface(std::move(lists));
    spareSurfaces().emplace_back(s);
}

QPainterCanvas::SurfacePtr QPainterCanvas::newSurface() {
    auto& spare = spareSurfaces();
    if (spare.empty()) return SurfacePtr(new Surface);
    SurfacePtr s(spare.back().release());
    spare.pop_back();
    return s;
}

QPainterCanvas::QPainterCanvas(Size points, double scale, Color background)
    : m_ownTarget(std::make_unique<QImage>(std::max(1, int(std::ceil(points.width * scale))), std::max(1, int(std::ceil(points.height * scale))),
                                           QImage::Format_ARGB32_Premultiplied)),
      m_target(m_ownTarget.get()), m_scale(scale) {
    begin(background);
}

QPainterCanvas::QPainterCanvas(QImage& target, double scale, Color background) : m_target(&target), m_scale(scale) { begin(background); }

QPainterCanvas::QPainterCanvas(QImage& target, double scale, const Rect& region, const QRegion& clear, KeptPainter* kept)
    : m_target(&target), m_kept(kept), m_scale(scale) {
    if (m_kept) ++m_kept->m_frames;
    begin({ 0, 0, 0, 0 }, &region, clear);
}

QPainterCanvas::QPainterCanvas(QPaintDevice& device) : m_target(nullptr), m_scale(1) { beginOn(device); }

void QPainterCanvas::beginOn(QPaintDevice& device) {
    m_surfaces.reserve(4);
    auto surface = newSurface();
    surface->device = &device;
    const QPainter::RenderHints hints = QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing;
    if (m_kept) {
        // Taken back as the frame ends, so the next one starts from the state of a painter just begun.
        surface->painter = lendKeptPainter(m_kept->m_painter, &device, hints);
    } else {
        surface->painter = paintOn(&device);
        surface->painter->setRenderHints(hints);
    }
    m_surfaces.push_back(std::move(surface));
}

void QPainterCanvas::endTarget() {
    if (m_surfaces.empty() || !m_surfaces.front()->painter) return;
    Surface& s = *m_surfaces.front();
    // A frame that left a saved state open (one given up midway) leaves nothing to keep.
    if (m_kept) takeBackKeptPainter(m_kept->m_painter, s.painter, s.clipped.size());
    s.painter.reset();
}

KeptPainter::KeptPainter() = default;
KeptPainter::~KeptPainter() = default;
void KeptPainter::end() { m_painter.reset(); }

void QPainterCanvas::begin(Color background, const Rect* region, const QRegion& clear) {
    ++drawingCanvases();
    // 72 dpi, so a font's point is one unit before the painter's scale.
    m_target->setDotsPerMeterX(dotsPerMeterAt72);
    m_target->setDotsPerMeterY(dotsPerMeterAt72);
    if (!region) m_target->fill(qcolor(background));
    beginOn(*m_target);
    Surface* surface = m_surfaces.back().get();
    surface->target = m_target;
    m_region = m_target->rect();
    if (region) {
        // Whole pixels, so no edge pixel is half cleared and drawn over. They are cleared as drawing reaches them:
        // what is copied over whole (a layer's shadow, most often) is not.
        const QRect pixels = QRectF(region->minX() * m_scale, region->minY() * m_scale, region->width() * m_scale, region->height() * m_scale)
                                 .toAlignedRect()
                                 .intersected(m_target->rect());
        // Most frames draw where the last one drew, away from what is known clear: no region's arithmetic then.
        if (clear.intersects(pixels)) surface->buffer.stale = QRegion(pixels).subtracted(clear);
        else surface->buffer.stale = pixels;
        surface->buffer.blank = pixels;
        surface->painter->setClipRect(pixels);
        m_region = pixels;
    }
    surface->painter->scale(m_scale, m_scale);
    if (drawingCanvases() == 1) {
        ScreenFrame& frame = screenFrame();
        frame = { m_target, m_region, frame.number + 1 };
    }
}

QPainterCanvas::~QPainterCanvas() {
    restoreUnrestored();
    // What a frame drew over without keeping it anew no longer lies under its layer.
    if (m_kept)
        std::erase_if(m_kept->m_unders, [&](const KeptPainter::Under& u) { return u.keptIn != m_kept->m_frames && m_region.intersects(u.pixels); });
    if (m_target) --drawingCanvases();
    while (m_surfaces.size() > 1) m_surfaces.pop_back();
    if (!m_surfaces.empty() && m_target) settle(m_surfaces.front()->buffer, *m_target);
    endTarget();
    m_surfaces.clear();
    if (m_sink) spareSinks().push_back(std::move(m_sink));
}

QImage& QPainterCanvas::sink() {
    if (m_sink) return *m_sink;
    auto& spare = spareSinks();
    if (spare.empty()) {
        m_sink = std::make_unique<QImage>(1, 1, QImage::Format_ARGB32_Premultiplied);
    } else {
        m_sink = std::move(spare.back());
        spare.pop_back();
    }
    return *m_sink;
}

void QPainterCanvas::releaseLayerBuffers() {
    const bool held = layerPool().bytes() || blurCache().bytes() || keptLayers().bytes() || restShadows().bytes() || PixelBlocks::freeBytes();
    layerPool().release();
    blurCache().release();
    keptLayers().release();
    restShadows().release();
    // After the caches: what they held goes back to the blocks first.
    PixelBlocks::release();
    if (held) trimMemory();
}

void QPainterCanvas::releaseIdleLayerBuffers() {
    if (!keepsImages()) return;
    const double now = cacheNow();
    // Shadows kept at rest that no frame found for as long go on their own, and bring nothing else forward.
    if (restShadows().oldest() <= now - idleLifetime) trimState().freed += restShadows().dropIdle(now - idleLifetime + 2);
    const double oldest = std::min({ layerPool().oldest(), blurCache().oldest(), keptLayers().oldest() });
    if (oldest > now - idleLifetime) return;
    // What went idle in the same few seconds (a closing's frames) goes at once, so one trim follows a closing.
    const double before = now - idleLifetime + 2;
    TrimState& trim = trimState();
    blurCache().dropIdle(before);
    // Blurs of moving content age out a few at a time while it moves, and their memory serves the next blurs:
    // only the layers a closed panel held are worth giving back.
    trim.freed += keptLayers().dropIdle(before) + layerPool().dropIdle(before);
    // The free blocks what went idle was made in go with it.
    PixelBlocks::release();
    if (trim.freed < (qsizetype(1) << 20) || now - trim.last < idleLifetime) return;
    trim = { 0, now };
    trimMemory();
}

std::size_t QPainterCanvas::pooledLayerBytes() { return std::size_t(layerPool().bytes()) + blurBytes() + PixelBlocks::freeBytes(); }

std::size_t QPainterCanvas::blurBytes() { return std::size_t(blurCache().bytes()) + std::size_t(restShadows().bytes()); }

void QPainterCanvas::setMemoryTrim(std::function<void()> trim) {
    memoryTrim() = std::move(trim);
    trimState() = {};
}

long QPainterCanvas::stampsDrawn() { return stamps().drawn; }

std::size_t QPainterCanvas::stampBytes() { return stamps().bytes(); }

std::size_t QPainterCanvas::keptLayerBytes() { return std::size_t(keptLayers().bytes()); }

QPainterCanvas::Counts& QPainterCanvas::counts() {
    thread_local Counts c;
    return c;
}

bool QPainterCanvas::ink(const QRectF& area, double reach, bool askBlank) {
    Surface& s = *m_surfaces.back();
    QImage* image = s.activeImage();
    LayerBuffer& b = s.activeBuffer();
    // The target notes only what is drawn over its stale and blank pixels.
    if (!image || (!b.image && b.stale.isEmpty() && b.blank.isEmpty())) return false;
    QPainter& p = s.active();
    QRect r = p.worldTransform().mapRect(area.adjusted(-reach, -reach, reach, reach)).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (p.hasClipping()) r &= p.worldTransform().mapRect(p.clipBoundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    r &= image->rect();
    // Within one of its rectangles (most often the only one): a region's arithmetic allocates.
    const bool blank = askBlank && !r.isEmpty() && b.blank.holds(r);
    touch(b, *image, r);
    mapAhead(b, *image, r);
    if (!b.image) return blank;
    drawnOn(b, r);
    if (!s.maskPainter) s.inked |= r;
    return blank;
}

void QPainterCanvas::inkAlong(const Path& path, const QRectF& area, double reach) {
    Surface& s = *m_surfaces.back();
    QImage* image = s.activeImage();
    LayerBuffer& b = s.activeBuffer();
    const QTransform& t = s.active().worldTransform();
    const std::vector<Path::Element>& elements = path.elements();
    // Only a line around a middle as large as a stale rectangle cleared whole, drawn first in its layer.
    const QRect whole = t.mapRect(area).toAlignedRect();
    if (!b.image || s.maskPainter || !b.dirty.isEmpty() || elements.size() < 3 || elements.size() > 32 || long(whole.width()) * whole.height() < 4 * smallStale) {
        ink(area, reach);
        return;
    }
    // Each segment lies within its control points' hull, and its line within the line's reach of that.
    std::array<QRectF, 32> hulls;
    std::size_t count = 0;
    Point current {}, start {};
    for (const Path::Element& e : elements) {
        const int n = e.verb == Path::Verb::cubic ? 3 : e.verb == Path::Verb::quad ? 2 : e.verb == Path::Verb::close ? 0 : 1;
        double x0 = current.x, y0 = current.y, x1 = x0, y1 = y0;
        const auto take = [&](Point p) { x0 = std::min(x0, p.x), y0 = std::min(y0, p.y), x1 = std::max(x1, p.x), y1 = std::max(y1, p.y); };
        if (e.verb == Path::Verb::move) x0 = x1 = e.points[0].x, y0 = y1 = e.points[0].y;
        for (int i = 0; i < n; ++i) take(e.points[i]);
        if (e.verb == Path::Verb::close) take(start);
        hulls[count++] = QRectF(x0, y0, x1 - x0, y1 - y0);
        current = e.verb == Path::Verb::close ? start : e.verb == Path::Verb::move ? e.points[0] : e.points[n - 1];
        if (e.verb == Path::Verb::move) start = current;
    }
    // The middle: the whole line's bounds, cut on each segment's side that leaves the most of it.
    const QRect reached = t.mapRect(area.adjusted(-reach, -reach, reach, reach)).toAlignedRect();
    QRect middle = reached;
    for (const QRectF& h : std::span(hulls.data(), count)) {
        const QRect r = t.mapRect(h.adjusted(-reach, -reach, reach, reach)).toAlignedRect().adjusted(-1, -1, 1, 1);
        if (middle.isEmpty() || !meets(middle, r)) continue;
        const QRect cuts[] = { QRect(QPoint(r.right() + 1, middle.top()), middle.bottomRight()), QRect(middle.topLeft(), QPoint(r.left() - 1, middle.bottom())),
                               QRect(QPoint(middle.left(), r.bottom() + 1), middle.bottomRight()), QRect(middle.topLeft(), QPoint(middle.right(), r.top() - 1)) };
        middle = *std::max_element(std::begin(cuts), std::end(cuts), [](const QRect& a, const QRect& c) {
            return (a.isEmpty() ? 0 : long(a.width()) * a.height()) < (c.isEmpty() ? 0 : long(c.width()) * c.height());
        });
        // Qt's intersection would turn an inverted rectangle the right way round.
        if (middle.isEmpty()) middle = QRect();
    }
    middle &= image->rect();
    if (middle.isEmpty() || long(middle.width()) * middle.height() < smallStale) {
        ink(area, reach);
        return;
    }
    // A new image's pages under all of it are mapped at once, as for a fill: left to the line, each row of its
    // sides would fault alone, twice.
    mapAhead(b, *image, reached & image->rect());
    for (const QRectF& h : std::span(hulls.data(), count)) ink(h, reach);
    b.untouched = middle;
}

bool QPainterCanvas::claimBlank(const QRect& within) {
    Surface& s = *m_surfaces.back();
    LayerBuffer& b = s.activeBuffer();
    QImage* image = s.activeImage();
    if (!image || b.blank.isEmpty()) return false;
    const QRect area = within & image->rect();
    if (!b.blank.covers(area)) return false;
    b.stale.subtract(area);
    b.blank.subtract(area);
    if (b.image) {
        drawnOn(b, area);
        if (!s.maskPainter) s.inked |= area;
    }
    return true;
}

namespace {
// The pixels of `area` that `painter`'s clip (its transform reset) covers whole: its region two pixels in from every
// edge, past how far the region's polygon strays from a path's edge and the pixels its antialiasing covers in part.
QRegion coveredWhole(const QPainter& painter, const QRect& area) {
    if (!painter.hasClipping()) return QRegion(area);
    const QRegion clip = painter.clipRegion();
    if (clip.rectCount() == 1) return QRegion(clip.boundingRect().adjusted(2, 2, -2, -2) & area);
    QRegion inner = clip & QRegion(area.adjusted(-2, -2, 2, 2));
    for (int pass = 0; pass < 2; ++pass) {
        QRegion eroded = inner;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (dx || dy) eroded &= inner.translated(dx, dy);
        inner = std::move(eroded);
    }
    return inner & QRegion(area);
}

// Pixels `r` of a layer's image that a drawing covers whole where nothing was drawn yet: written by it, so neither
// cleared first nor blank any longer.
void claimWritten(LayerBuffer& b, QRect& inked, const QRect& r) {
    b.stale.subtract(r);
    b.blank.subtract(r);
    drawnOn(b, r);
    inked |= r;
    QPainterCanvas::counts().pixelsCopiedIn += long(r.width()) * r.height();
}
}

bool QPainterCanvas::claimCoveredBlank(const QRect& area, QRect* widest) {
    Surface& s = *m_surfaces.back();
    LayerBuffer& b = s.activeBuffer();
    QImage* image = s.activeImage();
    if (!image || s.target || s.maskPainter || b.blank.isEmpty()) return false;
    const QRect within = area & image->rect();
    if (!b.blank.covers(within)) return false;
    if (widest) {
        // The largest of the clip's rectangles, two pixels in from its edges: no region's arithmetic.
        *widest = {};
        const QPainter& p = s.active();
        if (!p.hasClipping()) *widest = within;
        else
            for (const QRect& r : p.clipRegion())
                if (const QRect c = r.adjusted(2, 2, -2, -2) & within; long(c.width()) * c.height() > long(widest->width()) * widest->height()) *widest = c;
        if (widest->isEmpty()) return false;
        claimWritten(b, s.inked, *widest);
        return true;
    }
    const QRegion covered = coveredWhole(s.active(), within);
    if (covered.isEmpty()) return false;
    for (const QRect& r : covered) claimWritten(b, s.inked, r);
    return true;
}

bool QPainterCanvas::claimStretchedBlank(const QRectF& drawn) {
    // Qt samples an image stretched over a run of a row's pixels stepping from the run's first pixel, and in source
    // mode runs break where coverage falls short of whole: only where none does across a row (upright edges on
    // pixel edges, no clip but rectangles) are the samples those blending takes. The rows the image covers whole
    // then take them alike in source mode over anything and blended over clear pixels: where nothing was drawn yet,
    // they are not cleared first. The rows it covers in part are cleared as drawing reaches them.
    Surface& s = *m_surfaces.back();
    const QPainter& p = s.active();
    if (drawn.left() != std::floor(drawn.left()) || drawn.right() != std::floor(drawn.right()) || s.maskPainter || s.activeClips().back()
        || s.activeBuffer().stale.isEmpty() || p.worldTransform().type() != QTransform::TxNone)
        return false;
    // The target clips to its region alone.
    if (!s.target && p.hasClipping()) return false;
    const auto within = [&](QRect r) {
        if (s.limit) r &= *s.limit;
        if (s.target) r &= m_region;
        return r;
    };
    const QRect whole = within(QRect(QPoint(int(drawn.left()), int(std::ceil(drawn.top()))), QPoint(int(drawn.right()) - 1, int(std::floor(drawn.bottom())) - 1)));
    // The rows it covers in part are drawn in source mode too: nothing may be drawn there yet either.
    const QRect reached = within(drawn.toAlignedRect() & s.activeImage()->rect());
    if (whole.isEmpty() || !s.activeBuffer().blank.covers(reached) || !claimBlank(whole)) return false;
    counts().pixelsCopiedIn += long(whole.width()) * whole.height();
    return true;
}

int QPainterCanvas::limited(const QRectF& area, double reach) {
    Surface& s = *m_surfaces.back();
    if (s.maskPainter) return s.maskKept ? 0 : 1;
    if (!s.limit) return 1;
    QPainter& p = s.active();
    const QRect r = p.worldTransform().mapRect(area.adjusted(-reach, -reach, reach, reach)).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (!r.intersects(*s.limit)) return 0;
    if (s.limit->contains(r)) return 1;
    p.save();
    const QTransform t = p.worldTransform();
    p.resetTransform();
    p.setClipRect(*s.limit, Qt::IntersectClip);
    p.setWorldTransform(t);
    return 2;
}

QRegion regionOf(const Path& path) {
    QRegion region;
    // Each closed subpath is filled on its own; the island's shapes have no holes.
    for (const QPolygonF& polygon : qpath(path).toFillPolygons()) region += QRegion(polygon.toPolygon(), Qt::WindingFill);
    return region;
}

namespace {
// The first of `row`'s pixels from `x` to `end` whose alpha is 128 or more (`above`), or less; `end` where none is.
// Alpha's top bit is the pixel's: sixteen pixels' top bits are read at once, as the signs of four floats each.
int nextWithAlphaAbove(const std::uint32_t* row, int x, int end, bool above) {
#if defined(__SSE2__)
    const auto signs = [&](int at) { return _mm_movemask_ps(_mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + at)))); };
    for (; x + 16 <= end; x += 16) {
        int m = signs(x) | signs(x + 4) << 4 | signs(x + 8) << 8 | signs(x + 12) << 12;
        if (!above) m ^= 0xFFFF;
        if (m) return x + std::countr_zero(unsigned(m));
    }
#endif
    for (; x < end; ++x)
        if ((row[x] >> 31 != 0) == above) return x;
    return end;
}
}

QRegion alphaRegion(const QImage& image, const QRect& area) {
    const QRect r = area.intersected(image.rect());
    // Read straight from the pixels, in the banded form a region keeps (rows with the same runs share a band):
    // no copy of the area, no mask image and no bitmap made on the way, each a fresh allocation every frame.
    std::vector<QRect> rects;
    std::vector<std::pair<int, int>> runs, band;
    int bandTop = r.top();
    const auto close = [&](int bottom) {
        for (const auto& [x0, x1] : band) rects.emplace_back(QPoint(x0, bandTop), QPoint(x1, bottom));
    };
    const int end = r.right() + 1;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        runs.clear();
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        for (int x = r.left(); x < end;) {
            const int start = nextWithAlphaAbove(row, x, end, true);
            if (start == end) break;
            x = nextWithAlphaAbove(row, start, end, false);
            runs.emplace_back(start, x - 1);
        }
        if (runs == band) continue;
        close(y - 1);
        band.swap(runs);
        bandTop = y;
    }
    close(r.bottom());
    QRegion region;
    if (!rects.empty()) region.setRects(rects.data(), int(rects.size()));
    return region;
}

QPainter& QPainterCanvas::painter() { return m_surfaces.back()->active(); }

void QPainterCanvas::save() {
    Surface& s = *m_surfaces.back();
    // A state left open past its restore is saved from the same state as this one: this one may take it (see clip()).
    const bool resaves = s.unrestored && !s.unrestored->resaved;
    if (!resaves) restoreUnrestored();
    auto& clips = s.activeClips();
    clips.push_back(clips.back());
    if (!s.maskPainter) {
        s.pendingClips.push_back(s.pendingClips.back());
        // The state left open may hold a clip of its own.
        s.clipsHere.push_back(resaves);
        s.ahead.push_back(Surface::Ahead::none);
        if (resaves) {
            s.saved.push_back({ s.unrestored->state.world, s.unrestored->state.opacity, s.unrestored->state.hints, s.unrestored->state.mode });
            s.unrestored->resaved = true;
            return;
        }
        const QPainter& p = *s.painter;
        s.saved.push_back({ p.worldTransform(), p.opacity(), p.renderHints(), p.compositionMode() });
    }
    painter().save();
}

void QPainterCanvas::restore() {
    restoreUnrestored();
    Surface& s = *m_surfaces.back();
    auto& clips = s.activeClips();
    // A restore without a save here would take a kept painter's own saved state (see beginOn, SinkPainter).
    if (clips.size() < 2) return;
    clips.pop_back();
    if (!s.maskPainter && s.pendingClips.size() > 1) {
        std::optional<Surface::PendingClip> pending = std::move(s.pendingClips.back());
        s.pendingClips.pop_back();
        s.clipsHere.pop_back();
        const bool twice = s.ahead.back() == Surface::Ahead::traced;
        s.ahead.pop_back();
        Surface::Saved state = std::move(s.saved.back());
        s.saved.pop_back();
        if (twice) s.painter->restore();
        // Qt traces a path clip anew in each state that clips by it, and a view draws its shape's fill, its
        // backdrop and its rim each in a state of its own clipped by the same shape. A state whose only change
        // that outlasts its drawing is one path clip stays open until the next call: where that saves and clips
        // by the same path again, it takes this state as it is (see clip()), traced clip and all.
        const QPainter& p = *s.painter;
        if (!twice && state.clip && state.clipsOnce && p.renderHints() == state.hints && p.compositionMode() == state.mode) {
            s.unrestored = Surface::Unrestored { std::move(state), std::move(pending) };
            return;
        }
    }
    painter().restore();
}

void QPainterCanvas::restoreUnrestored(const QRectF* drawing) {
    if (m_surfaces.empty()) return;
    Surface& s = *m_surfaces.back();
    if (s.unrestored) {
        const bool resaved = s.unrestored->resaved;
        s.unrestored.reset();
        s.painter->restore();
        if (resaved) {
            // Saved anew from the state below as that is in the view of what follows: without a clip traced ahead
            // there (for the state left open, when that clipped by its own curve).
            if (Surface::Ahead& below = s.ahead[s.ahead.size() - 2]; below == Surface::Ahead::ahead) {
                s.painter->restore();
                below = Surface::Ahead::none;
            }
            s.painter->save();
            s.clipsHere.back() = false;
        }
    }
    if (s.ahead.back() != Surface::Ahead::ahead) return;
    // Drawing that reaches within the traced clip's bounds finds there what it finds in the state without it (a
    // shape's own fill or rim, most often): it is kept until unclip() finds whether the drawing takes it.
    if (drawing && !s.maskPainter && s.painter->clipBoundingRect().intersects(*drawing)) return;
    s.painter->restore();
    s.ahead.back() = Surface::Ahead::none;
}

void QPainterCanvas::concatenate(const AffineTransform& t) {
    restoreUnrestored();
    painter().setWorldTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}

void QPainterCanvas::fold(std::uint64_t call, std::uint64_t word, const Paint* paint) {
    std::uint64_t& shape = m_surfaces.back()->shape;
    shape = shapeWord(shapeWord(shape, call), word);
    if (paint) shape = paintAlphas(shape, *paint);
}

void QPainterCanvas::clip(const Path& path, bool antialias) {
    const StageTime time(counts().clipMs, logsFrames());
    Surface& s = *m_surfaces.back();
    s.activeClips().back() = true;
    fold(shapeOfClip, antialias);
    const bool curved = !isRectangle(path);
    if (s.unrestored && s.unrestored->resaved && !s.maskPainter && !s.target && curved) {
        // The state left open clipped by this path at this same state: it is the state this clip makes.
        const Surface::PendingClip& before = *s.unrestored->state.clip;
        if (before.antialias == antialias && exactlySame(before.transform, s.unrestored->state.world) && exactlySame(before.path, qpath(path))) {
            QPainter& p = *s.painter;
            p.setWorldTransform(s.unrestored->state.world);
            p.setOpacity(s.unrestored->state.opacity);
            s.pendingClips.back() = std::move(s.unrestored->pending);
            s.saved.back().clip = std::move(s.unrestored->state.clip);
            s.unrestored.reset();
            return;
        }
    }
    restoreUnrestored();
    auto& p = painter();
    if (!s.maskPainter && s.saved.size() + 1 == s.pendingClips.size() && !s.saved.empty()) {
        Surface::Saved& level = s.saved.back();
        if (level.clip || s.target || !curved) level.clipsOnce = false;
    }
    // A curved clip on a layer is traced only once drawing reaches past what it covers whole: a frame of a small
    // change inside a rounded shell draws inside it, where it cuts nothing. Until then the whole pixels around it
    // clip, which cut nothing it keeps. Not on the target: under its region, a path traced after the rectangle came
    // out a few levels apart at the edge from the path alone.
    if (!s.maskPainter && !s.target && curved) {
        QPainterPath q = qpath(path);
        const QTransform t = p.worldTransform();
        const QRect bounds = t.mapRect(q.boundingRect()).toAlignedRect();
        // A pending clip that covers all of this one whole cuts nothing it lets through: it is not traced.
        unclip(bounds.adjusted(-1, -1, 1, 1));
        p.resetTransform();
        p.setClipRect(bounds, Qt::IntersectClip);
        p.setWorldTransform(t);
        s.clipsHere.back() = true;
        s.pendingClips.back() = Surface::PendingClip { std::move(q), t, antialias, s.pendingClips.size() - 1 };
        if (!s.saved.empty() && s.saved.back().clipsOnce) s.saved.back().clip = s.pendingClips.back();
        return;
    }
    if (curved) ++counts().clipPathsTraced;
    if (!s.maskPainter) s.clipsHere.back() = true;
    p.setRenderHint(QPainter::Antialiasing, antialias);
    p.setClipPath(qpath(path), Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, true);
}

namespace {
// Whether `path` holds all of `r`. Qt's answer costs more than the rest of a frame's clipping, and frame after frame
// the same clip (the island's shell) is asked about drawing in the same place (the bars): rectangles it was found to
// hold are kept for each of the last few paths, exactly as they were, and what lies in one of them is held too. A
// rectangle found held is tried joined with the one kept, so drawing that moves about within one place soon asks
// nothing more.
bool pathHolds(const QPainterPath& path, const QRectF& r) {
    struct Held {
        QPainterPath path;
        QRectF rect;
    };
    thread_local std::array<std::optional<Held>, 4> held;
    thread_local std::size_t next = 0;
    const auto within = [](const QRectF& inner, const QRectF& outer) {
        return inner.left() >= outer.left() && inner.right() <= outer.right() && inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
    };
    std::optional<Held>* kept = nullptr;
    for (auto& h : held)
        if (h && exactlySame(h->path, path)) kept = &h;
    if (kept && within(r, (*kept)->rect)) return true;
    ++QPainterCanvas::counts().clipHoldsAsked;
    if (!path.contains(r)) return false;
    if (!kept) {
        kept = &held[next];
        next = (next + 1) % held.size();
        *kept = Held { path, r };
        return true;
    }
    const QRectF joined = r.united((*kept)->rect);
    ++QPainterCanvas::counts().clipHoldsAsked;
    (*kept)->rect = path.contains(joined) ? joined : r;
    return true;
}
}

bool QPainterCanvas::clipHolds(QRect reach) {
    Surface& s = *m_surfaces.back();
    if (s.maskPainter || !s.pendingClips.back()) return true;
    const Surface::PendingClip& pending = *s.pendingClips.back();
    if (pending.transform.type() > QTransform::TxScale) return false;
    const QPainter& p = *s.painter;
    if (p.hasClipping()) reach &= p.worldTransform().mapRect(p.clipBoundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    if (s.limit) reach &= *s.limit;
    return reach.isEmpty() || pathHolds(pending.path, pending.transform.inverted().mapRect(QRectF(reach)));
}

void QPainterCanvas::unclip(const std::optional<QRect>& reach) {
    Surface& s = *m_surfaces.back();
    if (s.maskPainter || !s.pendingClips.back()) return;
    QPainter& p = *s.painter;
    const std::size_t top = s.pendingClips.size() - 1;
    if (s.ahead[top] == Surface::Ahead::ahead) {
        // What the state traced ahead does not hold, the one without it does not hold either.
        if (!reach || !clipHolds(*reach)) {
            s.ahead[top] = Surface::Ahead::traced;
            s.pendingClips[top].reset();
            return;
        }
        p.restore();
        s.ahead[top] = Surface::Ahead::none;
    }
    if (reach && clipHolds(*reach)) return;
    ++counts().clipPathsTraced;
    // Qt drops a path traced in a state as that state is restored. A view clipped by its shape draws its backdrop
    // and its fill each in a state of its own within that one, then strokes its rim there, tracing the shape again.
    // Where the state open was saved from the one the clip was given in and clips nothing of its own, the clip is
    // traced in one more state saved from that one, and the open state is saved anew from it: Qt's clips are the
    // same, in the same order. Back in the state it was given in, it is dropped but for drawing it serves (see
    // restoreUnrestored()): what finds that it holds the drawing draws without it, as before.
    const std::size_t given = s.pendingClips.back()->level;
    const bool beneath = given > 0 && given + 1 == top && !s.unrestored && !s.clipsHere[top];
    const std::size_t at = beneath ? given : top;
    const Surface::Saved state { p.worldTransform(), p.opacity(), p.renderHints(), p.compositionMode() };
    if (beneath) {
        p.restore();
        p.save();
        s.ahead[at] = Surface::Ahead::ahead;
    }
    const Surface::PendingClip& pending = *s.pendingClips[at];
    const QTransform now = p.worldTransform();
    p.setWorldTransform(pending.transform);
    p.setRenderHint(QPainter::Antialiasing, pending.antialias);
    p.setClipPath(pending.path, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setWorldTransform(now);
    s.clipsHere[at] = true;
    s.pendingClips[top].reset();
    if (!beneath) return;
    // The state open again, as it stood.
    p.save();
    p.setWorldTransform(state.world);
    p.setOpacity(state.opacity);
    if (p.renderHints() != state.hints) {
        p.setRenderHints(p.renderHints() & ~state.hints, false);
        p.setRenderHints(state.hints, true);
    }
    if (p.compositionMode() != state.mode) p.setCompositionMode(state.mode);
}

void QPainterCanvas::unclip(const QRectF& area, double reach) {
    if (!m_surfaces.back()->pendingClips.back()) return;
    unclip(painter().worldTransform().mapRect(area.adjusted(-reach, -reach, reach, reach)).toAlignedRect().adjusted(-1, -1, 1, 1));
}

std::optional<Rect> QPainterCanvas::clipBounds() {
    restoreUnrestored();
    auto& p = painter();
    if (!p.hasClipping()) return std::nullopt;
    const QRectF r = p.clipBoundingRect();
    return Rect { r.x(), r.y(), r.width(), r.height() };
}

void QPainterCanvas::multiplyOpacity(double opacity) {
    restoreUnrestored();
    m_surfaces.back()->shape = shapeNumber(m_surfaces.back()->shape, opacity);
    auto& p = painter();
    p.setOpacity(p.opacity() * std::clamp(opacity, 0.0, 1.0));
}

namespace {
// A rectangle along the axes cut to the clip's whole pixels and one more around them: the pixels the clip lets
// through are the ones the whole rectangle leaves there, and Qt's raster engine traces an antialiased rectangle,
// and walks its spans, as far as it reaches before it clips them. None where the cut leaves it whole or empty.
std::optional<Path> cutToClip(const QPainter& p, const Path& path, const Rect& box) {
    if (!p.hasClipping() || !isRectangle(path)) return std::nullopt;
    const QTransform& t = p.worldTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0) return std::nullopt;
    const QRectF shape = t.mapRect(QRectF(box.minX(), box.minY(), box.width(), box.height()));
    const QRectF clip = QRectF(t.mapRect(p.clipBoundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1));
    const QRectF cut = shape & clip;
    if (cut.isEmpty() || cut == shape) return std::nullopt;
    // A side not cut keeps its own coordinate, not one mapped there and back.
    const double sx = t.m11(), sy = t.m22(), dx = t.dx(), dy = t.dy();
    const double x0 = cut.left() > shape.left() ? (cut.left() - dx) / sx : box.minX();
    const double x1 = cut.right() < shape.right() ? (cut.right() - dx) / sx : box.maxX();
    const double y0 = cut.top() > shape.top() ? (cut.top() - dy) / sy : box.minY();
    const double y1 = cut.bottom() < shape.bottom() ? (cut.bottom() - dy) / sy : box.maxY();
    Path out;
    out.moveTo({ x0, y0 });
    out.lineTo({ x1, y0 });
    out.lineTo({ x1, y1 });
    out.lineTo({ x0, y1 });
    out.close();
    return out;
}
}

void QPainterCanvas::fill(const Path& given, const Paint& paint, bool antialias) {
    const Rect givenBox = given.boundingRect();
    // (A rectangle is cut to the clip's bounds, which a clip traced ahead narrows.)
    const QRectF reach(givenBox.minX() - 1, givenBox.minY() - 1, givenBox.width() + 2, givenBox.height() + 2);
    restoreUnrestored(isRectangle(given) ? nullptr : &reach);
    const StageTime time(counts().fillMs, logsFrames());
    fold(shapeOfFill, antialias, &paint);
    auto& p = painter();
    if (outsideClip(p, givenBox)) return;
    const std::optional<Path> cut = cutToClip(p, given, givenBox);
    const Path& path = cut ? *cut : given;
    const Rect box = cut ? cut->boundingRect() : givenBox;
    counts().pixelsFilled += std::lround(box.width() * box.height() * std::abs(p.worldTransform().m11() * p.worldTransform().m22()));
    const QRectF area(box.minX(), box.minY(), box.width(), box.height());
    unclip(area, 0);
    // Over pixels nothing was drawn on yet, a rectangle on pixel edges is copied in: the pixels it blends over
    // clear ones, with nothing cleared first.
    const std::optional<QRect> whole = fillsWhole(path, area);
    // A plain colour where nothing was drawn yet in this frame is written rather than blended over the clear pixels
    // there: the same pixels, and Qt writes them on this thread, where it splits a blend of many rows over its thread
    // pool and waits for the pieces, which costs more than the blend.
    const auto* colour = std::get_if<Color>(&paint);
    // An opaque rectangle in a mask off pixel edges (one an animation scales) gives full alpha to the pixels it covers
    // whole as well: like one on pixel edges, those are not drawn while nothing reads them, and masking passes them
    // by. Only its edges are drawn.
    std::optional<QRect> inside;
    if (Surface& s = *m_surfaces.back(); !whole && colour && colour->alpha >= 1 && s.maskPainter && !s.maskKept && !s.activeClips().back()
                                         && !p.hasClipping() && p.opacity() == 1 && p.compositionMode() == QPainter::CompositionMode_SourceOver
                                         && p.worldTransform().type() <= QTransform::TxScale && isRectangle(path)) {
        const QRectF d = p.worldTransform().mapRect(area);
        // (Within the mask's image: the rectangle often reaches past it.) Where what was drawn beside it reached the
        // pixels along its edges (a gradient above it), those within.
        const QRect covered = QRect(QPoint(int(std::ceil(d.left())), int(std::ceil(d.top()))), QPoint(int(std::floor(d.right())) - 1, int(std::floor(d.bottom())) - 1))
                              & (s.mask.image ? s.mask.image->rect() : QRect());
        for (const int in : { 0, 2 }) {
            const QRect r = covered.adjusted(in, in, -in, -in);
            if (r.width() <= 2 || r.height() <= 2 || qint64(r.width()) * r.height() <= qint64(s.mask.opaque.width()) * s.mask.opaque.height()) break;
            if (!claimBlank(r)) continue;
            fillOpaque(s.mask);
            s.mask.opaque = r;
            inside = r;
            break;
        }
    }
    // Under a layer's clip (the glass's tint in the shell as the island grows), what the clip and a rectangle of a
    // plain colour over pixels nothing was drawn on yet cover whole is written without being cleared first. Not a
    // gradient: in source mode Qt fetches it in runs that break where coverage falls short of whole.
    const bool covered = !whole && !inside && colour && claimCoveredFill(path, area);
    const bool written = !whole && (ink(area, 0, colour && p.compositionMode() == QPainter::CompositionMode_SourceOver && !m_surfaces.back()->activeClips().back()) || covered);
    const int limit = limited(area, 0);
    if (!limit) return;
    if (whole) {
        p.setCompositionMode(QPainter::CompositionMode_Source);
        Surface& s = *m_surfaces.back();
        // Full alpha in a mask leaves the content under it as it is: masking passes it by, and nothing else reads
        // it, so it is not drawn.
        if (const auto* c = std::get_if<Color>(&paint); c && c->alpha >= 1 && s.maskPainter
                                                        && qint64(whole->width()) * whole->height() > qint64(s.mask.opaque.width()) * s.mask.opaque.height()) {
            fillOpaque(s.mask);
            s.mask.opaque = *whole;
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            if (limit == 2) p.restore();
            return;
        }
    }
    if (inside) {
        p.save();
        const QTransform t = p.worldTransform();
        p.resetTransform();
        p.setClipRegion(QRegion(t.mapRect(area).toAlignedRect()) - QRegion(*inside));
        p.setWorldTransform(t);
    }
    p.setRenderHint(QPainter::Antialiasing, antialias);
    // A rectangle on pixel edges over what is drawn is filled as whole device pixels (an antialiased one's edge can
    // come out a level short under a scale); one copied in over blank pixels goes by its path, as it always did: as a
    // rectangle there, a layer over a small canvas and over a large one came out a level apart at its edge.
    if (const std::optional<QRect> on = whole ? std::nullopt : onPixels(p, path, area); on && colour) {
        const QTransform t = p.worldTransform();
        p.setWorldTransform(QTransform());
        if (written) p.setCompositionMode(QPainter::CompositionMode_Source);
        p.fillRect(*on, qbrush(paint));
        if (written) p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setWorldTransform(t);
    } else if (!fillCapsule(p, path, box, paint, antialias) && !fillStamped(p, path, box, paint, antialias)) {
        if (written) p.setCompositionMode(QPainter::CompositionMode_Source);
        ++counts().pathsRasterized;
        p.fillPath(filledPath(path), qbrush(paint));
        if (written) p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    p.setRenderHint(QPainter::Antialiasing, true);
    if (whole) p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (inside) p.restore();
    if (limit == 2) p.restore();
}

bool QPainterCanvas::claimCoveredFill(const Path& path, const QRectF& area) {
    Surface& s = *m_surfaces.back();
    QPainter& p = s.active();
    QImage* image = s.activeImage();
    if (s.target || s.maskPainter || s.limit || !image || !s.activeClips().back() || p.opacity() != 1
        || p.compositionMode() != QPainter::CompositionMode_SourceOver || p.worldTransform().type() > QTransform::TxScale || !isRectangle(path))
        return false;
    const QTransform t = p.worldTransform();
    const QRectF d = t.mapRect(area);
    // All it reaches (as ink() reckons it) was drawn on by nothing yet, so what is not claimed is cleared before it.
    QRect reach = d.toAlignedRect().adjusted(-1, -1, 1, 1);
    if (p.hasClipping()) reach &= t.mapRect(p.clipBoundingRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    reach &= image->rect();
    if (reach.isEmpty() || !s.activeBuffer().blank.holds(reach)) return false;
    // The pixels the rectangle covers whole, one in from its edges.
    const QRect inner = QRect(QPoint(int(std::ceil(d.left())), int(std::ceil(d.top()))), QPoint(int(std::floor(d.right())) - 1, int(std::floor(d.bottom())) - 1))
                            .adjusted(1, 1, -1, -1);
    if (inner.width() <= 0 || inner.height() <= 0) return false;
    p.resetTransform();
    const QRegion clip = p.clipRegion();
    p.setWorldTransform(t);
    // Of the clip's region, each band two pixels in from its edges (see coveredWhole) lies within what it covers
    // whole; the bands along a curve, a row or two tall, are left to be cleared.
    LayerBuffer& b = s.activeBuffer();
    bool claimed = false;
    for (const QRect& band : clip) {
        const QRect r = meet(band.adjusted(2, 2, -2, -2), inner);
        if (long(r.width()) * r.height() < smallStale) continue;
        claimWritten(b, s.inked, r);
        claimed = true;
    }
    return claimed;
}

std::optional<QRect> QPainterCanvas::fillsWhole(const Path& path, const QRectF& area) {
    Surface& s = *m_surfaces.back();
    QPainter& p = s.active();
    if (p.opacity() != 1 || s.activeClips().back()) return std::nullopt;
    const std::optional<QRect> on = onPixels(p, path, area);
    if (!on) return std::nullopt;
    const QRect pixels = *on;
    // The target's painter is clipped to its region, a layer's only by paths (under which nothing is copied) and,
    // when it is drawn again in part, to what changed.
    if (s.target) {
        if (!m_region.contains(pixels)) return std::nullopt;
    } else if (p.hasClipping()) {
        return std::nullopt;
    }
    if (s.limit && !s.maskPainter && !s.limit->contains(pixels)) return std::nullopt;
    if (!claimBlank(pixels)) return std::nullopt;
    return pixels;
}

void QPainterCanvas::stroke(const Path& path, const Paint& paint, const StrokeStyle& style) {
    // A miter reaches at most its limit times half the line width beyond the path.
    const Rect box = path.boundingRect();
    const double reach = 1 + style.lineWidth * std::max(1.0, style.miterLimit) / 2;
    const QRectF reached(box.minX() - reach, box.minY() - reach, box.width() + 2 * reach, box.height() + 2 * reach);
    restoreUnrestored(&reached);
    const StageTime time(counts().strokeMs, logsFrames());
    if (style.lineWidth <= 0) return;
    fold(shapeOfStroke, std::bit_cast<std::uint64_t>(style.lineWidth), &paint);
    QPen pen(qbrush(paint), style.lineWidth);
    pen.setCapStyle(style.cap == LineCap::round ? Qt::RoundCap : style.cap == LineCap::square ? Qt::SquareCap : Qt::FlatCap);
    pen.setJoinStyle(style.join == LineJoin::round   ? Qt::RoundJoin
                     : style.join == LineJoin::bevel ? Qt::BevelJoin
                                                     : Qt::SvgMiterJoin);
    pen.setMiterLimit(style.miterLimit);
    if (!style.dash.empty()) {
        // Qt counts dashes in line widths; an odd list repeats as the platform's does.
        QList<qreal> pattern;
        for (int pass = 0; pass < (style.dash.size() % 2 ? 2 : 1); ++pass)
            for (double d : style.dash) pattern.push_back(std::max(d, 0.001) / style.lineWidth);
        pen.setDashPattern(pattern);
        pen.setDashOffset(style.dashPhase / style.lineWidth);
    }
    auto& p = painter();
    if (outsideClip(p, box, reach)) return;
    const QRectF area(box.minX(), box.minY(), box.width(), box.height());
    unclip(area, reach);
    inkAlong(path, area, reach);
    const int limit = limited(area, reach);
    if (!limit) return;
    p.strokePath(qpath(path), pen);
    if (limit == 2) p.restore();
}

void QPainterCanvas::drawImage(const Bitmap& image, const Rect& d, Interpolation interpolation) {
    const QRectF area(d.minX(), d.minY(), d.width(), d.height());
    restoreUnrestored(&area);
    if (image.isNull()) return;
    fold(shapeOfImage, reinterpret_cast<std::uintptr_t>(image.pixels()));
    const QImage source(image.pixels(), image.width(), image.height(), image.width() * 4, QImage::Format_RGBA8888);
    auto& p = painter();
    // Qt samples an image, and draws glyphs, otherwise under a rectangle's clip than under a path's.
    unclip({});
    ink(area, 0);
    const int limit = limited(area, 0);
    if (!limit) return;
    const StageTime time(counts().imageMs);
    p.setRenderHint(QPainter::SmoothPixmapTransform, interpolation != Interpolation::none);
    // Qt samples a scaled image of straight alpha through its own premultiplied copy of each pixel it reads, four to
    // a pixel drawn: premultiplied once beforehand, as Qt premultiplies, the same pixels take its fast path. Not an
    // image larger than it lands (a cover drawn small), whose copy would cost more than the pixels drawn.
    const QTransform& t = p.worldTransform();
    const QRectF device = t.mapRect(area);
    if (interpolation != Interpolation::none && source.hasAlphaChannel() && source.pixelFormat().premultiplied() == QPixelFormat::NotPremultiplied
        && t.type() <= QTransform::TxScale && (std::abs(device.width() - source.width()) > 1e-9 || std::abs(device.height() - source.height()) > 1e-9)
        && double(source.width()) * source.height() <= device.width() * device.height()) {
        p.drawImage(area, source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
        ++counts().imagesPremultiplied;
    } else {
        p.drawImage(area, source);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (limit == 2) p.restore();
}

void QPainterCanvas::drawText(const TextRun& run, Point origin, const Paint& paint) {
    // Text reaches at most 1.5 em a byte: a run that cannot reach the clip is not shaped.
    const double em = run.font.size;
    const double bytes = double(run.text.size());
    const QRectF reach(origin.x - em, origin.y - 1.5 * em, (bytes * 1.5 + 2) * em + std::abs(run.tracking) * bytes, 2.5 * em);
    restoreUnrestored(&reach);
    fold(shapeOfText, std::hash<std::string_view>()(run.text), &paint);
    auto& p = painter();
    if (p.hasClipping() && !p.clipBoundingRect().intersects(reach)) return;
    unclip({});
    ink(reach, 0);
    const int limit = limited(reach, 0);
    if (!limit) return;
    const StageTime time(counts().textMs);
    QPen pen;
    pen.setBrush(qbrush(paint));
    p.setPen(pen);
    QtTextShaper::drawText(p, run.text, run.font, run.tracking, origin.x, origin.y);
    if (limit == 2) p.restore();
}

QRect QPainterCanvas::layerPixels(const LayerStyle& style, const Rect& bounds) {
    Surface& parent = *m_surfaces.back();
    QPainter& pp = parent.active();
    const QRectF device = pp.worldTransform().mapRect(QRectF(bounds.minX(), bounds.minY(), bounds.width(), bounds.height()));
    QRect pixels = device.toAlignedRect().intersected(QRect(-4096, -4096, 8192 + parent.device->width(), 8192 + parent.device->height()));
    if (m_beginningAside) return pixels;
    // Only what can reach the clip, or the layer this one is drawn into, is drawn: that area widened by how far
    // blur and shadow carry pixels.
    const double spread = styleSpread(style);
    const double scale = std::max(std::abs(pp.worldTransform().m11()) + std::abs(pp.worldTransform().m21()),
                                  std::abs(pp.worldTransform().m12()) + std::abs(pp.worldTransform().m22()));
    const int reach = int(std::ceil(spread * scale)) + 2;
    if (pp.hasClipping()) pixels &= pp.worldTransform().mapRect(pp.clipBoundingRect()).toAlignedRect().adjusted(-reach, -reach, reach, reach);
    // Nor beyond what it is drawn into: an offscreen canvas's target has no clip, and a layer there is often much
    // larger than the target (what lies behind a small glass, drawn again).
    const QRect into = parent.image() ? parent.extent : QRect(0, 0, parent.device->width(), parent.device->height());
    pixels &= into.adjusted(-reach, -reach, reach, reach);
    return pixels;
}

void QPainterCanvas::beginLayer(const LayerStyle& style, const Rect& bounds) {
    restoreUnrestored();
    openLayer(style, layerPixels(style, bounds), nullptr, {});
}

void QPainterCanvas::openLayer(const LayerStyle& style, const QRect& pixels, std::unique_ptr<QImage> image, const QRect& dirty) {
    Surface& parent = *m_surfaces.back();
    QPainter& pp = parent.active();
    ++counts().layersDrawn;
    auto layer = newSurface();
    const QSize size(std::max(1, pixels.width()), std::max(1, pixels.height()));
    // The layer drawn alone over what was put back is drawn in the image kept for it, as the one it is drawn into.
    KeptPainter::Held* held = nullptr;
    if (!image && m_kept && m_putBack) {
        held = m_surfaces.size() == 1 ? &m_kept->m_held[0] : m_surfaces.size() == 2 && parent.held ? &m_kept->m_held[1] : nullptr;
        if (held && held->lent) held = nullptr;
    }
    if (held) {
        if (held->image && LayerPool::suits(held->image->size(), size)) {
            // Into the surface's own buffer, whose lists keep their memory from frame to frame.
            layer->buffer.image = std::move(held->image);
            layer->buffer.dirty = held->dirty;
            reopen(layer->buffer);
        } else {
            // Ended before the image it paints goes.
            held->painter.reset();
            layer->buffer = LayerPool::fresh(LayerPool::rounded(size), size);
        }
        held->lent = true;
        layer->held = held;
    } else {
        layer->buffer = image ? LayerBuffer { std::move(image), dirty, {}, {}, {} } : layerPool().take(size);
    }
    layer->buffer.asked = size;
    layer->device = layer->image();
    layer->style = style;
    layer->origin = pixels.topLeft();
    layer->offset = parent.offset + pixels.topLeft();
    layer->extent = QRect(QPoint(0, 0), size);
    layer->painter = held ? lendKeptPainter(held->painter, layer->image()) : paintOn(layer->image());
    layer->painter->setRenderHints(pp.renderHints());
    QTransform t = pp.worldTransform();
    t *= QTransform::fromTranslate(-pixels.left(), -pixels.top());
    layer->painter->setWorldTransform(t);
    m_surfaces.push_back(std::move(layer));
    if (m_keeping && !m_keeping->depth) keepUnder(style);
}

void QPainterCanvas::keepUnderNextLayer(std::uint64_t key, const Rect& frame) {
    if (m_keeping && m_keeping->depth) return;
    m_keeping.reset();
    if (key && m_kept) m_keeping = Keeping { key, frame };
}

namespace {
bool allPixels(const QImage& image, const QRect& r, bool (*test)(QRgb)) {
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y)) + r.left();
        if (!std::all_of(row, row + r.width(), test)) return false;
    }
    return true;
}
// Copies `from`'s pixels at `area` into `to`, an image of that size, in place.
void copyInto(QImage& to, const QImage& from, const QRect& area) {
    const std::size_t row = std::size_t(area.width()) * sizeof(QRgb);
    const WritableRows rows(to);
    for (int y = 0; y < area.height(); ++y) std::memcpy(rows.pixels(y), from.constScanLine(area.top() + y) + area.left() * sizeof(QRgb), row);
}
bool plainlyComposed(const LayerStyle& s) {
    return s.opacity == 1 && s.blendMode == BlendMode::normal && !s.shadow && s.blurRadius == 0 && s.brightness == 0;
}
}

void QPainterCanvas::keepUnder(const LayerStyle& style) {
    Keeping& k = *m_keeping;
    // A frame that draws the layer again keeps what lies under it anew, or nothing.
    const auto drop = [&] { std::erase_if(m_kept->m_unders, [&](const KeptPainter::Under& u) { return u.key == k.key; }); };
    const auto forget = [&] {
        drop();
        m_keeping.reset();
    };
    // Drawn into a layer composed as it is, clear where this one can reach, so that layer's pixels there are this one's.
    Surface& within = *m_surfaces[m_surfaces.size() - 2];
    QPainter& pp = within.active();
    QImage* image = within.activeImage();
    const bool plain = style.opacity == 1 && style.blendMode == BlendMode::normal && style.blurRadius == 0 && style.brightness == 0 && m_surfaces.size() >= 3
                    && within.image() && !within.maskPainter && plainlyComposed(within.style) && pp.opacity() == 1
                    && pp.compositionMode() == QPainter::CompositionMode_SourceOver;
    if (!plain || !image) return forget();
    const QTransform& t = pp.worldTransform();
    const double scale = std::max(std::abs(t.m11()) + std::abs(t.m21()), std::abs(t.m12()) + std::abs(t.m22()));
    const int spread = int(std::ceil(styleSpread(style) * scale));
    const QRect ink = t.mapRect(QRectF(k.frame.minX(), k.frame.minY(), k.frame.width(), k.frame.height())).toAlignedRect().adjusted(-spread, -spread, spread, spread);
    const QRect at = ink.adjusted(-2, -2, 2, 2);
    k.pixels = at.translated(within.offset);
    k.ink = ink.translated(within.offset);
    if (keepsPutBack()) return;
    drop();
    if (!m_region.contains(k.pixels) || !image->rect().contains(at)) return m_keeping.reset();
    touch(within.activeBuffer(), *image, at);
    if (!allPixels(*image, at, [](QRgb p) { return p == 0; })) return m_keeping.reset();
    k.depth = m_surfaces.size() - 1;
}

bool QPainterCanvas::keepsPutBack() {
    // The layer's pixels reach the box put back, and it is drawn straight into the layer opened over them, which
    // nothing else is drawn into: what lies under stands as it was kept.
    Keeping& k = *m_keeping;
    if (m_putBack != k.key || m_surfaces.size() != 3) return false;
    const auto it = m_kept->under(k.key);
    if (it == m_kept->m_unders.end() || it->pixels != k.pixels) return false;
    k.depth = 2;
    k.again = true;
    return true;
}

bool QPainterCanvas::drawsAgainAlone() const {
    // Ended, the layer is no longer among the surfaces: the one it was drawn into is last.
    return m_keeping && m_keeping->again && m_surfaces.size() == m_keeping->depth;
}

std::vector<KeptPainter::Under>::iterator KeptPainter::under(std::uint64_t key) {
    return std::find_if(m_unders.begin(), m_unders.end(), [&](const Under& u) { return u.key == key; });
}

std::optional<Rect> QPainterCanvas::keptUnder(std::uint64_t key) {
    if (!m_kept) return std::nullopt;
    const auto it = m_kept->under(key);
    if (it == m_kept->m_unders.end()) return std::nullopt;
    if (it->keptIn != m_kept->m_frames && m_region.intersects(it->pixels)) {
        m_kept->m_unders.erase(it);
        return std::nullopt;
    }
    const QRect& p = it->pixels;
    return Rect { p.left() / m_scale, p.top() / m_scale, p.width() / m_scale, p.height() / m_scale };
}

bool QPainterCanvas::putBackUnder(std::uint64_t key) {
    if (!m_kept || m_surfaces.size() != 1) return false;
    const auto it = m_kept->under(key);
    if (it == m_kept->m_unders.end()) return false;
    const QRect p = it->pixels;
    const std::size_t row = std::size_t(p.width()) * sizeof(QRgb);
    bool holds = m_region == p && m_target->rect().contains(p);
    for (int y = 0; holds && y < p.height(); ++y)
        holds = std::memcmp(m_target->constScanLine(p.top() + y) + p.left() * sizeof(QRgb), it->after.constScanLine(y), row) == 0;
    if (!holds) {
        m_kept->m_unders.erase(it);
        return false;
    }
    const WritableRows rows(*m_target);
    for (int y = 0; y < p.height(); ++y) std::memcpy(rows.pixels(p.top() + y) + p.left(), it->under.constScanLine(y), row);
    claimBlank(p);
    m_putBack = key;
    ++counts().layersDrawnAlone;
    counts().pixelsPutUnder += long(p.width()) * p.height();
    // The layer it was drawn into, clear there, as the frame drawn whole had it.
    openLayer({}, p, nullptr, {});
    return true;
}

bool QPainterCanvas::beginKeptLayer(const LayerStyle& style, const Rect& bounds, std::uint64_t name, std::uint64_t stamp, bool reuse,
                                    const LayerChange* change, bool* resampled) {
    restoreUnrestored();
    Surface& parent = *m_surfaces.back();
    if (resampled) *resampled = false;
    if (!m_target || !name || !stamp || !keepsImages()) {
        beginLayer(style, bounds);
        return false;
    }
    QPainter& pp = parent.active();
    const QTransform transform = pp.worldTransform() * QTransform::fromTranslate(parent.offset.x(), parent.offset.y());
    // Its bounds in the target's device pixels; what of the layer can show: those within the clip and within what
    // its parent holds.
    const QRectF over = transform.mapRect(QRectF(bounds.minX(), bounds.minY(), bounds.width(), bounds.height()));
    QRect needed = over.toAlignedRect() & parent.bounds();
    if (pp.hasClipping()) needed &= transform.mapRect(pp.clipBoundingRect()).toAlignedRect();
    if (m_beginningAside) needed = over.toAlignedRect();
    KeptLayer* kept = keptLayers().find(name);
    const auto putBack = [&](std::optional<QTransform> moved) {
        auto layer = newSurface();
        if (SinkPainter& sp = sinkPainter(); !sp.lent) {
            sp.lent = true;
            layer->lentSink = true;
            layer->device = &sp.sink;
            layer->painter = lendKeptPainter(sp.painter, &sp.sink);
        } else {
            layer->device = &sink();
            layer->painter = paintOn(&sink());
        }
        layer->style = style;
        layer->offset = parent.offset;
        kept->drawnAnew = 0;
        // Moved, its shadow is resampled frame after frame from its pixels: a shadow kept as alpha alone is written
        // out once, in its place.
        if (moved && kept->shadow.format() == QImage::Format_Alpha8) {
            const qsizetype had = kept->bytes();
            kept->shadow = asPixels(kept->shadow);
            keptLayers().resized(*kept, had);
        }
        layer->reused = *kept;  // its images are shared, not copied
        layer->moved = moved;
        m_surfaces.push_back(std::move(layer));
        ++counts().layersPutBack;
        return true;
    };
    const bool same = kept && !kept->bare && reuse && kept->stamp == stamp && kept->style == style;
    const auto held = [&] { return heldAround(*kept, needed, transform, over.toAlignedRect(), m_scale); };
    if (same && sameTransform(kept->transform, transform) && (needed.isEmpty() || kept->valid.contains(needed) || held())
        && (!kept->shadowInPart || (parent.target && kept->shadowValid.contains(m_region))) && (kept->shadowDrawn.isEmpty() || resampled))
        return putBack(std::nullopt);
    // In motion, what was kept whole goes where the layer is now, unless that enlarges it much.
    if (same && resampled && kept->whole && !kept->shadowInPart) {
        bool invertible = false;
        QTransform move = kept->transform.inverted(&invertible) * transform;
        if (invertible && std::hypot(move.m11(), move.m12()) <= mostStretch && std::hypot(move.m21(), move.m22()) <= mostStretch) {
            *resampled = true;
            // What was drawn aside where it rests goes back pixel for pixel once it is within a fraction of a
            // pixel of its size there: resampled, its text would soften as it lands.
            const auto near = [](double v, double to) { return std::abs(v - to) < 1.0 / 1024; };
            if (kept->aside && near(move.m11(), 1) && near(move.m22(), 1) && move.m12() == 0 && move.m21() == 0)
                move = QTransform::fromTranslate(std::round(move.dx()), std::round(move.dy()));
            return putBack(move);
        }
    }
    const QRect pixels = layerPixels(style, bounds);
    const QRect placed(pixels.topLeft() + parent.offset, QSize(std::max(1, pixels.width()), std::max(1, pixels.height())));
    // Whether what `k` drew serves as it stands where this drawing changes it only in part.
    // One drawn aside whole holds all of its content, whatever part of the target the canvas drew then.
    const auto servesInPart = [&](const KeptLayer& k) {
        return change && !change->maskChanged && k.drawnContent && k.stamp == change->stamp && k.style == style && sameTransform(k.transform, transform)
            && k.placed == placed && (m_beginningAside ? k.aside && k.whole : k.region == m_region);
    };
    // Drawn whole again where nothing kept served. Drawn as it was last time (shown in more of it, or not to be put
    // back), or as a change of it that could be drawn over in part, its content stays where it was: it rests, and a
    // bare layer is kept again. One drawn as a change of itself at a place or for a part of the target that moves
    // each frame does not rest.
    const bool rests = kept && kept->style == style && sameTransform(kept->transform, transform) && (kept->stamp == stamp || servesInPart(*kept));
    const int keptAnew = kept ? kept->drawnAnew : 0;
    // An animation that resizes the layer changes its shadow on every frame: a wide one is made coarser then.
    const QSizeF size = over.size();
    const bool resized = resampled && kept && (std::abs(kept->size.width() - size.width()) > 0.5 || std::abs(kept->size.height() - size.height()) > 0.5);
    // Scaled alone, neither turned nor mirrored: its bounds then tell how far its content moved.
    const auto upright = [](const QTransform& t) { return t.m12() == 0 && t.m21() == 0 && t.m11() > 0 && t.m22() > 0; };
    const bool rescaled = resampled && kept && upright(kept->transform) && upright(transform)
                          && (kept->transform.m11() != transform.m11() || kept->transform.m22() != transform.m22());
    const bool resizing = resized || rescaled;
    std::optional<ShadowInMotion> shadowInMotion = resizing ? kept->shadowInMotion : std::nullopt;
    // What it drew last, at the same place, stands where its content did not change: only the rest is cleared
    // (as drawing reaches it) and drawn again. The pixels drawn again are whole, and a pixel beyond the change on
    // each side.
    std::unique_ptr<QImage> image;
    QRect dirty;
    std::optional<QRect> limit;
    KeptLayer taken;
    QRect asideInked;
    const auto changed = [&] {
        const Rect& a = change->area;
        return transform.mapRect(QRectF(a.minX(), a.minY(), a.width(), a.height())).toAlignedRect().adjusted(-1, -1, 1, 1);
    };
    // A shadow cast by pixels whose alpha may stay the same where the content changed (inside an opaque shape).
    std::optional<Surface::ShadowBefore> shadowBefore;
    if (kept && change && !change->maskChanged && style.shadow && style.blurRadius <= 0 && !kept->shadow.isNull() && !kept->shadowExact.isEmpty()
        && kept->stamp == change->stamp && kept->style == style && sameTransform(kept->transform, transform)) {
        const QRect area = changed();
        if (kept->placed.contains(area) && placed.contains(area)) {
            shadowBefore = Surface::ShadowBefore { kept->shadow, kept->shadowAt, kept->shadowInPart, kept->shadowValid, kept->shadowExact, area, {} };
            alphaOver(kept->source, kept->from, kept->sourceAt, area, shadowBefore->alpha);
        }
    }
    if (kept && !kept->bare && servesInPart(*kept)) {
        const QRect area = changed();
        taken = keptLayers().take(name);
        image = std::make_unique<QImage>(std::move(taken.source));
        dirty = taken.dirty;
        limit = area.translated(-placed.topLeft()) & QRect(QPoint(0, 0), placed.size());
        // Drawn aside, it goes on holding what it drew outside the change.
        if (m_beginningAside) asideInked = taken.from;
    }
    // What it kept is replaced once it ends: the image it drew in last serves this drawing where it fits, and goes
    // back to the pool where it does not.
    std::optional<QRect> reclaimed;
    if (!image && kept) {
        KeptLayer last = keptLayers().take(name);
        const QSize needs(std::max(1, pixels.width()), std::max(1, pixels.height()));
        if (last.pooled && !last.source.isNull() && LayerPool::suits(last.source.size(), needs) && !layerPool().outsized(name, last.source.size(), needs)) {
            image = std::make_unique<QImage>(std::move(last.source));
            reclaimed = last.dirty;
            last.pooled = false;
        }
        KeptLayers::recycle(std::move(last), name);
    }
    const int drawnAnew = !kept || limit || shadowBefore || rests ? 0 : keptAnew + 1;
    // Else from the pool, where the image it let go of last serves it first.
    std::optional<PixelArea> pooled;
    PixelArea unmapped;
    if (!image) {
        LayerBuffer b = layerPool().take(QSize(std::max(1, pixels.width()), std::max(1, pixels.height())), name);
        image = std::move(b.image);
        pooled = std::move(b.stale);
        unmapped = std::move(b.unmapped);
    }
    openLayer(style, pixels, std::move(image), dirty);
    Surface& layer = *m_surfaces.back();
    layer.drawnAnew = drawnAnew;
    layer.name = name;
    layer.stamp = stamp;
    layer.transform = transform;
    layer.valid = needed;
    layer.resizing = resizing;
    layer.settling = resizing && !resized;
    layer.shadowInMotion = std::move(shadowInMotion);
    layer.over = over;
    layer.limit = limit;
    layer.shadowBefore = std::move(shadowBefore);
    layer.buffer.owner = name;
    if (reclaimed || pooled) {
        // As the pool hands an image over: what it held is cleared only where the layer draws.
        if (reclaimed) layer.buffer.stale = *reclaimed;
        else layer.buffer.stale = std::move(*pooled);
        layer.buffer.blank = layer.buffer.image->rect();
        layer.buffer.unmapped = std::move(unmapped);
    }
    if (limit) {
        layer.buffer.stale = *limit;
        layer.buffer.blank = *limit;
        layer.inked = asideInked;
    }
    if (!taken.mask.isNull()) {
        layer.mask = { std::make_unique<QImage>(std::move(taken.mask)), taken.maskDirty, {}, {}, taken.maskOpaque };
        layer.maskKept = true;
    }
    return false;
}

bool QPainterCanvas::beginKeptAside(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp,
                                    const LayerChange* change) {
    restoreUnrestored();
    m_beginningAside = true;
    beginKeptLayer(style, bounds, identity, stamp, false, change);
    m_beginningAside = false;
    m_surfaces.back()->keepOnly = true;
    m_surfaces.back()->aside = true;
    m_surfaces.back()->drawnAnew = 0;  // drawn once, to be put back
    return m_surfaces.back()->limit.has_value();
}

namespace {
// What an end of a fade is kept under, apart from the layer's own.
std::uint64_t fadeEndName(std::uint64_t identity, int end) {
    std::uint64_t x = identity ^ (end ? 0xA24BAED4963EE407ull : 0x9FB21C651E98DF25ull);
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 27);
}
}

struct QPainterCanvas::FadeEnds {
    KeptLayer* ends[2] { nullptr, nullptr };
};

std::optional<QPainterCanvas::FadeEnds> QPainterCanvas::fadeEnds(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp,
                                                                 std::optional<int>* missing) {
    if (missing) missing->reset();
    Surface& parent = *m_surfaces.back();
    if (!m_target || !identity || !stamp || !keepsImages()) return std::nullopt;
    // Only what is linear in the layer's pixels: its blur and brightness are not kept apart from them.
    if (style.blurRadius > 0 || style.brightness != 0 || (style.blendMode != BlendMode::normal && style.blendMode != BlendMode::plusLighter))
        return std::nullopt;
    if (parent.maskPainter || parent.limit || parent.clipped.back()) return std::nullopt;
    QPainter& pp = parent.active();
    const QTransform transform = pp.worldTransform() * QTransform::fromTranslate(parent.offset.x(), parent.offset.y());
    QRect needed = transform.mapRect(QRectF(bounds.minX(), bounds.minY(), bounds.width(), bounds.height())).toAlignedRect() & parent.bounds();
    if (pp.hasClipping()) needed &= transform.mapRect(pp.clipBoundingRect()).toAlignedRect();
    FadeEnds ends;
    for (int end : { 0, 1 }) {
        KeptLayer* k = keptLayers().find(fadeEndName(identity, end));
        if (k && k->stamp == stamp && k->style == style && sameTransform(k->transform, transform) && (needed.isEmpty() || k->valid.contains(needed))
            && (!k->shadowInPart || (parent.target && k->shadowValid.contains(m_region))) && k->shadowDrawn.isEmpty() && !k->source.isNull()) {
            ends.ends[end] = k;
        } else if (missing && !*missing) {
            *missing = end;
        }
    }
    if (!ends.ends[0] || !ends.ends[1]) return std::nullopt;
    return ends;
}

std::optional<int> QPainterCanvas::missingFadeEnd(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp) {
    restoreUnrestored();
    std::optional<int> missing;
    fadeEnds(style, bounds, identity, stamp, &missing);
    return missing;
}

void QPainterCanvas::beginFadeEnd(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp, int end) {
    restoreUnrestored();
    beginKeptLayer(style, bounds, fadeEndName(identity, end), stamp, false);
    m_surfaces.back()->keepOnly = true;
    m_surfaces.back()->drawnAnew = 0;  // each end is drawn once, to be composed
}

namespace {
// A row's few cuts, sorted in place: std::sort over them trips a false bounds warning.
void sortCuts(int* cuts, int n) {
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && cuts[j - 1] > cuts[j]; --j) std::swap(cuts[j - 1], cuts[j]);
}

// An end of a fade flattened: its image over its shadow, where they stand in the pixels of a surface at `offset`,
// so that each frame of the fade weighs two pictures rather than four. False where the parts do not fit.
bool flattenFadeEnd(KeptLayer& k, QPoint offset) {
    if (!k.source.rect().contains(k.from) || k.source.format() != QImage::Format_ARGB32_Premultiplied) return false;
    if (!k.flat.isNull() && (k.flatOffset == offset || k.shadowFlattened)) return k.flatOffset == offset;
    const QImage shadowPixels = asPixels(k.shadow);
    if (!shadowPixels.isNull() && shadowPixels.format() != QImage::Format_ARGB32_Premultiplied) return false;
    const QRect image(k.sourceAt - offset, k.from.size());
    QRect shadow;
    if (!k.shadow.isNull()) {
        const QPointF at = k.shadowAt - QPointF(offset);
        shadow = QRect(QPoint(qRound(at.x()), qRound(at.y())), k.shadow.size());
    }
    const QRect area = image | shadow;
    k.flat = QImage(area.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    ++QPainterCanvas::counts().imagesAllocated;
    k.flat.fill(0);
    k.flatAt = area.topLeft() + offset;
    k.flatOffset = offset;
    k.flatRows.assign(std::size_t(k.flat.height()), { 0, 0 });
    const WritableRows flat(k.flat);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* d = flat.pixels(y - area.top()) - area.left();
        const bool hasImage = y >= image.top() && y <= image.bottom(), hasShadow = y >= shadow.top() && y <= shadow.bottom();
        const auto* i = hasImage ? reinterpret_cast<const std::uint32_t*>(k.source.constScanLine(y - image.top() + k.from.top())) - image.left() + k.from.left() : nullptr;
        const auto* h = hasShadow ? reinterpret_cast<const std::uint32_t*>(shadowPixels.constScanLine(y - shadow.top())) - shadow.left() : nullptr;
        // The row in the runs over which the same parts reach; the image weighed whole is the image itself.
        int cuts[6] = { area.left(), area.right() + 1, image.left(), image.right() + 1, shadow.left(), shadow.right() + 1 };
        const int n = shadow.isEmpty() ? 4 : 6;
        sortCuts(cuts, n);
        for (int c = 0; c + 1 < n; ++c) {
            const int x0 = cuts[c], x1 = cuts[c + 1];
            const bool inImage = hasImage && x0 >= image.left() && x1 <= image.right() + 1;
            const bool inShadow = hasShadow && x0 >= shadow.left() && x1 <= shadow.right() + 1;
            if (x0 >= x1 || (!inImage && !inShadow)) continue;
            fadeSpan(d + x0, x1 - x0, inImage ? i + x0 : nullptr, nullptr, inShadow ? h + x0 : nullptr, nullptr, 0, 255, true, false);
        }
        const auto* row = d + area.left();
        int first = 0, last = area.width();
        while (first < last && !row[first]) ++first;
        while (last > first && !row[last - 1]) --last;
        k.flatRows[std::size_t(y - area.top())] = { first, last };
    }
    k.shadowFlattened = !k.shadow.isNull();
    k.shadow = QImage();
    return true;
}
}

bool QPainterCanvas::composeFade(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp, double weight) {
    restoreUnrestored();
    const std::optional<FadeEnds> ends = fadeEnds(style, bounds, identity, stamp, nullptr);
    if (!ends) return false;
    Surface& surface = *m_surfaces.back();
    QImage* image = surface.activeImage();
    if (!image || image->format() != QImage::Format_ARGB32_Premultiplied) return false;
    // It reads the clip's region, which must hold the path.
    unclip({});
    QPainter& p = surface.active();
    // Each end as one picture, where it stands in the open surface's pixels.
    struct Part {
        const KeptLayer* end { nullptr };
        QRect rect;
        // The columns of row `y` (the surface's) that are not clear, within `area`: empty where none.
        std::pair<int, int> span(int y, const QRect& area) const {
            if (y < rect.top() || y > rect.bottom()) return { 0, 0 };
            const auto [first, last] = end->flatRows[std::size_t(y - rect.top())];
            const int x0 = std::max(rect.left() + first, area.left()), x1 = std::min(rect.left() + last, area.right() + 1);
            return x0 < x1 ? std::pair { x0, x1 } : std::pair { 0, 0 };
        }
        const std::uint32_t* row(int y) const { return reinterpret_cast<const std::uint32_t*>(end->flat.constScanLine(y - rect.top())) - rect.left(); }
    };
    Part parts[2];
    QRect area;
    for (int end : { 0, 1 }) {
        KeptLayer& k = *ends->ends[end];
        const qsizetype had = k.bytes();
        const bool flat = flattenFadeEnd(k, surface.offset);
        keptLayers().resized(k, had);
        if (!flat) return false;
        parts[end] = { &k, QRect(k.flatAt - surface.offset, k.flat.size()) };
        area |= parts[end].rect;
    }
    p.save();
    p.resetTransform();
    area &= image->rect();
    if (surface.target) area &= m_region;
    if (p.hasClipping()) {
        const QRegion clip = p.clipRegion();
        if (clip.rectCount() > 1) {
            p.restore();
            return false;
        }
        area &= clip.boundingRect();
    }
    const std::uint32_t opacity = spanWeight(p.opacity() * std::clamp(style.opacity, 0.0, 1.0));
    const bool plus = style.blendMode == BlendMode::plusLighter;
    counts().layersPutBack += 2;
    ++counts().fadesComposed;
    if (area.isEmpty()) {
        p.restore();
        return true;
    }
    const StageTime time(counts().composeMs);
    const bool blank = !plus && claimBlank(area);
    if (!blank) ink(QRectF(area), 0);
    const std::uint32_t b = std::uint32_t(std::lround(std::clamp(weight, 0.0, 1.0) * 255));
    // Each row in runs over which the same ends' pixels that are not clear reach. Where neither does, what lies
    // under them stays, and a blank surface (whose pixels are not cleared for it) is cleared.
    long composited = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const std::pair<int, int> spans[2] = { parts[0].span(y, area), parts[1].span(y, area) };
        int cuts[6] = { area.left(), area.right() + 1 }, n = 2;
        for (const auto& [x0, x1] : spans)
            if (x0 < x1) {
                cuts[n++] = x0;
                cuts[n++] = x1;
            }
        if (n == 2 && !blank) continue;
        sortCuts(cuts, n);
        auto* d = reinterpret_cast<std::uint32_t*>(image->scanLine(y));
        for (int c = 0; c + 1 < n; ++c) {
            const int x0 = cuts[c], x1 = cuts[c + 1];
            if (x0 >= x1) continue;
            const std::uint32_t* rows[2];
            for (int j = 0; j < 2; ++j) rows[j] = x0 >= spans[j].first && x1 <= spans[j].second ? parts[j].row(y) + x0 : nullptr;
            if (rows[0] || rows[1]) {
                fadeSpan(d + x0, x1 - x0, rows[0], rows[1], nullptr, nullptr, b, opacity, blank, plus);
                composited += x1 - x0;
            } else if (blank) {
                std::memset(d + x0, 0, std::size_t(x1 - x0) * 4);
            }
        }
    }
    counts().pixelsComposited += composited;
    p.restore();
    // The two ends weighted, as one layer of that style.
    surface.shape = shapeNumber(styleShape(shapeWord(surface.shape, shapeOfFade), style), weight);
    surface.shape = shapeWord(surface.shape, identity);
    return true;
}

void QPainterCanvas::beginMask() {
    restoreUnrestored();
    Surface& layer = *m_surfaces.back();
    fold(shapeOfMask, 0);
    if (!layer.image() || layer.maskPainter) return;
    if (layer.maskKept) {
        // The mask it kept stands: what is drawn for it goes nowhere.
        layer.maskPainter = paintOn(&sink());
        layer.maskPainter->setWorldTransform(layer.painter->worldTransform());
        return;
    }
    layer.mask = layerPool().take(layer.extent.size());
    layer.maskPainter = paintOn(layer.mask.image.get());
    layer.maskPainter->setRenderHints(layer.painter->renderHints());
    layer.maskPainter->setWorldTransform(layer.painter->worldTransform());
}

void QPainterCanvas::endLayer() {
    if (!m_keeping || !m_keeping->depth) return endOpenLayer();
    Keeping& k = *m_keeping;
    const std::size_t depth = m_surfaces.size() - 1;
    if (depth == k.depth) {
        endOpenLayer();
        if (k.again) return;
        // What the layer left in the one it was drawn into: nothing may be drawn over it there, nor by a layer
        // drawn after it beside it.
        const Surface& within = *m_surfaces.back();
        QImage left = within.image()->copy(k.pixels.translated(-within.offset));
        if (!k.left.isNull() && left != k.left) m_keeping.reset();
        else k.left = std::move(left);
        return;
    }
    if (depth != k.depth - 1 || (k.left.isNull() && !k.again)) {
        if (depth < k.depth) m_keeping.reset();
        return endOpenLayer();
    }
    Keeping held = std::move(*std::exchange(m_keeping, std::nullopt));
    if (held.again) {
        endOpenLayer();
        const auto it = m_kept->under(held.key);
        if (it == m_kept->m_unders.end()) return;
        copyInto(it->after, *m_target, held.pixels);
        it->keptIn = m_kept->m_frames;
        counts().pixelsKeptUnder += long(held.pixels.width()) * held.pixels.height();
        return;
    }
    const Surface& within = *m_surfaces.back();
    const QRect at = held.pixels.translated(-within.offset);
    const bool alone = within.image()->copy(at) == held.left;
    Surface& into = *m_surfaces[depth - 1];
    QImage* image = into.activeImage();
    const QRect to = held.pixels.translated(-into.offset);
    const bool kept = alone && image && !into.maskPainter && image->rect().contains(to) && into.active().opacity() == 1;
    if (kept) touch(into.activeBuffer(), *image, to);
    // Into the target, or into a layer opaque where it can reach, which keeps its alpha (and any shadow cast from it).
    const bool holds = kept && (depth == 1 || allPixels(*image, held.ink.translated(-into.offset), [](QRgb p) { return qAlpha(p) == 255; }));
    QImage under = holds ? image->copy(to) : QImage();
    endOpenLayer();
    if (!holds) return;
    m_kept->m_unders.push_back({ held.key, held.pixels, std::move(under), image->copy(to), m_kept->m_frames });
    counts().pixelsKeptUnder += 2 * long(to.width()) * to.height();
}

void QPainterCanvas::endOpenLayer() {
    restoreUnrestored();
    if (m_surfaces.size() < 2) return;
    SurfacePtr layer = std::move(m_surfaces.back());
    m_surfaces.pop_back();
    layer->maskPainter.reset();
    layer->endPainter();
    Surface& parent = *m_surfaces.back();
    m_endedCoarser = false;
    parent.shape = shapeWord(styleShape(shapeWord(parent.shape, shapeOfLayer), layer->style), layer->reused ? layer->reused->shape : layer->shape);
    if (layer->reused) {
        const KeptLayer& k = *layer->reused;
        m_endedCoarser = !k.shadowDrawn.isEmpty();
        const QImage* shadow = k.shadow.isNull() ? nullptr : &k.shadow;
        if (layer->moved) return blendBack(k.style, shadow, k.shadowAt, k.source, k.sourceAt, k.from, &*layer->moved, k.shadowDrawn);
        blendBack(k.style, shadow, k.shadowAt - QPointF(parent.offset), k.source, k.sourceAt - parent.offset, k.from, nullptr, k.shadowDrawn);
        return;
    }
    QImage& image = *layer->image();
    settle(layer->buffer, image);
    if (layer->mask.image && !layer->maskKept) settle(layer->mask, *layer->mask.image);
    const LayerStyle& s = layer->style;
    // What is kept of a named layer once it is composed (nothing, when it drew nothing).
    KeptLayer kept;
    if (layer->name) {
        kept.stamp = layer->stamp;
        kept.style = s;
        kept.transform = layer->transform;
        kept.valid = layer->valid;
        kept.size = layer->over.size();
        kept.shape = layer->shape;
        kept.drawnAnew = layer->drawnAnew;
        kept.aside = layer->aside;
        // Whole when what it drew, and how far its blur and shadow carry that, lies inside its image.
        const int margin = int(std::ceil(styleSpread(s) * m_scale)) + 2;
        kept.whole = (!layer->limit || layer->aside) && layer->extent.contains(layer->inked.adjusted(-margin, -margin, margin, margin));
    }
    auto keep = [&] {
        if (layer->name) keptLayers().add(layer->name, std::move(kept));
    };
    // Only the pixels drawing reached are masked, blurred, shadowed and blended: the rest of a layer is
    // clear, and a layer is often much larger than what it holds.
    QRect drawn = layer->inked & layer->extent;
    const bool masked = layer->mask.image != nullptr;
    if (layer->mask.image) {
        const StageTime time(counts().maskMs);
        // Drawn again over what it held with the mask it had: the rest is masked already.
        const QRect masking = layer->maskKept && layer->limit ? drawn & *layer->limit : drawn;
        // Where the mask has full alpha, the content stays as it is.
        for (const QRect& r : QRegion(masking) - layer->mask.opaque) {
            applyMask(image, *layer->mask.image, r);
            counts().pixelsMasked += long(r.width()) * r.height();
        }
        drawn &= layer->mask.dirty;
    }
    // The mask is kept with the layer's content, or goes back to the pool.
    auto giveMask = [&] {
        if (layer->mask.image) layerPool().give(std::move(layer->mask));
    };
    const bool opaqueBlur = s.blurRadius > 0 && s.blurIsOpaque;
    if (opaqueBlur) drawn = layer->extent;
    if (drawn.isEmpty()) {
        giveMask();
        keep();
        return layer->giveBuffer();
    }

    // What keys the layer's blur and its shadow. A named layer's pixels are known by what they were drawn from: the
    // same stamp at the same place, for the same region of the target, draws the same pixels, so they are not read.
    const auto contentKey = [&](const QImage& pixels, const QRect& within, std::initializer_list<double> seed, bool alphaOnly) {
        if (!layer->name) return digest(pixels, within, seed, alphaOnly);
        const QTransform& t = layer->transform;
        const QRect& r = m_region;
        const Digest d = seeded(mixed(k0, layer->name, k1), mixed(k2, layer->stamp, k3),
                                { t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy(), m_scale, double(layer->offset.x()), double(layer->offset.y()),
                                  double(layer->extent.width()), double(layer->extent.height()), double(r.x()), double(r.y()), double(r.width()),
                                  double(r.height()), double(within.x()), double(within.y()), double(within.width()), double(within.height()),
                                  alphaOnly ? 1.0 : 0.0 });
        return seeded(d.a, d.b, seed);
    };
    // A named layer drawn anew frame after frame is never drawn the same way again while it moves: what keys its
    // pixels by what they were drawn from would find nothing.
    const bool movesEachFrame = layer->name && layer->drawnAnew >= drawnAnewBare;
    // What goes back: `source`'s `from` pixels, which stand at `area` of the layer's image.
    const QImage* source = &image;
    QRect area = drawn;
    QRect from = drawn;
    QImage blurred;
    // What the layer is drawn into.
    const QRect into = parent.image() ? parent.extent : QRect(0, 0, parent.device->width(), parent.device->height());
    // Radii are twice the gaussian deviation, in points. A blur narrower than a third of a pixel leaves every pixel as
    // it is: a layer not kept is composed as drawn, not copied out to be blurred (an opaque one still fills behind).
    // A kept one keeps its copy, so its image goes back to the pool.
    const bool seenBlur = s.blurRadius > 0 && (opaqueBlur || s.blurRadius * m_scale / 2 >= 0.3);
    if (seenBlur || (s.blurRadius > 0 && layer->name)) {
        const double sigma = s.blurRadius * m_scale / 2;
        const int reach = blurReach(sigma);
        area = opaqueBlur ? layer->extent : drawn.adjusted(-reach, -reach, reach, reach) & layer->extent;
        // A blur that casts no shadow and is not kept gives back only its pixels that land in the surface it is
        // drawn into (a layer is often much larger: what lies behind a small glass, drawn again). At full
        // resolution only those are made, from as far around them as the blur reads; a wider blur, which runs on a
        // smaller copy, makes only as much of that copy as they need, on the whole layer's grid.
        const QRect lands = area & into.translated(-layer->origin);
        const std::optional<int> support = blurSupport(sigma);
        const bool partOnly = !layer->name && !(s.shadow && s.shadow->color.alpha > 0) && lands != area;
        const std::optional<QRect> reducedRead = partOnly && !support && !lands.isEmpty()
                                                     ? reducedBlurReads(area.size(), sigma, lands.translated(-area.topLeft()))
                                                     : std::nullopt;
        const bool inPart = partOnly && (support || reducedRead);
        if (partOnly && lands.isEmpty()) {
            giveMask();
            return layer->giveBuffer();
        }
        const QRect read = reducedRead ? reducedRead->translated(area.topLeft()) : inPart ? lands.adjusted(-*support, -*support, *support, *support) & area : area;
        const QRect part = reducedRead ? lands.translated(-area.topLeft()) : inPart ? lands.translated(-read.topLeft()) : QRect(QPoint(0, 0), read.size());
        const Digest key = reducedRead ? contentKey(image, read, { 3, sigma, opaqueBlur ? 1.0 : 0.0, s.brightness, double(part.x()), double(part.y()),
                                                                   double(part.width()), double(part.height()), double(area.width()), double(area.height()),
                                                                   double(read.x() - area.x()), double(read.y() - area.y()) }, false)
                           : inPart ? contentKey(image, read, { 1, sigma, opaqueBlur ? 1.0 : 0.0, s.brightness, double(part.x()), double(part.y()),
                                                                double(part.width()), double(part.height()) }, false)
                                    : contentKey(image, area, { 1, sigma, opaqueBlur ? 1.0 : 0.0, s.brightness }, false);
        if (auto kept = blurCache().find(key)) {
            blurred = *kept;
        } else {
            const StageTime time(counts().blurMs);
            if (reducedRead) {
                blurred = reducedBlurPart(image, area, sigma, part);
            } else {
                blurred = copiedToBlock(image, read);
                if (inPart) blurImagePart(blurred, sigma, part);
                else blurImage(blurred, sigma);
            }
            ++counts().blurs;
            counts().layerPixelsBlurred += long(read.width()) * read.height();
            if (opaqueBlur) {
                // Laid over black: black under a premultiplied pixel leaves its colour and makes it opaque.
                const WritableRows rows(blurred);
                const int w = blurred.width(), h = blurred.height();
                for (int y = 0; y < h; ++y) {
                    std::uint32_t* row = rows.pixels(y);
                    for (int x = 0; x < w; ++x) row[x] |= 0xff000000u;
                }
            }
            brighten(blurred, blurred.rect(), s.brightness);
            if (!movesEachFrame) blurCache().add(key, blurred);
        }
        source = &blurred;
        from = reducedRead ? QRect(QPoint(0, 0), part.size()) : part;
        area = reducedRead ? lands : part.translated(read.topLeft());
    } else {
        brighten(image, area, s.brightness);
    }
    QImage shadow;
    QPointF shadowAt;
    std::optional<QRect> shadowValid;
    QRect shadowExact;
    QSize shadowDrawn;
    // A shadow lies under the layer's own pixels: where those are opaque over all of what the layer is drawn into
    // (what lies behind a glass inside the opaque shell, drawn again), none of it shows, and it is not cast. Layers
    // around it that are not kept, blur nothing and have no mask pass on unmoved what it is drawn into: only what of
    // that lands in the surface beyond them counts. Their own shadows lie under pixels that stay the same there (the
    // views begin masks only on layers that cast no shadow, so none of them is masked later).
    const auto shownWithin = [&] {
        QRect shown = parent.bounds();
        for (std::size_t i = m_surfaces.size(); i-- > 1;) {
            const Surface& around = *m_surfaces[i];
            if (around.name || around.keepOnly || around.reused || around.style.blurRadius > 0 || around.mask.image || around.maskPainter) break;
            shown &= m_surfaces[i - 1]->bounds();
        }
        return shown;
    };
    const bool shadowHidden = s.shadow && !layer->name && !masked && s.opacity >= 1 && s.blendMode == BlendMode::normal
                              && parent.active().opacity() >= 1 && opaqueOver(*source, from, area, shownWithin().translated(-layer->offset));
    if (s.shadow && s.shadow->color.alpha > 0 && !shadowHidden) {
        const StageTime time(counts().shadowMs);
        const double sigma = s.shadow->radius * m_scale / 2;
        const int reach = blurReach(sigma);
        const QRect spread = area.adjusted(-reach, -reach, reach, reach) & layer->extent;
        shadowAt = QPointF(layer->origin.x() + spread.left() + s.shadow->offset.x * m_scale, layer->origin.y() + spread.top() + s.shadow->offset.y * m_scale);
        // Cast onto the target at whole pixels, only the part of the shadow that lands in the region drawn is made:
        // a part of the layer's pixels as wide as the blur reads around it gives those pixels as the whole would.
        QRect part(QPoint(0, 0), spread.size());
        const std::optional<int> support = blurSupport(sigma);
        const bool byPixel = support && parent.target && shadowAt.x() == std::floor(shadowAt.x()) && shadowAt.y() == std::floor(shadowAt.y());
        if (byPixel) shadowExact = m_region;
        // A change within the layer makes its shadow again only as far around the pixels whose alpha changed as
        // the blur reads; the rest is the shadow kept, which holds every pixel this frame draws.
        const Surface::ShadowBefore* before = byPixel && source == &image && layer->shadowBefore ? &*layer->shadowBefore : nullptr;
        const QRect cast(QPoint(int(shadowAt.x()), int(shadowAt.y())) + parent.offset, spread.size());
        QRect remade, reached;
        if (before && before->exact.contains(cast & m_region)) {
            thread_local std::vector<std::uint8_t> now;
            alphaOver(image, from, layer->origin + area.topLeft() + parent.offset, before->changed, now);
            const QRect changed = alphaChange(before->alpha, now, before->changed);
            const int r = *support;
            // Where the change reaches the shadow: made again within this frame's shadow, clear beyond it.
            const QRect held(before->shadowAt.toPoint(), before->shadow.size());
            if (!changed.isNull()) reached = changed.translated(cast.topLeft() - spread.topLeft() - layer->offset).adjusted(-r, -r, r, r);
            if (reached.isNull() || (m_region.contains(reached) && held.contains(reached & cast))) {
                remade = (reached & cast).translated(-cast.topLeft());
                reached &= held;
            } else {
                before = nullptr;
            }
        } else {
            before = nullptr;
        }
        if (before) {
            if (!remade.isEmpty()) part = remade;
            if (before->inPart) shadowValid = before->valid;
            shadowExact = before->exact;
        } else if (byPixel) {
            const QRect landing = m_region.translated(-int(shadowAt.x()), -int(shadowAt.y())) & part;
            if (landing != part) {
                part = landing;
                shadowValid = landing.translated(int(shadowAt.x()), int(shadowAt.y()));
            }
        }
        // While an animation resizes the layer its shadow is cast whole, for later frames of the motion to stretch.
        const bool castInMotion = layer->resizing && !before && !layer->limit && source == &image;
        if (castInMotion) {
            part = QRect(QPoint(0, 0), spread.size());
            shadowValid.reset();
        }
        const QRect read = part.adjusted(-support.value_or(0), -support.value_or(0), support.value_or(0), support.value_or(0)) & QRect(QPoint(0, 0), spread.size());
        const QPoint inset = area.topLeft() - spread.topLeft() - read.topLeft();
        const Color& c = s.shadow->color;
        const std::initializer_list<double> seed { 2, sigma, c.red, c.green, c.blue, c.alpha, double(spread.width()), double(spread.height()),
                                                   double(inset.x()), double(inset.y()), double(part.x()), double(part.y()),
                                                   double(part.width()), double(part.height()) };
        // A blurred layer's shadow is cast by its blurred pixels, which its content decides as well. A named layer
        // whose content changed is then known by its pixels' alpha: a change of what lies inside an opaque shape (an
        // animation in the island) casts the shadow it cast, which is not blurred again.
        // A layer drawn again alone changed since the last frame: no earlier shadow serves it, nor will this one a later frame.
        const bool castOnce = drawsAgainAlone() && !layer->name && source == &image;
        const Digest key = castOnce ? Digest {} : contentKey(*source, from, seed, true);
        std::optional<Digest> byAlpha;
        std::optional<QImage> kept = before && remade.isEmpty() ? std::optional<QImage>(before->shadow) : castOnce ? std::nullopt : blurCache().find(key);
        // While an animation resizes a layer over the same drawing, the shadow it cast earlier in the motion is
        // stretched to its new size and tinted, while that stays within a quarter of the size cast at; past that
        // it is cast again. While its scale settles, one cast exactly serves as it is (see Surface::settling). The
        // first frame at rest casts it exactly.
        ShadowInMotion* earlier = castInMotion && layer->shadowInMotion ? &*layer->shadowInMotion : nullptr;
        const QPointF castAt = shadowAt + QPointF(part.topLeft()) + QPointF(parent.offset);
        const auto serves = [&](const ShadowInMotion& e) {
            if (e.shape != layer->shape || !withinStretch(sigma, e.sigma)) return false;
            if (!layer->settling) return withinStretch(read.width(), e.size.width()) && withinStretch(read.height(), e.size.height());
            // A shadow's edge rises at most its alpha over sigma × √(2π) a pixel.
            const double shift = std::max({ std::abs(layer->over.left() - e.over.left()), std::abs(layer->over.right() - e.over.right()),
                                            std::abs(layer->over.top() - e.over.top()), std::abs(layer->over.bottom() - e.over.bottom()) });
            return e.alpha.size() == read.size() && e.at == castAt && shift * c.alpha * 255 <= 4 * sigma * std::sqrt(2 * std::numbers::pi);
        };
        if (earlier && !serves(*earlier)) earlier = nullptr;
        if (!earlier) layer->shadowInMotion.reset();
        if (!kept && !earlier && layer->name && source == &image && !before) {
            byAlpha = digest(*source, from, seed, true);
            kept = blurCache().find(*byAlpha);
            if (!kept) kept = restShadows().find(*byAlpha);
            if (kept && !movesEachFrame) blurCache().add(key, *kept);
        }
        if (kept) {
            shadow = *kept;
        } else if (part.isEmpty()) {
            shadow = QImage();
        } else if (earlier) {
            const QRgba64 tint = qcolor(c).rgba64();
            if (earlier->color != tint) {
                earlier->tinted = tintedShadow(earlier->alpha, qcolor(c));
                earlier->color = tint;
                counts().shadowBytes += earlier->tinted.sizeInBytes();
            }
            shadow = earlier->tinted;
            shadowDrawn = read.size();
            shadowExact = QRect();
            ++counts().shadowsStretched;
        } else if (castInMotion) {
            // Cast in black, kept for the next frames of the motion, and tinted; made smaller where the blur is wide.
            QImage alpha;
            if (const int r = layer->settling ? 1 : reductionInMotion(sigma); r > 1) {
                alpha = coarseShadow(*source, from, inset, read.size(), sigma, r);
            } else {
                alpha = blurredShadow(read.size(), inset, *source, from, Qt::black, sigma, QRect(QPoint(0, 0), read.size()));
            }
            shadow = tintedShadow(alpha, qcolor(c));
            layer->shadowInMotion = ShadowInMotion { alpha, read.size(), sigma, layer->shape, castAt, layer->over, shadow, qcolor(c).rgba64() };
            shadowDrawn = read.size();
            shadowExact = QRect();
            ++counts().blurs;
            ++counts().shadowsCast;
            counts().pixelsBlurred += long(alpha.width()) * alpha.height();
            counts().shadowBytes += alpha.sizeInBytes() + shadow.sizeInBytes();
        } else if (layer->resizing && !layer->settling && !before && read == part && reductionInMotion(sigma) > 1) {
            // While an animation resizes the layer its shadow is made smaller (and not kept: the next frame's
            // differs), then drawn larger; the first frame at rest makes it whole. Only a shadow cast whole: a part
            // cast where it lands is made at full size.
            shadow = tintedShadow(coarseShadow(*source, from, inset, read.size(), sigma, reductionInMotion(sigma)), qcolor(c));
            shadowDrawn = read.size();
            ++counts().blurs;
            ++counts().shadowsCast;
            counts().pixelsBlurred += long(shadow.width()) * shadow.height();
            counts().shadowBytes += shadow.sizeInBytes();
        } else {
            // Only the part is kept: the blur around it is made as far as the part reads it. A small one (the
            // bars') is written out as pixels: its few pages save nothing, and blending its rows as alpha costs more.
            shadow = blurredShadow(read.size(), inset, *source, from, qcolor(c), sigma, part.translated(-read.topLeft()));
            if (qint64(shadow.width()) * shadow.height() < smallShadowPixels) shadow = asPixels(shadow);
            ++counts().blurs;
            ++counts().shadowsCast;
            counts().pixelsBlurred += long(read.width()) * read.height();
            counts().shadowBytes += shadow.sizeInBytes();
            // A part made again around a change goes into the shadow kept alone.
            if (!before && !movesEachFrame && !castOnce) blurCache().add(key, shadow);
            if (byAlpha) {
                blurCache().add(*byAlpha, shadow);
                restShadows().add(*byAlpha, shadow, movesEachFrame);
            }
        }
        shadowAt += QPointF(part.topLeft());
        if (before) {
            // What was made again goes into the shadow kept, in place: it is copied only while something else
            // (the blur cache, this frame's shadow) shares it.
            if (!reached.isEmpty()) {
                QImage merged = std::move(layer->shadowBefore->shadow);
                // Both kept as alpha alone, or both as pixels.
                if (!shadow.isNull() && merged.format() != shadow.format()) merged = asPixels(merged), shadow = asPixels(shadow);
                const QPoint origin = before->shadowAt.toPoint();
                clear(merged, reached.translated(-origin));
                const QPoint at = QPoint(int(shadowAt.x()), int(shadowAt.y())) + parent.offset - origin;
                const WritableRows rows(merged);
                const std::size_t pixel = std::size_t(merged.depth() / 8);
                for (int y = 0; !remade.isEmpty() && y < shadow.height(); ++y)
                    std::memcpy(rows[at.y() + y] + std::size_t(at.x()) * pixel, shadow.constScanLine(y), std::size_t(shadow.width()) * pixel);
                shadow = std::move(merged);
            }
            shadowAt = before->shadowAt - QPointF(parent.offset);
        }
    }
    const QPoint sourceAt = layer->origin + area.topLeft();
    // The middle a line was stroked around stays clear where neither a blur nor brightness reached it.
    const QRect untouched = layer->buffer.untouched & area;
    const QRect clearPart = shadow.isNull() && !seenBlur && s.brightness == 0 ? untouched.translated(from.topLeft() - area.topLeft()) : QRect();
    if (!layer->keepOnly) blendBack(s, shadow.isNull() ? nullptr : &shadow, shadowAt, *source, sourceAt, from, nullptr, shadowDrawn, clearPart);
    m_endedCoarser = !shadowDrawn.isEmpty();
    if (layer->name) {
        kept.shadow = shadow;
        kept.shadowDrawn = shadowDrawn;
        if (!shadowDrawn.isEmpty()) kept.shadowInMotion = std::move(layer->shadowInMotion);
        kept.shadowAt = shadowAt + QPointF(parent.offset);
        kept.shadowInPart = shadowValid.has_value();
        kept.shadowValid = shadowValid.value_or(QRect());
        kept.shadowExact = shadowExact;
        kept.from = from;
        kept.sourceAt = sourceAt + parent.offset;
        kept.placed = layer->extent.translated(layer->offset);
        if (source == &blurred) {
            kept.source = blurred;
        } else if (layer->held || (image.sizeInBytes() < keptImageBytes && !layer->aside)) {
            // A small layer's pixels are copied out, and its image serves the next layer drawn (one kept for frames
            // drawn alone stays there). One drawn anew
            // frame after frame is kept bare, without pixels: nothing is copied for it.
            if (!movesEachFrame) {
                kept.source = image.copy(from);
                kept.from = kept.source.rect();
                ++counts().smallLayersCopied;
            }
        } else {
            // The layer's image itself is kept, not a copy of it: it goes back to the pool when a later frame
            // draws this layer again.
            kept.source = std::move(image);
            kept.pooled = true;
            kept.dirty = layer->buffer.dirty;
            kept.asked = layer->buffer.asked;
            kept.maskOpaque = layer->mask.opaque;
            kept.drawnContent = s.brightness == 0;
            kept.region = m_region;
            if (masked) {
                kept.mask = std::move(*layer->mask.image);
                kept.maskDirty = layer->mask.dirty;
                layer->mask.image.reset();
            }
            layer->buffer.image.reset();
        }
        keep();
    }
    giveMask();
    layer->giveBuffer();
}

void QPainterCanvas::blendBack(const LayerStyle& s, const QImage* shadow, QPointF shadowAt, const QImage& source, QPoint at, const QRect& from,
                               const QTransform* move, QSize shadowDrawn, const QRect& clearPart) {
    const bool scaledShadow = shadow && !shadowDrawn.isEmpty() && shadowDrawn != shadow->size();
    const QRectF shadowArea = shadow ? QRectF(shadowAt, QSizeF(scaledShadow ? shadowDrawn : shadow->size())) : QRectF();
    Surface& surface = *m_surfaces.back();
    const auto drawShadow = [&](QPainter& p) {
        if (scaledShadow && stretchImage(p, surface.activeImage(), *shadow, shadow->rect(), shadowArea, counts().shadowPixelsResampled)) return;
        // Resampled by the painter, a shadow kept as alpha alone is drawn from its pixels, as Qt resamples those.
        const QImage pixels = move || scaledShadow ? asPixels(*shadow) : QImage();
        const QImage& drawn = pixels.isNull() ? *shadow : pixels;
        if (!scaledShadow) return p.drawImage(shadowAt, drawn);
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(shadowArea, drawn);
    };
    if (surface.maskPainter && surface.maskKept) return;
    // Composed plainly, a layer blends alike under a rectangle's clip and a path's; resampled or weighed, Qt takes
    // another way under each.
    if (move || scaledShadow || s.opacity != 1 || s.blendMode != BlendMode::normal || surface.active().opacity() != 1) unclip({});
    else if (!clipHolds((shadow ? shadowArea.toAlignedRect().adjusted(-1, -1, 1, 1) : QRect()) | QRect(at, from.size()))) {
        // A clear pixel blends to nothing under any clip: where only the images' inked pixels lie within the
        // clip, it cuts nothing (the bars' layers in the shell's rounded end, whose rectangles cross its curve).
        const QPoint shadowPixel(int(std::floor(shadowAt.x())), int(std::floor(shadowAt.y())));
        QRect inked = source.isNull() ? QRect() : inkedWithin(source, from).translated(at - from.topLeft()).adjusted(-1, -1, 1, 1);
        if (shadow) inked |= inkedWithin(*shadow, shadow->rect()).translated(shadowPixel).adjusted(-1, -1, 2, 2);
        unclip(inked);
    }
    counts().pixelsComposited += long(from.width()) * from.height();
    const StageTime time(counts().composeMs);
    QPainter& p = surface.active();
    p.save();
    p.resetTransform();
    p.setOpacity(p.opacity() * std::clamp(s.opacity, 0.0, 1.0));
    if (move) {
        if (surface.limit && !surface.maskPainter) p.setClipRect(*surface.limit, Qt::IntersectClip);
        // From the target's device pixels to where they go now, then into this surface's, resampled.
        p.setWorldTransform(*move * QTransform::fromTranslate(-surface.offset.x(), -surface.offset.y()));
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        if (surface.maskPainter && s.blendMode != BlendMode::normal) {
            fillOpaque(surface.mask);
            surface.mask.opaque = {};
        }
        // Resampled alone where nothing was drawn yet, the pixels it covers whole there are written without being
        // cleared: of those, the most in one rectangle (a neighbour's clear margin may have reached the rest).
        QRect blank;
        if (!shadow && !source.isNull() && s.blendMode == BlendMode::normal && !surface.target && !surface.maskPainter && surface.activeImage()) {
            blank = surface.activeBuffer().blank.largestWithin(scaledWhole(p, *surface.activeImage(), source, from, at));
            if (!blank.isEmpty() && !claimBlank(blank)) blank = {};
        }
        if (shadow) ink(shadowArea, 0);
        if (!source.isNull()) ink(QRectF(at, QSizeF(from.size())), 0);
        if (shadow) drawShadow(p);
        if (!source.isNull()) {
            p.setCompositionMode(qmode(s.blendMode));
            if (stretchScaled(p, surface.activeImage(), source, from, at, blank)) counts().layerPixelsResampledOverBlank += long(blank.width()) * blank.height();
            else {
                // The painter blends over what is there: the pixels claimed are cleared first.
                const WritableRows rows(*surface.activeImage());
                for (int y = blank.top(); y <= blank.bottom(); ++y) std::memset(rows.pixels(y) + blank.left(), 0, std::size_t(blank.width()) * 4);
                p.drawImage(QPointF(at), source, QRectF(from));
            }
        }
        p.restore();
        return;
    }
    // The first image goes in whole, where nothing was drawn yet, as a copy: the pixels blending gives over clear
    // ones, with nothing cleared first. The painter places an image at the nearest whole pixel either way.
    bool copied = false;
    QRect landing;
    const bool limited = surface.limit && !surface.maskPainter;
    // A shadow drawn larger than it is made blends at its edges: it is not copied in. Into a layer with a clip, a
    // layer alone is drawn in source mode over pixels nothing was drawn on yet, claimed where the clip covers them
    // whole (most of a page's content under the island's rounded clip).
    const bool clipsLayer = !surface.target && (surface.activeClips().back() || p.hasClipping());
    // Faded, a layer alone is written at the painter's opacity over the pixels nothing was drawn on yet, where a clip
    // covers them whole (a page fading in under the island's rounded clip); the painter blends the rest over cleared
    // ones.
    QRect faded;
    const bool fades = !shadow && !source.isNull() && s.blendMode == BlendMode::normal && p.opacity() < 1
                       && source.format() == QImage::Format_ARGB32_Premultiplied && source.rect().contains(from);
    if ((shadow || !source.isNull()) && !scaledShadow && s.blendMode == BlendMode::normal && (p.opacity() == 1 || fades)
        && (clipsLayer ? !shadow : !surface.activeClips().back())) {
        landing = shadow ? QRect(QPoint(qRound(shadowAt.x()), qRound(shadowAt.y())), shadow->size()) : QRect(at, from.size());
        if (surface.target) landing &= m_region;
        if (limited) landing &= *surface.limit;
        if (QImage* image = surface.activeImage()) landing &= image->rect();
        // Over a new image, whose pixels hold nothing stale, the painter clears nothing first: it blends there. Finding
        // what a curved clip covers costs about what clearing and blending 30,000 pixels does: a smaller layer is left
        // to the painter too.
        const bool stale = fades && surface.activeBuffer().stale.intersects(landing);
        const bool large = long(landing.width()) * landing.height() >= 32768;
        if (!stale || !(clipsLayer ? large && claimCoveredBlank(landing, &faded) : claimBlank(faded = landing))) faded = {};
        if (!fades) copied = clipsLayer ? claimCoveredBlank(landing) : claimBlank(landing);
        if (!clipsLayer && (copied || !faded.isEmpty())) counts().pixelsCopiedIn += long(landing.width()) * landing.height();
    }
    // Other blend modes can take alpha away from a mask.
    if (surface.maskPainter && s.blendMode != BlendMode::normal) {
        fillOpaque(surface.mask);
        surface.mask.opaque = {};
    }
    // What it reaches is noted before a layer drawn again only where it changed is clipped to that.
    const bool shadowReplaces = scaledShadow && p.opacity() == 1 && claimStretchedBlank(shadowArea);
    if (shadow) ink(shadowArea, 0);
    if (!source.isNull()) ink(QRectF(at, QSizeF(from.size())), 0);
    // A layer's shadow copied in with the layer blended over it, in one pass, where the layer lands within it.
    QRect drawnOver = QRect(at, from.size());
    if (surface.target) drawnOver &= m_region;
    if (limited) drawnOver &= *surface.limit;
    if (copied && shadow && !source.isNull() && landing.contains(drawnOver)) {
        copyUnder(*surface.activeImage(), landing, *shadow, QPoint(qRound(shadowAt.x()), qRound(shadowAt.y())), source, from, at);
        p.restore();
        return;
    }
    if (limited) p.setClipRect(*surface.limit, Qt::IntersectClip);
    if (shadow) {
        if (copied || shadowReplaces) p.setCompositionMode(QPainter::CompositionMode_Source);
        if (scaledShadow || !drawAlphaShadow(p, surface.activeImage(), *shadow, shadowAt)) drawShadow(p);
    }
    if (!faded.isEmpty()) {
        // As the painter weighs a span it covers whole.
        const std::uint32_t weight = spanWeight(p.opacity());
        const QPoint shift = from.topLeft() - at;
        const WritableRows rows(*surface.activeImage());
        for (int y = faded.top(); y <= faded.bottom(); ++y)
            fadeSpan(rows.pixels(y) + faded.left(), faded.width(),
                     reinterpret_cast<const std::uint32_t*>(source.constScanLine(y + shift.y())) + faded.left() + shift.x(), nullptr, nullptr, nullptr, 0,
                     weight, true, false);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        for (const QRect& r : QRegion(QRect(at, from.size())) - faded) p.drawImage(r.topLeft(), source, r.translated(shift));
        p.restore();
        return;
    }
    const bool copy = copied && !shadow;
    if (!source.isNull() && !(((copy && !clipsLayer) || (s.blendMode == BlendMode::plusLighter && !surface.activeClips().back())) && blendWithin(p, *surface.activeImage(), source, from, at, copy))) {
        p.setCompositionMode(copied && !shadow ? QPainter::CompositionMode_Source : qmode(s.blendMode));
        // At a whole pixel nothing is resampled: without the hint the painter blends in one call, not by spans
        // split over its threads.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        const QRect clear = copied || s.blendMode != BlendMode::normal ? QRect() : clearPart & from;
        if (clear.isEmpty()) p.drawImage(at, source, from);
        else {
            // Blended over, clear pixels leave what is there: only the bands around them are drawn.
            for (const QRect& r : QRegion(from) - QRegion(clear)) p.drawImage(at + r.topLeft() - from.topLeft(), source, r);
            counts().pixelsComposited -= long(clear.width()) * clear.height();
        }
    }
    p.restore();
}

std::unique_ptr<OffscreenCanvas> QPainterCanvas::makeOffscreen(Size size, double resolution) {
    return std::make_unique<QPainterCanvas>(size, m_scale * std::clamp(resolution, 0.01, 1.0));
}

void QPainterCanvas::end() {
    restoreUnrestored();
    while (m_surfaces.size() > 1) endLayer();
    if (m_surfaces.empty()) return;
    if (m_target) {
        m_leftClear = m_surfaces.front()->buffer.blank.region();
        settle(m_surfaces.front()->buffer, *m_target);
    }
    endTarget();
}

const QImage& QPainterCanvas::finish() {
    end();
    blurCache().frameEnded();
    // A canvas drawn within another (what lies behind a glass) is part of that one's frame.
    if (m_target && drawingCanvases() == 1) {
        blurCache().frameShown(screenFrame());
        trimState().freed += layerPool().frameEnded(cacheNow());
        PixelBlocks::frameEnded(cacheNow());
    }
    releaseIdleLayerBuffers();
    return *m_target;
}

Bitmap QPainterCanvas::snapshot() {
    if (!m_target) {
        end();
        return {};
    }
    return bitmap();
}

Bitmap QPainterCanvas::bitmap() {
    const QImage rgba = finish().convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> px(std::size_t(rgba.width()) * rgba.height() * 4);
    for (int y = 0; y < rgba.height(); ++y)
        std::copy_n(rgba.constScanLine(y), rgba.width() * 4, px.data() + std::size_t(y) * rgba.width() * 4);
    return Bitmap(rgba.width(), rgba.height(), std::move(px));
}

bool QPainterCanvas::writePng(const std::filesystem::path& file) { return finish().save(QString::fromStdString(file.string()), "PNG"); }

}
