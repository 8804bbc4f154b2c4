// On this desktop with a Secret Service: the login password stored through the setup's operations is sealed
// in the keyring, and a service started afresh finds it there.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Desktop/SecretServiceKeychain.hpp"
#include "Platform/OwnerAuthentication.hpp"
#include "Tarnwick/LockScreen/FaceUnlockKeychain.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tests/Support/Desktop/PrivateKeyring.hpp"
#include "Tests/Support/TemporaryHome.hpp"

// Runs FaceUnlockService against a real keyring daemon on a private bus, with only the owner check
// scripted. The bus comes up first, then the daemon, then the keychain that talks to it. Two
// services are built one after the other on the same keychain and defaults, so whatever the second
// one finds must have been stored there by the first.
extern char** environ;

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

using FaceTrialBus = test::BusWithoutActivation;
using FaceTrialKeyring = test::PrivateKeyring;
using FaceTrialSessionBus = test::SessionBusOfTest;

// The account's check as the desktop's PAM answers it for the trial's own password; answers on the main loop.
class FaceTrialOwnerCheck final : public platform::OwnerAuthentication {
public:
    // Decides at once but answers later: the callback is posted to the main loop and never runs
    // inside this call, so a caller has to keep that loop turning to get its answer.
    void check(std::string password, std::function<void(Answer)> done) override {
        Answer answer = password == "trial login password"
                            ? Answer(std::shared_ptr<const platform::AuthenticationContext>(std::make_shared<platform::AuthenticationContext>(password)))
                            : Answer(Error(platform::ownerAuthenticationError::domain, platform::ownerAuthenticationError::failed, "The password is not correct."));
        // Wiping has to come last, since both the comparison and the context above read the
        // password.
        platform::wipeText(password);
        RunLoop::main().post([done, answer] { done(answer); });
    }
};

TEST(FaceUnlockSetupOnTheDesktop, TheStoredPasswordIsInTheKeyringAfterARestart) {
    if (::access("/usr/bin/gnome-keyring-daemon", X_OK) != 0)
        GTEST_SKIP() << "gnome-keyring-daemon is not installed (package gnome-keyring)";
    // Locals are destroyed in reverse order, so the keychain and the daemon go before the bus they
    // were given.
    VirtualRunLoop loop;
    test::TemporaryHome home;
    FaceTrialBus bus;
    ASSERT_FALSE(bus.address().empty());
    FaceTrialSessionBus session(bus.address());
    FaceTrialKeyring daemon(bus.address());
    ASSERT_TRUE(daemon.started());
    auto keychain = std::make_shared<platform::SecretServiceKeychain>();
    // Waits on the same service and account names that are read back further down.
    ASSERT_TRUE(test::waitForKeyring(*keychain, "HV.Tarnwick.FaceUnlock", "credential"));

    // Each call gives a new service with its own owner check, but the keychain and the defaults
    // suite are shared, which is what makes the second one a restart.
    const auto make = [&] {
        FaceUnlockService::Dependencies d;
        d.defaults = UserDefaults::suite("test.faceUnlockSetupOnTheDesktop");
        d.keychain = keychain;
        d.ownerAuthentication = std::make_shared<FaceTrialOwnerCheck>();
        return std::make_unique<FaceUnlockService>(std::move(d));
    };
    {
        // The inner scope destroys the first service before the second is made, so nothing can be
        // carried over in memory.
        auto service = make();
        std::optional<Status> stored;
        service->storePassword("trial login password", [&](Status s) { stored = s; });
        // The owner check's answer arrives through the loop, so it has to run until the callback
        // has set the result, or give up at the limit of 30.
        ASSERT_TRUE(loop.runUntil([&] { return stored.has_value(); }, 30));
        ASSERT_TRUE(*stored) << stored->error().localizedDescription();
        EXPECT_TRUE(service->hasCredential.get());
    }
    // Reads the item straight from the keychain, past the service, to see the bytes as they are
    // stored.
    auto copied = keychain->copyData(platform::KeychainStore::dataProtection, "HV.Tarnwick.FaceUnlock", "credential");
    ASSERT_EQ(copied.status, 0);
    ASSERT_TRUE(copied.data);
    const std::string text(copied.data->begin(), copied.data->end());
    EXPECT_EQ(text.find("trial login password"), std::string::npos) << "sealed, never in the clear";

    auto restarted = make();
    bool loaded = false;
    // The new service is asked for its credential state only after this load has called back.
    restarted->loadStoredState([&] { loaded = true; });
    ASSERT_TRUE(loop.runUntil([&] { return loaded; }, 30));
    EXPECT_TRUE(restarted->hasCredential.get());
    restarted->removeEverything();
    // The loop is not run in between, so the removal must be complete when removeEverything
    // returns.
    EXPECT_FALSE(FaceUnlockKeychain::exists(*keychain, FaceUnlockKeychain::Item::credential));
}

}
}
