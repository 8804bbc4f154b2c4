#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimFaceVision.hpp"
#include "Platform/Sim/SimKeychain.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/IslandClock.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSecrets.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/Settings/FaceUnlockSettingsSection.hpp"
#include "Tarnwick/SettingsCore/SettingsSection.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using ui::testing::LaidOutView;
using ui::testing::text;
using Section = FaceUnlockSettingsSection;
using SectionFlowStep = FaceUnlockSetupFlowModel::Step;

FaceUnlockProfile faceSectionProfile(std::size_t prints) {
    FaceUnlockProfile p;
    p.kind = "vision.featureprint.1.gray";
    for (std::size_t i = 0; i < prints; ++i) p.prints.push_back(FacePrint { p.kind, { 1.0f, float(i) } });
    return p;
}

// The last element of that label, depth first: the control after its row's title.
const ui::AccessibilityNode* faceControl(const ui::AccessibilityNode& node, const std::string& label) {
    const ui::AccessibilityNode* found = node.label == label ? &node : nullptr;
    for (const auto& child : node.children)
        if (const auto* inner = faceControl(child, label)) found = inner;
    return found;
}

struct FaceUnlockSection : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::shared_ptr<UserDefaults> defaults = UserDefaults::suite("test.faceUnlockSection");
    std::shared_ptr<platform::sim::SimKeychain> keychain = std::make_shared<platform::sim::SimKeychain>();
    std::shared_ptr<platform::sim::SimFaceVision> vision = std::make_shared<platform::sim::SimFaceVision>();
    std::unique_ptr<FaceUnlockService> service;
    std::unique_ptr<IslandClock> clock;
    std::vector<std::optional<SectionFlowStep>> opened;
    std::vector<Section::RenewDone> renewals;
    int removals = 0;

    void SetUp() override {
        loop.setWallDate(Date::fromTimeIntervalSince1970(1'800'000'000));
        for (const auto& [key, value] : defaults->dictionaryRepresentation()) defaults->removeObject(key);
        service = std::make_unique<FaceUnlockService>(FaceUnlockService::Dependencies { defaults, keychain, vision });
        clock = std::make_unique<IslandClock>(Date::now());
        sim.permissions.setTrusted(true);
        sim.permissions.setCamera(platform::CameraAuthorizationStatus::authorized);
        SettingsSectionDisclosure::shared().expand(Section::title);
        loop.runUntilIdle();
    }
    void TearDown() override { SettingsSectionDisclosure::shared().collapseAll(); }
    void setUp(std::size_t prints, bool credential, double authorisedFor = 86'400) {
        service->isEnabled = true;
        service->applyStoredState({ prints ? std::optional(faceSectionProfile(prints)) : std::nullopt, credential,
                                    Date::now().addingTimeInterval(authorisedFor) });
    }
    std::unique_ptr<LaidOutView> show() {
        Section section { .faceUnlock = service.get(),
                          .clock = clock.get(),
                          .openSetup = [this](std::optional<SectionFlowStep> s) { opened.push_back(s); },
                          .renewAuthorization = [this](Section::RenewDone done) { renewals.push_back(std::move(done)); },
                          .removeEverything =
                              [this] {
                                  ++removals;
                                  service->isEnabled = false;
                                  service->applyStoredState({});
                              } };
        auto view = std::make_unique<LaidOutView>(ui::View(section), ui::ProposedSize(640, 3000), ui::Environment {}, nullptr, &loop.main());
        settle(*view);
        return view;
    }
    void settle(LaidOutView& view) {
        loop.runUntilIdle();
        view.root().update();
    }
    void press(LaidOutView& view, const std::string& label) {
        const auto tree = ui::accessibilityTree(view.root());
        const auto* node = faceControl(tree, label);
        ASSERT_TRUE(node) << label << "\n" << tree.description();
        const Rect frame = node->frame;
        view.click({ frame.midX(), frame.midY() });
        settle(view);
    }
    std::string hintOf(LaidOutView& view, const std::string& label) {
        const auto tree = ui::accessibilityTree(view.root());
        const auto* node = faceControl(tree, label);
        return node ? node->hint : "<none>";
    }
};

TEST_F(FaceUnlockSection, TheOfferUntilAUsableFaceAndThePasswordAreBothStored) {
    struct Case {
        std::size_t prints;
        bool credential;
        const char* shown;
    };
    for (const auto& c : { Case { 0, false, "Set Up\u2026" }, Case { 3, false, "Finish Setup\u2026" }, Case { 0, true, "Finish Setup\u2026" },
                           Case { 2, true, "Finish Setup\u2026" }, Case { 3, true, "Last scan" } }) {
        SCOPED_TRACE(std::to_string(c.prints) + (c.credential ? " with" : " without") + " a password");
        setUp(c.prints, c.credential);
        auto view = show();
        EXPECT_TRUE(view->find(text(c.shown)));
        EXPECT_EQ(view->find(text("Match strictness")).has_value(), c.prints > 2 && c.credential);
    }
    setUp(0, false);
    auto view = show();
    view->click(text("Set Up\u2026"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], std::nullopt) << "the service chooses the step";
}

TEST_F(FaceUnlockSection, ShownBeforeAnyReadItReadsTheStoredStateAndShowsWhatIsThere) {
    FaceUnlockSecrets secrets(keychain);
    ASSERT_TRUE(secrets.storeCredential("pw", 1, nullptr, Date::now()).ok());
    ASSERT_TRUE(secrets.saveProfile(faceSectionProfile(3)).ok());
    ASSERT_FALSE(service->hasLoadedStoredState()) << "nothing read it: the service is off";
    auto view = show();
    ASSERT_TRUE(loop.runUntil([&] { return service->hasLoadedStoredState(); }));
    settle(*view);
    EXPECT_TRUE(view->find(text("Last scan")));
    EXPECT_FALSE(view->find(text("Set Up\u2026")));
}

TEST_F(FaceUnlockSection, WordsPercentagesAndTheLevelSlidersStops) {
    const FaceUnlockProfile profile = faceSectionProfile(3);
    struct Case {
        double level;
        const char* strictness;
        const char* distance;
    };
    for (const auto& c : { Case { 0.34, "Loose", "Near" }, Case { 0.35, "Balanced", "Normal" }, Case { 0.65, "Balanced", "Normal" },
                           Case { 0.66, "Strict", "Far" } }) {
        EXPECT_EQ(Section::strictnessText(c.level, std::nullopt), c.strictness) << c.level;
        EXPECT_EQ(Section::distanceText(c.level), c.distance) << c.level;
        const long long percent = std::llround(profile.similarityThreshold(c.level) * 100);
        EXPECT_EQ(Section::strictnessText(c.level, profile), std::string(c.strictness) + " \u00B7 " + std::to_string(percent) + "%");
    }
    struct Stop {
        double in, out;
    };
    for (const auto& s : { Stop { 0.04, 0 }, Stop { 0.05, 0.1 }, Stop { 0.96, 1 }, Stop { 1.1, 1 }, Stop { -2, 0 }, Stop { 0.3000001, 0.3 } })
        EXPECT_EQ(FaceUnlockLevelSlider::snapped(s.in), s.out) << s.in;
    EXPECT_EQ(FaceUnlockLevelSlider::spokenValue(0.7), "7 of 10");

    double stored = 1.0;
    const FaceUnlockLevelSlider slider { ui::Binding<double>([&] { return stored; }, [&](double v) { stored = v; }), "Match strictness",
                                         "Loose", "Strict" };
    LaidOutView view(ui::View(slider), {}, ui::Environment {}, nullptr, &loop.main());
    const auto tree = ui::accessibilityTree(view.root());
    const auto* node = tree.find("Match strictness");
    ASSERT_TRUE(node);
    EXPECT_EQ(node->value, "10 of 10");
    ASSERT_TRUE(node->isAdjustable());
    node->increment();
    EXPECT_EQ(stored, 1.0) << "incrementing from the top stays there";
    node->decrement();
    EXPECT_EQ(stored, 0.9);
}

TEST_F(FaceUnlockSection, AttentionRowsInOrderAndTheBlockedSwitch) {
    setUp(3, true);
    service->needsPasswordRefresh = true;
    service->cameraAuthorization = platform::CameraAuthorizationStatus::denied;
    const auto rows = Section::attentionRows(*service, false, std::string("Cancelled"), true);
    std::vector<std::string> titles;
    for (const auto& r : rows) titles.push_back(r.title);
    EXPECT_EQ(titles, (std::vector<std::string> { "Password may have changed", "Accessibility access is off", "Camera access is off" }));

    service->needsPasswordRefresh = false;
    setUp(3, true, -10);
    const auto lapsed = Section::attentionRows(*service, true, std::string("Cancelled"), true);
    ASSERT_GE(lapsed.size(), 1u);
    EXPECT_EQ(lapsed[0], (Section::AttentionRow { "Authorization lapsed", "key.fill", "Cancelled", "Waiting\u2026" }));

    auto view = show();
    EXPECT_FALSE(service->isReady());
    EXPECT_EQ(hintOf(*view, "Unlock with your face"), SettingsSwitch::blockedHint) << "blocked while not ready";
    press(*view, "Unlock with your face");
    EXPECT_TRUE(service->isEnabled.get()) << "the switch is disabled while not ready";
    EXPECT_FALSE(view->find(text("Update Password\u2026"))) << "that row is gone with the refresh flag";
    view->click(text("Open Settings"));
    ASSERT_FALSE(sim.permissions.openedPanes().empty());
    EXPECT_NE(sim.permissions.openedPanes().back().find("Privacy_Camera"), std::string::npos);
}

TEST_F(FaceUnlockSection, ReauthorisationWaitsFailsWithTheErrorAndSucceeds) {
    setUp(3, true, -10);
    auto view = show();
    ASSERT_TRUE(view->find(text("Re-authorize")));
    EXPECT_NE(hintOf(*view, "About Re-authorize every").find("The current authorization has lapsed."), std::string::npos);
    view->click(text("Re-authorize"));
    settle(*view);
    ASSERT_EQ(renewals.size(), 1u);
    EXPECT_TRUE(view->find(text("Waiting\u2026")));
    view->click(text("Waiting\u2026"));
    settle(*view);
    EXPECT_EQ(renewals.size(), 1u) << "one renewal at a time";

    renewals[0](std::string("The password was not accepted."));
    settle(*view);
    EXPECT_TRUE(view->find(text("Re-authorize")));
    EXPECT_EQ(hintOf(*view, "About Authorization lapsed"), "The password was not accepted.");

    view->click(text("Re-authorize"));
    settle(*view);
    ASSERT_EQ(renewals.size(), 2u);
    EXPECT_NE(hintOf(*view, "About Authorization lapsed"), "The password was not accepted.") << "a new attempt clears the old error";
    service->authorizedUntil = Date::now().addingTimeInterval(3 * 86'400);
    renewals[1](std::nullopt);
    settle(*view);
    EXPECT_FALSE(view->find(text("Authorization lapsed")));
    EXPECT_NE(hintOf(*view, "About Re-authorize every").find("Currently authorized until "), std::string::npos);

    // The expiry passes: the clock's next tick brings the lapsed sentence and row back.
    loop.setWallDate(Date::now().addingTimeInterval(3 * 86'400 + 1));
    clock->now = Date::now();
    settle(*view);
    EXPECT_NE(hintOf(*view, "About Re-authorize every").find("The current authorization has lapsed."), std::string::npos);
    EXPECT_TRUE(view->find(text("Authorization lapsed")));
}

TEST_F(FaceUnlockSection, RemovalArmedKeptAndDone) {
    setUp(3, true);
    auto view = show();
    view->click(text("Remove\u2026"));
    settle(*view);
    ASSERT_TRUE(view->find(text("Keep")));
    view->click(text("Keep"));
    settle(*view);
    EXPECT_TRUE(view->find(text("Remove\u2026")));
    EXPECT_EQ(removals, 0);
    view->click(text("Remove\u2026"));
    settle(*view);
    view->click(text("Remove Everything"));
    settle(*view);
    EXPECT_EQ(removals, 1);
    EXPECT_TRUE(view->find(text("Set Up\u2026"))) << "back to the offer";
}

TEST_F(FaceUnlockSection, LivenessRowScanButtonAndTheListeningPermission) {
    setUp(3, true);
    service->livenessEnabled = false;
    auto view = show();
    EXPECT_FALSE(view->find(text("Liveness")));
    press(*view, "Check for a live face");
    EXPECT_TRUE(view->find(text("Liveness")));
    EXPECT_LT(view->frameOf(text("Check for a live face")).minY(), view->frameOf(text("Liveness")).minY());
    EXPECT_LT(view->frameOf(text("Liveness")).minY(), view->frameOf(text("Scan on wake")).minY());

    service->phase = FaceUnlockPhase::scanning(1);
    settle(*view);
    EXPECT_TRUE(view->find(text("Looking\u2026")));
    EXPECT_TRUE(view->find(text("looking\u2026")));
    service->phase = FaceUnlockPhase::typing();
    settle(*view);
    view->click(text("Scan Now"));
    settle(*view);
    EXPECT_EQ(service->phase.get(), FaceUnlockPhase::typing()) << "no scan while typing";

    EXPECT_FALSE(view->find(text("Allow\u2026")));
    service->scansOnSpacebar = true;
    service->spacebarStatus = FaceUnlockSpacebarMonitor::Status::needsPermission;
    settle(*view);
    ASSERT_TRUE(view->find(text("Allow\u2026")));
    sim.permissions.setListenEvent(false);
    const int prompts = sim.permissions.listenEventPrompts();
    view->click(text("Allow\u2026"));
    settle(*view);
    EXPECT_EQ(sim.permissions.listenEventPrompts(), prompts + 1);
    ASSERT_FALSE(sim.permissions.openedPanes().empty());
    EXPECT_NE(sim.permissions.openedPanes().back().find("Privacy_ListenEvent"), std::string::npos);
}

}
}
