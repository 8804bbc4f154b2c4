#pragma once
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/LockScreen/FaceUnlockEnrollStep.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class FaceEnrollmentSession;
class FaceUnlockService;
class FaceUnlockSetupFlowModel;
class OwnerPasswordSheet;
struct FaceEnrollmentReading;

// ---- The setup's controls (sizes in unscaled points at the island's layout factor)

struct SetupTitle {
    std::string text;
    ui::View body(const ui::Environment& env) const;
};

struct SetupPoint {
    std::string symbol;
    ui::Color tint;
    std::string title;
    std::string detail;
    ui::View body(const ui::Environment& env) const;
};

struct SetupPillButton {
    std::string title;
    std::optional<std::string> systemImage;
    bool isEnabled { true };
    std::function<void()> action;
    static constexpr double height = 28;
    static constexpr double horizontalPadding = 14;
    static constexpr double fontSize = 12;
    ui::View body(const ui::Environment& env) const;
};

struct SetupLinkButton {
    std::string title;
    std::function<void()> action;
    ui::View body(const ui::Environment& env) const;
};

// A stroke width kept on whole device pixels once the layout is scaled: exact at factor 1, never under a pixel.
double setupCrispWidth(double width, const IslandLayoutScale& scale);

// ---- The enrol page's three views

struct FaceEnrollmentRingTicks {
    std::set<int> filled;
    bool isComplete { false };
    static constexpr int count = 60;
    // Tick i's segment, inside out, in a canvas of `size` (tick 0 at the right, 15 at the top).
    static std::pair<Point, Point> segment(int i, Size size);
    static std::string accessibilityValue(std::size_t filled);
    ui::View body(const ui::Environment& env) const;
};

struct FaceEnrollmentOwnerCheck {
    FaceUnlockEnrollStep::OwnerCheck phase { FaceUnlockEnrollStep::OwnerCheck::asking };
    std::optional<std::string> message;
    std::function<void()> onRetry;
    ui::View body(const ui::Environment& env) const;
};

struct FaceEnrollmentPlaceholder {
    bool cameraDenied { false };
    ui::View body(const ui::Environment& env) const;
};

struct FaceEnrollmentLiveView {
    std::shared_ptr<FaceEnrollmentSession> session;
    std::optional<std::string> error;
    std::function<void()> onComplete;
    // The technical line under the hint; `locale` writes the quality's decimal separator.
    static std::string readingLine(const std::optional<FaceEnrollmentReading>& reading, bool cameraRunning, std::size_t filled,
                                   int printCount, const std::string& locale);
    ui::View body(const ui::Environment& env) const;
};

// ---- The pages and the flow

struct FaceUnlockIntroStep {
    FaceUnlockSetupFlowModel* flow { nullptr };
    FaceUnlockService* service { nullptr };
    // The third caveat by the embedder the service uses.
    static std::string strengthDetail(bool usesFaceModel);
    void acknowledge() const;
    ui::View body(const ui::Environment& env) const;
};

struct FaceUnlockPasswordStep {
    FaceUnlockSetupFlowModel* flow { nullptr };
    FaceUnlockService* service { nullptr };
    ui::State<bool> focused { false };
    ui::View body(const ui::Environment& env) const;
};

struct FaceUnlockEnrollStepView {
    FaceUnlockSetupFlowModel* flow { nullptr };
    FaceUnlockService* service { nullptr };
    // Made when the page first appears; a new run builds a new page.
    ui::State<std::shared_ptr<FaceUnlockEnrollStep>> step { nullptr };
    ui::View body(const ui::Environment& env) const;
};

struct FaceUnlockDoneStep {
    FaceUnlockSetupFlowModel* flow { nullptr };
    FaceUnlockService* service { nullptr };
    // Whether typing at the lock screen is allowed; the platform's answer unless given.
    std::function<bool()> hasAccessibility;
    static std::string title(bool isEnabled);
    static std::string sentence(bool isEnabled);
    ui::View body(const ui::Environment& env) const;
};

// The setup's entry for a host: the page of the flow's step (nothing while closed), at most 440 points
// wide, centred, rebuilt for every run; Escape cancels. Open a run with `FaceUnlockService::beginSetup`.
struct FaceUnlockSetupFlow {
    FaceUnlockSetupFlowModel* flow { nullptr };
    FaceUnlockService* service { nullptr };
    // Where the owner confirmations ask for the password (the island's sheet); none: not shown here.
    OwnerPasswordSheet* ownerSheet { nullptr };
    ui::View body(const ui::Environment& env) const;
};

}
