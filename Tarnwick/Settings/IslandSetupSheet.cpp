/*
 * Runs the guided setup: it turns the presentation's current step into a page and carries the
 * page's buttons back to the presentation, the model and the services. The body asks stepContent
 * for the page, which is wrapped in an IslandSetupPane except for the welcome page and an open
 * face unlock flow. Buttons change the step or a setting, and the observed objects then bring the
 * body round again. The step itself lives in the presentation, so advance and goBack are static
 * and work on that. Most service pointers may be null, and the pages then fall back to a spinner,
 * a shared instance or an empty view.
 */
#include "Tarnwick/Settings/IslandSetupSheet.hpp"

#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/GlanceWidgetDemo.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Island/SystemPromptYield.hpp"
#include "Tarnwick/Learning/IslandFeatureIntro.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/BehaviorSettingsPanel.hpp"
#include "Tarnwick/Settings/GeneralSettingsPanel.hpp"
#include "Tarnwick/Settings/IslandSetupAppearance.hpp"
#include "Tarnwick/Settings/IslandSetupLook.hpp"
#include "Tarnwick/Settings/IslandSetupPane.hpp"
#include "Tarnwick/Settings/IslandSetupShowcase.hpp"
#include "Tarnwick/Settings/IslandSetupSteps.hpp"
#include "Tarnwick/Settings/SettingsLessonPages.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {

namespace {

using Conn = IslandSetupSheet::Connection;
using Kind = Conn::Kind;

// Gives null until the platform services are installed, so callers test the result before they use
// it.
platform::Permissions* setupPermissions() {
    return platform::Services::isInstalled() ? platform::Services::current().permissions.get() : nullptr;
}

// The anchor is appended to the common prefix and names the page to open, such as
// "Privacy_Calendars". Without installed services the call does nothing.
void openPrivacyPane(const char* anchor) {
    if (auto* p = setupPermissions()) p->openSettingsPane(std::string(platform::privacySettingsURLPrefix) + anchor);
}

// One field of the surface settings of the effective appearance, saved at once or after the pause.
void writeActiveSurface(IslandViewModel& model, const std::function<void(IslandSurfaceSettings&)>& change, bool debounced) {
    // Light and dark keep separate settings, so the same flag picks the set to read and the set to
    // write back. The change works on a copy of the whole set, which leaves the other fields and
    // the other appearance as they were.
    const bool dark = model.prefersDarkAppearance();
    IslandSurfacePreferences preferences = model.surfacePreferences.get();
    IslandSurfaceSettings settings = preferences.settingsForMode(dark);
    change(settings);
    preferences.updateSettings(settings, dark);
    model.updateSurfacePreferences(preferences, debounced);
}

// The try button leads until the topic was tried, then steps back beside Continue.
ui::ButtonStyle tryButtonStyle(bool tried) {
    // Both branches are converted by hand because the two style structs are unrelated types, and
    // the conditional needs one common type.
    return tried ? ui::ButtonStyle(IslandSetupSecondaryButtonStyle {}) : ui::ButtonStyle(IslandSetupGradientButtonStyle {});
}

ui::View buttonRow(double f, ui::Views buttons) { return ui::HStack(ui::VerticalAlignment::center, scaled(8, f), std::move(buttons)); }

}

// Moves one step on, or ends the setup when no step follows: it is first marked finished and then
// the settings are closed. With no setup showing it does nothing, so a late click is harmless to
// the flow.
void IslandSetupSheet::advance(IslandPresentation& p) {
    const auto step = p.setupStep.get();
    if (!step) return;
    if (const auto next = nextSetupStep(*step)) {
        p.goToSetupStep(*next);
        return;
    }
    p.finishSetup();
    p.closeSettings();
}

// On the first step nothing happens at all. Otherwise the face unlock flow is cancelled before the
// step changes, so going back does not leave it open behind another page.
void IslandSetupSheet::goBack(IslandPresentation& p) {
    const auto step = p.setupStep.get();
    if (!step) return;
    const auto previous = previousSetupStep(*step);
    if (!previous) return;
    p.faceUnlockSetup.cancel();
    p.goToSetupStep(*previous);
}

// Puts back glass on, opacity 0.95, native glass on and adaptive opacity off, for the appearance
// in effect only; the other appearance keeps its own values. Each write starts from the model's
// current preferences and changes one field. The opacity goes through the delayed save, as it does
// when its control changes it.
void IslandSetupSheet::resetGlassDefaults(IslandViewModel& model) {
    writeActiveSurface(model, [](IslandSurfaceSettings& s) { s.glassEffectEnabled = true; }, false);
    writeActiveSurface(model, [](IslandSurfaceSettings& s) { s.backgroundOpacity = 0.95; }, true);
    writeActiveSurface(model, [](IslandSurfaceSettings& s) { s.usesNativeGlass = true; }, false);
    writeActiveSurface(model, [](IslandSurfaceSettings& s) { s.adaptiveOpacityEnabled = false; }, false);
}

void IslandSetupSheet::startFaceUnlockSetup(FaceUnlockSetupFlowModel& flow) {
    // The introduction holds the caveats that must be acknowledged before anything is stored: the service opens
    // the flow there.
    if (platform::Services::isInstalled()) FaceUnlockService::shared().beginSetup(flow);
    else if (flow.step.get() == FaceUnlockSetupFlowModel::Step::closed) flow.step = FaceUnlockSetupFlowModel::Step::intro;
}

// Returns what the system reports after the request, which may differ from what was asked. Callers
// should show the returned value and not their own.
bool IslandSetupSheet::applyOpensAtLogin(bool on) {
    setOpensAtLogin(on);
    return opensAtLoginEnabled();
}

// Both halves are needed: a usable face profile and a stored credential. With just one of them the
// step still offers Set Up.
bool IslandSetupSheet::isFaceUnlockSetUp(const FaceUnlockService& service) {
    return service.hasUsableProfile() && service.hasCredential.get();
}

// Without a service the row shows a spinner, as there is no state to read. A denied request leads
// to the system settings instead of asking again; an undecided one falls out of the switch to
// Connect.
Conn IslandSetupSheet::calendarConnection() const {
    if (!calendar) return { Kind::checking, {} };
    CalendarGlanceService* c = calendar;
    switch (c->accessState.get()) {
    case CalendarGlanceService::AccessState::authorized: return { Kind::connected, "Connected" };
    case CalendarGlanceService::AccessState::denied: return { Kind::ask, "Open Settings", [] { openPrivacyPane("Privacy_Calendars"); } };
    case CalendarGlanceService::AccessState::notDetermined: break;
    }
    return { Kind::ask, "Connect", [c] { c->requestAccess(); } };
}

// Follows the same three answers as the calendar, but reads its own service and opens its own
// settings page, so access to one says nothing about the other.
Conn IslandSetupSheet::remindersConnection() const {
    if (!reminders) return { Kind::checking, {} };
    RemindersGlanceService* r = reminders;
    switch (r->accessState.get()) {
    case RemindersGlanceService::AccessState::authorized: return { Kind::connected, "Connected" };
    case RemindersGlanceService::AccessState::denied: return { Kind::ask, "Open Settings", [] { openPrivacyPane("Privacy_Reminders"); } };
    case RemindersGlanceService::AccessState::notDetermined: break;
    }
    return { Kind::ask, "Connect", [r] { r->requestAccess(); } };
}

Conn IslandSetupSheet::weatherConnection() const {
    if (!weather) return { Kind::checking, {} };
    WeatherGlanceService* w = weather;
    using A = platform::LocationAuthorization;
    // Either kind of permission is enough for the forecast, so both count as connected. Restricted
    // is treated like denied: the button opens the settings rather than sending another request.
    switch (w->authorization.get()) {
    case A::authorizedAlways:
    case A::authorizedWhenInUse: return { Kind::connected, "Connected" };
    case A::restricted:
    case A::denied: return { Kind::ask, "Open Settings", [] { openPrivacyPane("Privacy_LocationServices"); } };
    case A::notDetermined: break;
    }
    return { Kind::ask, "Connect", [w] { w->requestLocationAccess(); } };
}

// The integration has a switch of its own besides the system's permission, so the switch is looked
// at first and the status matters only once it is on. The actions hold the model weakly and do
// nothing if it has gone by the time of the click.
Conn IslandSetupSheet::messagesConnection() const {
    if (!model) return { Kind::checking, {} };
    std::weak_ptr<IslandViewModel> weak = model;
    if (!model->messagesIntegrationEnabled.get())
        return { Kind::ask, "Turn On", [weak] {
                    if (auto m = weak.lock()) m->messagesIntegrationEnabled = true;
                } };
    using S = MessagesIntegrationStatus::Kind;
    switch (model->messagesIntegrationStatus->kind) {
    case S::ready: return { Kind::connected, "Connected" };
    case S::needsFullDiskAccess:
        return { Kind::ask, "Allow Access", [weak] {
                    if (auto m = weak.lock()) m->openFullDiskAccessSettings();
                } };
    case S::failed:
        return { Kind::ask, "Try Again", [weak] {
                    if (auto m = weak.lock()) {
                        // The switch is already on here, so setting it to true alone would change
                        // nothing. Going through false makes it a real change again.
                        m->messagesIntegrationEnabled = false;
                        m->messagesIntegrationEnabled = true;
                    }
                } };
    // Disabled can be met here only while the switch is on, so it is shown as still checking and
    // not as a second Turn On.
    case S::disabled:
    case S::checking: break;
    }
    return { Kind::checking, {} };
}

// The trust is read once straight after the request, so a grant already in place shows at once.
// One given later in the system settings is picked up by the timer in connectionsContent.
Conn IslandSetupSheet::accessibilityConnection() const {
    if (accessibilityTrusted.get()) return { Kind::connected, "Allowed" };
    const auto trusted = heldState(accessibilityTrusted);
    return { Kind::ask, "Allow", [trusted] {
                requestAccessibilityAccess();
                if (auto* p = setupPermissions()) trusted->set(p->isProcessTrusted());
            } };
}

// The yield comes before the request, so the island has given way by the time the system's prompt
// can appear. An already trusted process skips it, as there is no prompt to make room for. The
// lambda looks the permissions up again on each call instead of keeping a pointer, and gives false
// if they are gone.
void IslandSetupSheet::requestAccessibilityAccess() {
    auto* p = setupPermissions();
    if (!p) return;
    if (!p->isProcessTrusted())
        SystemPromptYield::yield([] {
            auto* q = setupPermissions();
            return q && q->isProcessTrusted();
        });
    p->isProcessTrustedWithOptions(true);
}

// Shared by the steps that teach one topic. The edge name comes from the given dock manager or,
// without one, from the shared manager, so the text matches the docks in use. The lock screen step
// alone gets a switch as its accessory; the others pass an empty view.
ui::View IslandSetupSheet::lessonStep(IslandSetupStep step, IslandLearningTopic topic) const {
    std::weak_ptr<IslandPresentation> weak = presentation;
    EdgeAppDockManager& docks = edgeDocks ? *edgeDocks : EdgeAppDockManager::shared();
    return IslandFeatureIntro { .topic = topic,
                                .edgeName = SettingsLessonPage::lessonEdgeName(docks),
                                .sendSample = [weak](IslandFeatureIntro::SampleKind kind) {
                                    if (auto p = weak.lock()) p->stagePracticeCard(practiceCardKind(kind));
                                },
                                .accessory = step == IslandSetupStep::lockScreen
                                    ? ui::View(LockScreenLessonSwitch { .service = &LockScreenWidgetService::shared() })
                                    : ui::View() };
}

// The header is held to 312, the width of the sample below it, so Close preview lines up with the
// sample's trailing edge. Closing clears the same state that the Preview buttons set. The widget
// drawn is a demo, so it can be shown before any access is given.
ui::View IslandSetupSheet::connectionPreviewPanel(GlanceModule module, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto preview = heldState(connectionPreview);
    const ui::View header = ui::HStack(ui::VerticalAlignment::center, 0,
                                       { islandFont(ui::Text(std::string(moduleTitle(module)) + " · Sample preview"), setupCaptionFont)
                                             .foregroundStyle(ui::secondary),
                                         ui::Spacer(),
                                         setupButton("Close preview", [preview] { preview->set(std::nullopt); }, IslandSetupTextButtonStyle {}) })
                                .frame(ui::maxWidth(scaled(312, f)));
    const ui::View sample = glanceSurface(ui::View(GlanceWidgetDemoView { .module = module, .span = 2 })
                                              .frame(ui::size(scaled(312, f), scaled(150, f))),
                                          16, false, 0.82);
    return ui::VStack(ui::HorizontalAlignment::center, scaled(10, f), { header, sample }).padding(ui::Edge::top, scaled(14, f));
}

// Builds the rows afresh on each pass, so a changed permission shows as soon as an observed
// service or the trust state brings the body round. Below the list come the hint and, if one is
// chosen, the sample preview.
ui::View IslandSetupSheet::connectionsContent(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    const auto preview = heldState(connectionPreview);
    // An empty widget means the connection has no sample to show, and its row then gets no Preview
    // button.
    struct Row {
        const char* symbol;
        const char* title;
        const char* subtitle;
        std::optional<GlanceModule> widget;
        Conn state;
    };
    const Row rows[] = {
        { "calendar", "Calendar", "Your next events, at a glance", GlanceModule::today, calendarConnection() },
        { "checklist", "Reminders", "What's due, without opening the app", GlanceModule::reminders, remindersConnection() },
        { "cloud.sun.fill", "Weather", "The forecast where you are, on Home", GlanceModule::weather, weatherConnection() },
        { "message.fill", "Messages", "Read and reply from the island", std::nullopt, messagesConnection() },
        { "accessibility", "Accessibility", "Window switching, calls and media keys", std::nullopt, accessibilityConnection() },
    };
    ui::Views list;
    bool first = true;
    for (const auto& row : rows) {
        // A divider goes in before every row but the first, so five rows get four dividers and
        // none hangs at either end.
        if (!first) list.push_back(SettingsFlatDivider {});
        first = false;
        // The applications' own icons are not found on this desktop: every row shows a drawn symbol tile.
        const ui::View icon = ui::ZStack(ui::Alignment::center,
                                         { ui::RoundedRectangle(scaled(7, f), ui::CornerStyle::continuous).fill(setupAccentFill()),
                                           ui::Image::system(row.symbol)
                                               .font(ui::Font::system(scaled(15, f), ui::Weight::semibold))
                                               .foregroundStyle(ui::Color::white) })
                                  .padding(scaled(2, f))
                                  .frame(ui::size(scaled(30, f), scaled(30, f)))
                                  .accessibilityHidden(true);
        const ui::View texts = ui::VStack(ui::HorizontalAlignment::leading, scaled(1, f),
                                          { ui::Text(row.title).font(ui::Font::system(scaled(12.5, f), ui::Weight::medium)),
                                            ui::Text(row.subtitle)
                                                .font(ui::Font::system(scaled(12.5, f), ui::Weight::regular))
                                                .foregroundStyle(ui::primary.opacity(0.82)) });
        ui::Views parts { icon, texts, ui::Spacer(scaled(8, f)) };
        // One state holds the chosen module for the whole list, so pressing Preview on another row
        // replaces the open sample. The spoken label adds the row's title, as several buttons read
        // just "Preview".
        if (row.widget) {
            const GlanceModule module = *row.widget;
            parts.push_back(setupButton("Preview", [preview, module] { preview->set(module); }, IslandSetupSecondaryButtonStyle {})
                                .accessibilityLabel(std::string("Preview ") + row.title));
        }
        // The kind alone decides the end of the row: a mark with text, a button that runs the
        // action, or a small spinner. The text and action are left empty for checking, and
        // connected has no action.
        switch (row.state.kind) {
        case Kind::connected:
            parts.push_back(ui::HStack(ui::VerticalAlignment::center, scaled(4, f),
                                       { ui::Image::system("checkmark.circle.fill")
                                             .environment<ui::SymbolRenderingModeKey>(ui::SymbolRenderingMode::hierarchical),
                                         ui::Text(row.state.text) })
                                .font(ui::Font::system(scaled(12.5, f), ui::Weight::medium))
                                .foregroundStyle(ui::primary.opacity(0.82))
                                .accessibilityElement(ui::AccessibilityChildBehavior::combine));
            break;
        case Kind::ask: parts.push_back(setupButton(row.state.text, row.state.action, IslandSetupSecondaryButtonStyle {})); break;
        case Kind::checking:
            parts.push_back(islandScaledControl(ui::ProgressView { .circular = true }.environment<ui::ControlSizeKey>(ui::ControlSize::small)));
            break;
        }
        list.push_back(ui::HStack(ui::VerticalAlignment::center, scaled(12, f), std::move(parts))
                           .padding(ui::Edge::vertical, scaled(8, f))
                           .accessibilityElement(ui::AccessibilityChildBehavior::contain));
    }
    ui::Views column {
        IslandSetupHeading { "Connect what you use", "Each one is optional, and asks for access only when you connect it." },
        ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(list))
            .padding(ui::Edge::horizontal, scaled(12, f))
            .padding(ui::Edge::top, scaled(30, f)),
        islandFont(ui::Text("If the system asks for access, allow it there, then return here to continue. You can leave "
                            "any connection for later."),
                   setupCaptionFont)
            .foregroundStyle(setupSecondaryText(scheme))
            .multilineTextAlignment(ui::TextAlignment::center)
            .fixedSize(false, true)
            .padding(ui::Edge::top, scaled(16, f)),
    };
    if (const auto module = connectionPreview.get()) column.push_back(connectionPreviewPanel(*module, env));

    // The accessibility trust is read again every 2 s only while this step is on screen.
    const auto trusted = heldState(accessibilityTrusted);
    // The timer is kept in a state and not in a local, since it has to outlive this call and be
    // reached again by onDisappear.
    const auto poll = heldState(accessibilityPoll);
    // Missing services count as not trusted. The state is written only when the answer differs, so
    // a timer tick with no news does not touch it.
    const auto readTrust = [trusted] {
        auto* p = setupPermissions();
        const bool now = p && p->isProcessTrusted();
        if (now != trusted->get()) trusted->set(now);
    };
    ui::View content = ui::VStack(ui::HorizontalAlignment::center, 0, std::move(column))
                           .onAppear([poll, readTrust] {
                               // Read once straight away, because the timer's first tick comes 2 s
                               // later and the row would show an old answer until then.
                               readTrust();
                               poll->set(std::make_shared<Timer>(Timer::scheduled(2.0, true, 0.2, readTrust, RunLoopMode::common)));
                           })
                           .onDisappear([poll] { poll->set(nullptr); });
    // The services are observed here, and only those that were given, since each pointer is
    // dereferenced. The messages row needs no entry: the body observes the model.
    if (calendar) content = content.observe(*calendar);
    if (reminders) content = content.observe(*reminders);
    if (weather) content = content.observe(*weather);
    return content;
}

// Needs a presentation, which the body has checked before calling. The button actions hold it
// weakly, as they can outlive this pass, while the local reference serves only for building the
// page.
ui::View IslandSetupSheet::stepContent(IslandSetupStep step, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    IslandPresentation& p = *presentation;
    std::weak_ptr<IslandPresentation> weak = presentation;
    const auto onAdvance = [weak] {
        if (auto q = weak.lock()) advance(*q);
    };
    const auto onBack = [weak] {
        if (auto q = weak.lock()) goBack(*q);
    };
    const auto onClose = [weak] {
        if (auto q = weak.lock()) q->dismissSetup();
    };
    const auto tried = [&](IslandLearningTopic t) { return p.triedTopics->contains(t); };
    // Covers the common case of a pane with Back and the close mark. Steps that need a text
    // button, or no close mark, build their pane directly.
    const auto pane = [&](ui::View content, ui::View trailing) {
        return ui::View(IslandSetupPane { .step = step, .onBack = onBack, .onClose = onClose, .content = content, .trailing = trailing });
    };
    const auto continueButton = [&](const char* title = "Continue") {
        return setupButton(title, onAdvance, IslandSetupGradientButtonStyle {});
    };
    const bool hoverOpens = model && model->compactIslandExpandsOnHover.get();

    switch (step) {
    case IslandSetupStep::welcome:
        return IslandSetupWelcomeView { .hoverOpens = hoverOpens, .startTitle = "Get Started", .onStart = onAdvance, .preview = SetupWidgetShowcase {} };
    case IslandSetupStep::tour: {
        // Until the topic is tried, the filled button is Practice and the way on is a plain Skip.
        // Afterwards they trade places: Continue is filled and Practice turns secondary, so one
        // button stands out at a time.
        const bool practiced = tried(IslandLearningTopic::navigation);
        const ui::View tryButton = ui::View(IslandLessonTryButton { .isPracticed = practiced,
                                                                    .title = "Practice",
                                                                    .againTitle = "Practice",
                                                                    .action = [weak] {
                                                                        if (auto q = weak.lock()) q->startNavigationLesson();
                                                                    } })
                                       .environment<ui::ButtonStyleKey>(tryButtonStyle(practiced));
        const ui::View moveOn = practiced ? continueButton() : setupButton("Skip", onAdvance, IslandSetupSecondaryButtonStyle {});
        return pane(IslandSetupNavigationSummary { .hoverOpens = hoverOpens, .hasPracticed = practiced }, buttonRow(f, { moveOn, tryButton }));
    }
    case IslandSetupStep::appearance: {
        if (!model) return ui::EmptyView();
        IslandViewModel* m = model.get();
        // The controls hold no copy of the choices. Their bindings read and write the model
        // directly, so a change takes effect on the island while the step is still showing.
        return pane(IslandSetupAppearanceControls {
                        .theme = ui::Binding<IslandViewModel::AppearancePreference>([m] { return m->appearancePreference.get(); },
                                                                                    [m](IslandViewModel::AppearancePreference v) { m->appearancePreference = v; }),
                        .scale = ui::Binding<double>([m] { return m->islandScale.get(); }, [m](double v) { m->islandScale = v; }) },
                    continueButton());
    }
    case IslandSetupStep::glass: {
        if (!model) return ui::EmptyView();
        IslandViewModel* m = model.get();
        // Asks for the active settings on each read instead of keeping a copy, so the controls
        // follow if the effective appearance changes while the page is up.
        const auto active = [m] { return m->activeSurfaceSettings(); };
        const ui::View adaptive = AdaptiveOpacitySettingsRow {
            .enabled = ui::Binding<bool>([active] { return active().adaptiveOpacityEnabled; },
                                         [m](bool on) { writeActiveSurface(*m, [on](IslandSurfaceSettings& s) { s.adaptiveOpacityEnabled = on; }, false); }),
            .adaptiveOpacity = &p.adaptiveOpacity,
            .showsAvailability = true
        };
        // The two switches save at once, while the opacity passes true for the delayed save, as
        // its value can change many times in one adjustment. The adaptive flag is a plain value
        // taken on this pass and is renewed when the model's change rebuilds the page.
        const ui::View controls = IslandSetupGlassControls {
            .glassEnabled = ui::Binding<bool>([active] { return active().glassEffectEnabled; },
                                              [m](bool on) { writeActiveSurface(*m, [on](IslandSurfaceSettings& s) { s.glassEffectEnabled = on; }, false); }),
            .backgroundOpacity = ui::Binding<double>([active] { return active().backgroundOpacity; },
                                           [m](double v) { writeActiveSurface(*m, [v](IslandSurfaceSettings& s) { s.backgroundOpacity = v; }, true); }),
            .nativeGlass = ui::Binding<bool>([active] { return active().usesNativeGlass; },
                                             [m](bool on) { writeActiveSurface(*m, [on](IslandSurfaceSettings& s) { s.usesNativeGlass = on; }, false); }),
            .adaptiveOpacityEnabled = active().adaptiveOpacityEnabled,
            .adaptiveControls = adaptive
        };
        std::weak_ptr<IslandViewModel> weakModel = model;
        // Built directly because this is the one step with a text button: Reset, which restores
        // the glass defaults without leaving the page.
        return ui::View(IslandSetupPane { .step = step,
                                          .leadingTitle = std::string("Reset"),
                                          .onLeading = [weakModel] {
                                              if (auto mm = weakModel.lock()) resetGlassDefaults(*mm);
                                          },
                                          .onBack = onBack,
                                          .onClose = onClose,
                                          .content = controls,
                                          .trailing = continueButton() });
    }
    case IslandSetupStep::connections: return pane(connectionsContent(env), continueButton());
    case IslandSetupStep::widgets:
    case IslandSetupStep::files:
    case IslandSetupStep::passwords:
    case IslandSetupStep::apps: {
        // The optional is read without a test, so a step listed in these cases must have a topic
        // in setupStepTopic. Adding a step here without one would read an empty optional.
        const IslandLearningTopic topic = *setupStepTopic(step);
        const bool done = tried(topic);
        const ui::View moveOn = done ? continueButton() : setupButton("Skip", onAdvance, IslandSetupSecondaryButtonStyle {});
        const ui::View tryButton = ui::View(IslandLessonTryButton { .isPracticed = done,
                                                                    .title = "Try it",
                                                                    .againTitle = "Try again",
                                                                    .action = [weak, topic] {
                                                                        if (auto q = weak.lock()) q->startFeaturePractice(topic);
                                                                    } })
                                       .environment<ui::ButtonStyleKey>(tryButtonStyle(done));
        return pane(lessonStep(step, topic), buttonRow(f, { moveOn, tryButton }));
    }
    case IslandSetupStep::notifications:
    // These two lessons have no practice to start from the footer, so they offer Continue from the
    // beginning, and there is no Skip.
    case IslandSetupStep::lockScreen: return pane(lessonStep(step, *setupStepTopic(step)), continueButton());
    case IslandSetupStep::edgeDock: {
        EdgeAppDockManager* docks = edgeDocks ? edgeDocks : &EdgeAppDockManager::shared();
        return pane(IslandSetupEdgeDockControls { .controls = ScreenEdgeDockSettingsControls { .dock = docks } }, continueButton());
    }
    case IslandSetupStep::faceUnlock: {
        // Once the flow is open it takes the whole page, without the pane's footer and close mark,
        // and its own view leads on from there. When the flow is closed again, the offer below
        // returns.
        if (faceUnlockSetup && faceUnlockSetup->step.get() != FaceUnlockSetupFlowModel::Step::closed)
            return faceUnlockFlow.padding(ui::Edge::top, scaled(8, f));
        // The stored state is asked for before isFaceUnlockSetUp reads the profile and the
        // credential, since the answer below rests on both.
        if (faceUnlock) faceUnlock->needsStoredState();
        const bool setUp = faceUnlock && isFaceUnlockSetUp(*faceUnlock);
        FaceUnlockSetupFlowModel* flow = faceUnlockSetup ? faceUnlockSetup : &p.faceUnlockSetup;
        // When face unlock is ready, a single Continue is enough. Otherwise Not Now moves on just
        // as Continue would and stores nothing, and Set Up opens the flow.
        const ui::View trailing = setUp ? continueButton()
                                        : buttonRow(f, { setupButton("Not Now", onAdvance, IslandSetupSecondaryButtonStyle {}),
                                                         setupButton("Set Up", [flow] { startFaceUnlockSetup(*flow); },
                                                                     IslandSetupGradientButtonStyle {}) });
        return pane(IslandSetupFaceUnlockOffer { .isSetUp = setUp }, trailing);
    }
    case IslandSetupStep::tryIt: {
        const auto state = heldState(opensAtLogin);
        const auto login = ui::Binding<bool>([state] { return state->get(); },
                                             [state](bool on) {
                                                 // A repeated value stops here, so the login setting
                                                 // is not requested again from the system.
                                                 if (on == state->get()) return;
                                                 // The switch moves first and is put right
                                                 // afterwards. If the user turns it on and the system
                                                 // refuses, the state goes from false to true and
                                                 // back to false; if the system accepts, the second
                                                 // write is skipped.
                                                 state->set(on);
                                                 // The switch shows what the system accepted.
                                                 const bool held = applyOpensAtLogin(on);
                                                 if (held != state->get()) state->set(held);
                                             });
        // This pane gets no onClose, so the last step has neither the close mark nor its question.
        // Finish runs advance, which ends the setup if no step follows.
        return ui::View(IslandSetupPane { .step = step, .onBack = onBack, .content = IslandSetupClosingPage { login }, .trailing = continueButton("Finish") });
    }
    }
    return ui::EmptyView();
}

ui::View IslandSetupSheet::body(const ui::Environment& env) const {
    // Without a presentation, or with no step set, there is no setup to show and the view is
    // empty.
    if (!presentation) return ui::EmptyView();
    const auto step = presentation->setupStep.get();
    if (!step) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The new page starts 56 to one side at factor 1: at +56 when the flow moved forward, at -56
    // when it went back. The leaving page does not slide; it fades and shrinks to 0.97.
    const double shift = scaled(56, f) * (presentation->setupMovedForward.get() ? 1 : -1);
    const ui::AnyTransition transition { .insertion = { .opacity = 0, .offsetX = shift }, .removal = { .opacity = 0, .scale = 0.97 } };
    // The step's number is the view's id, so another step counts as a new view and the transition
    // runs. A change within a step keeps the id and updates the page in place.
    ui::View shown = stepContent(*step, env)
                         .frame(ui::maxWidth(ui::infinity), ui::Alignment::center)
                         .id(std::size_t(int(*step)))
                         .transition(transition)
                         .observe(*presentation);
    // These three may be null and are observed only when present. A change in the face unlock flow
    // has to reach this body, because stepContent chooses between the offer and the flow by that
    // flow's step.
    if (faceUnlockSetup) shown = shown.observe(*faceUnlockSetup);
    if (faceUnlock) shown = shown.observe(*faceUnlock);
    if (model) shown = shown.observe(*model);
    return shown;
}

}
