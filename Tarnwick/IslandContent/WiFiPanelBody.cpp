/*
 * Shows the Wi-Fi panel: a power switch, one content area and an error line. The content area
 * holds the password prompt while one is pending, else what content picks from the service's
 * power, location and scan state. Choosing a network runs join: open networks are joined directly,
 * secured ones first as known networks, and the prompt opens only if that fails. The service and
 * its errors are shared through the model, while the pending prompt is the panel's own state.
 * Scanning is tied to appearing and disappearing through the panel's owner id.
 */
#include "Tarnwick/IslandContent/WiFiPanelBody.hpp"

#include <algorithm>

#include "Foundation/Text.hpp"
#include "Tarnwick/IslandContent/PanelControls.hpp"
#include "Tarnwick/IslandContent/WiFiPasswordPrompt.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/SystemServicesViews/WiFiMenuViews.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

using platform::LocationAuthorization;

// Takes the model and name by value, so both stay alive while the coroutine is suspended.
Task<> joinOpen(std::shared_ptr<IslandViewModel> model, std::string ssid) {
    auto joining = model->wifi->join(ssid, std::nullopt);
    co_await joining;
}

Task<> joinSecured(std::shared_ptr<IslandViewModel> model, WiFiNetwork network,
                   ui::Binding<std::optional<WiFiNetwork>> prompt) {
    auto joining = model->wifi->joinKnownNetwork(network.ssid);
    const bool joined = co_await joining;
    if (joined) co_return;
    prompt.set(network);
    // Clears the error of the attempt made without a password, so that the prompt does not go on
    // showing it.
    model->wifi->lastAssociationError.set(std::nullopt);
}

Task<> joinWithPasswordTask(std::shared_ptr<IslandViewModel> model, std::string ssid, std::string password,
                            ui::Binding<std::optional<WiFiNetwork>> prompt) {
    // The prompt stays open when the join leaves an error, so the user can try again. This relies
    // on joinWithPassword having cleared the earlier error first.
    auto joining = model->wifi->join(ssid, std::move(password));
    co_await joining;
    // Read in the turn the join returns in: another display's panel may clear the shared error later.
    if (!model->wifi->lastAssociationError.get()) prompt.set(std::nullopt);
}

}

WiFiService& WiFiPanelBody::wifi() const { return *model->wifi; }

WiFiPanelBody::Content WiFiPanelBody::content(const WiFiService& wifi) {
    // The order sets the priority: with the radio off nothing else counts, and missing location
    // access hides networks even if some were scanned.
    if (!wifi.isPoweredOn.get()) return Content::off;
    const auto auth = wifi.locationAuthorization.get();
    if (auth == LocationAuthorization::restricted || auth == LocationAuthorization::denied) return Content::locationDenied;
    if (auth == LocationAuthorization::notDetermined) return Content::locationUndetermined;
    if (!wifi.scannedNetworks.get().empty()) return Content::networks;
    // An empty list means no networks only once a scan has finished; until then the panel says it
    // is looking.
    return wifi.hasCompletedScan.get() ? Content::noNetworks : Content::looking;
}

std::vector<WiFiNetwork> WiFiPanelBody::sortedNetworks(std::vector<WiFiNetwork> networks, const std::optional<std::string>& current) {
    // Puts the current network first, then the stronger signal, then the name. With "Cafe" current
    // at -80, it still comes before "Home" at -40, and "Home" before "Office" at -70. When both or
    // neither are current, the comparison falls through to the signal.
    std::stable_sort(networks.begin(), networks.end(), [&](const WiFiNetwork& a, const WiFiNetwork& b) {
        if (current) {
            const bool ac = a.ssid == *current, bc = b.ssid == *current;
            if (ac != bc) return ac;
        }
        if (a.rssi != b.rssi) return a.rssi > b.rssi;
        return text::localizedStandardCompare(a.ssid, b.ssid) < 0;
    });
    return networks;
}

std::pair<std::vector<WiFiNetwork>, std::vector<WiFiNetwork>> WiFiPanelBody::groups(const WiFiService& wifi) {
    const auto current = wifi.ssid.get();
    const auto& known = wifi.knownNetworkSSIDs.get();
    std::pair<std::vector<WiFiNetwork>, std::vector<WiFiNetwork>> split;
    // Sorting before the split keeps both groups in that order. The current network goes into the
    // first group even when its name is not among the known ones.
    for (auto& n : sortedNetworks(wifi.scannedNetworks.get(), current))
        ((current && n.ssid == *current) || known.contains(n.ssid) ? split.first : split.second).push_back(std::move(n));
    return split;
}

std::optional<std::string> WiFiPanelBody::statusMessage() const {
    // An open prompt is handed the association error itself, so the status line stays empty.
    // Otherwise a failed join takes precedence over a failed scan.
    if (passwordPromptNetwork.get()) return std::nullopt;
    if (auto e = wifi().lastAssociationError.get()) return e;
    return wifi().lastScanError.get();
}

// The member versions forward to static ones that take the model and the prompt binding, so view
// callbacks can call those without capturing the panel.
void WiFiPanelBody::join(const WiFiNetwork& network) const { join(model, network, passwordPromptNetwork.binding()); }
void WiFiPanelBody::joinWithPassword(const std::string& password) const {
    joinWithPassword(model, password, passwordPromptNetwork.binding());
}
void WiFiPanelBody::cancelPrompt() const { cancelPrompt(model, passwordPromptNetwork.binding()); }

void WiFiPanelBody::join(const std::shared_ptr<IslandViewModel>& model, const WiFiNetwork& network, const PromptBinding& prompt) {
    // Picking the network already in use does nothing.
    if (network.ssid == model->wifi->ssid.get()) return;
    // The task's result is dropped here; a failed known join shows itself by opening the prompt.
    if (network.isSecure) (void)joinSecured(model, network, prompt);
    else (void)joinOpen(model, network.ssid);
}

void WiFiPanelBody::joinWithPassword(const std::shared_ptr<IslandViewModel>& model, const std::string& password,
                                     const PromptBinding& prompt) {
    // Without a pending prompt there is no network to join, so the password is dropped.
    const auto network = prompt.get();
    if (!network) return;
    // Must come before the join: the task closes the prompt only if no error is set afterwards, so
    // an old one could keep it open.
    model->wifi->lastAssociationError.set(std::nullopt);
    (void)joinWithPasswordTask(model, network->ssid, password, prompt);
}

void WiFiPanelBody::cancelPrompt(const std::shared_ptr<IslandViewModel>& model, const PromptBinding& prompt) {
    prompt.set(std::nullopt);
    // Left in place, the error would move to the panel's status line once the prompt is gone.
    model->wifi->lastAssociationError.set(std::nullopt);
}

ui::View WiFiPanelBody::locationMessage(const std::string& symbol, const std::string& title, const std::string& subtitle,
                                        std::function<void()> action, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool oneRow = model->tileGridLayout == IslandViewModel::TileGridLayout::oneRow;
    const ui::View image = ui::Image::system(symbol)
                               .font(ui::Font::system(scaled(oneRow ? 20 : 16, f), ui::Weight::semibold))
                               .foregroundStyle(ui::primary.opacity(0.55));
    const ui::View titleText = ui::Text(title)
                                   .font(ui::Font::system(scaled(oneRow ? 12.5 : 11, f), ui::Weight::medium))
                                   .foregroundStyle(ui::primary.opacity(0.75));
    const ui::View subtitleText = ui::Text(subtitle)
                                      .font(ui::Font::system(scaled(oneRow ? 10.5 : 9.5, f)))
                                      .foregroundStyle(ui::primary.opacity(0.45));
    const ui::View label = oneRow
        ? ui::View(ui::HStack(ui::VerticalAlignment::center, 12 * f,
                              { image, ui::VStack(ui::HorizontalAlignment::leading, 2 * f, { titleText, subtitleText }) }))
        : ui::View(ui::VStack(ui::HorizontalAlignment::center, 4 * f, { image, titleText, subtitleText }));
    // The label fills the area and its content shape is the full rectangle, so a click on the
    // blank part counts too.
    return ui::View(ui::Button(label.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity)).contentShape(ui::Rectangle()),
                               std::move(action)))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
}

ui::View WiFiPanelBody::networkContent(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The button callbacks below capture this raw pointer, so the service must outlive them.
    auto* service = &wifi();
    switch (content(*service)) {
    case Content::off: return PanelEmptyState { "wifi.slash", "Wi-Fi is off" };
    case Content::locationDenied:
        return locationMessage("location.slash", "Allow location access to view available networks",
                               "Allow location access for Tarnwick in your desktop's privacy settings",
                               [] { openSystemSettingsPane(locationPane); }, env);
    case Content::locationUndetermined:
        return locationMessage("location.fill", "tarnwick needs location access to scan networks",
                               "Click to allow location access",
                               [service] { service->requestLocationAccess(); }, env);
    case Content::networks: {
        auto [known, others] = groups(*service);
        return WiFiNetworkGroups { std::move(known), std::move(others), service->ssid.get(), service->connectingSSID.get(),
                                   showsOtherNetworks.binding(),
                                   [m = model, prompt = passwordPromptNetwork.binding()](const WiFiNetwork& n) { join(m, n, prompt); } };
    }
    case Content::noNetworks:
        return ui::VStack(ui::HorizontalAlignment::center, 6 * f,
                          { ui::Image::system("wifi.exclamationmark")
                                .font(ui::Font::system(scaled(16, f), ui::Weight::semibold))
                                .foregroundStyle(ui::primary.opacity(0.5)),
                            ui::Text("No networks found")
                                .font(ui::Font::system(scaled(11, f), ui::Weight::medium))
                                .foregroundStyle(ui::primary.opacity(0.7)),
                            PanelLinkButton { "Rescan", "arrow.clockwise", [service] { service->scanNetworks(); } } })
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
    case Content::looking:
        return ui::HStack(ui::VerticalAlignment::center, 6 * f,
                          { islandScaledControl(ui::View(ui::ProgressView {}).scaleEffect(0.55)).frame(ui::size(14 * f, 14 * f)),
                            ui::Text("Looking for networks…")
                                .font(ui::Font::system(scaled(11, f)))
                                .foregroundStyle(ui::primary.opacity(0.55)) })
            .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
    }
    return ui::View();
}

ui::View WiFiPanelBody::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    auto* service = &wifi();
    const auto prompt = passwordPromptNetwork.binding();
    ui::View inner;
    // The id follows the network, so a prompt for another network counts as a new view and does
    // not inherit the previous one's state.
    if (const auto network = passwordPromptNetwork.get())
        inner = ui::View(WiFiPasswordPrompt { *network, service->lastAssociationError.get(), [m = model, prompt] { cancelPrompt(m, prompt); },
                                              [m = model, prompt](const std::string& p) { joinWithPassword(m, p, prompt); } })
                    .id(network->id());
    else
        inner = networkContent(env);
    const ui::View listArea = ui::VStack(ui::HorizontalAlignment::leading, 8 * f, { inner });
    ui::View status;
    if (const auto message = statusMessage())
        status = ui::Text(*message)
                     .font(ui::Font::system(scaled(11, f)))
                     .foregroundStyle(PanelPalette::coral().opacity(0.9))
                     .lineLimit(3)
                     .fixedSize(false, true)
                     .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading);
    // The switch has no state of its own: it reads and writes the service.
    const auto power = ui::Binding<bool>([service] { return service->isPoweredOn.get(); }, [service](bool on) { service->setPower(on); });
    // The same id must reach beginScan and the erase below, or the owner would stay registered
    // after the panel is gone.
    const auto owner = scanOwnerID.get();
    // The weak pointer keeps the appear and disappear callbacks from extending the model's life;
    // if the model is gone they do nothing.
    const std::weak_ptr<IslandViewModel> weak = model;
    return ui::View(WiFiMenuLayout { "Wi-Fi", "Wi-Fi Settings…", power, true, [] { openSystemSettingsPane(settingsPane); }, onHeightChange,
                                     listArea, status })
        .onAppear([weak, owner] {
            auto m = weak.lock();
            if (!m) return;
            m->wifi->requestLocationAccess();
            m->wifi->beginScan(owner);
        })
        .onDisappear([weak, owner] {
            auto m = weak.lock();
            if (!m) return;
            auto& session = m->wifi->monitoring();
            // Only this panel's id is removed, so other owners stay registered. The timers are
            // updated afterwards so that they are judged by the reduced set.
            session.scanOwners.erase(owner);
            session.updateTimers();
        })
        .observe(*service);
}

}
