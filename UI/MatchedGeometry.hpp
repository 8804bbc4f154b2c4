#pragma once
// Views that stand for one thing on screen wherever in the tree they are built.
#include <cstdint>
#include <string>

#include "UI/View.hpp"

namespace tarnwick::ui {

// The scope of matched identifiers. A view makes one for itself (kept in a State) so that two instances of it
// shown in one root never match each other's views.
struct GeometryNamespace {
    std::uint64_t value { 0 };
    // A namespace no other call returns in this process.
    static GeometryNamespace make();
    bool operator==(const GeometryNamespace&) const = default;
};

// Frame geometry, anchored at the centre: the view shown under `id` in `ns` is one view wherever it is built, so
// when an update builds it in another place (another row, another container) it glides from the frame it had to
// its new one under that update's animation, and jumps without one. Its state goes with it. One view at a time
// may be shown under an identifier of a namespace.
View matchedGeometryEffect(const View& view, const std::string& id, GeometryNamespace ns);

}
