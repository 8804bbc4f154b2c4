// Every page of the Face Unlock setup at layout factors 1 and 1.25, drawn through the Qt canvas and checked
// against reference pictures; the live view shows a frame the Sim camera delivered.
#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/LockScreen/FaceEnrollmentSession.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "Tarnwick/LockScreenViews/FaceUnlockSetupViews.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/TemporaryHome.hpp"

namespace tarnwick {
namespace {

using Step = FaceUnlockSetupFlowModel::Step;
using Check = FaceUnlockEnrollStep::OwnerCheck;

// A frame with a soft pattern, so the mirrored preview shows which way it faces.
platform::BgraImage setupPictureFrame() {
    const int w = 640, h = 480;
    // Four bytes for each pixel: 640 * 480 * 4 = 1228800.
    std::vector<std::uint8_t> px(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Rows follow each other without padding, so the pixel at x = 260, y = 230 starts at
            // (230 * 640 + 260) * 4 = 589840.
            std::uint8_t* p = &px[(std::size_t(y) * w + x) * 4];
            // A disc of radius 110 stands in for the face. Its centre at x = 260 is left of the
            // middle, 320, so mirroring moves it visibly to the right, to 379.
            const bool face = (x - 260) * (x - 260) + (y - 230) * (y - 230) < 110 * 110;
            // The bytes go blue, green, red, alpha. The background's blue grows downwards from 60
            // to 60 + 479 / 6 = 139 and its green rightwards from 50 to 50 + 639 / 8 = 129, so
            // both stay within a byte.
            p[0] = std::uint8_t(face ? 120 : 60 + y / 6);
            p[1] = std::uint8_t(face ? 160 : 50 + x / 8);
            p[2] = std::uint8_t(face ? 210 : 70);
            p[3] = 255;
        }
    return platform::BgraImage(w, h, std::move(px));
}

// Owns everything the drawn views point at. Views get raw pointers to flow models and services, so
// these are collected in members and live until the test ends. Members are destroyed in reverse
// order: services and sessions go first, then the simulated machine, and the loop they all use
// last.
struct FaceUnlockSetupPictures : ::testing::Test {
    VirtualRunLoop loop;
    test::TemporaryHome home;
    platform::sim::SimMachine sim { loop };
    std::unique_ptr<FaceUnlockService> service;
    // Held by pointer, so that a model's address stays the same when the vector grows.
    std::vector<std::unique_ptr<FaceUnlockSetupFlowModel>> flows;
    std::vector<std::shared_ptr<FaceEnrollmentSession>> sessions;

    FaceUnlockSetupPictures() {
        // Permission and device are set before the service exists, so its camera meets an
        // authorized machine from the start.
        sim.permissions.setCamera(platform::CameraAuthorizationStatus::authorized);
        sim.camera.setDevice(true);
        FaceUnlockService::Dependencies d;
        d.defaults = UserDefaults::suite("test.faceUnlockSetupPictures");
        // The camera takes its time from the virtual loop, not from the real clock. The last
        // function drops the callback it is given without running it.
        d.camera = FaceUnlockCamera::Configuration { &sim.camera, &sim.permissions, [this] { return loop.uptime(); },
                                                     [](std::function<bool()>) {} };
        service = std::make_unique<FaceUnlockService>(std::move(d));
    }
    ~FaceUnlockSetupPictures() override {
        // Sessions stop first, then both queues are drained. This body runs before any member is
        // destroyed, so work still queued can reach the camera and the loop.
        for (auto& s : sessions) s->stop();
        EXPECT_TRUE(service->camera().drainQueue());
        EXPECT_TRUE(service->camera().drainAnalysisQueue());
    }
    FaceUnlockSetupFlowModel& flowAt(Step step) {
        flows.push_back(std::make_unique<FaceUnlockSetupFlowModel>());
        flows.back()->step = step;
        return *flows.back();
    }
    // Gives each page the same frame, 440 by 660 points at factor 1 and 550 by 825 at 1.25, with
    // its content aligned to the top.
    static ui::View page(ui::View content, double f) {
        return content.frame(ui::FrameSpec {}.width(scaled(440, f)).height(scaled(660, f)), ui::Alignment::top).environment<ui::TintKey>(ui::Color(0.72, 0.48, 1.0));
    }
    // A live session whose camera delivered the scripted frame, at the given ring fill.
    std::shared_ptr<FaceEnrollmentSession> live(int filled, bool complete, bool withReading) {
        auto s = std::make_shared<FaceEnrollmentSession>(service->camera());
        s->start();
        // The start has to get through the camera's queue before a frame is delivered. The frame
        // then passes the camera queue, the analysis queue and the main loop, in that order.
        EXPECT_TRUE(service->camera().drainQueue());
        sim.camera.deliverFrame(setupPictureFrame(), 1);
        EXPECT_TRUE(service->camera().drainQueue());
        EXPECT_TRUE(service->camera().drainAnalysisQueue());
        loop.runUntilIdle();
        // From here on the session's state is set by hand, after the loop has gone idle, so that
        // late analysis results do not replace it.
        FaceEnrollmentRing ring;
        for (int i = 0; i < filled; ++i) ring.filled.insert(i);
        s->ring = ring;
        s->isCameraRunning = true;
        // The count follows the ring: 12 filled segments give 4 prints, 36 give 12 and 60 give 20.
        s->printCount = filled / 3;
        s->instruction = complete ? std::string("That’s everything") : std::string("Now look up and to the left");
        if (withReading) s->reading = FaceEnrollmentReading { 0.4237, 0.1, -0.05, true, 0.831, true };
        s->isComplete = complete;
        // Kept so that the destructor can stop the session; the view alone would not do that.
        sessions.push_back(s);
        return s;
    }
    void drawAll(double f, const std::string& name) {
        // The same factor goes into the environment and into page(), so a page's content and its
        // frame grow together.
        const ui::Environment env = ui::Environment {}.with<IslandLayoutScaleKey>({ f, 2 });
        auto sheet = std::make_unique<test::PictureSheet>(loop);
        FaceUnlockService* s = service.get();
        // Caveats with each embedder's third caveat.
        sheet->cell(page(FaceUnlockIntroStep { &flowAt(Step::intro), s }, f), env, 0);
        sheet->cell(page(ui::VStack(ui::HorizontalAlignment::leading, scaled(18, f),
                                   { SetupPoint { "exclamationmark.shield.fill", ui::Color::orange, "Not as strong as your password",
                                                  FaceUnlockIntroStep::strengthDetail(true) } })
                            .padding(scaled(16, f)),
                        f),
                   env, 0);
        // The password page idle, busy and after an error, glass on and off.
        sheet->cell(page(FaceUnlockPasswordStep { &flowAt(Step::password), s }, f), env, 0);
        // Each state gets a flow model of its own, so setting a flag here cannot change a page
        // already on the sheet.
        auto& busy = flowAt(Step::password);
        busy.isBusy = true;
        sheet->cell(page(FaceUnlockPasswordStep { &busy, s }, f), env, 0);
        auto& failed = flowAt(Step::password);
        failed.error = std::string("That isn’t this account’s login password.");
        sheet->cell(page(ui::View(FaceUnlockPasswordStep { &failed, s }).environment<GlassEffectEnabledEnvironmentKey>(false), f), env, 0);
        // An EXPECT, so a picture that differs does not keep the later sheets from being written.
        EXPECT_TRUE(sheet->write(name + "-caveats-password.png"));
        sheet = std::make_unique<test::PictureSheet>(loop);
        // The enrol page's three views.
        sheet->cell(page(FaceEnrollmentPlaceholder { false }, f), env, 0);
        sheet->cell(page(FaceEnrollmentPlaceholder { true }, f), env, 0);
        sheet->cell(page(FaceEnrollmentOwnerCheck { Check::asking, std::nullopt, [] {} }, f), env, 0);
        sheet->cell(page(FaceEnrollmentOwnerCheck { Check::refused, std::string("Your password is needed first."), [] {} }, f), env, 0);
        sheet->cell(page(FaceEnrollmentLiveView { live(0, false, false), std::nullopt, [] {} }, f), env, 1);
        sheet->cell(page(FaceEnrollmentLiveView { live(12, false, true), std::nullopt, [] {} }, f), env, 1);
        sheet->cell(page(FaceEnrollmentLiveView { live(36, false, true), std::nullopt, [] {} }, f), env, 1);
        sheet->cell(page(FaceEnrollmentLiveView { live(60, true, true), std::nullopt, [] {} }, f), env, 1);
        EXPECT_TRUE(sheet->write(name + "-enrol.png"));
        sheet = std::make_unique<test::PictureSheet>(loop);
        // The done page in its three states.
        for (const auto& [enabled, credential] : std::vector<std::pair<bool, bool>> { { true, true }, { false, false }, { true, false } }) {
            auto& done = flowAt(Step::done);
            // A separate service for each state, without a camera, so the flags set below leave
            // the fixture's own service alone.
            auto other = std::make_shared<FaceUnlockService>(FaceUnlockService::Dependencies { UserDefaults::suite("test.faceUnlockSetupPictures.done") });
            // Both flags are set directly; no password is stored to get the credential state.
            other->isEnabled = enabled;
            other->hasCredential = credential;
            // The view gets only a raw pointer, and without this the service would end with the
            // loop's turn, before the sheet is written.
            keptServices.push_back(other);
            // The initializer copies the value into the callback, which therefore does not depend
            // on the loop's variables.
            sheet->cell(page(FaceUnlockDoneStep { &done, other.get(), [trusted = enabled] { return trusted; } }, f), env, 0);
        }
        EXPECT_TRUE(sheet->write(name + "-done.png"));
    }
    std::vector<std::shared_ptr<FaceUnlockService>> keptServices;
};

// The name leads each file name, as in "face-unlock-setup-1x-enrol.png", so the two factors do not
// overwrite each other's pictures.
TEST_F(FaceUnlockSetupPictures, EveryPageAtFactorOne) { drawAll(1, "face-unlock-setup-1x"); }

TEST_F(FaceUnlockSetupPictures, EveryPageAtFactorOneAndAQuarter) { drawAll(1.25, "face-unlock-setup-1.25x"); }

}
}
