// Geometry readers, fitting choices, grids and custom layouts.
#include <algorithm>

#include "UI/Containers.hpp"
#include "UI/Element.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace {

// Called on a fresh element before its children are built or it is handed on:
// GeometryReaderElement later keys its kept content on this identity and reaches the root through
// this tree pointer.
template <class E> void setUp(E& e, const BuildContext& ctx) {
    e.env = ctx.env;
    e.identity = ctx.position;
    e.tree = &ctx.tree;
}

// The node's build leaves the child empty; placeChildren makes it once the rectangle is known.
// Sizing therefore answers from the proposal alone, without looking at the content.
class GeometryReaderElement final : public SingleChildElement {
public:
    explicit GeometryReaderElement(std::shared_ptr<const std::function<View(const GeometryProxy&)>> content) : m_content(std::move(content)) {}
    bool buildsDuringLayout() const override { return true; }
    std::optional<double> baseline(bool, Size) override { return std::nullopt; }
    bool isSpacer() const override { return false; }
    // Answers only during the generation in which the child was replaced, and gives null once the
    // root has moved on. The back of m_replaced is the newest entry because placement appends.
    const Element* replacedInPlacement() const override {
        if (m_replaced.empty() || !tree || !tree->core || m_replaced.back().generation != tree->core->generation) return nullptr;
        return m_replaced.back().element.get();
    }

protected:
    // Only a missing dimension becomes 10: an offer of 200 by nothing gives 200 by 10.
    Size computeSize(const ProposedSize& p) override { return p.replacingUnspecified({ 10, 10 }); }
    void placeChildren(const Rect& r) override {
        // Placed again between updates (a scroll step), the content is built afresh. The animator holds the
        // elements of its last update until its next one, so what this replaces stays until then.
        const std::uint64_t now = tree->core ? tree->core->generation : 0;
        // At generation 7, entries replaced in 6 or 7 stay and those from 5 or earlier are freed.
        std::erase_if(m_replaced, [&](const Replaced& r) { return r.generation + 1 < now; });
        // Built from the very reader in an update that only the clock or tasks started, at the very place or one of
        // the same size where the content read only its size, the content is the one it made last time: its
        // elements are taken over where nothing in them changed, and what is inside them is kept as a body's is.
        RootCore* core = tree->core.get();
        RootCore::LateContent* last = nullptr;
        if (core) {
            // The lookup adds a blank entry the first time. Pointers into this map are used again
            // after buildLate returns, so entries must not move while it runs.
            auto& entry = core->lateContents[identity];
            // The source is compared as a pointer, so only the same node's function matches, not
            // an equal one. An entry stamped 7 still serves generation 8, one stamped 6 does not.
            // Content that read only its size survives a move from (0, 0) to (0, 40); content that
            // read its place is built again.
            if (core->keepsIdentical && entry.source == m_content && (entry.rect == r || (!entry.readsPlace && entry.rect.size == r.size))
                && entry.generation + 1 >= core->generation)
                last = &entry;
        }
        std::unique_ptr<Element> built;
        // Must exist before the content runs and be asked after buildLate, so that reads by the
        // content function and by bodies evaluated inside it both count.
        const PlaceWatch watch(*this);
        if (last) {
            last->generation = core->generation;
            last->rect = r;
            // Both branches mix the identity the same way, so the content keeps its identity
            // whether it is reused or made anew.
            built = tree->buildLate(last->content, *this, mix(identity, 0x47656f), false, &last->elements);
            // A body inside evaluated again may have asked.
            last->readsPlace = last->readsPlace || watch.read();
        } else {
            View content = (*m_content)(GeometryProxy(this, r.size));
            // Replaces the whole entry, so nothing recorded for the former content remains beside
            // the new one; the place flag is filled in after the build.
            RootCore::LateContent* made = core ? &(core->lateContents[identity] = { m_content, r, content, core->generation }) : nullptr;
            built = tree->buildLate(content, *this, mix(identity, 0x47656f), true, made ? &made->elements : nullptr);
            if (made) made->readsPlace = watch.read();
        }
        // What was taken over left its place empty.
        if (child) m_replaced.push_back({ now, std::move(child) });
        // The former child has to be moved into m_replaced first: assigning over it would destroy
        // it at once.
        child = std::move(built);
        // The content is offered the whole space but placed at the size it answers: 30 by 20
        // content in a 100 by 100 reader covers only the top leading 30 by 20.
        const Size s = child->sizeThatFits(r.size);
        child->place({ r.origin, s });
    }

private:
    std::shared_ptr<const std::function<View(const GeometryProxy&)>> m_content;
    struct Replaced {
        std::uint64_t generation;  // the root's update when it was replaced
        std::unique_ptr<Element> element;
    };
    std::vector<Replaced> m_replaced;
};

// Every candidate is built and owned, but traversal and baseline see only the one chosen last.
// Both measuring and placing update that choice.
class ViewThatFitsElement final : public MultiChildElement {
public:
    explicit ViewThatFitsElement(Axis axes) : m_axes(axes) {}
    void forEachChild(FunctionRef<void(Element&)> fn) const override {
        if (m_chosen < children.size()) fn(*children[m_chosen]);
    }
    std::optional<double> baseline(bool first, Size size) override {
        return m_chosen < children.size() ? children[m_chosen]->baseline(first, size) : std::nullopt;
    }

protected:
    Size computeSize(const ProposedSize& p) override {
        const auto [index, size] = choose(p);
        m_chosen = index;
        return size;
    }
    void placeChildren(const Rect& r) override {
        // Chosen again from the final rectangle, since the last measurement may have been for
        // another proposal.
        const auto [index, size] = choose(r.size);
        m_chosen = index;
        if (index < children.size()) children[index]->place({ alignedOrigin(r, size, Alignment::center, env.get<LayoutDirectionKey>()), size });
    }

private:
    std::pair<std::size_t, Size> choose(const ProposedSize& p) {
        if (children.empty()) return { 0, {} };
        const bool h = contains(m_axes, Axis::horizontal), v = contains(m_axes, Axis::vertical);
        // The offer is dropped along the tested axes, so a candidate answers with its ideal length
        // there; the other axis keeps its offer.
        const ProposedSize ideal(h ? std::nullopt : p.width, v ? std::nullopt : p.height);
        // The last candidate is left out because it is taken untested. With a width of 100 and
        // ideals of 140, 90 and 40, the second wins; with 140, 120 and 110, the third is used
        // though it is too wide.
        for (std::size_t i = 0; i + 1 < children.size(); ++i) {
            const Size s = children[i]->sizeThatFits(ideal);
            // An axis that is not tested, or has no offer, always fits. The small tolerance
            // absorbs rounding.
            const bool fitsW = !h || !p.width || s.width <= *p.width + 1e-9;
            const bool fitsH = !v || !p.height || s.height <= *p.height + 1e-9;
            // The one that fits is then offered the whole proposal, so a flexible child (a row with a spacer) fills it.
            if (fitsW && fitsH) return { i, children[i]->sizeThatFits(p) };
        }
        return { children.size() - 1, children.back()->sizeThatFits(p) };
    }
    Axis m_axes;
    std::size_t m_chosen { 0 };
};

// Children fill the columns row by row. Columns and row heights are not kept between passes:
// sizing and placing each derive them from their own width.
class GridElement final : public MultiChildElement {
public:
    GridElement(std::vector<GridItem> columns, HorizontalAlignment alignment, std::optional<double> spacing)
        : m_items(std::move(columns)), m_alignment(alignment), m_spacing(spacing.value_or(defaultSpacing)) {}

protected:
    Size computeSize(const ProposedSize& p) override {
        const auto cols = columns(p.width);
        const auto rows = rowHeights(cols);
        double h = 0;
        // Spacing goes between rows only: heights 20, 30 and 10 with spacing 8 give 76.
        for (std::size_t i = 0; i < rows.size(); ++i) h += rows[i] + (i ? m_spacing : 0);
        return { p.width && !std::isinf(*p.width) ? *p.width : span(cols), h };
    }
    void placeChildren(const Rect& r) override {
        const auto cols = columns(r.width());
        const auto rows = rowHeights(cols);
        // Centres the columns as a block: 108 of columns in a width of 200 start 46 in. Columns
        // wider than the rectangle stick out equally on both sides.
        const double left = r.minX() + (r.width() - span(cols)) / 2;
        double y = r.minY();
        for (std::size_t i = 0; i < children.size(); ++i) {
            const std::size_t row = i / cols.size(), col = i % cols.size();
            if (col == 0 && row > 0) y += rows[row - 1] + m_spacing;
            // The same proposal as in rowHeights, so the cell's height and the child's size agree.
            const Size s = children[i]->sizeThatFits(ProposedSize(cols[col].width, std::nullopt));
            const Rect cell { left + cols[col].x, y, cols[col].width, rows[row] };
            children[i]->place({ alignedOrigin(cell, s, Alignment { m_alignment, VerticalAlignment::center }, env.get<LayoutDirectionKey>()), s });
        }
    }

private:
    struct Column {
        double x, width;
    };
    // Ends at the last column's right edge, so the gap stored after it does not count.
    static double span(const std::vector<Column>& cols) { return cols.empty() ? 0 : cols.back().x + cols.back().width; }

    // Fixed items take their width; the rest share what is left, an adaptive item splitting its share
    // into as many columns of at least its minimum as fit.
    std::vector<Column> columns(std::optional<double> offered) const {
        std::vector<double> widths, gaps;
        double fixed = 0, gapTotal = 0;
        int shared = 0;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].kind == GridItem::Kind::fixed) fixed += m_items[i].minimum;
            else ++shared;
            if (i + 1 < m_items.size()) gapTotal += m_items[i].spacing.value_or(defaultSpacing);
        }
        const double total = offered && !std::isinf(*offered) ? *offered : INFINITY;
        // With 300 offered, one fixed item of 100, two others and gaps of 10, each of the two gets
        // (300 - 100 - 20) / 2 = 90. Without a finite offer the share is infinite, and the items
        // below fall back to their minimum.
        const double share = shared ? std::max(0.0, (total - fixed - gapTotal) / shared) : 0;
        for (std::size_t i = 0; i < m_items.size(); ++i) {
            const GridItem& g = m_items[i];
            const double gap = g.spacing.value_or(defaultSpacing);
            if (g.kind == GridItem::Kind::fixed) {
                widths.push_back(g.minimum), gaps.push_back(gap);
            } else if (g.kind == GridItem::Kind::flexible) {
                // The inner max keeps the bounds in order, which std::clamp requires; a minimum
                // above the maximum wins.
                widths.push_back(std::isinf(share) ? g.minimum : std::clamp(share, g.minimum, std::max(g.minimum, g.maximum))), gaps.push_back(gap);
            } else {
                // Each column but the last brings a gap, hence the gap added to the share. A share
                // of 350 with minimum 100 and gap 10 gives 360 / 110, so 3 columns, each (350 -
                // 20) / 3 = 110 wide. A share below the minimum still gives one.
                const int count = std::isinf(share) ? 1 : std::max(1, int(std::floor((share + gap) / (g.minimum + gap))));
                const double w = std::isinf(share) ? g.minimum : std::clamp((share - gap * (count - 1)) / count, g.minimum, std::max(g.minimum, g.maximum));
                for (int k = 0; k < count; ++k) widths.push_back(w), gaps.push_back(gap);
            }
        }
        std::vector<Column> cols;
        double x = 0;
        for (std::size_t i = 0; i < widths.size(); ++i) {
            cols.push_back({ x, widths[i] });
            x += widths[i] + gaps[i];
        }
        // Callers divide by the number of columns, so an empty item list must still give one.
        if (cols.empty()) cols.push_back({ 0, 0 });
        return cols;
    }
    std::vector<double> rowHeights(const std::vector<Column>& cols) {
        // Rounds up: 7 children in 3 columns make 3 rows, and no children make none.
        std::vector<double> rows((children.size() + cols.size() - 1) / cols.size(), 0);
        for (std::size_t i = 0; i < children.size(); ++i) {
            const Size s = children[i]->sizeThatFits(ProposedSize(cols[i % cols.size()].width, std::nullopt));
            rows[i / cols.size()] = std::max(rows[i / cols.size()], s.height);
        }
        return rows;
    }

    std::vector<GridItem> m_items;
    HorizontalAlignment m_alignment;
    double m_spacing;
};

class CustomLayoutElement final : public MultiChildElement {
public:
    explicit CustomLayoutElement(std::shared_ptr<const Layout> layout) : m_layout(std::move(layout)) {}

protected:
    Size computeSize(const ProposedSize& p) override { return m_layout->sizeThatFits(p, subviews()); }
    void placeChildren(const Rect& r) override {
        // Cleared first, so a child the layout leaves out does not keep its mark from an earlier
        // pass; fadeOf, for one, skips children not marked as placed.
        for (auto& c : children) c->placed = false;
        m_layout->placeSubviews(r, r.size, subviews());
    }

private:
    // The subviews only point at the children, in their order, and are made anew for each call; a
    // layout must not keep them beyond the life of the elements.
    LayoutSubviews subviews() const {
        LayoutSubviews out;
        for (const auto& c : children) out.emplace_back(c.get());
        return out;
    }
    std::shared_ptr<const Layout> m_layout;
};

template <class E> class ListNode final : public ViewNode {
public:
    ListNode(std::function<std::unique_ptr<E>()> make, Views children) : m_make(std::move(make)), m_children(std::move(children)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        auto e = m_make();
        setUp(*e, ctx);
        BuildContext inner = ctx;
        // Reset on a copy: the children do not inherit the axis of a stack around this container,
        // while the caller's context keeps it.
        inner.stackAxis.reset();
        e->children = buildChildren(inner, m_children);
        for (auto& c : e->children) e->adopt(*c);
        out.push_back(std::move(e));
    }

private:
    std::function<std::unique_ptr<E>()> m_make;
    Views m_children;
};

class GeometryReaderNode final : public ViewNode {
public:
    explicit GeometryReaderNode(std::function<View(const GeometryProxy&)> content)
        : m_content(std::make_shared<const std::function<View(const GeometryProxy&)>>(std::move(content))) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        auto e = std::make_unique<GeometryReaderElement>(m_content);
        setUp(*e, ctx);
        // Registered by raw pointer before ownership passes to the list; moving the unique_ptr
        // leaves the element at the same address.
        ctx.tree.lateBuilders.push_back(e.get());
        out.push_back(std::move(e));
    }

private:
    // Shared with the elements it builds, so one built from this very node can tell.
    std::shared_ptr<const std::function<View(const GeometryProxy&)>> m_content;
};

}

Size LayoutSubview::sizeThatFits(const ProposedSize& p) const { return m_element->sizeThatFits(p); }
double LayoutSubview::priority() const { return m_element->layoutPriority; }
void LayoutSubview::place(Point point, UnitPoint anchor, const ProposedSize& p) const {
    const Size s = m_element->sizeThatFits(p);
    // The child gets the size it answered, not the proposal. A 20 by 10 child with anchor (0.5,
    // 0.5) on (50, 50) has its origin at (40, 45).
    m_element->place({ point.x - anchor.x * s.width, point.y - anchor.y * s.height, s.width, s.height });
}

GeometryReader::GeometryReader(std::function<View(const GeometryProxy&)> content)
    : View(std::make_shared<const GeometryReaderNode>(std::move(content))) {}

ViewThatFits::ViewThatFits(Axis axes, Views candidates)
    : View(std::make_shared<const ListNode<ViewThatFitsElement>>([axes] { return std::make_unique<ViewThatFitsElement>(axes); },
                                                                 std::move(candidates))) {}

// The factory keeps the items and copies them into each element it makes, so the node can be built
// more than once.
LazyVGrid::LazyVGrid(std::vector<GridItem> columns, HorizontalAlignment alignment, std::optional<double> spacing, Views children)
    : View(std::make_shared<const ListNode<GridElement>>(
          [columns = std::move(columns), alignment, spacing] { return std::make_unique<GridElement>(columns, alignment, spacing); },
          std::move(children))) {}

// All elements built from this node share one const layout, so it should hold no state belonging
// to a single element.
CustomLayout::CustomLayout(std::shared_ptr<const Layout> layout, Views children)
    : View(std::make_shared<const ListNode<CustomLayoutElement>>([layout] { return std::make_unique<CustomLayoutElement>(layout); },
                                                                 std::move(children))) {}

}
