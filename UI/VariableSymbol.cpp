/*
 * Paints a symbol in up to two passes inside a canvas callback: the whole glyph faintly, then
 * again in full paint, clipped to a band rising from the bottom. Both passes share one frame, so
 * they line up exactly.
 */
#include "UI/VariableSymbol.hpp"

#include <algorithm>

#include "UI/Containers.hpp"
#include "UI/EnvironmentValues.hpp"
#include "UI/Symbols.hpp"

namespace tarnwick::ui {

View variableSymbol(const std::string& name, double value) {
    const double lit = std::clamp(value, 0.0, 1.0);
    return View(CanvasView([name, lit](DrawingContext& dc) {
        const Size natural = symbolSize(dc.shaper, dc.environment.get<FontKey>());
        const Rect frame { (dc.size.width - natural.width) / 2, (dc.size.height - natural.height) / 2, natural.width, natural.height };
        const platform::Paint paint = dc.environment.get<ForegroundStyleKey>().resolve(dc.environment, frame);
        const SymbolStyle style = SymbolStyle::from(dc.environment);
        platform::Paint faint = paint;
        if (const auto* c = std::get_if<platform::Color>(&paint)) faint = c->multipliedAlpha(variableSymbolUnlitOpacity);
        // At full level the second pass covers the whole glyph, so this one is skipped.
        if (lit < 1) drawSymbol(dc.canvas, name, frame, faint, style);
        if (lit <= 0) return;
        dc.canvas.save();
        platform::Path band;
        // With a frame 20 high and `lit` 0.25, the band starts 5 above the bottom and is 6 tall.
        // The extra unit below and at the sides keeps ink that reaches just past the frame.
        band.addRect({ frame.minX() - 1, frame.maxY() - frame.height() * lit, frame.width() + 2, frame.height() * lit + 1 });
        dc.canvas.clip(band);
        drawSymbol(dc.canvas, name, frame, paint, style);
        dc.canvas.restore();
    }));
}

}
