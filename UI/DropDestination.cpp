/*
 * Wraps content in an element that carries the accepted types and handlers, and routes a drag to
 * one such element at a time. Entering and updating both go through `moveTo`, which hit-tests the
 * drag's location and settles `m_current`. Preparing, performing and exiting don't hit-test again:
 * they act on what the last move left there.
 */
#include "UI/DropDestination.hpp"

#include "UI/HitTesting.hpp"
#include "UI/Root.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace {

struct DropSpec {
    std::vector<std::string> types;
    DropDelegate delegate;
};

class DropElement final : public SingleChildElement {
public:
    explicit DropElement(std::shared_ptr<const DropSpec> s) : spec(std::move(s)) {}
    std::shared_ptr<const DropSpec> spec;
};

}

// Remembers the destination by identity, not by element pointer, so a tree rebuilt in mid-drag
// still matches; the shared spec keeps the handlers alive meanwhile.
struct DropDestinations::Current {
    std::uint64_t identity { 0 };
    std::shared_ptr<const DropSpec> spec;
};

View dropDestination(const View& content, std::vector<std::string> types, DropDelegate delegate) {
    auto spec = std::make_shared<const DropSpec>(DropSpec { std::move(types), std::move(delegate) });
    return wrapped(content, [spec] { return std::make_unique<DropElement>(spec); });
}

bool dragCarries(const platform::DraggingInfo& drag, const std::string& type) {
    if (type == dropType::fileURL) return drag.urls && !drag.urls->empty();
    // Either source is enough: an item count of 0 with one URL still matches.
    if (type == dropType::item) return (drag.itemCount && *drag.itemCount > 0) || (drag.urls && !drag.urls->empty());
    return false;
}

void DropDestinations::moveTo(const platform::DraggingInfo& drag) {
    std::shared_ptr<Current> next;
    if (const Element* top = m_root.rootElement()) {
        const auto path = hitPath(const_cast<Element&>(*top), drag.location);
        // Walked from the back, so an outer destination gets the drag only when those inside it
        // list no type it carries.
        for (auto it = path.rbegin(); it != path.rend() && !next; ++it) {
            const auto* e = dynamic_cast<const DropElement*>(*it);
            if (!e) continue;
            for (const auto& type : e->spec->types)
                if (dragCarries(drag, type)) {
                    next = std::make_shared<Current>(Current { e->identity, e->spec });
                    break;
                }
        }
    }
    if (m_current && next && m_current->identity == next->identity) {
        m_current->spec = next->spec;  // the same destination, its delegate as last built
        return;
    }
    // Cleared before the handler runs, so `hasDestination()` is already false inside `dropExited`.
    if (auto before = std::exchange(m_current, nullptr); before && before->spec->delegate.dropExited)
        before->spec->delegate.dropExited(drag);
    if (!next) return;
    const auto& d = next->spec->delegate;
    // A refusal leaves no current destination and tries no outer one; the next update asks again.
    if (d.validateDrop && !d.validateDrop(drag)) return;
    m_current = next;
    if (d.dropEntered) d.dropEntered(drag);
}

platform::DragOperation DropDestinations::draggingEntered(const platform::DraggingInfo& drag) { return draggingUpdated(drag); }

platform::DragOperation DropDestinations::draggingUpdated(const platform::DraggingInfo& drag) {
    moveTo(drag);
    if (!m_current) return platform::DragOperation::none;
    const auto& d = m_current->spec->delegate;
    // Without a `dropUpdated` handler, an accepted drag is answered with copy.
    return d.dropUpdated ? d.dropUpdated(drag) : platform::DragOperation::copy;
}

void DropDestinations::draggingExited(const platform::DraggingInfo& drag) {
    if (auto before = std::exchange(m_current, nullptr); before && before->spec->delegate.dropExited)
        before->spec->delegate.dropExited(drag);
}

bool DropDestinations::prepareForDragOperation(const platform::DraggingInfo&) { return m_current != nullptr; }

bool DropDestinations::performDragOperation(const platform::DraggingInfo& drag) {
    // Taken out first, so a later exit won't also call `dropExited`; the local pointer keeps the
    // delegate alive while it runs.
    const auto current = std::exchange(m_current, nullptr);
    if (!current) return false;
    const auto& d = current->spec->delegate;
    return d.performDrop && d.performDrop(drag);
}

void DropDestinations::concludeDragOperation(const platform::DraggingInfo&) { m_current.reset(); }

}
