/*
 * Supplies what an island's view tree needs from outside: a text measurer, a root wired to the
 * main queue and platform services, and the display's identity in the environment. Preparation and
 * root creation both take the measurer current at their call, so a desktop one has to be installed
 * before them.
 */
#include "Tarnwick/Island/IslandEnvironment.hpp"

#include "Foundation/RunLoop.hpp"
#include "Platform/FallbackTextShaper.hpp"
#include "Platform/Font.hpp"
#include "Platform/Services.hpp"
#include "UI/Hosting.hpp"
#include "UI/Root.hpp"
#include "UI/SymbolTable.hpp"

namespace tarnwick {

namespace {
// Not owned: whoever installs a shaper keeps it alive while it is in use. Null brings the fallback
// back.
const platform::TextShaper* g_shaper = nullptr;
}

const platform::TextShaper& islandTextShaper() {
    static const platform::FallbackTextShaper fallback;
    return g_shaper ? *g_shaper : fallback;
}

void setIslandTextShaper(const platform::TextShaper* shaper) { g_shaper = shaper; }

void prepareIslandOpening() {
    using platform::FontWeight;
    const platform::TextShaper& shaper = islandTextShaper();
    // A face serves every size: one size each, of the four weights nearly every open page shows.
    for (FontWeight weight : { FontWeight::regular, FontWeight::medium, FontWeight::semibold, FontWeight::bold })
        shaper.prepare(platform::Font::system(13, weight));
    // Called for its side effect alone; the result is not needed here.
    ui::SymbolTable::shared();
}

std::shared_ptr<ui::Root> makeIslandRoot(ui::View content, const std::shared_ptr<platform::Panel>& window, ui::Environment env) {
    auto root = std::make_shared<ui::Root>(std::move(content), islandTextShaper(), &MainQueue::shared(),
                                           ui::withPlatformServices(std::move(env), platform::Services::current()));
    root->setHostPanel(window);
    return root;
}

std::optional<std::uint32_t> islandDisplayID(const ui::Environment& environment) {
    return environment.get<IslandDisplayIDKey>();
}

void setIslandDisplayID(ui::Environment& environment, std::optional<std::uint32_t> displayID) {
    environment.set<IslandDisplayIDKey>(displayID);
}

}
