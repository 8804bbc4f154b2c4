#pragma once
#include <optional>
#include <vector>

#include "Platform/Canvas.hpp"

namespace tarnwick::platform::sim {

// Keeps every drawing call with the state it was made in, so tests can ask what was drawn where. Offscreen
// surfaces it makes record too; their snapshots are transparent, one pixel a point times their resolution.
class RecordingCanvas final : public OffscreenCanvas {
public:
    enum class Kind { fill, stroke, image, text, beginLayer, beginMask, endLayer, clip, offscreen };

    RecordingCanvas() = default;
    // A surface of its own: its snapshot is transparent, `size` points at `resolution` pixels a point.
    RecordingCanvas(Size size, double resolution) : m_size(size), m_resolution(resolution) {}

    struct Command {
        Kind kind;
        Path path {};              // fill, stroke, clip: in the canvas's device coordinates
        Rect bounds {};            // device-space bounds of what is drawn (layers: their bounds; offscreens: their size)
        double resolution { 1 };   // offscreens: pixels a point
        std::optional<Paint> paint {};
        StrokeStyle strokeStyle {};
        TextRun run {};
        Point origin {};           // text: device-space baseline origin
        LayerStyle layer {};
        Interpolation interpolation { Interpolation::medium };
        double opacity { 1 };      // the opacity in force (not counting enclosing layers)
        AffineTransform transform {};
        std::optional<Rect> clipBounds {};  // device-space bounds of the clip in force
        bool antialias { true };
        int layerDepth { 0 };
    };

    void save() override;
    void restore() override;
    void concatenate(const AffineTransform& t) override;
    void clip(const Path& path, bool antialias = true) override;
    void multiplyOpacity(double opacity) override;
    void fill(const Path& path, const Paint& paint, bool antialias = true) override;
    void stroke(const Path& path, const Paint& paint, const StrokeStyle& style) override;
    void drawImage(const Bitmap& image, const Rect& destination, Interpolation interpolation) override;
    void drawText(const TextRun& run, Point baselineOrigin, const Paint& paint) override;
    void beginLayer(const LayerStyle& style, const Rect& bounds) override;
    void beginMask() override;
    void endLayer() override;
    std::unique_ptr<OffscreenCanvas> makeOffscreen(Size size, double resolution = 1) override;
    Bitmap snapshot() override;

    const std::vector<Command>& commands() const { return m_commands; }
    // What was drawn on each offscreen surface this canvas made, in the order they were snapshot.
    const std::vector<std::vector<Command>>& offscreens() const { return m_offscreens; }
    std::vector<const Command*> commands(Kind kind) const;
    std::vector<const Command*> texts(std::string_view text) const;
    int saveDepth() const { return int(m_states.size()) - 1; }

private:
    struct State {
        AffineTransform transform {};
        double opacity { 1 };
        std::optional<Rect> clip {};
    };
    Command base(Kind kind) const;
    std::vector<State> m_states { State {} };
    std::vector<Command> m_commands;
    int m_layerDepth { 0 };
    std::vector<std::vector<Command>> m_offscreens;
    RecordingCanvas* m_maker { nullptr };  // the canvas an offscreen surface hands its drawing to
    Size m_size {};
    double m_resolution { 1 };
};

}
