/*
 * Draws pieces of the window deck: the button for a new window, the card of an app without
 * windows, the stack of other apps' windows and the line between the two groups. Both cards build
 * a picture 150 points high and a block of titles, then hand them to one shared wrapper that deals
 * with click, focus, hover and lift. The button and the line keep to the same 150-point band, so
 * they stand beside the pictures and not the titles. Callbacks and disabled flags are copied when
 * a body runs, so the closures do not reach back into the view struct.
 */
#include "Tarnwick/WindowShelf/WindowShelfDeckItems.hpp"

#include <algorithm>
#include <set>

#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/IslandContentCore/TileStatus.hpp"
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/WindowShelf/WindowShelfSurfaces.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

using OptionalFocus = ui::Binding<std::optional<std::string>>;

// Ties the view to one shared optional id, so at most one item counts as focused. Losing focus
// clears the binding only while it still holds this id. If focus moves from "a" to "b" and "b"
// reports its gain first, the binding already says "b" when "a" reports its loss, and an
// unconditional clear would wipe the new focus.
ui::View focusableDeckItem(ui::View view, const OptionalFocus& focus, const std::string& id) {
    return view.focusable([focus, id] { return focus.get() == id; },
                          [focus, id](bool on) {
                              if (on) focus.set(id);
                              else if (focus.get() == id) focus.set(std::nullopt);
                          });
}

// A card of the deck that lifts under the pointer: its content `width` wide and 192 tall, running `action`
// unless interaction is off.
ui::View liftingDeckCard(ui::View content, double width, std::function<void()> action, bool disabled, const OptionalFocus& focus,
                         const std::string& focusID, ui::Binding<bool> hover, bool hovered, bool reduceMotion, double f) {
    // Reduced motion takes away the lift and its animation, but the callers still change outlines
    // and shadows on hover. At factor 1 a lifted card 150 points wide grows by 1.5 points and
    // rises by one.
    const bool lifted = hovered && !reduceMotion;
    // Content is pinned to the top left of the 192-point frame, so neighbouring pictures line up
    // whatever the height of their titles. The rectangular content shape takes in the empty gap
    // between picture and titles as well.
    return focusableDeckItem(ui::View(ui::Button(content.frame(ui::size(scaled(width, f), scaled(192, f)), ui::Alignment::topLeading)
                                                     .contentShape(ui::Rectangle()),
                                                 [action, disabled] {
                                                     // The flag is tested here as well as passed to
                                                     // disabled() below, so the handler itself refuses to
                                                     // run. An unset action makes the click do nothing.
                                                     if (!disabled && action) action();
                                                 }))
                                 .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain()),
                             focus, focusID)
        .onHover([hover](bool on) { hover.set(on); })
        .scaleEffect(lifted ? 1.01 : 1.0)
        .offset(0, lifted ? -scaled(1, f) : 0)
        .animation(reduceMotion ? std::nullopt : std::optional(windowShelfHoverAnimation()), hovered)
        .disabled(disabled);
}

// A tile's icon as the shelf draws it: not pinned or muted, no badge, tinted by the tile.
ui::View shelfTileIcon(const Tile& tile, double symbolSize, bool isPinned = false, bool isMuted = false) {
    // Callers here pass symbolSize in unscaled points (35, 25 or 9) and scale only the frame they
    // put around the icon.
    return ui::View(TileIconView { .tile = tile,
                                   .isPinned = isPinned,
                                   .isMuted = isMuted,
                                   .symbolSize = symbolSize,
                                   .symbolTint = colorFromHex(tile.tintHex),
                                   .hoverAnimationEnabled = true });
}

}

std::string WindowShelfNewWindowButton::availabilityHelp(const WindowShelfNewWindowAvailability& availability) {
    // A known command wins over a reason, and the last text covers the case where there is
    // neither. helpText() compares against this exact string to add the app's name, so rewording
    // it here alone would drop the name from the tooltip.
    if (availability.command()) return "New Window";
    if (const auto* reason = availability.unavailableReason()) return *reason;
    return "Checking for a New Window command…";
}

ui::View WindowShelfNewWindowButton::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The spinner and the plus sign share one fixed 22 by 32 frame, so switching between them does
    // not change the button's size in the deck.
    ui::View glyph = isOpening ? ui::View(ui::ProgressView {}).environment<ui::ControlSizeKey>(ui::ControlSize::small)
                               : ui::View(ui::Image::system("plus").font(ui::Font::system(scaled(16, f), ui::Weight::medium)));
    const auto run = action;
    return ui::View(ui::Button(ui::ZStack({ glyph }).frame(ui::size(scaled(22, f), scaled(32, f))), [run] {
               if (run) run();
           }))
        .environment<ui::ButtonStyleKey>(IslandHeaderButtonStyle())
        .help(helpText())
        .accessibilityLabel("New window in " + appName)
        .accessibilityValue(isOpening ? "Opening" : "")
        .frame(ui::size(scaled(32, f), scaled(150, f)));
}

ui::View WindowShelfLaunchAppCard::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const bool hovered = isHovered.get();
    const bool focused = focus.get() == focusID;
    // The open action changes words only: the verb, the subtitle and the accessibility value. The
    // picture is the same and onLaunch runs in both cases, so the callback has to handle launching
    // and reopening.
    const bool launch = openAction == WindowShelfAppOpenAction::launch;
    const std::string verb = launch ? "Launch" : "Open";
    const ui::RoundedRectangle rounded(scaled(14, f), ui::CornerStyle::continuous);

    const ui::Circle circle;
    // Hover and focus both strengthen the badge's symbol and rim, while the card's outline further
    // down reacts to hover alone. For this card, keyboard focus therefore shows on the badge. The
    // last offset pushes the badge five points past the icon's bottom right corner.
    const ui::View playBadge = ui::ZStack({ ui::View(GlassMaterialSurface { ui::Material::regular, circle,
                                                                            ui::Color(ui::hierarchicalColor(0, env.get<ui::ColorSchemeKey>())).opacity(dark ? 0.18 : 0.10) }),
                                            ui::Image::system("play.fill")
                                                .font(ui::Font::system(scaled(9.5, f), ui::Weight::bold))
                                                .foregroundStyle(ui::primary.opacity(hovered || focused ? 0.88 : 0.68))
                                                .offset(scaled(0.5, f), 0) })
                                   .frame(ui::size(scaled(26, f), scaled(26, f)))
                                   .overlay(circle.stroke(ui::primary.opacity(hovered || focused ? 0.2 : 0.11), windowShelfHairline(0.75, pt)))
                                   .shadow(ui::Color::black.opacity(0.16), scaled(3, f), 0, scaled(1.5, f))
                                   .offset(scaled(5, f), scaled(5, f))
                                   .accessibilityHidden();
    // The icon is flattened into one group before it gets its shadow, so the shadow follows the
    // whole icon and not its separate layers. The badge is laid over it afterwards and keeps its
    // own shadow.
    const ui::View icon = tileIconShadow(shelfTileIcon(tile, 35, isPinned, isMuted).frame(ui::size(scaled(64, f), scaled(64, f))).compositingGroup(), true,
                                         env.get<ui::ColorSchemeKey>(), 1)
                              .overlay(playBadge, ui::Alignment::bottomTrailing);
    // The outline is added after the clip because a stroke is centred on its path; clipping
    // afterwards would cut off its outer half. The card shadows come later still, or the clip
    // would remove them.
    ui::View block = ui::ZStack({ rounded.fill(ui::primary.opacity(dark ? 0.11 : 0.05)), icon })
                         .frame(ui::size(scaled(147, f), scaled(150, f)))
                         .clipShape(rounded)
                         .overlay(rounded.stroke(ui::primary.opacity(hovered ? 0.25 : 0.10), windowShelfHairline(hovered ? 0.95 : 0.75, pt)));
    block = windowShelfCardShadows(block, hovered, f);
    const ui::View titles = ui::VStack(ui::HorizontalAlignment::leading, scaled(1, f),
                                       { ui::Text(ui::verbatim, tile.label)
                                             .font(ui::Font::system(scaled(12, f), ui::Weight::medium))
                                             .foregroundStyle(ui::primary.opacity(0.9))
                                             .lineLimit(1)
                                             .truncation(ui::Truncation::middle),
                                         ui::Text(launch ? "Not Running" : "Open App")
                                             .font(ui::Font::system(scaled(10, f)))
                                             .foregroundStyle(ui::primary.opacity(0.46))
                                             .lineLimit(1) })
                                .padding(ui::Edge::horizontal, scaled(4, f))
                                .frame(ui::maxWidth(ui::infinity).minHeight(scaled(30, f)), ui::Alignment::topLeading);
    const auto run = onLaunch;
    const auto disabled = isInteractionDisabled;
    // The content needs at least 150 + 8 + 30 = 188 points, which fits the wrapper's height of
    // 192.
    return liftingDeckCard(ui::VStack(ui::HorizontalAlignment::leading, scaled(8, f), { block, titles }), 147, run, disabled, focus, focusID,
                           isHovered.binding(), hovered, reduceMotion, f)
        .help(verb + " " + tile.label)
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel(verb + " " + tile.label)
        .accessibilityValue(launch ? "Not Running" : "No Open Windows")
        .accessibilityHint(verb + " the app")
        .accessibilityAction([run, disabled] {
            // The card's children are hidden from accessibility, so it offers an action of its
            // own, with the same test as the click.
            if (!disabled && run) run();
        });
}

// Index 0 is the front preview and has the largest offset; those behind it sit further up and to
// the left. A count of zero or above three gives an empty list, so callers must clamp the count
// before indexing.
std::vector<Point> WindowShelfAllWindowsStack::previewOffsets(std::size_t count, bool fanned) {
    std::vector<Point> out;
    switch (count) {
    case 1: out = { { 12, 12 } }; break;
    case 2: out = { { 16, 18 }, { 8, 4 } }; break;
    case 3: out = { { 18, 24 }, { 12, 12 }, { 6, 0 } }; break;
    default: break;
    }
    // Fanning moves only the previews behind the front one, and only upwards. With three, the y
    // offsets 24, 12, 0 become 24, 11, -3. The front stays put, so the icons and titles placed
    // relative to it do not shift on hover.
    if (fanned) {
        if (out.size() > 1) out[1].y -= 1;
        if (out.size() > 2) out[2].y -= 3;
    }
    return out;
}

// Picks the first window of each app, for up to three apps, in window order. Unlike the previews,
// it looks past the third window: for apps A, A, B, C the previews show A, A, B and the icons A,
// B, C.
std::vector<WindowShelfItem> WindowShelfAllWindowsStack::iconWindows() const {
    std::vector<WindowShelfItem> out;
    std::set<std::string> seen;
    for (const auto& w : windows) {
        if (out.size() == 3) break;
        if (seen.insert(w.bundleIdentifier).second) out.push_back(w);
    }
    return out;
}

// Counts the windows held by the stack, so one gives "1 additional window, collapsed". The visible
// subtitle uses totalWindowCount instead, and the two numbers may differ.
std::string WindowShelfAllWindowsStack::accessibilityValueText() const {
    return std::to_string(windows.size()) + " additional " + (windows.size() == 1 ? "window" : "windows") + ", collapsed";
}

ui::View WindowShelfAllWindowsStack::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const bool hovered = isHovered.get();
    const bool focused = focus.get() == focusID;
    // Drawing and the observe() call at the end use this same cache. A cache passed in is not
    // owned here and must outlive the view.
    AppIconCache& cache = iconCache ? *iconCache : AppIconCache::shared();
    // Clamping to three keeps every index below inside the list that previewOffsets returns.
    const std::size_t n = std::min<std::size_t>(windows.size(), 3);
    const auto offsets = previewOffsets(n, hovered && !reduceMotion);
    // Uses the resting offsets even while fanned. Without windows there is no element 0 to read,
    // so the offset of a single preview stands in.
    const Point front = n > 0 ? previewOffsets(n, false)[0] : Point { 12, 12 };
    // The room left between the front preview and the right and bottom edges of the area. One
    // window gives 150 - (12 + 126) = 12 on both sides; three give 6 on the right and 0 at the
    // bottom.
    const double trailingInset = std::max(150 - (front.x + 126), 0.0), bottomInset = std::max(150 - (front.y + 126), 0.0);

    const ui::RoundedRectangle rounded(scaled(13, f), ui::CornerStyle::continuous);
    ui::Views previews;
    for (std::size_t i = n; i-- > 0;) {  // the back first, so the first window lies on top
        const auto& w = windows[i];
        ui::View content;
        // Falls back from the window's own thumbnail to its app's tile icon, then to the running
        // app's icon, and last to a generic symbol. Thumbnails are looked up by window id, tiles
        // by bundle identifier.
        if (const auto t = thumbnails.find(w.id); t != thumbnails.end()) content = t->second.view().scaledToFill();
        else if (const auto tile = tilesByBundleIdentifier.find(w.bundleIdentifier); tile != tilesByBundleIdentifier.end())
            content = tileIconShadow(shelfTileIcon(tile->second, 25).frame(ui::size(scaled(46, f), scaled(46, f))).compositingGroup(), true, scheme, 1);
        else if (const auto icon = cache.runningApplicationIcon(w.bundleIdentifier, w.processIdentifier, w.launchDate))
            content = ui::View(ui::Image(*icon).resizable())
                          .scaledToFit()
                          .frame(ui::size(scaled(46, f), scaled(46, f)))
                          .shadow(ui::Color::black.opacity(0.16), scaled(3, f), 0, scaled(1.5, f));
        else
            content = ui::Image::system("app.fill").font(ui::Font::system(scaled(25, f), ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.42));
        // Only the front preview shows state, and focus outranks hover when both apply.
        const bool isFront = i == 0;
        ui::View border = isFront && focused ? rounded.stroke(env.get<ui::TintKey>().opacity(0.94), windowShelfHairline(1.35, pt))
                        : isFront && hovered ? rounded.stroke(ui::primary.opacity(0.25), windowShelfHairline(0.75, pt))
                                             : rounded.stroke(ui::primary.opacity(0.12), windowShelfHairline(0.75, pt));
        // The previews refuse hits so that the pointer reaches the card's button. With three
        // windows the z-indexes are 3, 2, 1 from front to back, in agreement with the order in
        // which they are added.
        previews.push_back(windowShelfPreviewSurface(ui::ZStack({ content }).frame(ui::size(scaled(126, f), scaled(126, f))).clipShape(rounded), 13)
                               .overlay(border)
                               .shadow(ui::Color::black.opacity(isFront ? 0.13 : 0.08), scaled(isFront ? 4 : 3, f), 0, scaled(isFront ? 2 : 1, f))
                               .opacity(i == 0 ? 1 : i == 1 ? 0.64 : 0.36)
                               .allowsHitTesting(false)
                               .accessibilityHidden()
                               .offset(scaled(offsets[i].x, f), scaled(offsets[i].y, f))
                               .zIndex(double(n - i)));
    }
    ui::View area = ui::ZStack(ui::Alignment::topLeading, std::move(previews)).frame(ui::size(scaled(150, f), scaled(150, f)), ui::Alignment::topLeading);
    const auto clusterWindows = iconWindows();
    if (!clusterWindows.empty()) {
        ui::Views icons;
        // Same fallback as the previews but without thumbnails, since these icons name apps and
        // not windows.
        for (const auto& w : clusterWindows) {
            ui::View icon;
            if (const auto tile = tilesByBundleIdentifier.find(w.bundleIdentifier); tile != tilesByBundleIdentifier.end())
                icon = shelfTileIcon(tile->second, 9);
            else if (const auto bitmap = cache.runningApplicationIcon(w.bundleIdentifier, w.processIdentifier, w.launchDate))
                icon = ui::View(ui::Image(*bitmap).resizable()).scaledToFit();
            else
                icon = ui::ZStack({ ui::View(GlassMaterialSurface { ui::Material::thin, ui::RoundedRectangle(scaled(5, f), ui::CornerStyle::continuous),
                                                                    ui::Color(ui::hierarchicalColor(0, scheme)).opacity(0.1) }),
                                    ui::Image::system("app.fill").font(ui::Font::system(scaled(10, f), ui::Weight::semibold)).foregroundStyle(ui::primary.opacity(0.58)) });
            icons.push_back(icon.frame(ui::size(scaled(20, f), scaled(20, f))));
        }
        // The negative spacing makes 20-point icons overlap by 8, so three of them span 20 + 12 +
        // 12 = 44 points. The insets place the cluster five points inside the front preview's
        // corner: with three windows, 11 from the right edge and 5 from the bottom.
        area = area.overlay(ui::HStack(ui::VerticalAlignment::center, scaled(-8, f), std::move(icons))
                                .shadow(ui::Color::black.opacity(0.22), scaled(2.5, f), 0, scaled(1.5, f))
                                .allowsHitTesting(false)
                                .accessibilityHidden()
                                .padding(ui::Edge::trailing, scaled(trailingInset + 5, f))
                                .padding(ui::Edge::bottom, scaled(bottomInset + 5, f)),
                            ui::Alignment::bottomTrailing);
    }
    area = windowShelfCardShadows(area, hovered, f);
    // The titles sit under the front preview, four points in from each side. With three windows
    // the paddings are 22 and 10, leaving 118 of 150 points; the other counts leave 118 too.
    const ui::View titles = ui::VStack(ui::HorizontalAlignment::leading, scaled(1, f),
                                       { ui::Text("All Windows").font(ui::Font::system(scaled(12, f), ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.9)).lineLimit(1),
                                         ui::Text(ui::verbatim, std::to_string(totalWindowCount) + (totalWindowCount == 1 ? " window" : " windows"))
                                             .font(ui::Font::system(scaled(10, f)).monospacedDigit())
                                             .foregroundStyle(ui::primary.opacity(0.46))
                                             .lineLimit(1) })
                                .padding(ui::Edge::leading, scaled(front.x + 4, f))
                                .padding(ui::Edge::trailing, scaled(trailingInset + 4, f))
                                .frame(ui::maxWidth(ui::infinity).minHeight(scaled(30, f)), ui::Alignment::topLeading);
    const auto expand = onExpand;
    const auto disabled = isInteractionDisabled;
    return liftingDeckCard(ui::VStack(ui::HorizontalAlignment::leading, scaled(8, f), { area, titles }), 150, expand, disabled, focus,
                           focusID, isHovered.binding(), hovered, reduceMotion, f)
        .help("Show windows from every app")
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel("All Windows")
        .accessibilityValue(accessibilityValueText())
        .accessibilityHint("Expand to show each window in the rail")
        .accessibilityAction([expand, disabled] {
            if (!disabled && expand) expand();
        })
        .observe(cache);
}

ui::View WindowShelfGroupDivider::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The line is 128 points high, centred in the 150-point band with 11 above and below. The
    // 192-point frame then holds that band at the top, level with the cards' pictures.
    return ui::Rectangle()
        .fill(ui::primary.opacity(0.14))
        .frame(ui::size(scaled(0.75, f), scaled(128, f)))
        .frame(ui::size(scaled(1, f), scaled(150, f)))
        .frame(ui::height(scaled(192, f)), ui::Alignment::top)
        .allowsHitTesting(false)
        .accessibilityHidden();
}

}
