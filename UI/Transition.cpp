#include "UI/Transition.hpp"

#include <algorithm>
#include <cmath>

#include "UI/Backdrop.hpp"
#include "UI/Element.hpp"
#include "UI/EnvironmentValues.hpp"
#include "UI/KeptScaleEffect.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui {

using namespace detail;

TransitionEffect TransitionEffect::combined(const TransitionEffect& o) const {
    TransitionEffect e = *this;
    if (o.opacity) e.opacity = o.opacity;
    if (o.scale) e.scale = e.scale.value_or(1) * *o.scale;
    e.offsetX += o.offsetX;
    e.offsetY += o.offsetY;
    if (o.edge) e.edge = o.edge;
    return e;
}

namespace {

// Draws its child with an opacity, a scale about the centre and a shift; all at rest but while it enters.
class TransitionElement final : public SingleChildElement {
public:
    TransitionElement(AnyTransition t, bool keepsContent) : m_transition(std::move(t)), m_keepsContent(keepsContent) {}

    void draw(DrawContext& dc) const override {
        if ((m_opacity == 1 && m_scale == 1 && m_dx == 0 && m_dy == 0) || (m_keepsContent && showsAsAtRest())) return drawChildren(dc);
        auto& c = dc.canvas;
        c.save();
        // A spring that overshoots asks for more than whole opacity, which draws as whole: recorded so, its steps
        // past 1 leave what is drawn the same.
        c.multiplyOpacity(std::clamp(m_opacity, 0.0, 1.0));
        const double s = std::max(m_scale, 0.0);
        if (!m_keepsContent) {
            const Point mid = frame.center();
            c.translate(mid.x + m_dx, mid.y + m_dy);
            c.concatenate(platform::AffineTransform::scale(s, s));
            c.translate(-mid.x, -mid.y);
            drawChildren(dc);
        } else {
            // Its stamp leaves out the step's scale, shift and opacity: in motion it is composed from what was drawn
            // of it once.
            const auto transform = [this, s] {
                const Point mid = frame.center();
                return platform::AffineTransform::translation(-mid.x, -mid.y)
                    .concatenated(platform::AffineTransform::scale(s, s))
                    .concatenated(platform::AffineTransform::translation(mid.x + m_dx, mid.y + m_dy));
            };
            if (!drawKeptLayer(dc, const_cast<TransitionElement&>(*this), transform)) {
                c.concatenate(transform());
                drawChildren(dc);
            }
        }
        c.restore();
    }
    double opacityFactor() const override { return m_opacity; }
    std::vector<double> animatableData() const override { return { m_opacity, m_scale, m_dx, m_dy }; }
    void setAnimatableData(const std::vector<double>& v) override { m_opacity = v[0], m_scale = v[1], m_dx = v[2], m_dy = v[3]; }
    std::optional<std::vector<double>> insertionData() const override { return dataOf(m_transition.insertion); }
    std::optional<std::vector<double>> removalData() const override {
        if (m_transition.removal == TransitionEffect {}) return std::nullopt;
        return dataOf(m_transition.removal);
    }

private:
    // A spring's tail that no pixel shows: every point of the frame within a twentieth of a device pixel of where
    // it rests, and the opacity less than half a level of 255 short of whole (past whole it draws whole). Drawn at
    // rest, it leaves what holds it the same from frame to frame: a tile kept while it swoops in is not drawn
    // again for the tail of an entrance inside it.
    bool showsAsAtRest() const {
        constexpr double shift = 0.05, level = 0.5 / 255;
        const double reach = std::abs(m_scale - 1) * std::hypot(frame.width() / 2, frame.height() / 2) + std::hypot(m_dx, m_dy);
        return m_opacity > 1 - level && reach * env.get<DisplayScaleKey>() < shift;
    }

    // Opacity, scale and shift of the view at the far end of an effect; an edge moves it its own size out.
    std::vector<double> dataOf(const TransitionEffect& effect) const {
        double dx = effect.offsetX, dy = effect.offsetY;
        const bool rtl = env.get<LayoutDirectionKey>() == LayoutDirection::rightToLeft;
        if (effect.edge == Edge::leading) dx += rtl ? frame.width() : -frame.width();
        if (effect.edge == Edge::trailing) dx += rtl ? -frame.width() : frame.width();
        if (effect.edge == Edge::top) dy -= frame.height();
        if (effect.edge == Edge::bottom) dy += frame.height();
        return { effect.opacity.value_or(1), effect.scale.value_or(1), dx, dy };
    }

    AnyTransition m_transition;
    bool m_keepsContent;
    double m_opacity { 1 }, m_scale { 1 }, m_dx { 0 }, m_dy { 0 };
};

}

View View::contentTransition(const ContentTransition& transition) const { return environment<ContentTransitionKey>(transition); }

View View::transition(const AnyTransition& transition) const {
    return wrapped(*this, [transition] { return std::make_unique<TransitionElement>(transition, false); });
}

View keptTransition(const View& content, const AnyTransition& transition) {
    return detail::wrapped(content, [transition] { return std::make_unique<TransitionElement>(transition, true); });
}

}
