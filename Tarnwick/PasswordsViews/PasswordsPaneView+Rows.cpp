// What one row of the Passwords pane draws: the summary line, the detail fields, and reveal, copy and open.
#include <cmath>

#include "Foundation/TextFormat.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/IslandContent/IslandColors.hpp"
#include "Tarnwick/IslandContent/SecondaryClick.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Passwords/PasswordWebsiteIconCache.hpp"
#include "Tarnwick/PasswordsViews/PasswordWebsiteIcon.hpp"
#include "Tarnwick/PasswordsViews/PasswordsPaneView.hpp"
#include "Tarnwick/PasswordsViews/PasswordsValueButton.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// Removes the "copied" mark after the delay and then empties its own task slot. When the sleep is
// cut short both are left alone, because copying again has put a newer key and timer in their
// place.
Task<void> endPasswordCopyFeedback(ui::Binding<std::optional<std::string>> copiedKey,
                                   ui::Binding<std::optional<Task<void>>> feedbackTask) {
    const bool slept = co_await sleep(PasswordsPaneView::copyFeedbackDuration);
    if (!slept) co_return;
    copiedKey.set(std::nullopt);
    feedbackTask.set(std::nullopt);
}

// Works byte by byte. The cast is needed because passing a negative char to tolower is undefined,
// and bytes of non-ASCII letters are negative where char is signed.
std::string lowercasedRowText(std::string text) {
    for (auto& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Converts hue, saturation and brightness to RGB. Hue 61 with 0.48 and 0.72 gives h about 1.017, c
// 0.346, x 0.340 and m 0.374, so the second sector applies and the colour is roughly (0.714,
// 0.720, 0.374). The hue must not be negative: fmod keeps the sign, and such a value would fall
// into the first sector.
ui::Color colorFromHue(double hueDegrees, double saturation, double brightness) {
    const double h = std::fmod(hueDegrees, 360.0) / 60.0;
    const double c = brightness * saturation;
    const double x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1));
    // The amount added to all three channels, which lifts the strongest one to exactly the
    // requested brightness.
    const double m = brightness - c;
    double r = 0, g = 0, b = 0;
    // Each branch fills two channels through the comma operator and leaves the third at 0, so
    // turning a comma into a semicolon would break the if chain.
    if (h < 1) r = c, g = x;
    else if (h < 2) r = x, g = c;
    else if (h < 3) g = c, b = x;
    else if (h < 4) g = x, b = c;
    else if (h < 5) r = x, b = c;
    else r = c, b = x;
    return ui::Color(r + m, g + m, b + m, 1);
}

// The first character of a title (a whole UTF-8 sequence), upper-cased where it is ASCII.
std::string monogramOf(const std::string& title) {
    if (title.empty()) return {};
    const unsigned char lead = static_cast<unsigned char>(title[0]);
    // The lead byte gives the sequence length: 0x41 is one byte, 0xC3 two, 0xE2 three and 0xF0
    // four. A stray continuation byte such as 0x85 counts as one. If the title ends too early,
    // substr returns what is there.
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    std::string first = title.substr(0, length);
    if (length == 1) first[0] = char(std::toupper(lead));
    return first;
}

// Sixteen bullets whatever the password's length.
std::string hiddenPasswordBullets() {
    std::string out;
    for (int i = 0; i < 16; ++i) out += "\u2022";
    return out;
}

}  // namespace

// The switch has no default, so compilers that check enum switches can point out a newly added
// kind. The return after it covers a value outside the enum.
std::string PasswordsPaneView::kindLabel(VaultItem::Kind kind) {
    using K = VaultItem::Kind;
    switch (kind) {
    case K::password: return "Password";
    case K::wifi: return "Wi-Fi network";
    case K::code: return "Verification code";
    case K::passkey: return "Passkey";
    case K::note: return "Note";
    case K::card: return "Card";
    case K::apiKey: return "API key";
    case K::other: return "Item";
    }
    return "Item";
}

// Must gain a case together with kindLabel when a kind is added; otherwise the new kind falls
// through to the document symbol.
std::string PasswordsPaneView::kindSymbol(VaultItem::Kind kind) {
    using K = VaultItem::Kind;
    switch (kind) {
    case K::password: return "key.horizontal.fill";
    case K::wifi: return "wifi";
    case K::code: return "timer";
    case K::passkey: return "person.badge.key.fill";
    case K::note: return "note.text";
    case K::card: return "creditcard.fill";
    case K::apiKey: return "terminal";
    case K::other: return "doc.fill";
    }
    return "doc.fill";
}

// Derives a stable hue from the host, or from the title when there is no host, so items of one
// site share a colour whatever the letter case. Each byte is mixed in by xor and then a
// multiplication that wraps at 32 bits, and the remainder gives a whole number from 0 to 359.
// Changing a constant or the order of the two steps would recolour existing items.
double PasswordsPaneView::iconHue(const VaultItem& item) {
    const std::string text = lowercasedRowText(item.primaryHost().value_or(item.title));
    // With neither host nor title there is nothing to hash, so a fixed hue stands in.
    if (text.empty()) return 61;
    std::uint32_t hash = 2166136261u;
    for (unsigned char byte : text) {
        hash ^= byte;
        hash *= 16777619u;
    }
    return double(hash % 360u);
}

// Saturation and brightness are fixed, so tiles differ in hue alone and the white glyph on top
// keeps a similar contrast.
ui::Color PasswordsPaneView::iconTint(const VaultItem& item) { return colorFromHue(iconHue(item), 0.48, 0.72); }

// Takes the first that exists of account, host and stored subtitle, and ends with the kind's
// label. A Wi-Fi item with none of the three reads "Wi-Fi network".
std::string PasswordsPaneView::collapsedSubtitle(const VaultItem& item) {
    if (auto account = item.accountName()) return *account;
    if (auto host = item.primaryHost()) return *host;
    if (item.subtitle) return *item.subtitle;
    return kindLabel(item.kind);
}

// Puts the modification date first and leaves the account out, since the open row lists the
// account as a field of its own.
std::string PasswordsPaneView::expandedSubtitle(const VaultItem& item) {
    if (item.modified) return "Last modified " + formatDate(*item.modified, DateStyle::mediumStyle, DateStyle::none);
    if (auto host = item.primaryHost()) return *host;
    if (item.subtitle) return *item.subtitle;
    return kindLabel(item.kind);
}

// Skips entries that do not parse or have no host; the first one with a host then decides alone.
// If that is an ftp address and an https one follows, the result is none and the later entry is
// not tried.
std::optional<Url> PasswordsPaneView::websiteToOpen(const VaultItem& item) {
    for (const auto& text : item.urls) {
        auto url = Url::parse(text);
        if (!url || !url->host() || url->host()->empty()) continue;
        // The site whose host the field shows, and only a web address.
        const std::string scheme = lowercasedRowText(url->scheme().value_or(""));
        // The scheme was lower-cased first, so "HTTPS" passes as well.
        if (scheme == "http" || scheme == "https") return url;
        return std::nullopt;
    }
    return std::nullopt;
}

// One id holds the revealed item, so revealing a second password hides the first, and toggling the
// same item clears the id. Either way the vault is told of the activity.
void PasswordsPaneView::toggleReveal(const VaultItem& item) const {
    if (!vault || !vault->isUnlocked.get()) return;
    revealedID.set(revealedID.get() == item.id ? std::nullopt : std::optional<std::string>(item.id));
    vault->noteActivity();
}

void PasswordsPaneView::copyValue(const std::string& value, bool concealed, const std::string& key) const {
    // Checked when the click arrives, not when the row was drawn, so a button still on screen
    // after the vault locks copies nothing.
    if (!vault || !vault->isUnlocked.get()) return;
    vault->copyToPasteboard(value, concealed);
    // The old timer must stop before the new key is set. Otherwise, copying the user name and then
    // the password would let the first timer remove the password's mark too early.
    if (copyFeedbackTask.get()) copyFeedbackTask.get()->cancel();
    copiedKey.set(key);
    copyFeedbackTask.set(endPasswordCopyFeedback(copiedKey.binding(), copyFeedbackTask.binding()));
}

void PasswordsPaneView::openWebsite(const Url& url) const {
    if (auto* workspace = platform::workspace()) workspace->open(url.absoluteString());
    if (vault) vault->noteActivity();
}

// Draws a coloured square with the title's first character, or the kind's symbol when the title is
// empty. It is hidden from accessibility because the row's text already names the item.
ui::View PasswordsPaneView::kindTile(const VaultItem& item, bool isExpanded, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double side = scaled(isExpanded ? 40 : 32, f);
    const ui::Color tint = iconTint(item);
    ui::View glyph = item.title.empty()
                         ? ui::View(ui::Image::system(kindSymbol(item.kind))
                                        .font(ui::Font::system(scaled(isExpanded ? 20 : 11, f), ui::Weight::semibold)))
                         : ui::View(ui::Text(monogramOf(item.title))
                                        .font(isExpanded ? ui::Font::system(scaled(29, f))
                                                         : ui::Font::system(scaled(14, f), ui::Weight::semibold, ui::FontDesign::rounded)));
    // The gradient runs from the tint to the same tint at 70% opacity in a closed row; in an open
    // one both stops are equal, which gives a flat fill.
    return ui::ZStack({ ui::RoundedRectangle(scaled(isExpanded ? 10 : 7, f), ui::CornerStyle::continuous)
                            .fill(ui::LinearGradient { ui::Gradient::colors({ tint, tint.opacity(isExpanded ? 1.0 : 0.7) }) }),
                        glyph.foregroundStyle(ui::Color::white) })
        .frame(ui::size(side, side))
        .accessibilityHidden();
}

// Lays out the clickable summary: icon, two lines of text, an optional timer symbol and the
// chevron. The same function serves both states, and the flag selects larger sizes and the other
// subtitle.
ui::View PasswordsPaneView::rowLabel(const VaultItem& item, bool isExpanded, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    ui::Views parts;
    // The drawn tile is handed over as the placeholder, so an item without a website icon still
    // has something to show.
    parts.push_back(PasswordWebsiteIcon { .origin = PasswordWebsiteIconCache::origin(item.urls),
                                          .side = isExpanded ? 44.0 : 30.0,
                                          .cornerRadius = isExpanded ? 10.0 : 7.0,
                                          .placeholder = kindTile(item, isExpanded, env),
                                          .cache = iconCache });
    parts.push_back(ui::VStack(ui::HorizontalAlignment::leading, scaled(isExpanded ? 3 : 1, f),
                               { ui::Text(item.title)
                                     .font(ui::Font::system(scaled(isExpanded ? 14.5 : 13.5, f),
                                                            isExpanded ? ui::Weight::semibold : ui::Weight::medium))
                                     .lineLimit(1),
                                 ui::Text(isExpanded ? expandedSubtitle(item) : collapsedSubtitle(item))
                                     .font(ui::Font::system(scaled(11.5, f)))
                                     .foregroundStyle(ui::secondary)
                                     .lineLimit(1) }));
    if (item.totp)
        parts.push_back(ui::Image::system("timer")
                            .font(ui::Font::system(scaled(10, f), ui::Weight::semibold))
                            .foregroundStyle(ui::secondary)
                            .accessibilityLabel("Has verification code"));
    // Takes up the free width, which pushes the chevron to the trailing edge however short the
    // title is.
    parts.push_back(ui::Spacer(scaled(6, f)));
    // A quarter turn makes the right-pointing chevron point down in an open row.
    parts.push_back(ui::Image::system("chevron.right")
                        .font(ui::Font::system(scaled(9, f), ui::Weight::bold))
                        .foregroundStyle(ui::tertiary)
                        .rotationEffect(ui::Angle::degrees(isExpanded ? 90 : 0)));
    // The rectangular content shape lets the empty space between text and chevron take clicks too.
    return ui::HStack(ui::VerticalAlignment::center, scaled(isExpanded ? 10 : 14, f), parts)
        .padding(ui::Edge::vertical, scaled(isExpanded ? 12 : 13, f))
        .contentShape(ui::Rectangle());
}

// The label column has a fixed width so that values line up across fields. The hairline sits above
// the content, so the first field is also set apart from the summary line.
ui::View PasswordsPaneView::fieldRow(const std::string& label, ui::View content, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    return ui::VStack(ui::HorizontalAlignment::center, 0.0,
                      { ui::Rectangle().fill(ui::primary.opacity(0.1)).frame(ui::maxWidth(ui::infinity).height(0.5)),
                        ui::HStack(ui::VerticalAlignment::center, scaled(12, f),
                                   { ui::Text(label).lineLimit(1).frame(ui::width(scaled(88, f)), ui::Alignment::leading),
                                     std::move(content).frame(ui::maxWidth(ui::infinity), ui::Alignment::trailing) })
                            .font(ui::Font::system(scaled(13, f)))
                            .frame(ui::minHeight(scaled(36, f))) });
}

// Builds the fields in a fixed order, leaving out those the item has no value for. The closures
// outlive this call, so they hold copies of the strings and not references into the item.
ui::View PasswordsPaneView::detailFields(const VaultItem& item, Date now, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // Shared, never copied: a copied view's states would bind to whatever view is being placed then.
    const auto self = std::make_shared<const PasswordsPaneView>(*this);
    ui::Views fields;
    if (const auto account = item.accountName()) {
        const std::string label = item.kind == VaultItem::Kind::wifi ? "Network" : "User Name";
        // The suffix tells an item's values apart: ":user", ":pass" and ":code" on the same id
        // keep a copied user name from marking the password as copied.
        const std::string key = item.id + ":user";
        const std::string value = *account;
        fields.push_back(fieldRow(label,
                                  PasswordsValueButton { .value = value,
                                                         .copied = copiedKey.get() == key,
                                                         .accessibilityTitle = "Copy " + label,
                                                         .accessibleValue = value,
                                                         .help = "Copy " + lowercasedRowText(label),
                                                         .action = [self, value, key] { self->copyValue(value, false, key); } },
                                  env));
    }
    if (item.password) {
        const std::string label = item.kind == VaultItem::Kind::card ? "Card number" : item.kind == VaultItem::Kind::apiKey ? "Key" : "Password";
        const std::string key = item.id + ":pass";
        // Compares ids, so the password is shown in the one row whose item was revealed last.
        const bool revealed = revealedID.get() == item.id;
        const std::string secret = *item.password;
        const std::string toggleName = (revealed ? "Hide " : "Reveal ") + label;
        // The toggle runs after this function has returned, when the item reference may no longer
        // be valid.
        const VaultItem target = item;
        auto toggle = [self, target] { self->toggleReveal(target); };
        // Copying takes the real password even while bullets are displayed. Accessibility reads
        // "Hidden" until it is revealed, so the secret is not spoken by accident.
        ui::View value = PasswordsValueButton { .value = revealed ? secret : hiddenPasswordBullets(),
                                                .monospaced = revealed,
                                                .copied = copiedKey.get() == key,
                                                .accessibilityTitle = "Copy " + label,
                                                .accessibleValue = revealed ? secret : "Hidden",
                                                .help = std::string("Click to copy. Control-click to ") + (revealed ? "hide" : "reveal") + ".",
                                                .action = [self, secret, key] { self->copyValue(secret, true, key); } };
        // The same toggle is offered in the context menu and as an accessibility action, because a
        // plain click on the value already means copy.
        fields.push_back(fieldRow(label,
                                  value.background(SecondaryClickRegion {})
                                      .contextMenu({ ui::MenuEntry::item(toggleName, toggle, revealed ? "eye.slash" : "eye") })
                                      .accessibilityAction(toggleName, toggle),
                                  env));
    }
    // The code is worked out for the time passed in, and the row is left out when none can be
    // produced.
    if (item.totp)
        if (const auto code = item.totp->code(now)) {
            const std::string key = item.id + ":code";
            // The grouped form is for reading; the plain text below is what goes to the
            // pasteboard, so no separator ends up in a login form.
            const std::string grouped = PasswordVault::groupedCode(code->text);
            const std::string plain = code->text;
            // A stored period below 1 is raised to 1, which gives the button a positive length to
            // measure the remaining seconds against.
            fields.push_back(fieldRow("Code",
                                      PasswordsValueButton { .value = grouped,
                                                             .monospaced = true,
                                                             .copied = copiedKey.get() == key,
                                                             .secondsRemaining = code->secondsRemaining,
                                                             .period = std::max<std::int64_t>(item.totp->period, 1),
                                                             .accessibilityTitle = "Copy Verification code",
                                                             .accessibleValue = grouped,
                                                             .help = "Copy verification code",
                                                             .action = [self, plain, key] { self->copyValue(plain, false, key); } },
                                      env));
        }
    // The host is shown whenever there is one, but it becomes a button only if websiteToOpen finds
    // an address to open.
    if (const auto host = item.primaryHost()) {
        const auto site = websiteToOpen(item);
        ui::View shown = site ? ui::View(PasswordsValueButton { .value = *host,
                                                                .accessibilityTitle = "Open website",
                                                                .accessibleValue = *host,
                                                                .help = "Open " + *host,
                                                                .action = [self, url = *site] { self->openWebsite(url); } })
                              // A site that is not a web address is shown, never opened.
                              : ui::View(ui::Text(*host).lineLimit(1).truncation(ui::Truncation::middle).padding(ui::Edge::horizontal, scaled(8, f)));
        fields.push_back(fieldRow("Website", shown, env));
    }
    if (item.hasPasskey)
        fields.push_back(fieldRow("Passkey",
                                  ui::Text("Saved in Passwords")
                                      .foregroundStyle(ui::secondary)
                                      .frame(ui::maxWidth(ui::infinity), ui::Alignment::trailing)
                                      .padding(ui::Edge::horizontal, scaled(8, f))
                                      .help("Passkeys stay in Passwords; the island cannot use them."),
                                  env));
    // Notes get their label above the text instead of beside it, which leaves the full width for
    // up to four lines. The text is selectable, as there is no copy button here.
    if (item.notes)
        fields.push_back(ui::VStack(ui::HorizontalAlignment::leading, 0.0,
                                    { ui::Rectangle().fill(ui::primary.opacity(0.1)).frame(ui::maxWidth(ui::infinity).height(0.5)),
                                      ui::VStack(ui::HorizontalAlignment::leading, scaled(6, f),
                                                 { ui::Text("Notes").font(ui::Font::system(scaled(13, f))),
                                                   ui::View(ui::SelectableText { *item.notes })
                                                       .font(ui::Font::system(scaled(12, f)))
                                                       .foregroundStyle(ui::primary.opacity(0.85))
                                                       .lineLimit(4) })
                                          .padding(ui::Edge::vertical, scaled(10, f)) }));
    return ui::VStack(ui::HorizontalAlignment::leading, 0.0, fields);
}

// Draws the summary button and, for the expanded item, the fields beneath it. Expansion is matched
// by id against one stored value, so at most one item is open at a time.
ui::View PasswordsPaneView::itemRow(const VaultItem& item, bool isLast, Date now, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool isExpanded = expandedID.get() == item.id;
    // Shared, never copied: a copied view's states would bind to whatever view is being placed then.
    const auto self = std::make_shared<const PasswordsPaneView>(*this);
    // The closure carries the state the row was drawn in, so toggleExpansion acts on what the user
    // saw when clicking.
    ui::Views parts { ui::Button(rowLabel(item, isExpanded, env), [self, item, isExpanded] { self->toggleExpansion(item, isExpanded); })
                          .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                          .accessibilityHint(isExpanded ? "Collapse" : "Show details") };
    // Fields are built for the open row alone, so closed rows do not compute verification codes.
    if (isExpanded)
        parts.push_back(ui::VStack(ui::HorizontalAlignment::leading, 0.0, { detailFields(item, now, env) })
                            .padding(ui::Edge::bottom, scaled(4, f))
                            .transition(ui::AnyTransition::opacity()));
    ui::View row = ui::VStack(ui::HorizontalAlignment::leading, 0.0, parts)
                       .padding(ui::Edge::horizontal, scaled(isExpanded ? 9.85 : 5.7, f))
                       .padding(ui::Edge::vertical, scaled(isExpanded ? 7 : 1.9, f));
    // The last row returns without the hairline, which would otherwise close off the list with
    // nothing below it.
    if (isLast) return row;
    // The line starts 44 in from the leading edge, so it runs beneath the text and leaves the icon
    // column clear.
    return ui::VStack(ui::HorizontalAlignment::leading, 0.0,
                      { row, ui::Rectangle()
                                 .fill(ui::primary.opacity(0.055))
                                 .frame(ui::maxWidth(ui::infinity).height(0.5))
                                 .padding(ui::Edge::leading, scaled(44, f)) });
}

}
