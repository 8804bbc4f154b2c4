#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/Task.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/ScreenCapture.hpp"

namespace tarnwick {

class UserDefaults;

// Screen recording, which sampling needs. Main thread.
class AdaptiveOpacityPermission : public ObservableObject {
public:
    static AdaptiveOpacityPermission& shared();
    Published<bool> isAllowed { this, false };
    // Reads the preflight check into `isAllowed` when it differs; answers it.
    bool refresh();
    // Asks for the permission (stepping the island aside for the system's prompt) and, still refused, opens
    // the screen-recording pane of the settings.
    void request();
};

// True only for a stored Boolean true under "tarnwick.adaptiveOpacityEnabled.v1".
bool storedAdaptiveOpacityEnabled(const UserDefaults& defaults);

namespace AdaptiveOpacityPolicy {
// What to capture in a display's own points (origin top left), and each surface within it.
struct CaptureRegion {
    Rect sourceRect;
    std::vector<Rect> surfaceRects;
    // The surfaces as whole-pixel rectangles inside a captured image of that size.
    std::vector<Rect> pixelRects(double imageWidth, double imageHeight) const;
    bool operator==(const CaptureRegion&) const = default;
};
std::optional<CaptureRegion> captureRegion(const std::vector<Rect>& surfaces, const Rect& screenFrame);
// The picture's pixel size: 128 × 96 at most for the island alone, 256 × 192 with companions.
Size captureSize(const Rect& sourceRect, bool hasCompanions);
}

// How busy a picture of the background is, 0 (calm) to 1. Pure; runs off the main thread.
struct AdaptiveOpacityAnalysis {
    // The busiest surface decides; none when no surface could be measured.
    static std::optional<double> analyze(const platform::Bitmap& image, const std::vector<Rect>& surfaceRects, bool isDark);
    static std::optional<double> analyzeSurface(const platform::Bitmap& crop, bool isDark);
    // R, G, B, A bytes of width × height pixels, rows packed.
    static std::optional<double> analyzePixels(const std::uint8_t* rgba, std::size_t length, int width, int height, bool isDark);
    // `rect` of `image` resampled into width × height premultiplied RGBA bytes (an area average); empty
    // when the rectangle lies outside the image.
    static std::vector<std::uint8_t> resampled(const platform::Bitmap& image, const Rect& rect, int width, int height);
};

// Rises fast and falls slowly, with a dead band and a hold, from the scores to the opacity to draw.
struct AdaptiveOpacityResponse {
    double progress { 0 };
    std::optional<double> demand;
    std::optional<double> lastUpdate;
    double holdUntil { 0 };

    double update(double baseline, double score, double now);
    bool operator==(const AdaptiveOpacityResponse&) const = default;
};

// Samples what lies under an island (and the docks that share its background) about every 0.8 s while it
// has a target, and publishes the opacity its background needs at least.
class AdaptiveIslandOpacity : public ObservableObject {
public:
    enum class Availability { inactive, needsPermission, sampling, unavailable };

    struct Target {
        std::uint32_t displayID { 0 };
        Rect islandFrame;
        Rect screenFrame;
        double baseline { 0 };
        std::optional<bool> isDark;
        std::vector<Rect> companionFrames;
        bool operator==(const Target&) const = default;
    };

    AdaptiveIslandOpacity();
    ~AdaptiveIslandOpacity() override;
    AdaptiveIslandOpacity(const AdaptiveIslandOpacity&) = delete;
    AdaptiveIslandOpacity& operator=(const AdaptiveIslandOpacity&) = delete;

    Published<double> progress { this, 0 };
    Published<Availability> availability { this, Availability::inactive };

    // None stops sampling; a target starts the loop unless it runs. Main thread only.
    void updateTarget(std::optional<Target> target);
    void stop();

    const std::optional<Target>& target() const { return m_target; }
    int stopCount() const { return m_stops; }
    bool isSampling() const { return !m_samplingTask.isEmpty(); }
    // A sample (its capture or its analysis) has started and not yet come back to the main thread.
    bool isSampleInFlight() const { return *m_samplesInFlight > 0; }
    int failures() const { return m_failures; }
    const AdaptiveOpacityResponse& response() const { return m_response; }

    // The scoring, run on a background thread; tests put one in that they can hold.
    using Analyzer = std::function<std::optional<double>(const platform::Bitmap&, const std::vector<Rect>&, bool)>;
    Analyzer analyzer { &AdaptiveOpacityAnalysis::analyze };

private:
    struct CachedFilter {
        std::uint32_t displayID { 0 };
        Rect screenFrame;
        platform::ContentFilter filter;
        double expiresAt { 0 };
    };
    using Alive = std::weak_ptr<const int>;

    static Task<> run(AdaptiveIslandOpacity* self, Alive alive);
    Task<double> sample(Alive alive);
    Task<std::optional<platform::ContentFilter>> contentFilter(Target target, double now, Alive alive);
    void halt();
    void recordFailure();
    void resetPublished(Availability to);

    std::optional<Target> m_target;
    Task<> m_samplingTask;
    AdaptiveOpacityResponse m_response;
    int m_failures { 0 };
    std::optional<CachedFilter> m_cachedFilter;
    std::shared_ptr<const int> m_alive { std::make_shared<const int>(0) };
    int m_stops { 0 };
    std::shared_ptr<int> m_samplesInFlight { std::make_shared<int>(0) };
};

}
