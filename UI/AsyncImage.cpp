/*
 * Loads an image by URL and shows how far it has come: `body` ties appearing, a changed URL and
 * leaving to one shared `Load`, and `start` reports back through the phase binding, which
 * `content` draws from.
 */
#include "UI/AsyncImage.hpp"

#include "Foundation/Cancellable.hpp"
#include "Platform/HttpClient.hpp"
#include "Platform/Images.hpp"
#include "Platform/Services.hpp"
#include "UI/Stacks.hpp"

namespace tarnwick::ui {

namespace {

void start(const std::shared_ptr<AsyncImage::Load>& load, const std::string& url, Binding<AsyncImagePhase> phase) {
    // The same URL is asked for again only once its request is no longer active.
    if (load->url == url && load->request.isActive()) return;
    load->url = url;
    load->request.cancel();
    if (phase.get().kind != AsyncImagePhase::Kind::empty) phase.set({});
    if (!platform::Services::isInstalled() || !platform::Services::current().http) {
        phase.set({ AsyncImagePhase::Kind::failure, {} });
        return;
    }
    platform::HttpRequest request = platform::HttpRequest::get(url);
    request.maxBodyBytes = AsyncImage::maxBodyBytes;
    // Held weakly, so a waiting reply does not keep the `Load` alive.
    const std::weak_ptr<AsyncImage::Load> weak = load;
    load->request = platform::Services::current().http->send(request, [weak, url, phase](Result<platform::HttpResponse> r) {
        auto held = weak.lock();
        // Drops a reply overtaken by another URL: if a.png was asked for and `held->url` is now
        // b.png, the phase stays b.png's.
        if (!held || held->url != url) return;
        std::optional<platform::Bitmap> bitmap;
        // Any other status, a missing codec or an undecodable body leaves `bitmap` unset and ends
        // in failure.
        if (r && r->statusCode == 200) {
            const auto codec = platform::Services::isInstalled() ? platform::Services::current().imageCodec : nullptr;
            if (codec) bitmap = codec->decode(r->body);
        }
        if (bitmap && !bitmap->isNull()) phase.set({ AsyncImagePhase::Kind::success, *bitmap });
        else phase.set({ AsyncImagePhase::Kind::failure, {} });
    });
}

}

View AsyncImage::body(const Environment&) const {
    const auto held = load.get();
    const auto binding = phase.binding();
    const std::string target = url;
    return View(content ? content(phase.get()) : View(EmptyView()))
        .onAppear([held, target, binding] { start(held, target, binding); })
        .onChange(url, [held, binding](const std::string&, const std::string& now) { start(held, now, binding); })
        .onDisappear([held] {
            held->request.cancel();
            // A late reply for a non-empty URL then no longer matches.
            held->url.clear();
        });
}

}
