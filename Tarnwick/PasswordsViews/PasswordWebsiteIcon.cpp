/*
 * Shows a website's icon in a fixed square and supplies the capsule labels of the passwords pane.
 * Appearing, or a change of origin, starts a request at the icon cache; its answer lands in the
 * view's image state, and body draws that in place of the placeholder. A token kept in the request
 * state decides whether an answer still counts, so a new origin or leaving the screen makes older
 * requests harmless. The labels are small views that take scale and glass from the environment
 * when drawn.
 */
#include "Tarnwick/PasswordsViews/PasswordWebsiteIcon.hpp"

#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Passwords/PasswordWebsiteIconCache.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// The state holds the token strongly and the callback only weakly. If origin A is followed by B,
// B's token replaces A's in the state, and A's answer then finds its token gone or different.
void requestWebsiteIcon(PasswordWebsiteIconCache* cache, const std::optional<Url>& origin,
                        const ui::Binding<std::optional<platform::Bitmap>>& image, const ui::Binding<std::shared_ptr<int>>& request) {
    // Clearing first brings the placeholder back, so the previous site's icon is not shown against
    // the new origin.
    image.set(std::nullopt);
    auto token = std::make_shared<int>(0);
    // The token must be in the state before the cache is asked, or an answer given during the call
    // itself would be dropped as stale.
    request.set(origin ? token : nullptr);
    if (!origin) return;
    std::weak_ptr<int> weak = token;
    auto& source = cache ? *cache : PasswordWebsiteIconCache::shared();
    source.image(*origin, [weak, image, request](std::optional<platform::Bitmap> answer) {
        auto current = weak.lock();
        // A late answer for an earlier origin, or after the view left, is dropped.
        if (!current || request.get() != current) return;
        // An empty answer changes nothing, which leaves the placeholder in place.
        if (answer) image.set(std::move(answer));
    });
}

}  // namespace

ui::View PasswordWebsiteIcon::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double s = scaled(side, f);
    ui::View content = placeholder;
    if (image.get())
        content = ui::Image(*image.get())
                      .resizable()
                      .scaledToFit()
                      .padding(scaled(2, f))
                      .frame(ui::size(s, s))
                      .background(ui::Color::white)
                      .clipShape(ui::RoundedRectangle(scaled(cornerRadius, f), ui::CornerStyle::continuous));
    const auto imageState = image.binding();
    const auto requestState = request.binding();
    const auto source = cache;
    const auto shown = origin;
    // The outer frame gives the placeholder the same square as an icon. A missing origin counts as
    // an empty string, so going from a site to none also triggers the change and clears the image.
    // Leaving drops only the token; the image stays until the next appearance resets it.
    return ui::Group({ content })
        .frame(ui::size(s, s))
        .accessibilityHidden()
        .onAppear([source, shown, imageState, requestState] { requestWebsiteIcon(source, shown, imageState, requestState); })
        .onChange(origin ? origin->absoluteString() : std::string(),
                  [source, shown, imageState, requestState] { requestWebsiteIcon(source, shown, imageState, requestState); })
        .onDisappear([requestState] { requestState.set(nullptr); });
}

namespace {

struct PrimaryCapsuleLabelView {
    std::string symbol;
    std::string title;
    ui::View body(const ui::Environment& env) const {
        const double f = env.get<IslandLayoutScaleKey>().factor;
        const bool glass = env.get<GlassEffectEnabledEnvironmentKey>();
        const ui::Font font = ui::Font::system(scaled(12, f), ui::Weight::semibold);
        const ui::View row = ui::HStack(ui::VerticalAlignment::center, scaled(6, f),
                                        { ui::Image::system(symbol).font(font), ui::Text(title).font(font) })
                                 .foregroundStyle(glass ? ui::ShapeStyle(ui::primary) : ui::ShapeStyle(ui::Color::white))
                                 .padding(ui::Edge::horizontal, scaled(14, f))
                                 .frame(ui::height(scaled(28, f)));
        // The glass radius of 14 is half the row's base height of 28, matching the round ends of
        // the plain capsule.
        const ui::View plate = glass ? ui::View(SteadyGlass { .cornerRadius = 14,
                                                              .style = ui::GlassStyle::regular,
                                                              .tint = islandAccent().opacity(0.4),
                                                              .isInteractive = true,
                                                              .strength = 1.0 })
                                     : ui::View(ui::Capsule(ui::CornerStyle::continuous).fill(islandAccent()));
        // The accent is read from a function and not from the environment, so its changes have to
        // be observed for the label to follow them.
        return row.background(plate).contentShape(ui::Capsule()).observe(islandAccentChanges());
    }
};

// Without a symbol the row holds the title alone. The fill is a faint primary colour, so nothing
// here depends on the accent.
struct SecondaryCapsuleLabelView {
    std::optional<std::string> symbol;
    std::string title;
    ui::View body(const ui::Environment& env) const {
        const double f = env.get<IslandLayoutScaleKey>().factor;
        ui::Views parts;
        if (symbol) parts.push_back(ui::Image::system(*symbol).font(ui::Font::system(scaled(10, f), ui::Weight::semibold)));
        parts.push_back(ui::Text(title).font(ui::Font::system(scaled(11, f), ui::Weight::medium)));
        return ui::HStack(ui::VerticalAlignment::center, scaled(4, f), parts)
            .padding(ui::Edge::horizontal, scaled(8, f))
            .padding(ui::Edge::vertical, scaled(4, f))
            .background(ui::Capsule(ui::CornerStyle::continuous).fill(ui::primary.opacity(0.07)))
            .contentShape(ui::Capsule());
    }
};

}  // namespace

ui::View primaryCapsuleLabel(const std::string& symbol, const std::string& title) {
    return PrimaryCapsuleLabelView { symbol, title };
}

ui::View secondaryCapsuleLabel(const std::optional<std::string>& symbol, const std::string& title) {
    return SecondaryCapsuleLabelView { symbol, title };
}

}
