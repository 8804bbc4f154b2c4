#include "Tarnwick/WindowShelf/WindowShelfCard.hpp"

#include <filesystem>

#include "Foundation/Text.hpp"
#include "Foundation/Url.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/IslandContentCore/TileStatus.hpp"
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/WindowShelf/WindowShelfSurfaces.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

bool sameShelfText(const std::string& a, const std::string& b) { return text::localizedCaseInsensitiveCompare(a, b) == 0; }

std::string joinedShelfTexts(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : separator) + p;
    return out;
}

}

std::optional<std::pair<std::string, std::string>> windowShelfSplitTitle(const std::string& title) {
    std::optional<std::size_t> at;
    std::size_t length = 0;
    for (const std::string separator : { " — ", " – ", " - " }) {
        const auto found = title.rfind(separator);
        if (found == std::string::npos) continue;
        if (!at || found > *at) at = found, length = separator.size();
    }
    if (!at) return std::nullopt;
    auto left = text::trimmingWhitespaceAndNewlines(title.substr(0, *at));
    auto right = text::trimmingWhitespaceAndNewlines(title.substr(*at + length));
    if (left.empty() || right.empty()) return std::nullopt;
    return std::pair { std::move(left), std::move(right) };
}

bool windowShelfLooksLikeFileName(const std::string& value) {
    const auto slash = value.rfind('/');
    std::string last = slash == std::string::npos ? value : value.substr(slash + 1);
    if (last.empty()) last = value;
    const std::string extension = std::filesystem::path(last).extension().string();
    if (extension.size() < 2) return false;
    const std::string ext = extension.substr(1);
    if (ext.find(' ') != std::string::npos) return false;
    return std::any_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalpha(c) || c >= 0x80; });
}

std::optional<std::string> windowShelfDocumentDisplayName(const std::optional<std::string>& document) {
    if (!document || document->empty()) return std::nullopt;
    std::string name;
    if (const auto url = Url::parse(*document); url && url->scheme()) {
        const auto& raw = url->percentEncodedPath();
        const auto trimmed = raw.size() > 1 && raw.back() == '/' ? raw.substr(0, raw.size() - 1) : raw;
        const auto slash = trimmed.rfind('/');
        const std::string component = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
        const std::string decoded = Url::percentDecode(component);
        name = text::isValidUtf8(decoded) ? decoded : component;
    } else {
        name = std::filesystem::path(*document).filename().string();
        if (name.empty()) name = std::filesystem::path(*document).parent_path().filename().string();
    }
    return text::nonEmpty(name);
}

std::pair<std::string, std::string> windowShelfTitleParts(const WindowShelfItem& item, const std::string& applicationName) {
    std::string t = text::trimmingWhitespaceAndNewlines(item.title);
    if (const auto split = windowShelfSplitTitle(t); split && sameShelfText(split->second, applicationName)) t = split->first;
    if (const auto split = windowShelfSplitTitle(t)) {
        if (windowShelfLooksLikeFileName(split->second)) return { split->second, split->first };
        return *split;
    }
    const std::string primary = t.empty() ? "Untitled" : t;
    if (const auto name = windowShelfDocumentDisplayName(item.document); name && !sameShelfText(*name, primary)) return { primary, *name };
    return { primary, sameShelfText(primary, applicationName) ? "Application window" : applicationName };
}

std::string WindowShelfCard::subtitleText() const {
    const auto& app = window.applicationName;
    const auto [primary, secondary] = windowShelfTitleParts(window, app);
    std::vector<std::string> parts;
    if (window.isMinimized) parts.push_back("Minimized");
    if (!sameShelfText(primary, app)) parts.push_back(primary);
    if (!sameShelfText(secondary, app) && !sameShelfText(secondary, primary)) parts.push_back(secondary);
    if (parts.empty()) parts.push_back("Application window");
    return joinedShelfTexts(parts, " · ");
}

std::string WindowShelfCard::accessibilityLabelText() const {
    const auto& app = window.applicationName;
    const auto [primary, secondary] = windowShelfTitleParts(window, app);
    std::vector<std::string> parts { app };
    if (!sameShelfText(primary, app)) parts.push_back(primary);
    if (!sameShelfText(secondary, app) && !sameShelfText(secondary, primary)) parts.push_back(secondary);
    return joinedShelfTexts(parts, ", ");
}

std::string WindowShelfCard::accessibilityValueText() const {
    std::vector<std::string> parts { "Window " + std::to_string(displayIndex) + " of " + std::to_string(totalCount) };
    if (isCurrent) parts.push_back("Current window");
    if (window.isMinimized) parts.push_back("Minimized");
    if (isActivating) parts.push_back("Bringing forward");
    if (isClosing) parts.push_back("Closing");
    return joinedShelfTexts(parts, ", ");
}

ui::Shape windowShelfCardHoverShape(double scale) {
    return ui::Shape([scale](const Rect& r) {
        ui::Path p;
        p.addRect(r);
        p.addRect({ r.minX() - 10 * scale, r.minY() - 10 * scale, 28 * scale, 28 * scale });
        return p;
    });
}

ui::View WindowShelfCard::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const auto scheme = env.get<ui::ColorSchemeKey>();
    const bool hovered = isCardHovered.get() || isCloseButtonHovered.get();
    const bool focused = focus.get() == window.id;
    const double width = scaled(cardWidth, f);

    // Preview: the thumbnail, else the tile's icon, else the app's icon, else a symbol.
    ui::View preview;
    if (thumbnail) preview = thumbnail->view().scaledToFill().transition(ui::AnyTransition::opacity());
    else if (tile)
        preview = tileIconShadow(ui::View(TileIconView { .tile = *tile,
                                                         .symbolSize = 29,
                                                         .symbolTint = colorFromHex(tile->tintHex),
                                                         .hoverAnimationEnabled = true })
                                     .frame(ui::size(scaled(54, f), scaled(54, f)))
                                     .compositingGroup(),
                                 true, scheme, 1);
    else if (applicationIcon)
        preview = ui::View(ui::Image(*applicationIcon).resizable())
                      .scaledToFit()
                      .frame(ui::size(scaled(54, f), scaled(54, f)))
                      .shadow(ui::Color::black.opacity(0.18), scaled(4, f), 0, scaled(2, f));
    else
        preview = ui::Image::system("app.fill").font(ui::Font::system(scaled(29, f), ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.42));
    ui::Views previewLayers { preview };
    if (isActivating)
        previewLayers.push_back(ui::ZStack({ ui::View(GlassMaterialSurface { ui::Material::ultraThin, ui::Rectangle(), ui::Color::black.opacity(0.3) }),
                                             ui::View(IslandScaledControl { ui::View(ui::ProgressView {}).environment<ui::ControlSizeKey>(ui::ControlSize::small) }) }));
    const ui::RoundedRectangle rounded(scaled(14, f), ui::CornerStyle::continuous);
    const bool hoverBorder = hovered && !focused;
    ui::View block = windowShelfPreviewSurface(ui::ZStack(std::move(previewLayers))
                                                   .animation(reduceMotion ? std::nullopt : std::optional(windowShelfThumbnailAnimation()), thumbnail.has_value())
                                                   .frame(ui::size(width, scaled(150, f)))
                                                   .clipShape(rounded),
                                               14)
                         .overlay(rounded.stroke(ui::primary.opacity(hoverBorder ? 0.25 : 0.10), windowShelfHairline(hoverBorder ? 0.95 : 0.75, pt)));
    block = windowShelfCardShadows(block.compositingGroup(), hovered, f);
    if (isCurrent)
        block = block.overlay(ui::Text("Current")
                                  .font(ui::Font::system(scaled(9, f)))
                                  .foregroundStyle(ui::Color::white)
                                  .padding(ui::Edge::horizontal, scaled(7, f))
                                  .frame(ui::height(scaled(20, f)))
                                  .background(ui::Capsule(ui::CornerStyle::continuous).fill(env.get<ui::TintKey>().opacity(0.96)))
                                  .shadow(ui::Color::black.opacity(0.18), scaled(3, f), 0, scaled(1.5, f))
                                  .padding(scaled(8, f))
                                  .allowsHitTesting(false)
                                  .accessibilityHidden(),
                              ui::Alignment::bottomLeading);
    // The app badge prefers the app's own icon, unlike the preview.
    ui::View badge;
    if (applicationIcon) badge = ui::View(ui::Image(*applicationIcon).resizable().interpolation(ui::Interpolation::high)).scaledToFit();
    else if (tile) badge = ui::View(TileIconView { .tile = *tile, .symbolSize = 14, .symbolTint = colorFromHex(tile->tintHex) });
    else
        badge = ui::ZStack({ ui::View(GlassMaterialSurface { ui::Material::thin, ui::RoundedRectangle(scaled(6, f), ui::CornerStyle::continuous),
                                                             ui::Color(ui::hierarchicalColor(0, scheme)).opacity(0.1) }),
                             ui::Image::system("app.fill").font(ui::Font::system(scaled(14, f), ui::Weight::medium)).foregroundStyle(ui::primary.opacity(0.58)) });
    block = block.overlay(badge.frame(ui::size(scaled(26, f), scaled(26, f)))
                              .shadow(ui::Color::black.opacity(0.2), scaled(2.5, f), 0, scaled(1.5, f))
                              .padding(scaled(8, f))
                              .allowsHitTesting(false)
                              .accessibilityHidden(),
                          ui::Alignment::bottomTrailing);

    const ui::View titles = ui::VStack(ui::HorizontalAlignment::leading, scaled(1, f),
                                       { ui::Text(ui::verbatim, window.applicationName)
                                             .font(ui::Font::system(scaled(12, f), ui::Weight::medium))
                                             .foregroundStyle(ui::primary.opacity(0.9))
                                             .lineLimit(1)
                                             .truncation(ui::Truncation::middle),
                                         ui::Text(ui::verbatim, subtitleText())
                                             .font(ui::Font::system(scaled(10, f)))
                                             .foregroundStyle(ui::primary.opacity(0.46))
                                             .lineLimit(1) })
                                .padding(ui::Edge::horizontal, scaled(4, f))
                                .frame(ui::maxWidth(ui::infinity).minHeight(scaled(30, f)), ui::Alignment::topLeading);

    const auto disabled = isInteractionDisabled;
    const auto activate = onActivate;
    const auto close = onClose;
    const auto focusBinding = focus;
    const std::string id = window.id;
    ui::View mainButton = ui::View(ui::Button(ui::VStack(ui::HorizontalAlignment::leading, scaled(8, f), { block, titles })
                                                  .frame(ui::size(width, scaled(192, f)), ui::Alignment::topLeading)
                                                  .contentShape(ui::Rectangle()),
                                              [activate, disabled] {
                                                  if (!disabled && activate) activate();
                                              }))
                              .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                              .focusable([focusBinding, id] { return focusBinding.get() == id; },
                                         [focusBinding, id](bool on) {
                                             if (on) focusBinding.set(id);
                                             else if (focusBinding.get() == id) focusBinding.set(std::nullopt);
                                         })
                              .disabled(isInteractionDisabled)
                              .help(window.title)
                              .accessibilityLabel(accessibilityLabelText())
                              .accessibilityValue(accessibilityValueText())
                              .accessibilityHint("Bring this window forward")
                              .accessibilityAction("Close window", [close, disabled] {
                                  if (!disabled && close) close();
                              });

    const auto closeHovered = isCloseButtonHovered.binding();
    const bool closeShown = hovered || isClosing;
    ui::View glyph = isClosing ? ui::View(IslandScaledControl { ui::View(ui::ProgressView {})
                                                                    .environment<ui::ControlSizeKey>(ui::ControlSize::mini)
                                                                    .scaleEffect(0.72) })
                               : ui::View(ui::Image::system("xmark").font(ui::Font::system(scaled(9, f), ui::Weight::bold)).foregroundStyle(ui::primary.opacity(0.72)));
    ui::View closeButton = ui::View(ui::Button(ui::ZStack({ glyph })
                                                   .frame(ui::size(scaled(20, f), scaled(20, f)))
                                                   .background(ui::View(SteadyGlass { .cornerRadius = 10, .isInteractive = true }).allowsHitTesting(false))
                                                   .frame(ui::size(scaled(28, f), scaled(28, f)))
                                                   .contentShape(ui::Rectangle()),
                                               [close, disabled] {
                                                   if (!disabled && close) close();
                                               }))
                               .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                               .disabled(isInteractionDisabled)
                               .opacity(closeShown ? 1 : 0)
                               .scaleEffect(closeShown || reduceMotion ? 1.0 : 0.88, ui::UnitPoint::topLeading())
                               .allowsHitTesting(hovered && !isInteractionDisabled)
                               .onHover([closeHovered](bool on) { closeHovered.set(on); })
                               .help("Close window")
                               .accessibilityHidden()
                               .offset(scaled(-10, f), scaled(-10, f));

    const auto cardHovered = isCardHovered.binding();
    const std::optional<ui::Animation> hoverAnimation = reduceMotion ? std::nullopt : std::optional(windowShelfHoverAnimation());
    return ui::ZStack(ui::Alignment::topLeading, { mainButton, closeButton })
        .frame(ui::size(width, scaled(192, f)), ui::Alignment::topLeading)
        .contentShape(windowShelfCardHoverShape(f))
        .onHover([cardHovered](bool on) { cardHovered.set(on); })
        .scaleEffect(hovered && !reduceMotion ? 1.01 : 1.0)
        .animation(hoverAnimation, hovered);
}

}
