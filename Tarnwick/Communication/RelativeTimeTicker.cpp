#include "Tarnwick/Communication/RelativeTimeTicker.hpp"

namespace tarnwick {

RelativeTimeTicker::RelativeTimeTicker()
    : m_state(std::make_shared<State>()),
      publisher([weak = std::weak_ptr<State>(m_state)](Publisher<Date>::Receiver receiver) {
          auto state = weak.lock();
          if (!state) return Cancellable();
          if (state->ticks.slotCount() == 0)
              state->timer = Timer::scheduled(interval, true, tolerance, [weak] {
                  if (auto s = weak.lock()) s->ticks.emit(Clock::date());
              }, RunLoopMode::common);
          auto connection = std::make_shared<Cancellable>(state->ticks.connect(std::move(receiver)));
          return Cancellable([weak, connection] {
              connection->cancel();
              if (auto s = weak.lock(); s && s->ticks.slotCount() == 0) s->timer.invalidate();
          });
      }) {}

RelativeTimeTicker& RelativeTimeTicker::shared() {
    static auto* ticker = new RelativeTimeTicker;
    return *ticker;
}

}
