/*
 * Builds the settings pane beside the tabs and keeps its section valid as screens come and go. The
 * body asks contentKind which of four contents to show, then wraps the result in a scroll view
 * that reports its height to the presentation and returns to the top when the content changes. An
 * ordinary page is a heading over the section's panel, or over the Face Unlock flow while that is
 * open. Both the first appearance and later screen changes run applyDisplaysFallback, which leaves
 * the displays section when fewer than two screens are connected.
 */
#include "Tarnwick/Settings/SettingsPane.hpp"

#include <algorithm>

#include "Platform/Permissions.hpp"
#include "Platform/Screens.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupFlowModel.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/LockScreenViews/FaceUnlockSetupViews.hpp"
#include "Tarnwick/Passwords/OwnerPasswordSheet.hpp"
#include "Tarnwick/Model/IslandShortcutStore.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Communication/MacNotificationTestService.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/BehaviorSettingsPanel.hpp"
#include "Tarnwick/Settings/CommunicationsSettingsPanel.hpp"
#include "Tarnwick/Settings/DisplaySettingsPanel.hpp"
#include "Tarnwick/Settings/GeneralSettingsPanel.hpp"
#include "Tarnwick/Settings/IslandSetupSheet.hpp"
#include "Tarnwick/Settings/LayoutSettingsPanel.hpp"
#include "Tarnwick/Settings/SettingsLessonPages.hpp"
#include "Tarnwick/Settings/SettingsSectionViews.hpp"
#include "Tarnwick/Settings/ShortcutsSettingsPanel.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"
#include "Tarnwick/SystemServices/PhoneBatteryMonitor.hpp"
#include "Tarnwick/SystemServices/SystemHUDSuppressor.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {
// Carries the measured content height up the view tree; where several views report one, the
// tallest wins.
struct SettingsContentHeightKey {
    using Value = double;
    static Value defaultValue() { return 0; }
    template <class Next> static void reduce(Value& value, Next next) { value = std::max(value, next()); }
};

using FlowStep = FaceUnlockSetupFlowModel::Step;

// The application's own login item: its autostart entry exists.
bool opensAtLogin() {
    // Without installed platform services or a permissions service the answer is false, so the
    // setup sheet shows the login item as off.
    if (!platform::Services::isInstalled() || !platform::Services::current().permissions) return false;
    return platform::Services::current().permissions->status(platform::AppService::mainApp())
        == platform::AppServiceStatus::enabled;
}

// Gives each section its panel and hands over the shared services that panel works with. The
// companion section has no panel here and yields an empty view.
ui::View sectionPanel(const SettingsPane& pane, SettingsSection section) {
    switch (section) {
    case SettingsSection::layout: return LayoutSettingsPanel { pane.model, pane.presentation };
    case SettingsSection::general: return GeneralSettingsPanel { pane.model, pane.presentation };
    case SettingsSection::behavior: {
        // Copied out of the pane because the closure runs later, when the `pane` reference may no
        // longer be valid; the closure does nothing if the flow is null.
        FaceUnlockSetupFlowModel* flow = pane.faceUnlockSetup;
        return BehaviorSettingsPanel { .model = pane.model,
                                       .openFaceUnlockSetup = [flow](std::optional<FlowStep> step) {
                                           // The service opens the flow on its introduction and keeps the step after it.
                                           if (flow) FaceUnlockService::shared().beginSetup(*flow, step);
                                       },
                                       .lockScreenWidgets = &LockScreenWidgetService::shared(),
                                       .phoneBattery = &PhoneBatteryMonitor::shared(),
                                       .edgeDocks = &EdgeAppDockManager::shared(),
                                       .faceUnlock = &FaceUnlockService::shared(),
                                       .renewFaceUnlockAuthorization =
                                           [](std::function<void(std::optional<std::string>)> done) {
                                               // Turns the status into what the panel expects: no
                                               // value on success, the localized error text on
                                               // failure.
                                               FaceUnlockService::shared().renewAuthorization([done](Status s) {
                                                   done(s ? std::nullopt : std::optional(s.error().localizedDescription()));
                                               });
                                           },
                                       .removeFaceUnlock = [] { FaceUnlockService::shared().removeEverything(); } };
    }
    case SettingsSection::shortcuts: return ShortcutsSettingsPanel { pane.model, &IslandShortcutStore::shared() };
    case SettingsSection::communications:
        return CommunicationsSettingsPanel { .model = pane.model,
                                             .presentation = pane.presentation,
                                             .hudSuppressor = &SystemHUDSuppressor::shared(),
                                             .bannerSuppressor = &NativeNotificationBannerSuppressor::shared(),
                                             .notificationTests = &MacNotificationTestService::shared() };
    case SettingsSection::displays: return DisplaySettingsPanel { pane.model, &DisplaySettings::shared() };
    case SettingsSection::companion: return ui::EmptyView();
    }
    // Reached only by a value outside the enumerators handled above.
    return ui::EmptyView();
}

// The Face Unlock setup flow in the page's place.
ui::View faceUnlockSetupPage(FaceUnlockSetupFlowModel* flow) {
    return FaceUnlockSetupFlow { flow, &FaceUnlockService::shared(), OwnerPasswordSheet::shared().get() };
}
}

// Counts the screens with a nonzero display ID. Without a screens service it returns 0, which
// applyDisplaysFallback treats like a single screen.
int settingsConnectedScreenCount() {
    if (!platform::Services::isInstalled() || !platform::Services::current().screens) return 0;
    const auto screens = platform::Services::current().screens->screens();
    return int(std::count_if(screens.begin(), screens.end(), [](const auto& s) { return s.displayID != 0; }));
}

ui::View SettingsScreenChangeObserver::body(const ui::Environment&) const {
    const auto holder = connection.binding();
    // The connection is made once, on appearance, but the body may run again with a new action.
    // Both share this box, so a screen change calls the action stored last, not the one from the
    // first run.
    const auto box = latest.get();
    *box = action;
    return content
        .onAppear([holder, box] {
            if (!platform::Services::isInstalled() || !platform::Services::current().screens) return;
            // Kept in view state so that the connection outlasts this call; onDisappear clears it.
            holder.set(std::make_shared<Cancellable>(
                platform::Services::current().screens->didChangeScreenParameters.connect([box] {
                    if (*box) (*box)();
                })));
        })
        .onDisappear([holder] { holder.set(nullptr); });
}

// The order is the priority: an open lesson covers the library, the library covers a setup step,
// and the ordinary page shows only when none of them applies.
SettingsPane::Content SettingsPane::contentKind(const IslandPresentation& p) {
    if (p.learningIntroTopic.get()) return Content::lesson;
    if (p.learningLibraryPresented.get()) return Content::library;
    if (p.isShowingSetupStep()) return Content::setup;
    return Content::page;
}

// With no section chosen, the first offered one is shown, but the choice itself stays unset.
SettingsSection SettingsPane::shownSection(const IslandPresentation& p) {
    return p.settingsSection.get().value_or(p.firstSettingsSection());
}

// An open flow takes over the heading of whatever section it was started from, matching the page
// swap in body.
std::string SettingsPane::headingTitle(SettingsSection section, const FaceUnlockSetupFlowModel* flow) {
    if (flow && flow->step.get() != FlowStep::closed) return "Face Unlock";
    return settingsSectionTitle(section);
}

// Changes the section only when displays is explicitly selected: one screen with displays selected
// moves to the first section, while two screens, another section or no selection leave it alone.
void SettingsPane::applyDisplaysFallback(IslandPresentation& p, int screenCount) {
    if (screenCount >= 2 || p.settingsSection.get() != SettingsSection::displays) return;
    p.settingsSection = p.firstSettingsSection();
}

ui::View SettingsPane::body(const ui::Environment& env) const {
    if (!presentation) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    IslandPresentation& p = *presentation;
    const SettingsSection section = shownSection(p);
    // A missing flow model counts as closed, so the later checks need no null test.
    const FlowStep flowStep = faceUnlockSetup ? faceUnlockSetup->step.get() : FlowStep::closed;

    ui::View content;
    switch (contentKind(p)) {
    case Content::lesson:
        // contentKind returns lesson only when the topic is set, so it can be dereferenced here.
        content = SettingsLessonPage { .presentation = presentation, .topic = *p.learningIntroTopic.get() };
        break;
    case Content::library: content = SettingsLessonLibraryPage { presentation }; break;
    case Content::setup:
        // The model may be null, in which case the glance and weather sources are passed as null
        // too.
        content = IslandSetupSheet { .model = model,
                                     .presentation = presentation,
                                     .calendar = model ? model->calendarGlance.get() : nullptr,
                                     .reminders = model ? model->remindersGlance.get() : nullptr,
                                     .weather = model ? model->weather.get() : nullptr,
                                     .faceUnlockSetup = faceUnlockSetup,
                                     .faceUnlock = &FaceUnlockService::shared(),
                                     .edgeDocks = &EdgeAppDockManager::shared(),
                                     .opensAtLogin = opensAtLogin(),
                                     .faceUnlockFlow = faceUnlockSetupPage(faceUnlockSetup) };
        break;
    case Content::page:
        content = ui::VStack(ui::HorizontalAlignment::leading, scaled(14, f),
                             { SettingsPageHeading { headingTitle(section, faceUnlockSetup) },
                               flowStep != FlowStep::closed ? faceUnlockSetupPage(faceUnlockSetup) : sectionPanel(*this, section) });
        break;
    }

    // The view's closures hold the presentation weakly, so they neither keep it alive nor touch it
    // after it is gone.
    std::weak_ptr<IslandPresentation> weak = presentation;
    // Any change in this tuple scrolls back to the top. -1 stands for no topic or no step, which
    // keeps "none" distinct from an enumerator of value 0. The section is not part of it; it
    // serves as the view's id further down.
    const auto backToTopKey = std::tuple { int(flowStep), p.learningLibraryPresented.get(),
                                           p.learningIntroTopic.get() ? int(*p.learningIntroTopic.get()) : -1,
                                           p.setupStep.get() ? int(*p.setupStep.get()) : -1 };
    const ui::View scrolled = ui::ScrollViewReader { [content, f, section, weak, backToTopKey](const ui::ScrollViewProxy& proxy) {
        // The height is measured outside the padding, so it includes the 0.5 and 16 points above
        // and below, scaled by f. It is recorded under the shown section even while a lesson, the
        // library or the setup is displayed.
        const ui::View inner = content.frame(ui::maxWidth(ui::infinity), ui::Alignment::topLeading)
                                   .padding(EdgeInsets { scaled(0.5, f), scaled(20, f), scaled(16, f), scaled(20, f) })
                                   .accessibilityIdentifier(topAnchor)
                                   .anchorPreference<SettingsContentHeightKey>(ui::AnchorSource::bounds,
                                                                               [](const ui::Anchor& a) { return a.global.height(); })
                                   .onPreferenceChange<SettingsContentHeightKey>([weak, section, f](double height) {
                                       if (auto q = weak.lock()) q->recordSettingsContentHeight(section, unscaledContentHeight(height, f));
                                   });
        return ui::View(ui::ScrollView { .axes = ui::ScrollAxes::vertical, .content = inner, .showsIndicators = true })
            .onChange(backToTopKey, [proxy] {
                // Jumps without animation, so the new content does not appear to scroll in from
                // the old position.
                ui::withTransaction(ui::Transaction { .disablesAnimations = true }, [&] { proxy.scrollTo(topAnchor); });
            });
    } };
    FaceUnlockSetupFlowModel* flow = faceUnlockSetup;
    // The section's raw name is the identity, so choosing another section gives a fresh scroll
    // view instead of one still scrolled to the previous page's position.
    ui::View pane = ui::View(scrolled)
                        .id(std::string(toRaw(section)))
                        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                        .onAppear([weak] {
                            if (auto q = weak.lock()) applyDisplaysFallback(*q, settingsConnectedScreenCount());
                        })
                        .onDisappear([flow] {
                            // Leaving the pane cancels a setup flow in progress. The closure holds
                            // a plain pointer, so the flow model must live until this has run.
                            if (flow) flow->cancel();
                            SettingsSectionDisclosure::shared().stopScrollMonitor();
                        })
                        .observe(p);
    // The flow's step decides both the heading and the page, so the pane must also be redrawn when
    // the flow changes.
    if (faceUnlockSetup) pane = pane.observe(*faceUnlockSetup);
    // Repeats the check made on appearance: unplugging the second screen while displays is open
    // moves the pane to the first section.
    return SettingsScreenChangeObserver { pane, [weak] {
                                             if (auto q = weak.lock()) applyDisplaysFallback(*q, settingsConnectedScreenCount());
                                         } };
}

}
