#pragma once
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Canvas.hpp"
#include "Platform/Font.hpp"
#include "UI/Environment.hpp"

namespace tarnwick::ui {

enum class SymbolRenderingMode { monochrome, hierarchical, palette, multicolor };
enum class SymbolScale { small, medium, large };

struct SymbolRenderingModeKey {
    using Value = SymbolRenderingMode;
    static Value defaultValue() { return SymbolRenderingMode::monochrome; }
};
struct SymbolScaleKey {
    using Value = SymbolScale;
    static Value defaultValue() { return SymbolScale::medium; }
};
// The paints of a palette rendering, primary first; missing ones repeat the last.
struct SymbolPaletteKey {
    using Value = std::vector<platform::Paint>;
    static Value defaultValue() { return {}; }
};

struct SymbolStyle {
    platform::FontWeight weight { platform::FontWeight::regular };
    SymbolScale scale { SymbolScale::medium };
    SymbolRenderingMode mode { SymbolRenderingMode::monochrome };
    std::vector<platform::Paint> palette {};

    static SymbolStyle from(const Environment& env);
};

// Published symbol names mapped to glyphs of the icon font installed with the system (an SVG font, read once
// and drawn as paths, so every canvas shows the same outline). Names with an enclosure ("xmark.circle.fill")
// also have two layers, enclosure and mark, for hierarchical and palette rendering.
class SymbolTable {
public:
    static const SymbolTable& shared();

    struct Layer {
        platform::Path path;  // in a unit square, y down
        int level { 0 };      // 0 primary, 1 secondary
    };

    bool contains(const std::string& name) const;
    // The font glyph a name maps to; empty for names it does not know.
    std::string glyphName(const std::string& name) const;
    // The layers to draw for a rendering mode; empty when the name is unknown or the font is not installed.
    std::vector<Layer> layers(const std::string& name, SymbolRenderingMode mode) const;
    // Draws `name` centred in `frame`; false when it has no glyph (the caller draws its fallback).
    bool draw(platform::Canvas& canvas, const std::string& name, const Rect& frame, const platform::Paint& primary,
              const SymbolStyle& style) const;
    // The neutral glyph for names without one: a rounded square outline.
    static void drawFallback(platform::Canvas& canvas, const Rect& frame, const platform::Paint& paint);

    bool fontInstalled() const { return m_fontInstalled; }
    // How many of the font's glyphs it keeps the path data of: those the names map to.
    std::size_t glyphsKept() const { return m_glyphs.size(); }

    struct Entry {
        std::string glyph;    // the font's glyph, or empty for a drawn one
        std::string layered;  // "enclosure mark", or empty
        platform::Path (*drawn)() = nullptr;  // our own outline: the whole symbol, or a mark laid over the glyph
        Rect glyphBox { 0, 0, 1, 1 };          // where the glyph sits in the unit square beside the mark
    };
    // Every name of the table, sorted.
    std::vector<std::string> names() const;

private:
    SymbolTable();
    std::optional<platform::Path> fontGlyph(const std::string& glyph) const;

    bool m_fontInstalled { false };
    std::vector<std::pair<std::string, std::string>> m_glyphs;  // glyph name -> SVG path data, sorted
    // Outlines parsed from the path data as glyphs are first drawn, by glyph name; drawn every frame, parsed once.
    mutable std::mutex m_parsedLock;
    mutable std::map<std::string, platform::Path, std::less<>> m_parsed;
};

}
