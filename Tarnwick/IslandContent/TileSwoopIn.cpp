#include "Tarnwick/IslandContent/TileSwoopIn.hpp"

#include "Foundation/Task.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/KeptScaleEffect.hpp"

namespace tarnwick {

namespace {

// Lands the tile on the next turn. Set from a task, the state alone changed: the update it starts evaluates the
// tiles that land, not the island around them.
Task<void> landNextTurn(ui::State<bool> landed) {
    landed.set(true);
    co_return;
}

}

ui::Animation TileSwoopIn::animation(int index) { return ui::Animation::spring(0.42, 0.76).delay(index * delayStep); }

TileSwoopIn::Look TileSwoopIn::look(bool landed) {
    if (landed) return {};
    return { 0, 0.88, -18, 2.5 };
}

ui::View TileSwoopIn::body(const ui::Environment& env) const {
    if (!isEnabled) return content;
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool skips = env.get<SkipsTileEntranceKey>();
    // A skipped entrance is drawn landed from the first frame it is active, before its appearance lands it.
    const bool shown = landed.get() || (skips && isActive);
    const Look l = look(shown);
    const auto state = landed;
    const bool active = isActive;
    // Its content stays the same while it springs in: drawn once, then composed at each frame's scale and opacity.
    // The drop is a layout offset, so a waiting tile's frame, hit testing and what it tells the page stay raised.
    const ui::View moved = ui::keptScaleEffect(content, l.scale, ui::UnitPoint::top()).opacity(l.opacity).offset(0, l.offsetY * f);
    return ui::fadingBlur(moved, l.blur * f)
        .animation(animation(index), shown)
        .onAppear([state, active, skips] {
            if (!active) return;
            if (skips) {
                ui::Transaction t;
                t.disablesAnimations = true;
                ui::withTransaction(t, [&] { state.set(true); });
            } else {
                landNextTurn(state);
            }
        })
        .onChange(isActive, [state](bool, bool now) {
            if (now) landNextTurn(state);
            else state.set(false);
        });
}

}
