#include "Tarnwick/IslandContent/TileSwoopIn.hpp"

#include "Foundation/RunLoop.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/KeptScaleEffect.hpp"

namespace tarnwick {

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
                MainQueue::shared().async([state] { state.set(true); });
            }
        })
        .onChange(isActive, [state](bool, bool now) {
            if (now) MainQueue::shared().async([state] { state.set(true); });
            else state.set(false);
        });
}

}
