#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Sim/FixedMetricTextShaper.hpp"
#include "Platform/Sim/RecordingCanvas.hpp"
#include "UI/Root.hpp"

namespace tarnwick::ui::testing {

struct Query {
    enum class Kind { text, symbol, identifier, label } kind;
    std::string value;
};
inline Query text(std::string t) { return { Query::Kind::text, std::move(t) }; }
inline Query symbol(std::string s) { return { Query::Kind::symbol, std::move(s) }; }
inline Query identifier(std::string i) { return { Query::Kind::identifier, std::move(i) }; }
inline Query label(std::string l) { return { Query::Kind::label, std::move(l) }; }

// One view found in a laid-out tree. Texts are found as written in the view, before localizing and case.
class Match {
public:
    explicit Match(const detail::Element& e) : m_element(&e) {}
    Rect frame(const CoordinateSpace& space = CoordinateSpace::global()) const;
    // The colour of its text, symbol or shape (the first one inside it), before opacity.
    std::optional<Color> color() const;
    // The opacity of it and every view around it, multiplied.
    double opacity() const;
    std::optional<Font> font() const;
    const detail::Element& element() const { return *m_element; }

private:
    const detail::Element* m_element;
};

// The views of `root`'s laid-out tree that match, in tree order.
std::vector<Match> findAll(const Root& root, const Query& query);

// A view laid out at a proposal with fixed text metrics (or the shaper given), ready to query and draw.
class LaidOutView {
public:
    explicit LaidOutView(View view, ProposedSize proposal = {}, Environment environment = {},
                         const platform::TextShaper* shaper = nullptr, MainQueue* main = nullptr);

    std::optional<Match> find(const Query& query) const;
    std::vector<Match> findAll(const Query& query) const;
    // Throws std::out_of_range naming the query when nothing matches.
    Match get(const Query& query) const;
    Rect frameOf(const Query& query, const CoordinateSpace& space = CoordinateSpace::global()) const { return get(query).frame(space); }

    Size size() const { return m_root->contentSize(); }
    bool hitTest(Point p) const { return m_root->hitTest(p); }
    void draw(platform::Canvas& canvas) const { m_root->draw(canvas); }
    platform::sim::RecordingCanvas record() const;
    Root& root() { return *m_root; }

private:
    std::unique_ptr<platform::sim::FixedMetricTextShaper> m_ownShaper;
    std::unique_ptr<Root> m_root;
};

}
