/*
 * Maps a module and a span to the widget that shows it, handing each one the model or a single
 * service of it. Body rejects a null model, lets the switch choose the widget, then resets the
 * font design around the result. Where a widget is wrapped in an observer, that wrapper names the
 * objects whose changes concern it. Services are passed as shared pointers that share the model's
 * ownership, so a widget holding one keeps the whole model alive.
 */
#include "Tarnwick/Glances/GlanceWidgetView.hpp"

#include "Tarnwick/Glances/BatteryGlanceWidget.hpp"
#include "Tarnwick/Glances/BrightnessGlanceWidget.hpp"
#include "Tarnwick/Glances/ClockGlanceWidget.hpp"
#include "Foundation/Text.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Glances/NowPlayingWidget.hpp"
#include "Tarnwick/Glances/ClipboardWidget.hpp"
#include "Tarnwick/Glances/RemindersWidget.hpp"
#include "Tarnwick/Island/FollowedValue.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "Tarnwick/Clipboard/ClipboardHistoryService.hpp"
#include "Tarnwick/Glances/NextMeetingGlanceWidget.hpp"
#include "Tarnwick/Glances/ShortcutsGlanceWidget.hpp"
#include "Tarnwick/Glances/TeamsGlanceWidget.hpp"
#include "Tarnwick/Glances/TimerGlanceWidget.hpp"
#include "Tarnwick/Glances/TodayGlanceWidget.hpp"
#include "Tarnwick/Glances/VitalsGlanceWidget.hpp"
#include "Tarnwick/Glances/VolumeGlanceWidget.hpp"
#include "Tarnwick/Glances/WeatherGlanceWidget.hpp"
#include "Tarnwick/Home/HomeKitWidget.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Intents/IslandVitalsEntity.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/SystemServices/NowPlayingState.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

struct GlancePlaceholderFace {
    GlanceModule module;
    ui::View body(const ui::Environment& env) const {
        const auto pt = env.get<IslandLayoutScaleKey>();
        const auto scheme = env.get<ui::ColorSchemeKey>();
        return ui::VStack(ui::HorizontalAlignment::center, glanceScaled(6, pt), {
            ui::Image::system(std::string(systemImage(module))).font(glanceFont(18, ui::Weight::semibold, pt)).foregroundStyle(glanceSecondaryInk(scheme)),
            MicroLabel { text::uppercased(moduleTitle(module)), 9, ui::Weight::medium, 1.3, glanceSecondaryInk(scheme) },
        }).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
    }
};

// What the weather widget reads of the service besides the reading and the unit.
using WeatherStatus = std::tuple<bool, std::optional<std::string>, WeatherGlanceService::LocationMode, platform::LocationAuthorization>;

// The order of the values must match both the tuple type and the publishers combined in the tile's
// body; two fields swapped in one place would no longer describe the same status.
WeatherStatus weatherStatus(const WeatherGlanceService& w) {
    return { w.isRefreshing.get(), w.lastError.get(), w.locationMode.get(), w.authorization.get() };
}

// The weather widget observing the reading and the unit, and following the rest in a state of its own: a
// refresh's progress and error evaluate this tile alone, not the pages around it.
struct WeatherGlanceTile {
    std::shared_ptr<WeatherGlanceService> weather;
    bool isWide { false };
    std::function<void()> openWeatherSettings;
    // Handed to the task below as the place for the status it follows, apart from the reading and
    // the unit.
    ui::State<std::optional<WeatherStatus>> followed {};

    ui::View body(const ui::Environment&) const {
        const WeatherGlanceService& w = *weather;
        auto status = combineLatest(w.isRefreshing.publisher(), w.lastError.publisher(), w.locationMode.publisher(), w.authorization.publisher());
        // The snapshot in seen is taken as the closure is created, while w is still in scope. The
        // task owns its publisher, state and snapshot, and so does not depend on this struct
        // staying in place.
        return ui::View(WeatherWidget { weather, isWide, false, openWeatherSettings })
            .observe(w.readingChanges)
            .task([status = std::move(status), followed = followed, seen = weatherStatus(w)] { return followPublished<WeatherStatus>(status, followed, seen); });
    }
    TARNWICK_VIEW_MODIFIERS
};

}

ui::View glanceModulePlaceholder(GlanceModule module) { return GlancePlaceholderFace { module }; }

// Needs a model, since several cases dereference it unchecked. Body tests for null first; any
// other caller has to do the same.
ui::View GlanceWidgetView::widget() const {
    // Span 2 and up counts as wide. Widgets that tell more sizes apart get the span itself.
    const bool isWide = span > 1;
    switch (module) {
    case GlanceModule::clock: return ClockWidget { model, isWide };
    case GlanceModule::weather: {
        // The settings closure holds the model weakly, so keeping the closure does not keep the
        // model. Run after the model is gone, or with no command installed, it does nothing.
        const std::weak_ptr<IslandViewModel> weak = model;
        // The service lives as long as the model that owns it.
        return WeatherGlanceTile { std::shared_ptr<WeatherGlanceService>(model, model->weather.get()), isWide, [weak] {
                                      const auto m = weak.lock();
                                      if (m && m->islandCommands.openWeatherSettings) m->islandCommands.openWeatherSettings();
                                  } };
    }
    case GlanceModule::battery: return BatteryWidget { model, isWide };
    case GlanceModule::timer: return TimerWidget { model, isWide };
    case GlanceModule::volume: return VolumeWidget { model, isWide };
    case GlanceModule::nowPlaying: {
        // Read once here, so the entity identifier belongs to the state present when the widget
        // was built. A missing state or an empty title gives no identifier.
        const auto state = model->nowPlaying.get();
        return islandSiriEntity(NowPlayingWidget { model, isWide }, true, [state]() -> std::optional<std::string> {
            if (!state || state->title.empty()) return std::nullopt;
            return IslandNowPlayingEntity(*state).id;
        });
    }
    case GlanceModule::vitals: {
        // The aliasing constructor of shared_ptr: the pointer leads to the service but counts as
        // an owner of the model. A separate owner made from the raw pointer would delete the
        // service a second time.
        const std::shared_ptr<SystemStatsService> stats(model, model->systemStats.get());
        // The entity takes the service's values when the annotation asks for it, not before.
        return islandSiriEntity(ui::View(VitalsWidget { stats, isWide }).observe(*stats), true, [stats]() -> std::optional<std::string> {
            if (const auto vitals = IslandVitalsEntity::make(*stats)) return vitals->id;
            return std::nullopt;
        });
    }
    case GlanceModule::brightness: return BrightnessWidget { model, isWide };
    case GlanceModule::shortcuts: return ShortcutsWidget { model, isWide };
    case GlanceModule::homeKit: {
        // Unit and locale are read once and copied into the formatter, so the text and the figure
        // chosen below follow the same unit.
        const auto unit = model->weather->unit.get();
        const std::string locale = text::currentLocaleIdentifier();
        // One Fahrenheit degree is 5/9, about 0.556, of a Celsius degree; that figure is passed
        // when Fahrenheit is in use, and 0.5 otherwise.
        return ui::View(HomeKitWidget { std::shared_ptr<HomeGlanceService>(model, model->homeGlance.get()), span,
                                        [unit, locale](double c) { return WeatherGlanceService::formatTemperature(c, unit, locale); },
                                        WeatherGlanceService::usesFahrenheit(unit, locale) ? 5.0 / 9.0 : 0.5 })
            .observe(*model->homeGlance);
    }
    // This module has no widget here and yields an empty view.
    case GlanceModule::tvRemote: return ui::View();
    case GlanceModule::today: return ui::View(TodayWidget { model, span }).observe(*model->calendarGlance).observe(*model);
    case GlanceModule::nextMeeting: return ui::View(NextMeetingWidget { model, isWide }).observe(*model->calendarGlance);
    case GlanceModule::teams: return ui::View(TeamsWidget { model, isWide }).observe(*model->calendarGlance).observe(*model->teamsLocal);
    case GlanceModule::clipboard: {
        const std::shared_ptr<ClipboardHistoryService> clipboard(model, model->clipboard.get());
        // The clock is a direct member of the model, hence the address; ownership is still shared
        // with the model.
        const std::shared_ptr<IslandClock> clock(model, &model->clock);
        // A local copy, because using span in the closures would capture this, and they can
        // outlive the view struct.
        const int s = span;
        // Two nested observers: the outer one is for the history, the inner one for the clock. The
        // time is read inside the inner closure, so each evaluation of it passes the current
        // value.
        return Observing<ClipboardHistoryService>(clipboard, [clipboard, clock, s] {
            return ui::View(Observing<IslandClock>(clock, [clipboard, clock, s] { return ui::View(ClipboardWidget { clipboard, s, clock->now.get() }); }));
        });
    }
    case GlanceModule::reminders: {
        const std::shared_ptr<RemindersGlanceService> reminders(model, model->remindersGlance.get());
        const std::shared_ptr<IslandClock> clock(model, &model->clock);
        const int s = span;
        // Only the clock is observed at this level; the reminders service is just handed on to the
        // widget.
        return Observing<IslandClock>(clock, [reminders, clock, s] { return ui::View(RemindersWidget { reminders, s, clock->now.get() }); });
    }
    }
    // Reached only by a value that matches no case above.
    return ui::View();
}

ui::View GlanceWidgetView::body(const ui::Environment&) const {
    if (!model) return ui::View();
    // A design an ancestor chose (rounded, monospaced) stops here; widgets set their own.
    return widget().transformEnvironment([](ui::Environment& e) {
        // Changes a copy and writes it back, so the inherited font keeps its other properties,
        // such as its size.
        ui::Font font = e.get<ui::FontKey>();
        font.design = ui::FontDesign::standard;
        e.set<ui::FontKey>(font);
    });
}

}
