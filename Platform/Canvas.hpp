#pragma once
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/Bitmap.hpp"
#include "Platform/Color.hpp"
#include "Platform/Font.hpp"
#include "Platform/Path.hpp"

namespace tarnwick::platform {

struct GradientStop {
    Color color;
    double location { 0 };
    bool operator==(const GradientStop&) const = default;
};

// Gradients in the canvas's own coordinates; views turn unit points into these (points outside the
// shape's bounds are allowed, and the colours pad beyond the ends).
struct LinearGradientPaint {
    std::vector<GradientStop> stops;
    Point start;
    Point end;
    bool operator==(const LinearGradientPaint&) const = default;
};

struct RadialGradientPaint {
    std::vector<GradientStop> stops;
    Point center;
    double startRadius { 0 };
    double endRadius { 0 };
    bool operator==(const RadialGradientPaint&) const = default;
};

using Paint = std::variant<Color, LinearGradientPaint, RadialGradientPaint>;

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

struct StrokeStyle {
    double lineWidth { 1 };
    LineCap cap { LineCap::butt };
    LineJoin join { LineJoin::miter };
    double miterLimit { 10 };
    std::vector<double> dash {};
    double dashPhase { 0 };
    bool operator==(const StrokeStyle&) const = default;
};

enum class BlendMode {
    normal, multiply, screen, overlay, darken, lighten, colorDodge, colorBurn, softLight, hardLight,
    difference, exclusion, plusLighter, plusDarker, sourceAtop, destinationOver, destinationOut
};

enum class Interpolation { none, low, medium, high };

struct Shadow {
    Color color { 0, 0, 0, 0.33 };
    double radius { 0 };
    Point offset {};
    bool operator==(const Shadow&) const = default;
};

// How an offscreen layer is composed back: drawn into its own surface, optionally masked, then blurred,
// brightened and shadowed, and finally blended with `opacity`.
struct LayerStyle {
    double opacity { 1 };
    BlendMode blendMode { BlendMode::normal };
    std::optional<Shadow> shadow {};
    double blurRadius { 0 };
    bool blurIsOpaque { false };
    double brightness { 0 };  // added to each colour channel, -1...1
    bool operator==(const LayerStyle&) const = default;
};

// A run of text in one font, drawn from its baseline origin.
struct TextRun {
    std::string text;
    Font font;
    double tracking { 0 };  // extra advance after each character, in points
    bool operator==(const TextRun&) const = default;
};

class OffscreenCanvas;

// A drawing surface in points, origin top left, y down. State (transform, clip, opacity) is saved and
// restored in pairs; layers nest with state and must be ended in the same save level they began.
class Canvas {
public:
    virtual ~Canvas() = default;

    virtual void save() = 0;
    virtual void restore() = 0;
    virtual void concatenate(const AffineTransform& t) = 0;
    virtual void clip(const Path& path, bool antialias = true) = 0;
    // Multiplies the opacity of everything drawn until the matching restore.
    virtual void multiplyOpacity(double opacity) = 0;

    virtual void fill(const Path& path, const Paint& paint, bool antialias = true) = 0;
    virtual void stroke(const Path& path, const Paint& paint, const StrokeStyle& style) = 0;
    virtual void drawImage(const Bitmap& image, const Rect& destination, Interpolation interpolation) = 0;
    virtual void drawText(const TextRun& run, Point baselineOrigin, const Paint& paint) = 0;

    // `bounds` limits the layer's surface (in current coordinates); content outside it may be lost.
    virtual void beginLayer(const LayerStyle& style, const Rect& bounds) = 0;
    // What is drawn from here to endLayer() is the mask: its alpha scales the layer's content.
    virtual void beginMask() = 0;
    virtual void endLayer() = 0;

    // A surface of its own, `size` points at this canvas's pixels a point times `resolution` (at most 1; less for
    // what will be blurred anyway), whose pixels can be read back (what lies behind a material, to blur it).
    // None where the canvas has no pixels to hand back.
    virtual std::unique_ptr<OffscreenCanvas> makeOffscreen(Size size, double resolution = 1) { return nullptr; }
    // The pixels a point of this canvas's own surface (what `makeOffscreen` scales by `resolution`).
    virtual double pixelsAPoint() const { return 1; }
    // The bounds of what drawing can still change, in current coordinates; none when unknown.
    virtual std::optional<Rect> clipBounds() { return std::nullopt; }

    void translate(double x, double y) { concatenate(AffineTransform::translation(x, y)); }
};

// A canvas whose pixels can be read back.
class OffscreenCanvas : public Canvas {
public:
    // Ends the drawing and hands back what was drawn (straight alpha), at the canvas's pixel density.
    virtual Bitmap snapshot() = 0;
};

}
