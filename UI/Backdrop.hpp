#pragma once
// What lies behind a view, drawn again offscreen and blurred: the backdrop of materials and glass. Internal to
// the view layer.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Platform/Canvas.hpp"
#include "Platform/KeptLayers.hpp"

namespace tarnwick::ui::detail {

class Element;
struct DrawContext;
struct Damage;

// Passes drawing through to another canvas and keeps the transform from where it began, so a view knows where
// it lands in the root's coordinates.
class TransformTracker final : public platform::Canvas {
public:
    explicit TransformTracker(platform::Canvas& target) : m_target(target), m_keeping(dynamic_cast<platform::LayerKeeping*>(&target)) {}

    const platform::AffineTransform& transform() const { return m_states.back().transform; }
    // Where the clips drawn through it leave drawing visible (root coordinates); none where nothing clips.
    const std::optional<Rect>& clipped() const { return m_states.back().clip; }
    // How many layers are open: what is drawn into one can spread (blur, shadow) beyond where it is drawn.
    int openLayers() const { return m_layers; }
    // How deep what is drawn now nests, which names the layers inside: the open layers, and those a view that draws
    // one only at times holds a place for while it draws none (a blur fading away), so what is inside keeps its names.
    int layerDepth() const { return m_layers + m_heldDepths; }
    // Held through the const tracker a view draws with: it changes no drawing, only the names.
    void holdLayerDepth(bool held) const { m_heldDepths += held ? 1 : -1; }
    // How far the open layers together carry what is drawn now (root coordinates).
    double layerSpread() const { return m_spreads.empty() ? 0 : m_spreads.back(); }

    void save() override;
    void restore() override;
    void concatenate(const platform::AffineTransform& t) override;
    void clip(const platform::Path& path, bool antialias) override;
    // Until the state is restored, drawing goes on as if no clip drawn through it held (a layer drawn whole, to be
    // composed under those clips later); the target's own clip stays.
    void setUnclipped() { m_states.back().clip = std::nullopt; }
    void multiplyOpacity(double opacity) override { m_target.multiplyOpacity(opacity); }
    void fill(const platform::Path& path, const platform::Paint& paint, bool antialias) override { m_target.fill(path, paint, antialias); }
    void stroke(const platform::Path& path, const platform::Paint& paint, const platform::StrokeStyle& style) override {
        m_target.stroke(path, paint, style);
    }
    void drawImage(const platform::Bitmap& image, const Rect& destination, platform::Interpolation interpolation) override {
        m_target.drawImage(image, destination, interpolation);
    }
    void drawText(const platform::TextRun& run, Point origin, const platform::Paint& paint) override { m_target.drawText(run, origin, paint); }
    void beginLayer(const platform::LayerStyle& style, const Rect& bounds) override;
    // As platform::LayerKeeping's, where the target keeps layers; a plain layer elsewhere.
    bool beginKeptLayer(const platform::LayerStyle& style, const Rect& bounds, std::uint64_t name, std::uint64_t stamp, bool reuse,
                        const platform::LayerChange* change = nullptr, bool* resampled = nullptr);
    void beginMask() override { m_target.beginMask(); }
    void endLayer() override;
    // Once the open layer ends, notes `area` (root coordinates) under `name` in `into` if the canvas drew it coarser
    // than a frame at rest would (in motion).
    void noteIfDrawnCoarser(std::unordered_map<std::uint64_t, Rect>& into, std::uint64_t name, const Rect& area);
    std::unique_ptr<platform::OffscreenCanvas> makeOffscreen(Size size, double resolution = 1) override {
        return m_target.makeOffscreen(size, resolution);
    }
    double pixelsAPoint() const override { return m_target.pixelsAPoint(); }
    std::optional<Rect> clipBounds() override { return m_target.clipBounds(); }
    // The target's way of keeping layers; none where it keeps none.
    platform::LayerKeeping* keeping() const { return m_keeping; }
    // As platform::LayerKeeping's, where the target keeps layers.
    bool beginKeptAside(const platform::LayerStyle& style, const Rect& bounds, std::uint64_t name, std::uint64_t stamp,
                        const platform::LayerChange* change = nullptr);
    // As platform::LayerKeeping's, where the target keeps layers.
    void beginFadeEnd(const platform::LayerStyle& style, const Rect& bounds, std::uint64_t name, std::uint64_t stamp, int end);

private:
    platform::Canvas& m_target;
    platform::LayerKeeping* m_keeping;
    struct State {
        platform::AffineTransform transform {};
        std::optional<Rect> clip {};
    };
    std::vector<State> m_states { State {} };
    int m_layers { 0 };
    mutable int m_heldDepths { 0 };
    std::vector<double> m_spreads;  // of the open layers, each with those around it
    // Of the open layers, where each is noted once it ends if drawn coarser.
    struct Coarser {
        std::unordered_map<std::uint64_t, Rect>* into { nullptr };
        std::uint64_t name { 0 };
        Rect area;
    };
    std::vector<Coarser> m_coarser;
    void openLayer(const platform::LayerStyle& style);
};

// A gaussian blur of deviation `sigma` pixels (three box passes on premultiplied colour); pixels beyond the
// edges repeat the edge. With `oneColour`, whether the image was all of one colour, which blurs to itself.
platform::Bitmap blurred(const platform::Bitmap& image, double sigma, bool* oneColour = nullptr);

// Blurred backdrops by their element's identity, each with the fingerprint of what was drawn behind it, relative
// to its area: one is put back while that fingerprint stays, also after frames that did not draw it (a hover's
// plate that comes back) and where it moved by whole points with what lies behind it (a scrolled tile); in motion,
// one is also stretched over glass resized with the same drawing behind it.
struct BackdropCache {
    struct Entry {
        Size size;
        double radius { 0 };
        std::uint64_t behind { 0 };
        std::uint64_t drawing { 0 };  // what is drawn behind it, wherever it lies
        Size served;                  // the size it was last drawn at, which an animation may have resized
        // The images its fingerprint names by identity, held so no other image takes their place in memory.
        std::vector<platform::Bitmap> images;
        platform::Bitmap image;
        std::uint64_t frame { 0 };  // the last frame that drew it
        bool reduced { false };     // blurred from a coarser copy, as a frame of an animation is
    };
    std::unordered_map<std::uint64_t, Entry> entries;
    // The exact blurs each glass was last given at rest, at its latest sizes (the two ends of an opening), kept while
    // animations blur it coarser: the frame at rest puts one back where what lies behind is drawn as it was then,
    // rather than drawing that again and blurring it.
    std::unordered_map<std::uint64_t, std::vector<Entry>> atRest;
    static constexpr std::size_t sizesAtRest = 2;
    // Lets go of every blur and held surface the frame last drawn did not use, and of the exact blurs kept for the
    // next frame at rest.
    void releaseUnused();
    int kept() const;
    long bytes() const;
    // Backdrops whose behind changed since the last frame drawn; every one when that is not known.
    std::unordered_set<std::uint64_t> stale;
    bool allStale { true };
    // What changed since the last frame drawn, while a frame is drawn: which named layers changed where.
    const Damage* damage { nullptr };
    std::uint64_t frame { 0 };
    int blurs { 0 };  // how many were made, for tests
    long pixelsBlurred { 0 };  // of the copies those blurred (none of one colour), for tests
    // An animation moves what is drawn: backdrops are blurred from a coarser copy, which no frame at rest shows.
    bool inMotion { false };
    // Where backdrops drawn coarser in motion, and layers put back resampled, lie (root coordinates), by
    // identity: the first frame at rest draws them again.
    std::unordered_map<std::uint64_t, Rect> reduced;
    // The stamps of the scaled layers drawn aside at full size in this motion (see composeScaledLayer), by name.
    std::unordered_map<std::uint64_t, std::uint64_t> drawnAside;
    // How many of those are being drawn now: the glass inside is blurred coarser, as no frame at rest takes its blur.
    int drawingAside { 0 };
    // One of those drawn again in part, over what was kept aside of it (something inside changed, as a chooser
    // entering a card): the layers in it drawn aside earlier in this motion go back with the blur their glass was
    // drawn with, as the rest of it keeps its glass until the motion ends. Those layers' stamps, by name.
    bool drawingOverAside { false };
    std::unordered_map<std::uint64_t, std::uint64_t> keptAside;
    // What lies behind the glass a frame blurs anew, drawn once for all of it (see drawBackdrop): the glass it was
    // drawn behind, where it lies (root coordinates, whole points) and how fine. Held for the frame alone.
    struct Shared {
        std::uint64_t frame { 0 };
        const Element* stopAt { nullptr };
        Rect area;
        double resolution { 0 };
        platform::Bitmap pixels;
    };
    Shared shared;
    // Surfaces drawn behind glass that drifts over a drawing that stays (the welcome's strips of tiles), kept across
    // frames with the fingerprint of what was drawn on them in their own coordinates: a later frame whose glass lies
    // within one, where that fingerprint holds, takes what lies behind from it rather than drawing it again; one whose
    // fingerprint changed is let go.
    struct Held {
        Rect area;
        double resolution { 0 };
        std::uint64_t behind { 0 };
        std::vector<platform::Bitmap> images;  // those its fingerprint names by identity
        platform::Bitmap pixels;
        std::uint64_t used { 0 };  // the last frame it served
    };
    std::vector<Held> held;
    static constexpr std::size_t mostHeld = 3;
    // Glass last drawn over nothing (the island's own surface in a clear panel), which blurs nothing.
    std::unordered_set<std::uint64_t> overNothing;
    int replays { 0 };  // surfaces what lies behind glass was drawn on, for tests
    long pixelsReplayed { 0 };  // of those surfaces, for tests
    // Names the layers its root's frames keep: a root made where one that is gone lived never finds that one's.
    std::uint64_t keeper { nextKeeper() };

    // Forgets those no frame drew for long, and the oldest beyond a few (a few more than the open island shows).
    void trim();
    static constexpr std::size_t most = 48;

private:
    static std::uint64_t nextKeeper() {
        static std::atomic<std::uint64_t> keepers { 0 };  // a root may be made to draw off the main thread
        return ++keepers;
    }
};

// Begins `element`'s layer. Where the canvas keeps layers and the frame's recording shows the layer unchanged
// (its content, and what lies behind its backdrops), the canvas may put back what it kept instead: then true,
// and the caller draws nothing in the layer before it ends it.
bool beginElementLayer(DrawContext& dc, const Element& element, const platform::LayerStyle& style, const Rect& bounds);

// Two images fading into each other: `from` leaving and `to` arriving, `weight` of the way.
struct Fade {
    const Element* from { nullptr };
    const Element* to { nullptr };
    double weight { 0 };
};
// The fade a group of images fading as one (ui::crossFadingImages) draws now: none at rest, where more than two
// images fade or they do more than fade, or where the group is gone (UI/BackdropStandIn.cpp).
std::optional<Fade> fadeOf(const void* group);

// Where the frame's recording shows `element`'s layer holding one fade and the canvas keeps layers, composes the
// layer from what it draws at the fade's two ends (drawing each once, while what the layer holds stays the
// same): then true, and the layer is done. What the layer holds is its children.
bool composeFadingLayer(DrawContext& dc, const Element& element, const platform::LayerStyle& style, const Rect& bounds);

// In motion, where the frame's recording shows `element`'s layer (its children under `scale`, concatenated now) and
// the canvas keeps layers, draws the children once without the scale, aside, and composes what that kept, resampled
// under the scale: then true, and the layer is done. Glass inside keeps the blur it was drawn with until the motion
// ends; no frame at rest is drawn so.
bool composeScaledLayer(DrawContext& dc, const Element& element, const Rect& bounds, const platform::AffineTransform& scale);
// Records `element`'s children in that layer (scaled already), its stamp leaving out where the glass inside lies.
void recordScaledLayer(DrawContext& dc, const Element& element, const Rect& bounds);
// Generous room for what a subtree draws outside its frame (shadows, overflowing text).
Rect layerBounds(const Rect& frame, double extra);
// Records `e`'s children as a layer under `transform` (worked out with `e`'s frame where it was placed), or in motion
// composes them from what was kept of them (see composeScaledLayer): false where it could not, and they are to be
// drawn as they are.
bool drawKeptLayer(DrawContext& dc, Element& e, const std::function<platform::AffineTransform()>& transform);

// Draws what the root draws behind `element` within `shape` (current coordinates), blurred by `radius` points
// (twice the deviation) at `opacity`. False where it cannot: a canvas without offscreen surfaces, or a
// backdrop being drawn already. Glass of one frame blurred anew over the same drawing (the tiles of a page on
// the shell) takes what lies behind it from one surface drawn for all of it.
bool drawBackdrop(DrawContext& dc, const Element& element, const platform::Path& shape, double radius, double opacity);

}
