/*
 * Wraps a view in a node that raises the tree's selfContained count while that view builds; nested
 * wrappers add up, and a build that throws still leaves the count as it was.
 */
#include "UI/SelfContained.hpp"

#include "UI/Element.hpp"

namespace tarnwick::ui {

namespace {

class SelfContainedNode final : public ViewNode {
public:
    explicit SelfContainedNode(View child) : m_child(std::move(child)) {}
    void build(detail::BuildContext& ctx, detail::ElementList& out) const override {
        if (!m_child.node()) return;
        ++ctx.tree.selfContained;
        try {
            m_child.node()->build(ctx, out);
        } catch (...) {
            --ctx.tree.selfContained;
            throw;
        }
        --ctx.tree.selfContained;
    }

private:
    View m_child;
};

}

View selfContained(const View& view) { return View(std::make_shared<const SelfContainedNode>(view)); }

}
