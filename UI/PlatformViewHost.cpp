/*
 * Hosts a platform-made view in the declarative tree and tests whether an event lands on it. Each
 * body pass makes the view if there is none, gives it the presenting panel and runs the update;
 * the geometry closure then sets its frame and composes what shows. These steps share one Hosted
 * record, which keeps the view between passes until disappearance clears it.
 */
#include "UI/PlatformViewHost.hpp"
#include "UI/PlatformViewEvents.hpp"
#include "UI/DrawnPlatformView.hpp"

#include "Platform/Event.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Path.hpp"
#include "UI/Containers.hpp"
#include "UI/Element.hpp"
#include "UI/Stacks.hpp"
#include "UI/Presentation.hpp"

namespace tarnwick::ui {

bool platformViewContainsEvent(const PlatformView& view, const platform::Event& event) {
    const auto own = view.window();
    const auto eventWindow = event.window.lock();
    // Nulls are refused first, since two empty pointers would compare equal.
    if (!own || !eventWindow || own != eventWindow) return false;
    if (!own->isVisible() || view.isHiddenOrHasHiddenAncestor()) return false;
    // With a window 600 high and the view at (20, 30), an event at (50, 500) becomes (30, 70).
    const Point p = view.convertFromWindow(event.locationInWindow, own->frame().height());
    return view.bounds().contains(p) && view.visibleRect().contains(p);
}

View PlatformViewHost::body(const Environment& env) const {
    auto h = hosted.get();
    if (!h->view && make) {
        // Comes first because make receives the coordinator; if make returns null, the next pass
        // tries both again.
        if (makeCoordinator) h->coordinator = makeCoordinator();
        h->view = make(h->coordinator);
    }
    // The panel the root is shown in hosts the platform view too.
    if (h->view) h->view->setWindow(env.get<PresentationHostKey>().panel);
    if (h->view && update) update(*h->view, env);
    // Varies the recorded invisible fill: pass 1 gives 1/997, pass 2 gives 2/997.
    ++h->updates;
    auto gone = dismantle;
    const bool takesClicks = !h->view || h->view->takesClicks();
    return GeometryReader([h](const GeometryProxy& proxy) {
               if (h->view) h->view->setFrame(proxy.frame(CoordinateSpace::global()));
               const auto drawOnScreen = [h](DrawingContext& dc) {
                   if (!h->view) return;
                   // The platform draws it; what it draws may change with each update. One that draws nothing
                   // leaves no mark, so rebuilding it changes nothing drawn, and what is recorded around it holds.
                   if (dc.recording) dc.canvas.fill(platform::Path::rect({ {}, dc.size }), platform::Color { double(h->updates % 997) / 997, 0, 0, 0 });
                   else h->view->draw(dc.canvas, dc.size);
               };
               View drawn = dynamic_cast<const DrawnPlatformView*>(h->view.get()) ? View(CanvasView(drawOnScreen)) : detail::canvasSeenOnlyOnScreen(drawOnScreen);
               if (!h->view) return drawn;
               // Tested after setFrame, so a hidden view still keeps its frame current.
               if (h->view->isHidden()) return View();
               if (auto hosted = h->view->hostedRoot()) {
                   const Rect& f = hosted->frame;
                   drawn = ZStack(Alignment::topLeading, {
                       std::move(drawn),
                       hosted->root.frame(size(f.width(), f.height())).offset(f.minX(), f.minY()),
                   });
               }
               // Applied last, so the embedded root fades too.
               return h->view->alpha() == 1 ? drawn : drawn.opacity(h->view->alpha());
           })
        .allowsHitTesting(takesClicks)
        .onDisappear([h, gone] {
            // Runs while view and coordinator are both still held; the resets let a later pass
            // make new ones.
            if (h->view && gone) gone(*h->view, h->coordinator);
            h->view.reset();
            h->coordinator.reset();
        });
}

}
