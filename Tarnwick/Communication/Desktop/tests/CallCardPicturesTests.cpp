// The call card drawn through the Qt canvas: ringing (voice, and video with a camera frame or with this
// machine's camera, which has no device), active with its duration and ended, at factors 1 and 1.25 in both
// schemes. Also the desktop camera on this machine on its own.
#include <gtest/gtest.h>

#include <memory>

#include "Platform/Desktop/DesktopCamera.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Sim/SimCamera.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Communication/CallCommunicationView.hpp"
#include "Tarnwick/Communication/CallWindowMirrorService.hpp"
#include "Tarnwick/Communication/CameraPreviewService.hpp"
#include "Tests/Support/Desktop/DisplayFixture.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using Phase = CallCommunicationState::Phase;

// A camera service on this machine's camera: with no video device its start ends in the no-device text.
std::unique_ptr<CameraPreviewService> desktopCameraPreview(platform::desktop::DesktopCamera& camera) {
    // The service is given the address of the caller's camera, which has to stay alive for as long
    // as the service uses it.
    auto service = std::make_unique<CameraPreviewService>(CameraPreviewService::Configuration { &camera, nullptr, {} });
    service->start();
    // The start reports its outcome later, through one of two published values, so the wait ends
    // on whichever comes first. The result of the wait is not looked at: after a timeout the
    // service comes back with neither value set, and the callers' comparison with the no-device
    // text then fails.
    test::waitForEvents([&] { return service->failure.get().has_value() || service->isRunning.get(); }, 20);
    return service;
}

TEST(DesktopCameraOnThisMachine, WithoutAVideoDeviceTheSelfViewSaysNoCameraIsAvailable) {
    test::guiApplication();
    // The loop is made before the service, because the camera's answer arrives as events while the
    // helper waits.
    platform::desktop::QtRunLoop loop;
    platform::desktop::DesktopCamera camera;
    auto service = desktopCameraPreview(camera);
    // A running camera leaves no failure text to compare, so the test has nothing to check on such
    // a machine.
    if (service->isRunning.get()) GTEST_SKIP() << "this machine has a camera";
    // An empty failure also compares unequal to the text, so a start that never answered fails
    // here as well.
    EXPECT_EQ(service->failure.get(), std::string(CameraPreviewService::noDeviceText));
    service->stop();
    // Draining comes after the stop, so work left on the service's queue finishes while the camera
    // and the loop still exist.
    service->drainQueue();
}

CallCommunicationState pictureCall(Phase phase, std::string caller, std::string subtitle, bool pane) {
    CallCommunicationState s;
    // The flag comes from the wording and is read before the subtitle is moved from below.
    // "FaceTime Video" gives true; "FaceTime Audio", "FaceTime call" and "Phone call" give false.
    // The pane is a separate argument, so a caller who wants a video call with a pane must set
    // both.
    s.isVideo = subtitle.find("Video") != std::string::npos;
    s.callID = "call.7.1";
    s.phase = phase;
    s.caller = std::move(caller);
    s.subtitle = std::move(subtitle);
    s.showsVideoPane = pane;
    return s;
}

TEST(CallCardPictures, TheCardInItsPhasesAtBothFactorsInBothSchemes) {
    test::guiApplication();
    // This machine's camera first, on the Qt loop its session needs; the card reads the answer later.
    std::unique_ptr<CameraPreviewService> desktopPreview;
    platform::desktop::DesktopCamera desktopCamera;
    {
        // The inner block ends the Qt loop before the first virtual loop is made, so the two never
        // exist together.
        platform::desktop::QtRunLoop qtLoop;
        desktopPreview = desktopCameraPreview(desktopCamera);
    }
    if (desktopPreview->isRunning.get()) GTEST_SKIP() << "this machine has a camera";
    // Fatal, because one of the cells below draws this very text; without it the sheets would show
    // some other state.
    ASSERT_EQ(desktopPreview->failure.get(), std::string(CameraPreviewService::noDeviceText));

    for (const bool dark : { true, false }) {
        for (const double f : { 1.0, 1.25 }) {
            VirtualRunLoop loop;
            platform::sim::SimMachine sim { loop };
            // No video device here reads as restricted.
            sim.permissions.setCamera(platform::CameraAuthorizationStatus::restricted);
            sim.permissions.setScreenCapture(true);
            // A fixed wall date keeps the durations drawn on the cards the same from run to run.
            const Date now = Date::fromTimeIntervalSinceReferenceDate(800000000);
            loop.setWallDate(now);

            // A camera that has delivered one frame: a soft gradient stands in for a face.
            platform::sim::SimCamera scripted;
            scripted.setDevice(true);
            CameraPreviewService preview(CameraPreviewService::Configuration { &scripted, nullptr, {} });
            preview.start();
            // Starting passes work between the service's queue and the loop. Each round runs both
            // once, so the start gets three exchanges to settle before a frame is delivered.
            for (int i = 0; i < 3; ++i) {
                loop.runUntilIdle();
                preview.drainQueue();
            }
            std::vector<std::uint8_t> px(64 * 48 * 4);
            for (int y = 0; y < 48; ++y)
                for (int x = 0; x < 64; ++x) {
                    // Rows follow one another without padding, four bytes to a pixel: x = 10, y =
                    // 2 starts at byte (2 * 64 + 10) * 4 = 552.
                    std::uint8_t* p = &px[std::size_t(y * 64 + x) * 4];
                    // The largest values in the three ramps are 60 + 126 = 186, 90 + 47 = 137 and
                    // 140 + 63 = 203, so no cast wraps and the gradient has no jumps.
                    p[0] = std::uint8_t(60 + x * 2);
                    p[1] = std::uint8_t(90 + y);
                    p[2] = std::uint8_t(140 + x);
                    p[3] = 255;
                }
            scripted.deliverFrame(platform::Bitmap(64, 48, std::move(px)));
            loop.runUntilIdle();
            CallWindowMirrorService mirror { CallWindowMirrorService::Configuration {} };

            auto active = pictureCall(Phase::active, "Grace Hopper", "FaceTime Audio", false);
            active.startedAt = now.addingTimeInterval(-125);
            active.isMuted = true;
            auto activeVideo = pictureCall(Phase::active, "Grace Hopper", "FaceTime Video", true);
            // 3725 seconds is 1 h 2 min 5 s, which covers a call longer than an hour; the audio
            // call above stands at 2 min 5 s.
            activeVideo.startedAt = now.addingTimeInterval(-3725);
            auto ended = pictureCall(Phase::ended, "+1 (555) 010-0199", "Phone call", false);
            ended.startedAt = now.addingTimeInterval(-61);
            // With both ends set the length is fixed at 61 seconds, just over a minute.
            ended.endedAt = now;
            struct Cell {
                CallCommunicationState state;
                CameraPreviewService* camera;
                std::optional<std::string> error;
            };
            // The cells keep plain pointers to the camera services, so both services must outlive
            // the sheet.
            const std::vector<Cell> cells {
                { pictureCall(Phase::ringing, "Ada Lovelace", "Phone call", false), &preview, std::nullopt },
                { pictureCall(Phase::ringing, "", "FaceTime call", false), &preview, std::string("Couldn\u2019t answer the call.") },
                { pictureCall(Phase::ringing, "Ada Lovelace", "FaceTime Video", true), &preview, std::nullopt },
                { pictureCall(Phase::ringing, "Ada Lovelace", "FaceTime Video", true), desktopPreview.get(), std::nullopt },
                { active, &preview, std::nullopt },
                { activeVideo, &preview, std::nullopt },
                { ended, &preview, std::nullopt },
            };
            test::PictureSheet sheet(loop, dark ? platform::Color { 0, 0, 0, 1 } : platform::Color { 0.93, 0.93, 0.95, 1 });
            const auto env = ui::Environment {}
                                 .with<ui::ColorSchemeKey>(dark ? ui::ColorScheme::dark : ui::ColorScheme::light)
                                 .with<IslandLayoutScaleKey>(IslandLayoutScale { f, 2 });
            // Two cells share a row: indexes 0 to 6 fall in rows 0, 0, 1, 1, 2, 2, 3. That puts
            // the scripted camera and this machine's camera side by side in row 1 and the ended
            // call alone in row 3.
            for (std::size_t i = 0; i < cells.size(); ++i) {
                const auto& c = cells[i];
                // The pane needs the taller card. At factor 1.25 the heights become 237.5 and
                // 102.5, and the width 537.5.
                const double height = c.state.showsVideoPane ? 190 : 82;
                sheet.cell(ui::View(CallCommunicationView { .state = c.state, .hiddenTopInset = 6, .actionError = c.error,
                                                            .camera = c.camera, .mirror = &mirror })
                               .frame(ui::size(430 * f, height * f))
                               .background(dark ? ui::Color::black : ui::Color::white),
                           env, int(i / 2));
            }
            const std::string name = std::string("call-card-") + (dark ? "dark-" : "light-") + (f == 1 ? "1x" : "1.25x") + ".png";
            EXPECT_TRUE(sheet.write(name));
            // The service stops after the sheet is written, since the cells draw from it until
            // then.
            preview.stop();
            preview.drainQueue();
        }
    }
    desktopPreview->stop();
    desktopPreview->drainQueue();
}

}
}
