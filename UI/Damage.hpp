#pragma once
// What one frame draws, as a fingerprint per drawing call, and what changed between two frames. Internal to
// the view layer: the root records a frame this way before it draws, and repaints only the difference.
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/Canvas.hpp"
#include "Platform/KeptLayers.hpp"

namespace tarnwick::platform {
class TextShaper;
}

namespace tarnwick::ui::detail {

// One visible drawing call: a hash of everything that decides its pixels (the layers around it included), and
// where they can land, in the root's coordinates (widened by the blur and shadow of the layers around it).
struct DrawnItem {
    std::uint64_t hash { 0 };
    Rect bounds;
    // A material's backdrop (its element's identity): what lies behind `area` is blurred into `bounds`.
    std::uint64_t backdrop { 0 };
    Rect area {};
    // A backdrop's fingerprint of what lies behind its area (the items drawn before it there), its area and
    // radius: the same fingerprint blurs to the same pixels, in any later frame.
    std::uint64_t behind { 0 };
};

// An item as a layer holds it: where it lands in the layer (root coordinates, before the layer's own blur and
// shadow spread it), and whether it is drawn into the layer's mask.
struct InnerItem {
    std::uint64_t hash { 0 };
    Rect bounds;
    bool mask { false };
};

// What a named layer drew (see `beginElementLayer`): a stamp of its whole content, none where two layers of the
// frame had its name, and the backdrops inside it, whose behind can change while the stamp stays.
struct DrawnLayer {
    std::uint64_t stamp { 0 };
    std::vector<std::uint64_t> backdrops;
    // What it holds, item by item: what changed inside it between two frames.
    std::vector<InnerItem> inner;
};

struct DrawnFrame {
    std::vector<DrawnItem> items;
    std::unordered_map<std::uint64_t, DrawnLayer> layers;
    // Each backdrop's `behind`, by its element's identity.
    std::unordered_map<std::uint64_t, std::uint64_t> backdrops;
    // Where the frame puts pixels, as the shapes it fills (root coordinates): none when something else is
    // drawn outside them (a shadow, a layer, a stroke or text beyond every filled shape's bounds).
    std::optional<platform::Path> outline;
};

// Records a frame's drawing calls as DrawnItems. Offscreen surfaces are not made: backdrops are recorded by
// name instead (see `noteBackdrop`).
class DamageCanvas final : public platform::Canvas {
public:
    explicit DamageCanvas(const platform::TextShaper& shaper) : m_shaper(shaper) {}

    void save() override;
    void restore() override;
    void concatenate(const platform::AffineTransform& t) override;
    void clip(const platform::Path& path, bool antialias = true) override;
    void multiplyOpacity(double opacity) override;
    void fill(const platform::Path& path, const platform::Paint& paint, bool antialias = true) override;
    void stroke(const platform::Path& path, const platform::Paint& paint, const platform::StrokeStyle& style) override;
    void drawImage(const platform::Bitmap& image, const Rect& destination, platform::Interpolation interpolation) override;
    void drawText(const platform::TextRun& run, Point baselineOrigin, const platform::Paint& paint) override;
    void beginLayer(const platform::LayerStyle& style, const Rect& bounds) override;
    void beginMask() override;
    void endLayer() override;

    // The next layer begun is named `name`: its stamp is recorded in the frame's layers.
    void nameNextLayer(std::uint64_t name) { m_nextName = name; }
    // A material at `identity` blurs what lies behind `area` (root coordinates) by `radius` into its shape.
    void noteBackdrop(std::uint64_t identity, const Rect& area, const Rect& shapeBounds, double radius);

    DrawnFrame take();
    // Where drawing landed since the last exchange (root coordinates, layers' spread included).
    Rect exchangeReach(const Rect& r) { return std::exchange(m_reach, r); }

private:
    struct State {
        platform::AffineTransform transform {};
        std::optional<Rect> clip {};
        std::uint64_t clipHash { 0 };
        double opacity { 1 };
    };
    struct Layer {
        std::uint64_t hash;
        Rect bounds;      // the layer's surface, in root coordinates
        Rect drawn;       // what its content covers
        double spread;    // how far blur and shadow carry its pixels
        std::uint64_t name { 0 };
        std::vector<std::uint64_t> backdrops {};
        // The layer's style, where it lands and the layers around it: what every item inside depends on besides
        // its own drawing.
        std::uint64_t style { 0 };
        std::optional<Rect> clip {};  // the clip it is composed under
        bool masked { false };
        bool hidden { false };  // composed at no opacity
        std::vector<InnerItem> inner {};
    };
    void add(std::uint64_t hash, Rect bounds);
    // Where pixels drawn within `bounds` inside the open layers can land once those are composed.
    Rect throughLayers(Rect bounds, std::size_t depth) const;
    // An item drawn inside the open layers (or outside them when there are none).
    void addItem(std::uint64_t hash, const Rect& bounds, std::size_t depth);
    // Notes an item drawn within `bounds` inside the open layers in each named one it lands in.
    void noteInner(std::uint64_t hash, Rect bounds, std::size_t depth);
    // What the outline must cover besides the filled shapes.
    void cover(const Rect& bounds);
    Rect clipped(const Rect& bounds) const;

    const platform::TextShaper& m_shaper;
    std::vector<State> m_states { State {} };
    std::vector<Layer> m_layers;
    DrawnFrame m_frame;
    Rect m_reach;
    std::uint64_t m_nextName { 0 };
    platform::Path m_outline;
    std::vector<Rect> m_filled;     // the bounds of each shape in the outline
    std::vector<Rect> m_uncovered;  // other drawing, which must lie in one of them
};

// What changed from `before` to `after`: the union of the bounds of every item that one frame has and the
// other lacks, and the backdrops that are new or whose behind changed (a backdrop's item holds its behind).
struct Damage {
    Rect rect;
    std::vector<std::uint64_t> staleBackdrops;
    // Named layers in both frames whose content changed: the stamp they had and where inside them (root
    // coordinates) the items differ.
    std::unordered_map<std::uint64_t, platform::LayerChange> layers;
    bool isEmpty() const { return rect.isEmpty(); }
};
Damage compare(const DrawnFrame& before, const DrawnFrame& after);

// How far a layer of `style` drawn under `transform` carries its content's pixels (blur, shadow), in the
// transform's target units.
double layerSpread(const platform::LayerStyle& style, const platform::AffineTransform& transform);

}
