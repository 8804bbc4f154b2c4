#pragma once
#include <functional>
#include <string>

#include "UI/UI.hpp"

namespace tarnwick {

// The brand mark of the welcome page: a screen with the island at its top edge, in the setup accent.
struct IslandSetupBrandMark {
    double side { 58 };  // unscaled
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The welcome page with its pane: the preview, then the headline that fades in and rises once.
struct IslandSetupWelcomeView {
    bool hoverOpens { true };
    std::string startTitle { "Get Started" };
    std::function<void()> onStart {};
    ui::View preview {};
    ui::State<bool> headlineShown { false };

    static std::string tagline(bool hoverOpens);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The tour step: where pages, actions and settings are.
struct IslandSetupNavigationSummary {
    bool hoverOpens { true };
    bool hasPracticed { false };

    struct Hint {
        std::string symbol, title, text;
    };
    static std::vector<Hint> hints(bool hoverOpens);
    static std::string subtitle(bool hasPracticed);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The Face Unlock step while its setup flow is not running.
struct IslandSetupFaceUnlockOffer {
    bool isSetUp { false };
    static constexpr const char* setUpNote = "Face Unlock is set up";
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The edge-dock step: a heading over the dock's own settings controls.
struct IslandSetupEdgeDockControls {
    ui::View controls {};
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The last step: what to try now, and whether the island opens at login.
struct IslandSetupClosingPage {
    ui::Binding<bool> opensAtLogin;
    static constexpr const char* loginTitle = "Open at login";
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
