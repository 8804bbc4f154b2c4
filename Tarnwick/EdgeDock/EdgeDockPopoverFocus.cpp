#include "Tarnwick/EdgeDock/EdgeDockPopoverFocus.hpp"

#include "UI/Presentation.hpp"

namespace tarnwick {

void EdgeDockPopoverFocus::FocusView::movedToWindow(const std::shared_ptr<FocusView>& view, std::weak_ptr<platform::Panel> window,
                                                    MainQueue* main, std::function<void()> clear) {
    view->m_window = window;
    if (!view->m_clearInitialFocus || window.expired() || !main) return;
    // Only weak references cross the hop: a detail closed or moved by then is left alone.
    std::weak_ptr<FocusView> weakView = view;
    main->async([weakView, window, clear = std::move(clear)] {
        const auto v = weakView.lock();
        const auto w = window.lock();
        if (!v || !w || v->m_window.lock() != w) return;
        if (clear) clear();
    });
}

ui::View EdgeDockPopoverFocus::body(const ui::Environment& env) const {
    // The flag is read once: the view made on the first build is kept for as long as this place is shown.
    auto& slot = *view.get();
    if (!slot) slot = std::make_shared<FocusView>(!openedWithKeyboard);
    const auto focusView = slot;
    const auto host = env.get<ui::PresentationHostKey>();
    const auto focus = env.get<EdgeDockDetailFocusKey>();
    const auto arrive = [focusView, host, focus] {
        FocusView::movedToWindow(focusView, host.panel, host.main, [focus] {
            if (focus) focus->set(std::nullopt);
        });
    };
    // Arriving in a panel: on appearing, and again whenever the panel that shows this view changes.
    const void* panel = host.panel.lock().get();
    return ui::Color()
        .allowsHitTesting(false)
        .accessibilityHidden(true)
        .onAppear(arrive)
        .onChange(panel, arrive)
        .onDisappear([focusView] { FocusView::movedToWindow(focusView, {}, nullptr, nullptr); });
}

}
