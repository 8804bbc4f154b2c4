/*
 * Builds the call card from a call state, a layout scale and the colour scheme: a row of avatar,
 * text and phase controls, with an optional video pane below. The static helpers on the view
 * decide wording, badge, line width and pane content from their arguments alone, and body()
 * gathers their inputs and lays out the result. Sizes are written for factor 1 and multiplied by
 * the layout factor f. The pane's pictures come from two platform views at the end, which draw the
 * newest bitmap of the camera service or of a mirror display layer each time they are asked to
 * draw.
 */
#include "Tarnwick/Communication/CallCommunicationView.hpp"

#include <cmath>

#include "Foundation/Text.hpp"
#include "Platform/Canvas.hpp"
#include "Platform/Images.hpp"
#include "Platform/Path.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Communication/AvatarMonogramLabel.hpp"
#include "Tarnwick/Communication/CallTextRules.hpp"
#include "Tarnwick/Communication/CallWindowMirrorService.hpp"
#include "Tarnwick/Communication/CameraPreviewService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

using Phase = CallCommunicationState::Phase;

const ui::Color kCallAcceptGreen(0.20, 0.78, 0.35);
const ui::Color kCallDeclineRed(1.00, 0.27, 0.23);
const ui::Color kCallAvatarStart(0.30, 0.78, 0.42);
const ui::Color kCallAvatarEnd(0.16, 0.58, 0.31);
// The running timer needs two greens: a bright one that reads on the dark scheme and a deep one
// for the light scheme.
const ui::Color kCallTimerDark(0.40, 0.98, 0.68);
const ui::Color kCallTimerLight(0.04, 0.48, 0.23);

// Takes the size at factor 1 and scales it here, so callers must not multiply by f themselves.
// With digits set, all numerals get the same width and a ticking duration does not shift the
// buttons beside it.
ui::View callFont(ui::View content, double size, ui::Weight weight, double f, bool digits = false) {
    ui::Font font = ui::Font::system(scaled(size, f), weight);
    if (digits) font = font.monospacedDigit();
    return content.font(font);
}

// The symbol alone tells a screen reader little, so each button must pass a spoken label. The
// diameter of 38 matches the avatar and the microphone button, which keeps the row level.
ui::View callRoundButton(const std::string& symbol, const ui::Color& tint, const std::string& label,
                         std::function<void()> action, double f) {
    ui::View circle = ui::Circle().fill(tint).frame(ui::size(38 * f, 38 * f))
                          .overlay(callFont(ui::Image::system(symbol), 14, ui::Weight::bold, f).foregroundStyle(ui::Color::white));
    return ui::Button(circle, [action] {
               // The callbacks are optional, and calling an empty std::function throws, so an
               // unset one makes the press do nothing.
               if (action) action();
           })
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .accessibilityLabel(label);
}

// Accept, over its ring that swells and fades each 1.15 s while it shows.
struct CallAcceptButton {
    std::function<void()> onAccept;
    ui::State<bool> pulse { false };

    // The pulse flag picks one of the ring's two end states: false is full size at 0.75 opacity,
    // true is 1.45 times the size and invisible. The motion comes entirely from animating between
    // them.
    ui::View body(const ui::Environment& env) const {
        const auto scale = env.get<IslandLayoutScaleKey>();
        const double f = scale.factor;
        const bool on = pulse.get();
        auto state = pulse;
        // At its widest the ring measures 38 × 1.45 = 55.1 points, beyond the button's edge, so it
        // must take no hits or it would catch clicks meant for what lies next to it.
        ui::View ring = ui::Circle()
                            .stroke(kCallAcceptGreen.opacity(0.55), CallCommunicationView::hairlineWidth(1.5, scale))
                            .frame(ui::size(38 * f, 38 * f))
                            .scaleEffect(on ? 1.45 : 1.0)
                            .opacity(on ? 0 : 0.75)
                            .allowsHitTesting(false);
        // The ring comes first in the stack so that it grows from behind the button.
        return ui::ZStack({ ring, callRoundButton("phone.fill", kCallAcceptGreen, "Accept", onAccept, f) })
            .onAppear([state] {
                // The flag goes back to false without animation before the repeating animation
                // sets it to true. If the controls appear again with the flag still true, setting
                // true alone would change nothing and the ring would stay still.
                ui::withTransaction(ui::Transaction { .disablesAnimations = true }, [&] { state.set(false); });
                ui::withAnimation(ui::Animation::easeOut(1.15).repeatForever(false), [&] { state.set(true); });
            });
    }
    TARNWICK_VIEW_MODIFIERS
};

// Tries three faces in turn: the contact's picture, the initials of a plausible name, then a
// person symbol. The phase badge is laid over whichever one was chosen.
ui::View callAvatar(const CallCommunicationState& state, double f) {
    std::optional<platform::Bitmap> picture;
    if (state.contactImageData && platform::Services::isInstalled() && platform::Services::current().imageCodec)
        picture = platform::Services::current().imageCodec->decode(*state.contactImageData);
    ui::View face;
    // Missing data, a missing codec, a failed decode and a null bitmap all end in the drawn face
    // below.
    if (picture && !picture->isNull()) {
        face = ui::Image(*picture).resizable().interpolation(platform::Interpolation::high).scaledToFill()
                   .frame(ui::size(38 * f, 38 * f))
                   .clipShape(ui::Circle());
    } else {
        // Initials are taken only from text that passes as a name, so a caption that fails the
        // test leads to the person symbol instead of meaningless letters.
        const std::optional<std::string> name =
            calltext::isPlausibleCallerName(state.caller) ? std::optional(state.caller) : std::nullopt;
        const auto initials = name ? AvatarMonogramLabel::initials(*name) : std::nullopt;
        ui::View label = initials ? callFont(ui::Text(*initials), 38 * 0.34, ui::Weight::semibold, f).foregroundStyle(ui::Color::white)
                                  : callFont(ui::Image::system("person.fill"), 38 * 0.42, ui::Weight::semibold, f)
                                        .foregroundStyle(ui::Color::white.opacity(0.92));
        face = ui::Circle()
                   .fill(ui::LinearGradient { ui::Gradient::colors({ kCallAvatarStart, kCallAvatarEnd }), ui::UnitPoint::topLeading(),
                                              ui::UnitPoint::bottomTrailing() })
                   .frame(ui::size(38 * f, 38 * f))
                   .overlay(label);
    }
    // The badge's numbers are shares of the 38-point face: 38 × 0.52 = 19.76 for its side, 0.3 of
    // that (5.928) for the corner radius and half of it (9.88) for the symbol. Change them
    // together.
    const double badge = 19.76 * f;
    ui::View badgeView = ui::RoundedRectangle(5.928 * f, ui::CornerStyle::continuous)
                             .fill(state.phase == Phase::ended ? ui::Color::gray50 : kCallAcceptGreen)
                             .frame(ui::size(badge, badge))
                             .overlay(callFont(ui::Image::system(CallCommunicationView::badgeSymbol(state)), 9.88, ui::Weight::bold, f)
                                          .foregroundStyle(ui::Color::white))
                             .offset(3 * f, 3 * f);
    // The badge is offset 3 points past the corner, but the frame stays at 38, so the overhang
    // takes no room in the row.
    return ui::ZStack(ui::Alignment::bottomTrailing, { face, badgeView }).frame(ui::size(38 * f, 38 * f), ui::Alignment::bottomTrailing);
}

// The text is white in both colour schemes because the pane behind it is a dark fill in both.
ui::View callPlaceholder(const std::string& symbol, const std::string& message, double f) {
    return ui::HStack(7 * f, {
                              callFont(ui::Image::system(symbol), 11, ui::Weight::bold, f),
                              callFont(ui::Text(message), 11, ui::Weight::regular, f).multilineTextAlignment(ui::TextAlignment::center),
                          })
        .foregroundStyle(ui::Color::white.opacity(0.5))
        .padding(ui::Edge::horizontal, 18 * f);
}

}

// An action error replaces the status in every phase. Otherwise a muted active call has a mark
// appended, as in "FaceTime Video · Muted", and an ended call ignores its subtitle.
std::string CallCommunicationView::statusText(const CallCommunicationState& s, const std::optional<std::string>& error) {
    if (error) return *error;
    switch (s.phase) {
    case Phase::ringing: return s.subtitle;
    case Phase::active: return s.isMuted ? s.subtitle + " \u00b7 Muted" : s.subtitle;
    case Phase::ended: return "Call ended";
    }
    return s.subtitle;
}

// Rounds to the nearest second, so a tick that comes slightly early still shows the second it
// stands for: 59.6 gives "1:00". From one hour on, the hours come first: 3725 gives "1:02:05".
// Negative spans, possible when the clock is set back, give "0:00".
std::string CallCommunicationView::durationText(double seconds) {
    long long total = std::llround(seconds);
    if (total < 0) total = 0;
    // Even the largest long long gives 16 digits of hours and 22 characters in all, so 32 bytes
    // are enough.
    char buffer[32];
    if (total < 3600) std::snprintf(buffer, sizeof buffer, "%lld:%02lld", total / 60, total % 60);
    else std::snprintf(buffer, sizeof buffer, "%lld:%02lld:%02lld", total / 3600, (total / 60) % 60, total % 60);
    return buffer;
}

// At factor 1 the width passes through unchanged. Otherwise it is rounded to whole device pixels,
// and never to less than one, so that scaled lines stay sharp and visible. With width 1.5, factor
// 1.2 and display scale 2, 3.6 pixels become 4, which is 2 points.
double CallCommunicationView::hairlineWidth(double width, const IslandLayoutScale& scale) {
    if (scale.factor == 1) return width;
    // A display scale of zero or less counts as 1, since the result is divided by it.
    const double ds = scale.displayScale > 0 ? scale.displayScale : 1;
    return std::max(1.0, double(std::llround(width * scale.factor * ds))) / ds;
}

// The choice rests on the word "video" in the subtitle, in any letter case, so rewording a
// subtitle can change the badge. The ended phase is tested first and ignores the subtitle.
std::string CallCommunicationView::badgeSymbol(const CallCommunicationState& s) {
    if (s.phase == Phase::ended) return "phone.down.fill";
    return text::lowercased(s.subtitle).find("video") != std::string::npos ? "video.fill" : "phone.fill";
}

// The order of the tests is the priority: a live picture comes before any explanation, and the
// reason that blocks it comes before the waiting text. It reads nothing but its arguments, so each
// outcome can be checked without services.
CallCommunicationView::PaneContent CallCommunicationView::paneContent(const CallCommunicationState& s, const PaneInputs& in) {
    using Kind = PaneContent::Kind;
    using Access = platform::CameraAuthorizationStatus;
    switch (s.phase) {
    case Phase::ringing:
        if (in.cameraRunning) return { Kind::cameraPreview, {}, {} };
        // This desktop reports a computer without any video device as restricted: say that, not that access is off.
        if (in.cameraAccess == Access::restricted && in.cameraFailure) return { Kind::placeholder, "camera.fill", *in.cameraFailure };
        // A restricted status gets here only when the camera service gave no failure text of its
        // own.
        if (in.cameraAccess == Access::restricted || in.cameraAccess == Access::denied)
            return { Kind::placeholder, "camera.fill", "Camera access is off \u2014 your user can\u2019t open the camera" };
        if (in.cameraAccess == Access::notDetermined)
            return { Kind::placeholder, "camera.fill", "Allow camera access in Tarnwick\u2019s settings to see your preview" };
        // Access is not what stands in the way from here on, so either the service's failure is
        // shown or the camera is still on its way.
        if (in.cameraFailure) return { Kind::placeholder, "camera.fill", *in.cameraFailure };
        return { Kind::placeholder, "camera.fill", "Starting camera\u2026" };
    case Phase::active:
        if (in.mirrorHasFrames) return { Kind::mirror, {}, {} };
        // A preview is settled before the permission is looked at, so a sample card does not ask
        // for Screen Recording.
        if (s.isPreview) return { Kind::placeholder, "video.fill", "Live call video appears here" };
        if (in.screenCaptureAllowed) return { Kind::placeholder, "video.fill", "Connecting to the call\u2019s video\u2026" };
        return { Kind::placeholder, "video.fill", "The live mirror needs Screen Recording \u2014 grant it in Tarnwick's settings" };
    case Phase::ended: return { Kind::nothing, {}, {} };
    }
    return {};
}

// Everything the card shows is read afresh on each call; nothing is kept between calls apart from
// what the services and view states hold.
ui::View CallCommunicationView::body(const ui::Environment& env) const {
    const auto scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const bool dark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark;
    const auto act = [](const std::function<void()>& action) { return action; };

    // The caller keeps to one line while the status may take two, since error messages run longer
    // than subtitles. An error also turns the line red.
    ui::View text = ui::VStack(ui::HorizontalAlignment::leading, 2.5 * f, {
        callFont(ui::Text(state.caller), 13, ui::Weight::semibold, f).foregroundStyle(ui::primary).lineLimit(1),
        callFont(ui::Text(statusText(state, actionError)), 11, ui::Weight::regular, f)
            .foregroundStyle(actionError ? ui::ShapeStyle(kCallDeclineRed.opacity(0.95)) : ui::ShapeStyle(ui::primary.opacity(0.55)))
            .lineLimit(2),
    });

    // Each phase gives its controls their own id, so a phase change swaps one set for another
    // through the transitions instead of reshaping the old buttons into the new.
    ui::View controls;
    switch (state.phase) {
    case Phase::ringing:
        controls = ui::HStack(10 * f, {
                                          callRoundButton("phone.down.fill", kCallDeclineRed, "Decline", act(onDecline), f),
                                          ui::View(CallAcceptButton { act(onAccept) }),
                                      })
                       .transition(ui::AnyTransition::opacity().combined(ui::AnyTransition::scale(0.9)))
                       .id("ringing");
        break;
    case Phase::active: {
        // Without a known start the count runs from the moment this body is built. The schedule is
        // anchored at the same date as the subtraction, so ticks fall on whole seconds of the
        // call.
        const Date start = state.startedAt.value_or(Date::now());
        const ui::Color timer = dark ? kCallTimerDark : kCallTimerLight;
        ui::View duration = ui::TimelineView(ui::TimelineSchedule::periodic(start, 1), [start, f, timer](const ui::TimelineContext& c) {
            return callFont(ui::Text(durationText(c.date.timeIntervalSince(start))), 13, ui::Weight::medium, f, true).foregroundStyle(timer);
        });
        const bool muted = state.isMuted;
        // Muted inverts the button: the fill becomes nearly solid primary, and the symbol takes
        // the opposite tone, black in the dark scheme and white in the light one.
        ui::View micCircle = ui::Circle()
                                 .fill(muted ? ui::ShapeStyle(ui::primary.opacity(0.92)) : ui::ShapeStyle(ui::primary.opacity(0.12)))
                                 .frame(ui::size(38 * f, 38 * f))
                                 .overlay(callFont(ui::Image::system(muted ? "mic.slash.fill" : "mic.fill"), 13.5, ui::Weight::bold, f)
                                              .foregroundStyle(muted ? ui::ShapeStyle(dark ? ui::Color::black : ui::Color::white)
                                                                     : ui::ShapeStyle(ui::primary.opacity(0.85))));
        ui::View mic = ui::Button(micCircle, [action = onToggleMute] {
                           if (action) action();
                       })
                           .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                           .accessibilityLabel(muted ? "Unmute" : "Mute");
        controls = ui::HStack(11 * f, { duration, mic, callRoundButton("phone.down.fill", kCallDeclineRed, "End call", act(onEnd), f) })
                       .transition(ui::AnyTransition::opacity().combined(ui::AnyTransition::scale(0.9)))
                       .id("active");
        break;
    }
    case Phase::ended: {
        ui::Views parts { callFont(ui::Image::system("phone.down.fill"), 12, ui::Weight::bold, f).foregroundStyle(ui::primary.opacity(0.45)) };
        // A call that never became active has no start, so only the hang-up symbol is shown,
        // without a duration.
        if (state.startedAt) {
            const Date end = state.endedAt.value_or(Date::now());
            parts.push_back(callFont(ui::Text(durationText(end.timeIntervalSince(*state.startedAt))), 12.5, ui::Weight::medium, f, true)
                                .foregroundStyle(ui::primary.opacity(0.5)));
        }
        controls = ui::HStack(8 * f, std::move(parts)).transition(ui::AnyTransition::opacity()).id("ended");
        break;
    }
    }

    ui::View row = ui::HStack(12 * f, { callAvatar(state, f), text, ui::Spacer(10 * f), controls });
    ui::Views bodyParts { row };
    if (state.showsVideoPane) {
        // The defaults stand when a service is absent. With no permission service, a ringing call
        // therefore shows the text that asks for camera access, because the status stays
        // notDetermined.
        PaneInputs inputs;
        if (camera) {
            inputs.cameraRunning = camera->isRunning.get();
            inputs.cameraFailure = camera->failure.get();
        }
        if (mirror) inputs.mirrorHasFrames = mirror->hasFrames.get();
        if (platform::Services::isInstalled() && platform::Services::current().permissions) {
            const auto& permissions = *platform::Services::current().permissions;
            inputs.cameraAccess = permissions.cameraAuthorizationStatus();
            inputs.screenCaptureAllowed = permissions.preflightScreenCaptureAccess();
        }
        const PaneContent content = paneContent(state, inputs);
        ui::View inner;
        switch (content.kind) {
        case PaneContent::Kind::cameraPreview: {
            // The padding before the background makes room inside the capsule, and the padding
            // after it holds the capsule off the pane's lower left corner. Swapping them would
            // stretch the capsule to the edge.
            ui::View you = callFont(ui::Text("You"), 9.5, ui::Weight::medium, f)
                               .foregroundStyle(ui::Color::white.opacity(0.85))
                               .padding(EdgeInsets { 2.5 * f, 6 * f, 2.5 * f, 6 * f })
                               .background(ui::Capsule().fill(ui::Color::black.opacity(0.45)))
                               .padding(EdgeInsets { 0, 7 * f, 7 * f, 0 });
            inner = ui::ZStack(ui::Alignment::bottomLeading, { ui::View(CameraPreviewLayerView { camera }.host()), you });
            break;
        }
        case PaneContent::Kind::mirror: inner = ui::View(MirrorLayerView { mirror }.host()); break;
        case PaneContent::Kind::placeholder: inner = callPlaceholder(content.symbol, content.message, f); break;
        case PaneContent::Kind::nothing: inner = ui::Color::clear; break;
        }
        // The clip and the outline share one shape so that their corners coincide.
        const ui::RoundedRectangle paneShape(14 * f, ui::CornerStyle::continuous);
        // The huge maximum sizes let the picture or placeholder take all the width on offer, while
        // the pane's height is fixed at 104 points times f.
        ui::View pane = ui::ZStack({ ui::Color::black.opacity(0.55), inner.frame(ui::maxWidth(1e9).maxHeight(1e9)) })
                            .frame(ui::height(104 * f).maxWidth(1e9))
                            .clipShape(paneShape)
                            .overlay(paneShape.stroke(ui::primary.opacity(0.12), hairlineWidth(0.7, scale)))
                            .transition(ui::AnyTransition::opacity().combined(ui::AnyTransition::scale(0.97)));
        bodyParts.push_back(pane);
    }
    // Each animation is tied to one value, so a mute toggle, a phase change and the pane's opening
    // run at their own speeds, and a change of caller text starts none of them.
    ui::View card = ui::VStack(ui::HorizontalAlignment::center, 10 * f, std::move(bodyParts))
                        .padding(EdgeInsets { 12 * f, 30 * f, (state.showsVideoPane ? 16 : 17) * f, 30 * f })
                        .frame(ui::maxWidth(1e9).maxHeight(1e9), ui::Alignment::top)
                        .animation(ui::Animation::easeOut(0.18), int(state.phase))
                        .animation(ui::Animation::easeOut(0.15), state.isMuted)
                        .animation(ui::Animation::timingCurve(0.33, 1.0, 0.68, 1.0, 0.34), state.showsVideoPane);
    // An empty strip as high as the hidden inset pushes the card down, clear of the part of the
    // surface that cannot be seen.
    ui::View whole = ui::VStack(ui::HorizontalAlignment::center, 0, {
                                    ui::Color::clear.frame(ui::height(scaled(hiddenTopInset, f))),
                                    card,
                                })
                         .accessibilityIdentifier("CallCommunicationView");
    // The pane's inputs were read above as plain values, so observing both services is what has
    // the card built again when the camera starts or the first mirror frame comes.
    if (camera) whole = whole.observe(*camera);
    if (mirror) whole = whole.observe(*mirror);
    return whole;
}

namespace {

// Draws the latest camera frame over its bounds, filled and mirrored like a looking glass.
class CameraPreviewPlatformView final : public ui::PlatformView {
public:
    explicit CameraPreviewPlatformView(CameraPreviewService* camera) : m_camera(camera) {}
    void draw(platform::Canvas& canvas, Size size) override {
        if (!m_camera) return;
        drawFilled(canvas, size, m_camera->latestFrame(), true);
    }
    // Scales by the larger of the two ratios so that no bars remain, and centres the overflow. A
    // 640 × 480 frame in 200 × 100 uses 0.3125, becomes 200 × 150 and loses 25 at the top and at
    // the bottom.
    static void drawFilled(platform::Canvas& canvas, Size size, const platform::Bitmap& frame, bool mirrored) {
        // The frame's sides are divisors below, and an empty target has nothing to fill.
        if (frame.isNull() || size.width <= 0 || size.height <= 0) return;
        const double s = std::max(size.width / frame.width(), size.height / frame.height());
        const Size drawn { frame.width() * s, frame.height() * s };
        canvas.save();
        // The clip cuts off the overflow, which would otherwise paint over the neighbouring views.
        // It is set before the flip, in the view's own coordinates.
        canvas.clip(platform::Path::rect(Rect({ 0, 0 }, size)));
        // Maps x to width − x, so the picture turns over within the same bounds: 0 lands on the
        // right edge and the right edge on 0.
        if (mirrored) canvas.concatenate(platform::AffineTransform { -1, 0, 0, 1, size.width, 0 });
        canvas.drawImage(frame, Rect((size.width - drawn.width) / 2, (size.height - drawn.height) / 2, drawn.width, drawn.height),
                         platform::Interpolation::medium);
        canvas.restore();
    }

private:
    CameraPreviewService* m_camera;
};

// Draws the picture of the call window unflipped, since text and faces in another window must read
// as they do there. The shared layer pointer keeps the layer alive as long as this view.
class MirrorPlatformView final : public ui::PlatformView {
public:
    explicit MirrorPlatformView(std::shared_ptr<CallMirrorDisplayLayer> layer) : m_layer(std::move(layer)) {}
    void draw(platform::Canvas& canvas, Size size) override {
        if (m_layer) CameraPreviewPlatformView::drawFilled(canvas, size, m_layer->displayed(), false);
    }
    // Lets the host's dismantle step hand back the very layer this view was made with.
    const std::shared_ptr<CallMirrorDisplayLayer>& layer() const { return m_layer; }

private:
    std::shared_ptr<CallMirrorDisplayLayer> m_layer;
};

}

ui::PlatformViewHost CameraPreviewLayerView::host() const {
    ui::PlatformViewHost h;
    // The pointer is copied into the closure instead of capturing this: body() builds the
    // surrounding struct as a temporary, which is gone by the time the closure runs.
    h.make = [camera = camera](const std::shared_ptr<void>&) -> std::shared_ptr<ui::PlatformView> {
        return std::make_shared<CameraPreviewPlatformView>(camera);
    };
    return h;
}

ui::PlatformViewHost MirrorLayerView::host() const {
    ui::PlatformViewHost h;
    h.make = [mirror = mirror](const std::shared_ptr<void>&) -> std::shared_ptr<ui::PlatformView> {
        // Each platform view gets a display layer of its own from the service. Without a service
        // it gets none and draws nothing.
        return std::make_shared<MirrorPlatformView>(mirror ? mirror->makeDisplayLayer() : nullptr);
    };
    // This is the counterpart of the make step: each layer made there must be handed back here
    // when its view goes. The cast yields null for a view of another type, which is then left
    // alone.
    h.dismantle = [mirror = mirror](ui::PlatformView& view, const std::shared_ptr<void>&) {
        auto* hosted = dynamic_cast<MirrorPlatformView*>(&view);
        if (mirror && hosted) mirror->removeDisplayLayer(hosted->layer());
    };
    return h;
}

}
