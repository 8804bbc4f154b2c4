#pragma once
#include <cstdint>

#include "Platform/Canvas.hpp"

namespace tarnwick::platform {

// A canvas that can keep what a layer composed and put it back in a later frame, so content that did not
// change is not drawn, blurred and shadowed again.
class LayerKeeping {
public:
    virtual ~LayerKeeping() = default;

    // Begins a layer as Canvas::beginLayer does, named by `identity`, whose content `stamp` fingerprints. True
    // when the canvas put back what it kept of that layer, drawn from the same stamp at the same place (never
    // unless `reuse`): nothing is drawn in the layer then, and endLayer() ends it as usual. Otherwise the layer's
    // content is drawn and what it composes is kept for a later frame.
    virtual bool beginKeptLayer(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp, bool reuse) = 0;
};

}
