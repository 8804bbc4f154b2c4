#include "UI/MatchedGeometry.hpp"

#include <atomic>
#include <functional>

#include "UI/Element.hpp"
#include "UI/KeyedIdentity.hpp"

namespace tarnwick::ui {

GeometryNamespace GeometryNamespace::make() {
    static std::atomic<std::uint64_t> next { 1 };
    return { next.fetch_add(1) };
}

View matchedGeometryEffect(const View& view, const std::string& id, GeometryNamespace ns) {
    // An identity made from the namespace and the identifier alone: the animator then finds the view's frame of
    // the last update under the same key wherever it stood, and moves it from there.
    return keyedIdentity(view, detail::mix(detail::mix(ns.value, 0x6d61746368ull), std::hash<std::string> {}(id)));
}

}
