// The animation modifiers of View.
#include "UI/Animator.hpp"
#include "UI/Element.hpp"
#include "UI/Shape.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace {

// Builds its child in place (same position, so adding it keeps identities) with a transaction change added.
class TransactionNode final : public ViewNode {
public:
    using Change = std::shared_ptr<const TransactionChange>;
    // `change` is asked at build time for the change to add under the ones above (none: nothing is added).
    TransactionNode(View child, std::function<Change(BuildContext&, const Change& outer)> change)
        : m_child(std::move(child)), m_change(std::move(change)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        if (!m_child.node()) return;
        BuildContext inner = ctx;
        const Change& outer = inner.env.get<TransactionChangesKey>();
        if (Change change = m_change(inner, outer)) inner.env.set<TransactionChangesKey>(std::move(change));
        m_child.node()->build(inner, out);
    }

private:
    View m_child;
    std::function<Change(BuildContext&, const Change& outer)> m_change;
};

}

View View::transaction(std::function<void(Transaction&)> change) const {
    if (!change) return *this;
    // Made once with the view, so each build under the same changes hands down the same link.
    auto last = std::make_shared<TransactionNode::Change>();
    auto shared = std::make_shared<const std::function<void(Transaction&)>>(std::move(change));
    return View(std::make_shared<const TransactionNode>(*this, [last, shared](BuildContext&, const TransactionNode::Change& outer) {
        return TransactionChange::under(*last, outer, [&] { return std::make_shared<const TransactionChange>(TransactionChange { *shared, nullptr, outer }); });
    }));
}

View View::animationErased(std::optional<Animation> animation, ErasedValue value) const {
    return View(std::make_shared<const TransactionNode>(*this, [animation, value](BuildContext& ctx, const TransactionNode::Change& outer) -> TransactionNode::Change {
        Animator* animator = ctx.tree.core->animator.get();
        const std::uint64_t key = mix(ctx.position, 0x616e696d + ctx.keyedAnimationsAbove++);
        ctx.tree.animationKeys.push_back(key);  // the animator forgets values no update reads or keeps
        if (!animator) return nullptr;
        return animator->keyedAnimation(key, value, animation, outer);
    }));
}

Shape::Shape(std::vector<double> animatableData, AnimatablePathFunction path)
    : Shape(std::make_shared<const Data>(Data { {}, 0, 1, {}, UnitPoint::center(), 0, std::move(animatableData), std::move(path) })) {}

std::vector<double> Shape::animatableData() const {
    std::vector<double> v { m_data->trimFrom, m_data->trimTo, m_data->inset };
    v.insert(v.end(), m_data->animatableData.begin(), m_data->animatableData.end());
    return v;
}

Shape Shape::withAnimatableData(const std::vector<double>& v) const {
    auto d = std::make_shared<Data>(*m_data);
    d->trimFrom = v.at(0), d->trimTo = v.at(1), d->inset = v.at(2);
    d->animatableData.assign(v.begin() + 3, v.end());
    return Shape(std::shared_ptr<const Data>(std::move(d)));
}

}
