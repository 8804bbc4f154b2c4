/*
 * Checks the weather settings popover and its chip against a real WeatherGlanceService that runs
 * on a virtual loop and a simulated machine. The fixture clears the stored defaults, builds the
 * service and lets a case overwrite the service's published fields. Some expectations call the
 * popover's static text functions directly with the service. Others lay out a view, drain the loop
 * and look for visible text or accessibility labels. The last test hosts the chip in a small
 * observable view, so that the chip can be taken off the screen while its popover is open.
 */
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/UserDefaults.hpp"
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/SettingsHeaderViews.hpp"
#include "Tarnwick/Settings/WeatherSettingsPopover.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using ui::testing::LaidOutView;
using ui::testing::text;
using Popover = WeatherSettingsPopover;
using LocationMode = WeatherGlanceService::LocationMode;
using Auth = platform::LocationAuthorization;

// The member order matters: `sim` is built on `loop`, and both must outlive `weather`, so the
// service is declared last and destroyed first.
struct WeatherSettings : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    std::unique_ptr<WeatherGlanceService> weather;
    void SetUp() override {
        auto& d = UserDefaults::standard();
        // Clearing happens before the service is constructed, so a city or mode stored by an
        // earlier test cannot reach its initial state.
        for (const auto& [key, value] : d.dictionaryRepresentation()) d.removeObject(key);
        weather = std::make_unique<WeatherGlanceService>();
    }
    void TearDown() override {
        // The service goes first and the loop is drained afterwards, so work still queued at that
        // point runs while the loop and the simulated machine exist.
        weather.reset();
        loop.runUntilIdle();
        (void)UserDefaults::standard().synchronize();
    }
    // The service in manual mode for `city`, its own refresh settled, then the state the case needs.
    void manual(const std::string& city, bool refreshing, std::optional<std::string> error, bool withReading) {
        weather->locationMode = LocationMode::manual;
        weather->manualCity = city;
        // Setting the mode and city can start work in the service. Draining the loop here keeps
        // that work from overwriting the refreshing, error and reading values assigned below.
        loop.runUntilIdle();
        weather->isRefreshing = refreshing;
        weather->lastError = error;
        std::optional<WeatherGlanceService::Reading> reading;
        if (withReading) {
            reading.emplace();
            reading->temperatureC = 21;
            reading->conditionDescription = "Clear";
            reading->city = "Lyon";
        }
        // Assigned even when empty, because the table test reuses one service and a reading from
        // the previous case would otherwise remain.
        weather->reading = reading;
        weather->unit = WeatherGlanceService::Unit::celsius;
    }
    std::unique_ptr<LaidOutView> show() {
        return std::make_unique<LaidOutView>(ui::View(Popover { .weather = weather.get() }), ui::ProposedSize(386, 800),
                                             ui::Environment {}, nullptr, &loop.main());
    }
    // Drains the loop before updating the tree, so the update sees state changes that were still
    // queued. Call it after changing the service or sending input, and before looking anything up
    // in the view.
    void settle(LaidOutView& view) {
        loop.runUntilIdle();
        view.root().update();
    }
};

TEST_F(WeatherSettings, ManualStatusButtonAndSymbolFollowTheDraftAndTheService) {
    // The expected temperature comes from the service's own formatter, so the table checks where
    // the temperature appears and not how it is written.
    const std::string celsius = WeatherGlanceService::formatTemperature(21, WeatherGlanceService::Unit::celsius);
    struct Case {
        const char* name;
        std::string city, draft;
        bool refreshing;
        std::optional<std::string> error;
        bool reading;
        std::string status, symbol, button;
        bool disabled;
    };
    // The rows pin down a precedence. A non-blank draft that differs from the city after trimming
    // wins even over a running refresh: city "Paris" with draft "Lyon" offers an enabled Apply.
    // Without such a change, refreshing disables the button, and an error hides an existing
    // reading, as the "any other error" row shows. The reading's city is "Lyon" while the stored
    // city is "Paris", which proves that the status line names the place the reading belongs to.
    const Case cases[] = {
        { "spaces around a new name", "Paris", "  Lyon \n", false, {}, false, "Apply to use Lyon", "arrow.right.circle.fill", "Apply", false },
        { "equal after trimming", "Paris", " Paris ", false, {}, true, "Lyon \u00B7 Clear \u00B7 " + celsius, "checkmark.circle.fill", "Refresh",
          false },
        { "letter case differs: pending", "Paris", "paris", false, {}, false, "Apply to use paris", "arrow.right.circle.fill", "Apply", false },
        { "refreshing without a change", "Paris", "Paris", true, {}, false, "Updating Paris\u2026", "location.fill", "Refresh", true },
        { "refreshing with no city", "", "", true, {}, false, "Updating this city\u2026", "location.fill", "Refresh", true },
        { "refreshing with a change stays enabled", "Paris", "Lyon", true, {}, false, "Apply to use Lyon", "arrow.right.circle.fill", "Apply",
          false },
        { "no reading, no error", "Paris", "Paris", false, {}, false, "Apply a city to update weather", "location.fill", "Refresh", false },
        { "a city not found is shown as worded", "Atlantis", "Atlantis", false, std::string("Couldn't find Atlantis."), false,
          "Couldn't find Atlantis.", "exclamationmark.triangle.fill", "Retry", false },
        { "the empty-city error", "Paris", "Paris", false, std::string(WeatherGlanceService::enterCityText), false,
          WeatherGlanceService::enterCityText, "exclamationmark.triangle.fill", "Retry", false },
        { "a blocked secure connection", "Paris", "Paris", false, std::string(WeatherGlanceService::secureConnectionText), false,
          WeatherGlanceService::secureConnectionText, "exclamationmark.triangle.fill", "Retry", false },
        { "any other error", "Paris", "Paris", false, std::string("Weather unavailable: offline"), true, "Couldn\u2019t update Paris. Try again.",
          "exclamationmark.triangle.fill", "Retry", false },
        { "a blank draft cannot apply", "Paris", "   ", false, {}, false, "Apply a city to update weather", "location.fill", "Refresh", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        manual(c.city, c.refreshing, c.error, c.reading);
        EXPECT_EQ(Popover::manualStatusText(*weather, c.draft), c.status);
        EXPECT_EQ(Popover::manualStatusSymbol(*weather, c.draft), c.symbol);
        EXPECT_EQ(Popover::cityButtonTitle(*weather, c.draft), c.button);
        EXPECT_EQ(Popover::cityButtonDisabled(*weather, c.draft), c.disabled);
        EXPECT_FALSE(Popover::automaticStatusText(*weather)) << "manual mode has no automatic line";
    }
}

// Walks one service through the authorization states in sequence. Fields set in an earlier stage
// stay set, and the later expectations depend on that.
TEST_F(WeatherSettings, AutomaticModeBlocksAndStatusLine) {
    weather->locationMode = LocationMode::automatic;
    // Lets the reaction to the mode change finish before the error, reading and authorization are
    // replaced with known values.
    loop.runUntilIdle();
    weather->lastError = std::nullopt;
    weather->reading = std::nullopt;
    weather->authorization = Auth::notDetermined;
    auto view = show();
    settle(*view);
    EXPECT_TRUE(view->find(text("Allow")));
    EXPECT_TRUE(view->find(text(Popover::allowNote)));
    EXPECT_FALSE(ui::accessibilityTree(view->root()).find("Weather status: Using your current location"));

    weather->authorization = Auth::denied;
    settle(*view);
    // An assertion rather than an expectation, because the click below needs this button to exist.
    ASSERT_TRUE(view->find(text("Open Settings")));
    EXPECT_TRUE(view->find(text(Popover::deniedNote)));
    view->click(text("Open Settings"));
    settle(*view);

    weather->authorization = Auth::authorizedWhenInUse;
    settle(*view);
    EXPECT_FALSE(view->find(text("Location access")));
    EXPECT_TRUE(ui::accessibilityTree(view->root()).find("Weather status: Using your current location"));
    WeatherGlanceService::Reading r;
    r.temperatureC = 3;
    r.conditionDescription = "Snow";
    weather->reading = r;
    // No settling is needed here: the static function reads the service's fields directly and not
    // the laid-out view.
    EXPECT_EQ(*Popover::automaticStatusText(*weather),
              "Current location \u00B7 Snow \u00B7 " + WeatherGlanceService::formatTemperature(3, weather->unit.get()));
    // The snow reading is still set, so this shows that an error takes the place of the reading in
    // the line.
    weather->lastError = std::string("Location unavailable: no fix");
    EXPECT_EQ(*Popover::automaticStatusText(*weather), "Location unavailable: no fix");
    // The error is still set too, yet a restricted authorization yields no line at all.
    weather->authorization = Auth::restricted;
    EXPECT_FALSE(Popover::automaticStatusText(*weather));
}

TEST_F(WeatherSettings, TheDraftReloadsOnShowFollowsTheCityUnlessFocusedAndAppliesTrimmed) {
    manual("Paris", false, {}, false);
    auto view = show();
    settle(*view);
    const auto tree = [&] { return ui::accessibilityTree(view->root()); };
    ASSERT_TRUE(tree().find("Weather status: Apply a city to update weather")) << "the draft starts as the stored city";

    weather->manualCity = "Rome";
    settle(*view);
    // Had the draft stayed at "Paris" while the city became "Rome", the two would differ and the
    // button would read Apply.
    EXPECT_FALSE(view->find(text("Apply"))) << "unfocused, the draft follows the city";

    // Focus the field and type: a later change of the city leaves the draft alone.
    const auto fieldTree = tree();
    // `field` refers to an element of the tree, so the tree is held in a local for as long as the
    // frame is read.
    const auto* field = fieldTree.find("City name");
    ASSERT_TRUE(field) << fieldTree.description();
    // Clicks 2 points inside the right edge at mid height, which is on the field's border area
    // rather than on its text.
    EXPECT_TRUE(view->click({ field->frame.maxX() - 2, field->frame.midY() })) << "the outline lets the click through";
    settle(*view);
    // The draft was "Rome", so typing makes it "Romex" plus two spaces. The trailing spaces make
    // the checks below cover trimming as well.
    view->type("x  ");
    settle(*view);
    EXPECT_TRUE(tree().find("Weather status: Apply to use Romex"));
    weather->manualCity = "Oslo";
    settle(*view);
    EXPECT_TRUE(tree().find("Weather status: Apply to use Romex")) << "focused: the typed draft stays";

    view->key(ui::keyCode::returnKey, "\r");
    settle(*view);
    EXPECT_EQ(weather->manualCity.get(), "Romex") << "Return applies the trimmed draft";
    // The stored city now equals the trimmed draft, so no change is pending and the button is no
    // longer Apply.
    EXPECT_FALSE(view->find(text("Apply")));
}

// Shows the chip while `shown` holds.
struct WeatherChipHost : ObservableObject {
    Published<bool> shown { this, true };
};
struct WeatherChipHostView {
    // Not owned: the host must outlive any view that shows this one. The test declares `host`
    // before `view` for that reason.
    WeatherChipHost* host;
    WeatherSettingsChip chip;
    // Observing the host makes a change of `shown` rebuild the body, and swapping in an empty view
    // removes the chip from the tree.
    ui::View body(const ui::Environment&) const { return ui::View(host->shown.get() ? ui::View(chip) : ui::View(ui::EmptyView())).observe(*host); }
    TARNWICK_VIEW_MODIFIERS
};

TEST_F(WeatherSettings, TheChipOpensAgainAndClosesWhenItGoes) {
    auto model = std::make_shared<IslandViewModel>();
    auto presentation = std::make_shared<IslandPresentation>(*model);
    const WeatherSettingsChip chip { model, presentation };
    // Opened twice before any view exists, so a toggling implementation would end up closed and
    // fail the check below.
    chip.openPopover();
    chip.openPopover();
    EXPECT_TRUE(presentation->isWeatherSettingsPopoverOpen.get()) << "a second open leaves it open";
    WeatherChipHost host;
    LaidOutView view(ui::View(WeatherChipHostView { &host, chip }), {}, ui::Environment {}, nullptr, &loop.main());
    loop.runUntilIdle();
    EXPECT_TRUE(presentation->isWeatherSettingsPopoverOpen.get());
    EXPECT_TRUE(ui::accessibilityTree(view.root()).find("Weather settings"));
    host.shown = false;
    // The first drain delivers the change of `shown`, the update rebuilds the tree without the
    // chip, and the second drain runs whatever the removal queued.
    loop.runUntilIdle();
    view.root().update();
    loop.runUntilIdle();
    EXPECT_FALSE(presentation->isWeatherSettingsPopoverOpen.get()) << "the chip left the screen";
    // Closing an already closed popover must leave it closed.
    chip.closePopoverIfOpen();
    EXPECT_FALSE(presentation->isWeatherSettingsPopoverOpen.get());
}

}
}
