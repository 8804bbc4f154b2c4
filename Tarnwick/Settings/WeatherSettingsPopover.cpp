/*
 * Builds a settings card for weather from one service's state, plus a typed city that is not yet
 * stored. Free helper functions and static members turn that state and the draft into texts,
 * symbols, button titles and flags, and the view then lays them out, so the wording rules can be
 * called without a view. Nearly every rule first asks whether the draft differs from the stored
 * city, because a waiting change outranks refresh and error states. Edits flow back through
 * bindings to the service or through applyCity, and the view observes the service.
 */
#include "Tarnwick/Settings/WeatherSettingsPopover.hpp"

#include "Platform/Permissions.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Settings/SettingsControls.hpp"
#include "Tarnwick/Settings/SettingsSegmentedControl.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"
#include "Tarnwick/SystemServicesViews/WeatherAttributionLink.hpp"

namespace tarnwick {

namespace {
using WeatherUnit = WeatherGlanceService::Unit;
using WeatherLocationMode = WeatherGlanceService::LocationMode;

// The status text and the access row both ask this, so in automatic mode exactly one of the two
// appears: the status when it is true, the row when it is false.
bool weatherLocationAllowed(platform::LocationAuthorization a) {
    return a == platform::LocationAuthorization::authorizedAlways || a == platform::LocationAuthorization::authorizedWhenInUse;
}

// The city the manual texts name.
std::string weatherStatusCity(const WeatherGlanceService& w) {
    // With no stored city the text still reads as a sentence, for example "Updating this city…".
    const std::string& city = w.manualCity.get();
    return city.empty() ? "this city" : city;
}

// The reading's own city wins and the fallback fills in when it has none, so an automatic reading
// without a city starts "Current location · ". The temperature is handed over in Celsius together
// with the chosen unit, and formatTemperature makes the text from both.
std::string weatherReadingLine(const WeatherGlanceService& w, const WeatherGlanceService::Reading& r, const std::string& fallbackCity) {
    return r.city.value_or(fallbackCity) + " \u00B7 " + r.conditionName() + " \u00B7 "
         + WeatherGlanceService::formatTemperature(r.temperatureC, w.unit.get());
}

// compare clamps the length to what the string holds, so a string shorter than the prefix gives
// false and does not throw.
bool startsWith(const std::string& s, std::string_view prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

// What one status line shows. The defaults for symbol size and minimum scale serve the manual
// line; the automatic line sets its own. The symbol is ignored while showsProgress is true.
struct WeatherStatusLook {
    std::string text;
    std::string symbol;
    bool showsProgress { false };
    bool attention { false };
    std::string tooltip;
    double symbolSize { 9 };
    double minimumScale { 0.78 };
    EdgeInsets padding;
};

// The spinner is sized by a scale effect, while the symbol takes the factor through its font. The
// icon is hidden from accessibility, so the state has to be understandable from the text alone,
// which becomes the spoken label.
ui::View weatherStatusLine(const WeatherStatusLook& look, const ui::Environment& env, double f) {
    ui::View icon = look.showsProgress ? ui::View(ui::ProgressView { .circular = true })
                                             .environment<ui::ControlSizeKey>(ui::ControlSize::small)
                                             .scaleEffect(f)
                                       : ui::View(ui::Image::system(look.symbol)).font(settingsFont(look.symbolSize, ui::Weight::semibold, f));
    const ui::ShapeStyle colour = look.attention ? ui::ShapeStyle(settingsAttentionColor().in(env)) : ui::ShapeStyle(ui::primary.opacity(0.82));
    return ui::HStack(ui::VerticalAlignment::center, scaled(5, f),
                      { icon.accessibilityHidden(),
                        ui::Text(look.text).lineLimit(1).minimumScaleFactor(look.minimumScale) })
        .font(settingsFont(10, ui::Weight::regular, f))
        .foregroundStyle(colour)
        .frame(ui::maxWidth(ui::infinity), ui::Alignment::center)
        .padding(look.padding)
        .help(look.tooltip)
        .accessibilityElement()
        .accessibilityLabel("Weather status: " + look.text);
}
}

// Narrows the view from each end and copies once at the end. "  New York " becomes "New York" with
// its inner space kept, and a text of blanks alone becomes empty. Just the six ASCII blanks count,
// so a no-break space stays.
std::string WeatherSettingsPopover::trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The comparison is exact after trimming. With "Paris" stored, " Paris " is not pending but
// "paris" is, and an empty draft is not pending either.
bool WeatherSettingsPopover::hasPendingCityChange(const std::string& draft, const std::string& manualCity) {
    const std::string t = trimmed(draft);
    return !t.empty() && t != manualCity;
}

// The tests run in order of precedence, with a pending city hiding an old error because that error
// belongs to the stored city. Refreshing has no symbol here, since body shows a spinner in that
// case.
std::string WeatherSettingsPopover::manualStatusSymbol(const WeatherGlanceService& w, const std::string& draft) {
    if (hasPendingCityChange(draft, w.manualCity.get())) return "arrow.right.circle.fill";
    if (w.lastError.get()) return "exclamationmark.triangle.fill";
    if (!w.reading.get()) return "location.fill";
    return "checkmark.circle.fill";
}

// Same precedence as the symbol, with refreshing placed after pending. With "Paris" stored and
// refreshing, typing "Rome" gives "Apply to use Rome"; restoring "Paris" brings back "Updating
// Paris…".
std::string WeatherSettingsPopover::manualStatusText(const WeatherGlanceService& w, const std::string& draft) {
    if (hasPendingCityChange(draft, w.manualCity.get())) return "Apply to use " + trimmed(draft);
    const std::string city = weatherStatusCity(w);
    if (w.isRefreshing.get()) return "Updating " + city + "\u2026";
    const auto& error = w.lastError.get();
    if (!error) {
        if (!w.reading.get()) return "Apply a city to update weather";
        return weatherReadingLine(w, *w.reading.get(), city);
    }
    // These errors already tell the user what is wrong and pass through whole. The match is on
    // exact wording, so an error phrased differently falls to the general line below; keep these
    // prefixes in step with the service's texts.
    if (startsWith(*error, "Couldn't find") || startsWith(*error, "Secure connection blocked") || *error == WeatherGlanceService::enterCityText)
        return *error;
    return "Couldn\u2019t update " + city + ". Try again.";
}

// Unlike the manual text, an error is shown word for word and a running refresh is not mentioned.
// An empty result makes body leave the line out.
std::optional<std::string> WeatherSettingsPopover::automaticStatusText(const WeatherGlanceService& w) {
    if (w.locationMode.get() != WeatherLocationMode::automatic || !weatherLocationAllowed(w.authorization.get())) return std::nullopt;
    if (const auto& error = w.lastError.get()) return *error;
    if (!w.reading.get()) return "Using your current location";
    return weatherReadingLine(w, *w.reading.get(), "Current location");
}

// Pending is tested first, so after a failed "Paris" a typed "Rome" offers "Apply" and not
// "Retry".
std::string WeatherSettingsPopover::cityButtonTitle(const WeatherGlanceService& w, const std::string& draft) {
    if (hasPendingCityChange(draft, w.manualCity.get())) return "Apply";
    return w.lastError.get() ? "Retry" : "Refresh";
}

// A running refresh blocks asking again for the same city, yet a different city can still be
// applied meanwhile.
bool WeatherSettingsPopover::cityButtonDisabled(const WeatherGlanceService& w, const std::string& draft) {
    if (trimmed(draft).empty()) return true;
    return w.isRefreshing.get() && !hasPendingCityChange(draft, w.manualCity.get());
}

// Serves all three button titles as well as the field's submit, so an unchanged city is passed to
// the service again on refresh or retry. A null service leaves the draft and focus untouched.
void WeatherSettingsPopover::applyCity(const ui::Binding<std::string>& draft, const ui::Binding<bool>& focused, WeatherGlanceService* weather) {
    const std::string t = trimmed(draft.get());
    if (t.empty() || !weather) return;
    draft.set(t);
    // Focus is dropped before the city is set because body's change handler copies a new stored
    // city into the draft just while the field is unfocused.
    focused.set(false);
    weather->setManualCity(t);
}

void WeatherSettingsPopover::applyCity() const { applyCity(cityDraft.binding(), cityFieldIsFocused.binding(), weather); }

// The handlers made here hold the raw service pointer, so the service must outlive the view. Sizes
// are multiplied by the layout factor f.
ui::View WeatherSettingsPopover::body(const ui::Environment& env) const {
    if (!weather) return ui::EmptyView();
    const IslandLayoutScale scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    WeatherGlanceService* w = weather;
    // This copy serves the texts of the current pass; the handlers read through the binding
    // instead and so get the draft as it is when they run.
    const std::string draft = cityDraft.get();
    const auto draftBinding = cityDraft.binding();
    const auto focusBinding = cityFieldIsFocused.binding();
    const auto apply = [draftBinding, focusBinding, w] { applyCity(draftBinding, focusBinding, w); };
    const EdgeInsets rowPadding { scaled(5, f), scaled(7, f), scaled(5, f), scaled(7, f) };
    const auto hairline = [f](double vertical) { return settingsInsetHairline().padding(ui::Edge::vertical, scaled(vertical, f)); };

    ui::Views children;
    children.push_back(ui::View(SettingsCardRow {
                                    .title = "Location",
                                    .info = std::string(locationInfo),
                                    .trailing = SettingsSegmentedControl<WeatherLocationMode>(
                                        { WeatherLocationMode::automatic, WeatherLocationMode::manual },
                                        [](const WeatherLocationMode& m) { return m == WeatherLocationMode::automatic ? "Auto" : "Custom"; },
                                        ui::Binding<WeatherLocationMode>::to(w->locationMode), "Weather location",
                                        SettingsSegmentedControlCore::Density::compact, SettingsSegmentedControlCore::Emphasis::strong),
                                })
                           .padding(rowPadding));
    children.push_back(hairline(3));

    // Stays empty in automatic mode with location allowed. The hairline after it is then skipped
    // too, which avoids two in a row.
    std::optional<ui::View> block;
    if (w->locationMode.get() == WeatherLocationMode::manual) {
        const ui::View field =
            ui::View(ui::TextField { .prompt = "City name",
                                     .text = draftBinding,
                                     .onSubmit = apply,
                                     .focus = ui::FocusBinding { [focusBinding] { return focusBinding.get(); },
                                                                 [focusBinding](bool on) { focusBinding.set(on); } },
                                     .label = "City name" })
                .font(settingsFont(12.5, ui::Weight::regular, f))
                .padding(ui::Edge::horizontal, scaled(9, f))
                .frame(ui::width(scaled(142, f)).height(scaled(27, f)))
                .background(ui::RoundedRectangle(scaled(6, f), ui::CornerStyle::continuous).fill(ui::primary.opacity(0.045)))
                .overlay(ui::RoundedRectangle(scaled(6, f), ui::CornerStyle::continuous)
                             .stroke(settingsFieldOutline().in(env), settingsHairline(scale))
                             .allowsHitTesting(false));
        const ui::View button = settingsTextButton(cityButtonTitle(*w, draft), apply).disabled(cityButtonDisabled(*w, draft));
        // A pending change turns off both the spinner and the attention colour, matching the text
        // and symbol, which then speak of the new city.
        const bool pending = hasPendingCityChange(draft, w->manualCity.get());
        // The tooltip carries the full error even where the visible line has replaced it with the
        // general message.
        const WeatherStatusLook look { .text = manualStatusText(*w, draft),
                                       .symbol = manualStatusSymbol(*w, draft),
                                       .showsProgress = w->isRefreshing.get() && !pending,
                                       .attention = w->lastError.get() && !pending,
                                       .tooltip = w->lastError.get().value_or(manualStatusText(*w, draft)),
                                       .padding = EdgeInsets { scaled(1, f), scaled(7, f), scaled(5, f), scaled(7, f) } };
        block = ui::VStack(ui::HorizontalAlignment::leading, 0,
                           { ui::View(SettingsCardRow { .title = "City",
                                                        .trailing = ui::HStack(ui::VerticalAlignment::center, scaled(6, f), { field, button }) })
                                 .padding(rowPadding),
                             weatherStatusLine(look, env, f) });
    } else if (!weatherLocationAllowed(w->authorization.get())) {
        // Access is requested just while the user has not decided; every other status that is not
        // allowed leads to the system settings instead.
        const bool undetermined = w->authorization.get() == platform::LocationAuthorization::notDetermined;
        std::function<void()> action;
        if (undetermined) {
            action = [w] { w->requestLocationAccess(); };
        } else {
            action = [] {
                // Checked on each click, not when the view is built; without the permissions
                // service the click does nothing.
                if (!platform::Services::isInstalled() || !platform::Services::current().permissions) return;
                platform::Services::current().permissions->openSettingsPane(std::string(platform::privacySettingsURLPrefix) + locationSettingsAnchor);
            };
        }
        block = ui::VStack(ui::HorizontalAlignment::leading, scaled(2, f),
                           { ui::View(SettingsCardRow { .title = "Location access",
                                                        .trailing = settingsTextButton(undetermined ? "Allow" : "Open Settings", action) })
                                 .padding(rowPadding),
                             settingsNoteText(undetermined ? allowNote : deniedNote)
                                 .padding(EdgeInsets { 0, scaled(7, f), scaled(5, f), scaled(7, f) }) });
    }
    if (block) {
        children.push_back(*block);
        children.push_back(hairline(3));
    }

    children.push_back(ui::View(SettingsCardRow {
                                    .title = "Temperature",
                                    .trailing = SettingsSegmentedControl<WeatherUnit>(
                                        { WeatherUnit::automatic, WeatherUnit::celsius, WeatherUnit::fahrenheit },
                                        [](const WeatherUnit& u) {
                                            return u == WeatherUnit::automatic ? "Auto" : u == WeatherUnit::celsius ? "\u00B0C" : "\u00B0F";
                                        },
                                        ui::Binding<WeatherUnit>::to(w->unit), "Temperature unit",
                                        SettingsSegmentedControlCore::Density::compact, SettingsSegmentedControlCore::Emphasis::strong),
                                })
                           .padding(rowPadding));
    if (const auto status = automaticStatusText(*w)) {
        // The status text also puts an error before a reading, so text, symbol and colour agree.
        const bool failed = w->lastError.get().has_value();
        children.push_back(weatherStatusLine({ .text = *status,
                                               .symbol = failed ? "exclamationmark.triangle.fill" : "location.fill",
                                               .attention = failed,
                                               .tooltip = *status,
                                               .symbolSize = 9.5,
                                               .minimumScale = 0.82,
                                               .padding = EdgeInsets { scaled(5, f), scaled(7, f), scaled(4, f), scaled(7, f) } },
                                             env, f));
    }
    if (w->attribution.get()) {
        children.push_back(hairline(7));
        children.push_back(ui::View(WeatherAttributionLink { .weather = *w,
                                                             .markHeight = 14,
                                                             .usesLightMark = env.get<ui::ColorSchemeKey>() == ui::ColorScheme::dark,
                                                             .showsDataSources = true })
                               .frame(ui::maxWidth(ui::infinity), ui::Alignment::center)
                               .padding(ui::Edge::bottom, scaled(3, f)));
    }

    return ui::VStack(ui::HorizontalAlignment::leading, 0, std::move(children))
        .padding(scaled(8, f))
        .frame(ui::width(scaled(386, f)))
        .onAppear([draftBinding, focusBinding, w] {
            // Each appearance starts from the stored city, discarding a draft that was typed but
            // not applied.
            draftBinding.set(w->manualCity.get());
            focusBinding.set(false);
        })
        .onChange(w->manualCity.get(), [draftBinding, focusBinding](const std::string&, const std::string& now) {
            // A city stored from elsewhere must not overwrite what the user is typing. While "Ro"
            // is being typed, a change to "Oslo" leaves the field alone, and "Ro" then counts as
            // pending against "Oslo".
            if (!focusBinding.get()) draftBinding.set(now);
        })
        .observe(*w);
}

}
