/*
 * Builds two setup pages, one for theme and island size and one for the glass surface, around a
 * shared miniature desktop with a sample island on it. The miniature measures its own width,
 * derives a layout factor from it and puts that factor into the environment, from which the sample
 * island takes its sizes. The pages hold bindings to the settings: tiles, slider and switch write
 * through them, and each body reads them again to pick the selected tile, labels and percentages.
 * A size being dragged lives in a separate draft that outranks the stored size until it is
 * cleared. The section, divider and tile views at the end are the building blocks of the first
 * page, and the divider also serves the second.
 */
#include "Tarnwick/Settings/IslandSetupAppearance.hpp"

#include <cmath>

#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemo.hpp"
#include "Tarnwick/Island/IslandScale.hpp"
#include "Tarnwick/Island/IslandShellSurface.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Presentation/IslandScaleControl.hpp"
#include "Tarnwick/Settings/IslandSetupLook.hpp"

namespace tarnwick {

namespace {

using Theme = IslandViewModelAppearance::AppearancePreference;

// Takes the size as it is at factor 1 and scales it here, so callers must not scale it themselves.
ui::Font setupSystemFont(double size, ui::Weight weight, double f) { return ui::Font::system(scaled(size, f), weight); }

ui::LinearGradient twoColour(ui::Color from, ui::Color to, ui::UnitPoint start, ui::UnitPoint end) {
    return ui::LinearGradient { ui::Gradient::colors({ from, to }), start, end };
}

// A wallpaper band: from (x0·w, 0) a cubic to (x1·w, h), then along the bottom and up the trailing edge.
ui::Shape wallpaperBand(double x0, double c1x, double c1y, double c2x, double c2y, double x1) {
    // The numbers are captured by value because the shape calls this later, once its rectangle is
    // known. All of them are fractions of that rectangle, so the band stretches with it. With x0
    // 0.4 and x1 0.1 in a 100 by 50 rectangle at the origin, the curve runs from (40, 0) to (10,
    // 50), and the lines go on to (100, 50) and (100, 0) before closing.
    return ui::Shape([=](const Rect& r) {
        const double w = r.size.width, h = r.size.height, ox = r.origin.x, oy = r.origin.y;
        platform::Path p;
        p.moveTo({ ox + x0 * w, oy });
        p.cubicTo({ ox + c1x * w, oy + c1y * h }, { ox + c2x * w, oy + c2y * h }, { ox + x1 * w, oy + h });
        p.lineTo({ ox + w, oy + h });
        p.lineTo({ ox + w, oy });
        p.close();
        return p;
    });
}

}

// The first value is the plain factor for this width, the second the same factor held at
// smallestFactor or above. They are equal until the preview gets narrow. From there on the island
// is laid out at the larger one and shrunk as a picture, so text and spacing are never computed
// below the limit.
IslandAppearanceDesktopPreview::Geometry IslandAppearanceDesktopPreview::geometry(double width, double islandSize) {
    const double a = width / referenceWidth * islandSize;
    return { a, std::max(smallestFactor, a) };
}

// The order is the stacking order: the gradient fills the whole area, the first band covers it
// from the curve to the trailing edge, and the second band, which starts further right, covers
// part of the first.
ui::View IslandAppearanceWallpaper::body(const ui::Environment&) const {
    return ui::ZStack(ui::Alignment::center,
                      { ui::View(twoColour(ui::Color(0.39, 0.66, 0.83), ui::Color(0.83, 0.88, 0.86), ui::UnitPoint::topLeading(),
                                           ui::UnitPoint::bottomTrailing())),
                        wallpaperBand(0.4, 0.8, 0.6, 0.25, 0.5, 0.1)
                            .fill(twoColour(ui::Color(0.95, 0.83, 0.64), ui::Color(0.64, 0.44, 0.40), ui::UnitPoint::topTrailing(),
                                            ui::UnitPoint::bottomLeading())),
                        wallpaperBand(0.88, 0.55, 0.45, 0.9, 0.7, 0.46)
                            .fill(twoColour(ui::Color(0.26, 0.42, 0.50), ui::Color(0.12, 0.26, 0.35), ui::UnitPoint::topLeading(),
                                            ui::UnitPoint::bottomTrailing())) });
}

// Draws fixed sample content, with no model behind it. Each measure in the two rows goes through
// the environment's factor, which the desktop preview replaces with its own, so this view must be
// placed inside that override to match the miniature.
ui::View IslandAppearanceSampleIsland::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::View header = ui::HStack(ui::VerticalAlignment::center, scaled(8, f),
                                       { ui::Image::system("square.grid.2x2"),
                                         ui::Text("Tue Sep 22").font(setupSystemFont(12, ui::Weight::medium, f)),
                                         ui::Spacer(),
                                         ui::Image::system("sun.max.fill").foregroundStyle(setupOrange()),
                                         ui::Text("72°"),
                                         ui::Text("9:41").padding(ui::Edge::leading, scaled(8, f)),
                                         ui::Image::system("switch.2").padding(ui::Edge::leading, scaled(8, f)) })
                                .font(setupSystemFont(12, ui::Weight::regular, f))
                                .frame(ui::height(scaled(22, f)));
    // The wide tile equals two narrow ones and the gap between them: 150 + 12 + 150 = 312.
    // Changing the gap or the tile width means changing 312 as well.
    const ui::View widgets = ui::HStack(ui::VerticalAlignment::center, scaled(12, f),
                                        { glanceSurface(ui::View(GlanceWidgetDemoView { .module = GlanceModule::weather, .span = 2 })
                                                            .frame(ui::size(scaled(312, f), scaled(150, f))),
                                                        16, false, 0.82),
                                          glanceSurface(ui::View(GlanceWidgetDemoView { .module = GlanceModule::nowPlaying, .span = 1 })
                                                            .frame(ui::size(scaled(150, f), scaled(150, f))),
                                                        14, false, 0.82) });
    // The heights add up to the shell height below: 9 + 22 + 12 + 150 + 17 = 210. The shell
    // measures are passed at factor 1, unlike the content, so a change to a row, gap or inset has
    // to be carried over to 210 by hand.
    return ui::VStack(ui::HorizontalAlignment::center, scaled(12, f), { header, widgets })
        .padding(EdgeInsets { scaled(9, f), scaled(21, f), scaled(17, f), scaled(21, f) })
        .background(IslandShellSurface { .backgroundProgress = backgroundOpacity,
                                         .usesDockStyleGlass = nativeGlass,
                                         .shellHeight = 210,
                                         .notchHeight = 34,
                                         .bottomCornerRadius = 20,
                                         .shoulderInset = 8,
                                         .shoulderHeight = 16,
                                         .isExpanded = true });
}

// The result is a picture only. It takes no clicks, so a tile's button around it receives them,
// and it is hidden from accessibility, which leaves the description to the controls. The colour
// scheme is set on the outside so that wallpaper and island both follow the requested one and not
// that of the window.
ui::View IslandAppearanceDesktopPreview::body(const ui::Environment& env) const {
    const double displayScale = env.get<IslandLayoutScaleKey>().displayScale;
    // The reader runs its callback after this method may have returned, so it holds a copy of the
    // view and not a pointer to it.
    const IslandAppearanceDesktopPreview self = *this;
    return ui::View(ui::GeometryReader([self, displayScale](const ui::GeometryProxy& proxy) {
               // Only the width decides the factor. A preview that is too low for the island cuts
               // it off at the bottom and does not shrink it.
               const Geometry g = geometry(proxy.size().width, self.islandSize);
               // Lays the island out at one factor, then scales the drawing from its top edge to
               // the shown size. With a limit of 0.5 and a shown factor of 0.3, layout happens at
               // 0.5 and the drawing is scaled by 0.6; above the limit the scale is 1. The second
               // frame gives the stack the shown size in place of the laid-out one. The display
               // scale is passed on unchanged, since only the factor differs here.
               const ui::View island = ui::View(IslandAppearanceSampleIsland { self.backgroundOpacity, self.nativeGlass })
                                           .environment<IslandLayoutScaleKey>(IslandLayoutScale { g.laidOut, displayScale })
                                           .environment<GlassEffectEnabledEnvironmentKey>(self.glassEnabled)
                                           .frame(ui::size(islandWidth * g.laidOut, islandHeight * g.laidOut))
                                           .scaleEffect(g.shown / g.laidOut, ui::UnitPoint::top())
                                           .frame(ui::size(islandWidth * g.shown, islandHeight * g.shown), ui::Alignment::top);
               // Top alignment hangs the island from the upper edge, and clipping keeps an
               // enlarged island within the preview's bounds.
               return ui::ZStack(ui::Alignment::top, { IslandAppearanceWallpaper {}, island })
                   .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::top)
                   .clipped();
           }))
        .colorScheme(scheme)
        .allowsHitTesting(false)
        .accessibilityHidden(true);
}

// The draft wins over the stored size while it holds a value. Both go through the same
// normalization, so what is shown follows the rules for a valid size even in the middle of a drag.
double IslandSetupAppearanceControls::shownSize() const { return normalizedIslandScale(scaleDraft.get().value_or(scale.get())); }

// Rounding comes before the cast because the product can fall just short of a whole number: 1.15 *
// 100 is slightly below 115 in a double, and the cast alone would give 114.
int IslandSetupAppearanceControls::percent(double size) { return int(std::round(size * 100)); }

// The comparison is exact, which works for the literals that the size tiles pass. A computed value
// that is merely close to 1.05 would be called Smaller or Larger.
std::string IslandSetupAppearanceControls::sizeTitle(double size) {
    if (size == 1.05) return "Default";
    return size < 1.05 ? "Smaller" : "Larger";
}

// The percentage comes from the normalized size, while the default note depends on the size as
// passed in.
std::string IslandSetupAppearanceControls::sizeSpokenLabel(double size) {
    return "Island size: " + std::to_string(percent(normalizedIslandScale(size))) + " percent" + (size == 1.05 ? ", default" : "");
}

ui::View IslandSetupAppearanceControls::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    // Glass is off and opacity full in these thumbnails, whatever the user's settings, so the
    // tiles differ by scheme and size alone.
    const auto preview = [](ui::ColorScheme s, double size) {
        return ui::View(IslandAppearanceDesktopPreview { .scheme = s, .islandSize = size, .glassEnabled = false, .backgroundOpacity = 1.0, .nativeGlass = false });
    };
    // The tile actions run long after this body has returned, so they capture a copy of the
    // binding and not this view.
    const auto themeBinding = theme;
    ui::Views themes;
    for (const auto& [choice, title] : { std::pair { Theme::system, "Auto" }, std::pair { Theme::light, "Light" }, std::pair { Theme::dark, "Dark" } }) {
        ui::View thumbnail = preview(choice == Theme::dark ? ui::ColorScheme::dark : ui::ColorScheme::light, 1.05);
        // The automatic theme shows both schemes in one tile: the light preview lies below, and a
        // dark one covers its trailing half. At a width of 200 the mask is 100 wide and sits at
        // the right. The dark preview is laid out at full width before masking, so the two halves
        // of the island line up at the seam.
        if (choice == Theme::system)
            thumbnail = thumbnail.overlay(ui::View(ui::GeometryReader([preview](const ui::GeometryProxy& proxy) {
                return preview(ui::ColorScheme::dark, 1.05).mask(ui::Rectangle().frame(ui::width(proxy.size().width / 2)), ui::Alignment::trailing);
            })));
        // Each action keeps its own copy of the choice, as it runs after the loop has ended.
        const Theme c = choice;
        themes.push_back(ui::View(IslandAppearanceVisualChoice { .title = title,
                                                                 .isSelected = theme.get() == choice,
                                                                 .action = [themeBinding, c] { themeBinding.set(c); },
                                                                 .thumbnail = thumbnail })
                             .accessibilityLabel(choice == Theme::system ? std::string("Theme: follow system") : std::string("Theme: ") + title));
    }
    // Selected tile and percentage both use this one value, so they agree during a drag.
    const double shown = shownSize();
    // The size tiles and the slider share this draft, so a tile can clear what the slider has left
    // in it.
    const auto draft = heldState(scaleDraft);
    const auto scaleBinding = scale;
    ui::Views sizes;
    // A tile is selected on exact equality with the shown size. At 1.1, for example, none of the
    // three is marked. The thumbnails follow the current colour scheme, unlike the theme tiles,
    // which bring their own.
    for (const double value : { 0.9, 1.05, 1.2 })
        sizes.push_back(ui::View(IslandAppearanceVisualChoice { .title = sizeTitle(value),
                                                                .isSelected = shown == value,
                                                                .action = [draft, scaleBinding, value] {
                                                                    // The draft must be cleared, since it outranks the
                                                                    // stored size: a leftover 1.1 would keep showing
                                                                    // 110% after the tile had stored 1.2. Clearing it
                                                                    // first means that the new size is not covered when
                                                                    // it arrives.
                                                                    draft->set(std::nullopt);
                                                                    scaleBinding.set(value);
                                                                },
                                                                .thumbnail = preview(scheme, value) })
                            .accessibilityLabel(sizeSpokenLabel(value)));
    // The slider gets the stored value and the draft separately. Whatever it puts into the draft
    // shows up in the percentage and the tiles above through shownSize.
    const ui::View slider = IslandScaleControl { .value = scale,
                                                 .draft = ui::Binding<std::optional<double>>([draft] { return draft->get(); },
                                                                                             [draft](std::optional<double> v) { draft->set(v); }),
                                                 .tint = setupTint() };
    const ui::View column = ui::VStack(ui::HorizontalAlignment::center, scaled(22, f),
                                       { IslandAppearanceSetupSection { .title = "Theme",
                                                                        .content = ui::HStack(ui::VerticalAlignment::top, scaled(20, f), std::move(themes)) },
                                         IslandAppearanceSetupDivider {},
                                         IslandAppearanceSetupSection {
                                             .title = "Island size",
                                             .value = std::to_string(percent(shown)) + "%",
                                             .content = ui::VStack(ui::HorizontalAlignment::center, scaled(14, f),
                                                                   { ui::HStack(ui::VerticalAlignment::top, scaled(20, f), std::move(sizes)), slider }) } })
                                .frame(ui::maxWidth(scaled(580, f)));
    return ui::VStack(ui::HorizontalAlignment::center, scaled(28, f),
                      { IslandSetupHeading { "Customize the appearance", "Choose a style, then find your size." }, column });
}

// Glass off takes precedence: the adaptive flag changes the label only while there is glass.
std::string IslandSetupGlassControls::opacityLabel(bool glass, bool adaptive) {
    if (!glass) return "Solid background";
    return adaptive ? "Minimum opacity" : "Background opacity";
}

// Without glass this is 100 whatever opacity is stored; with glass, 0.456 becomes 46. The stored
// opacity is not touched.
int IslandSetupGlassControls::opacityPercent(bool glass, double opacity) { return glass ? int(std::round(opacity * 100)) : 100; }

std::string IslandSetupGlassControls::opacityHelp(bool adaptive) {
    return adaptive ? "The minimum opacity. Adaptive opacity increases it over busy backgrounds." : "Lower opacity reveals more of your desktop.";
}

ui::View IslandSetupGlassControls::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto pt = env.get<IslandLayoutScaleKey>();
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    const bool glass = glassEnabled.get();
    const std::string label = opacityLabel(glass, adaptiveOpacityEnabled);
    const int shownPercent = opacityPercent(glass, backgroundOpacity.get());
    // Unlike the tiles on the other page, this preview takes the live glass, opacity and texture
    // settings, so it shows each change. Its height follows from the width: 540 wide gives 210
    // high.
    const ui::View surfacePreview = ui::View(IslandAppearanceDesktopPreview { .scheme = scheme,
                                                                              .islandSize = 1.05,
                                                                              .glassEnabled = glass,
                                                                              .backgroundOpacity = backgroundOpacity.get(),
                                                                              .nativeGlass = nativeGlass.get() })
                                        .aspectRatio(18.0 / 7.0, ui::ContentMode::fit)
                                        .clipShape(ui::RoundedRectangle(scaled(14, f), ui::CornerStyle::continuous))
                                        .overlay(ui::RoundedRectangle(scaled(14, f), ui::CornerStyle::continuous)
                                                     .strokeBorder(ui::primary.opacity(0.12), setupHairline(pt)));
    const auto value = backgroundOpacity;
    // With glass off the slider is bound to a constant 1.0 and a setter that does nothing. It then
    // agrees with the 100% beside it, and the stored opacity survives to return when glass is
    // switched on again.
    const ui::View slider = islandScaledControl(
        ui::View(ui::Slider { .value = glass ? value : ui::Binding<double>([] { return 1.0; }, [](double) {}) })
            .environment<ui::ControlSizeKey>(ui::ControlSize::small)
            .environment<ui::TintKey>(setupTint())
            .accessibilityLabel(label)
            .accessibilityValue(std::to_string(shownPercent) + " percent"));
    // The hidden texts reserve space: the label keeps at least the width of "Background opacity"
    // and the number that of "100%", so the slider does not shift as they change. Visible label
    // and number are hidden from accessibility because the slider already carries both as its
    // label and value. The whole row is dimmed and disabled without glass.
    const ui::View opacityRow =
        ui::HStack(ui::VerticalAlignment::center, scaled(10, f),
                   { ui::ZStack(ui::Alignment::leading, { islandFont(ui::Text("Background opacity"), setupBodyFont).hidden(),
                                                           islandFont(ui::Text(label), setupBodyFont).lineLimit(1) })
                         .fixedSize()
                         .accessibilityHidden(true),
                     ui::HStack(ui::VerticalAlignment::center, scaled(8, f),
                                { ui::Image::system("square.on.square").accessibilityHidden(true), slider,
                                  ui::Image::system("square.on.square.fill").accessibilityHidden(true) })
                         .font(setupSystemFont(12, ui::Weight::regular, f))
                         .foregroundStyle(setupSecondaryText(scheme)),
                     ui::ZStack(ui::Alignment::trailing, { ui::Text("100%").hidden(), ui::Text(std::to_string(shownPercent) + "%") })
                         .font(ui::Font::system(scaled(setupBodyFont.size, f), setupBodyFont.weight).monospacedDigit())
                         .foregroundStyle(setupSecondaryText(scheme))
                         .fixedSize()
                         .accessibilityHidden(true) })
            .disabled(!glass)
            .opacity(glass ? 1.0 : 0.45)
            .help(opacityHelp(adaptiveOpacityEnabled));
    const auto isOn = glassEnabled;
    constexpr const char* glassTitle = "Glass surface";
    constexpr const char* glassDetail = "Let your desktop show through. Turn off for a solid surface.";
    // The switch stays outside the disabled parts, otherwise glass could not be turned on again
    // from here. The visible title is hidden from accessibility because the toggle announces the
    // same text itself.
    const ui::View glassSwitch = ui::HStack(ui::VerticalAlignment::center, scaled(10, f),
                                            { islandFont(ui::Text(glassTitle), setupBodyFont).lineLimit(1).fixedSize().accessibilityHidden(true),
                                              islandScaledControl(ui::View(ui::Toggle { .isOn = isOn })
                                                                      .labelsHidden()
                                                                      .environment<ui::ControlSizeKey>(ui::ControlSize::small)
                                                                      .environment<ui::TintKey>(setupTint())
                                                                      .accessibilityLabel(glassTitle)
                                                                      .accessibilityHint(glassDetail)) })
                                     .help(glassDetail);
    // The controls handed in are disabled and dimmed together with their divider, under the same
    // condition as the opacity row.
    const ui::View adaptive = ui::VStack(ui::HorizontalAlignment::center, 0, { IslandAppearanceSetupDivider {}, adaptiveControls })
                                  .disabled(!glass)
                                  .opacity(glass ? 1.0 : 0.45);
    const ui::View column = ui::VStack(ui::HorizontalAlignment::center, scaled(18, f),
                                       { surfacePreview, ui::HStack(ui::VerticalAlignment::center, scaled(28, f), { opacityRow, glassSwitch }), adaptive })
                                .frame(ui::maxWidth(scaled(580, f)));
    return ui::VStack(ui::HorizontalAlignment::center, scaled(28, f),
                      { IslandSetupHeading { "Adjust the surface", "Customize the surface opacity and texture." }, column });
}

// Title and optional value are combined into one accessibility element, so they are read together,
// such as "Island size" with "105%". Without a value the header is the title alone. The unlimited
// width with leading alignment keeps the header at the left edge even though the enclosing column
// centres its children.
ui::View IslandAppearanceSetupSection::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views header { islandFont(ui::Text(title), IslandFont { 13, ui::Weight::semibold }) };
    if (value)
        header.push_back(ui::Text(*value)
                             .font(ui::Font::system(scaled(setupBodyFont.size, f), setupBodyFont.weight).monospacedDigit())
                             .foregroundStyle(setupSecondaryText(env.get<ui::ColorSchemeKey>())));
    return ui::VStack(ui::HorizontalAlignment::leading, scaled(14, f),
                      { ui::HStack(ui::VerticalAlignment::firstTextBaseline, scaled(6, f), std::move(header))
                            .accessibilityElement(ui::AccessibilityChildBehavior::combine),
                        content })
        .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
}

// The line is slightly stronger in the dark scheme, 0.1 against 0.07. Its thickness comes from the
// full layout scale and not from the factor alone.
ui::View IslandAppearanceSetupDivider::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    return ui::Rectangle().fill(ui::primary.opacity(dark ? 0.1 : 0.07)).frame(ui::maxWidth(ui::infinity).height(setupHairline(pt))).accessibilityHidden(true);
}

// The tile keeps no selection of its own. It draws the flag it is given and reports a press
// through the action, so the owner has to supply the new flag.
ui::View IslandAppearanceVisualChoice::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const ui::RoundedRectangle thumbShape(scaled(8, f), ui::CornerStyle::continuous);
    // The order of the modifiers matters. The picture is clipped and outlined, then 4 points of
    // padding make room for the selection ring, and the negative padding takes them back, so the
    // ring does not enlarge the tile. Its radius of 12 is the picture's 8 plus those 4, which
    // keeps the corners concentric. At factor 1 the 2.5 point stroke leaves a gap of 1.5. An
    // unselected tile draws the ring in a clear colour, so its layout stays the same.
    const ui::View picture = thumbnail.frame(ui::maxWidth(ui::infinity).height(scaled(70, f)))
                                 .clipShape(thumbShape)
                                 .overlay(thumbShape.strokeBorder(ui::primary.opacity(0.12), setupHairline(pt)))
                                 .padding(scaled(4, f))
                                 .overlay(ui::RoundedRectangle(scaled(12, f), ui::CornerStyle::continuous)
                                              .strokeBorder(isSelected ? setupTint() : ui::Color::clear, scaled(2.5, f)))
                                 .padding(scaled(-4, f));
    // The content shape makes the full rectangle clickable, including the gap between picture and
    // title and the space beside the text.
    const ui::View label = ui::VStack(ui::HorizontalAlignment::center, scaled(8, f),
                                      { picture,
                                        ui::Text(title)
                                            .font(ui::Font::system(scaled(11.5, f), isSelected ? ui::Weight::semibold : ui::Weight::regular))
                                            .foregroundStyle(isSelected ? ui::primary : ui::secondary) })
                               .frame(ui::maxWidth(ui::infinity))
                               .contentShape(ui::Rectangle());
    // Selection is also given to accessibility, as a value and, below, as a trait, since ring,
    // weight and colour are purely visual. The value is empty for an unselected tile.
    ui::View button = ui::View(ui::Button(label, action)).environment<ui::ButtonStyleKey>(ui::buttonStyle::plain()).accessibilityValue(isSelected ? "Selected" : "");
    if (isSelected) button = button.accessibilityAddTraits(ui::AccessibilityTraits::isSelected());
    return button;
}

}
