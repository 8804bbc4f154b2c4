#include "Tarnwick/Communication/CallWindowMirrorService.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/RunLoop.hpp"
#include "Foundation/Text.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"

namespace tarnwick {

void CallMirrorDisplayLayer::enqueue(const platform::Bitmap& frame) {
    std::lock_guard lock(m_lock);
    m_frame = frame;
    ++m_taken;
}

void CallMirrorDisplayLayer::flush() {
    std::lock_guard lock(m_lock);
    m_frame = {};
}

platform::Bitmap CallMirrorDisplayLayer::displayed() const {
    std::lock_guard lock(m_lock);
    return m_frame;
}

int CallMirrorDisplayLayer::framesTaken() const {
    std::lock_guard lock(m_lock);
    return m_taken;
}

CallWindowMirrorService::Configuration CallWindowMirrorService::defaultConfiguration() {
    Configuration c;
    if (!platform::Services::isInstalled()) return c;
    auto& s = platform::Services::current();
    c.screenCapture = s.screenCapture.get();
    auto permissions = s.permissions;
    c.captureAllowed = [permissions] { return permissions && permissions->preflightScreenCaptureAccess(); };
    return c;
}

CallWindowMirrorService::CallWindowMirrorService() : CallWindowMirrorService(defaultConfiguration()) {}

CallWindowMirrorService::CallWindowMirrorService(Configuration configuration) : m_configuration(std::move(configuration)) {}

CallWindowMirrorService::~CallWindowMirrorService() {
    m_findTask.cancel();
    if (auto stream = m_stream) {
        m_stream.reset();
        stream->onFrame = nullptr;
        stream->onStop = nullptr;
        auto stopping = [](std::shared_ptr<platform::WindowStream> s) -> Task<> {
            auto waiting = s->stopCapture();
            (void)co_await waiting;
        };
        stopping(stream);
    }
}

std::shared_ptr<CallMirrorDisplayLayer> CallWindowMirrorService::makeDisplayLayer() {
    auto layer = std::make_shared<CallMirrorDisplayLayer>();
    std::lock_guard lock(m_shared->layersLock);
    m_shared->layers.push_back(layer);
    return layer;
}

void CallWindowMirrorService::removeDisplayLayer(const std::shared_ptr<CallMirrorDisplayLayer>& layer) {
    {
        std::lock_guard lock(m_shared->layersLock);
        auto& layers = m_shared->layers;
        layers.erase(std::remove(layers.begin(), layers.end(), layer), layers.end());
    }
    if (layer) layer->flush();
}

std::vector<std::shared_ptr<CallMirrorDisplayLayer>> CallWindowMirrorService::layersCopy() {
    std::lock_guard lock(m_shared->layersLock);
    return m_shared->layers;
}

void CallWindowMirrorService::flushLayers() {
    for (const auto& layer : layersCopy()) layer->flush();
}

std::optional<platform::ShareableWindow> CallWindowMirrorService::chooseCallWindow(
    const std::vector<platform::ShareableWindow>& windows) {
    std::vector<platform::ShareableWindow> candidates;
    for (const auto& w : windows)
        if (w.owningApplication && w.owningApplication->bundleIdentifier == "com.apple.FaceTime" && w.isOnScreen
            && w.frame.width() > 260 && w.frame.height() > 180)
            candidates.push_back(w);
    if (candidates.empty()) return std::nullopt;
    for (const auto& w : candidates) {
        const std::string title = text::trimmingWhitespace(w.title);
        if (!title.empty() && text::lowercased(title) != "facetime") return w;
    }
    const platform::ShareableWindow* best = &candidates.front();
    for (const auto& w : candidates)
        if (w.frame.width() * w.frame.height() > best->frame.width() * best->frame.height()) best = &w;
    return *best;
}

platform::WindowStreamConfiguration CallWindowMirrorService::streamConfiguration(const Rect& frame) {
    platform::WindowStreamConfiguration c;
    c.width = std::clamp(int(std::trunc(frame.width())), 320, 720);
    c.height = std::max(180, int(std::trunc(double(c.width) * (frame.height() / std::max(frame.width(), 1.0)))));
    c.minimumFrameInterval = 1.0 / 30.0;
    c.pixelFormat = platform::WindowStreamConfiguration::PixelFormat::bgra32;
    c.showsCursor = false;
    c.queueDepth = 3;
    return c;
}

void CallWindowMirrorService::start() {
    if (!m_findTask.isEmpty()) return;
    if (!m_configuration.captureAllowed || !m_configuration.captureAllowed() || !m_configuration.screenCapture) return;
    const std::uint64_t generation = ++m_generation;
    m_findTask = findLoop(this, m_alive, generation);
}

Task<> CallWindowMirrorService::findLoop(CallWindowMirrorService* service, std::weak_ptr<int> alive, std::uint64_t generation) {
    for (;;) {
        if (currentTaskIsCancelled() || !alive.lock() || service->m_generation != generation) co_return;
        if (!service->m_stream) {
            auto attaching = service->attachStream(generation);
            co_await attaching;
            if (!alive.lock()) co_return;
        }
        const bool slept = co_await sleep(retryInterval);
        if (!slept) co_return;
    }
}

Task<> CallWindowMirrorService::attachStream(std::uint64_t generation) {
    auto* capture = m_configuration.screenCapture;
    std::weak_ptr<int> alive = m_alive;
    auto asking = capture->shareableContent(true, true);
    const auto content = co_await asking;
    if (!alive.lock() || !content) co_return;
    const auto window = chooseCallWindow(content.value().windows);
    if (!window || m_generation != generation || m_stream) co_return;
    auto made = capture->makeWindowStream(*window, streamConfiguration(window->frame), m_shared->outputQueue);
    if (!made) co_return;
    std::shared_ptr<platform::WindowStream> stream = made.value();
    std::weak_ptr<Shared> weakShared = m_shared;
    std::weak_ptr<platform::WindowStream> weakStream = stream;
    stream->onFrame = [this, alive, weakShared](const platform::WindowStreamFrame& frame) {
        auto shared = weakShared.lock();
        if (!shared || frame.image.isNull()) return;
        if (frame.status != platform::WindowStreamFrame::Status::complete) return;
        std::vector<std::shared_ptr<CallMirrorDisplayLayer>> layers;
        {
            std::lock_guard lock(shared->layersLock);
            layers = shared->layers;
        }
        bool taken = false;
        for (const auto& layer : layers)
            if (layer->isReadyForMoreMediaData()) {
                layer->enqueue(frame.image);
                taken = true;
            }
        if (!taken) return;
        const bool first = !shared->enqueuedFirstFrame;
        shared->enqueuedFirstFrame = true;
        const std::uint64_t frameGeneration = shared->outputGeneration;
        if (!first && shared->refreshPending.exchange(true)) return;
        MainQueue::shared().async([this, alive, weakShared, first, frameGeneration] {
            if (!alive.lock()) return;
            if (auto s = weakShared.lock()) s->refreshPending = false;
            if (first) markFirstFrame(frameGeneration);
            frameSerial.set(frameSerial.get() + 1);
        });
    };
    stream->onStop = [this, alive, weakStream] {
        MainQueue::shared().async([this, alive, weakStream] {
            if (!alive.lock()) return;
            if (auto s = weakStream.lock()) streamStopped(s);
        });
    };
    auto starting = stream->startCapture();
    const auto started = co_await starting;
    if (!alive.lock() || !started) co_return;
    if (m_generation == generation) {
        m_stream = stream;
        auto shared = m_shared;
        shared->outputQueue.async([shared, generation] {
            shared->outputGeneration = generation;
            shared->enqueuedFirstFrame = false;
        });
    } else {
        stream->onFrame = nullptr;
        stream->onStop = nullptr;
        auto stopping = stream->stopCapture();
        (void)co_await stopping;
    }
}

void CallWindowMirrorService::streamStopped(const std::shared_ptr<platform::WindowStream>& stream) {
    if (stream != m_stream) return;
    m_stream.reset();
    flushLayers();
    if (hasFrames.get()) hasFrames.set(false);
    auto shared = m_shared;
    shared->outputQueue.async([shared] { shared->enqueuedFirstFrame = false; });
}

void CallWindowMirrorService::markFirstFrame(std::uint64_t generation) {
    if (m_stream && m_generation == generation && !hasFrames.get()) hasFrames.set(true);
}

void CallWindowMirrorService::stop() {
    const std::uint64_t generation = ++m_generation;
    m_findTask.cancel();
    m_findTask = {};
    if (auto stream = m_stream) {
        m_stream.reset();
        auto stopping = [](std::shared_ptr<platform::WindowStream> s) -> Task<> {
            auto waiting = s->stopCapture();
            (void)co_await waiting;
        };
        stopping(stream);
    }
    flushLayers();
    auto shared = m_shared;
    shared->outputQueue.async([shared, generation] {
        shared->enqueuedFirstFrame = false;
        shared->outputGeneration = generation;
    });
    if (hasFrames.get()) hasFrames.set(false);
}

}
