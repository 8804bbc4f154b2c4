// Window thumbnails: which windows to capture, one capture after another, published in small batches,
// kept in memory only.
#include <algorithm>
#include <cmath>

#include "Foundation/RunLoop.hpp"
#include "Platform/ScreenCapture.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"

namespace tarnwick {

namespace {
// Limits both the rows considered for thumbnails and the captures made in one run.
constexpr std::size_t thumbnailWindowLimit = 12;
// Seconds to wait before trying again for a window that has no image, so failing captures are not
// repeated at each refresh.
constexpr double thumbnailAttemptSpacing = 3;
constexpr int thumbnailCaptureWidth = 560;

// Lists the changes that make an existing image outdated. A window equal in all four keeps its
// thumbnail when the list is reconciled.
bool thumbnailInputsChanged(const WindowShelfItem& a, const WindowShelfItem& b) {
    return !windowShelfSameText(a.accessibilityTitle, b.accessibilityTitle) || a.document != b.document || a.frame != b.frame
        || a.isMinimized != b.isMinimized;
}
}

// Scales the height to the fixed width and limits it. A 1440 by 900 window has the ratio 0.625,
// giving 350. A 3000 by 500 window is raised to the ratio 0.3, giving 168. A square one would need
// 560 and is cut to 420. A width of 1 or less avoids the division and uses the height as the
// ratio.
int windowShelfThumbnailHeight(const Size& frame) {
    const double h = frame.height, w = frame.width;
    double aspect = w <= 1 ? h : h / w;
    const double target = aspect < 2.5 ? std::max(aspect, 0.3) * thumbnailCaptureWidth : 1400;
    const double truncated = std::trunc(target);
    if (!(truncated > 120)) return 120;
    return truncated > 420 ? 420 : int(truncated);
}

WindowShelfThumbnailCache& WindowShelfThumbnailCache::shared() {
    // Allocated once and not deleted, so the images take no part in static destruction when the
    // process exits.
    static auto* cache = new WindowShelfThumbnailCache;
    return *cache;
}

// Storing a number again moves it to the end of the order, so the entry stored longest ago is
// dropped first. The loop runs at 49, which leaves at most 48 images. Reading an image does not
// change its place.
void WindowShelfThumbnailCache::store(std::uint32_t n, const platform::Bitmap& image) {
    m_images[n] = image;
    std::erase(m_order, n);
    m_order.push_back(n);
    while (m_order.size() >= 49) {
        m_images.erase(m_order.front());
        m_order.erase(m_order.begin());
    }
}

std::optional<platform::Bitmap> WindowShelfThumbnailCache::image(std::uint32_t n) const {
    const auto it = m_images.find(n);
    if (it == m_images.end()) return std::nullopt;
    return it->second;
}

void WindowShelfThumbnailCache::removeAll() {
    m_images.clear();
    m_order.clear();
}

// Publishes the first image at once and gathers later ones for 50 milliseconds. With images at 0,
// 10, 20 and 40 milliseconds, the first appears alone and the other three together at about 60.
void WindowShelfThumbnailBatch::add(const platform::Bitmap& image, const std::string& id) {
    if (m_isCancelled) return;
    if (!m_hasPublished) {
        m_hasPublished = true;
        m_publish({ { id, image } });
        return;
    }
    m_pending[id] = image;
    if (!m_flushTask.isEmpty()) return;
    // The task holds a plain pointer to the batch, so it checks this weak reference after the
    // sleep and does not touch a batch that has been destroyed.
    std::weak_ptr<bool> alive = m_alive;
    m_flushTask = [](WindowShelfThumbnailBatch* batch, std::weak_ptr<bool> alive) -> Task<> {
        const bool slept = co_await sleep(0.05);
        if (!slept || alive.expired()) co_return;
        batch->flush();
    }(this, alive);
}

void WindowShelfThumbnailBatch::flush() {
    m_flushTask.cancel();
    m_flushTask = {};
    if (m_isCancelled || m_pending.empty()) return;
    // The pending images are taken out before publishing, so images added during the callback
    // start a new round.
    auto taken = std::exchange(m_pending, {});
    m_publish(taken);
}

// Final for this batch: add and flush do nothing afterwards. A new capture therefore creates a new
// batch.
void WindowShelfThumbnailBatch::cancel() {
    m_isCancelled = true;
    m_flushTask.cancel();
    m_flushTask = {};
    m_pending.clear();
}

void WindowShelfService::cancelThumbnailWork() {
    m_thumbnailTask.cancel();
    if (m_thumbnailBatch) m_thumbnailBatch->cancel();
    m_thumbnailBatch.reset();
}

// Removes images and attempt times of windows outside the given ids. The published map is modified
// only if something has to go. Without its old attempt time, a window that comes back can be
// captured straight away.
void WindowShelfService::filterThumbnails(const std::set<std::string>& ids) {
    if (std::any_of(thumbnails->begin(), thumbnails->end(), [&](const auto& e) { return !ids.contains(e.first); }))
        thumbnails.modify([&](Thumbnails& t) { std::erase_if(t, [&](const auto& e) { return !ids.contains(e.first); }); });
    std::erase_if(m_thumbnailAttemptedAt, [&](const auto& e) { return !ids.contains(e.first); });
}

void WindowShelfService::startShareableContentFetch() {
    const auto weak = weakSelf();
    auto fetch = operations.shareableContent;
    if (!fetch) return;
    m_shareableContentTask.task = [](std::weak_ptr<WindowShelfService> weak, decltype(fetch) fetch) -> Task<> {
        auto fetching = fetch();
        std::optional<WindowShelfShareableContent> content = co_await fetching;
        // A cancelled fetch must not store its result, because a newer fetch may already have
        // delivered.
        if (currentTaskIsCancelled()) co_return;
        if (auto self = weak.lock()) self->m_shareableContent = std::move(content);
    }(weak, fetch);
}

// Drops the old window list before fetching, so a capture cannot work from outdated entries.
// Without screen capture permission it stays empty, and thumbnailTaskBody then stops early.
void WindowShelfService::refreshShareableContent() {
    m_shareableContentTask.cancel();
    m_shareableContent.reset();
    if (isScreenCaptureAllowed()) startShareableContentFetch();
}

// Picks the windows to capture from the first twelve rows. When reconciling, new or changed
// windows are taken regardless of spacing, and unchanged ones with an image are skipped. The rest
// wait out the spacing: tried at 20.0 seconds, a window is passed over at 22 and taken at 23.
void WindowShelfService::chooseThumbnails(const std::vector<WindowShelfItem>& before, bool reconciling, int g, const std::string& b) {
    const auto& list = windows.get();
    std::vector<WindowShelfItem> head(list.begin(), list.begin() + std::ptrdiff_t(std::min(list.size(), thumbnailWindowLimit)));
    std::set<std::string> ids;
    for (const auto& x : head) ids.insert(x.id);
    // Rows beyond the limit lose their images here, which bounds the published map along with the
    // list.
    filterThumbnails(ids);
    const double now = RunLoop::main().uptime();
    std::vector<WindowShelfItem> chosen;
    for (const auto& x : head) {
        if (reconciling) {
            const auto old = std::find_if(before.begin(), before.end(), [&](const WindowShelfItem& o) { return o.id == x.id; });
            if (old == before.end() || thumbnailInputsChanged(*old, x)) {
                chosen.push_back(x);
                continue;
            }
            if (thumbnails->contains(x.id)) continue;
        }
        const auto attempted = m_thumbnailAttemptedAt.find(x.id);
        if (attempted == m_thumbnailAttemptedAt.end() || now - attempted->second >= thumbnailAttemptSpacing) chosen.push_back(x);
    }
    if (chosen.empty()) return;
    if (reconciling) refreshShareableContent();
    startThumbnailCapture(std::move(chosen), g, b);
}

// Replaces the running capture with a new one. An empty list returns before the cancellation, so a
// capture under way is not stopped for nothing.
void WindowShelfService::startThumbnailCapture(std::vector<WindowShelfItem> list, int g, const std::string& b) {
    if (list.empty()) return;
    m_thumbnailTask.cancel();
    if (m_thumbnailBatch) m_thumbnailBatch->cancel();
    const auto weak = weakSelf();
    // The callback holds the service weakly and carries the selection it was made for;
    // receiveThumbnails drops images that arrive after the selection has moved on.
    m_thumbnailBatch = std::make_shared<WindowShelfThumbnailBatch>([weak, g, b](const Thumbnails& images) {
        if (auto self = weak.lock()) self->receiveThumbnails(images, g, b);
    });
    m_thumbnailTask.task = thumbnailTaskBody(weak, m_thumbnailBatch, g, b, std::move(list));
}

void WindowShelfService::receiveThumbnails(const Thumbnails& images, int g, const std::string& b) {
    if (!selectionIs(g, b)) return;
    thumbnails.modify([&](Thumbnails& t) {
        for (const auto& [id, image] : images) t[id] = image;
    });
}

// Serves hidden windows from the cache, captures the others one after another, then removes images
// of windows that produced none. The service is released during each wait and checked again
// afterwards.
Task<> WindowShelfService::thumbnailTaskBody(std::weak_ptr<WindowShelfService> weak, std::shared_ptr<WindowShelfThumbnailBatch> batch,
                                             int g, std::string b, std::vector<WindowShelfItem> list) {
    // Cancels the batch on whichever path the body ends, which discards images not yet published.
    // The normal path therefore has to flush before it returns.
    struct CancelsBatch {
        std::shared_ptr<WindowShelfThumbnailBatch> batch;
        ~CancelsBatch() { batch->cancel(); }
    } cancelsAtEnd { batch };
    auto self = weak.lock();
    if (currentTaskIsCancelled() || !self) co_return;
    if (self->m_shareableContentTask.exists()) {
        // The handle is copied because the service is released during the wait and may replace its
        // own handle meanwhile.
        Task<> fetch = self->m_shareableContentTask.task;
        self.reset();
        co_await fetch;
        self = weak.lock();
    }
    if (!self || currentTaskIsCancelled() || !self->selectionIs(g, b) || !self->m_shareableContent) co_return;
    const WindowShelfShareableContent content = *self->m_shareableContent;
    std::set<std::uint32_t> onScreen;
    for (const auto& w : content)
        if (w.isOnScreen) onScreen.insert(w.window.windowID);
    std::set<std::string> delivered;
    std::vector<WindowShelfItem> toCapture;
    auto& cache = WindowShelfThumbnailCache::shared();
    for (const auto& x : list) {
        // A visible window is captured anew. One that is minimised or off screen uses its cached
        // image if there is one, and a row without a window id goes to capture because it cannot
        // be looked up.
        const bool visible = x.windowID && !x.isMinimized && onScreen.contains(*x.windowID);
        if (!x.windowID || visible) {
            toCapture.push_back(x);
            continue;
        }
        if (const auto cached = cache.image(*x.windowID)) {
            delivered.insert(x.id);
            batch->add(*cached, x.id);
        } else {
            toCapture.push_back(x);
        }
    }
    std::vector<WindowShelfThumbnailWindow> screen;
    for (const auto& w : content)
        if (w.hasOwningApplication) screen.push_back(w.window);
    // Matches the whole list, not just the rows to capture, to the on-screen system's window
    // numbers. It must run while self is still held.
    const auto numbers = thumbnailWindowNumbers(self->windows.get(), screen);
    auto capture = self->operations.captureWindow;
    self.reset();
    const std::size_t n = std::min<std::size_t>(thumbnailWindowLimit, toCapture.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (currentTaskIsCancelled()) co_return;
        const auto& x = toCapture[i];
        const auto mapped = numbers.find(x.id);
        if (mapped == numbers.end()) continue;
        const auto window = std::find_if(content.begin(), content.end(), [&](const auto& w) { return w.window.windowID == mapped->second; });
        if (window == content.end() || !capture) continue;
        const int height = windowShelfThumbnailHeight(window->window.frame.size);
        auto capturing = capture(mapped->second, thumbnailCaptureWidth, height);
        const std::optional<platform::Bitmap> image = co_await capturing;
        // A failed capture moves on to the next window. The row stays out of delivered, so an
        // older image of it is removed at the end.
        if (!image) continue;
        if (currentTaskIsCancelled()) co_return;
        self = weak.lock();
        if (!self || !self->selectionIs(g, b)) co_return;
        self.reset();
        delivered.insert(x.id);
        // Stores images of visible windows only, so that the last visible state can be shown once
        // the window is minimised or hidden.
        if (x.windowID && !x.isMinimized && onScreen.contains(*x.windowID)) cache.store(*x.windowID, *image);
        batch->add(*image, x.id);
    }
    self = weak.lock();
    if (currentTaskIsCancelled() || !self || !self->selectionIs(g, b)) co_return;
    batch->flush();
    // Windows that gave no image in this run lose the one they had, so an outdated picture does
    // not remain.
    std::set<std::string> missing;
    for (const auto& x : list)
        if (!delivered.contains(x.id)) missing.insert(x.id);
    if (std::any_of(missing.begin(), missing.end(), [&](const std::string& id) { return self->thumbnails->contains(id); }))
        self->thumbnails.modify([&](Thumbnails& t) { std::erase_if(t, [&](const auto& e) { return missing.contains(e.first); }); });
    const double now = RunLoop::main().uptime();
    // Attempt times are written for the full list, failures included, but only when the run
    // reaches its end. Windows of a cancelled run are thus not held back by the spacing.
    for (const auto& x : list) self->m_thumbnailAttemptedAt[x.id] = now;
    self->m_thumbnailTask.task = {};
}

// Returns nothing when the service is absent or the query fails, which stops the capture run. An
// empty list is a valid answer and differs from that.
Task<std::optional<WindowShelfShareableContent>> windowShelfShareableContent() {
    if (!platform::Services::isInstalled() || !platform::Services::current().screenCapture) co_return std::nullopt;
    auto capture = platform::Services::current().screenCapture;
    auto fetching = capture->shareableContent(true, false);
    const Result<platform::ShareableContent> content = co_await fetching;
    if (!content) co_return std::nullopt;
    WindowShelfShareableContent windows;
    for (const auto& w : content->windows)
        windows.push_back({ { w.windowID, w.processID, w.title, w.frame }, w.processID != 0, w.isOnScreen });
    co_return windows;
}

// A missing service and a failed capture both give an empty result, which the capture loop treats
// as a window to skip.
Task<std::optional<platform::Bitmap>> windowShelfCaptureWindow(std::uint32_t windowNumber, int width, int height) {
    if (!platform::Services::isInstalled() || !platform::Services::current().screenCapture) co_return std::nullopt;
    auto capture = platform::Services::current().screenCapture;
    auto capturing = capture->captureWindow(windowNumber, width, height);
    const Result<platform::Bitmap> image = co_await capturing;
    if (!image) co_return std::nullopt;
    co_return *image;
}

}
