#include "Tarnwick/IslandContent/EarSlotView.hpp"

#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandLayoutScale.hpp"
#include "Tarnwick/Shell/Observing.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

ui::View EarSlotView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor * scale;
    const auto font = ui::Font::system(12 * f, ui::Weight::medium);
    const auto symbol = ui::Image::system(std::string(systemImage(slot))).font(font);
    const auto row = [=, alignment = alignment](ui::View value) {
        return ui::HStack(3 * f, { symbol, value.font(font.monospacedDigit()) })
            .foregroundStyle(ui::primary)
            .frame(ui::maxWidth(ui::infinity), alignment);
    };
    switch (slot) {
    case EarSlot::notifications: {
        const int unread = model->unreadNotificationCount();
        return row(unread > 0 ? ui::View(ui::Text(std::to_string(unread))) : ui::View()).observe(*model);
    }
    case EarSlot::timer: {
        const auto clock = std::shared_ptr<IslandClock>(model, &model->clock);
        return Observing<IslandClock>(clock, [model = model, row] {
            const auto timer = model->primaryTimerActivity();
            return row(timer ? ui::View(ui::Text(timerRemainingText(*timer, model->clock.now.get()))) : ui::View());
        }).observe(*model);
    }
    default: return row(ui::View());
    }
}

}
