#pragma once
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Calendar.hpp"
#include "Foundation/Cancellable.hpp"
#include "Foundation/Date.hpp"
#include "Foundation/Published.hpp"
#include "Foundation/RunLoop.hpp"
#include "Tarnwick/EdgeDock/EdgeDockBatteryEntry.hpp"
#include "Tarnwick/EdgeDock/EdgeDockClipboardDetail.hpp"
#include "Tarnwick/EdgeDock/EdgeDockDetailRecords.hpp"
#include "Tarnwick/EdgeDock/EdgeDockHomeSelection.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidget.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetValue.hpp"
#include "Tarnwick/Glances/CalendarGlanceService.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

class IslandViewModel;
class DockDownloadsService;
class HomeGlanceService;
class SystemStatsService;
struct Clip;
struct DockDownload;
struct NowPlayingState;
struct TimerActivityState;
struct TopProcessSample;
struct EdgeDockThermostatDetail;
struct EdgeDockHomeCard;

// What a detail draws from the views above its level; the shell installs it. Unset: nothing is drawn.
struct EdgeDockDetailHooks {
    // The glance widget of a module at a span code, reading the island's view model.
    static inline std::function<ui::View(GlanceModule module, int span)> glanceWidget;
    // The weather data's attribution mark, light or dark.
    static inline std::function<ui::View(const WeatherGlanceService& weather, bool lightMark)> weatherAttribution;
};

// The thumbnails of one open downloads detail: a walk over the first six entries, one request at a time,
// skipping files still arriving and files already pictured. A new set of six ends the walk and starts another;
// stopping ends it. Pictures are kept until the detail closes.
class EdgeDockThumbnailWalk {
public:
    static constexpr std::size_t limit = 6;
    static constexpr double side = 56;
    static constexpr double scale = 2;

    std::map<std::filesystem::path, platform::Bitmap> images;
    std::function<void()> changed;

    // The paths of the first six entries: what a walk is keyed on.
    static std::vector<std::filesystem::path> key(const std::vector<DockDownload>& items);
    // Walks `items` unless a walk over the same six is under way.
    void restart(const std::vector<DockDownload>& items);
    void stop();
    bool isWalking() const { return m_walking; }

private:
    void next();

    std::vector<std::filesystem::path> m_key;
    std::vector<std::filesystem::path> m_pending;
    Cancellable m_request;
    bool m_walking { false };
    bool m_started { false };
};

// What an open detail keeps while it lives: the copied mark, the thumbnails and its controls' key focus.
class EdgeDockDetailSession : public ObservableObject {
public:
    EdgeDockDetailSession();
    EdgeDockCopiedMark copied;
    EdgeDockThumbnailWalk thumbnails;
    std::optional<std::string> focus;
    // Whether this detail set the activity flag on appearing.
    bool appeared { false };
};

// The texts, records and choices a detail is assembled from; each reads only what it is given.
namespace edgedockdetail {

// ---- Clipboard and downloads
// "now" under a minute (and for a date in the future), else whole minutes, hours up to 23, then days.
std::string clipAge(Date date, Date now);
// None for no clips, "1 clip", else the count and " clips".
std::optional<std::string> clipCountText(std::size_t count);
struct Icons {
    std::function<std::optional<platform::Bitmap>(const std::string& bundleID)> application;
    std::function<std::optional<platform::Bitmap>(const std::filesystem::path&)> file;
    // The application cache's icons.
    static Icons standard();
};
EdgeDockClipItem clipItem(const Clip& clip, Date now, const Icons& icons);
// The size, with " received" while arriving, else with the type's description when the workspace knows one;
// the age on the first entry only, once it has arrived.
EdgeDockDownloadItem downloadItem(const DockDownload& entry, bool isFirst, Date now,
                                  const std::map<std::filesystem::path, platform::Bitmap>& thumbnails, const Icons& icons);
enum class DownloadsState { consent, unavailable, empty, list };
DownloadsState downloadsState(const DockDownloadsService& service);

// ---- System activity
std::string rateText(double bytesPerSecond);
std::string peakCaption(const std::vector<double>& history);
std::vector<EdgeDockActivityMetric> activityMetrics(const SystemStatsService& stats, bool dark);
struct RunningApp {
    std::string name;
    std::optional<std::string> executable;
    std::optional<platform::Bitmap> icon;
};
EdgeDockProcessItem processItem(int index, const TopProcessSample& sample, const std::vector<RunningApp>& running);

// ---- Calendar
EdgeDockCalendarEvent calendarEvent(const CalendarGlanceService::GlanceEvent& event, Date now);
std::string tomorrowText(const CalendarGlanceService::GlanceEvent& event);
struct CalendarParts {
    std::optional<EdgeDockCalendarEvent> next;
    std::vector<EdgeDockCalendarEvent> later;
    std::optional<std::string> tomorrow;
    bool hadEventsToday { false };
    std::optional<Url> joinURL;
};
CalendarParts calendarParts(const std::vector<CalendarGlanceService::GlanceEvent>& today,
                            const std::optional<CalendarGlanceService::GlanceEvent>& tomorrow, Date now);

// ---- Weather
std::string temperatureText(double celsius, WeatherGlanceService::Unit unit);
// "H:21°  L:12°", each part only when known.
std::string rangeText(const WeatherGlanceService::Reading& reading, WeatherGlanceService::Unit unit);
// A two-digit hour in the 12-hour form where the clock has one ("12AM", "3PM"); other labels unchanged.
std::string hourLabel(const std::string& label, bool twelveHourClock);
std::vector<EdgeDockWeatherHour> weatherHours(const WeatherGlanceService::Reading& reading, WeatherGlanceService::Unit unit,
                                              Date now, bool twelveHourClock);
std::vector<EdgeDockWeatherDay> weatherDays(const WeatherGlanceService::Reading& reading, WeatherGlanceService::Unit unit, Date now,
                                            const Calendar& calendar);

// ---- Now playing: the elapsed time and duration at a timeline date; neither without a positive duration.
struct PlayingTimes {
    std::optional<double> elapsed;
    std::optional<double> duration;
};
PlayingTimes playingTimes(const NowPlayingState& state, Date date);

// ---- Timer
double timerFraction(const TimerActivityState& timer, Date now);

// ---- Home
// Ready: connected, with a snapshot, and Home access not restricted.
bool homeIsReady(const HomeGlanceService& home);
std::string homeTitle(const EdgeDockHomeTarget& target);
struct HomePickerOption {
    std::string title;
    EdgeDockHomeSelection tag;
    std::optional<std::string> section;  // "Devices" or "Scenes"
};
std::vector<HomePickerOption> homePickerOptions(const HomeGlanceService& home);
EdgeDockThermostatDetail thermostatDetail(const HomeAccessorySnapshot& accessory, HomeGlanceService& home,
                                          const WeatherGlanceService& weather);
EdgeDockHomeCard homeCard(const EdgeDockHomeTarget& target, HomeGlanceService& home, WeatherGlanceService::Unit unit);

}

// The card of an open widget: the detail of its kind assembled from the services, a context menu that leads on
// to the whole feature, and what showing and closing it start and end.
struct EdgeDockWidgetDetail {
    EdgeDockWidget widget { EdgeDockWidget::timer };
    IslandViewModel* model { nullptr };
    DockDownloadsService* downloads { nullptr };
    std::function<void(EarSlot)> openPanel;
    std::function<void()> openWeatherSettings;
    std::vector<EdgeDockBatteryEntry> batteries;
    std::function<void()> close;
    bool openedWithKeyboard { false };
    // Made with the detail and kept for as long as it is shown.
    ui::State<std::shared_ptr<EdgeDockDetailSession>> session { std::make_shared<EdgeDockDetailSession>() };

    static constexpr const char* homeApplicationPath = "/System/Applications/Home.app";

    static double contentWidth(EdgeDockWidget widget) { return widget == EdgeDockWidget::weather ? 304 : 292; }
    // The context menu's entries: onward to the panel, page or application of the kind; every one closes first.
    std::vector<ui::MenuEntry> onwardMenu() const;
    // "Show in dock": the Home item choice, with whether it can be used now.
    ui::MenuEntry homeChooser() const;
    void closeAndOpenPanel(EarSlot slot) const;
    void openHomeApp() const;
    void handleAppear() const;
    void handleDisappear() const;

    // The actions of the details.
    void copyClip(const EdgeDockClipItem& item) const;
    EdgeDockDragItem clipDragItem(const EdgeDockClipItem& item, const std::vector<Clip>& builtWith) const;
    void openDownload(const EdgeDockDownloadItem& item) const;
    void revealDownload(const EdgeDockDownloadItem& item) const;
    void connectCalendar() const;
    void startTimer(int minutes) const;
    void cancelTimer() const;
    void dismissRinging() const;
    void sendMediaCommand(const char* command, const char* script) const;

    // The timer header's trailing text while a countdown runs and is not ringing: "Paused" or "Ends at …".
    std::optional<std::string> timerHeaderText() const;
    // The computer's power line under its battery row.
    std::string computerPowerSubtitle() const;

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS

    // One kind's header and body, as the frame stacks them.
    ui::View detailContent(const ui::Environment& env) const;
    ui::View glanceWidget(GlanceModule module) const;
};

}
