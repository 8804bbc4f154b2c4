/*
 * Shows the shelf's current message as an orange capsule. When the message concerns apps whose
 * windows could not be read, the capsule becomes a button that opens a list of them. For that
 * list, unreadableApps turns the service's bundle identifiers into named, sorted entries and the
 * helpers above it draw the rows. One flag drives the popover and is reset when the selected app
 * changes, the message changes kind or the view goes away. The service must be set, since body
 * reads it without a check.
 */
#include "Tarnwick/WindowShelf/WindowShelfMessageView.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Foundation/TextFormat.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// Without a workspace there is no name, and the caller moves on to its next source.
std::optional<std::string> shelfRunningName(const std::string& bundle) {
    auto* workspace = platform::workspace();
    if (!workspace) return std::nullopt;
    for (const auto& app : workspace->runningApplications(bundle)) {
        if (!app || app->isTerminated()) continue;
        const auto name = app->localizedName();
        // The first live process decides. If its name is empty the search ends with no name, so a
        // blank never hides a tile's label.
        return name.empty() ? std::nullopt : std::optional(name);
    }
    return std::nullopt;
}

// Away from factor 1 the line is rounded to whole device pixels and is at least one pixel wide. At
// factor 1.5 on a display scale of 2, 0.7 * 1.5 * 2 = 2.1 rounds to 2 pixels, which is 1 point.
// The display scale must not be zero.
double shelfHairline(double f, double displayScale) {
    if (f == 1) return 0.7;
    return std::max(1.0, roundHalfAwayFromZero(0.7 * f * displayScale)) / displayScale;
}

ui::View unreadableAppRow(const WindowShelfMessageView::UnreadableApp& app, AppIconCache* cache, double f) {
    // A missing cache and a missing icon both lead to the dashed symbol, which gets the same
    // 18-point frame so that the names stay aligned.
    const auto bitmap = cache ? cache->icon(app.bundleIdentifier) : std::nullopt;
    ui::View icon = bitmap ? ui::View(ui::Image(*bitmap).resizable())
                           : ui::View(ui::Image::system("app.dashed").font(ui::Font::system(16 * f)).foregroundStyle(ui::primary.opacity(0.52)));
    // The row is identified by bundle identifier and not by name, because two apps may share a
    // name.
    return ui::HStack(ui::VerticalAlignment::center, 10 * f,
                      { icon.frame(ui::size(18 * f, 18 * f)).accessibilityHidden(),
                        ui::VStack(ui::HorizontalAlignment::leading, 2 * f,
                                   { ui::Text(ui::verbatim, app.name)
                                         .font(ui::Font::system(11 * f, ui::Weight::medium))
                                         .foregroundStyle(ui::primary)
                                         .fixedSize(false, true),
                                     ui::Text("Windows couldn’t be fully read").font(ui::Font::system(11 * f)).foregroundStyle(ui::primary.opacity(0.62)) })
                            .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading) })
        .padding(ui::Edge::horizontal, 12 * f)
        .padding(ui::Edge::vertical, 9 * f)
        .accessibilityElement(ui::AccessibilityChildBehavior::combine)
        .id(app.bundleIdentifier);
}

ui::View unreadableAppsList(const std::vector<WindowShelfMessageView::UnreadableApp>& apps, AppIconCache* cache, double f) {
    ui::Views rows;
    for (const auto& app : apps) rows.push_back(unreadableAppRow(app, cache, f));
    // As high as the rows, up to 280 points, then scrolling.
    const double rowsHeight = double(apps.size()) * 46 * f;
    // The height is worked out at 46 points a row and not measured. Six rows make 276 and need no
    // scrolling; seven make 322, so the list stops at 280 and scrolls. A change to the row's fonts
    // or padding calls for a new look at the 46.
    return ui::VStack(ui::HorizontalAlignment::center, 0,
                      { ui::Text("Unreadable Apps")
                            .font(ui::Font::system(12 * f, ui::Weight::medium))
                            .foregroundStyle(ui::primary.opacity(0.62))
                            .frame(ui::maxWidth(ui::infinity))
                            .padding(ui::Edge::horizontal, 12 * f)
                            .padding(ui::Edge::vertical, 9 * f),
                        ui::View(ui::ScrollView { .axes = ui::ScrollAxes::vertical,
                                                  .content = ui::VStack(ui::HorizontalAlignment::center, 0, std::move(rows)),
                                                  .showsIndicators = true,
                                                  .scrollDisabled = rowsHeight <= 280 * f })
                            .frame(ui::maxHeight(std::min(rowsHeight, 280 * f))) })
        .padding(ui::Edge::vertical, 4 * f)
        .frame(ui::width(286 * f));
}

}

// Takes the first name found: from the running app, then an open-app tile's label, then a window's
// application name, and finally the bundle identifier itself. Every identifier therefore yields
// one entry. The lookup function may be unset, which skips the first source.
std::vector<WindowShelfMessageView::UnreadableApp> WindowShelfMessageView::unreadableApps(
    const std::set<std::string>& bundleIdentifiers, const std::function<std::optional<std::string>(const std::string&)>& runningName,
    const std::vector<Tile>& tiles, const std::vector<WindowShelfItem>& windows) {
    std::vector<UnreadableApp> apps;
    for (const auto& b : bundleIdentifiers) {
        std::optional<std::string> name = runningName ? runningName(b) : std::nullopt;
        if (!name)
            for (const auto& t : tiles)
                if (t.action.kind == TileAction::Kind::openApp && t.action.payload == b) {
                    name = t.label;
                    break;
                }
        if (!name)
            for (const auto& w : windows)
                if (w.bundleIdentifier == b) {
                    name = w.applicationName;
                    break;
                }
        apps.push_back({ b, name.value_or(b) });
    }
    // Equal names are ordered by bundle identifier. The identifiers come from a set and are
    // unique, so the order is the same on each run.
    std::sort(apps.begin(), apps.end(), [](const UnreadableApp& x, const UnreadableApp& y) {
        const int c = text::localizedStandardCompare(x.name, y.name);
        return c != 0 ? c < 0 : x.bundleIdentifier < y.bundleIdentifier;
    });
    return apps;
}

ui::View WindowShelfMessageView::body(const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const auto& message = service->message.get();
    // Even the empty view observes the service; otherwise nothing here would ask for a redraw when
    // a message arrives.
    if (!message) return ui::View(ui::Color::clear).frame(ui::size(0, 0)).observe(*service);
    const ui::Shape capsule = ui::Capsule(ui::CornerStyle::continuous);
    const ui::Color primaryFallback = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark ? ui::Color::white : ui::Color::black;
    ui::View label = ui::Text(ui::verbatim, *message)
                         .font(ui::Font::system(9.5 * f, ui::Weight::medium))
                         .foregroundStyle(ui::Color::orange.opacity(0.92))
                         .lineLimit(1)
                         .padding(ui::Edge::horizontal, 8 * f)
                         .frame(ui::height(22 * f))
                         .background(GlassMaterialSurface { ui::Material::ultraThin, capsule, primaryFallback.opacity(0.1) })
                         .overlay(capsule.stroke(ui::Color::orange.opacity(0.24), shelfHairline(f, scale.displayScale)))
                         .contentShape(capsule)
                         .accessibilityLabel(*message);
    const auto shown = isShowingUnreadableApps;
    ui::View content;
    // Only this kind of message has a list behind it; others stay a plain label that cannot be
    // clicked.
    if (service->isShowingUnreadableAppsMessage()) {
        // Built anew on each run of body, so the list follows the service's current identifiers
        // and windows.
        const auto apps = unreadableApps(service->unreadableBundleIdentifiers.get(), shelfRunningName, appTiles, service->windows.get());
        content = ui::View(ui::Button(std::move(label), [shown] { shown.set(!shown.get()); }))
                      .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                      .popover(shown.binding(), ui::ArrowEdge::bottom,
                               unreadableAppsList(apps, iconCache, f).onExitCommand([shown] { shown.set(false); }))
                      .help("Show apps whose windows couldn’t be read")
                      .accessibilityHint("Shows the apps whose windows couldn’t be read");
    } else {
        content = std::move(label);
    }
    // These handlers close the popover when its list may no longer apply. Without them the flag
    // could stay true and the list could reappear with a later message.
    return content.padding(7 * f)
        .onChange(service->selectedBundleIdentifier.get(),
                  [shown](const std::optional<std::string>&, const std::optional<std::string>&) { shown.set(false); })
        .onChange(service->isShowingUnreadableAppsMessage(), [shown](const bool&, const bool& now) {
            // Reacts only to the change to false; a new message of this kind does not open the
            // list by itself.
            if (!now) shown.set(false);
        })
        .onDisappear([shown] { shown.set(false); })
        .observe(*service);
}

}
