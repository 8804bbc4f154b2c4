// TarnwickCredentialProvider: makes the application a credential-exchange destination and declines
// every request. No system on this desktop hosts credential providers, so the entry point builds the
// controller and its view against a context that reports each cancellation on standard error.
#include <cstdio>

#include "TarnwickCredentialProvider/CredentialProviderViewController.hpp"

namespace {

class StandardErrorContext final : public tarnwick::CredentialProviderExtensionContext {
public:
    void cancelRequest(const tarnwick::Error& error) override {
        std::fprintf(stderr, "TarnwickCredentialProvider: cancelled (%s %ld)\n", error.domain.c_str(), error.code);
    }
};

}

int main() {
    StandardErrorContext context;
    tarnwick::CredentialProviderViewController controller(context);
    controller.loadView();
    controller.prepareInterfaceForExtensionConfiguration();
    return 0;
}
