/*
 * Drives the lock-screen camera through a simulated camera, permissions and clock. A start sets up
 * the session on the camera queue and reports through its completion; each frame then passes the
 * throttle there and goes to the handler on a separate analysis queue. Because both queues run
 * apart from the test, expectations come after draining them, and values shared with the handlers
 * sit behind a lock or an atomic. The preview and the access answer arrive on the main queue
 * instead, so those tests run the loop.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Foundation/Logger.hpp"
#include "Tarnwick/LockScreen/FaceUnlockCamera.hpp"
#include "Tests/Support/Platform/SimFixture.hpp"

namespace tarnwick {
namespace {

using platform::CameraAuthorizationStatus;
using platform::CameraDevice;
using platform::CameraDeviceKind;
using platform::CameraSetupFailure;
using Failure = FaceUnlockCamera::Failure;

class FaceUnlockCameraFixture : public platform::test::SimFixture {
protected:
    // Each test begins with permission granted and a device present; the failure tests take one of
    // these away.
    FaceUnlockCameraFixture() {
        sim.permissions.setCamera(CameraAuthorizationStatus::authorized);
        sim.camera.setDevice(true);
    }
    // The camera and permissions are passed as pointers and the clock is read through this, so a
    // camera made from it depends on the fixture. The last hook just counts its calls and ignores
    // the function it is given.
    FaceUnlockCamera::Configuration configuration() {
        return { &sim.camera, &sim.permissions, [this] { return clock.load(); },
                 [this](std::function<bool()>) { ++yields; } };
    }
    // Starts at `fps` with a handler that records frame times; the start's answer.
    std::optional<Failure> startRecording(double fps = 10) {
        // The outer optional says whether the completion ran, the inner one whether it reported a
        // failure. The completion writes to this local, so the queues must be drained before the
        // function returns.
        std::optional<std::optional<Failure>> answer;
        camera->start(fps, [this](const platform::BgraImage&, double t) {
            std::lock_guard lock(timesLock);
            times.push_back(t);
        }, [&answer](std::optional<Failure> f) { answer = f; });
        settle();
        EXPECT_TRUE(answer.has_value()) << "the completion ran";
        // If the completion did not run, a failure is returned, so that silence cannot pass for a
        // successful start.
        return answer.value_or(Failure::cannotOpen);
    }
    void settle() {
        // Two rounds, because draining one queue can put new work on the other after it was
        // already drained.
        for (int i = 0; i < 2; ++i) {
            EXPECT_TRUE(camera->drainQueue());
            EXPECT_TRUE(camera->drainAnalysisQueue());
        }
    }
    // One frame at time t, carried through both queues.
    void deliver(double t) {
        sim.camera.deliverFrame(frame, t);
        settle();
    }
    std::vector<double> deliveredTimes() {
        // Returns a copy made under the lock, since the handler appends to the list from the
        // analysis queue.
        std::lock_guard lock(timesLock);
        return times;
    }

    // Atomic because the test sets it while the camera's queue may be reading it. It and yields
    // come before camera, whose initialiser uses configuration().
    std::atomic<double> clock { 50.0 };
    int yields { 0 };
    LogCapture logs;
    std::unique_ptr<FaceUnlockCamera> camera = std::make_unique<FaceUnlockCamera>(configuration());
    const platform::BgraImage frame = platform::BgraImage::filled(4, 3, 10, 20, 30);
    std::mutex timesLock;
    std::vector<double> times;
};

TEST_F(FaceUnlockCameraFixture, TheFrameIntervalComesFromTheRateWithAFloorOfOneFramePerSecond) {
    ASSERT_TRUE(camera->drainQueue());
    // Before any start the interval stands for eight frames per second.
    EXPECT_DOUBLE_EQ(camera->frameIntervalOnQueue(), 0.125);
    // The rate is raised to at least 1 before it is inverted: 0.5 would otherwise give two
    // seconds, 0 a division by zero and −3 a negative interval.
    for (const auto& [fps, interval] : std::vector<std::pair<double, double>> { { 0, 1 }, { 0.5, 1 }, { -3, 1 }, { 10, 0.1 }, { 4, 0.25 } }) {
        EXPECT_EQ(startRecording(fps), std::nullopt);
        EXPECT_DOUBLE_EQ(camera->frameIntervalOnQueue(), interval) << fps;
    }
    EXPECT_EQ(sim.camera.configuredSize(), (std::pair<int, int> { 640, 480 }));
    EXPECT_EQ(sim.camera.configurations(), 1) << "configured once";
}

TEST_F(FaceUnlockCameraFixture, TheThrottleAllowsAMicrosecondAndEveryStartLetsItsFirstFrameThrough) {
    ASSERT_EQ(startRecording(10), std::nullopt);
    deliver(1.0);
    deliver(1.0999995);  // inside the allowance
    deliver(1.1899995);  // 0.09 s on: dropped, and the last delivery stays
    // The gap from 1.0999995 is 0.1000005, so this frame passes. Had the dropped frame counted as
    // the last delivery, it would be just 0.01 s away and be lost.
    deliver(1.2);
    EXPECT_EQ(deliveredTimes(), (std::vector<double> { 1.0, 1.0999995, 1.2 }));

    // A new start resets the throttle even for a frame just after the last delivered one.
    ASSERT_EQ(startRecording(10), std::nullopt);
    deliver(1.21);
    EXPECT_EQ(deliveredTimes().back(), 1.21);
    EXPECT_EQ(sim.camera.starts(), 1) << "a start while running does not start the session again";
}

TEST_F(FaceUnlockCameraFixture, AFrameThatArrivesWhileTheHandlerIsBusyIsDroppedAndTheNextIsTaken) {
    std::mutex m;
    std::condition_variable cv;
    bool inHandler = false;
    bool release = false;
    std::vector<double> seen;
    camera->start(10, [&](const platform::BgraImage&, double t) {
        std::unique_lock lock(m);
        seen.push_back(t);
        inHandler = true;
        cv.notify_all();
        // Keeps the handler busy until the test releases it. The second condition lets any later
        // frame through at once, so an unexpected one is recorded in seen and does not block the
        // queue.
        cv.wait(lock, [&] { return release || seen.size() > 1; });
    }, {});
    ASSERT_TRUE(camera->drainQueue());
    sim.camera.deliverFrame(frame, 0);
    {
        std::unique_lock lock(m);
        // The next frame must not be sent before the handler is really inside, or it would not
        // meet a busy one. The limit turns a hang into a failure.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return inHandler; }));
    }
    // Half a second is well past the 0.1 s interval, so the throttle cannot be the reason this
    // frame is dropped.
    sim.camera.deliverFrame(frame, 0.5);
    // Just the camera queue is drained here; the analysis queue is held by the waiting handler and
    // could not finish.
    ASSERT_TRUE(camera->drainQueue()) << "the busy frame was looked at and dropped";
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // The handler has to return before 0.6 is sent, otherwise that frame would be dropped as well.
    ASSERT_TRUE(camera->drainAnalysisQueue());
    deliver(0.6);
    std::lock_guard lock(m);
    EXPECT_EQ(seen, (std::vector<double> { 0, 0.6 }));
}

TEST_F(FaceUnlockCameraFixture, TheFirstFrameIsLoggedOncePerStartAndAStopBeforeAnyFrameLogsNothing) {
    // Counts the messages that contain the text, adding one per message however often it occurs in
    // it.
    const auto count = [this](std::string_view text) {
        int n = 0;
        for (const auto& m : logs.messages()) n += m.find(text) != std::string::npos;
        return n;
    };
    clock = 50.0;
    camera->start(10, [](const platform::BgraImage&, double) {}, {});
    clock = 50.25;  // the queue may read the clock before or after this; the log says which
    ASSERT_TRUE(camera->drainQueue());
    EXPECT_TRUE(logs.contains("camera configured: Sim Camera"));
    EXPECT_EQ(count("camera session ready in "), 1);
    clock = 50.5;
    deliver(0);
    deliver(0.2);
    // Measured from the call to start at 50.0 to the first frame at 50.5, not from the moment the
    // session was ready. The second frame adds no line.
    EXPECT_EQ(count("camera first frame delivered in 500.0 ms"), 1);
    EXPECT_EQ(count("camera first frame delivered"), 1);

    camera->stop();
    settle();
    EXPECT_FALSE(sim.camera.anyRunning());
    // After the stop no session is running, so the simulated camera refuses the frame.
    EXPECT_FALSE(sim.camera.deliverFrame(frame, 0.4));
    ASSERT_EQ(startRecording(10), std::nullopt);
    EXPECT_EQ(count("camera session ready in "), 2);
    camera->stop();
    settle();
    ASSERT_EQ(startRecording(10), std::nullopt);
    deliver(1.0);
    EXPECT_EQ(count("camera first frame delivered"), 2) << "the start that was stopped before a frame logged none";
    // The first start had a handler that records nothing and the second got no frame, which leaves
    // the one frame of the third.
    EXPECT_EQ(deliveredTimes(), (std::vector<double> { 1.0 }));
}

TEST_F(FaceUnlockCameraFixture, EachFailureReachesTheCompletionRemovesTheHandlerAndIsTriedAgain) {
    struct Case {
        CameraAuthorizationStatus status;
        bool device;
        std::optional<CameraSetupFailure> setup;
        std::string description;
        Failure expected;
        int configurations;
    };
    // The last column tells how far each start got: without permission or a device it ends before
    // configuring anything, hence 0. An undecided permission fails like a denied one, because
    // start does not ask the user.
    const std::vector<Case> cases {
        { CameraAuthorizationStatus::denied, true, std::nullopt, {}, Failure::unauthorized, 0 },
        { CameraAuthorizationStatus::notDetermined, true, std::nullopt, {}, Failure::unauthorized, 0 },
        { CameraAuthorizationStatus::authorized, false, std::nullopt, {}, Failure::noCamera, 0 },
        { CameraAuthorizationStatus::authorized, true, CameraSetupFailure::inUse, {}, Failure::busy, 1 },
        { CameraAuthorizationStatus::authorized, true, CameraSetupFailure::cannotOpen, "no such node", Failure::cannotOpen, 1 },
        { CameraAuthorizationStatus::authorized, true, CameraSetupFailure::cannotOpen, {}, Failure::cannotOpen, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.expected));
        // A new camera for each row starts the configuration count at 0. The camera under test
        // points to it, which is why it is reset at the end of the loop body, before this one goes
        // out of scope.
        platform::sim::SimCamera simCamera;
        auto config = configuration();
        config.camera = &simCamera;
        camera = std::make_unique<FaceUnlockCamera>(config);
        logs.clear();
        sim.permissions.setCamera(c.status);
        simCamera.setDevice(c.device, c.setup, c.description);
        camera->start(10, [](const platform::BgraImage&, double) { ADD_FAILURE() << "no frame after a failure"; },
                      [&](std::optional<Failure> f) { EXPECT_EQ(f, c.expected); });
        ASSERT_TRUE(camera->drainQueue());
        EXPECT_EQ(simCamera.configurations(), c.configurations);
        EXPECT_FALSE(simCamera.anyRunning());
        EXPECT_FALSE(logs.contains("camera session ready"));
        // The log line appears in the one row with a description; the same failure with an empty
        // text does not write it.
        EXPECT_EQ(logs.contains("camera input failed: no such node"), !c.description.empty());

        // Set right, the next start configures and runs.
        sim.permissions.setCamera(CameraAuthorizationStatus::authorized);
        simCamera.setDevice(true);
        // Begins as a failure, so finding it empty afterwards proves that the completion ran and
        // reported success.
        std::optional<Failure> second = Failure::cannotOpen;
        camera->start(10, [](const platform::BgraImage&, double) {}, [&](std::optional<Failure> f) { second = f; });
        ASSERT_TRUE(camera->drainQueue());
        EXPECT_EQ(second, std::nullopt);
        EXPECT_TRUE(simCamera.anyRunning());
        camera.reset();
    }
}

TEST_F(FaceUnlockCameraFixture, TheBuiltInCameraIsChosenFirstThenAnExternalOneThenTheDefault) {
    const CameraDevice builtIn { "a", "Inside", CameraDeviceKind::builtIn };
    const CameraDevice external { "b", "Plugged", CameraDeviceKind::external };
    const CameraDevice other { "c", "Other", CameraDeviceKind::unknown };
    struct Case {
        std::vector<CameraDevice> devices;
        std::optional<CameraDevice> defaultDevice;
        std::string chosen;
    };
    // The built-in device is listed last and the external one second, so position in the list
    // cannot explain the choice. With an empty list the default device is taken.
    for (const auto& c : std::vector<Case> { { { other, external, builtIn }, other, "a" },
                                             { { other, external }, other, "b" },
                                             { {}, other, "c" } }) {
        platform::sim::SimCamera simCamera;
        simCamera.setDevices(c.devices, c.defaultDevice);
        auto config = configuration();
        config.camera = &simCamera;
        FaceUnlockCamera chooser(config);
        chooser.start(10, [](const platform::BgraImage&, double) {}, [](std::optional<Failure> f) { EXPECT_EQ(f, std::nullopt); });
        ASSERT_TRUE(chooser.drainQueue());
        EXPECT_EQ(simCamera.configuredDevice(), c.chosen);
    }
}

TEST_F(FaceUnlockCameraFixture, ACameraWhoseDeviceWentAwayConfiguresAgainOnTheNextStart) {
    ASSERT_EQ(startRecording(10), std::nullopt);
    deliver(0);
    sim.camera.unplugDevices();
    EXPECT_FALSE(sim.camera.deliverFrame(frame, 0.5));
    camera->stop();
    // The session was already configured, so start has to look again at whether its device still
    // exists before it reports success.
    EXPECT_EQ(startRecording(10), Failure::noCamera) << "not a success that never delivers a frame";
    EXPECT_EQ(sim.camera.configurations(), 1) << "with no device there is nothing to configure";

    const CameraDevice external { "usb", "Plugged", CameraDeviceKind::external };
    sim.camera.setDevices({ external });
    EXPECT_EQ(startRecording(10), std::nullopt);
    EXPECT_EQ(sim.camera.configuredDevice(), "usb");
    deliver(3);
    // The frame at 0.5 was refused while unplugged, so the list holds one frame from each device.
    EXPECT_EQ(deliveredTimes(), (std::vector<double> { 0, 3 }));
    EXPECT_TRUE(logs.contains("camera device went away; configuring again"));
}

TEST_F(FaceUnlockCameraFixture, ThePreviewIsMadeOnceAndShowsEveryFrameMirrored) {
    std::vector<std::shared_ptr<FaceUnlockCameraPreview>> previews;
    // Asked for before any start, and twice, to show that both callers get the same preview and
    // that it still receives the frames of a later session.
    camera->withPreviewLayer([&](std::shared_ptr<FaceUnlockCameraPreview> p) { previews.push_back(p); });
    camera->withPreviewLayer([&](std::shared_ptr<FaceUnlockCameraPreview> p) { previews.push_back(p); });
    ASSERT_TRUE(camera->drainQueue());
    EXPECT_TRUE(previews.empty()) << "the closure runs on the main queue";
    loop.runUntilIdle();
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[0], previews[1]);

    // Left blue, right red: the preview shows red on the left.
    std::vector<std::uint8_t> bgra { 255, 0, 0, 255, 0, 0, 255, 255 };
    camera->start(1, [](const platform::BgraImage&, double) {}, {});
    ASSERT_TRUE(camera->drainQueue());
    sim.camera.deliverFrame(platform::BgraImage(2, 1, bgra), 0);
    settle();
    sim.camera.deliverFrame(platform::BgraImage(2, 1, bgra), 0.01);  // throttled, still shown
    settle();
    // Frames reach the preview ahead of the throttle, so it counts two although one frame per
    // second would let just the first through to the handler.
    EXPECT_EQ(previews[0]->frameCount(), 2u);
    const platform::Bitmap shown = previews[0]->latestFrame();
    EXPECT_EQ(shown.pixel(0, 0), (platform::Color { 1, 0, 0, 1 }));
    EXPECT_EQ(shown.pixel(1, 0), (platform::Color { 0, 0, 1, 1 }));
}

TEST_F(FaceUnlockCameraFixture, AccessIsAskedWithTheIslandAsideOnlyWhileUndecided) {
    std::optional<bool> answer;
    sim.permissions.setCamera(CameraAuthorizationStatus::denied);
    // With the decision already made, the answer comes straight from the stored status and the
    // yield hook is not called.
    FaceUnlockCamera::requestAccess(configuration(), [&](bool granted) { answer = granted; });
    loop.runUntilIdle();
    EXPECT_EQ(answer, false);
    EXPECT_EQ(yields, 0);

    // Cleared so that the answer seen next must come from the second request. An empty value means
    // that no answer has arrived, which differs from a refusal.
    answer.reset();
    sim.permissions.setCamera(CameraAuthorizationStatus::notDetermined);
    sim.permissions.answerCameraPrompt(true);
    FaceUnlockCamera::requestAccess(configuration(), [&](bool granted) { answer = granted; });
    loop.runUntilIdle();
    EXPECT_EQ(answer, true);
    EXPECT_EQ(yields, 1);
}

}
}
