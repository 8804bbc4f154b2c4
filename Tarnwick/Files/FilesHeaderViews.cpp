#include "Tarnwick/Files/FilesHeaderViews.hpp"

#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Presentation/IslandHeaderViews.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

std::string FilesHeaderIdentity::title() const {
    if (dragTitle) return *dragTitle;
    const auto& path = store ? store->browsePath.get() : std::vector<std::filesystem::path> {};
    if (!path.empty() && !path.back().filename().empty()) return path.back().filename().string();
    return "Files";
}

ui::View FilesHeaderIdentity::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::View shown = ui::HStack(5 * f, { islandFont(ui::Image::system("folder.fill"), headerSymbolFont()).foregroundStyle(headerForeground()),
                                         IslandHeaderTitle { title() } });
    if (onEscape) shown = shown.onExitCommand(onEscape);
    return store ? shown.observe(*store) : shown;
}

ui::View FilesHeaderSourcePicker::body(const ui::Environment&) const {
    if (!session) return ui::View();
    auto s = session;
    return IslandHeaderNavigationButton { "chevron.up.chevron.down", "Choose a source", [s] { s->showsSources = !s->showsSources.get(); } }
        .observe(*session);
}

ui::View FilesHeaderActions::body(const ui::Environment&) const {
    if (!session || availableWidth < 24) return ui::View();
    auto s = session;
    return IslandHeaderNavigationButton { "ellipsis", "More", [s] { s->showsMore = !s->showsMore.get(); } };
}

}
