#pragma once
#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "Tarnwick/Settings/SettingsPalette.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace platform {
class TextShaper;
}

// The widest label of each distinct list of segment labels, measured once for the process.
struct SettingsSegmentLabelWidths {
    struct Key {
        std::string fontName;
        double pointSize { 0 };
        std::vector<std::string> labels;
        auto operator<=>(const Key&) const = default;
    };
    // Main thread only; never trimmed.
    static std::map<Key, double>& cache();
    // The widest label's width rounded up to a whole point (0 for none), measured with the system font at
    // 12.5 medium on `shaper` unless the table already holds it.
    static double widest(const std::vector<std::string>& labels, const platform::TextShaper& shaper);
    static ui::Font measuringFont() { return ui::Font::system(12.5, ui::Weight::medium); }
};

// The index-based heart of the segmented control; `SettingsSegmentedControl` maps values onto it.
struct SettingsSegmentedControlCore {
    enum class Density { regular, compact };
    enum class Emphasis { strong, quiet };
    struct Metrics {
        double height, inset, segmentHeight, trackRadius, pillRadius, gap;
    };
    static Metrics metrics(Density d) {
        return d == Density::regular ? Metrics { 32, 4, 24, 16, 12, 2 } : Metrics { 28, 3, 22, 14, 11, 2 };
    }
    static double tintOpacity(Emphasis e) { return e == Emphasis::strong ? 0.3 : 0.16; }
    static constexpr double scrubScaleX = 1.025;
    static constexpr double scrubScaleY = 1.06;
    // The selection spring of clicks and drag ends.
    static ui::Animation selectionSpring() { return ui::Animation::spring(0.28, 0.88, 0); }

    std::vector<std::string> labels;
    std::optional<int> selectedIndex;
    std::function<void(int)> select;
    std::string spokenLabel;
    Density density { Density::regular };
    Emphasis emphasis { Emphasis::strong };
    double intrinsicSegmentWidth { 56 };
    ui::State<std::optional<int>> dragStartIndex { std::nullopt };
    ui::State<double> dragTranslation { 0 };
    ui::State<bool> isScrubbing { false };

    // max(widest label + 24, 56).
    static double segmentWidthFor(double widestLabel) { return std::max(widestLabel + 24, 56.0); }
    // n × segment + gaps + insets wide (n at least 1), the control height high; unscaled.
    static Size intrinsicSize(std::size_t count, double segmentWidth, Density density);
    // The segment width inside `available` unscaled points, at least 1.
    static double segmentWidthIn(double available, std::size_t count, Density density);
    // The pill's offset from the first segment for a start index and a drag, clamped to the segments.
    static double pillOffset(int start, double translation, double step, std::size_t count);
    // The segment nearest an offset (halves away from zero), clamped to the values.
    static int nearestIndex(double offset, double step, std::size_t count);
    static double roundedHalfAway(double v) { return std::round(v); }

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// The one segmented picker of the settings pages: equal-width text segments on a glass track, the choice
// marked by an accent glass pill that can be dragged across the segments.
template <class T> struct SettingsSegmentedControl {
    using Density = SettingsSegmentedControlCore::Density;
    using Emphasis = SettingsSegmentedControlCore::Emphasis;

    SettingsSegmentedControl(std::vector<T> values, std::function<std::string(const T&)> label, ui::Binding<T> selection,
                             std::string accessibilityLabel, Density density = Density::regular,
                             Emphasis emphasis = Emphasis::strong);

    std::vector<T> values;
    std::function<std::string(const T&)> label;
    ui::Binding<T> selection;
    SettingsSegmentedControlCore core;
    double intrinsicSegmentWidth() const { return core.intrinsicSegmentWidth; }

    ui::View body(const ui::Environment& env) const {
        SettingsSegmentedControlCore c = core;
        const T current = selection.get();
        const auto it = std::find(values.begin(), values.end(), current);
        c.selectedIndex = it == values.end() ? std::nullopt : std::optional(int(it - values.begin()));
        const auto vs = values;
        const auto sel = selection;
        c.select = [vs, sel](int i) {
            if (i >= 0 && i < int(vs.size())) sel.set(vs[std::size_t(i)]);
        };
        return c;
    }
    TARNWICK_VIEW_MODIFIERS
};

// The shaper the settings measure labels with (the island's).
const platform::TextShaper& settingsMeasuringShaper();

template <class T>
SettingsSegmentedControl<T>::SettingsSegmentedControl(std::vector<T> v, std::function<std::string(const T&)> l,
                                                      ui::Binding<T> s, std::string a, Density d, Emphasis e)
    : values(std::move(v)), label(std::move(l)), selection(std::move(s)) {
    core.density = d;
    core.emphasis = e;
    core.spokenLabel = std::move(a);
    for (const auto& value : values) core.labels.push_back(label(value));
    core.intrinsicSegmentWidth =
        SettingsSegmentedControlCore::segmentWidthFor(SettingsSegmentLabelWidths::widest(core.labels, settingsMeasuringShaper()));
}

}
