/*
 * Serves scripted content, filters, pictures and window streams, and records what was asked. The
 * delayed calls pick their answer before they wait, so a test may change the script meanwhile
 * without affecting a request in flight. Streams are shared between the caller and `m_streams`,
 * through which a test drives them.
 */
#include "Platform/Sim/SimScreenCapture.hpp"

namespace tarnwick::platform::sim {

Task<Result<ShareableContent>> SimScreenCapture::shareableContent(bool, bool) {
    ++m_contentRequests;
    // Copied before the wait; a `setContent` during the delay applies to the next request.
    const std::optional<ShareableContent> content = m_content;
    if (contentDelay > 0) {
        const bool slept = co_await sleep(contentDelay);
        (void)slept;
    }
    if (!content) co_return Result<ShareableContent>(Error(screenCaptureErrorDomain, 1, "The screen's content is not available."));
    co_return Result<ShareableContent>(*content);
}

Result<ContentFilter> SimScreenCapture::makeFilter(const ShareableDisplay& display, std::vector<ShareableApplication> excluding) {
    if (m_filtersFail) return Error(screenCaptureErrorDomain, 1, "This screen cannot leave the application's windows out.");
    ++m_filtersMade;
    return ContentFilter { display, std::move(excluding) };
}

Task<Result<Bitmap>> SimScreenCapture::captureImage(ContentFilter filter, CaptureConfiguration configuration) {
    m_requested.push_back(configuration);
    m_requestedFilters.push_back(filter);
    std::optional<Result<Bitmap>> answer;
    // Taken when asked, not when answered, so overlapping captures get queued answers in request
    // order. The `m_every` picture is copied and serves any number of captures.
    if (!m_captures.empty()) {
        answer.emplace(std::move(m_captures.front()));
        m_captures.pop_front();
    } else if (m_every) {
        answer.emplace(*m_every);
    }
    if (captureDelay > 0) {
        const bool slept = co_await sleep(captureDelay);
        (void)slept;
    }
    if (!answer) co_return Result<Bitmap>(Error(screenCaptureErrorDomain, 1, "The screen could not be captured."));
    co_return std::move(*answer);
}

Result<std::shared_ptr<WindowStream>> SimScreenCapture::makeWindowStream(const ShareableWindow& window,
                                                                         WindowStreamConfiguration configuration,
                                                                         SerialQueue& outputQueue) {
    if (m_streamsFail) return Error(screenCaptureErrorDomain, 11, "The stream could not be made.");
    auto stream = std::make_shared<Stream>(window, configuration, outputQueue);
    // Copied once: changing `streamStartDelay` later affects only new streams, while the stream's
    // own `startDelay` can still be set before it starts.
    stream->startDelay = streamStartDelay;
    m_streams.push_back(stream);
    return std::shared_ptr<WindowStream>(stream);
}

Task<Result<void>> SimScreenCapture::Stream::startCapture() {
    // Delay and failure are both read before the wait. `running` turns true only after it, so
    // frames delivered during a slow first start are dropped.
    const double delay = startDelay;
    const bool fails = startFails;
    if (delay > 0) {
        const bool slept = co_await sleep(delay);
        (void)slept;
    }
    if (fails) co_return Result<void>(Error(screenCaptureErrorDomain, 12, "The stream did not start."));
    running = true;
    co_return Result<void>();
}

Task<Result<void>> SimScreenCapture::Stream::stopCapture() {
    running = false;
    ++stops;
    co_return Result<void>();
}

void SimScreenCapture::Stream::deliver(WindowStreamFrame frame) {
    // Checked when the frame is handed over, not when the queue runs it: a frame queued just
    // before a stop still reaches the handler copied here.
    if (!running) return;
    auto handler = onFrame;
    m_queue.async([handler, frame = std::move(frame)] {
        if (handler) handler(frame);
    });
}

// Leaves `stops` alone, so a test can tell this from a requested stop. The handler runs inside
// this call and already sees `running` as false.
void SimScreenCapture::Stream::endBySystem() {
    running = false;
    if (auto handler = onStop) handler();
}

}

namespace tarnwick::platform::sim {

Task<Result<Bitmap>> SimScreenCapture::captureWindow(std::uint32_t windowID, int width, int height) {
    // The size is only recorded; the scripted picture comes back at its own size.
    m_windowCaptures.push_back({ windowID, width, height });
    std::optional<Bitmap> image;
    if (const auto it = m_windowImages.find(windowID); it != m_windowImages.end()) image = it->second;
    if (captureDelay > 0) {
        const bool slept = co_await sleep(captureDelay);
        (void)slept;
    }
    if (!image) co_return Result<Bitmap>(Error(screenCaptureErrorDomain, 3, "The window has no picture."));
    co_return *image;
}

}
