#include "Tarnwick/Settings/IslandSetupShowcase.hpp"

#include <array>
#include <cmath>
#include <random>

#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Settings/IslandSetupLook.hpp"

namespace tarnwick {

std::mt19937& SetupWidgetShowcase::phaseGenerator() {
    static std::mt19937 engine { std::random_device {}() };
    return engine;
}

namespace {
double randomShowcasePhase() { return std::uniform_real_distribution<double>(0.0, 1.0)(SetupWidgetShowcase::phaseGenerator()); }

// Each slot's two faces: a clear stand-in and the widget.
using StripCells = std::vector<std::array<ui::View, 2>>;

// The two copies of one strip's slots, each showing the face `faces` names: a step that only moves the strip builds
// this again alike, so its elements are taken over as they stand rather than made and dropped.
struct StripTiles {
    std::shared_ptr<const StripCells> cells;
    double spacing { 0 };
    std::vector<bool> faces {};  // the first copy's slots, then the second's

    bool operator==(const StripTiles&) const = default;
    ui::View body(const ui::Environment&) const {
        const std::size_t n = cells->size();
        ui::Views copies;
        for (std::size_t copy = 0; copy < 2; ++copy) {
            ui::Views slots;
            for (std::size_t i = 0; i < n; ++i) slots.push_back((*cells)[i][faces[copy * n + i] ? 1 : 0]);
            copies.push_back(ui::HStack(ui::VerticalAlignment::center, spacing, std::move(slots)).padding(ui::Edge::trailing, spacing));
        }
        return ui::HStack(ui::VerticalAlignment::center, 0, std::move(copies)).fixedSize();
    }
    TARNWICK_VIEW_MODIFIERS
};
}

double SetupWidgetShowcase::slotWidth(int span) {
    int columns;
    if (span == 22) columns = 2;
    else if (span == 12) columns = 1;
    else if (span == 8) columns = 4;
    else if (span <= 1) columns = 1;
    else columns = std::min(span, 3);
    return columns * 150.0 + (columns - 1) * gap;
}

SetupWidgetShowcase::Row SetupWidgetShowcase::makeRow(const std::vector<GlanceWidgetDemoEntry>& entries, double speed, bool movesRight) {
    Row row { {}, 0, speed, movesRight };
    double x = 0;
    int id = 0;
    for (const auto& entry : entries) {
        row.slots.push_back({ id++, entry, x });
        x += slotWidth(entry.span) + gap;
    }
    row.cycleWidth = x;
    return row;
}

const std::array<SetupWidgetShowcase::Row, 2>& SetupWidgetShowcase::rows() {
    static const std::array<Row, 2> built = [] {
        const auto& entries = GlanceWidgetDemoEntry::showcaseRows();
        return std::array<Row, 2> { makeRow(entries.size() > 0 ? entries[0] : std::vector<GlanceWidgetDemoEntry> {}, 20, false),
                                    makeRow(entries.size() > 1 ? entries[1] : std::vector<GlanceWidgetDemoEntry> {}, 18, true) };
    }();
    return built;
}

double SetupWidgetShowcase::driftOffset(const Row& row, bool animates, double startingProgress, double elapsed) {
    if (!(row.cycleWidth > 0)) return 0;
    const double phase = startingProgress <= 0 ? 0 : startingProgress > 1 ? row.cycleWidth : startingProgress * row.cycleWidth;
    const double travelled = animates ? std::max(0.0, elapsed) * row.speed : 0;
    const double r = std::fmod(travelled + phase, row.cycleWidth);
    return row.movesRight ? r - row.cycleWidth : -r;
}

bool SetupWidgetShowcase::drawsSlot(double x, double width, double visibleWidth, bool nearWrap, double cycleWidth) {
    const auto visible = [&](double at) { return at + width > -cullMargin && at < visibleWidth + cullMargin; };
    if (visible(x)) return true;
    return nearWrap && (visible(x - cycleWidth) || visible(x + cycleWidth));
}

ui::View SetupWidgetShowcase::RowView::body(const ui::Environment& env) const {
    if (!row) return ui::EmptyView();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool animates = !env.get<ui::ReduceMotionKey>();
    const Row* r = row;
    const Date origin = epoch.get();
    const double progress = fixedPhase.value_or(startingProgress.get());
    // The strip moves a whole device pixel at a time from where it starts, each when it is due: a frame is drawn
    // only when it moved, and each tile stands at its first place's fraction of a pixel throughout.
    const double pixelsPerSecond = r->speed * f * env.get<ui::DisplayScaleKey>();
    const bool steps = animates && pixelsPerSecond > 0;
    const ui::TimelineSchedule schedule = steps ? ui::TimelineSchedule::periodic(origin, 1 / pixelsPerSecond)
                                                : ui::TimelineSchedule::animation(1.0 / 60, !animates);
    const auto content = [r, f, animates, origin, progress, pixelsPerSecond, steps, schedule](const ui::GeometryProxy& proxy) {
        const double visible = proxy.size().width / f;
        // Each slot's two faces, made once: a step that moves the strip builds the very views it built before, so
        // the tiles' bodies are not evaluated again.
        auto cells = std::make_shared<StripCells>();
        for (const auto& slot : r->slots) {
            const double width = slotWidth(slot.entry.span);
            const ui::FrameSpec size = ui::size(scaled(width, f), scaled(rowHeight, f));
            cells->push_back({ ui::View(ui::Rectangle().fill(ui::Color::clear)).frame(size),
                               glanceSurface(ui::View(GlanceWidgetDemoView { .module = slot.entry.module, .span = slot.entry.span, .face = slot.entry.face })
                                                 .frame(size),
                                             slot.entry.span <= 1 ? 14 : 16, false, 0.82)
                                   .frame(size) });
        }
        return ui::View(ui::TimelineView(schedule, [=, cells = std::shared_ptr<const StripCells>(std::move(cells))](const ui::TimelineContext& context) {
            const double elapsed = context.date.timeIntervalSince(origin);
            const double b = driftOffset(*r, animates, progress, steps ? std::round(elapsed * pixelsPerSecond) / pixelsPerSecond : elapsed);
            const bool nearWrap = std::min(r->cycleWidth + b, -b) < cullMargin;
            StripTiles tiles { cells, scaled(gap, f) };
            for (const double copyStart : { b, r->cycleWidth + b })
                for (const auto& slot : r->slots)
                    tiles.faces.push_back(drawsSlot(copyStart + slot.start, slotWidth(slot.entry.span), visible, nearWrap, r->cycleWidth));
            return ui::View(std::move(tiles)).offset(b * f, 0);
        }));
    };
    const auto resetEpoch = heldState(epoch);
    const auto resetProgress = heldState(startingProgress);
    return ui::Rectangle().fill(ui::Color::clear)
        .frame(ui::maxWidth(ui::infinity).height(scaled(rowHeight, f)))
        .overlay(ui::View(ui::GeometryReader(content)), ui::Alignment::leading)
        .clipped()
        .onAppear([resetEpoch, resetProgress] {
            resetEpoch->set(Date::now());
            resetProgress->set(randomShowcasePhase());
        });
}

ui::View SetupWidgetShowcase::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto& both = rows();
    const ui::LinearGradient fade { ui::Gradient({ { ui::Color::clear, 0 }, { ui::Color::black, 0.07 }, { ui::Color::black, 0.93 }, { ui::Color::clear, 1 } }),
                                    ui::UnitPoint::leading(), ui::UnitPoint::trailing() };
    return ui::VStack(ui::HorizontalAlignment::center, scaled(12, f), { RowView { .row = &both[0], .fixedPhase = fixedPhase }, RowView { .row = &both[1], .fixedPhase = fixedPhase } })
        .frame(ui::maxWidth(scaled(822, f)))
        .mask(ui::View(fade).padding(ui::Edge::vertical, scaled(-24, f)))
        .allowsHitTesting(false)
        .accessibilityElement(ui::AccessibilityChildBehavior::ignore)
        .accessibilityLabel("A preview of the island's widgets");
}

}
