/*
 * Finds a presence by the colour of the Teams status item when its accessibility texts gave none,
 * and writes a text dump of what those items exposed. A probe starts from a frame found among the
 * menu bar elements, goes through the screen capture permission, captures that small area, and
 * counts green, yellow and red pixels in the background. The result goes back into the service's
 * presence, where no answer clears the value. One flag allows a single probe at a time and another
 * limits the permission request to one per service object; the weak token tells a resumed probe
 * whether the service still exists.
 */
#include <cmath>

#include "Foundation/FileSystem.hpp"
#include "Foundation/Paths.hpp"
#include "Foundation/Text.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/ScreenCapture.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Glances/TeamsLocalService.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"

namespace tarnwick {

namespace {

using platform::Accessibility;
using platform::AccessibilityElementRef;
using Presence = TeamsLocalService::Presence;

constexpr const char* diagnosticsFolder = "Tarnwick";
constexpr const char* diagnosticsTitle = "TeamsLocalService diagnostics — ";
// A status item this narrow or low holds no readable colour.
constexpr double smallestProbedLength = 4;
// Both limits are exclusive and on a scale from 0 to 1. They keep dark and greyish pixels, such as
// a plain menu bar background, out of the colour counts.
constexpr double minimumMaxChannel = 0.3;
constexpr double minimumSaturation = 0.35;

enum class ColourClass { none, green, yellow, red };

// Takes a hue in degrees from 0 up to 360. The bands leave gaps on purpose: 20 lies between red
// and yellow, 75 between yellow and green, and 200 is blue, so none of them votes. Red wraps
// around zero, so 345 and 10 both count as red.
ColourClass colourClass(double hue) {
    if (hue >= 80 && hue < 170) return ColourClass::green;
    if (hue >= 25 && hue < 70) return ColourClass::yellow;
    if (hue < 15 || hue >= 330) return ColourClass::red;
    return ColourClass::none;
}

bool permitted() {
    return platform::Services::isInstalled() && platform::Services::current().permissions
        && platform::Services::current().permissions->preflightScreenCaptureAccess();
}

}

// Returns the first element, in list order, that has the menu bar item role and both a position
// and a size. An item lacking either is passed over and the search goes on.
std::optional<Rect> TeamsLocalService::findStatusItemFrame(Accessibility& ax, const std::vector<std::vector<AccessibilityElementRef>>& lists) {
    for (const auto& list : lists)
        for (const auto& element : list) {
            const auto role = ax.attributeValue(element, "AXRole");
            if (!role.text() || *role.text() != "AXMenuBarItem") continue;
            const auto position = ax.attributeValue(element, "AXPosition").point();
            const auto size = ax.attributeValue(element, "AXSize").size();
            if (position && size) return Rect(*position, *size);
        }
    return std::nullopt;
}

void TeamsLocalService::startPixelProbe(std::optional<Rect> frame) {
    if (!permitted()) {
        // The flag is set before the request and never cleared here, so later polls do not ask the
        // user again after a refusal.
        if (!m_requestedCaptureAccess) {
            m_requestedCaptureAccess = true;
            if (!permitted()) {
                (void)SystemPromptYield::yield([] { return SystemPromptYield::screenRecordingGranted(); });
                platform::Services::current().permissions->requestScreenCaptureAccess();
            }
        }
        // Checked again because the request may have changed the answer. If access is still
        // missing, the old presence is cleared rather than left to go stale.
        if (!permitted()) {
            assignPresence(std::nullopt);
            return;
        }
    }
    // A running probe will deliver its own answer, so this call leaves both the flag and the
    // current presence alone.
    if (m_pixelProbeInFlight) return;
    if (!frame || frame->width() <= smallestProbedLength || frame->height() <= smallestProbedLength) {
        assignPresence(std::nullopt);
        return;
    }
    // Set before the coroutine starts and cleared only when it delivers. The service keeps no
    // handle to the probe, so stop and the destructor cannot cancel it.
    m_pixelProbeInFlight = true;
    probe(m_alive, this, *frame);
}

// No generation: a probe's answer is applied even after a stop.
Task<> TeamsLocalService::probe(std::weak_ptr<char> alive, TeamsLocalService* service, Rect frame) {
    auto capturing = captureStatusItemImage(frame);
    const std::optional<platform::Bitmap> image = co_await capturing;
    auto classifying = background([image] { return image ? classifyStatusColour(*image) : std::nullopt; });
    const std::optional<Presence> found = co_await classifying;
    // The service may have been destroyed while the capture or the count was pending. The token
    // must be checked before the raw pointer is used.
    if (!alive.lock()) co_return;
    // Runs for failed captures as well, since they arrive here as an empty result; otherwise one
    // failure would block every later probe.
    service->m_pixelProbeInFlight = false;
    service->assignPresence(found);
}

Task<std::optional<platform::Bitmap>> TeamsLocalService::captureStatusItemImage(Rect frame) {
    if (!platform::Services::isInstalled()) co_return std::nullopt;
    // Shared pointers held in the coroutine keep both services alive across the waits below.
    const std::shared_ptr<platform::ScreenCapture> capture = platform::Services::current().screenCapture;
    const std::shared_ptr<platform::Screens> screens = platform::Services::current().screens;
    if (!capture || !screens) co_return std::nullopt;
    auto listing = capture->shareableContent(false, true);
    const Result<platform::ShareableContent> content = co_await listing;
    if (!content.ok()) co_return std::nullopt;
    // The displays' bounds and the frame are both in the window server's top-left coordinates.
    const platform::ShareableDisplay* display = nullptr;
    // Declared outside the loop because the bounds of the matching display are needed afterwards
    // to shift the frame. The first display that touches the frame is taken.
    Rect bounds;
    for (const auto& d : content->displays) {
        bounds = screens->rectToWindowServer(d.frame);
        if (bounds.intersects(frame)) {
            display = &d;
            break;
        }
    }
    if (!display) co_return std::nullopt;
    platform::CaptureConfiguration configuration;
    // The source rectangle is relative to the display: a frame at x 2000 on a display that begins
    // at x 1440 is captured from x 560.
    configuration.sourceRect = frame.offsetBy(-bounds.minX(), -bounds.minY());
    // Two pixels are asked for per whole point, with fractions dropped first: a width of 24.5
    // gives 48. The probe's minimum length keeps both sides well above zero.
    configuration.width = int(std::trunc(frame.width())) * 2;
    configuration.height = int(std::trunc(frame.height())) * 2;
    configuration.showsCursor = false;
    auto filter = capture->makeFilter(*display, {});
    if (!filter.ok()) co_return std::nullopt;
    auto capturingImage = capture->captureImage(std::move(*filter), configuration);
    const Result<platform::Bitmap> image = co_await capturingImage;
    if (!image.ok()) co_return std::nullopt;
    co_return *image;
}

std::optional<Presence> TeamsLocalService::classifyStatusColour(const platform::Bitmap& image) {
    const int width = image.width(), height = image.height();
    if (width <= 0 || height <= 0 || !image.pixels()) return std::nullopt;
    const std::size_t n = std::size_t(width) * std::size_t(height);
    std::size_t green = 0, yellow = 0, red = 0;
    const std::uint8_t* px = image.pixels();
    // Walks the pixels as four bytes each, red, green, blue and alpha, in rows that follow one
    // another without padding.
    for (std::size_t i = 0; i < n; ++i, px += 4) {
        // The bitmap's alpha is straight; the colour is read premultiplied, as drawn into a context.
        const auto premultiplied = [alpha = px[3]](std::uint8_t c) { return ((unsigned(c) * alpha + 127) / 255) / 255.0; };
        // With alpha 128 a channel of 200 becomes 100, or about 0.39, and still counts. With alpha
        // 76 even a channel of 255 becomes 76, just under 0.3, so faint edge pixels drop out.
        const double r = premultiplied(px[0]), g = premultiplied(px[1]), b = premultiplied(px[2]);
        const double max = std::max({ r, g, b }), min = std::min({ r, g, b });
        if (!(max > minimumMaxChannel)) continue;
        const double delta = max - min;
        const double saturation = max <= 0.001 ? delta / 0.001 : delta / max;
        if (!(saturation > minimumSaturation)) continue;
        double h = 0;
        // The saturation test has already removed pixels with a zero delta, so these divisions are
        // defined. Red with more blue than green comes out negative: 1.0, 0.2, 0.4 gives -0.25,
        // that is -15 degrees, which is turned into 345 below.
        if (max == r) h = std::fmod((g - b) / delta, 6.0);
        else if (max == g) h = (b - r) / delta + 2;
        else h = (r - g) / delta + 4;
        double hue = h * 60;
        if (hue < 0) hue += 360;
        switch (colourClass(hue)) {
        case ColourClass::green: ++green; break;
        case ColourClass::yellow: ++yellow; break;
        case ColourClass::red: ++red; break;
        case ColourClass::none: break;
        }
    }
    // A colour needs a minimum number of votes, so stray pixels decide nothing. A 48 by 44 image
    // has 2112 pixels and needs 6; 100 by 100 needs 20. The two rules meet at 3000 pixels, where
    // both give 6.
    const std::size_t minimum = n < 3000 ? 6 : n / 500;
    const std::size_t most = std::max({ green, yellow, red });
    if (most < minimum) return std::nullopt;
    // On a tie green wins over red, and red over yellow. The minimum above has already ruled out a
    // win with zero votes.
    if (most == green) return Presence::available;
    if (most == red) return Presence::busy;
    return Presence::away;
}

std::string TeamsLocalService::accessibilityDump(Accessibility& ax, const std::vector<Application>& applications,
                                                 const std::optional<std::string>& badge, Date now) {
    const auto formatter = text::DateFormatter::withPattern("yyyy-MM-dd HH:mm:ss '+0000'", text::posixLocale, "UTC");
    std::vector<std::string> lines { diagnosticsTitle + formatter.string(now), "" };
    for (const auto& app : applications) {
        lines.push_back("PROCESS " + (app.localizedName.empty() ? std::string("?") : app.localizedName) + " ["
                        + app.bundleIdentifier.value_or("?") + "] pid " + std::to_string(app.processIdentifier));
        const auto elements = menuBarExtraElements(ax, app.processIdentifier);
        if (elements.empty()) lines.push_back("  (no extras menu bar items)");
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // An element whose attribute names cannot be read still gets its line, with an empty
            // list after it.
            const auto names = ax.attributeNames(elements[i]).value_or(std::vector<std::string> {});
            std::string joined;
            for (const auto& name : names) joined += (joined.empty() ? "" : ",") + name;
            lines.push_back("  item " + std::to_string(i) + ": attributes " + joined);
            for (const auto& name : names) {
                const auto value = ax.attributeValue(elements[i], name);
                // Only attributes with non-empty text get a value line; the names of the others
                // still appear in the joined list above.
                if (value.text() && !value.text()->empty()) lines.push_back("    " + name + " = \"" + *value.text() + "\"");
            }
        }
        lines.push_back("");
    }
    lines.push_back("DOCK badge read: " + badge.value_or("nil"));
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

std::filesystem::path TeamsLocalService::diagnosticsPath() { return Paths::applicationSupport() / diagnosticsFolder / diagnosticsFileName; }

void TeamsLocalService::writeAccessibilityDump(Accessibility& ax, const std::vector<Application>& applications,
                                               const std::optional<std::string>& badge, Date now) {
    const std::string dump = accessibilityDump(ax, applications, badge, now);
    // The folder is created first because the file is written into it. Mode 0600 lets only the
    // owner read or write the dump, which can hold text from the menu bar items. Both results are
    // dropped, so a failed write does not disturb the reading.
    const auto path = diagnosticsPath();
    (void)Paths::ensurePrivateDirectory(path.parent_path());
    (void)files::writeAtomically(path, dump, 0600);
}

}
