#include "UI/PlatformViewHost.hpp"

#include "UI/Containers.hpp"

namespace tarnwick::ui {

View PlatformViewHost::body(const Environment& env) const {
    auto h = hosted.get();
    if (!h->view && make) {
        if (makeCoordinator) h->coordinator = makeCoordinator();
        h->view = make(h->coordinator);
    }
    if (h->view && update) update(*h->view, env);
    auto gone = dismantle;
    return GeometryReader([h](const GeometryProxy& proxy) {
               if (h->view) h->view->setFrame(proxy.frame(CoordinateSpace::global()));
               return View(CanvasView([h](DrawingContext& dc) {
                   if (h->view) h->view->draw(dc.canvas, dc.size);
               }));
           })
        .onDisappear([h, gone] {
            if (h->view && gone) gone(*h->view, h->coordinator);
            h->view.reset();
            h->coordinator.reset();
        });
}

}
