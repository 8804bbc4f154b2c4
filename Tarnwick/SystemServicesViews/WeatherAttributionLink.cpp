/*
 * Builds a tappable credit for the weather data and opens the credited service's legal page in the
 * workspace. Each body pass reads the current attribution and copies its strings into the closures
 * for the image phases and the tap, so those closures can run later without the view. The result
 * is empty until there is an attribution, and both outcomes observe the same reading changes.
 */
#include "Tarnwick/SystemServicesViews/WeatherAttributionLink.hpp"

#include "Foundation/Url.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/AsyncImage.hpp"

namespace tarnwick {

bool WeatherAttributionLink::openLegalPage(const std::string& url) {
    const auto parsed = Url::parse(url);
    // An address with no scheme, or with one other than http or https, such as file:, is refused
    // before it reaches the workspace.
    if (!parsed || !parsed->scheme() || (*parsed->scheme() != "https" && *parsed->scheme() != "http")) return false;
    if (!platform::Services::isInstalled() || !platform::Services::current().workspace) return false;
    return platform::Services::current().workspace->open(parsed->absoluteString());
}

ui::View WeatherAttributionLink::body(const ui::Environment& env) const {
    const auto& credit = weather.attribution.get();
    // The empty view observes too; otherwise nothing in it would bring a new body once an
    // attribution arrives.
    if (!credit) return ui::View(ui::EmptyView()).observe(weather.readingChanges);
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto scaled = [f](double v) { return f == 1 ? v : v * f; };
    const std::string name = credit->serviceName;
    const double nameSize = 0.8 * markHeight * f;
    const auto nameText = [name, nameSize] {
        return ui::View(ui::Text(name))
            .font(ui::Font::system(nameSize, ui::Weight::medium))
            .lineLimit(1)
            .minimumScaleFactor(0.8);
    };
    const std::optional<std::string> markURL = usesLightMark ? credit->combinedMarkLightURL : credit->combinedMarkDarkURL;
    ui::View mark = markURL ? ui::View(ui::AsyncImage { *markURL, 1, [nameText](const ui::AsyncImagePhase& phase) {
                                  if (phase.kind == ui::AsyncImagePhase::Kind::success)
                                      return ui::View(ui::Image(phase.image).templateRendering().resizable()).scaledToFit();
                                  return nameText();
                              } })
                            : nameText();
    ui::Views row;
    // The frame has the same size for name and mark, 69.6 by 12 points at the default height and
    // factor 1, so the row doesn't shift when the image replaces the text.
    row.push_back(mark.frame(ui::width(scaled(markAspect * markHeight)).height(scaled(markHeight))));
    if (showsDataSources) row.push_back(ui::View(ui::Text(dataSourcesText)).font(ui::Font::system(11 * f)));
    const std::string legalPage = credit->legalPageURL;
    // The mark is drawn as a template, so this tint colours it as well as the text.
    const ui::ShapeStyle tint = usesLightMark ? ui::ShapeStyle(ui::Color(1, 1, 1)) : ui::ShapeStyle(ui::primary);
    return ui::View(ui::HStack(ui::VerticalAlignment::center, 8 * f, std::move(row)))
        .foregroundStyle(tint)
        .contentShape(ui::Rectangle())
        .onTapGesture([legalPage] { (void)openLegalPage(legalPage); })
        .accessibilityLabel(helpText)
        .observe(weather.readingChanges);
}

}
