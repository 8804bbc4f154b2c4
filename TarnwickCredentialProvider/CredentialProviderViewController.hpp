#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "TarnwickCredentialProvider/CredentialProviderExtensionContext.hpp"

namespace tarnwick {

// The placeholder's view as plain values: a wrapping notice, a Cancel button and the constraints that
// place them. It becomes a view of the UI layer once that exists.
struct CredentialProviderPlaceholderView {
    enum class Item { container, label, button };
    enum class Attribute { leading, trailing, top, bottom, centerX };
    enum class Relation { equal, lessThanOrEqual };
    // first.attribute  relation  second.attribute + constant
    struct Constraint {
        Item first;
        Attribute firstAttribute;
        Relation relation;
        Item second;
        Attribute secondAttribute;
        double constant;
        bool operator==(const Constraint&) const = default;
    };
    struct Label {
        std::string text;
        bool wraps { true };
        bool centered { true };
        bool translatesAutoresizingMaskIntoConstraints { false };
    };
    struct Button {
        std::string title;
        std::string keyEquivalent;
        bool translatesAutoresizingMaskIntoConstraints { false };
        std::function<void()> action;
    };

    Rect frame;
    Label label;
    Button button;
    std::vector<Item> subviews;  // in the order they were added
    std::vector<Constraint> constraints;

    // A key typed while the view is up: the button's key equivalent presses it. True when handled.
    bool keyDown(std::string_view characters) const;
};

// The credential provider: it supplies no credentials and declines every request.
class CredentialProviderViewController {
public:
    static constexpr const char* notice =
        "tarnwick keeps a copy of your passwords for the island. It does not fill them in yet.";

    explicit CredentialProviderViewController(CredentialProviderExtensionContext& context) : m_context(context) {}

    void loadView();
    const std::optional<CredentialProviderPlaceholderView>& view() const { return m_view; }

    void cancelTapped();
    void prepareCredentialList(const std::vector<CredentialServiceIdentifier>& serviceIdentifiers);
    void provideCredentialWithoutUserInteraction(const CredentialRequest& request);
    void prepareInterfaceToProvideCredential(const CredentialRequest& request);
    // The view stays up until the user presses Cancel.
    void prepareInterfaceForExtensionConfiguration() {}

private:
    void cancel(ASExtensionErrorCode code);
    CredentialProviderExtensionContext& m_context;
    std::optional<CredentialProviderPlaceholderView> m_view;
};

}
