#include "Tarnwick/LockScreenViews/FaceUnlockSetupViews.hpp"

#include <cmath>
#include <numbers>

#include "Platform/Path.hpp"
#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/LockScreen/FaceEnrollmentSession.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "Tarnwick/Passwords/OwnerPasswordSheet.hpp"
#include "Tarnwick/PasswordsViews/OwnerPasswordSheetView.hpp"
#include "Tarnwick/SettingsCore/SetupTheme.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

using SetupStep = FaceUnlockSetupFlowModel::Step;

double setupFactor(const ui::Environment& env) { return env.get<IslandLayoutScaleKey>().factor; }

ui::Font setupFont(double size, double f, ui::Weight weight = ui::Weight::regular, ui::FontDesign design = ui::FontDesign::standard) {
    return ui::Font::system(scaled(size, f), weight, design);
}

ui::View setupGap(double height, double f) { return ui::Color::clear.frame(ui::FrameSpec {}.height(scaled(height, f))); }

// A centred text that wraps at the offered width and takes the height it needs.
ui::View setupWrapped(const std::string& text, ui::Font font, ui::ShapeStyle style) {
    return ui::Text(text).font(font).foregroundStyle(style).multilineTextAlignment(ui::TextAlignment::center).fixedSize(false, true);
}

long long setupRounded(double x) { return static_cast<long long>(std::round(x)); }

std::string setupDegrees(double radians) { return std::to_string(setupRounded(radians * 180 / std::numbers::pi)) + "°"; }

// Locales that write a decimal comma, by language.
bool setupUsesDecimalComma(const std::string& locale) {
    static const std::set<std::string> comma { "de", "fr", "es", "it", "pt", "nl", "ru", "pl", "sv", "da", "nb", "nn", "fi",
                                               "cs", "sk", "tr", "uk", "el", "hu", "ro", "bg", "hr", "sl", "lt", "lv", "et", "id" };
    const std::string language = locale.substr(0, locale.find_first_of("_-."));
    return comma.contains(language);
}

bool setupProcessTrusted() {
    if (!platform::Services::isInstalled() || !platform::services().permissions) return false;
    return platform::services().permissions->isProcessTrusted();
}

void setupOpenSettings(const std::string& url) {
    if (url.empty() || !platform::Services::isInstalled() || !platform::services().permissions) return;
    platform::services().permissions->openSettingsPane(url);
}

ui::Color setupPrimaryOf(const ui::Environment& env) {
    return env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark ? ui::Color::white : ui::Color::black;
}

// The shared geometry of the enrol page's three views: a 220-point disc in a 320-point square.
ui::View setupDiscWithSymbol(const std::string& symbol, double size, ui::Weight weight, double f) {
    return ui::ZStack({ ui::Circle().fill(ui::primary.opacity(0.06)).frame(ui::FrameSpec {}.width(scaled(220, f)).height(scaled(220, f))),
                        ui::Image::system(symbol).font(setupFont(size, f, weight)).foregroundStyle(ui::secondary) })
        .frame(ui::FrameSpec {}.width(scaled(320, f)).height(scaled(320, f)));
}

}  // namespace

// ---- Controls

double setupCrispWidth(double width, const IslandLayoutScale& scale) {
    if (scale.factor == 1) return width;
    const double d = scale.displayScale > 0 ? scale.displayScale : 1;
    return std::max(1.0, std::round(width * scale.factor * d)) / d;
}

ui::View SetupTitle::body(const ui::Environment& env) const {
    const double f = setupFactor(env);
    return ui::Text(text)
        .font(setupFont(25, f, ui::Weight::semibold))
        .multilineTextAlignment(ui::TextAlignment::center)
        .fixedSize(false, true)
        .frame(ui::FrameSpec {}.maxWidth(std::numeric_limits<double>::infinity()));
}

ui::View SetupPoint::body(const ui::Environment& env) const {
    const double f = setupFactor(env);
    return ui::HStack(ui::VerticalAlignment::top, scaled(14, f),
                      { ui::Image::system(symbol)
                            .font(setupFont(22, f, ui::Weight::semibold))
                            .foregroundStyle(tint)
                            .frame(ui::FrameSpec {}.width(scaled(36, f)))
                            .padding(ui::Edge::top, scaled(2, f)),
                        ui::VStack(ui::HorizontalAlignment::leading, scaled(4, f),
                                   { ui::Text(title).font(setupFont(15, f, ui::Weight::semibold)),
                                     ui::Text(detail).font(setupFont(12.5, f)).foregroundStyle(ui::secondary).fixedSize(false, true) }) });
}

ui::View SetupPillButton::body(const ui::Environment& env) const {
    const double f = setupFactor(env);
    ui::Views row;
    if (systemImage) row.push_back(ui::Image::system(*systemImage));
    row.push_back(ui::Text(title));
    const auto& colours = setupButtonGradient();
    const ui::LinearGradient fill { ui::Gradient::colors({ colours[0], colours[1], colours[2] }), ui::UnitPoint::leading(),
                                    ui::UnitPoint::trailing() };
    ui::View label = ui::HStack(ui::VerticalAlignment::center, scaled(6, f), row)
                         .font(setupFont(fontSize, f, ui::Weight::semibold))
                         .foregroundStyle(ui::Color::white)
                         .padding(ui::Edge::horizontal, scaled(horizontalPadding, f))
                         .frame(ui::FrameSpec {}.height(scaled(height, f)))
                         .background(ui::Capsule(ui::CornerStyle::continuous).fill(fill))
                         .opacity(isEnabled ? 1 : 0.45)
                         .contentShape(ui::Capsule(ui::CornerStyle::continuous));
    // No chrome and no dimming of its own: the pill's opacity says whether it is enabled.
    const ui::ButtonStyle bare = [](const ui::ButtonStyleConfiguration& c) { return c.label; };
    return ui::View(ui::Button(label, action ? action : std::function<void()>([] {})))
        .environment<ui::ButtonStyleKey>(bare)
        .disabled(!isEnabled);
}

ui::View SetupLinkButton::body(const ui::Environment& env) const {
    const double f = setupFactor(env);
    const ui::Color tint = env.get<ui::TintKey>();
    return ui::View(ui::Button(ui::Text(title).font(setupFont(12.5, f, ui::Weight::medium)).foregroundStyle(tint),
                               action ? action : std::function<void()>([] {})))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
}

// ---- The ring of ticks

std::pair<Point, Point> FaceEnrollmentRingTicks::segment(int i, Size size) {
    const Point c { size.width / 2, size.height / 2 };
    const double outer = std::min(size.width, size.height) / 2 - 3;
    const double inner = outer - 16;
    const double a = double(i) / count * 2 * std::numbers::pi;
    return { Point { c.x + inner * std::cos(a), c.y - inner * std::sin(a) }, Point { c.x + outer * std::cos(a), c.y - outer * std::sin(a) } };
}

std::string FaceEnrollmentRingTicks::accessibilityValue(std::size_t filled) {
    return std::to_string(setupRounded(double(filled) / count * 100)) + " percent";
}

ui::View FaceEnrollmentRingTicks::body(const ui::Environment& env) const {
    const IslandLayoutScale scale = env.get<IslandLayoutScaleKey>();
    const double width = setupCrispWidth(3.5, scale);
    const ui::Color faint = setupPrimaryOf(env).opacity(0.22);
    const ui::Color green = setupGreen();
    return ui::View(ui::CanvasView([filled = filled, complete = isComplete, width, faint, green](ui::DrawingContext& dc) {
               platform::StrokeStyle stroke;
               stroke.lineWidth = width;
               stroke.cap = platform::LineCap::round;
               stroke.join = platform::LineJoin::miter;
               stroke.miterLimit = 10;
               for (int i = 0; i < count; ++i) {
                   const auto [from, to] = segment(i, dc.size);
                   platform::Path path;
                   path.moveTo(from);
                   path.lineTo(to);
                   const ui::Color colour = complete || filled.contains(i) ? green : faint;
                   dc.canvas.stroke(path, platform::Paint(platform::Color(colour)), stroke);
               }
           }))
        .accessibilityElement()
        .accessibilityLabel("Enrollment progress")
        .accessibilityValue(accessibilityValue(filled.size()));
}

// ---- Owner check, placeholder, live view

ui::View FaceEnrollmentOwnerCheck::body(const ui::Environment& env) const {
    const double f = setupFactor(env);
    const bool refused = phase == FaceUnlockEnrollStep::OwnerCheck::refused;
    const std::string text = !refused ? "Use your password to change the face that unlocks this computer."
                             : message ? *message
                                       : "Your password is needed first.";
    ui::Views rows { setupGap(16, f), setupDiscWithSymbol("key.fill", 44, ui::Weight::light, f), setupGap(20, f),
                     setupWrapped("Confirm it’s you", setupFont(24, f, ui::Weight::semibold), ui::primary), setupGap(8, f),
                     setupWrapped(text, setupFont(14, f), ui::secondary) };
    if (refused) {
        rows.push_back(setupGap(18, f));
        rows.push_back(ui::View(SetupPillButton { "Try Again", std::string("key.fill"), true, onRetry }).frame(ui::FrameSpec {}.width(scaled(260, f))));
    }
    return ui::VStack(ui::HorizontalAlignment::center, 0, rows);
}

ui::View FaceEnrollmentPlaceholder::body(const ui::Environment& env) const {
    const double f = setupFactor(env);
    ui::Views rows { setupGap(16, f), setupDiscWithSymbol(cameraDenied ? "video.slash" : "camera", 36, ui::Weight::regular, f),
                     setupGap(20, f),
                     setupWrapped(cameraDenied ? "Camera access is off" : "Starting the camera…", setupFont(24, f, ui::Weight::semibold), ui::primary),
                     setupGap(8, f),
                     setupWrapped(cameraDenied ? "Allow Tarnwick to use the camera, then come back here." : " ", setupFont(14, f), ui::secondary) };
    if (cameraDenied) {
        rows.push_back(setupGap(18, f));
        rows.push_back(ui::View(SetupPillButton { "Open Camera Settings", std::nullopt, true,
                                                  [] { setupOpenSettings(std::string(platform::privacySettingsURLPrefix) + "Privacy_Camera"); } })
                           .frame(ui::FrameSpec {}.width(scaled(260, f))));
    }
    return ui::VStack(ui::HorizontalAlignment::center, 0, rows);
}

std::string FaceEnrollmentLiveView::readingLine(const std::optional<FaceEnrollmentReading>& reading, bool cameraRunning,
                                                std::size_t filled, int printCount, const std::string& locale) {
    if (!reading) return cameraRunning ? "no face in frame" : "camera starting";
    std::vector<std::string> parts;
    parts.push_back("face " + std::to_string(setupRounded(reading->faceHeight * 100)) + "%");
    parts.push_back("yaw " + setupDegrees(reading->yaw));
    parts.push_back(std::string("pitch ") + (reading->pitchIsEstimated ? "~" : "") + setupDegrees(reading->pitch));
    if (reading->quality) {
        const long long hundredths = setupRounded(std::fabs(*reading->quality) * 100);
        std::string q = (*reading->quality < 0 && hundredths ? "-" : "") + std::to_string(hundredths / 100) +
                        (setupUsesDecimalComma(locale) ? "," : ".") + (hundredths % 100 < 10 ? "0" : "") + std::to_string(hundredths % 100);
        parts.push_back("q " + q);
    }
    parts.push_back("ring " + std::to_string(setupRounded(double(filled) / FaceEnrollmentRingTicks::count * 100)) + "%");
    parts.push_back(std::to_string(printCount) + " prints");
    std::string line;
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? " · " : "") + parts[i];
    return line;
}

ui::View FaceEnrollmentLiveView::body(const ui::Environment& env) const {
    const double f = setupFactor(env);
    if (!session) return ui::View();
    const FaceEnrollmentSession& s = *session;
    const std::string title = error ? *error : s.failure.get() ? *s.failure.get() : s.instruction.get();
    const std::string hint = s.failure.get() ? "Close whatever is using the camera and try again." : s.hint();
    const std::string locale = env.get<ui::LocaleKey>();
    // The preview is the camera's mirrored frame, drawn again whenever the session publishes.
    ui::View picture = ui::Circle().fill(ui::Color::black);
    if (auto frame = s.latestPreview(); frame.width() > 0)
        picture = ui::Image(frame).resizable().scaledToFill();
    const double disc = scaled(220, f);
    ui::View camera = ui::ZStack({ picture.frame(ui::FrameSpec {}.width(disc).height(disc)).clipShape(ui::Circle()),
                                   ui::Circle().fill(setupGreen().opacity(s.isComplete.get() ? 0.25 : 0)).frame(ui::FrameSpec {}.width(disc).height(disc)) })
                          .animation(ui::Animation::easeOut(0.4), s.isComplete.get())
                          .opacity(s.isCameraRunning.get() ? 1.0 : 0.3);
    const double square = scaled(320, f);
    auto complete = onComplete;
    return ui::VStack(ui::HorizontalAlignment::center, 0,
                      { setupGap(16, f),
                        ui::ZStack({ camera, ui::View(FaceEnrollmentRingTicks { s.ring.get().filled, s.isComplete.get() })
                                                 .frame(ui::FrameSpec {}.width(square).height(square)) })
                            .frame(ui::FrameSpec {}.width(square).height(square)),
                        setupGap(20, f),
                        setupWrapped(title, setupFont(24, f, ui::Weight::semibold), ui::primary).animation(ui::Animation::easeInOut(0.2), title),
                        setupGap(8, f), setupWrapped(hint, setupFont(14, f), ui::secondary), setupGap(14, f),
                        setupWrapped(readingLine(s.reading.get(), s.isCameraRunning.get(), s.ring.get().filled.size(), s.printCount.get(), locale),
                                     setupFont(11, f, ui::Weight::regular, ui::FontDesign::monospaced), ui::tertiary) })
        .onChange(s.isComplete.get(), [complete](const bool&, const bool& now) {
            if (now && complete) complete();
        })
        .observe(s);
}

// ---- Pages

std::string FaceUnlockIntroStep::strengthDetail(bool usesFaceModel) {
    if (usesFaceModel)
        return "A webcam has no depth. A photo, or someone who looks like you, could get in. Treat it as a convenience, not a lock on anything sensitive.";
    return "A webcam has no depth, and this build judges faces with a general image print rather than a face model, so a lookalike or a photo could get in. Treat it as a convenience, not a lock on anything sensitive.";
}

void FaceUnlockIntroStep::acknowledge() const {
    if (service) service->hasAcknowledgedCaveats = true;
    if (flow && flow->step.get() == SetupStep::intro) flow->step = flow->stepAfterIntro;
}

ui::View FaceUnlockIntroStep::body(const ui::Environment& env) const {
    const double f = setupFactor(env);
    if (!flow || !service) return ui::View();
    const bool faceModel = service->usesCoreMLEmbedder();
    FaceUnlockSetupFlowModel* run = flow;
    const FaceUnlockIntroStep self = *this;
    return ui::VStack(ui::HorizontalAlignment::center, 0,
                      { setupGap(16, f), SetupTitle { "Before you start" }, setupGap(24, f),
                        ui::VStack(ui::HorizontalAlignment::leading, scaled(18, f),
                                   { SetupPoint { "lock.fill", setupGreen(), "Everything stays on this computer",
                                                  "Your face is measured here and the result is kept, with your password, in this computer’s keyring. No account, no server, nothing leaves." },
                                     SetupPoint { "camera.fill", setupTint(), "The camera runs for a few seconds",
                                                  "It comes on when a locked computer wakes or locks, looks for you, and turns off again." },
                                     SetupPoint { "exclamationmark.shield.fill", setupOrange(), "Not as strong as your password", strengthDetail(faceModel) },
                                     SetupPoint { "key.fill", setupPurple(), "Your password still matters",
                                                  "You type it after a restart, and if you change it you’ll set Face Unlock up again." } }),
                        ui::Spacer(scaled(28, f)),
                        setupWrapped("Face Unlock is not the system’s own face login.", setupFont(12, f), ui::secondary),
                        setupGap(14, f), SetupPillButton { "I Understand", std::nullopt, true, [self] { self.acknowledge(); } }, setupGap(10, f),
                        SetupLinkButton { "Not Now", [run] { run->cancel(); } }, setupGap(12, f) })
        .observe(*service);
}

ui::View FaceUnlockPasswordStep::body(const ui::Environment& env) const {
    const double f = setupFactor(env);
    if (!flow || !service) return ui::View();
    FaceUnlockSetupFlowModel* run = flow;
    FaceUnlockService* s = service;
    const auto submit = [run, s] { run->submitPassword(*s); };
    const auto focus = focused.binding();
    const auto typed = ui::Binding<std::string>([run] { return run->password.get(); }, [run](const std::string& v) { run->password = v; });
    ui::TextField field = ui::SecureField("Login password", typed);
    field.label = "Login password";
    field.onSubmit = submit;
    field.focus = ui::FocusBinding { [focus] { return focus.get(); }, [focus](bool on) { focus.set(on); } };
    ui::View fieldView;
    if (env.get<GlassEffectEnabledEnvironmentKey>()) {
        fieldView = ui::View(field)
                        .font(setupFont(13, f))
                        .padding(ui::Edge::horizontal, scaled(13, f))
                        .frame(ui::FrameSpec {}.height(scaled(40, f)))
                        .background(ui::View(SteadyGlass { 20, ui::GlassStyle::clear, std::nullopt, false, 1, std::nullopt }).allowsHitTesting(false))
                        .contentShape(ui::Capsule(ui::CornerStyle::continuous))
                        .onTapGesture([focus] { focus.set(true); });
    } else {
        fieldView = ui::View(field)
                        .font(setupFont(13, f))
                        .padding(ui::Edge::horizontal, scaled(8, f))
                        .frame(ui::FrameSpec {}.height(scaled(32, f)))
                        .background(ui::RoundedRectangle(scaled(6, f), ui::CornerStyle::continuous).strokeBorder(ui::secondary, 1));
    }
    fieldView = fieldView.disabled(flow->isBusy.get()).frame(ui::FrameSpec {}.maxWidth(scaled(300, f)));
    ui::Views rows { setupGap(20, f),
                     ui::Image::system("key.horizontal.fill").font(setupFont(44, f, ui::Weight::medium)).foregroundStyle(setupPurple()),
                     setupGap(18, f),
                     SetupTitle { "Your login password" },
                     setupGap(14, f),
                     setupWrapped("Face Unlock types it for you when it recognises you. The system checks it now, and it stays, sealed, in this computer’s keyring.",
                                  setupFont(14, f), ui::secondary),
                     setupGap(24, f),
                     fieldView };
    if (flow->error.get() || flow->isBusy.get()) {
        rows.push_back(setupWrapped(flow->error.get() ? *flow->error.get() : "Checking your password…", setupFont(13, f),
                                    flow->error.get() ? ui::ShapeStyle(ui::Color::red) : ui::ShapeStyle(ui::secondary))
                           .padding(ui::Edge::top, scaled(12, f)));
    }
    rows.push_back(ui::Spacer(scaled(20, f)));
    rows.push_back(SetupPillButton { flow->isBusy.get() ? "Storing…" : "Continue", std::string("key.fill"),
                                     !flow->password.get().empty() && !flow->isBusy.get(), submit });
    rows.push_back(setupGap(12, f));
    return ui::VStack(ui::HorizontalAlignment::center, 0, rows).onAppear([focus] { focus.set(true); }).observe(*flow);
}

ui::View FaceUnlockEnrollStepView::body(const ui::Environment& env) const {
    const double f = setupFactor(env);
    if (!flow || !service) return ui::View();
    const auto holder = step.binding();
    FaceUnlockSetupFlowModel* run = flow;
    FaceUnlockService* s = service;
    const auto model = step.get();
    ui::View shown = FaceEnrollmentPlaceholder { false };
    if (model) {
        if (auto session = model->session.get()) {
            std::weak_ptr<FaceUnlockEnrollStep> weak = model;
            shown = FaceEnrollmentLiveView { session, flow->error.get(), [weak] {
                                                if (auto m = weak.lock()) m->finish();
                                            } };
        } else if (auto check = model->ownerCheck.get()) {
            std::weak_ptr<FaceUnlockEnrollStep> weak = model;
            shown = FaceEnrollmentOwnerCheck { *check, flow->error.get(), [weak] {
                                                  if (auto m = weak.lock()) m->retry();
                                              } };
        } else {
            shown = FaceEnrollmentPlaceholder { model->cameraDenied.get() };
        }
    }
    ui::View page = ui::VStack(ui::HorizontalAlignment::center, 0,
                               { shown, ui::Spacer(scaled(24, f)),
                                 ui::HStack(ui::VerticalAlignment::firstTextBaseline, scaled(5, f),
                                            { ui::Image::system("lock.fill"), setupWrapped("Processed on this computer. Nothing is saved on a server.",
                                                                                           setupFont(12, f), ui::secondary) })
                                     .font(setupFont(12, f))
                                     .foregroundStyle(ui::secondary),
                                 setupGap(14, f), SetupLinkButton { "Cancel", [run] { run->cancel(); } }, setupGap(12, f) })
                         .onAppear([holder, run, s] {
                             if (holder.get()) return;
                             auto made = std::make_shared<FaceUnlockEnrollStep>(*run, *s);
                             holder.set(made);
                             made->prepare();
                         })
                         .onDisappear([holder] {
                             if (auto m = holder.get()) m->disappear();
                         })
                         .observe(*flow);
    if (model) page = page.observe(*model);
    return page;
}

std::string FaceUnlockDoneStep::title(bool isEnabled) { return isEnabled ? "Face Unlock is on" : "Your face is enrolled"; }

std::string FaceUnlockDoneStep::sentence(bool isEnabled) {
    return isEnabled ? "The camera looks for you when this computer wakes or locks. Strictness, liveness and how long the stored password stays usable are in Settings › Behavior."
                     : "Store your login password to finish, then Face Unlock can switch on.";
}

ui::View FaceUnlockDoneStep::body(const ui::Environment& env) const {
    const double f = setupFactor(env);
    if (!flow || !service) return ui::View();
    FaceUnlockSetupFlowModel* run = flow;
    const bool on = service->isEnabled.get();
    ui::Views rows { setupGap(16, f),
                     ui::Image::system("checkmark.seal.fill").font(setupFont(56, f, ui::Weight::medium)).foregroundStyle(setupGreen()),
                     setupGap(18, f), SetupTitle { title(on) }, setupGap(14, f), setupWrapped(sentence(on), setupFont(14, f), ui::secondary) };
    const bool trusted = hasAccessibility ? hasAccessibility() : setupProcessTrusted();
    if (!trusted) {
        rows.push_back(setupGap(26, f));
        rows.push_back(ui::VStack(ui::HorizontalAlignment::leading, scaled(10, f),
                                  { SetupPoint { "exclamationmark.triangle.fill", setupOrange(), "Accessibility access is off",
                                                 "Typing the password into the lock screen needs it. Allow Tarnwick in your desktop’s accessibility settings." },
                                    ui::View(SetupLinkButton { "Open Accessibility Settings",
                                                               [] { setupOpenSettings(std::string(platform::privacySettingsURLPrefix) + "Privacy_Accessibility"); } })
                                        .padding(ui::Edge::leading, scaled(54, f)) }));
    }
    rows.push_back(ui::Spacer(scaled(20, f)));
    if (!service->hasCredential.get()) {
        rows.push_back(SetupPillButton { "Store Password", std::string("key.fill"), true, [run] { run->step = SetupStep::password; } });
        rows.push_back(setupGap(10, f));
        rows.push_back(SetupLinkButton { "Later", [run] { run->cancel(); } });
    } else {
        rows.push_back(SetupPillButton { "Done", std::nullopt, true, [run] { run->cancel(); } });
    }
    rows.push_back(setupGap(8, f));
    return ui::VStack(ui::HorizontalAlignment::center, 0, rows).observe(*service).observe(*flow);
}

ui::View FaceUnlockSetupFlow::body(const ui::Environment& env) const {
    const double f = setupFactor(env);
    if (!flow || !service) return ui::View();
    FaceUnlockSetupFlowModel* run = flow;
    ui::View page;
    switch (flow->step.get()) {
    case SetupStep::closed: return ui::View().observe(*flow);
    case SetupStep::intro: page = FaceUnlockIntroStep { flow, service }; break;
    case SetupStep::password: page = FaceUnlockPasswordStep { flow, service }; break;
    case SetupStep::enroll: page = FaceUnlockEnrollStepView { flow, service }; break;
    case SetupStep::done: page = FaceUnlockDoneStep { flow, service }; break;
    }
    ui::View shown = page.id(flow->sessionID.get().uuidString() + "." + std::to_string(int(flow->step.get())))
                         .frame(ui::FrameSpec {}.maxWidth(scaled(440, f)))
                         .frame(ui::FrameSpec {}.maxWidth(std::numeric_limits<double>::infinity()))
                         .environment<ui::TintKey>(setupTint())
                         .onExitCommand([run] { run->cancel(); })
                         .observe(*flow);
    if (OwnerPasswordSheet* sheet = ownerSheet) {
        ui::Binding<bool> showing([sheet] { return sheet->pending.get().has_value(); },
                                  [sheet](bool on) {
                                      if (!on && sheet->pending.get()) sheet->cancel();
                                  });
        shown = shown.sheet(showing, OwnerPasswordSheetView { sheet }).observe(*sheet);
    }
    return shown;
}

}
