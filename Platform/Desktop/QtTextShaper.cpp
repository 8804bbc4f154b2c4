#include "Platform/Desktop/QtTextShaper.hpp"

#include <QFont>
#include <QGuiApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QString>

#include <algorithm>

namespace tarnwick::platform::desktop {

namespace {

// Fonts are sized on a 72 dpi device, so one point is one unit of layout.
QPaintDevice& pointDevice() {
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
    if (QGuiApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "tarnwick";
    static char* argv[] = { name, nullptr };
    static QGuiApplication app(argc, argv);
}

QtTextShaper::QtTextShaper() = default;
QtTextShaper::~QtTextShaper() = default;

QFont QtTextShaper::qfont(const Font& font) {
    QFont f;
    if (!font.family.empty()) f.setFamily(QString::fromStdString(font.family));
    else if (font.design == FontDesign::monospaced) f.setFamily(QStringLiteral("DejaVu Sans Mono"));
    else if (font.design == FontDesign::serif) f.setFamily(QStringLiteral("DejaVu Serif"));
    else f.setFamily(QStringLiteral("Inter"));
    f.setPointSizeF(std::max(font.size, 0.01));
    f.setWeight(QFont::Weight(numericWeight(font.weight)));
    f.setItalic(font.italic);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

FontMetrics QtTextShaper::metrics(const Font& font) const {
    const QFontMetricsF m(qfont(font), &pointDevice());
    return { m.ascent(), m.descent(), m.leading() };
}

double QtTextShaper::naturalAdvance(std::string_view text, const Font& font) {
    const QFontMetricsF m(qfont(font), &pointDevice());
    return m.horizontalAdvance(QString::fromUtf8(text.data(), qsizetype(text.size())));
}

double QtTextShaper::digitCell(const Font& font) {
    const QFontMetricsF m(qfont(font), &pointDevice());
    double widest = 0;
    for (char c = '0'; c <= '9'; ++c) widest = std::max(widest, m.horizontalAdvance(QChar(c)));
    return widest;
}

double QtTextShaper::advance(std::string_view text, const Font& font) const {
    if (!font.monospacedDigits) return naturalAdvance(text, font);
    const double cell = digitCell(font);
    double total = 0;
    std::string run;
    for (auto cp : splitCodePoints(text)) {
        if (isAsciiDigit(cp)) {
            if (!run.empty()) total += naturalAdvance(run, font), run.clear();
            total += cell;
        } else {
            run += cp;
        }
    }
    if (!run.empty()) total += naturalAdvance(run, font);
    return total;
}

}
