// Stacks, groups and ForEach.
#include <algorithm>
#include <numeric>

#include "UI/Element.hpp"
#include "UI/Stacks.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace {

// One stack for both axes: "main" runs along the axis, "cross" across it.
class StackElement final : public MultiChildElement {
public:
    StackElement(Axis axis, int alignment, std::optional<double> spacing) : m_axis(axis), m_alignment(alignment), m_spacing(spacing) {}
    // The cast is unchecked, so `previous` must be a StackElement too.
    bool sameInputs(const Element& previous) const override {
        const auto& p = static_cast<const StackElement&>(previous);
        return m_axis == p.m_axis && m_alignment == p.m_alignment && m_spacing == p.m_spacing;
    }

    // A row takes the first child in order that has a baseline, for first and last alike. A column
    // asks only its top child, or its bottom one for the last baseline, and has none if that child
    // has none.
    std::optional<double> baseline(bool first, Size size) override {
        const auto rects = arrange(size);
        if (children.empty()) return std::nullopt;
        if (m_axis == Axis::horizontal) {
            for (std::size_t i = 0; i < children.size(); ++i)
                if (auto b = children[i]->baseline(first, rects[i].size)) return rects[i].minY() + *b;
            return std::nullopt;
        }
        const std::size_t i = first ? 0 : children.size() - 1;
        if (auto b = children[i]->baseline(first, rects[i].size)) return rects[i].minY() + *b;
        return std::nullopt;
    }

protected:
    Size computeSize(const ProposedSize& p) override {
        const auto sizes = childSizes(p);
        double mainTotal = totalSpacing(), cross = 0;
        for (const auto& s : sizes) mainTotal += main(s), cross = std::max(cross, crossOf(s));
        // Lining up baselines can make a row taller than its tallest child, so the maximum found
        // above is replaced.
        if (baselineAligned()) cross = baselineBlock(sizes).height;
        return make(mainTotal, cross);
    }

    void placeChildren(const Rect& r) override {
        const auto rects = arrange(r.size);
        for (std::size_t i = 0; i < children.size(); ++i) children[i]->place(rects[i].offsetBy(r.minX(), r.minY()));
    }

private:
    double main(Size s) const { return m_axis == Axis::horizontal ? s.width : s.height; }
    double crossOf(Size s) const { return m_axis == Axis::horizontal ? s.height : s.width; }
    Size make(double m, double c) const { return m_axis == Axis::horizontal ? Size { m, c } : Size { c, m }; }
    ProposedSize propose(std::optional<double> m, std::optional<double> c) const {
        return m_axis == Axis::horizontal ? ProposedSize(m, c) : ProposedSize(c, m);
    }
    bool baselineAligned() const {
        // The axis is tested first because m_alignment is a plain int: in a column the same number
        // stands for a horizontal alignment.
        return m_axis == Axis::horizontal && (m_alignment == int(VerticalAlignment::firstTextBaseline) || m_alignment == int(VerticalAlignment::lastTextBaseline));
    }

    // Without explicit spacing it reads child i + 1, so `i` must not be the last child. An
    // explicit spacing also applies beside spacers; the default one does not.
    double spacingAfter(std::size_t i) const {
        if (m_spacing) return *m_spacing;
        return children[i]->isSpacer() || children[i + 1]->isSpacer() ? 0 : defaultSpacing;
    }
    double totalSpacing() const {
        double s = 0;
        for (std::size_t i = 0; i + 1 < children.size(); ++i) s += spacingAfter(i);
        return s;
    }

    // The least flexible child is offered its share first; higher layout priorities go before lower ones
    // and may take all but what the lower ones need at their smallest.
    std::vector<Size> childSizes(const ProposedSize& p) {
        const std::size_t n = children.size();
        std::vector<Size> sizes(n);
        const auto pMain = m_axis == Axis::horizontal ? p.width : p.height;
        const auto pCross = m_axis == Axis::horizontal ? p.height : p.width;
        // With no length proposed along the axis there is nothing to share out, so each child is
        // asked for the size it takes unprompted.
        if (!pMain) {
            for (std::size_t i = 0; i < n; ++i) sizes[i] = children[i]->sizeThatFits(propose(std::nullopt, pCross));
            return sizes;
        }
        std::vector<double> minMain(n), flexibility(n);
        // Two trial proposals, nothing and infinity, bracket each child's length; the difference
        // is its flexibility.
        for (std::size_t i = 0; i < n; ++i) {
            minMain[i] = main(children[i]->sizeThatFits(propose(0.0, pCross)));
            flexibility[i] = main(children[i]->sizeThatFits(propose(infinity, pCross))) - minMain[i];
        }
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        // Spacers and views that take any length only fill what is left: of one priority, they come after the
        // others, so a text beside a spacer keeps its whole width while there is room for it.
        std::vector<char> fills(n);
        for (std::size_t i = 0; i < n; ++i) fills[i] = children[i]->isSpacer() || !(flexibility[i] < 1e9);
        // The sort is stable, so children that tie on all three keys are served in their stack
        // order. Only the order of the offers changes; sizes are stored by child index.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (children[a]->layoutPriority != children[b]->layoutPriority) return children[a]->layoutPriority > children[b]->layoutPriority;
            if (fills[a] != fills[b]) return fills[b] != 0;
            return flexibility[a] < flexibility[b];
        });
        // Each child is offered its minimum plus an even share of the space still free beyond the minimums,
        // shared with the children of its kind (filling or not) still to come.
        double remaining = *pMain - totalSpacing();
        // Each pass handles the run from k to `end` of children with equal priority.
        std::size_t k = 0;
        while (k < n) {
            const double priority = children[order[k]]->layoutPriority;
            std::size_t end = k;
            while (end < n && children[order[end]]->layoutPriority == priority) ++end;
            // The minimums of all lower priorities are held back, so a greedy child here cannot
            // take them.
            double reservedBelow = 0;
            for (std::size_t j = end; j < n; ++j) reservedBelow += minMain[order[j]];
            double groupMinimum = 0;
            for (std::size_t j = k; j < end; ++j) groupMinimum += minMain[order[j]];
            // Negative when the minimums alone do not fit; offers then fall below the minimums,
            // but not below zero.
            double extra = remaining - reservedBelow - groupMinimum;
            for (std::size_t j = k; j < end; ++j) {
                const std::size_t i = order[j];
                // Counts the child itself, so the division below never meets zero. Fillers are
                // left out of a non-filler's count, though their minimums are already taken off
                // `extra`.
                std::size_t sharers = 0;
                for (std::size_t m = j; m < end; ++m) sharers += fills[order[m]] == fills[i];
                // With 100 free and two texts of minimum 0 that want 30 and 100, the first is
                // offered 50 and takes 30, and the second is offered the remaining 70. With 200
                // free, a text of minimum 20 that wants 60 is offered 20 + 180 = 200, and a spacer
                // after it gets the 140 left.
                const double offer = std::max(0.0, minMain[i] + extra / double(sharers));
                sizes[i] = children[i]->sizeThatFits(propose(offer, pCross));
                // Only what the child took beyond its minimum is charged here, as the minimum was
                // deducted beforehand. What it leaves unused goes to the children after it; one
                // that takes more than offered shrinks their shares.
                extra -= main(sizes[i]) - minMain[i];
                // The full length is charged here, since the next priority group starts from
                // `remaining`.
                remaining -= main(sizes[i]);
            }
            k = end;
        }
        return sizes;
    }

    // `ascent` runs from the top of the block to the shared baseline.
    struct Block {
        double ascent, height;
    };
    Block baselineBlock(const std::vector<Size>& sizes) {
        const bool first = m_alignment == int(VerticalAlignment::firstTextBaseline);
        double up = 0, down = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            // A child without a baseline is treated as standing on it with its bottom edge.
            const double b = children[i]->baseline(first, sizes[i]).value_or(sizes[i].height);
            up = std::max(up, b), down = std::max(down, sizes[i].height - b);
        }
        // The greatest ascent and greatest descent may come from different children: heights 20
        // and 30 with baselines at 15 and 10 give 15 + 20 = 35.
        return { up, up + down };
    }

    // Child rectangles relative to the stack's origin for a stack of `size`.
    std::vector<Rect> arrange(Size size) {
        // Sizes are worked out afresh for the final size, which may differ from the proposal the
        // stack was measured with.
        const auto sizes = childSizes(size);
        std::vector<Rect> rects(children.size());
        // Right-to-left layout mirrors positions along a row; a column instead swaps leading and
        // trailing further down.
        const bool rtl = m_axis == Axis::horizontal && env.get<LayoutDirectionKey>() == LayoutDirection::rightToLeft;
        const double cross = crossOf(size);
        Block block { 0, 0 };
        if (baselineAligned()) block = baselineBlock(sizes);
        const bool first = m_alignment == int(VerticalAlignment::firstTextBaseline);
        double cursor = 0;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const Size s = sizes[i];
            double c = 0;
            if (m_axis == Axis::horizontal) {
                switch (VerticalAlignment(m_alignment)) {
                case VerticalAlignment::top: c = 0; break;
                case VerticalAlignment::bottom: c = cross - s.height; break;
                case VerticalAlignment::center: c = (cross - s.height) / 2; break;
                // Covers both baseline alignments. The block is centred in the row, then each
                // child is shifted to the shared baseline: with an ascent of 15 in a row just as
                // tall as the block, a child whose baseline is at 10 starts at 5.
                default: c = (cross - block.height) / 2 + block.ascent - children[i]->baseline(first, s).value_or(s.height); break;
                }
            } else {
                HorizontalAlignment h = HorizontalAlignment(m_alignment);
                if (env.get<LayoutDirectionKey>() == LayoutDirection::rightToLeft && h != HorizontalAlignment::center)
                    h = h == HorizontalAlignment::leading ? HorizontalAlignment::trailing : HorizontalAlignment::leading;
                c = h == HorizontalAlignment::leading ? 0 : h == HorizontalAlignment::trailing ? cross - s.width : (cross - s.width) / 2;
            }
            // In a row 100 wide with spacing 8, right-to-left children of 30 and 20 start at 100 -
            // 0 - 30 = 70 and 100 - 38 - 20 = 42, so the first child is rightmost and the gap
            // stays 8.
            const double m = rtl ? main(size) - cursor - main(s) : cursor;
            rects[i] = m_axis == Axis::horizontal ? Rect { m, c, s.width, s.height } : Rect { c, m, s.width, s.height };
            // The last child adds no spacing, because spacingAfter would read past the end.
            cursor += main(s) + (i + 1 < children.size() ? spacingAfter(i) : 0);
        }
        return rects;
    }

    Axis m_axis;
    int m_alignment;
    std::optional<double> m_spacing;
};

// Layers its children in one rectangle. Each is offered the whole proposal, and the stack becomes
// as wide as the widest and as tall as the tallest, which may be two different children.
class ZStackElement final : public MultiChildElement {
public:
    explicit ZStackElement(Alignment a) : m_alignment(a) {}
    bool sameInputs(const Element& previous) const override { return m_alignment == static_cast<const ZStackElement&>(previous).m_alignment; }

protected:
    Size computeSize(const ProposedSize& p) override {
        Size s;
        for (auto& c : children) {
            const Size cs = c->sizeThatFits(p);
            s = { std::max(s.width, cs.width), std::max(s.height, cs.height) };
        }
        return s;
    }
    void placeChildren(const Rect& r) override {
        for (auto& c : children) {
            // Measured again against the final rectangle, so a child that adapts to the space can
            // fill it.
            const Size cs = c->sizeThatFits(r.size);
            c->place({ alignedOrigin(r, cs, m_alignment, env.get<LayoutDirectionKey>()), cs });
        }
    }

private:
    Alignment m_alignment;
};

// Builds one container element of type E and the children inside it. The factory runs on every
// build, so no element is shared between builds of the same node.
template <class E> class ContainerNode final : public ViewNode {
public:
    ContainerNode(std::function<std::unique_ptr<E>()> make, Views children, std::optional<Axis> axis)
        : m_make(std::move(make)), m_children(std::move(children)), m_axis(axis) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        auto e = m_make();
        e->env = ctx.env;
        e->identity = ctx.position;
        e->tree = &ctx.tree;
        // Changes a copy, so the axis reaches the children but not the siblings built later from
        // `ctx`. A container without an axis clears the one it was given.
        BuildContext inner = ctx;
        inner.stackAxis = m_axis;
        e->children = buildChildren(inner, m_children);
        // Adopts the children once they are all in place and before ownership of the container
        // passes to `out`.
        for (auto& c : e->children) e->adopt(*c);
        out.push_back(std::move(e));
    }

private:
    std::function<std::unique_ptr<E>()> m_make;
    Views m_children;
    std::optional<Axis> m_axis;
};

// Adds no element of its own: its children go straight into the caller's list and are laid out by
// the surrounding container, under the same context.
class GroupNode final : public ViewNode {
public:
    explicit GroupNode(Views children) : m_children(std::move(children)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        for (auto& e : buildChildren(ctx, m_children)) out.push_back(std::move(e));
    }

private:
    Views m_children;
};

class ConditionalNode final : public ViewNode {
public:
    // Keeps the chosen branch alone; the other view is dropped unbuilt.
    ConditionalNode(bool condition, View then, View otherwise)
        : m_condition(condition), m_branch(condition ? std::move(then) : std::move(otherwise)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        if (!m_branch.node()) return;
        // Each branch has its own key, so when the condition flips, the new branch is not built
        // under the old one's key.
        BuildContext c = ctx.child(m_condition ? 0x7468656eull : 0x656c7365ull);
        m_branch.node()->build(c, out);
    }

private:
    bool m_condition;
    View m_branch;
};

class ForEachNode final : public ViewNode {
public:
    explicit ForEachNode(std::vector<ForEach::Item> items) : m_items(std::move(items)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        for (const auto& item : m_items) {
            if (!item.view.node()) continue;
            // The key comes from the item's id and not its index, so reordering items or skipping
            // an empty one leaves the others' keys alone. Items with equal ids get equal keys.
            BuildContext c = ctx.child(mix(item.id, 0x466f7245616368ull));
            item.view.node()->build(c, out);
        }
    }

private:
    std::vector<ForEach::Item> m_items;
};

}

// The factory captures alignment and spacing by value, as it runs at build time, after this
// constructor has returned.
HStack::HStack(VerticalAlignment alignment, std::optional<double> spacing, Views children)
    : View(makeNode<const ContainerNode<StackElement>>(
          [=] { return std::make_unique<StackElement>(Axis::horizontal, int(alignment), spacing); }, std::move(children), Axis::horizontal)) {}

VStack::VStack(HorizontalAlignment alignment, std::optional<double> spacing, Views children)
    : View(makeNode<const ContainerNode<StackElement>>(
          [=] { return std::make_unique<StackElement>(Axis::vertical, int(alignment), spacing); }, std::move(children), Axis::vertical)) {}

ZStack::ZStack(Alignment alignment, Views children)
    : View(makeNode<const ContainerNode<MultiChildElement>>([=] { return makeZStack(alignment); }, std::move(children), std::nullopt)) {}

// Lets other code create the file-local element through its base type.
std::unique_ptr<MultiChildElement> detail::makeZStack(Alignment alignment) { return std::make_unique<ZStackElement>(alignment); }

View If(bool condition, View then, View otherwise) {
    return View(makeNode<const ConditionalNode>(condition, std::move(then), std::move(otherwise)));
}

Group::Group(Views children) : View(makeNode<const GroupNode>(std::move(children))) {}

ForEach::ForEach(std::vector<Item> items) : View(makeNode<const ForEachNode>(std::move(items))) {}

// Calls `content` for each index at once and does not keep it. The index serves as the id, so
// identity follows position: an entry inserted at the front takes over id 0. A zero or negative
// count gives no items.
ForEach::ForEach(int count, const std::function<View(int)>& content) {
    std::vector<Item> items;
    for (int i = 0; i < count; ++i) items.push_back({ std::size_t(i), content(i) });
    *this = ForEach(std::move(items));
}

}
