/*
 * Takes a picture of the screen area behind a system banner, leaving the banner's process and this
 * app out of it, and shows the picture in a panel at the same place. A request is noted in the
 * pending map and then waits twice, for the capture and for the caller's final check. A newer
 * request or removeAll can void it in either wait, so its standing is tested after both, before a
 * panel is made. A finished cover stays in the cover map with its panel and timer until the timer,
 * a removal, a newer cover on the same spot or the destructor ends it.
 */
#include "Tarnwick/Communication/NativeNotificationBannerOccluder.hpp"

#include <algorithm>
#include <cmath>

#include "Platform/Canvas.hpp"
#include "Platform/Event.hpp"
#include "Platform/PanelContent.hpp"

namespace tarnwick {

namespace {

// The cover's picture; every pointer event ends here.
class BannerCoverContent final : public platform::PanelContent {
public:
    explicit BannerCoverContent(platform::Bitmap image) : m_image(std::move(image)) {}
    void layout(Size size) override { m_size = size; }
    void draw(platform::Canvas& canvas) override {
        // The picture's pixel size is rounded up when captured, so it is stretched to the panel's
        // size instead of being drawn at its own.
        canvas.drawImage(m_image, Rect(0, 0, m_size.width, m_size.height), platform::Interpolation::high);
    }
    bool hitTest(Point) const override { return true; }
    bool handle(const platform::Event&) override { return true; }

private:
    platform::Bitmap m_image;
    Size m_size;
};

double coverArea(const Rect& r) { return r.width() * r.height(); }

}

// A coroutine still suspended in cover or captureBackdrop is not stopped here; it sees m_alive
// expire when it resumes and returns without touching a member.
NativeNotificationBannerOccluder::~NativeNotificationBannerOccluder() {
    for (auto& [id, cover] : m_covers) endCover(cover);
}

// Dividing by the smaller area makes a frame inside a larger one count in full. A 100 by 50 frame
// within a 120 by 70 one overlaps by 5000, and 5000 / 5000 gives 1, so a banner matches its own
// grown cover.
double NativeNotificationBannerOccluder::overlapRatio(const Rect& a, const Rect& b) {
    const double smaller = std::min(coverArea(a), coverArea(b));
    const Rect overlap = a.intersection(b);
    // The negated comparison turns away a NaN as well as zero, before the division.
    if (overlap.isEmpty() || !(smaller > 0)) return 0;
    return coverArea(overlap) / smaller;
}

// Two 300 wide frames of equal height, shifted sideways by 100, share 200 / 300 = 0.67 and are one
// spot; shifted by 110 they share 0.63 and are two.
bool NativeNotificationBannerOccluder::isSameSpot(const Rect& a, const Rect& b) { return overlapRatio(a, b) >= 0.65; }

std::shared_ptr<platform::Panel> NativeNotificationBannerOccluder::panel(const CoverID& id) const {
    const auto it = m_covers.find(id);
    return it == m_covers.end() ? nullptr : it->second.panel;
}

// This is the captured frame: the banner's frame plus margin, clipped to one display, so it can be
// smaller than what was asked for.
std::optional<Rect> NativeNotificationBannerOccluder::coveredFrame(const CoverID& id) const {
    const auto it = m_covers.find(id);
    if (it == m_covers.end()) return std::nullopt;
    return it->second.quartzFrame;
}

// The timer goes first, so that it does not fire for a cover already taken down. Clearing the
// content lets the panel drop the picture even while a caller still holds the panel handed out by
// panel().
void NativeNotificationBannerOccluder::endCover(Cover& cover) {
    if (cover.dismissal) cover.dismissal->cancel();
    if (cover.panel) {
        cover.panel->orderOut();
        cover.panel->setContent(nullptr);
    }
}

void NativeNotificationBannerOccluder::removeCover(const CoverID& id) {
    const auto it = m_covers.find(id);
    if (it == m_covers.end()) return;
    // Taken out of the map before it is ended, so a nested call for the same id finds nothing to
    // do.
    Cover cover = std::move(it->second);
    m_covers.erase(it);
    endCover(cover);
}

void NativeNotificationBannerOccluder::removeAll() {
    // The raised generation and the emptied pending map both make stillCurrent false, so a capture
    // that finishes after this installs nothing.
    ++m_generation;
    m_pending.clear();
    auto covers = std::move(m_covers);
    // A moved-from map is valid but its content is unspecified, hence the explicit clear. The
    // covers are ended from the local map, not from one that could change under the loop.
    m_covers.clear();
    for (auto& [id, cover] : covers) endCover(cover);
}

// The arguments are taken by value because the coroutine needs them after it has been suspended.
Task<std::optional<NativeNotificationBannerOccluder::CoverID>>
NativeNotificationBannerOccluder::cover(std::int32_t notificationCenterPID, std::function<Task<bool>()> finalCheck,
                                        Rect quartzFrame, double lifetime, double margin) {
    const bool finite = std::isfinite(quartzFrame.minX()) && std::isfinite(quartzFrame.minY())
        && std::isfinite(quartzFrame.width()) && std::isfinite(quartzFrame.height()) && std::isfinite(lifetime)
        && std::isfinite(margin);
    // Refused before the pending map is touched, so a bad request does not displace an earlier one
    // over the same spot.
    if (!finite || !(quartzFrame.width() >= 1) || !(quartzFrame.height() >= 1) || !(lifetime > 0)) co_return std::nullopt;

    // A negative margin counts as 0. With margin 4, a 300 by 80 frame at (10, 20) becomes 308 by
    // 88 at (6, 16).
    const double grow = std::max(margin, 0.0);
    const Rect grown(quartzFrame.minX() - grow, quartzFrame.minY() - grow, quartzFrame.width() + 2 * grow,
                     quartzFrame.height() + 2 * grow);
    const CoverID id { Uuid::random() };
    const std::uint64_t noted = m_generation;
    // The older request over this spot loses its entry here; its coroutine finds the id missing
    // when it resumes and gives up.
    std::erase_if(m_pending, [&](const auto& entry) { return isSameSpot(entry.second.quartzFrame, grown); });
    m_pending[id] = { grown, noted };
    // The occluder can be destroyed during a co_await, so this is tested after each one before any
    // member is used.
    const std::weak_ptr<int> alive = m_alive;

    auto backdrop = co_await captureBackdrop(notificationCenterPID, grown);
    if (alive.expired()) co_return std::nullopt;
    auto stillCurrent = [&] {
        const auto it = m_pending.find(id);
        return it != m_pending.end() && it->second.generation == m_generation && it->second.generation == noted;
    };
    // A failed request must take its entry along, or pendingCount would go on counting it.
    if (!backdrop || currentTaskIsCancelled() || !stillCurrent()) {
        m_pending.erase(id);
        co_return std::nullopt;
    }

    // Asked after the capture, so that the caller's answer is still fresh when the panel goes up.
    // An empty function counts as a yes.
    const bool confirmed = finalCheck ? co_await finalCheck() : true;
    if (alive.expired()) co_return std::nullopt;
    // Must be read before the erase below, since stillCurrent looks for that very entry.
    const bool current = stillCurrent();
    m_pending.erase(id);
    if (!confirmed || currentTaskIsCancelled() || !current) co_return std::nullopt;

    // The ids are collected first because removeCover erases from the map this loop walks.
    std::vector<CoverID> replaced;
    for (const auto& [other, cover] : m_covers)
        if (isSameSpot(cover.quartzFrame, backdrop->quartzFrame)) replaced.push_back(other);
    for (const auto& other : replaced) removeCover(other);

    // No co_await stands between the last check and the emplace, so no other request can resume in
    // between.
    Cover cover { backdrop->quartzFrame, makeCoverPanel(*backdrop), std::make_unique<BootClockTimer>() };
    cover.panel->orderFrontRegardless();
    cover.dismissal->start(lifetime, [this, id] { removeCover(id); });
    m_covers.emplace(id, std::move(cover));
    co_return id;
}

Task<std::optional<NativeNotificationBannerOccluder::Backdrop>>
NativeNotificationBannerOccluder::captureBackdrop(std::int32_t notificationCenterPID, Rect grown) {
    // Never asks for the permission: a missing one only means no cover.
    if (!m_services.permissions.preflightScreenCaptureAccess()) co_return std::nullopt;
    const std::weak_ptr<int> alive = m_alive;
    const auto content = co_await m_services.screenCapture.shareableContent(false, true);
    if (alive.expired() || !content) co_return std::nullopt;

    // The display with the largest share of the frame wins, and only that part is covered. The
    // first one is taken even without overlap; the test on `best` then turns it away.
    const platform::ShareableDisplay* display = nullptr;
    double best = 0;
    for (const auto& candidate : content->displays) {
        const Rect overlap = grown.intersection(candidate.frame);
        const double area = overlap.isEmpty() ? 0 : coverArea(overlap);
        if (!display || area > best) {
            display = &candidate;
            best = area;
        }
    }
    if (!display || !(best > 0)) co_return std::nullopt;
    const platform::ShareableDisplay chosen = *display;
    const Rect rect = grown.intersection(chosen.frame);
    if (!(rect.width() >= 1) || !(rect.height() >= 1)) co_return std::nullopt;

    // If the notification process is not listed it cannot be left out of the picture, and the
    // cover would show the very banner it is to hide.
    const auto& apps = content->applications;
    if (std::none_of(apps.begin(), apps.end(), [&](const auto& a) { return a.processID == notificationCenterPID; }))
        co_return std::nullopt;
    const auto self = m_services.workspace.currentApplication();
    const std::int32_t ownPID = self ? self->processIdentifier() : 0;
    const std::optional<std::string> ownBundle = self ? self->bundleIdentifier() : std::nullopt;
    std::vector<platform::ShareableApplication> excluded;
    for (const auto& app : apps) {
        // Leaving out this app's own windows as well keeps an earlier cover from being
        // photographed into the new one.
        const bool notificationCenter =
            app.processID == notificationCenterPID || app.bundleIdentifier == notificationCenterBundleIdentifier;
        const bool own = (self && app.processID == ownPID) || (ownBundle && app.bundleIdentifier == *ownBundle);
        if (notificationCenter || own) excluded.push_back(app);
    }
    auto filter = m_services.screenCapture.makeFilter(chosen, std::move(excluded));
    if (!filter) co_return std::nullopt;

    const auto screen = m_services.screens.screen(chosen.displayID);
    if (!screen) co_return std::nullopt;
    const double scale = std::max(screen->backingScaleFactor, 1.0);
    platform::CaptureConfiguration configuration;
    // The source is relative to the chosen display and unscaled, the output size is in pixels. On
    // a display starting at x = 1440, a frame at 1500 gives 60, and 308 points at scale 2 give 616
    // pixels.
    configuration.sourceRect = Rect(rect.minX() - chosen.frame.minX(), rect.minY() - chosen.frame.minY(), rect.width(),
                                    rect.height());
    configuration.width = std::max(1, static_cast<int>(std::ceil(rect.width() * scale)));
    configuration.height = std::max(1, static_cast<int>(std::ceil(rect.height() * scale)));
    configuration.showsCursor = false;
    auto image = co_await m_services.screenCapture.captureImage(*filter, configuration);
    if (alive.expired() || !image) co_return std::nullopt;

    // Turns y round: the distance from the display's top is taken off the screen's upper edge,
    // then the height. With maxY 900, a frame 16 down and 88 high starts at 900 - 16 - 88 = 796.
    const Rect appKit(screen->frame.minX() + (rect.minX() - chosen.frame.minX()),
                      screen->frame.maxY() - (rect.minY() - chosen.frame.minY()) - rect.height(), rect.width(),
                      rect.height());
    co_return Backdrop { std::move(*image), rect, appKit };
}

std::shared_ptr<platform::Panel> NativeNotificationBannerOccluder::makeCoverPanel(const Backdrop& backdrop) {
    platform::PanelConfiguration configuration;
    configuration.contentRect = backdrop.appKitFrame;
    // Together with the refusal of key status below, this keeps the keyboard focus where the user
    // has it when a cover appears.
    configuration.nonactivating = true;
    configuration.opaque = true;
    configuration.hasShadow = false;
    configuration.hidesOnDeactivate = false;
    configuration.movable = false;
    configuration.worksWhenModal = true;
    configuration.level = platform::WindowLevel::shielding - 1;
    configuration.collectionBehavior = platform::collectionBehavior::canJoinAllSpaces
        | platform::collectionBehavior::stationary | platform::collectionBehavior::ignoresCycle
        | platform::collectionBehavior::fullScreenAuxiliary;
    auto panel = m_services.panels.makePanel(configuration);
    panel->setCanBecomeKeyWindow(false);
    // Mouse events have to reach the panel, or clicks would pass through the picture to the banner
    // beneath.
    panel->setIgnoresMouseEvents(false);
    panel->setContent(std::make_shared<BannerCoverContent>(backdrop.image));
    return panel;
}

}
