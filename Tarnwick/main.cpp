// Process entry. Until the island exists, each display shows its black surface at the top centre.
#include <cstdio>
#include <map>
#include <memory>

#include "Platform/Desktop/DesktopApplication.hpp"
#include "Platform/Desktop/QtRunLoop.hpp"
#include "Platform/Panels.hpp"
#include "Platform/Screens.hpp"
#include "UI/Root.hpp"
#include "UI/UI.hpp"

using namespace tarnwick;

namespace {

constexpr Size kIslandSize { 200, 32 };
constexpr double kCornerRadius = 12;

// One panel per display, made again whenever the displays change.
class Islands {
public:
    Islands(platform::Services& services, const platform::TextShaper& shaper, MainQueue& main)
        : m_services(services), m_shaper(shaper), m_main(main) {
        rebuild();
        m_changes = services.screens->didChangeScreenParameters.connect([this] { rebuild(); });
    }

private:
    void rebuild() {
        std::map<std::uint32_t, std::shared_ptr<platform::Panel>> panels;
        for (const auto& screen : m_services.screens->screens()) {
            auto panel = m_panels.count(screen.displayID) ? m_panels[screen.displayID] : makePanel();
            panel->setFrame({ screen.frame.midX() - kIslandSize.width / 2, screen.frame.maxY() - kIslandSize.height,
                              kIslandSize.width, kIslandSize.height });
            panel->orderFrontRegardless();
            panels[screen.displayID] = panel;
        }
        for (auto& [id, panel] : m_panels)
            if (!panels.count(id)) panel->orderOut();
        m_panels = std::move(panels);
    }

    std::shared_ptr<platform::Panel> makePanel() {
        platform::PanelConfiguration configuration;
        configuration.level = platform::WindowLevel::shielding;
        configuration.title = "Tarnwick";
        auto panel = m_services.panels->makePanel(configuration);
        panel->setContent(std::make_shared<ui::Root>(
            ui::UnevenRoundedRectangle(0, kCornerRadius, kCornerRadius, 0, ui::CornerStyle::continuous).fill(ui::Color::black),
            m_shaper, &m_main));
        return panel;
    }

    platform::Services& m_services;
    const platform::TextShaper& m_shaper;
    MainQueue& m_main;
    std::map<std::uint32_t, std::shared_ptr<platform::Panel>> m_panels;
    Cancellable m_changes;
};

}

int main(int argc, char** argv) {
    platform::desktop::DesktopApplication app(argc, argv);
    Islands islands(app.services(), app.textShaper(), app.loop().main());
    app.loop().main().async([] { std::fputs("Tarnwick started\n", stderr); });
    const int status = app.run();
    std::fputs("Tarnwick stopped\n", stderr);
    return status;
}
