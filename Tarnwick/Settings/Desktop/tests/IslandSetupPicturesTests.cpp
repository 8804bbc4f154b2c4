// Every first-run setup step drawn through the Qt canvas in both appearances at layout factors 1 and 1.25.
#include <memory>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tarnwick/Settings/IslandSetupSheet.hpp"
#include "Tarnwick/Settings/IslandSetupShowcase.hpp"
#include "Tarnwick/Settings/IslandSetupSteps.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using Step = IslandSetupStep;

// Draws setup steps from islands made on demand, one for each cell, where a single shared model
// would let one cell's preparation show in another.
class IslandSetupPictures : public ::testing::Test {
protected:
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    // Owns every island until the test ends. The sheet views hold raw pointers into the model and
    // the presentation, and the cells are drawn only when the sheet is written, after the loop
    // variables that named the island are gone. Being declared last, it is also released before
    // the simulated machine and the loop.
    std::vector<std::pair<std::shared_ptr<IslandViewModel>, std::shared_ptr<IslandPresentation>>> kept;
    IslandSetupPictures() { clearDefaults(); }
    static void clearDefaults() {
        for (const auto& [key, value] : UserDefaults::standard().dictionaryRepresentation()) UserDefaults::standard().removeObject(key);
    }
    ~IslandSetupPictures() override { (void)UserDefaults::standard().synchronize(); }
    // Makes a model and a presentation already standing at the given step, without walking through
    // the steps before it. The returned pair shares ownership with kept.
    std::pair<std::shared_ptr<IslandViewModel>, std::shared_ptr<IslandPresentation>> island(ColorScheme s, Step step) {
        auto model = std::make_shared<IslandViewModel>();
        // The model's preference is separate from the colour scheme in the environment, and the
        // two must match: the glass case below asks the model, not the environment, which mode it
        // is in.
        model->appearancePreference = s == ColorScheme::dark ? IslandViewModel::AppearancePreference::dark
                                                             : IslandViewModel::AppearancePreference::light;
        auto presentation = std::make_shared<IslandPresentation>(*model);
        presentation->startSetup(step);
        kept.emplace_back(model, presentation);
        return kept.back();
    }
    // Reduced motion is the default, so the steps are drawn in their settled form. Only the
    // welcome test passes false, to get the picture before the reveal.
    static Environment scheme(ColorScheme s, double factor, bool reduceMotion = true) {
        return Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ColorSchemeKey>(s).with<ReduceMotionKey>(reduceMotion);
    }
    static View surface(View v, ColorScheme s, double width) {
        const Color back = s == ColorScheme::dark ? Color(0.11, 0.11, 0.12) : Color(0.95, 0.95, 0.96);
        return v.frame(ui::width(width)).padding(16).background(back);
    }
    // Hands the sheet the model's own services as raw pointers, so the island must come from
    // island(), which keeps it alive. The Face Unlock flow is a single line of text here: these
    // pictures cover the sheet around the flow and not the flow itself.
    View sheetFor(const std::shared_ptr<IslandViewModel>& model, const std::shared_ptr<IslandPresentation>& presentation) {
        return IslandSetupSheet { .model = model,
                                  .presentation = presentation,
                                  .calendar = model->calendarGlance.get(),
                                  .reminders = model->remindersGlance.get(),
                                  .weather = model->weather.get(),
                                  .faceUnlockSetup = &presentation->faceUnlockSetup,
                                  .faceUnlockFlow = ui::Text("The Face Unlock setup flow") };
    }
    // One sheet per scheme: the steps in rows, each at both factors.
    void drawSteps(const std::vector<std::pair<Step, std::function<void(IslandViewModel&, IslandPresentation&)>>>& steps,
                   const std::string& name) {
        // With the two tour entries, for example, each scheme gives one sheet of two rows and two
        // columns, so eight islands are made in all.
        for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
            test::PictureSheet sheet(loop);
            int row = 0;
            for (const auto& [step, prepare] : steps) {
                for (const double factor : { 1.0, 1.25 }) {
                    auto [model, presentation] = island(s, step);
                    // An entry written as {} holds an empty function, which tests false, and its
                    // step is drawn just as startSetup() left it.
                    if (prepare) prepare(*model, *presentation);
                    sheet.cell(surface(sheetFor(model, presentation), s, 700 * factor), scheme(s, factor), row);
                }
                // Advances only after both factors, so a row holds one entry at 700 and at 700 *
                // 1.25 = 875 wide.
                ++row;
            }
            EXPECT_TRUE(sheet.write(name + (s == ColorScheme::dark ? ".png" : "-light.png")));
        }
    }
};

TEST_F(IslandSetupPictures, TheWelcomeBeforeAndAfterItsRevealAndTheTour) {
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        test::PictureSheet sheet(loop);
        // Row 0 holds factor 1 and row 1 holds 1.25, each without and then with reduced motion.
        // The view takes plain values, so no island is needed, and the fixed phase keeps the
        // showcase at the same moment in every run.
        for (const double factor : { 1.0, 1.25 }) {
            // Before the reveal (the headline still hidden), then after it.
            for (const bool reduceMotion : { false, true })
                sheet.cell(surface(IslandSetupWelcomeView { .hoverOpens = true,
                                                            .onStart = [] {},
                                                            .preview = SetupWidgetShowcase { .fixedPhase = 0.25 } },
                                   s, 700 * factor),
                           scheme(s, factor, reduceMotion), factor == 1 ? 0 : 1);
        }
        EXPECT_TRUE(sheet.write(s == ColorScheme::dark ? "setup-welcome.png" : "setup-welcome-light.png"));
    }
    // The tour is drawn twice, untouched and then with the navigation topic already tried.
    drawSteps({ { Step::tour, {} },
                { Step::tour, [](IslandViewModel&, IslandPresentation& p) {
                     p.triedTopics.modify([](auto& t) { t.insert(IslandLearningTopic::navigation); });
                 } } },
              "setup-tour");
}

TEST_F(IslandSetupPictures, TheAppearanceGlassAndConnectionsSteps) {
    drawSteps({ { Step::appearance, {} },
                { Step::glass, {} },
                { Step::glass, [](IslandViewModel& m, IslandPresentation&) {
                     // The preferences are edited as a copy and handed back whole. The settings
                     // are kept for each mode, so glass is turned off only for the appearance
                     // being drawn.
                     IslandSurfacePreferences p = m.surfacePreferences.get();
                     IslandSurfaceSettings settings = p.settingsForMode(m.prefersDarkAppearance());
                     settings.glassEffectEnabled = false;
                     p.updateSettings(settings, m.prefersDarkAppearance());
                     m.updateSurfacePreferences(p, false);
                 } } },
              "setup-appearance");
    drawSteps({ { Step::connections, {} },
                { Step::connections, [this](IslandViewModel& m, IslandPresentation&) {
                     m.calendarGlance->accessState = CalendarGlanceService::AccessState::authorized;
                     m.calendarGlance->accessState = CalendarGlanceService::AccessState::denied;
                     m.weather->authorization = platform::LocationAuthorization::authorizedWhenInUse;
                     m.messagesIntegrationEnabled = true;
                     m.messagesIntegrationStatus = MessagesIntegrationStatus::failed("The database could not be read.");
                     // Trust belongs to the fixture's one simulated machine, hence the capture of
                     // this. Unlike the lines above, it is not confined to this cell's island.
                     sim.permissions.setTrusted(true);
                 } } },
              "setup-connections");
}

TEST_F(IslandSetupPictures, TheLessonStepsTheEdgeDockFaceUnlockAndTheLastStep) {
    drawSteps({ { Step::widgets, {} },
                { Step::notifications, {} },
                { Step::files, [](IslandViewModel&, IslandPresentation& p) {
                     p.triedTopics.modify([](auto& t) { t.insert(IslandLearningTopic::files); });
                 } },
                { Step::passwords, {} },
                { Step::apps, {} },
                { Step::lockScreen, {} } },
              "setup-lessons");
    // The Face Unlock step appears twice: first as the setup opens it, then with its flow model
    // moved to the intro.
    drawSteps({ { Step::edgeDock, {} },
                { Step::faceUnlock, {} },
                { Step::faceUnlock, [](IslandViewModel&, IslandPresentation& p) { p.faceUnlockSetup.step = FaceUnlockSetupFlowModel::Step::intro; } },
                { Step::tryIt, {} } },
              "setup-closing");
    // The offer once Face Unlock is set up.
    for (const ColorScheme s : { ColorScheme::dark, ColorScheme::light }) {
        // The offer takes its state as a plain value, so it is drawn alone, without an island or
        // the sheet around it.
        test::PictureSheet sheet(loop);
        for (const double factor : { 1.0, 1.25 })
            sheet.cell(surface(IslandSetupFaceUnlockOffer { .isSetUp = true }, s, 700 * factor), scheme(s, factor), 0);
        EXPECT_TRUE(sheet.write(s == ColorScheme::dark ? "setup-faceunlock-set-up.png" : "setup-faceunlock-set-up-light.png"));
    }
}

}
}
