#include "Tarnwick/LockScreen/LockScreenWidgetsView.hpp"

#include "Foundation/RunLoop.hpp"
#include "Foundation/Task.hpp"
#include "Foundation/Uuid.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Glances/WeatherGlanceWidget.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Island/IslandSurfaceBlend.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/LockScreen/FaceUnlockService.hpp"
#include "Tarnwick/LockScreen/LockScreenBatteryContent.hpp"
#include "Tarnwick/LockScreen/LockScreenMusicContent.hpp"
#include "Tarnwick/LockScreen/LockScreenWidgetService.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "UI/ViewTask.hpp"

namespace tarnwick {

namespace {

using AccessoryList = std::vector<LockScreenAccessory>;
using AccessorySource = std::function<std::vector<AccessoryConnectionService::LiveAccessory>()>;

// Every 30 s while the row is visible; nothing at all while it is not.
Task<> tickLockScreenAccessories(bool visible, std::function<void()> refresh) {
    if (!visible) co_return;
    for (;;) {
        const bool slept = co_await sleep(LockScreenWidgetsView::accessoryRefreshInterval);
        if (!slept || currentTaskIsCancelled()) co_return;
        refresh();
    }
}

}

LockScreenAccessory LockScreenAccessory::from(const AccessoryConnectionService::LiveAccessory& live) {
    const auto& d = live.device;
    std::string id = !d.address.empty() ? d.address : !d.name.empty() ? d.name : Uuid::random().uuidString();
    return { std::move(id), live.identity.name, live.identity.heroSymbol, live.identity.caseSymbol, live.battery };
}

std::optional<NowPlayingState> LockScreenWidgetsView::currentTrack(const std::optional<NowPlayingState>& nowPlaying) {
    if (!nowPlaying || nowPlaying->title.empty()) return std::nullopt;
    return nowPlaying;
}

std::vector<PhoneBatteryReading> LockScreenWidgetsView::freshDeviceBatteries(const std::vector<PhoneBatteryReading>& readings, Date now) {
    std::vector<PhoneBatteryReading> fresh;
    for (const auto& r : readings) {
        const double limit = r.source.kind == PhoneBatteryReading::Source::Kind::companion ? 3600 : 900;
        if (now.timeIntervalSince(r.receivedAt) < limit) fresh.push_back(r);
    }
    return fresh;
}

bool LockScreenWidgetsView::showsBatteryCard(bool showsBattery, const BatterySnapshot& battery, const AccessoryList& accessories,
                                             const std::vector<PhoneBatteryReading>& fresh) {
    return showsBattery && (battery.isPresent || !accessories.empty() || !fresh.empty());
}

std::optional<AccessoryList> LockScreenWidgetsView::refreshedAccessories(const AccessoryList& current, bool showsBattery,
                                                                         const AccessorySource& source) {
    if (!showsBattery) {
        if (current.empty()) return std::nullopt;
        return AccessoryList {};
    }
    AccessoryList next;
    for (const auto& live : source ? source() : AccessoryConnectionService::batteryAccessories()) next.push_back(LockScreenAccessory::from(live));
    if (next == current) return std::nullopt;
    return next;
}

void LockScreenWidgetsView::refreshAccessories() const {
    const bool shows = service && service->showsBattery.get();
    if (auto next = refreshedAccessories(accessories.get(), shows, accessorySource)) accessories.set(std::move(*next));
}

Size LockScreenWidgetsView::reportedSize(const std::vector<double>& cardWidths) {
    double width = 2 * rowPadding;
    for (std::size_t i = 0; i < cardWidths.size(); ++i) width += cardWidths[i] + (i ? cardSpacing : 0);
    return { width, cardHeight + 2 * rowPadding };
}

ui::View LockScreenWidgetsView::body(const ui::Environment&) const {
    if (!model) return ui::EmptyView();
    const Date now = model->clock.now.get();
    const bool showsFace = service && service->showsFaceUnlockStatus.get();
    const bool showsBattery = service && service->showsBattery.get();
    ui::Views cards;
    if (showsFace && faceUnlock) {
        if (auto status = faceUnlock->lockScreenStatus(spaceReady ? spaceReady() : faceUnlock->spacebarIsArmed()))
            cards.push_back(ui::View(LockScreenWidgetCard { cardCornerRadius, LockScreenFaceUnlockContent { *status, isVisible } })
                                .frame(ui::size(faceUnlockWidth, cardHeight))
                                .id(std::string("faceUnlock")));
    }
    if (auto track = currentTrack(model->nowPlaying.get()))
        cards.push_back(ui::View(LockScreenWidgetCard { cardCornerRadius, LockScreenMusicContent { *track, model, isVisible } })
                            .frame(ui::size(musicWidth, cardHeight))
                            .id(std::string("music")));
    cards.push_back(ui::View(LockScreenWidgetCard {
                                 cardCornerRadius,
                                 WeatherWidget { std::shared_ptr<WeatherGlanceService>(model, model->weather.get()), true, true, {} } })
                        .frame(ui::size(weatherWidth, cardHeight))
                        .id(std::string("weather")));
    const auto fresh = freshDeviceBatteries(model->deviceBatteryReadings(), now);
    if (showsBatteryCard(showsBattery, model->battery.get(), accessories.get(), fresh))
        cards.push_back(ui::View(LockScreenWidgetCard { cardCornerRadius, LockScreenBatteryContent { model->battery.get(), fresh, accessories.get() } })
                            .frame(ui::size(batteryWidth, cardHeight))
                            .id(std::string("battery")));

    const IslandSurfaceSettings dark = model->surfacePreferences.get().settingsForMode(true);
    const auto* workspace = platform::workspace();
    const bool reduceTransparency = workspace && workspace->accessibilityDisplayShouldReduceTransparency();
    ui::View row = ui::HStack(ui::VerticalAlignment::center, cardSpacing, std::move(cards))
                       .colorScheme(ui::ColorScheme::dark)
                       .environment<ui::ControlActiveStateKey>(ui::ControlActiveState::active)
                       .environment<IslandSurfaceSettingsKey>(dark)
                       .environment<GlassEffectEnabledEnvironmentKey>(dark.glassEffectEnabled)
                       .environment<LockScreenReduceTransparencyKey>(reduceTransparency);
    row = islandSiriContextScope(row, false);

    const auto refresh = [self = *this] { self.refreshAccessories(); };
    const auto report = onSizeChange;
    ui::View view = row.allowsHitTesting(false)
                        .padding(rowPadding)
                        .fixedSize()
                        .anchorPreference<LockScreenRowSizeKey>(ui::AnchorSource::bounds,
                                                                [](const ui::Anchor& a) { return std::optional<Size>(a.global.size); })
                        .onPreferenceChange<LockScreenRowSizeKey>([report](const std::optional<Size>& size) {
                            if (size && report) report(*size);
                        })
                        .onAppear(refresh)
                        .onChange(isVisible, [refresh](const bool&, const bool& visible) {
                            if (visible) refresh();
                        })
                        .task(isVisible, [refresh](bool visible) { return tickLockScreenAccessories(visible, refresh); })
                        .observe(*model)
                        .observe(model->clock);
    if (service) view = view.observe(*service);
    if (faceUnlock) view = view.observe(*faceUnlock);
    return view;
}

ui::View LockScreenWidgetsLayer::body(const ui::Environment&) const {
    if (!isVisible) return ui::Color::clear.frame(ui::size(1, 1));
    return LockScreenWidgetsView { model, true, onSizeChange, service ? service : &LockScreenWidgetService::shared(),
                                   faceUnlock ? faceUnlock : &FaceUnlockService::shared() };
}

ui::View LockScreenWidgetCard::body(const ui::Environment& env) const {
    if (usesGlass(env.get<GlassEffectEnabledEnvironmentKey>(), env.get<LockScreenReduceTransparencyKey>())) {
        const ui::View hosted = content.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
                                    .colorScheme(ui::ColorScheme::dark)
                                    .environment<ui::ControlActiveStateKey>(ui::ControlActiveState::active)
                                    .allowsHitTesting(false);
        const ui::Shape outline = ui::RoundedRectangle(cornerRadius, ui::CornerStyle::continuous);
        // The dimming layer under the clear glass keeps white text readable over any wallpaper.
        return islandSiriContextScope(hosted, false)
            .background(ui::ZStack({ outline.fill(ui::ShapeStyle(ui::Color::black.opacity(0.3))),
                                     NativeSteadyGlass { cornerRadius, ui::GlassStyle::clear, std::nullopt, false, 1 } }));
    }
    return content.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity))
        .background(ui::RoundedRectangle(cornerRadius, ui::CornerStyle::continuous).fill(ui::ShapeStyle(flatFill())));
}

}
