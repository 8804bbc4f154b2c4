#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Platform/Font.hpp"

namespace tarnwick::platform {

struct FontMetrics {
    double ascent { 0 };
    double descent { 0 };  // positive, below the baseline
    double leading { 0 };
    double lineHeight() const { return ascent + descent + leading; }
    bool operator==(const FontMetrics&) const = default;
};

enum class TruncationMode { head, middle, tail };

struct TextLayoutRequest {
    Font font {};
    double tracking { 0 };
    std::optional<double> maxWidth {};   // none: as wide as the text wants
    std::optional<double> maxHeight {};  // limits the lines as well
    std::optional<int> lineLimit {};
    TruncationMode truncation { TruncationMode::tail };
    double minimumScaleFactor { 1 };
    bool allowsTightening { false };
};

struct TextLine {
    std::string text;
    double width { 0 };
    double baseline { 0 };  // from the top of the layout
};

struct TextLayout {
    std::vector<TextLine> lines;
    Size size {};
    Font font {};           // after any scaling down
    double tracking { 0 };  // after any tightening
    bool truncated { false };
    double firstBaseline() const { return lines.empty() ? 0 : lines.front().baseline; }
    double lastBaseline() const { return lines.empty() ? 0 : lines.back().baseline; }
};

// Measures text. Implementations give the metrics and the advance of a run; breaking lines, truncating,
// tightening and scaling down follow one rule for every implementation.
class TextShaper {
public:
    virtual ~TextShaper() = default;

    virtual FontMetrics metrics(const Font& font) const = 0;
    // The advance of `text` without tracking; monospaced digits all take the widest digit's advance.
    virtual double advance(std::string_view text, const Font& font) const = 0;

    // Loads ahead what the first text in `font`'s face would load (its font file, its engine), so the first frame
    // that shows it need not; measuring and drawing stay as they are. Nothing where nothing is loaded.
    virtual void prepare(const Font& font) const {}

    double width(std::string_view text, const Font& font, double tracking) const;
    TextLayout layout(std::string_view text, const TextLayoutRequest& request) const;

    // Tightening may take up to this much of the font size from each character's advance.
    static constexpr double maximumTightening = 0.05;
    static constexpr std::string_view ellipsis = "\xE2\x80\xA6";
};

// UTF-8 helpers shared by the shapers and canvases.
std::vector<std::string_view> splitCodePoints(std::string_view text);
bool isAsciiDigit(std::string_view codePoint);

}
