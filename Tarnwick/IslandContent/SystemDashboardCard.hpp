#pragma once
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Foundation/Geometry.hpp"
#include "Tarnwick/SystemServices/SystemStatsService.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick {

// One metric of the statistics panels: a headline in a ring, an open arc or a network graph, with
// optional detail rows beside it. Expanded in the single panel, compact (with a title row) in the overview.
struct SystemDashboardCard {
    struct Ring {
        double fraction { 0 };
        bool operator==(const Ring&) const = default;
    };
    struct Arc {
        double fraction { 0 };
        bool operator==(const Arc&) const = default;
    };
    struct Network {
        std::vector<NetworkSample> samples;
        bool operator==(const Network&) const = default;
    };
    using Visual = std::variant<Ring, Arc, Network>;
    using Rows = std::vector<std::pair<std::string, std::string>>;

    std::string title;
    std::string icon;
    ui::ShapeStyle tint { ui::primary };
    std::string value;
    Visual visual { Ring {} };
    Rows rows;
    bool showsRows { false };
    bool isExpanded { false };

    // The trim ends of the progress stroke: the ring from 0, the arc inside 0.12...0.88; f capped to 0...1.
    static std::pair<double, double> ringTrim(double fraction);
    static std::pair<double, double> arcTrim(double fraction);

    ui::View body(const ui::Environment& env) const;
    // Made from its values alone: a sample builds again only the cards whose values it changed.
    bool operator==(const SystemDashboardCard&) const = default;
    TARNWICK_VIEW_MODIFIERS

private:
    ui::View gauge(bool ring, double fraction, const ui::Environment& env) const;
};

// The recent download and upload rates as two lines over a filled area, with a baseline one point up.
struct NetworkActivityGraph {
    std::vector<NetworkSample> samples;
    ui::ShapeStyle tint { ui::primary };

    // Fewer than two samples draw as two zero samples.
    static std::vector<NetworkSample> plotted(const std::vector<NetworkSample>& samples);
    // Below 1000 bytes per second the graph is drawn against 1000, above it against the peak.
    static double divisor(const std::vector<NetworkSample>& samples);
    // The point of sample `i` of `n` at rate `v` in a plot of w × h.
    static Point point(std::size_t i, std::size_t n, double v, double divisor, double w, double h);

    ui::View body(const ui::Environment& env) const;
    bool operator==(const NetworkActivityGraph&) const = default;
    TARNWICK_VIEW_MODIFIERS
};

}
