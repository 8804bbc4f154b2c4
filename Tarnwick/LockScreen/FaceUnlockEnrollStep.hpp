#pragma once
#include <memory>
#include <optional>

#include "Foundation/Published.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick {

class FaceEnrollmentSession;
class FaceUnlockService;
class FaceUnlockSetupFlowModel;

// What the enrol page decides before and after the live view: the owner's grant (unless fresh), camera
// access, the enrolment it starts, and the save once the session completes. One per page; a new run builds
// a new page and so a new one. Main thread only.
class FaceUnlockEnrollStep final : public ObservableObject {
public:
    enum class OwnerCheck { asking, refused };

    FaceUnlockEnrollStep(FaceUnlockSetupFlowModel& flow, FaceUnlockService& service);
    ~FaceUnlockEnrollStep() override;

    Published<std::shared_ptr<FaceEnrollmentSession>> session { this, nullptr };
    Published<bool> cameraDenied { this, false };
    Published<std::optional<OwnerCheck>> ownerCheck { this, std::nullopt };
    Published<int> attempt { this, 0 };

    // The page appeared, or "Try Again": cancels a preparation under way and runs it again.
    void prepare();
    void retry();
    // The live view saw the session complete: asks the owner if the grant lapsed, then saves.
    void finish();
    // The page went away: its session ends unless another took its place.
    void disappear();

private:
    bool isCurrentRun(const Uuid& run) const;
    void decideCamera(const Uuid& run, CancellationToken token);

    FaceUnlockSetupFlowModel& m_flow;
    FaceUnlockService& m_service;
    std::optional<CancellationToken> m_preparing;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

}
