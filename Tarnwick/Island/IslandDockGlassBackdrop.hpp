#pragma once
#include <memory>
#include <optional>

#include "UI/UI.hpp"

namespace tarnwick {

// The island's outline (straight top, concave shoulders, rounded bottom) reaching past the body rectangle:
// up by the top extension, and with the shoulder tips flared out into the side extension.
struct IslandNativeGlassShape {
    double cornerRadius { 0 };
    double bodySideInset { 0 };
    double shoulderHeight { 0 };
    double topExtension { 0 };
    double sideExtension { 0 };
    double shoulderOutset { 0 };

    platform::Path path(const Rect& rect) const;
    ui::Shape shape() const;
    bool operator==(const IslandNativeGlassShape&) const = default;
};

// The platform's own glass behind the island shell, in the island's outline, overhanging its frame.
struct IslandDockGlassBackdrop {
    double cornerRadius { 0 };  // scaled by the caller, as the two below
    double bodySideInset { 0 };
    double shoulderHeight { 0 };
    double strength { 1 };
    std::optional<ui::Color> tint {};
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    struct GlassConfiguration {
        double cornerRadius { 0 };
        double bodySideInset { 0 };
        double shoulderHeight { 0 };
        double topExtension { 0 };
        double sideExtension { 0 };
        double shoulderOutset { 0 };
        std::optional<ui::Color> tint {};
        ui::ColorScheme colorScheme { ui::ColorScheme::dark };
        bool operator==(const GlassConfiguration&) const = default;
    };

    // The platform view: does not clip, and sizes its embedded host larger than itself by hand.
    class GlassView final : public ui::PlatformView {
    public:
        GlassConfiguration configuration {};
        void setFrame(const Rect& frame) override;
        std::optional<ui::HostedRoot> hostedRoot() const override;
        // Fits the configuration to the bounds and writes the host's frame and root where they changed.
        void applyConfiguration();

        // The host's frame in the view's own coordinates (origin bottom left, y up), and the configuration
        // its root was last built with.
        const Rect& hostFrame() const { return m_hostFrame; }
        const GlassConfiguration& hostRootConfiguration() const { return m_hostRoot; }
        int hostFrameWrites() const { return m_hostFrameWrites; }
        int hostRootBuilds() const { return m_hostRootBuilds; }

    private:
        Rect m_hostFrame {};
        GlassConfiguration m_hostRoot {};
        int m_hostFrameWrites { 0 };
        int m_hostRootBuilds { 1 };  // the host is made with its first root
    };

    // The update of the platform view for these fields and the environment's glass switch and scheme.
    void update(GlassView& view, bool glassEffectEnabled, ui::ColorScheme scheme) const;
};

}
