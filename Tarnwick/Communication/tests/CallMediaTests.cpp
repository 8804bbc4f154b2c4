#include <gtest/gtest.h>

#include "Tarnwick/Communication/CallWindowMirrorService.hpp"
#include "Tarnwick/Communication/CameraPreviewService.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

using platform::CameraAuthorizationStatus;
using platform::CameraSetupFailure;

class CameraPreviewFixture : public platform::test::SimFixture {
protected:
    CameraPreviewService::Configuration configuration() {
        return { &sim.camera, &sim.permissions, [this](std::function<bool()>) { ++yields; } };
    }
    // Lets the camera queue run what was asked and the main loop take its answers.
    void settleCamera() {
        for (int i = 0; i < 3; ++i) {
            loop.runUntilIdle();
            camera.drainQueue();
        }
        loop.runUntilIdle();
    }
    int yields { 0 };
    CameraPreviewService camera { configuration() };
    const platform::Bitmap frame = platform::Bitmap::filled(4, 3, platform::Color { 0.2, 0.5, 0.8, 1 });
};

TEST_F(CameraPreviewFixture, ASilentCameraIsReportedAfterThreeSecondsAndALateFrameClearsIt) {
    sim.permissions.setCamera(CameraAuthorizationStatus::authorized);
    sim.camera.setDevice(true);
    camera.start();
    settleCamera();
    EXPECT_TRUE(sim.camera.anyRunning());
    EXPECT_FALSE(camera.isRunning.get());
    loop.advance(2.9);
    EXPECT_EQ(camera.failure.get(), std::nullopt);
    loop.advance(0.2);
    EXPECT_EQ(camera.failure.get(), std::string(CameraPreviewService::noVideoText));
    loop.advance(1.9);
    ASSERT_TRUE(sim.camera.deliverFrame(frame));
    settleCamera();
    EXPECT_TRUE(camera.isRunning.get());
    EXPECT_EQ(camera.failure.get(), std::nullopt);
    EXPECT_EQ(camera.latestFrame(), frame);

    // A second start configures nothing again; only the latest watchdog may report.
    camera.stop();
    settleCamera();
    EXPECT_FALSE(sim.camera.anyRunning());
    EXPECT_TRUE(camera.latestFrame().isNull());
    camera.start();
    settleCamera();
    loop.advance(1.5);
    camera.start();
    settleCamera();
    loop.advance(2.0);
    EXPECT_EQ(camera.failure.get(), std::nullopt) << "the first start's check was disarmed";
    loop.advance(1.1);
    EXPECT_EQ(camera.failure.get(), std::string(CameraPreviewService::noVideoText));
    EXPECT_EQ(sim.camera.configurations(), 1);
}

TEST_F(CameraPreviewFixture, StopRightAfterStartLeavesNothingRunningAndNothingReported) {
    sim.permissions.setCamera(CameraAuthorizationStatus::authorized);
    sim.camera.setDevice(true);
    camera.start();
    camera.stop();
    settleCamera();
    EXPECT_FALSE(sim.camera.anyRunning());
    loop.advance(5);
    EXPECT_EQ(camera.failure.get(), std::nullopt);
    EXPECT_FALSE(camera.isRunning.get());

    // An undecided permission steps the island aside and asks; a grant after stop starts nothing.
    sim.permissions.setCamera(CameraAuthorizationStatus::notDetermined);
    sim.permissions.answerCameraPrompt(true);
    CameraPreviewService asking(configuration());
    asking.start();
    asking.stop();
    settleCamera();
    asking.drainQueue();
    loop.runUntilIdle();
    EXPECT_EQ(yields, 1);
    EXPECT_EQ(sim.permissions.cameraPrompts(), 1);
    EXPECT_EQ(sim.camera.starts(), 1) << "only the first service's start reached the camera";
}

TEST_F(CameraPreviewFixture, EachSetupFailureHasItsText) {
    struct Case {
        bool device;
        std::optional<CameraSetupFailure> failure;
        const char* text;
    };
    const std::vector<Case> cases {
        { false, std::nullopt, CameraPreviewService::noDeviceText },
        { true, CameraSetupFailure::cannotOpen, CameraPreviewService::cannotOpenText },
        { true, CameraSetupFailure::inUse, CameraPreviewService::inUseText },
        { true, CameraSetupFailure::unknown, CameraPreviewService::cannotStartText },
    };
    sim.permissions.setCamera(CameraAuthorizationStatus::authorized);
    for (const auto& c : cases) {
        sim.camera.setDevice(c.device, c.failure);
        CameraPreviewService service(configuration());
        service.start();
        for (int i = 0; i < 3; ++i) {
            loop.runUntilIdle();
            service.drainQueue();
        }
        loop.runUntilIdle();
        EXPECT_EQ(service.failure.get(), std::string(c.text));
        EXPECT_FALSE(service.isRunning.get());
    }
    // Without any video device this desktop answers restricted: nothing starts and the card can say so.
    sim.permissions.setCamera(CameraAuthorizationStatus::restricted);
    CameraPreviewService none(configuration());
    none.start();
    EXPECT_EQ(none.failure.get(), std::string(CameraPreviewService::noDeviceText));
    none.stop();
    EXPECT_EQ(none.failure.get(), std::nullopt);
    sim.permissions.setCamera(CameraAuthorizationStatus::authorized);

    // A later start tries the configuration again.
    sim.camera.setDevice(true);
    CameraPreviewService retried(configuration());
    sim.camera.setDevice(false);
    retried.start();
    for (int i = 0; i < 3; ++i) {
        loop.runUntilIdle();
        retried.drainQueue();
    }
    sim.camera.setDevice(true);
    retried.start();
    for (int i = 0; i < 3; ++i) {
        loop.runUntilIdle();
        retried.drainQueue();
    }
    loop.runUntilIdle();
    EXPECT_EQ(retried.failure.get(), std::nullopt);
    EXPECT_TRUE(sim.camera.anyRunning());
    retried.stop();
    retried.drainQueue();
}

platform::ShareableWindow callAppWindow(std::int64_t id, std::string title, Rect frame, std::string bundle = "com.apple.FaceTime") {
    return { std::uint32_t(id), 77, platform::ShareableApplication { 77, std::move(bundle) }, std::move(title), frame, true };
}

TEST(CallWindowMirror, TheCallWindowAndTheStreamSizeFollowTheirRules) {
    using Mirror = CallWindowMirrorService;
    const auto main = callAppWindow(1, "FaceTime", Rect(0, 0, 1200, 800));
    const auto call = callAppWindow(2, " Ada Lovelace ", Rect(0, 0, 400, 300));
    EXPECT_EQ(Mirror::chooseCallWindow({ main, call })->windowID, 2) << "a titled call window wins over a larger one";
    const auto untitled = callAppWindow(3, " \t", Rect(0, 0, 900, 700));
    EXPECT_EQ(Mirror::chooseCallWindow({ untitled, main })->windowID, 1) << "otherwise the largest";
    const auto narrow = callAppWindow(4, "Ada", Rect(0, 0, 260, 400));
    const auto other = callAppWindow(5, "Ada", Rect(0, 0, 800, 600), "org.example.viewer");
    auto hidden = call;
    hidden.isOnScreen = false;
    EXPECT_FALSE(Mirror::chooseCallWindow({ narrow, other, hidden }));

    struct Case {
        Size window;
        int width, height;
    };
    for (const auto& c : std::vector<Case> { { { 1000, 600 }, 720, 432 }, { { 300, 500 }, 320, 533 }, { { 1000, 200 }, 720, 180 } }) {
        const auto config = Mirror::streamConfiguration(Rect({ 0, 0 }, c.window));
        EXPECT_EQ(config.width, c.width) << c.window.width;
        EXPECT_EQ(config.height, c.height) << c.window.width;
        EXPECT_DOUBLE_EQ(config.minimumFrameInterval, 1.0 / 30);
        EXPECT_EQ(config.queueDepth, 3);
        EXPECT_FALSE(config.showsCursor);
    }
}

class CallWindowMirrorFixture : public platform::test::SimFixture {
protected:
    CallWindowMirrorFixture() {
        sim.permissions.setScreenCapture(true);
        platform::ShareableContent content;
        content.windows = { callAppWindow(9, "Ada Lovelace", Rect(100, 100, 640, 480)) };
        sim.screenCapture.setContent(content);
    }
    void settleMirror() {
        for (int i = 0; i < 3; ++i) {
            loop.runUntilIdle();
            mirror.drainOutput();
        }
        loop.runUntilIdle();
    }
    platform::WindowStreamFrame frameWith(std::optional<platform::WindowStreamFrame::Status> status) {
        return { platform::Bitmap::filled(8, 6, platform::Color { 1, 0, 0, 1 }), status };
    }
    CallWindowMirrorService mirror { { &sim.screenCapture, [this] { return sim.permissions.preflightScreenCaptureAccess(); } } };
};

TEST_F(CallWindowMirrorFixture, LayersTakeCompleteFramesOnlyAndALostStreamIsFoundAgain) {
    const auto first = mirror.makeDisplayLayer();
    const auto second = mirror.makeDisplayLayer();
    mirror.start();
    settleMirror();
    ASSERT_EQ(sim.screenCapture.streams().size(), 1u);
    auto stream = sim.screenCapture.streams()[0];
    EXPECT_EQ(stream->configuration.width, 640);
    EXPECT_EQ(stream->configuration.height, 480);
    ASSERT_TRUE(mirror.hasStream());

    for (auto status : { platform::WindowStreamFrame::Status::idle, platform::WindowStreamFrame::Status::blank })
        stream->deliver(frameWith(status));
    stream->deliver(frameWith(std::nullopt));
    settleMirror();
    EXPECT_FALSE(mirror.hasFrames.get());
    EXPECT_EQ(first->framesTaken(), 0);

    second->setReadyForMoreMediaData(false);
    stream->deliver(frameWith(platform::WindowStreamFrame::Status::complete));
    settleMirror();
    EXPECT_TRUE(mirror.hasFrames.get());
    EXPECT_EQ(first->framesTaken(), 1);
    EXPECT_EQ(second->framesTaken(), 0) << "a layer that is not ready misses the frame";
    mirror.removeDisplayLayer(second);
    stream->deliver(frameWith(platform::WindowStreamFrame::Status::complete));
    settleMirror();
    EXPECT_EQ(first->framesTaken(), 2);

    // The system ends the stream: the layers are cleared, and the window is picked up again.
    stream->endBySystem();
    settleMirror();
    EXPECT_FALSE(mirror.hasFrames.get());
    EXPECT_TRUE(first->displayed().isNull());
    loop.advance(CallWindowMirrorService::retryInterval);
    settleMirror();
    ASSERT_EQ(sim.screenCapture.streams().size(), 2u);
    EXPECT_TRUE(mirror.hasStream());
    mirror.stop();
    settleMirror();
    EXPECT_FALSE(mirror.isSearching());
    EXPECT_EQ(sim.screenCapture.streams()[1]->stops, 1);
}

TEST_F(CallWindowMirrorFixture, StopWhileAStreamAttachesDropsTheNewStream) {
    const auto layer = mirror.makeDisplayLayer();
    sim.screenCapture.streamStartDelay = 0.5;
    mirror.start();
    loop.runUntilIdle();
    ASSERT_EQ(sim.screenCapture.streams().size(), 1u);
    mirror.stop();
    loop.advance(0.6);
    settleMirror();
    EXPECT_FALSE(mirror.hasStream());
    EXPECT_EQ(sim.screenCapture.streams()[0]->stops, 1) << "the late stream is stopped and dropped";
    sim.screenCapture.streams()[0]->deliver(frameWith(platform::WindowStreamFrame::Status::complete));
    settleMirror();
    EXPECT_FALSE(mirror.hasFrames.get());
    EXPECT_EQ(layer->framesTaken(), 0);

    // Without screen-recording access nothing starts; with no call window nothing streams.
    sim.permissions.setScreenCapture(false);
    mirror.start();
    EXPECT_FALSE(mirror.isSearching());
    sim.permissions.setScreenCapture(true);
    sim.screenCapture.setContent(platform::ShareableContent {});
    mirror.start();
    settleMirror();
    loop.advance(CallWindowMirrorService::retryInterval * 2);
    settleMirror();
    EXPECT_TRUE(mirror.isSearching());
    EXPECT_EQ(sim.screenCapture.streams().size(), 1u);
    mirror.stop();
}

}
}
