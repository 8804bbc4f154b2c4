#pragma once
#include <deque>
#include <map>
#include <optional>

#include "Platform/ScreenCapture.hpp"

namespace tarnwick::platform::sim {

// Answers what a test scripts: the shareable content (by default none, which is an error), the filters, and
// captures in order (each a picture or an error; with nothing scripted, an error). Answers take `delay`
// seconds of the loop's clock, so a test can change things while one is in flight.
class SimScreenCapture final : public ScreenCapture {
public:
    Task<Result<ShareableContent>> shareableContent(bool excludingDesktopWindows, bool onScreenWindowsOnly) override;
    Result<ContentFilter> makeFilter(const ShareableDisplay& display, std::vector<ShareableApplication> excluding) override;
    Task<Result<Bitmap>> captureImage(ContentFilter filter, CaptureConfiguration configuration) override;
    // A window's scripted picture (an error for one without), after `captureDelay`.
    Task<Result<Bitmap>> captureWindow(std::uint32_t windowID, int width, int height) override;
    Result<std::shared_ptr<WindowStream>> makeWindowStream(const ShareableWindow& window, WindowStreamConfiguration configuration,
                                                           SerialQueue& outputQueue) override;

    // A stream made by makeWindowStream: its start takes `startDelay` seconds of the loop's clock and fails
    // when told; the test hands it frames (on its output queue) and can end it as the system would.
    class Stream final : public WindowStream {
    public:
        Stream(ShareableWindow window, WindowStreamConfiguration configuration, SerialQueue& queue)
            : window(std::move(window)), configuration(configuration), m_queue(queue) {}
        Task<Result<void>> startCapture() override;
        Task<Result<void>> stopCapture() override;
        void deliver(WindowStreamFrame frame);
        void endBySystem();
        const ShareableWindow window;
        const WindowStreamConfiguration configuration;
        double startDelay { 0 };
        bool startFails { false };
        bool running { false };
        int stops { 0 };

    private:
        SerialQueue& m_queue;
    };
    const std::vector<std::shared_ptr<Stream>>& streams() const { return m_streams; }
    void setStreamsFail(bool fail) { m_streamsFail = fail; }
    // Applied to each stream as it is made.
    double streamStartDelay { 0 };

    // Scripting.
    void setWindowCapture(std::uint32_t windowID, std::optional<Bitmap> image) {
        if (image) m_windowImages[windowID] = *image;
        else m_windowImages.erase(windowID);
    }
    struct WindowCapture {
        std::uint32_t windowID { 0 };
        int width { 0 };
        int height { 0 };
        bool operator==(const WindowCapture&) const = default;
    };
    const std::vector<WindowCapture>& windowCaptures() const { return m_windowCaptures; }
    void setContent(std::optional<ShareableContent> content) { m_content = std::move(content); }
    void setFiltersFail(bool fail) { m_filtersFail = fail; }
    void queueCapture(Result<Bitmap> answer) { m_captures.push_back(std::move(answer)); }
    // Answered when the queue is empty.
    void setEveryCapture(std::optional<Bitmap> image) { m_every = std::move(image); }
    double contentDelay { 0 };
    double captureDelay { 0 };

    int contentRequests() const { return m_contentRequests; }
    int filtersMade() const { return m_filtersMade; }
    const std::vector<CaptureConfiguration>& captures() const { return m_requested; }
    const std::vector<ContentFilter>& captureFilters() const { return m_requestedFilters; }

private:
    std::optional<ShareableContent> m_content;
    bool m_filtersFail { false };
    std::deque<Result<Bitmap>> m_captures;
    std::optional<Bitmap> m_every;
    int m_contentRequests { 0 };
    int m_filtersMade { 0 };
    std::vector<CaptureConfiguration> m_requested;
    std::vector<ContentFilter> m_requestedFilters;
    std::map<std::uint32_t, Bitmap> m_windowImages;
    std::vector<WindowCapture> m_windowCaptures;
    std::vector<std::shared_ptr<Stream>> m_streams;
    bool m_streamsFail { false };
};

}
