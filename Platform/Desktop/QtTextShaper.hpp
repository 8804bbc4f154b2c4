#pragma once
#include <memory>

#include "Platform/FontNaming.hpp"
#include "Platform/TextShaper.hpp"

class QFont;
class QPainter;

namespace tarnwick::platform::desktop {

// Measures with Qt's fonts: Inter as the system font (DejaVu Sans Mono for the monospaced design).
// Qt 6.4 cannot turn on tabular figures, so monospaced digits are drawn in cells as wide as the widest
// digit; QPainterCanvas draws them the same way. Needs a QGuiApplication.
class QtTextShaper final : public TextShaper, public FontNaming {
public:
    QtTextShaper();
    ~QtTextShaper() override;

    FontMetrics metrics(const Font& font) const override;
    double advance(std::string_view text, const Font& font) const override;
    // The family Qt resolved the font to.
    std::string fontName(const Font& font) const override;
    void prepare(const Font& font) const override;

    // Makes a QGuiApplication when there is none (offscreen unless QT_QPA_PLATFORM says otherwise), for
    // tests and tools that draw without the app.
    static void ensureApplication();

    static QFont qfont(const Font& font);
    // The advance of one digit cell of the font.
    static double digitCell(const Font& font);
    static double naturalAdvance(std::string_view text, const Font& font);
    // Draws `text` from its baseline origin with the painter's pen, reusing the shaped text.
    // Monospaced digits are placed glyph by glyph in their cells, in one glyph run.
    static void drawText(QPainter& painter, std::string_view text, const Font& font, double tracking, double x, double baseline);
};

}
