#include "Platform/Desktop/QPainterCanvas.hpp"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "Platform/Desktop/ImageBlur.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"

namespace tarnwick::platform::desktop {

namespace {

// 72 dots an inch: a font's point is one unit before the painter's scale.
constexpr int dotsPerMeterAt72 = 2835;

QColor qcolor(const Color& c) {
    return QColor::fromRgbF(float(std::clamp(c.red, 0.0, 1.0)), float(std::clamp(c.green, 0.0, 1.0)),
                            float(std::clamp(c.blue, 0.0, 1.0)), float(std::clamp(c.alpha, 0.0, 1.0)));
}

QPainterPath qpath(const Path& path) {
    QPainterPath q;
    q.setFillRule(Qt::WindingFill);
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
    return q;
}

// Shapes are flattened into curves even where the clip hides them all: skip those that cannot reach it.
bool outsideClip(QPainter& p, const Rect& r, double reach = 1) {
    if (!p.hasClipping() || r.isEmpty()) return false;
    return !p.clipBoundingRect().intersects(QRectF(r.minX() - reach, r.minY() - reach, r.width() + 2 * reach, r.height() + 2 * reach));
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

void brighten(QImage& image, double amount) {
    if (amount == 0) return;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const std::uint32_t p = row[x];
            const int a = int(p >> 24);
            if (a == 0) continue;
            const int delta = int(std::lround(amount * a));
            auto ch = [&](int shift) { return std::uint32_t(std::clamp(int((p >> shift) & 0xFF) + delta, 0, a)) << shift; };
            row[x] = (std::uint32_t(a) << 24) | ch(16) | ch(8) | ch(0);
        }
    }
}

}

struct QPainterCanvas::Surface {
    std::unique_ptr<QImage> image;  // null for the target
    QPaintDevice* device;
    std::unique_ptr<QPainter> painter;
    LayerStyle style;
    QPoint origin;  // of the layer's image in its parent's device pixels
    std::unique_ptr<QImage> mask;
    std::unique_ptr<QPainter> maskPainter;
    QPainter& active() { return maskPainter ? *maskPainter : *painter; }
};

QPainterCanvas::QPainterCanvas(Size points, double scale, Color background)
    : m_ownTarget(std::make_unique<QImage>(std::max(1, int(std::ceil(points.width * scale))), std::max(1, int(std::ceil(points.height * scale))),
                                           QImage::Format_ARGB32_Premultiplied)),
      m_target(m_ownTarget.get()), m_scale(scale) {
    begin(background);
}

QPainterCanvas::QPainterCanvas(QImage& target, double scale, Color background) : m_target(&target), m_scale(scale) { begin(background); }

QPainterCanvas::QPainterCanvas(QImage& target, double scale, const Rect& region) : m_target(&target), m_scale(scale) {
    begin({ 0, 0, 0, 0 }, &region);
}

QPainterCanvas::QPainterCanvas(QPaintDevice& device) : m_target(nullptr), m_scale(1) { beginOn(device); }

void QPainterCanvas::beginOn(QPaintDevice& device) {
    auto surface = std::make_unique<Surface>();
    surface->device = &device;
    surface->painter = std::make_unique<QPainter>(&device);
    surface->painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    m_surfaces.push_back(std::move(surface));
}

void QPainterCanvas::begin(Color background, const Rect* region) {
    // 72 dpi, so a font's point is one unit before the painter's scale.
    m_target->setDotsPerMeterX(dotsPerMeterAt72);
    m_target->setDotsPerMeterY(dotsPerMeterAt72);
    if (!region) m_target->fill(qcolor(background));
    beginOn(*m_target);
    Surface* surface = m_surfaces.back().get();
    if (region) {
        // Whole pixels, so no edge pixel is half cleared and drawn over.
        const QRect pixels = QRectF(region->minX() * m_scale, region->minY() * m_scale, region->width() * m_scale, region->height() * m_scale)
                                 .toAlignedRect()
                                 .intersected(m_target->rect());
        surface->painter->setCompositionMode(QPainter::CompositionMode_Source);
        surface->painter->fillRect(pixels, Qt::transparent);
        surface->painter->setCompositionMode(QPainter::CompositionMode_SourceOver);
        surface->painter->setClipRect(pixels);
    }
    surface->painter->scale(m_scale, m_scale);
}

QPainterCanvas::~QPainterCanvas() {
    while (!m_surfaces.empty()) m_surfaces.pop_back();
}

QRegion regionOf(const Path& path) {
    QRegion region;
    // Each closed subpath is filled on its own; the island's shapes have no holes.
    for (const QPolygonF& polygon : qpath(path).toFillPolygons()) region += QRegion(polygon.toPolygon(), Qt::WindingFill);
    return region;
}

QPainter& QPainterCanvas::painter() { return m_surfaces.back()->active(); }

void QPainterCanvas::save() { painter().save(); }
void QPainterCanvas::restore() { painter().restore(); }

void QPainterCanvas::concatenate(const AffineTransform& t) {
    painter().setWorldTransform(QTransform(t.a, t.b, t.c, t.d, t.tx, t.ty), true);
}

void QPainterCanvas::clip(const Path& path, bool antialias) {
    auto& p = painter();
    p.setRenderHint(QPainter::Antialiasing, antialias);
    p.setClipPath(qpath(path), Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, true);
}

std::optional<Rect> QPainterCanvas::clipBounds() {
    auto& p = painter();
    if (!p.hasClipping()) return std::nullopt;
    const QRectF r = p.clipBoundingRect();
    return Rect { r.x(), r.y(), r.width(), r.height() };
}

void QPainterCanvas::multiplyOpacity(double opacity) {
    auto& p = painter();
    p.setOpacity(p.opacity() * std::clamp(opacity, 0.0, 1.0));
}

void QPainterCanvas::fill(const Path& path, const Paint& paint, bool antialias) {
    auto& p = painter();
    if (outsideClip(p, path.boundingRect())) return;
    p.setRenderHint(QPainter::Antialiasing, antialias);
    p.fillPath(qpath(path), qbrush(paint));
    p.setRenderHint(QPainter::Antialiasing, true);
}

void QPainterCanvas::stroke(const Path& path, const Paint& paint, const StrokeStyle& style) {
    if (style.lineWidth <= 0) return;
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
    // A miter reaches at most its limit times half the line width beyond the path.
    if (outsideClip(p, path.boundingRect(), 1 + style.lineWidth * std::max(1.0, style.miterLimit) / 2)) return;
    p.strokePath(qpath(path), pen);
}

void QPainterCanvas::drawImage(const Bitmap& image, const Rect& d, Interpolation interpolation) {
    if (image.isNull()) return;
    const QImage source(image.pixels(), image.width(), image.height(), image.width() * 4, QImage::Format_RGBA8888);
    auto& p = painter();
    p.setRenderHint(QPainter::SmoothPixmapTransform, interpolation != Interpolation::none);
    p.drawImage(QRectF(d.minX(), d.minY(), d.width(), d.height()), source);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

void QPainterCanvas::drawText(const TextRun& run, Point origin, const Paint& paint) {
    auto& p = painter();
    if (p.hasClipping()) {
        // Text is shaped even where the clip hides it all: skip runs that cannot reach it (at most 1.5 em a byte).
        const double em = run.font.size;
        const double bytes = double(run.text.size());
        const QRectF reach(origin.x - em, origin.y - 1.5 * em, (bytes * 1.5 + 2) * em + std::abs(run.tracking) * bytes, 2.5 * em);
        if (!p.clipBoundingRect().intersects(reach)) return;
    }
    QPen pen;
    pen.setBrush(qbrush(paint));
    p.setPen(pen);
    QtTextShaper::drawText(p, run.text, run.font, run.tracking, origin.x, origin.y);
}

void QPainterCanvas::beginLayer(const LayerStyle& style, const Rect& bounds) {
    Surface& parent = *m_surfaces.back();
    QPainter& pp = parent.active();
    const QRectF device = pp.worldTransform().mapRect(QRectF(bounds.minX(), bounds.minY(), bounds.width(), bounds.height()));
    QRect pixels = device.toAlignedRect().intersected(QRect(-4096, -4096, 8192 + parent.device->width(), 8192 + parent.device->height()));
    if (pp.hasClipping()) {
        // Only what can reach the clip is drawn: the clip widened by how far blur and shadow carry pixels.
        double spread = style.blurRadius * 1.5;
        if (style.shadow) spread = std::max(spread, style.shadow->radius * 1.5 + std::max(std::abs(style.shadow->offset.x), std::abs(style.shadow->offset.y)));
        const double scale = std::max(std::abs(pp.worldTransform().m11()) + std::abs(pp.worldTransform().m21()),
                                      std::abs(pp.worldTransform().m12()) + std::abs(pp.worldTransform().m22()));
        const int reach = int(std::ceil(spread * scale)) + 2;
        const QRect clip = pp.worldTransform().mapRect(pp.clipBoundingRect()).toAlignedRect().adjusted(-reach, -reach, reach, reach);
        pixels = pixels.intersected(clip);
    }
    auto layer = std::make_unique<Surface>();
    layer->image = std::make_unique<QImage>(std::max(1, pixels.width()), std::max(1, pixels.height()),
                                            QImage::Format_ARGB32_Premultiplied);
    layer->image->setDotsPerMeterX(dotsPerMeterAt72);
    layer->image->setDotsPerMeterY(dotsPerMeterAt72);
    layer->image->fill(Qt::transparent);
    layer->device = layer->image.get();
    layer->style = style;
    layer->origin = pixels.topLeft();
    layer->painter = std::make_unique<QPainter>(layer->image.get());
    layer->painter->setRenderHints(pp.renderHints());
    QTransform t = pp.worldTransform();
    t *= QTransform::fromTranslate(-pixels.left(), -pixels.top());
    layer->painter->setWorldTransform(t);
    m_surfaces.push_back(std::move(layer));
}

void QPainterCanvas::beginMask() {
    Surface& layer = *m_surfaces.back();
    if (!layer.image || layer.mask) return;
    layer.mask = std::make_unique<QImage>(layer.image->size(), QImage::Format_ARGB32_Premultiplied);
    layer.mask->setDotsPerMeterX(layer.image->dotsPerMeterX());
    layer.mask->setDotsPerMeterY(layer.image->dotsPerMeterY());
    layer.mask->fill(Qt::transparent);
    layer.maskPainter = std::make_unique<QPainter>(layer.mask.get());
    layer.maskPainter->setRenderHints(layer.painter->renderHints());
    layer.maskPainter->setWorldTransform(layer.painter->worldTransform());
}

void QPainterCanvas::endLayer() {
    if (m_surfaces.size() < 2) return;
    std::unique_ptr<Surface> layer = std::move(m_surfaces.back());
    m_surfaces.pop_back();
    layer->maskPainter.reset();
    layer->painter.reset();
    QImage& image = *layer->image;
    if (layer->mask) {
        QPainter mp(&image);
        mp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        mp.drawImage(0, 0, *layer->mask);
    }
    const LayerStyle& s = layer->style;
    // Radii are twice the gaussian deviation, in points.
    if (s.blurRadius > 0) {
        blurImage(image, s.blurRadius * m_scale / 2);
        if (s.blurIsOpaque) {
            QPainter op(&image);
            op.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            op.fillRect(image.rect(), Qt::black);
        }
    }
    brighten(image, s.brightness);
    QPainter& p = m_surfaces.back()->active();
    p.save();
    p.resetTransform();
    p.setOpacity(p.opacity() * std::clamp(s.opacity, 0.0, 1.0));
    if (s.shadow && s.shadow->color.alpha > 0) {
        QImage shadow = image;
        {
            QPainter sp(&shadow);
            sp.setCompositionMode(QPainter::CompositionMode_SourceIn);
            sp.fillRect(shadow.rect(), qcolor(s.shadow->color));
        }
        blurImage(shadow, s.shadow->radius * m_scale / 2);
        p.drawImage(QPointF(layer->origin.x() + s.shadow->offset.x * m_scale, layer->origin.y() + s.shadow->offset.y * m_scale),
                    shadow);
    }
    p.setCompositionMode(qmode(s.blendMode));
    p.drawImage(layer->origin, image);
    p.restore();
}

std::unique_ptr<OffscreenCanvas> QPainterCanvas::makeOffscreen(Size size, double resolution) {
    return std::make_unique<QPainterCanvas>(size, m_scale * std::clamp(resolution, 0.01, 1.0));
}

void QPainterCanvas::end() {
    while (m_surfaces.size() > 1) endLayer();
    if (!m_surfaces.empty()) m_surfaces.front()->painter.reset();
}

const QImage& QPainterCanvas::finish() {
    end();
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
