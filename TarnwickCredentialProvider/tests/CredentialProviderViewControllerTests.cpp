/*
 * Runs the credential provider against a context that records cancellations in order. The tests
 * compare the whole sequence of codes, so a missing, doubled or misplaced answer fails as well as
 * a wrong one.
 */
#include <gtest/gtest.h>

#include "TarnwickCredentialProvider/CredentialProviderViewController.hpp"

namespace tarnwick {
namespace {

struct RecordingContext final : CredentialProviderExtensionContext {
    std::vector<Error> cancellations;
    void cancelRequest(const Error& error) override { cancellations.push_back(error); }
};

struct ProviderFixture : testing::Test {
    RecordingContext context;
    // Declared after the context, because the controller keeps a reference to it.
    CredentialProviderViewController controller { context };
    std::vector<long> codes() const {
        std::vector<long> out;
        for (const auto& e : context.cancellations) {
            EXPECT_EQ(e.domain, "ASExtensionErrorDomain");
            out.push_back(e.code);
        }
        return out;
    }
};

TEST_F(ProviderFixture, EveryRequestIsCancelledAtOnceOnlyTheSilentOneWithInteractionRequired) {
    const CredentialRequest request { { "example.com", CredentialServiceIdentifier::Type::domain }, "me", "r1" };
    controller.prepareCredentialList({ { "https://example.com", CredentialServiceIdentifier::Type::url } });
    controller.prepareCredentialList({});
    controller.provideCredentialWithoutUserInteraction(request);
    controller.prepareInterfaceToProvideCredential(request);
    // An empty request gets the same answer as a filled one.
    controller.prepareInterfaceToProvideCredential({});
    EXPECT_EQ(codes(), (std::vector<long> { 1, 1, 100, 1, 1 }));
}

TEST_F(ProviderFixture, ConfigurationWaitsForCancelAndEscapePressesIt) {
    controller.loadView();
    controller.prepareInterfaceForExtensionConfiguration();
    EXPECT_TRUE(context.cancellations.empty());
    const auto& view = *controller.view();
    EXPECT_FALSE(view.keyDown("a"));
    EXPECT_TRUE(view.keyDown("\x1b"));
    // The Escape above ran this same action once, so calling it directly gives the second 1; the
    // unmatched "a" added nothing.
    view.button.action();
    EXPECT_EQ(codes(), (std::vector<long> { 1, 1 }));
}

}
}
