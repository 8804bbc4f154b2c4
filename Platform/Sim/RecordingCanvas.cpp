/*
 * Records drawing calls as commands instead of painting pixels. A drawing method asks base for a
 * command stamped with the top state of the stack, adds its own details with geometry mapped to
 * device space, and appends it. Saves, restores and layers move that stack, and an offscreen
 * surface passes its commands to its maker at each snapshot.
 */
#include "Platform/Sim/RecordingCanvas.hpp"

#include <algorithm>
#include <cmath>

namespace tarnwick::platform::sim {

RecordingCanvas::Command RecordingCanvas::base(Kind kind) const {
    const State& s = m_states.back();
    Command c { kind };
    c.opacity = s.opacity;
    c.transform = s.transform;
    c.clipBounds = s.clip;
    c.layerDepth = m_layerDepth;
    return c;
}

void RecordingCanvas::save() { m_states.push_back(m_states.back()); }

void RecordingCanvas::restore() {
    // The bottom state stays even when restores outnumber saves, because base and the state
    // setters use back() unchecked.
    if (m_states.size() > 1) m_states.pop_back();
}

void RecordingCanvas::concatenate(const AffineTransform& t) {
    auto& s = m_states.back();
    s.transform = t.concatenated(s.transform);
}

void RecordingCanvas::clip(const Path& path, bool antialias) {
    auto& s = m_states.back();
    const Path device = path.transformed(s.transform);
    const Rect r = device.boundingRect();
    // Clips narrow as bounding boxes, whatever the path's shape: x from 0 to 10, then 5 to 20,
    // leaves 5 to 10.
    s.clip = s.clip ? s.clip->intersection(r) : r;
    // Taken after the update, so the command's clipBounds already include this clip.
    Command c = base(Kind::clip);
    c.path = device;
    c.bounds = r;
    c.antialias = antialias;
    m_commands.push_back(std::move(c));
}

void RecordingCanvas::multiplyOpacity(double opacity) { m_states.back().opacity *= opacity; }

void RecordingCanvas::fill(const Path& path, const Paint& paint, bool antialias) {
    Command c = base(Kind::fill);
    c.path = path.transformed(c.transform);
    c.bounds = c.path.boundingRect();
    c.paint = paint;
    c.antialias = antialias;
    m_commands.push_back(std::move(c));
}

void RecordingCanvas::stroke(const Path& path, const Paint& paint, const StrokeStyle& style) {
    Command c = base(Kind::stroke);
    c.path = path.transformed(c.transform);
    c.bounds = c.path.boundingRect();
    c.paint = paint;
    c.strokeStyle = style;
    m_commands.push_back(std::move(c));
}

void RecordingCanvas::drawImage(const Bitmap&, const Rect& destination, Interpolation interpolation) {
    Command c = base(Kind::image);
    c.bounds = c.transform.apply(destination);
    c.interpolation = interpolation;
    m_commands.push_back(std::move(c));
}

void RecordingCanvas::drawText(const TextRun& run, Point origin, const Paint& paint) {
    Command c = base(Kind::text);
    c.run = run;
    c.origin = c.transform.apply(origin);
    c.paint = paint;
    m_commands.push_back(std::move(c));
}

void RecordingCanvas::beginLayer(const LayerStyle& style, const Rect& bounds) {
    // Recorded before the state changes: under opacity 0.5 at depth 0 the command keeps both
    // values, while a fill inside gets opacity 1 and depth 1.
    Command c = base(Kind::beginLayer);
    c.layer = style;
    c.bounds = c.transform.apply(bounds);
    m_commands.push_back(std::move(c));
    ++m_layerDepth;
    save();
    m_states.back().opacity = 1;
}

void RecordingCanvas::beginMask() { m_commands.push_back(base(Kind::beginMask)); }

void RecordingCanvas::endLayer() {
    // Pops a single state, so saves made inside the layer must be restored first; the command then
    // carries the same depth as its beginLayer.
    restore();
    --m_layerDepth;
    m_commands.push_back(base(Kind::endLayer));
}

std::unique_ptr<OffscreenCanvas> RecordingCanvas::makeOffscreen(Size size, double resolution) {
    Command c = base(Kind::offscreen);
    c.bounds = { {}, size };
    c.resolution = std::clamp(resolution, 0.01, 1.0);
    auto surface = std::make_unique<RecordingCanvas>();
    // A plain pointer, so this canvas must outlive the surface's last snapshot.
    surface->m_maker = this;
    surface->m_size = size;
    surface->m_resolution = c.resolution;
    m_commands.push_back(std::move(c));
    return surface;
}

Bitmap RecordingCanvas::snapshot() {
    // Copies the commands without clearing them, so a second snapshot adds another list that
    // starts again from the first command.
    if (m_maker) m_maker->m_offscreens.push_back(m_commands);
    // Rounds up to at least one pixel: 10.2 points at 0.5 make 6 pixels, and a zero size makes 1.
    return Bitmap::filled(std::max(1, int(std::ceil(m_size.width * m_resolution))), std::max(1, int(std::ceil(m_size.height * m_resolution))),
                          { 0, 0, 0, 0 });
}

// The pointers lead into m_commands, so recording another command may invalidate them.
std::vector<const RecordingCanvas::Command*> RecordingCanvas::commands(Kind kind) const {
    std::vector<const Command*> out;
    for (const auto& c : m_commands)
        if (c.kind == kind) out.push_back(&c);
    return out;
}

std::vector<const RecordingCanvas::Command*> RecordingCanvas::texts(std::string_view text) const {
    std::vector<const Command*> out;
    for (const auto& c : m_commands)
        if (c.kind == Kind::text && c.run.text == text) out.push_back(&c);
    return out;
}

}
