#pragma once
#include <cstdint>
#include <optional>

#include "Platform/Canvas.hpp"

namespace tarnwick::platform {

// How a layer's content differs from what was drawn from `stamp`: only within `area` (current coordinates),
// and in its mask, if it has one, anywhere or nowhere.
struct LayerChange {
    std::uint64_t stamp { 0 };
    Rect area {};
    bool maskChanged { false };
};

// A canvas that can keep what a layer composed and put it back in a later frame, so content that did not
// change is not drawn, blurred and shadowed again.
class LayerKeeping {
public:
    virtual ~LayerKeeping() = default;

    // Begins a layer as Canvas::beginLayer does, named by `identity`, whose content `stamp` fingerprints. True
    // when the canvas put back what it kept of that layer, drawn from the same stamp at the same place (never
    // unless `reuse`): nothing is drawn in the layer then, and endLayer() ends it as usual. Otherwise the layer's
    // content is drawn and what it composes is kept for a later frame.
    //
    // With `change`, what is known of how the content differs from what was drawn from `change->stamp`: where it
    // is the same as then, what the canvas kept of that drawing may stand, and only `change->area` be drawn again.
    //
    // With `resampled`, an animation moves what is drawn: what was kept from the same stamp under another transform
    // may be put back resampled at this one rather than drawn again, and `*resampled` then holds; the layer's wide
    // shadow may be made coarser then (endedLayerCoarser() tells). No frame at rest is drawn so.
    virtual bool beginKeptLayer(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp, bool reuse,
                                const LayerChange* change = nullptr, bool* resampled = nullptr) = 0;
    // Whether what the layer ended last composed is coarser than a frame at rest draws (a shadow made smaller in
    // motion): the first frame at rest draws it again.
    virtual bool endedLayerCoarser() const = 0;
    // Begins a layer drawn and kept as beginKeptLayer() keeps one, composed nowhere: drawn where it lands at rest,
    // it is put back resampled where a frame in motion places it. With `change`, as beginKeptLayer() takes one:
    // where what was kept aside from `change->stamp` stands outside `change->area`, only that is drawn again, and
    // true says so (drawing elsewhere then goes nowhere).
    virtual bool beginKeptAside(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp,
                                const LayerChange* change = nullptr) = 0;

    // A layer whose content fades from one end to another, nothing else in it changing, is composed from the two
    // ends, each drawn once and kept apart under `identity` and `stamp`: what the layer drawn partway through
    // composes is their weighted sum, images and shadows alike (a shadow's blur is linear in its alpha).
    //
    // Which end (0 or 1) is not kept as a layer of `style` at `bounds` would be composed here now; none when both
    // are. It is drawn between beginFadeEnd() and endLayer(), and composed nowhere.
    virtual std::optional<int> missingFadeEnd(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp) = 0;
    virtual void beginFadeEnd(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp, int end) = 0;
    // Composes the two ends kept, `weight` of the way from the first to the second: each pixel once, the weighted
    // image over the weighted shadow. False, with nothing done, where an end is not kept or the open surface's
    // clip, mask or the style's blend is more than this composes.
    virtual bool composeFade(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp, double weight) = 0;

    // The next layer begun, whose content lies within `frame` (current coordinates), may be drawn alone in later
    // frames: the canvas keeps, under `key`, the pixels under what it can reach, where it is drawn into a layer clear
    // there and nothing else, composed as it is over pixels opaque there. Key 0 forgets a request no layer took.
    virtual void keepUnderNextLayer(std::uint64_t key, const Rect& frame) {}
    // What is kept under `key`'s layer (points, whole pixels) as this frame leaves it: none where this frame drew
    // there without keeping it anew.
    virtual std::optional<Rect> keptUnder(std::uint64_t key) { return std::nullopt; }
    // Puts back what was kept under `key`'s layer, where this frame draws just there and the pixels still are what
    // that layer last left: the layer alone is then drawn over them, into a layer begun for it that endLayer() ends.
    // False, with nothing done, otherwise.
    virtual bool putBackUnder(std::uint64_t key) { return false; }
};

}
