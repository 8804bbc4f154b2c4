#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Published.hpp"
#include "Foundation/SerialQueue.hpp"
#include "Foundation/Uuid.hpp"

namespace tarnwick {

class FaceUnlockService;

// Where one run of the Face Unlock setup pages stands. Each island presentation owns one and reuses it for
// every run; the service opens it (`FaceUnlockService::beginSetup`), the pages move it on. Main thread only.
class FaceUnlockSetupFlowModel : public ObservableObject {
public:
    enum class Step { closed, intro, password, enroll, done };

    FaceUnlockSetupFlowModel() = default;
    ~FaceUnlockSetupFlowModel() override;
    FaceUnlockSetupFlowModel(const FaceUnlockSetupFlowModel&) = delete;
    FaceUnlockSetupFlowModel& operator=(const FaceUnlockSetupFlowModel&) = delete;

    Published<Step> step { this, Step::closed };
    // A new run gets a new one; every late result checks it.
    Published<Uuid> sessionID { this, Uuid::random() };
    Published<std::string> password { this, {} };
    Published<bool> isBusy { this, false };
    Published<std::optional<std::string>> error { this, std::nullopt };
    Step stepAfterIntro { Step::password };

    // Closes the run and undoes what it started on the service that opened it: the enrolment stops and the
    // owner's grant goes. Nothing happens while closed.
    void cancel();
    // Checks and stores the typed password through `service`; only on the password step, with something
    // typed and nothing under way. The field empties at once.
    void submitPassword(FaceUnlockService& service);

    // Set by the service that opens the run.
    void attach(FaceUnlockService* service, std::weak_ptr<const void> serviceAlive);
    std::weak_ptr<const void> lifetime() const { return m_alive; }
    bool hasPasswordTask() const { return m_passwordTask.has_value(); }

private:
    FaceUnlockService* m_service { nullptr };
    std::weak_ptr<const void> m_serviceAlive;
    std::optional<CancellationToken> m_passwordTask;
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

}
