/*
 * Shows shortcuts as a grid of icon buttons and runs the pressed one in a separate process. `body`
 * asks the store to load on appearing, takes the chosen shortcuts or else all of them, and lets
 * `gridMetrics` fit them to the measured size. That calculation works in unscaled units, so sizes
 * are divided by the island's factor on the way in and scaled again on the way out. The tiles
 * share one hovered name, which lets only one of them be enlarged at a time.
 */
#include "Tarnwick/Glances/ShortcutsGlanceWidget.hpp"

#include <algorithm>
#include <cmath>

#include "Foundation/Process.hpp"
#include "Foundation/TextFormat.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetEditChrome.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"

namespace tarnwick {

// Keeps the order of `chosen` and skips names that no longer match a shortcut. If nothing is left,
// all are shown, so the result is empty only when `all` is.
std::vector<ShortcutInfo> ShortcutsWidget::items(const std::vector<std::string>& chosen, const std::vector<ShortcutInfo>& all) {
    std::vector<ShortcutInfo> out;
    for (const auto& name : chosen) {
        const auto it = std::find_if(all.begin(), all.end(), [&](const ShortcutInfo& s) { return s.name == name; });
        if (it != all.end()) out.push_back(*it);
    }
    return out.empty() ? all : out;
}

// The 28 is the padding of 14 on both sides, 9 the gap, and 63 a full tile of 54 plus one gap. For
// 6 items in 364 by 154: 336 / 63 = 5.33 gives 5 columns, two rows show all 6, and the cells of 60
// by 58.5 are capped at 54.
ShortcutsWidget::GridMetrics ShortcutsWidget::gridMetrics(int count, double width, double height) {
    const double aw = std::max(1.0, width - 28);
    const double ah = std::max(1.0, height - 28);
    const double c = roundHalfAwayFromZero(aw / 63);
    const int limit = c >= 3 ? int(c) : 2;
    // At most two rows; items beyond that are not shown. A count of zero still gives one column
    // and one row, so the divisions below never meet a zero.
    const int visible = std::max(0, std::min(count, 2 * limit));
    const int columns = visible < 2 ? 1 : std::min(limit, visible);
    const int rows = std::max(1, (visible + columns - 1) / columns);
    const double cellWidth = (aw - (columns - 1) * 9) / columns;
    const double cellHeight = (ah - (rows - 1) * 9) / rows;
    return { columns, visible, std::max(1.0, std::min({ 54.0, cellWidth, cellHeight })) };
}

// Leaving clears the name only if it is still this tile's own, so a late exit from A does not undo
// an entry into B.
std::optional<std::string> ShortcutsWidget::hovered(const std::optional<std::string>& current, const std::string& name, bool entering) {
    if (entering) return name;
    return current == name ? std::nullopt : current;
}

void ShortcutsWidget::runShortcut(const std::string& name) {
    // Only launched: nobody waits for it, reads it or is told when it fails; the list of children keeps
    // each until it ends.
    static std::vector<std::unique_ptr<Process>> running;
    // Ended processes are removed at the next launch, not when they end, so the last ones stay in
    // the list until then.
    std::erase_if(running, [](const std::unique_ptr<Process>& p) { return !p->isRunning(); });
    // The name is passed as one argument of its own, so spaces or quotes in it need no escaping.
    auto process = std::make_unique<Process>(ShortcutIconStore::shortcutsTool, std::vector<std::string> { "run", name });
    if (process->start()) running.push_back(std::move(process));
}

// Does nothing if there is no workspace or the app cannot be found.
void ShortcutsWidget::openShortcutsApp() {
    auto* ws = platform::workspace();
    if (!ws) return;
    if (const auto app = ws->urlForApplication(shortcutsBundleIdentifier)) ws->openApplication(*app, {});
}

namespace {

struct ShortcutTile {
    ShortcutInfo item;
    double side { 54 };
    ui::State<std::optional<std::string>> hoveredName;
    ui::View body(const ui::Environment& env) const {
        const auto pt = env.get<IslandLayoutScaleKey>();
        const auto scheme = env.get<ui::ColorSchemeKey>();
        const double s = glanceScaled(side, pt);
        // The fallback symbol is sized from the tile, but never below 11: a side of 54 gives 16.2,
        // while 30 would give 9 and is raised to 11.
        ui::View label = item.icon ? ui::View(ui::Image(*item.icon).resizable().interpolation(ui::Interpolation::high))
                                         .aspectRatio(std::nullopt, ui::ContentMode::fit)
                                         .scaleEffect(1.15)
                                   : ui::View(ui::Image::system("wand.and.stars")
                                                  .font(glanceFont(std::max(11.0, side * 0.3), ui::Weight::semibold, pt))
                                                  .foregroundStyle(glanceSecondaryInk(scheme)));
        const bool isHovered = hoveredName.get() == item.name;
        // The hover scale comes after the frame, so an enlarged tile does not push its neighbours.
        label = label.frame(ui::size(s, s)).scaleEffect(isHovered ? 1.08 : 1.0).contentShape(ui::Rectangle());
        const std::string name = item.name;
        const auto hover = hoveredName;
        return ui::View(GlanceWidgetButton { label, [name] { ShortcutsWidget::runShortcut(name); } })
            .onHover([hover, name](bool inside) { hover.set(ShortcutsWidget::hovered(hover.get(), name, inside)); })
            .animation(ui::Animation::spring(0.26, 0.7, 0), isHovered)
            .help("Run \u201c" + name + "\u201d")
            .accessibilityLabel("Run " + name);
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::View ShortcutsWidget::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const auto list = items(model->shortcutWidgetNames.get(), store->shortcuts.get());
    // The closure holds a bare pointer, so the store has to outlive the view. Both branches below
    // use it on appearing; without it in the empty one, a store not yet loaded would stay empty.
    ShortcutIconStore* s = store;
    const auto loadIfNeeded = [s] { s->loadIfNeeded(); };
    if (list.empty()) {
        const ui::View label = ui::VStack(ui::HorizontalAlignment::center, glanceScaled(6, pt), {
            ui::Image::system("wand.and.stars").font(glanceFont(16, ui::Weight::semibold, pt)).foregroundStyle(glanceSecondaryInk(scheme)),
            MicroLabel { "OPEN SHORTCUTS", 9, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) },
        })
                                   .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                                   .contentShape(ui::Rectangle());
        return ui::View(GlanceWidgetButton { label, [] { openShortcutsApp(); } }).onAppear(loadIfNeeded).observe(*store);
    }
    const bool wide = isWide;
    const auto hover = hoveredName;
    return ui::GeometryReader([=](const ui::GeometryProxy& proxy) -> ui::View {
                const double W = unscaled(proxy.size().width, pt.factor);
                const double tileH = unscaled(proxy.size().height, pt.factor);
                // The wide form gives up 11 for the heading and 7 for the gap under it, the same
                // numbers used in the stack below: a height of 172 leaves 154 for the grid.
                const double H = wide ? std::max(1.0, tileH - 11 - 7) : tileH;
                const GridMetrics g = gridMetrics(int(list.size()), W, H);
                ui::Views cells;
                // `visible` never exceeds the list's size, so the index stays in range.
                for (int i = 0; i < g.visible; ++i) cells.push_back(ui::View(ShortcutTile { list[std::size_t(i)], g.side, hover }).id(list[std::size_t(i)].name));
                std::vector<ui::GridItem> columns(std::size_t(g.columns), ui::GridItem::fixed(glanceScaled(g.side, pt)).withSpacing(glanceScaled(9, pt)));
                const ui::View grid = ui::LazyVGrid(std::move(columns), ui::HorizontalAlignment::center, glanceScaled(9, pt), std::move(cells))
                                          .frame(ui::size(glanceScaled(std::max(1.0, W - 28), pt), glanceScaled(std::max(1.0, H - 28), pt)));
                ui::Views stack;
                if (wide)
                    stack.push_back(ui::View(MicroLabel { "SHORTCUTS", 9, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) })
                                        .frame(ui::height(glanceScaled(11, pt)), ui::Alignment::leading));
                stack.push_back(grid);
                return ui::VStack(ui::HorizontalAlignment::leading, glanceScaled(7, pt), std::move(stack)).padding(glanceScaled(14, pt));
            })
        .onAppear(loadIfNeeded)
        .observe(*store);
}

}
