/*
 * Measures and draws text through Qt, with one point equal to one layout unit. Measuring and
 * drawing both start from cached(), which turns a font description into one shared entry holding
 * the Qt font, its metrics and the results already worked out for it, so a width and the drawing
 * it is meant for come from the same font. Text with fixed-width digits takes its own path in
 * drawText and advance, where digits sit in equal cells. No lock guards the cache, so calls must
 * not overlap on different threads. A Qt application has to exist before fonts are resolved;
 * ensureApplication makes one where there is none.
 */
#include "Platform/Desktop/QtTextShaper.hpp"

#include <QFont>
#include <QFontInfo>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QGlyphRun>
#include <QRawFont>
#include <QStaticText>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>

namespace tarnwick::platform::desktop {

namespace {

// Fonts are sized on a 72 dpi device, so one point is one unit of layout.
QPaintDevice& pointDevice() {
    // 2835 dots per metre x 0.0254 is about 72 dots per inch.
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setDotsPerMeterX(2835);
        image.setDotsPerMeterY(2835);
        return image;
    }();
    return device;
}

}

void QtTextShaper::ensureApplication() {
    // An application that already exists is kept, along with its platform.
    if (QGuiApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // QGuiApplication keeps references to argc and argv for as long as it lives, so these are
    // static too.
    static int argc = 1;
    static char name[] = "tarnwick";
    static char* argv[] = { name, nullptr };
    static QGuiApplication app(argc, argv);
}

QtTextShaper::QtTextShaper() = default;
QtTextShaper::~QtTextShaper() = default;

namespace {

// A named family wins over the design; the design picks a face only when the family is empty.
QFont makeFont(const Font& font) {
    QFont f;
    if (!font.family.empty()) f.setFamily(QString::fromStdString(font.family));
    else if (font.design == FontDesign::monospaced) f.setFamily(QStringLiteral("DejaVu Sans Mono"));
    else if (font.design == FontDesign::serif) f.setFamily(QStringLiteral("DejaVu Serif"));
    else f.setFamily(QStringLiteral("Inter"));
    // Qt refuses a point size of zero or less, so tiny sizes are raised to 0.01.
    f.setPointSizeF(std::max(font.size, 0.01));
    f.setWeight(QFont::Weight(numericWeight(font.weight)));
    f.setItalic(font.italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

// Resolving a QFont and measuring with it are slow; views measure the same few fonts and strings over
// and over, so both are kept (on the main thread, where all text is measured).
struct CachedFont {
    // The metrics are built from the font member, so font must stay declared before metrics. The
    // widest of the ten digits sets the cell that all of them share.
    explicit CachedFont(const Font& f) : font(makeFont(f)), metrics(font, &pointDevice()) {
        for (char c = '0'; c <= '9'; ++c) digitCell = std::max(digitCell, metrics.horizontalAdvance(QChar(c)));
    }
    QFont font;
    QFontMetricsF metrics;
    double digitCell { 0 };
    std::unordered_map<std::string, double> advances;
    std::unordered_map<std::string, QStaticText> shaped;  // by tracking and text
    std::unordered_map<std::string, QGlyphRun> cells;     // monospaced digits, by tracking and text
    std::optional<QRawFont> raw;
};

struct FontKeyHash {
    std::size_t operator()(const Font& f) const {
        return std::hash<double> {}(f.size) ^ (std::size_t(f.weight) << 1) ^ (std::size_t(f.design) << 5) ^ (std::size_t(f.italic) << 9)
             ^ std::hash<std::string> {}(f.family);
    }
};

// The reference holds until the cache is cleared, which a lookup of a new font can do: don't keep
// it across a call with another font. Clearing comes before the insertion, so the entry returned
// is always alive.
CachedFont& cached(const Font& font) {
    static std::unordered_map<Font, std::unique_ptr<CachedFont>, FontKeyHash> cache;
    Font key = font;
    // Fixed-width digits change the placing, not the face, so both variants share one entry.
    key.monospacedDigits = false;
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256) cache.clear();
        it = cache.emplace(key, std::make_unique<CachedFont>(key)).first;
    }
    return *it->second;
}

}

QFont QtTextShaper::qfont(const Font& font) { return cached(font).font; }

FontMetrics QtTextShaper::metrics(const Font& font) const {
    const QFontMetricsF& m = cached(font).metrics;
    return { m.ascent(), m.descent(), m.leading() };
}

std::string QtTextShaper::fontName(const Font& font) const {
    return QFontInfo(cached(font).font).family().toStdString();
}

void QtTextShaper::prepare(const Font& font) const {
    // Resolving the font loads its face; a few glyphs drawn at two pixels a point load its glyph rendering.
    CachedFont& f = cached(font);
    QImage sample(32, 16, QImage::Format_ARGB32_Premultiplied);
    sample.setDotsPerMeterX(2835);
    sample.setDotsPerMeterY(2835);
    sample.fill(Qt::transparent);
    // The picture is thrown away; only the loading it causes matters.
    QPainter painter(&sample);
    painter.scale(2, 2);
    painter.setFont(f.font);
    painter.drawText(QPointF(0, f.metrics.ascent()), QStringLiteral("Aa0"));
}

// Ignores the fixed-width digits setting and adds no tracking.
double QtTextShaper::naturalAdvance(std::string_view text, const Font& font) {
    CachedFont& f = cached(font);
    const std::string key(text);
    if (auto it = f.advances.find(key); it != f.advances.end()) return it->second;
    if (f.advances.size() > 4096) f.advances.clear();
    const double a = f.metrics.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size())));
    f.advances.emplace(key, a);
    return a;
}

double QtTextShaper::digitCell(const Font& font) { return cached(font).digitCell; }

void QtTextShaper::drawText(QPainter& painter, std::string_view text, const Font& font, double tracking, double x, double baseline) {
    CachedFont& f = cached(font);
    std::string key = std::to_string(tracking);
    // The separator keeps the tracking's digits apart from text that begins with digits: 0.5 and
    // "12" give "0.500000", the separator, then "12".
    key += '\x1f';
    key += text;
    if (font.monospacedDigits) {
        auto it = f.cells.find(key);
        if (it == f.cells.end()) {
            if (f.cells.size() > 2048) f.cells.clear();
            if (!f.raw) {
                // The raw font takes its size from the screen's resolution; at our 72 dpi a point is a pixel.
                f.raw = QRawFont::fromFont(f.font);
                f.raw->setPixelSize(f.font.pointSizeF());
            }
            const QString s = QString::fromUtf8(text.data(), qsizetype(text.size()));
            const QList<quint32> glyphs = f.raw->glyphIndexesForString(s);
            const QList<QPointF> advances = f.raw->advancesForGlyphIndexes(glyphs);
            QList<QPointF> positions;
            double pen = 0;
            for (qsizetype i = 0; i < glyphs.size(); ++i) {
                const bool digit = i < s.size() && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9');
                const double own = advances[i].x();
                const double cell = digit ? f.digitCell : own;
                // Centres the glyph in its cell. With a cell of 10, tracking 1 and a "1" that is 6
                // wide, the glyph starts 2 after the pen and the pen moves on by 11. Other glyphs
                // have a cell of their own width and so no shift.
                positions.push_back(QPointF(pen + (cell - own) / 2, 0));
                pen += cell + tracking;
            }
            QGlyphRun run;
            run.setRawFont(*f.raw);
            run.setGlyphIndexes(glyphs);
            run.setPositions(positions);
            it = f.cells.emplace(key, run).first;
        }
        painter.drawGlyphRun(QPointF(x, baseline), it->second);
        return;
    }
    // Static text draws a gradient pen in the wrong place under a translation (a layer, a picture sheet's
    // cell): shaded text is rare, and drawn plainly.
    if (painter.pen().brush().gradient()) {
        QFont qf = f.font;
        if (tracking != 0) qf.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
        painter.setFont(qf);
        painter.drawText(QPointF(x, baseline), QString::fromUtf8(text.data(), qsizetype(text.size())));
        return;
    }
    auto it = f.shaped.find(key);
    if (it == f.shaped.end()) {
        if (f.shaped.size() > 2048) f.shaped.clear();
        QStaticText st(QString::fromUtf8(text.data(), qsizetype(text.size())));
        st.setTextFormat(Qt::PlainText);
        st.setPerformanceHint(QStaticText::AggressiveCaching);
        it = f.shaped.emplace(std::move(key), std::move(st)).first;
    }
    // A copy, so the letter spacing never reaches the cached font that later calls share.
    QFont qf = f.font;
    if (tracking != 0) qf.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    painter.setFont(qf);
    // Static text is placed by its top left corner, not its baseline: a baseline of 20 and an
    // ascent of 12 give a top of 8.
    painter.drawStaticText(QPointF(x, baseline - f.metrics.ascent()), it->second);
}

// Tracking is not included. With fixed-width digits, "a12b" is the width of "a", two cells, then
// the width of "b".
double QtTextShaper::advance(std::string_view text, const Font& font) const {
    if (!font.monospacedDigits) return naturalAdvance(text, font);
    const double cell = digitCell(font);
    double total = 0;
    std::string run;
    for (auto cp : splitCodePoints(text)) {
        if (isAsciiDigit(cp)) {
            // The comma keeps the clear under the same condition. Characters between digits are
            // measured as one run, so kerning within it counts.
            if (!run.empty()) total += naturalAdvance(run, font), run.clear();
            total += cell;
        } else {
            run += cp;
        }
    }
    // Text that ends in something other than a digit still has a run waiting here.
    if (!run.empty()) total += naturalAdvance(run, font);
    return total;
}

}
