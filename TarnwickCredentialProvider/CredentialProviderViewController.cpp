/*
 * Declines credential requests and builds the notice view as plain values. The three request
 * methods cancel through the context at once, without reading what was asked. Escape and the
 * Cancel button take a longer way to the same call: keyDown runs the button's action, which goes
 * through cancelTapped.
 */
#include "TarnwickCredentialProvider/CredentialProviderViewController.hpp"

namespace tarnwick {

bool CredentialProviderPlaceholderView::keyDown(std::string_view characters) const {
    // Calling an empty std::function throws, so a button without an action leaves the key
    // unhandled.
    if (characters != button.keyEquivalent || !button.action) return false;
    button.action();
    return true;
}

void CredentialProviderViewController::loadView() {
    using View = CredentialProviderPlaceholderView;
    View view;
    view.label.text = notice;
    view.button.title = "Cancel";
    view.button.keyEquivalent = "\x1b";
    // The action keeps the controller's address, so a copy of the view must not be used once the
    // controller is gone.
    view.button.action = [this] { cancelTapped(); };
    view.frame = Rect { { 0, 0 }, { 320, 140 } };
    view.subviews = { View::Item::label, View::Item::button };
    using I = View::Item;
    using A = View::Attribute;
    using R = View::Relation;
    // At a width of 320 the label gets 320 - 24 - 24 = 272.
    view.constraints = {
        { I::label, A::leading, R::equal, I::container, A::leading, 24 },
        { I::label, A::trailing, R::equal, I::container, A::trailing, -24 },
        { I::label, A::top, R::equal, I::container, A::top, 24 },
        { I::button, A::centerX, R::equal, I::container, A::centerX, 0 },
        { I::button, A::top, R::equal, I::label, A::bottom, 18 },
        { I::button, A::bottom, R::lessThanOrEqual, I::container, A::bottom, -20 },
    };
    m_view = std::move(view);
}

void CredentialProviderViewController::cancel(ASExtensionErrorCode code) {
    m_context.cancelRequest(Error(ASExtensionErrorDomain, long(code), {}));
}

void CredentialProviderViewController::cancelTapped() { cancel(ASExtensionErrorCode::userCanceled); }

void CredentialProviderViewController::prepareCredentialList(const std::vector<CredentialServiceIdentifier>&) {
    cancel(ASExtensionErrorCode::userCanceled);
}

void CredentialProviderViewController::provideCredentialWithoutUserInteraction(const CredentialRequest&) {
    // This request runs without an interface, so it answers 100 instead of 1.
    cancel(ASExtensionErrorCode::userInteractionRequired);
}

void CredentialProviderViewController::prepareInterfaceToProvideCredential(const CredentialRequest&) {
    cancel(ASExtensionErrorCode::userCanceled);
}

}
