/*
 * Declares the one value through which the Home widget draws itself: a HomeKitWidget, the scale,
 * the colour scheme and the glass switch. The small inline methods turn those four into sizes,
 * fonts, inks and hover tests, and the declared view methods take snapshots plus widths or
 * heights. Drawing methods are const, so a change has to go through what the widget holds, its
 * service or its hover and picker state, and not through this struct.
 */
#pragma once
// The Home widget's drawing, shared by its source files: one value per redraw with the environment's scale,
// scheme and glass switch.
#include <optional>
#include <string>
#include <vector>

#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Home/HomeKitWidget.hpp"
#include "Tarnwick/Home/HomeWidgetLayout.hpp"

namespace tarnwick {

struct HomeWidgetDraw {
    // A copy of the widget, whose shared pointer still leads to the same service.
    HomeKitWidget widget;
    IslandLayoutScale pt;
    ui::ColorScheme scheme { ui::ColorScheme::dark };
    bool glass { true };

    bool dark() const { return scheme == ui::ColorScheme::dark; }
    // The functions of homewidget take no scale: their paddings of 28 and gaps of 8 are fixed
    // numbers, so a caller must keep track of which sizes have passed through here.
    double s(double v) const { return glanceScaled(v, pt); }
    ui::Font font(double size, ui::Weight weight) const { return glanceFont(size, weight, pt); }
    ui::Color primaryInk() const { return homewidget::colors::primaryInk(dark()); }
    ui::Color secondaryInk() const { return homewidget::colors::secondaryInk(dark()); }
    ui::Color tertiaryInk() const { return homewidget::colors::tertiaryInk(dark()); }
    // With nothing hovered the optional is empty and equals no id, not even an empty one.
    bool isHovered(const std::string& id) const { return widget.hoveredID.get() == id; }
    // homewidget::accessoryStyle needs a dark flag, the glass switch, the span and a temperature
    // formatter; dark(), glass and the widget supply all four.
    homewidget::AccessoryStyle style(const HomeAccessorySnapshot& accessory) const;
    // Dereferences the service without a test, so `home` must be set before this is called.
    std::vector<HomeAccessorySnapshot> widgetAccessories() const { return widget.home->widgetAccessories(); }

    // Cards and the spans 1, 2 and 3.
    ui::View stateCard(const homewidget::StateCard& card) const;
    ui::View stateMessage(const std::string& title, const std::string& detail, const std::optional<std::string>& action) const;
    ui::View compactGrid(const std::vector<HomeAccessorySnapshot>& accessories) const;
    // Within these methods the plain name finds this member, so the geometry function has to be
    // called as homewidget::accessoryRow; the same holds for wideLayout.
    ui::View accessoryRow(const std::vector<HomeAccessorySnapshot>& accessories, double width, double height) const;
    // The row must be computed for the same number of accessories, since its contentWidth and
    // scrolls depend on the count.
    ui::View tileRow(const std::vector<HomeAccessorySnapshot>& accessories, const homewidget::AccessoryRow& row) const;
    ui::View wideLayout(double width, double height) const;
    ui::View featuredColumn() const;
    ui::View homeSummaryColumn() const;
    ui::View sceneColumn(const std::vector<HomeSceneSnapshot>& scenes, double height) const;

    // Chips and tiles.
    ui::View accessoryChip(const HomeAccessorySnapshot& accessory) const;
    ui::View accessoryTile(const HomeAccessorySnapshot& accessory) const;
    ui::View accessoryTile(const HomeAccessorySnapshot& accessory, double width, double height) const;
    std::optional<double> brightnessFraction(const HomeAccessorySnapshot& accessory) const;
    ui::View brightnessFill(double fraction, const homewidget::AccessoryStyle& style) const;

    // The thermostat's controls.
    std::vector<ui::MenuEntry> thermostatControls(const HomeAccessorySnapshot& accessory) const;
    ui::View tileSteppers(const HomeAccessorySnapshot& accessory) const;
    ui::View stepGlyph(const std::string& symbol, double size) const;
    ui::Views thermostatPanel(const HomeAccessorySnapshot& accessory, const homewidget::AccessoryStyle& style,
                              std::optional<double> target) const;
    ui::Color modeLineColor(const HomeAccessorySnapshot& accessory, const homewidget::AccessoryStyle& style) const;
    ui::View climateModeLine(const HomeAccessorySnapshot& accessory, ui::Color color) const;
    ui::View setPointControl(const HomeAccessorySnapshot& accessory, std::optional<double> target) const;
    ui::View climateModePicker(const HomeAccessorySnapshot& accessory) const;
    ui::View climateCard(const HomeAccessorySnapshot& accessory) const;

    // Scenes and the dashboard.
    ui::View sceneButton(const HomeSceneSnapshot& scene, double height) const;
    ui::View sceneChip(const HomeSceneSnapshot& scene, double width) const;
    // homewidget::sceneStripWidths yields at most five widths, so a sixth scene has none to use.
    ui::View sceneStrip(const std::vector<HomeSceneSnapshot>& scenes, double innerWidth) const;
    ui::View dashboard(double width, double height) const;
    ui::View dashboardFeaturedColumn(double height) const;
    ui::View dashboardGrid(const std::vector<HomeAccessorySnapshot>& accessories, double width, double height) const;
    ui::View lockTile(const HomeAccessorySnapshot& accessory) const;
    ui::View summaryChip() const;
};

// "no response" → "No Response": the tooltips' state words.
std::string homeCapitalizedWords(const std::string& text);
std::string homeLowercased(const std::string& text);

}
