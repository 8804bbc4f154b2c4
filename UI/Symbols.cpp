/*
 * Draws a named symbol centred in a frame and gives platform menus the same drawing. drawSymbol
 * asks the shared SymbolTable first, then looks in a small local table of unit-square outlines
 * scaled to the frame, and ends with a neutral outline when neither has the name. A painter stored
 * during static initialisation sends menu symbols through the same function, so they take the same
 * path.
 */
#include "UI/Symbols.hpp"

#include "Platform/MenuSymbols.hpp"

#include <functional>
#include <map>

namespace tarnwick::ui {

using platform::Path;

namespace {

// Glyphs in a unit square (0...1, y down); filled with the non-zero rule.
const std::map<std::string, std::function<Path()>>& glyphs() {
    static const std::map<std::string, std::function<Path()>> table {
        { "plus", [] {
             Path p;
             p.addRoundedRect({ 0.43, 0.1, 0.14, 0.8 }, 0.07);
             p.addRoundedRect({ 0.1, 0.43, 0.8, 0.14 }, 0.07);
             return p;
         } },
        { "minus", [] {
             Path p;
             p.addRoundedRect({ 0.1, 0.43, 0.8, 0.14 }, 0.07);
             return p;
         } },
        { "bolt.fill", [] {
             Path p;
             p.moveTo({ 0.58, 0.02 });
             p.lineTo({ 0.2, 0.56 });
             p.lineTo({ 0.47, 0.56 });
             p.lineTo({ 0.4, 0.98 });
             p.lineTo({ 0.8, 0.42 });
             p.lineTo({ 0.53, 0.42 });
             p.close();
             return p;
         } },
        { "circle.fill", [] {
             Path p;
             p.addEllipse({ 0.05, 0.05, 0.9, 0.9 });
             return p;
         } },
        { "lock.fill", [] {
             Path p;
             p.addRoundedRect({ 0.18, 0.45, 0.64, 0.5 }, 0.08);
             p.addRoundedRect({ 0.3, 0.08, 0.4, 0.5 }, 0.2);
             return p;
         } },
        { "xmark", [] {
             Path p;
             p.moveTo({ 0.15, 0.22 }), p.lineTo({ 0.22, 0.15 }), p.lineTo({ 0.85, 0.78 }), p.lineTo({ 0.78, 0.85 }), p.close();
             // Both bars run round in the same direction, so their crossing has winding 2 and
             // stays filled; reversing one would bring it to 0 and leave a hole in the middle.
             p.moveTo({ 0.78, 0.15 }), p.lineTo({ 0.85, 0.22 }), p.lineTo({ 0.22, 0.85 }), p.lineTo({ 0.15, 0.78 }), p.close();
             return p;
         } },
    };
    return table;
}

}

Size symbolSize(const platform::TextShaper& shaper, const platform::Font& font) {
    return { font.size, shaper.metrics(font).lineHeight() };
}

bool isKnownSymbol(const std::string& name) { return glyphs().count(name) > 0 || SymbolTable::shared().contains(name); }

void drawSymbol(platform::Canvas& canvas, const std::string& name, const Rect& frame, const platform::Paint& paint,
                const SymbolStyle& style) {
    // The icon font's glyph where it is installed; our own outlines stand in for a few where it is not.
    if (SymbolTable::shared().draw(canvas, name, frame, paint, style)) return;
    // The symbol is a square of 85% of the shorter side: a 20 by 10 frame at the origin gives a
    // side of 8.5 and a box starting at (5.75, 0.75).
    const double side = std::min(frame.width(), frame.height()) * 0.85;
    const Rect box { frame.midX() - side / 2, frame.midY() - side / 2, side, side };
    const auto t = platform::AffineTransform::scale(side, side).concatenated(platform::AffineTransform::translation(box.minX(), box.minY()));
    const auto it = glyphs().find(name);
    if (it != glyphs().end()) {
        canvas.fill(it->second().transformed(t), paint);
        return;
    }
    SymbolTable::drawFallback(canvas, frame, paint);
}

// Menus are drawn by the platform, which cannot read this table: it is handed the drawing instead.
const bool menuSymbolsInstalled = [] {
    // This runs as the initialiser of a namespace-scope constant, so the painter slot has to be
    // usable while statics are still being set up.
    platform::menuSymbolPainter() = [](platform::Canvas& canvas, const std::string& name, const Rect& square, platform::Color tint) {
        drawSymbol(canvas, name, square, tint);
    };
    return true;
}();

}
