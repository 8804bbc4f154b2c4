/*
 * Wraps a view in a node that builds it under a copy of the caller's context, with the position
 * made from the key; views the caller builds next still see the caller's own position.
 */
#include "UI/KeyedIdentity.hpp"

#include "UI/Element.hpp"

namespace tarnwick::ui {

namespace {

class KeyedIdentityNode final : public ViewNode {
public:
    KeyedIdentityNode(View child, std::uint64_t key) : m_child(std::move(child)), m_key(key) {}
    void build(detail::BuildContext& ctx, detail::ElementList& out) const override {
        // An empty view adds no element.
        if (!m_child.node()) return;
        detail::BuildContext keyed = ctx;
        keyed.position = detail::mix(m_key, 0x4b65796564ull);
        keyed.keyedAnimationsAbove = 0;
        m_child.node()->build(keyed, out);
    }

private:
    View m_child;
    std::uint64_t m_key;
};

}

View keyedIdentity(const View& view, std::uint64_t key) { return View(std::make_shared<const KeyedIdentityNode>(view, key)); }

}
