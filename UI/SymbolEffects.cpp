// Symbol effects: the symbol's opacity or scale as a function of time, rebuilt every frame while they run.
#include <cmath>
#include <numbers>

#include "UI/Animator.hpp"
#include "UI/Element.hpp"
#include "UI/EnvironmentValues.hpp"

namespace tarnwick::ui {

using namespace detail;

namespace {

constexpr double frame = 1.0 / 60;
constexpr double bounceDuration = 0.5;
constexpr double pulsePeriod = 1.2;
constexpr double variableColorStep = 0.3;  // each of three levels of lit layers

// The effect's look `t` seconds into a run; at rest without one (the same wrapper, so identities stay).
View styled(const View& content, SymbolEffect effect, std::optional<double> running) {
    if (!running) return effect == SymbolEffect::bounce ? content.scaleEffect(1, UnitPoint::bottom()) : content.opacity(1);
    const double t = *running;
    switch (effect) {
    case SymbolEffect::bounce: {
        const double u = std::fmod(t, bounceDuration) / bounceDuration;
        return content.scaleEffect(1 + 0.18 * std::sin(std::numbers::pi * u), UnitPoint::bottom());
    }
    case SymbolEffect::pulse: return content.opacity(0.675 + 0.325 * std::cos(2 * std::numbers::pi * t / pulsePeriod));
    case SymbolEffect::variableColor: {
        static constexpr double levels[] { 0.35, 0.675, 1 };
        return content.opacity(levels[static_cast<long long>(t / variableColorStep) % 3]);
    }
    }
    return content;
}

class SymbolEffectNode final : public ViewNode {
public:
    // Indefinite while `active`, or once after each change of `value`.
    SymbolEffectNode(View child, SymbolEffect effect, bool active, std::optional<ErasedValue> value)
        : m_child(std::move(child)), m_effect(effect), m_active(active), m_value(std::move(value)) {}
    void build(BuildContext& ctx, ElementList& out) const override {
        if (!m_child.node()) return;
        Animator* animator = ctx.tree.core->animator.get();
        std::optional<double> t;
        if (animator && !ctx.env.get<ReduceMotionKey>()) {
            if (m_value) {
                const std::uint64_t key = mix(ctx.position, 0x73796d62);
                animator->keyedValueChanged(key, *m_value);
                // Kept with the subtree while it is taken over unchanged.
                ctx.tree.animationKeys.push_back(key);
                if (const auto at = animator->lastChange(key); at && animator->now() - *at < bounceDuration)
                    t = animator->now() - *at;
            } else if (m_active) {
                t = animator->now();  // repeating effects run on the clock's phase, so no start needs keeping
            }
        }
        // Only an effect that plays reads the clock: then what holds it is built again each update.
        if (t) ++ctx.tree.rebuiltEachUpdate, updateAfter(ctx, frame);
        styled(m_child, m_effect, t).node()->build(ctx, out);
    }

private:
    View m_child;
    SymbolEffect m_effect;
    bool m_active;
    std::optional<ErasedValue> m_value;
};

}

View View::symbolEffect(SymbolEffect effect, bool isActive) const {
    return View(std::make_shared<const SymbolEffectNode>(*this, effect, isActive, std::nullopt));
}

View View::symbolEffectErased(SymbolEffect effect, ErasedValue value) const {
    return View(std::make_shared<const SymbolEffectNode>(*this, effect, false, std::move(value)));
}

}
