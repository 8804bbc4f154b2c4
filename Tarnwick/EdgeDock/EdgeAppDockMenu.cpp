/*
 * Builds the dock's app menu, the choice lists behind its Xcode rows, and the geometry that places
 * and animates it. The height comes from a formula and not from layout, so the sizes in the tiles,
 * the divider and the rows have to agree with contentHeight. edgeAppDockMenuPlacement returns an
 * origin and a fraction saying where along the menu the pointer falls; setAnchor takes such a
 * fraction, and EdgeAppDockMenuTransition scales the menu from the resulting point.
 */
#include "Tarnwick/EdgeDock/EdgeAppDockMenu.hpp"

#include <algorithm>
#include <filesystem>

#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"
#include "UI/Controls.hpp"

namespace tarnwick {

// Drops folders and the last extension only: "Work/App.beta.xcworkspace" becomes "App.beta". The
// result is for display; the choices hand back the full name.
std::string xcodeWorkspaceTitle(const std::string& name) { return std::filesystem::path(name).stem().string(); }

std::vector<EdgeAppDockChoice> xcodeWorkspaceChoices(const EdgeAppDockXcodeContext& context,
                                                     std::function<void(std::optional<std::string>)> choose) {
    // "Active" means no fixed workspace: it is ticked when none is selected and chooses nullopt.
    // Workspaces are listed by name only when there are at least two, so a single one leaves just
    // "Active".
    std::vector<EdgeAppDockChoice> choices { { "Active", !context.selectedWorkspace, [choose] { choose(std::nullopt); } } };
    if (context.workspaces.size() > 1)
        for (const auto& name : context.workspaces)
            choices.push_back({ xcodeWorkspaceTitle(name), context.selectedWorkspace == name, [choose, name] { choose(name); } });
    return choices;
}

std::vector<EdgeAppDockChoice> xcodeSchemeChoices(const EdgeAppDockXcodeContext& context, std::function<void(std::string)> choose) {
    std::vector<EdgeAppDockChoice> choices;
    // Each action captures its own copy of the callback and the name, so the choices can outlive
    // the context. With no active scheme nothing is ticked, because an empty optional equals no
    // string.
    for (const auto& scheme : context.schemes)
        choices.push_back({ scheme, context.activeScheme == scheme, [choose, scheme] { choose(scheme); } });
    return choices;
}

std::vector<EdgeAppDockChoice> xcodeRunDestinationChoices(const EdgeAppDockXcodeContext& context,
                                                          std::function<void(std::string)> choose) {
    std::vector<EdgeAppDockChoice> choices;
    for (const auto& destination : context.runDestinations)
        choices.push_back({ destination, context.selectedRunDestination == destination, [choose, destination] { choose(destination); } });
    return choices;
}

// Tiles are 64 high with gaps of 8, plus 12 of padding above and below. Three items give 192 + 16
// + 24 = 232. The Xcode part adds 120: the divider's 18, three rows of 32 and two gaps of 3. No
// items counts as one row, giving 88. Change these numbers together with the views below.
double EdgeAppDockMenu::contentHeight(std::size_t items, bool xcodeContext) {
    const double rows = double(std::max<std::size_t>(items, 1));
    return rows * 64 + (rows - 1) * 8 + 24 + (xcodeContext ? 120 : 0);
}

namespace {

ui::View dockMenuActionTile(const EdgeAppDockMenuItem& item) {
    const auto face = ui::View(ui::VStack(4, { ui::View(ui::Image::system(item.symbol)).font(ui::Font::system(17, ui::Weight::semibold)).foregroundStyle(item.tint),
                                               ui::View(ui::Text(item.label)).font(ui::Font::system(11, ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.9)).lineLimit(1) }))
                          .frame(ui::size(86, 64))
                          .background(ui::RoundedRectangle(16, ui::CornerStyle::continuous).fill(ui::primary.opacity(0.08)));
    return ui::View(ui::Button(face, item.action)).environment<ui::ButtonStyleKey>(ui::buttonStyle::plain()).accessibilityLabel(item.label);
}

struct DockMenuRow {
    std::string systemImage;
    std::string label;
    std::function<void()> action;
    ui::State<bool> isHovered { false };

    ui::View body(const ui::Environment&) const {
        const auto label = ui::View(ui::HStack(6, { ui::View(ui::Image::system(systemImage)).font(ui::Font::system(12)).foregroundStyle(ui::primary.opacity(0.9)),
                                                    ui::View(ui::Text(this->label)).font(ui::Font::system(11)).foregroundStyle(ui::primary.opacity(0.9))
                                                        .lineLimit(1).truncation(ui::Truncation::tail) }))
                               .padding(ui::Edge::horizontal, 8)
                               .frame(ui::size(108, 32))
                               .contentShape(ui::Rectangle());
        // The binding is captured by value, so the hover callback can still write the state after
        // body has returned.
        const auto hovered = isHovered.binding();
        return ui::View(ui::Button(label, action))
            .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
            .brightness(isHovered.get() ? 0.06 : 0)
            .animation(ui::Animation::easeOut(0.1), isHovered.get())
            .onHover([hovered](bool inside) { hovered.set(inside); })
            .accessibilityLabel(this->label);
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::View EdgeAppDockMenu::body(const ui::Environment&) const {
    ui::Views tiles;
    for (const auto& item : items) tiles.push_back(dockMenuActionTile(item));
    ui::Views column { ui::View(ui::VStack(8, std::move(tiles))) };
    // The outer stack has no spacing of its own, so the heights of the tiles, the divider and the
    // rows add up exactly to the formula.
    if (showsXcodeContext()) {
        column.push_back(ui::View(ui::Rectangle().fill(ui::primary.opacity(0.16))).frame(ui::height(1)).padding(ui::Edge::horizontal, 8).frame(ui::height(18)));
        const auto& x = *xcode;
        column.push_back(ui::View(ui::VStack(3, {
            ui::View(DockMenuRow { "folder.fill", x.selectedWorkspace ? xcodeWorkspaceTitle(*x.selectedWorkspace) : "Active", onWorkspaceMenu }),
            ui::View(DockMenuRow { "list.bullet.rectangle.fill", x.activeScheme.value_or("\u2014"), onSchemeMenu }),
            ui::View(DockMenuRow { "macbook.and.iphone", x.selectedRunDestination.value_or("Destination"), onRunDestinationMenu }),
        })));
    }
    // The same height sets the frame, the surface and its gradient falloff, so they cannot drift
    // apart. The padding of 24 that follows lies outside the surface and is not part of this
    // height.
    const double height = contentHeight();
    return ui::View(ui::VStack(0, std::move(column)))
        .padding(12)
        .frame(ui::size(width(), height))
        .background(ui::View(DetachedIslandDockSurface { .outline = ui::RoundedRectangle(26, ui::CornerStyle::continuous),
                                                         .cornerRadius = 26,
                                                         .renderedHeight = height,
                                                         .backgroundProgress = backgroundProgress,
                                                         .usesCrownGradient = true,
                                                         .falloffLength = height }))
        .padding(24)
        .fixedSize();
}

void EdgeAppDockMenuPresentation::setAnchor(AppDockEdge edge, double fraction) {
    // Limits the fraction to 0...1; written with comparisons so that NaN fails both and becomes 0.
    // Limiting is needed because the placement can return values outside the range when the
    // pointer is beyond the menu's end.
    const double t = fraction > 1 ? 1 : fraction > 0 ? fraction : 0;
    // The anchor lies on the menu's side nearest the dock, and the hidden offset points the same
    // way, so the menu seems to come out of the dock. On the right edge, 0.25 gives the anchor (1,
    // 0.25) and an offset of 6 to the right.
    switch (edge) {
    case AppDockEdge::left:
        anchor = ui::UnitPoint { 0, t };
        hiddenOffset = Size { -6, 0 };
        break;
    case AppDockEdge::right:
        anchor = ui::UnitPoint { 1, t };
        hiddenOffset = Size { 6, 0 };
        break;
    case AppDockEdge::bottom:
        anchor = ui::UnitPoint { t, 1 };
        hiddenOffset = Size { 0, 6 };
        break;
    }
}

ui::View EdgeAppDockMenuTransition::body(const ui::Environment& env) const {
    // With reduced motion neither scale nor offset is applied and only the opacity changes. A
    // hidden menu stays in the tree, so hit testing is turned off to keep it from taking clicks.
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const bool visible = presentation->isVisible.get();
    ui::View view = content.scaleEffect(reduceMotion || visible ? 1.0 : 0.94, presentation->anchor.get());
    if (!visible && !reduceMotion) view = view.offset(presentation->hiddenOffset->width, presentation->hiddenOffset->height);
    return view.opacity(visible ? 1 : 0).allowsHitTesting(visible).observe(*presentation);
}

EdgeAppDockMenuPlacement edgeAppDockMenuPlacement(AppDockEdge edge, Size menu, const Rect& P, const Rect& S, double s,
                                                  double anchor, double anchorX) {
    const double w = menu.width;
    const double h = menu.height;
    EdgeAppDockMenuPlacement placement;
    if (edge == AppDockEdge::bottom) {
        // Centres the menu on anchorX, then keeps it 8 inside S. With S from 0 to 1440, a width of
        // 110 and anchorX 20, x moves from -35 to 8 and the fraction is 12 / 110, about 0.11.
        const double x = std::min(std::max(anchorX - w / 2, S.minX() + 8), S.maxX() - w - 8);
        placement.origin = { x, P.minY() + 24 * s + 96 * s };
        placement.fraction = (anchorX - x) / std::max(1.0, w);
        return placement;
    }
    // Here anchor is measured down from the top while screen y grows upward, hence the subtraction
    // from maxY.
    const double pointerY = P.maxY() - 24 * s - anchor;
    // The upper limit is applied last, so a menu too tall for S keeps its top inside and runs over
    // at the bottom.
    const double y = std::min(std::max(pointerY - h / 2, S.minY() + 8), S.maxY() - h - 8);
    const double x = edge == AppDockEdge::right ? P.minX() + 24 * s - w : P.maxX() - 24 * s;
    placement.origin = { x, y };
    // Measured from the menu's top, as the unit point's y runs downward. With pointerY 776, a
    // height of 280 and S from 0 to 900, y is limited from 636 to 612 and the fraction is 116 /
    // 280, about 0.41. The divisor is at least 1, so an empty menu does not divide by zero.
    placement.fraction = (y + h - pointerY) / std::max(1.0, h);
    return placement;
}

}
