#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Foundation/Published.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Task.hpp"
#include "Platform/Bitmap.hpp"
#include "Platform/ScreenCapture.hpp"

namespace tarnwick {

// One place that shows the mirror (a call card's video pane): it takes frames when ready, keeps the last
// one it took and can be cleared. Frames arrive on the mirror's output queue; the view reads on the main
// thread.
class CallMirrorDisplayLayer {
public:
    bool isReadyForMoreMediaData() const { return m_ready; }
    void setReadyForMoreMediaData(bool ready) { m_ready = ready; }
    void enqueue(const platform::Bitmap& frame);
    // Removes the displayed picture.
    void flush();
    platform::Bitmap displayed() const;
    int framesTaken() const;

private:
    mutable std::mutex m_lock;
    platform::Bitmap m_frame;
    int m_taken { 0 };
    std::atomic<bool> m_ready { true };
};

// The live picture of the call application's call window: finds the window, streams it and feeds every
// complete frame to the registered layers; `hasFrames` turns true once a frame of the current stream reached
// one. While wanted, a missing or lost stream is looked for again every 2 s.
class CallWindowMirrorService : public ObservableObject {
public:
    static constexpr double retryInterval = 2.0;

    struct Configuration {
        platform::ScreenCapture* screenCapture { nullptr };
        std::function<bool()> captureAllowed;
    };
    static Configuration defaultConfiguration();

    CallWindowMirrorService();
    explicit CallWindowMirrorService(Configuration configuration);
    ~CallWindowMirrorService();
    CallWindowMirrorService(const CallWindowMirrorService&) = delete;
    CallWindowMirrorService& operator=(const CallWindowMirrorService&) = delete;

    Published<bool> hasFrames { this, false };
    // Advances on the main thread as frames reach the layers, at most once a main-loop turn.
    Published<std::uint64_t> frameSerial { this, 0 };

    std::shared_ptr<CallMirrorDisplayLayer> makeDisplayLayer();
    void removeDisplayLayer(const std::shared_ptr<CallMirrorDisplayLayer>& layer);
    void start();
    void stop();

    // The window to mirror among the shareable ones, and the stream's size for it.
    static std::optional<platform::ShareableWindow> chooseCallWindow(const std::vector<platform::ShareableWindow>& windows);
    static platform::WindowStreamConfiguration streamConfiguration(const Rect& windowFrame);

    bool isSearching() const { return !m_findTask.isEmpty(); }
    bool hasStream() const { return m_stream != nullptr; }
    bool drainOutput(double seconds = 10.0) { return m_shared->outputQueue.drain(seconds); }

private:
    struct Shared {
        SerialQueue outputQueue { "tarnwick.call.mirror" };
        std::mutex layersLock;
        std::vector<std::shared_ptr<CallMirrorDisplayLayer>> layers;
        bool enqueuedFirstFrame { false };    // output queue
        std::uint64_t outputGeneration { 0 }; // output queue
        std::atomic<bool> refreshPending { false };
    };

    static Task<> findLoop(CallWindowMirrorService* service, std::weak_ptr<int> alive, std::uint64_t generation);
    Task<> attachStream(std::uint64_t generation);
    void streamStopped(const std::shared_ptr<platform::WindowStream>& stream);
    void markFirstFrame(std::uint64_t generation);
    void flushLayers();
    std::vector<std::shared_ptr<CallMirrorDisplayLayer>> layersCopy();

    Configuration m_configuration;
    std::shared_ptr<Shared> m_shared { std::make_shared<Shared>() };
    std::shared_ptr<platform::WindowStream> m_stream;
    Task<> m_findTask;
    std::uint64_t m_generation { 0 };
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

}
