/*
 * Builds the lesson library, the page of a single lesson and the switch that goes with the
 * lock-screen lesson. The pages keep no state of their own: their buttons write to the
 * presentation, whose library flag and intro topic change as the user moves between lessons and
 * library, and they observe it to redraw. The edge docks and the lock-screen service can be passed
 * in, with the shared instances used otherwise.
 */
#include "Tarnwick/Settings/SettingsLessonPages.hpp"

#include "Tarnwick/EdgeDock/EdgeAppDockManager.hpp"
#include "Tarnwick/Learning/IslandFeatureIntro.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"

namespace tarnwick {

ui::View SettingsLessonLibraryPage::body(const ui::Environment&) const {
    // The callbacks hold the presentation weakly, so a view that stays around does not keep it
    // alive; a late click then does nothing.
    std::weak_ptr<IslandPresentation> weak = presentation;
    return ui::View(IslandLearningLibrary {
                        .title = "Learn your island",
                        .subtitle = "Try a short lesson, or pick up where you need a hand.",
                        .showsNavigation = true,
                        .closeTitle = "Done",
                        .showsClose = true,
                        .practiced = presentation ? presentation->practicedTopics.get() : std::set<IslandLearningTopic> {},
                        .onSelect = [weak](IslandLearningTopic t) {
                            if (auto p = weak.lock()) p->startLearningTopic(t);
                        },
                        .onClose = [weak] {
                            if (auto p = weak.lock()) {
                                // Done clears both the library flag and the topic, which leaves
                                // the lessons altogether. The back button of a lesson page clears
                                // the topic but sets the flag.
                                p->learningLibraryPresented = false;
                                p->learningIntroTopic = std::nullopt;
                            }
                        } })
        .observe(*presentation);
}

// Takes the manager as an argument, so the name comes from whichever docks the page was given, not
// always the shared ones.
std::string SettingsLessonPage::lessonEdgeName(const EdgeAppDockManager& docks) {
    return edgeName(docks.configuration->primaryEdge());
}

ui::View SettingsLessonPage::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    std::weak_ptr<IslandPresentation> weak = presentation;
    EdgeAppDockManager& docks = edgeDocks ? *edgeDocks : EdgeAppDockManager::shared();
    LockScreenWidgetService& widgets = lockScreenWidgets ? *lockScreenWidgets : LockScreenWidgetService::shared();
    const ui::View back = ui::View(ui::Button(ui::HStack(scaled(4, f), { ui::Image::system("chevron.left"), ui::Text("All lessons") })
                                                  .font(settingsFont(12.5, ui::Weight::medium, f)),
                                              [weak] {
                                                  if (auto p = weak.lock()) {
                                                      // The topic is cleared and the library flag set
                                                      // together; clearing the topic alone would not ask
                                                      // for the library to be shown.
                                                      p->learningIntroTopic = std::nullopt;
                                                      p->learningLibraryPresented = true;
                                                  }
                                              }))
                              .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
    // The list order is the order on screen. The accessory is the switch for the lock-screen topic
    // and an empty view for all others. A sample request is translated to the presentation's own
    // card kind before it is staged.
    ui::Views column {
        back,
        IslandFeatureIntro { .topic = topic,
                             .edgeName = lessonEdgeName(docks),
                             .sendSample = [weak](IslandFeatureIntro::SampleKind kind) {
                                 if (auto p = weak.lock()) p->stagePracticeCard(practiceCardKind(kind));
                             },
                             .accessory = topic == IslandLearningTopic::lockScreen
                                 ? ui::View(LockScreenLessonSwitch { .service = &widgets })
                                 : ui::View() },
    };
    // Notifications and lock screen get no button, so their column ends after the introduction;
    // other topics get a third, centred entry.
    if (hasTryButton(topic)) {
        const IslandLearningTopic t = topic;
        // Uses the topics already tried, which is a different set from the practiced topics the
        // library shows.
        const bool tried = presentation && presentation->triedTopics->contains(t);
        column.push_back(ui::View(IslandLessonTryButton { .isPracticed = tried,
                                                          .title = "Try it",
                                                          .againTitle = "Try again",
                                                          .action = [weak, t] {
                                                              if (auto p = weak.lock()) p->startFeaturePractice(t);
                                                          } })
                             .frame(ui::maxWidth(ui::infinity), ui::Alignment::center));
    }
    // The docks are observed as well as the presentation, so the edge name in the introduction
    // follows a change of the primary edge.
    return ui::VStack(ui::HorizontalAlignment::leading, scaled(18, f), std::move(column)).observe(*presentation).observe(docks);
}

ui::View LockScreenLessonSwitch::body(const ui::Environment& env) const {
    // Draws nothing when the widgets are unavailable or no service was given, so the code below
    // can use the pointer freely.
    if (!isAvailable || !service) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The binding captures a plain pointer and reads and writes the service's own setting, with no
    // copy in between. The service must therefore outlive the switch; observing it redraws the
    // switch when the setting changes elsewhere.
    LockScreenWidgetService* s = service;
    const auto isOn = ui::Binding<bool>([s] { return s->isEnabled.get(); }, [s](bool on) { s->isEnabled = on; });
    return ui::HStack(ui::VerticalAlignment::center, scaled(14, f),
                      { ui::Text(title).font(settingsFont(12.5, ui::Weight::regular, f)),
                        SettingsSwitch { .isOn = isOn, .enabled = true, .blocked = false, .spokenLabel = title } })
        .fixedSize()
        .observe(*service);
}

}
