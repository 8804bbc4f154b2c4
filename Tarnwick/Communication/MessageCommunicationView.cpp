#include "Tarnwick/Communication/MessageCommunicationView.hpp"

#include <unicode/unistr.h>

#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Communication/AvatarMonogramLabel.hpp"
#include "Tarnwick/Communication/CommunicationPreviewRow.hpp"
#include "Tarnwick/Communication/RelativeTimeTicker.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "UI/PlainTextField.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

constexpr std::string_view messagePracticePrefix = "tarnwick.practice.";

bool containsIMessage(const std::string& service) {
    icu::UnicodeString folded = icu::UnicodeString::fromUTF8(service);
    folded.foldCase();
    return folded.indexOf(icu::UnicodeString::fromUTF8("imessage")) >= 0;
}

bool isBlank(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; });
}

ui::Color messageGreen(ui::ColorScheme scheme) {
    return scheme == ui::ColorScheme::dark ? ui::Color(0.36, 0.8, 0.44) : ui::Color(0.04, 0.48, 0.23);
}

// The avatar of `size` with the Messages badge of 0.52 × size, unscaled points.
ui::View messageAvatar(const MessageCommunicationState& state, double size, AppIconCache* cache, const ui::Environment& env) {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const double side = scaled(size, f);
    const double badgeSide = scaled(0.52 * size, f);
    ui::View face;
    if (const auto photo = decodedContactPhoto(state.contactImageData)) {
        face = circularPhoto(*photo, side);
    } else {
        face = ui::ZStack({ ui::Circle().fill(ui::LinearGradient { ui::Gradient::colors({ ui::Color(0.28, 0.7, 0.96), ui::Color(0.24, 0.46, 0.88) }),
                                                                   ui::UnitPoint::topLeading(), ui::UnitPoint::bottomTrailing() }),
                            ui::View(AvatarMonogramLabel { state.sender, size }) })
                   .frame(ui::size(side, side));
    }
    ui::View badge;
    if (const auto icon = cachedApplicationIcon(cache, "com.apple.MobileSMS", false)) {
        badge = applicationIconImage(*icon, badgeSide);
    } else {
        badge = ui::ZStack({ ui::RoundedRectangle(0.3 * badgeSide, ui::CornerStyle::continuous).fill(messageGreen(env.get<ui::ColorSchemeKey>())),
                             ui::Image::system("message.fill").font(ui::Font::system(0.56 * badgeSide, ui::Weight::bold)).foregroundStyle(ui::Color::white) })
                    .frame(ui::size(badgeSide, badgeSide));
    }
    return ui::ZStack(ui::Alignment::bottomTrailing, { face, badge.offset(scaled(3, f), scaled(3, f)) })
        .frame(ui::size(side, side), ui::Alignment::bottomTrailing);
}

}

MessageCommunicationView::Traits MessageCommunicationView::traits() const {
    Traits t;
    t.isIMessage = containsIMessage(state.service);
    t.isPractice = state.messageGUID.starts_with(messagePracticePrefix);
    t.isBlankReply = isBlank(replyDraft.get());
    t.isLockedPreview = state.isPreview && !t.isPractice;
    t.canReply = state.isPreview || !state.chatGUID.empty();
    t.sendEnabled = !t.isBlankReply && !isSending && !t.isLockedPreview;
    return t;
}

ui::View MessageCommunicationView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto sized = [f](double v) { return scaled(v, f); };
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    const Traits t = traits();
    const ui::Color accent = t.isIMessage ? ui::Color(0.05, 0.52, 1.0) : messageGreen(scheme);
    const std::string stamp = communicationRelativeTimestamp(state.receivedAt, now.get());
    const auto self = *this;

    ui::View content;
    if (!isExpanded) {
        content = CommunicationPreviewRow {
            .title = state.sender,
            .message = state.body,
            .timestamp = stamp,
            .messageLineLimit = 2,
            .fitsContentHeight = false,
            .icon = [self, env] { return messageAvatar(self.state, 34, self.iconCache, env); },
        };
    } else {
        const ui::View header = ui::HStack(
            ui::VerticalAlignment::top, sized(12),
            { messageAvatar(state, 42, iconCache, env),
              ui::VStack(ui::HorizontalAlignment::leading, sized(4),
                         { ui::HStack(ui::VerticalAlignment::center, sized(7),
                                      { ui::Text(ui::verbatim, state.sender)
                                            .font(ui::Font::system(sized(15), ui::Weight::semibold))
                                            .foregroundStyle(ui::primary)
                                            .lineLimit(1),
                                        ui::Text(ui::verbatim, state.service)
                                            .font(ui::Font::system(sized(10.5), ui::Weight::medium))
                                            .foregroundStyle(accent.opacity(0.92))
                                            .lineLimit(1),
                                        ui::Spacer(0),
                                        ui::Text(ui::verbatim, stamp)
                                            .font(ui::Font::system(sized(10.5)))
                                            .foregroundStyle(ui::primary.opacity(0.38))
                                            .lineLimit(1) }),
                           ui::Text(ui::verbatim, state.body)
                               .font(ui::Font::system(sized(12.5)))
                               .foregroundStyle(ui::primary.opacity(0.72))
                               .lineLimit(4)
                               .fixedSize(false, true) }),
              ui::View(CommunicationDismissButton { 26, "Dismiss message", onDismiss }) });
        ui::Views rows { header };
        if (t.canReply) {
            const auto send = onSend;
            const ui::View field = ui::TextField { .prompt = t.isIMessage ? "iMessage" : "Text Message", .text = replyDraft, .onSubmit = [send] {
                                                      if (send) send();
                                                  } }
                                       .font(ui::Font::system(sized(13)))
                                       .foregroundStyle(ui::primary)
                                       .disabled(isSending)
                                       .environment<ui::PlainTextFieldKey>(true)
                                       .accessibilityIdentifier("message.reply");
            const bool dim = t.isBlankReply || t.isLockedPreview;
            const ui::View glyph = isSending ? islandScaledControl(ui::View(ui::ProgressView {}).environment<ui::ControlSizeKey>(ui::ControlSize::small))
                                             : ui::View(ui::Image::system("arrow.up").font(ui::Font::system(sized(11), ui::Weight::bold)));
            const ui::View sendLabel =
                glyph.foregroundStyle(dim ? ui::ShapeStyle(ui::primary.opacity(0.55)) : ui::ShapeStyle(ui::Color::white))
                    .frame(ui::size(sized(27), sized(27)))
                    .background(ui::View(SteadyGlass { .cornerRadius = 13.5,
                                                       .style = ui::GlassStyle::regular,
                                                       .tint = dim ? std::nullopt : std::optional(accent),
                                                       .isInteractive = t.sendEnabled,
                                                       .strength = 1 })
                                    .allowsHitTesting(false))
                    .contentShape(ui::Rectangle());
            const ui::View sendButton = ui::Button(sendLabel, [send] {
                                            if (send) send();
                                        })
                                            .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                                            .disabled(!t.sendEnabled)
                                            .accessibilityLabel(isSending ? "Sending reply" : "Send reply");
            rows.push_back(ui::HStack(ui::VerticalAlignment::center, sized(10), { field, sendButton })
                               .padding(EdgeInsets { 0, sized(13), 0, sized(6) })
                               .frame(ui::height(sized(40)))
                               .background(ui::View(SteadyGlass { .cornerRadius = 20, .style = ui::GlassStyle::clear, .isInteractive = false, .strength = 1 })
                                               .allowsHitTesting(false))
                               .padding(EdgeInsets { sized(6), 0, 0, 0 }));
        } else {
            rows.push_back(ui::HStack(ui::VerticalAlignment::center, sized(7),
                                      { ui::Image::system("eye").font(ui::Font::system(sized(11), ui::Weight::medium)),
                                        ui::Text("Preview only — new Messages can be replied to here.").font(ui::Font::system(sized(11))) })
                               .foregroundStyle(ui::primary.opacity(0.52)));
        }
        if (sendError)
            rows.push_back(ui::HStack(ui::VerticalAlignment::center, sized(4),
                                      { ui::Image::system("exclamationmark.circle.fill").font(ui::Font::system(sized(10.5), ui::Weight::medium)),
                                        ui::Text(ui::verbatim, *sendError).font(ui::Font::system(sized(10.5))).lineLimit(2).fixedSize(false, true) })
                               .foregroundStyle(ui::Color::red.opacity(0.88))
                               .accessibilityElement(ui::AccessibilityChildBehavior::combine)
                               .accessibilityIdentifier("message.error"));
        content = ui::VStack(ui::HorizontalAlignment::leading, sized(14), std::move(rows))
                      .padding(EdgeInsets { sized(18), sized(32), sized(22), sized(32) })
                      .fixedSize(false, true)
                      .background(ui::GeometryReader([f](const ui::GeometryProxy& proxy) {
                          return ui::View(ui::Color::clear).preference<ExpandedMessageHeightKey>(unscaled(proxy.size().height, f));
                      }))
                      .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::topLeading);
    }

    const auto tickHolder = tick.get();
    const auto nowBinding = now.binding();
    if (iconCache) content = content.observe(*iconCache);
    return ui::VStack(ui::HorizontalAlignment::center, 0, { ui::Spacer(sized(hiddenTopInset)), content })
        .onHover([self](bool inside) {
            const auto& action = inside ? self.onHold : self.onRelease;
            if (action) action();
        })
        .onAppear([tickHolder, nowBinding] {
            *tickHolder = RelativeTimeTicker::shared().publisher.sink([nowBinding](const Date& date) { nowBinding.set(date); });
        })
        .onDisappear([tickHolder] { tickHolder->cancel(); })
        .accessibilityIdentifier("MessageCommunicationView");
}

}
