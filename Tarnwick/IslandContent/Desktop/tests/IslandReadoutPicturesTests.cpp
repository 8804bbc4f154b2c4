// The resting island's readouts, pop-ups and cards drawn through the Qt canvas at the compact sizes of a
// 1512 × 982 notched display and a 1920 × 1080 plain one, on a two-pixel display, against their reference pictures.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/IslandContent/CompactDisplayReadout.hpp"
#include "Tarnwick/Island/EqualizerBars.hpp"
#include "Tarnwick/IslandContent/tests/IslandContentFixture.hpp"
#include "Tarnwick/SystemServicesViews/AccessoryConnectCardView.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;

// One picture: each view on the black shell it stands in, one below the other, in the size of its island.
class Pictures : public test::IslandContentFixture {
protected:
    Pictures() {
        QtTextShaper::ensureApplication();
        // The playing meter's heights are drawn at random: the same in every run.
        EqualizerBars::generator().seed(1);
    }

    // Draws `content` as the model and presentation stand now, since the readouts read them when drawn, once
    // `settle` seconds have taken it past its entrance.
    void add(ui::View content, Size size, double settle = 0) {
        // The frame fixes the size, so the empty proposal does not matter. The corner radius is
        // half the height up to 26: a shell 32 high gets 16 and becomes a capsule, a card 140 high
        // gets 26. This local hides the fixture's own `view`, which the tests below use to build
        // their content.
        ui::testing::LaidOutView view(content.frame(ui::size(size.width, size.height))
                                          .background(ui::Color::black)
                                          .clipShape(ui::RoundedRectangle(std::min(size.height / 2, 26.0), ui::CornerStyle::continuous)),
                                      ui::ProposedSize {}, island(), &m_shaper, &loop.main());
        // Work queued by building the view runs first, so the update takes its results into the
        // tree before anything is drawn.
        loop.runUntilIdle();
        view.root().update();
        if (settle > 0) {
            loop.advance(settle);
            // Moving the clock on can change state again, and the tree must take that up or the
            // picture shows the entrance part way.
            view.root().update();
        }
        QPainterCanvas cell(view.size(), 2);
        view.draw(cell);
        // The snapshot is kept with its size in points. The view ends with this call, so later
        // changes to the model or geometry leave earlier cells as they are.
        m_cells.push_back({ cell.snapshot(), view.size() });
    }
    // Read from the geometry at each call, so a test sets the geometry before it asks for a size.
    Size compactSize() const { return presentation->geometry->compactSize; }
    Size popupSize() const { return { compactSize().width + 60, presentation->headerTopInset() + 54 }; }

    ::testing::AssertionResult write(const std::string& file) {
        constexpr double gap = 14;
        // The height starts with one gap and each cell adds its own height and another, so two
        // cells 32 high make 14 + 46 + 46 = 106. The width is the widest cell plus a gap on either
        // side.
        Size total { 0, gap };
        for (const auto& c : m_cells) total = { std::max(total.width, c.size.width + 2 * gap), total.height + c.size.height + gap };
        // The ground is a grey-blue, against which the edges and rounded corners of the black
        // shells show.
        QPainterCanvas canvas(total, 2, { 0.55, 0.6, 0.68, 1 });
        double y = gap;
        for (const auto& c : m_cells) {
            canvas.drawImage(c.image, { gap, y, c.size.width, c.size.height }, platform::Interpolation::high);
            y += c.size.height + gap;
        }
        // The cells are already painted into the canvas, so a further picture would start empty.
        m_cells.clear();
        return test::matchesReference(canvas, file);
    }

private:
    QtTextShaper m_shaper;
    struct Cell {
        ui::Bitmap image;
        Size size;
    };
    // In the order of the add calls, which is their order from top to bottom.
    std::vector<Cell> m_cells;
};

TEST_F(Pictures, CompactLayoutsOnTheNotchedAndThePlainDisplay) {
    for (const bool notched : { true, false }) {
        presentation->geometry = notched ? notchedGeometry() : plainGeometry();
        // Builds new content at each call, so it follows the layout set just before it.
        const auto rest = [&] { return notched ? view.compactSlotContent() : view.externalCompactContent(); };
        model->compactDisplayLayout = CompactDisplayLayout { EarSlot::time, EarSlot::battery };
        add(rest(), compactSize());
        model->compactDisplayLayout = CompactDisplayLayout { EarSlot::date, EarSlot::weather };
        add(rest(), compactSize());
        model->compactDisplayLayout = CompactDisplayLayout { EarSlot::none, EarSlot::battery };
        add(rest(), compactSize());
        // The empty ear's placeholder, as the settings' editing preview asks for it.
        if (notched) add(CompactDisplayReadout { model, EarSlot::none, true }.frame(ui::width(35)), { 83, compactSize().height });
        model->compactDisplayLayout = CompactDisplayLayout {};
        model->startTimer(25);
        // On the plain display this is the same call as at rest: the running timer alone makes the
        // difference.
        add(notched ? view.compactActivityContent() : view.externalCompactContent(), compactSize());
        // The model outlives the round, so a timer left running would show in the plain display's
        // resting cells.
        model->cancelTimer();
    }
    EXPECT_TRUE(write("island-compact-layouts.png"));
}

TEST_F(Pictures, PopupsAndTheNowPlayingReadout) {
    for (const bool notched : { true, false }) {
        presentation->geometry = notched ? notchedGeometry() : plainGeometry();
        model->startTimer(25);
        // The activity is dereferenced unchecked, so the timer must have been started first.
        add(view.timerPopup(*model->primaryTimerActivity(), 25 * 60), popupSize());
        add(view.timerDonePopup(), popupSize());
        IslandEvent event;
        event.systemImage = "battery.100.bolt";
        event.title = "Charging";
        event.detail = "80%";
        event.tint = IslandEvent::Tint::green;
        event.level = 0.8;
        add(view.eventPopup(event), popupSize());
        event.systemImage = "hammer.fill";
        event.title = "Building";
        event.detail = "Tarnwick";
        event.tint = IslandEvent::Tint::blue;
        // The event is reused from the charging pop-up, whose level of 0.8 would otherwise stay
        // set beside the progress.
        event.level.reset();
        // Six seconds of an estimated ten have passed. The start is counted back from now, so that
        // share does not depend on when the test runs.
        event.progressStart = Date::now().addingTimeInterval(-6);
        event.progressEstimate = 10;
        add(view.eventPopup(event), popupSize());
        add(view.eventPopup({ .systemImage = "lock.fill", .title = "Locked" }), popupSize());
        NowPlayingState track;
        track.title = "Blue in Green";
        track.artist = "Bill Evans";
        track.isPlaying = true;
        // Drawn before the artwork is set, so this cell shows the readout without any and the next
        // one the same track with it.
        add(view.nowPlayingReadout(track), compactSize());
        track.artwork = ui::Bitmap::filled(40, 40, { 0.85, 0.35, 0.3, 1 });
        track.artworkPalette = { std::make_shared<const platform::Color>(platform::Color { 0.95, 0.4, 0.3, 1 }),
                                 std::make_shared<const platform::Color>(platform::Color { 0.4, 0.5, 0.95, 1 }) };
        add(view.nowPlayingReadout(track), compactSize());
        model->cancelTimer();
    }
    EXPECT_TRUE(write("island-popups-and-now-playing.png"));
}

TEST_F(Pictures, StandInCardsAndThePreviewStage) {
    // No geometry is set in this test, so the header inset used below comes from the one the
    // fixture starts with.
    const Size card { 420, 140 };
    add(view.communicationCard(MessageCommunicationState { .messageGUID = "m1", .chatGUID = "chat-1", .isPreview = false }), card);
    AppNotificationState note;
    note.title = "Calendar";
    note.body = "Design review in 10 minutes";
    note.bundleIdentifier = "org.example.calendar";
    add(view.communicationCard(note), card);
    add(view.communicationCard(CallCommunicationState { .callID = "call-1", .isPreview = false, .showsVideoPane = false }), card);
    AccessoryConnectionSnapshot accessory;
    accessory.identity = AccessoryIdentity::classify("Studio Headphones", 4, 6);
    // Drawn once it has landed: its entrance slides it down from under the island.
    add(AccessoryConnectCardView { accessory, presentation->headerTopInset(), nullptr, false }, card, 2);
    add(CompactPreviewStage {}, { 420, 160 });
    EXPECT_TRUE(write("island-cards-and-preview-stage.png"));
}

}
}
