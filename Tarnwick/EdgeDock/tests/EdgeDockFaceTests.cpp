// The cards' surface, the edit tile, the reorder handle and the compact content faces with their controls.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimDragSource.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/EdgeDock/EdgeDockContentFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockFaceSurface.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetEditTile.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetFace.hpp"
#include "Tarnwick/EdgeDock/EdgeDockWidgetReorderHandle.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"

namespace tarnwick {
namespace {



using ActionKind = EdgeDockFaceAction::Kind;

TEST(FaceSurface, FillsWithAndWithoutGlass) {
    struct Case {
        bool glass, selected, highlighted;
        EdgeDockFaceSurface::Fill fill;
    };
    const Case cases[] = {
        { false, false, false, { false, 0.025 } }, { false, false, true, { false, 0.07 } }, { false, true, true, { true, 0.10 } },
        { true, false, false, { false, 0 } },      { true, false, true, { false, 0.06 } },  { true, true, false, { true, 0.12 } },
        { true, true, true, { true, 0.12 } },
    };
    // EXPECT_EQ compares the opacities exactly, so fill() has to return these very values and not
    // a computed near miss. The three flags are streamed to tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(EdgeDockFaceSurface::fill(c.glass, c.selected, c.highlighted), c.fill) << c.glass << c.selected << c.highlighted;
    // An idle dark card on glass has no white wash; the light one is washed and lit more strongly at the top.
    EXPECT_EQ(EdgeDockFaceSurface::whiteWash(true, true), 0);
    EXPECT_EQ(EdgeDockFaceSurface::whiteWash(true, false), 0.2);
    // Off glass even the light card gets no wash, so the 0.2 above needs both the glass and the
    // light look.
    EXPECT_EQ(EdgeDockFaceSurface::whiteWash(false, false), 0);
    EXPECT_EQ(EdgeDockFaceSurface::borderTopOpacity(true, true), 0.09);
    EXPECT_EQ(EdgeDockFaceSurface::borderTopOpacity(true, false), 0.55);
}

TEST(EditTile, SizesHighlightAndClick) {
    EdgeDockWidgetEditTile tile { "plus", "Add a widget", false, false, {} };
    EXPECT_EQ(tile.tileSize(), (Size { 44, 58 }));
    tile.isVertical = true;
    // The vertical size is not the horizontal one turned round: 44 by 58 becomes 64 by 44, so each
    // direction has numbers of its own.
    EXPECT_EQ(tile.tileSize(), (Size { 64, 44 }));
    EXPECT_FALSE(tile.isHighlighted());
    tile.isProminent = true;
    EXPECT_TRUE(tile.isHighlighted()) << "a prominent tile is always highlighted";

    int clicks = 0;
    // The harness area equals the horizontal tile size, which puts the click at { 22, 29 } in the
    // middle of the tile. The action holds clicks by reference, so the counter is declared before
    // the input and outlives it.
    ui::testing::Input input(ui::View(EdgeDockWidgetEditTile { "checkmark", "Done", false, true, [&] { ++clicks; } }), { 44, 58 });
    EXPECT_TRUE(input.find(ui::testing::label("Done")));
    input.click({ 22, 29 });
    EXPECT_EQ(clicks, 1);
}

// Builds drag interactions whose callbacks append their names to one list, so a test can compare
// both which callbacks ran and in what order. The callbacks capture this, so the recorder must
// stay where it is and outlive the handles or faces that use them.
struct HandleCalls {
    std::vector<std::string> calls;
    // The answer that end gives the handle: true means the press stayed a click and pressEnded
    // goes on to onEdit, false means it had become a drag and no edit follows.
    bool endResult { true };
    // first and last leave moveEarlier or moveLater as an empty function, which is how the handle
    // learns that the widget has no neighbour on that side.
    EdgeDockWidgetDragInteraction interaction(bool enabled, bool first = false, bool last = false) {
        EdgeDockWidgetDragInteraction i;
        i.isEnabled = enabled;
        i.coordinateSpace = EdgeDockWidgetRail::dragSpace;
        i.changed = [this](Point, Point) { calls.push_back("changed"); };
        i.end = [this] {
            calls.push_back("end");
            return endResult;
        };
        i.cancel = [this] { calls.push_back("cancel"); };
        if (!first) i.moveEarlier = [this] { calls.push_back("earlier"); };
        if (!last) i.moveLater = [this] { calls.push_back("later"); };
        return i;
    }
};

TEST(ReorderHandle, TextsAndIdentifier) {
    EdgeDockWidgetReorderHandle grip;
    grip.widget = EdgeDockWidget::downloads;
    EXPECT_EQ(grip.accessibilityIdentifier(), "edge-widget-grip-downloads");
    EXPECT_EQ(grip.tooltip(), "Drag to rearrange Downloads. Click to edit widgets.");
    EXPECT_EQ(grip.accessibilityLabel(), "Rearrange Downloads");
    EXPECT_EQ(grip.accessibilityHint(), "Drag or use the left and right arrow keys.");
    // The axis changes which arrow keys the hint names, in step with the keys that the handle
    // accepts in the arrow key test below.
    grip.isVertical = true;
    EXPECT_EQ(grip.accessibilityHint(), "Drag or use the up and down arrow keys.");
    EXPECT_FALSE(grip.isShown());
    grip.isFocused.set(true);
    EXPECT_TRUE(grip.isShown()) << "focus shows the grip outside arrange mode";
}

TEST(ReorderHandle, AClickEditsADragReordersAndALockedPressOnlyCancels) {
    HandleCalls h;
    int edits = 0;
    EdgeDockWidgetReorderHandle grip;
    grip.onEdit = [&] { ++edits; };
    grip.interaction = h.interaction(true);
    // Two points of travel are still passed on as "changed". The handle does not judge the
    // distance itself; whether this was a click is decided by what end returns.
    grip.pressChanged({ 0, 0 }, { 2, 0 });
    grip.pressEnded();
    EXPECT_EQ(edits, 1);
    h.endResult = false;
    // Releasing again without a new pressChanged reaches end once more, which accounts for the
    // second "end" in the list. With endResult now false the edit count stays at 1.
    grip.pressEnded();
    EXPECT_EQ(edits, 1) << "a press that became a drag does not edit";
    EXPECT_EQ(h.calls, (std::vector<std::string> { "changed", "end", "end" }));

    h.calls.clear();
    // With the interaction disabled, 20 points of travel and the release together give a single
    // "cancel": neither "changed" nor "end" gets through, and the release does not count as a
    // click.
    grip.interaction = h.interaction(false);
    grip.pressChanged({ 0, 0 }, { 20, 0 });
    grip.pressEnded();
    EXPECT_EQ(h.calls, (std::vector<std::string> { "cancel" }));
    EXPECT_EQ(edits, 1);
}

TEST(ReorderHandle, ArrowKeysByDockAndEnds) {
    struct Case {
        bool vertical, first, enabled;
        std::uint16_t key;
        ui::KeyPressResult result;
        std::vector<std::string> calls;
    };
    using R = ui::KeyPressResult;
    namespace k = ui::keyCode;
    // The columns are vertical, first, enabled, key, result and calls. An arrow along the dock's
    // axis is handled, one across it is ignored and so left for others to take. On the first
    // widget the backward arrow is still handled although nothing moves, and a disabled
    // interaction ignores even a fitting arrow.
    const Case cases[] = {
        { false, false, true, k::leftArrow, R::handled, { "earlier" } },
        { false, false, true, k::rightArrow, R::handled, { "later" } },
        { false, false, true, k::upArrow, R::ignored, {} },
        { true, false, true, k::upArrow, R::handled, { "earlier" } },
        { true, false, true, k::leftArrow, R::ignored, {} },
        { true, true, true, k::upArrow, R::handled, {} },  // swallowed on the first widget
        { false, false, false, k::leftArrow, R::ignored, {} },
    };
    for (const auto& c : cases) {
        HandleCalls h;
        EdgeDockWidgetReorderHandle grip;
        grip.isVertical = c.vertical;
        // last is left false, so moveLater is set in every row; only moveEarlier is missing, in
        // the row with first set.
        grip.interaction = h.interaction(c.enabled, c.first);
        EXPECT_EQ(grip.key({ ui::KeyPress::Phase::down, c.key }), c.result) << c.vertical << c.key;
        EXPECT_EQ(h.calls, c.calls) << c.vertical << c.key;
    }
}

TEST(ReorderHandle, GripCursor) {
    using S = platform::CursorShape;
    // With the second argument true, the first picks the closed or the open hand. With the second
    // false the result is empty even though the first is true, so the grip then asks for no cursor
    // of its own.
    EXPECT_EQ(EdgeDockWidgetGripCursor::shape(false, true), S::openHand);
    EXPECT_EQ(EdgeDockWidgetGripCursor::shape(true, true), S::closedHand);
    EXPECT_EQ(EdgeDockWidgetGripCursor::shape(true, false), std::nullopt);
}

TEST(ReorderHandle, TheFaceCarriesTheHandleOnlyInAReorderableRail) {
    HandleCalls h;
    EdgeDockWidgetFace face;
    face.widget = EdgeDockWidget::clipboard;
    face.value = EdgeDockWidgetValue::sample(EdgeDockWidget::clipboard);
    {
        // The inner block ends this harness before the same face is given its interaction and
        // shown again. A default interaction leaves the grip out of the view altogether.
        ui::testing::Input input(ui::View(face), { 160, 70 });
        EXPECT_FALSE(input.find(ui::testing::identifier("edge-widget-grip-clipboard")));
    }
    // The interaction is all that changes between the two looks at the face, so it alone brings in
    // the handle; arrange mode is not turned on.
    face.dragInteraction = h.interaction(true);
    ui::testing::Input input(ui::View(face), { 160, 70 });
    EXPECT_TRUE(input.find(ui::testing::identifier("edge-widget-grip-clipboard")));
}

TEST(WidgetDragSource, ADragOutOffersTheItemsMimeDataAndNothingWithoutAnItem) {
    VirtualRunLoop loop;
    platform::sim::SimMachine sim { loop };
    // static_pointer_cast checks nothing at run time, so this relies on the simulated machine
    // having been created first and its drag source being the installed one.
    const auto drags = std::static_pointer_cast<platform::sim::SimDragSource>(platform::DragSource::installed());
    const std::shared_ptr<platform::Panel> panel { sim.panels.makePanel({}) };
    EdgeDockDragItem link;
    link.kind = EdgeDockDragItem::Kind::url;
    link.url = Url::parse("https://example.org/a");
    int ended = 0;
    // The drag starts at once, but the callback runs only when it is over: ended is 1 after
    // drags->end below.
    ASSERT_TRUE(EdgeDockWidgetDragSource::begin(link, panel, [&] { ++ended; }));
    ASSERT_EQ(drags->drags.size(), 1u);
    const auto& mime = drags->drags[0]->items.at(0).mimeData;
    // The link is offered in two forms, the URI list first. The bytes of the second form are the
    // plain text of the address.
    ASSERT_EQ(mime.size(), 2u);
    EXPECT_EQ(mime[0].first, "text/uri-list");
    EXPECT_EQ(std::string(mime[1].second.begin(), mime[1].second.end()), "https://example.org/a");
    drags->end(platform::DragOperation::copy);
    EXPECT_EQ(ended, 1);

    EXPECT_FALSE(EdgeDockWidgetDragSource::begin(EdgeDockDragItem {}, panel, {})) << "an empty item starts no drag";
    // A valid item without a panel is refused as well. The count of 1 that follows shows that
    // neither refused call reached the drag source.
    EXPECT_FALSE(EdgeDockWidgetDragSource::begin(link, nullptr, {}));
    EXPECT_EQ(drags->drags.size(), 1u);
}

TEST(ContentFace, PresetTitlesLabelsRingsAndContextTexts) {
    // Below 60 the minutes are written as they are. From 60 on the hours come first and the rest
    // follows without padding, so 125 = 2 * 60 + 5 gives "2h5", and a rest of zero is dropped, so
    // 120 gives "2h".
    const std::pair<std::int64_t, const char*> titles[] = { { 5, "5m" }, { 59, "59m" }, { 60, "1h" }, { 90, "1h30" }, { 125, "2h5" }, { 120, "2h" } };
    for (const auto& [n, t] : titles) EXPECT_EQ(EdgeDockPresetChip::shortDuration(n), t);
    EXPECT_EQ(EdgeDockPresetChip::spokenLabel(1), "Start a 1 Minute Timer");
    // With the second argument true the arc never falls below 0.02, so zero and negative progress
    // still leave a visible stub, while 1.5 is cut to a full ring. With it false, zero stays zero.
    EXPECT_EQ(edgeDockRingArcEnd(0, true), 0.02);
    EXPECT_EQ(edgeDockRingArcEnd(-1, true), 0.02);
    EXPECT_EQ(edgeDockRingArcEnd(1.5, true), 1);
    EXPECT_EQ(edgeDockRingArcEnd(0, false), 0);
    // NaN needs care of its own: comparisons with it are false, so a plain std::clamp would hand
    // it straight back to the drawing code.
    EXPECT_EQ(edgeDockRingArcEnd(std::nan(""), false), 0);
    // The pair holds the full text and a shorter one that ends before the middle dot. A text
    // without a dot, like the next one, comes back unchanged in both places.
    EXPECT_EQ(EdgeDockContentFace::contextTexts("Text \u00B7 Notes"), (std::pair<std::string, std::string> { "Text \u00B7 Notes", "Text" }));
    EXPECT_EQ(EdgeDockContentFace::contextTexts("In 19 min"), (std::pair<std::string, std::string> { "In 19 min", "In 19 min" }));
    EXPECT_EQ(EdgeDockContentFace::trailingPadding(EdgeDockWidget::deviceBatteries), 12);
    EXPECT_EQ(EdgeDockContentFace::trailingPadding(EdgeDockWidget::timer), 8);
    // Two start actions are equal exactly when their minutes are.
    EXPECT_EQ(EdgeDockFaceAction::startTimer(5), EdgeDockFaceAction::startTimer(5));
    EXPECT_NE(EdgeDockFaceAction::startTimer(5), EdgeDockFaceAction::startTimer(10));
    // The kind counts as well as the minutes: a timer of zero minutes must not pass for an action
    // that carries no minutes.
    EXPECT_NE(EdgeDockFaceAction::startTimer(0), EdgeDockFaceAction::make(ActionKind::playPause));
}

TEST(ContentFace, TheSuccessMarkClearsOneAndAHalfSecondsAfterTheFirstRun) {
    VirtualRunLoop loop;
    std::vector<EdgeDockFaceAction> performed;
    EdgeDockContentFace face;
    face.perform = [&](const EdgeDockFaceAction& a) { performed.push_back(a); };
    const auto run = EdgeDockFaceAction::make(ActionKind::runScene);
    // The mark set here at 0 s is due to clear at 1.5 s. The second run at 1.0 s performs its
    // action but does not push that moment back: the mark is still up at 1.49 s and gone at 1.51
    // s.
    face.performAndConfirm(run);
    loop.advance(1.0);
    face.performAndConfirm(run);
    EXPECT_EQ(performed.size(), 2u) << "each run acts at once";
    loop.advance(0.49);
    EXPECT_TRUE(face.confirmed.get());
    loop.advance(0.02);
    EXPECT_FALSE(face.confirmed.get()) << "cleared by the first run's reset";
    // This moves the clock to 3.51 s, past 2.5 s, when a reset counted from the second run would
    // fall due. The mark must not come back in that time.
    loop.advance(2);
    EXPECT_FALSE(face.confirmed.get());
}

// A bottom-dock face of `value` in the harness, recording the actions it performs.
struct ContentFaceHarness {
    // Declared before input, so it is destroyed after the view whose callback writes to it.
    std::vector<EdgeDockFaceAction> performed;
    std::unique_ptr<ui::testing::Input> input;
    ContentFaceHarness(EdgeDockWidget widget, EdgeDockWidgetValue value, bool arranging = false, bool vertical = false) {
        EdgeDockWidgetFace face;
        face.widget = widget;
        face.value = std::move(value);
        face.isArranging = arranging;
        face.isVertical = vertical;
        // The callback captures this, so a harness must not be moved or copied once it is built.
        face.onAction = [this](const EdgeDockFaceAction& a) { performed.push_back(a); };
        input = std::make_unique<ui::testing::Input>(ui::View(face), Size { 160, 70 });
    }
    // Finds the control by its accessibility label and clicks the middle of its frame. False means
    // that no such control is shown; true says only that a click was sent, not that an action
    // followed, and the arranging checks rely on that difference.
    bool click(const std::string& name) {
        const auto m = input->find(ui::testing::label(name));
        if (!m) return false;
        const auto r = m->frame();
        input->click({ r.midX(), r.midY() });
        return true;
    }
};

TEST(ContentFace, ControlsSendTheirActionsOnceAndNothingWhileArranging) {
    struct Case {
        EdgeDockWidget widget;
        EdgeDockFace face;
        const char* control;
        EdgeDockFaceAction action;
    };
    // The labels follow the state in the face: Media with its first flag true shows "Pause", a
    // Countdown with its flag true offers "Resume Timer", and a Device that is on offers "Turn
    // Off". A changed flag therefore needs a changed label in the same row.
    const Case cases[] = {
        { EdgeDockWidget::nowPlaying, EdgeDockFace::Media { true, true }, "Pause", EdgeDockFaceAction::make(ActionKind::playPause) },
        { EdgeDockWidget::nowPlaying, EdgeDockFace::Media { false, true }, "Next Track", EdgeDockFaceAction::make(ActionKind::nextTrack) },
        { EdgeDockWidget::nextEvent, EdgeDockFace::Event { "Mon", "3", true }, "Join Meeting", EdgeDockFaceAction::make(ActionKind::join) },
        { EdgeDockWidget::home, EdgeDockFace::Thermostat { "21°", "Heat", std::nullopt }, "Raise Target Temperature", EdgeDockFaceAction::make(ActionKind::raiseTarget) },
        { EdgeDockWidget::home, EdgeDockFace::Device { EdgeDockFaceAction::make(ActionKind::toggleDevice), true }, "Turn Off", EdgeDockFaceAction::make(ActionKind::toggleDevice) },
        { EdgeDockWidget::home, EdgeDockFace::Device { EdgeDockFaceAction::make(ActionKind::lockDevice), false }, "Lock", EdgeDockFaceAction::make(ActionKind::lockDevice) },
        { EdgeDockWidget::home, EdgeDockFace::Scene {}, "Run Scene", EdgeDockFaceAction::make(ActionKind::runScene) },
        { EdgeDockWidget::timer, EdgeDockFace::TimerPresets { { 5, 90 } }, "Start a 90 Minute Timer", EdgeDockFaceAction::startTimer(90) },
        { EdgeDockWidget::timer, EdgeDockFace::Countdown { "Ends 10:30", true, 0.5 }, "Resume Timer", EdgeDockFaceAction::make(ActionKind::toggleTimer) },
        { EdgeDockWidget::timer, EdgeDockFace::Countdown { "Ends 10:30", false, 0.5 }, "Cancel Timer", EdgeDockFaceAction::make(ActionKind::cancelTimer) },
        { EdgeDockWidget::timer, EdgeDockFace::Chime {}, "Stop Timer", EdgeDockFaceAction::make(ActionKind::stopChime) },
        { EdgeDockWidget::clipboard, EdgeDockFace::Clip { { EdgeDockClipKind::Link { true } } }, "Open Link", EdgeDockFaceAction::make(ActionKind::openLink) },
        { EdgeDockWidget::downloads, EdgeDockFace::Download { false, true }, "Show in File Manager", EdgeDockFaceAction::make(ActionKind::revealDownload) },
    };
    for (const auto& c : cases) {
        auto value = EdgeDockWidgetValue::sample(c.widget);
        // Only the face is replaced; the rest of the value stays as in the widget's sample, so the
        // control has to come from the face.
        value.face = c.face;
        ContentFaceHarness live(c.widget, value);
        ASSERT_TRUE(live.click(c.control)) << c.control;
        // Comparing the whole list catches a control that fires twice as well as one that sends
        // the wrong action.
        EXPECT_EQ(live.performed, (std::vector { c.action })) << c.control;
        // The same value in arrange mode: the control must still be found by its label, but the
        // click must perform nothing.
        ContentFaceHarness arranging(c.widget, value, true);
        EXPECT_TRUE(arranging.click(c.control)) << c.control << " keeps its look";
        EXPECT_TRUE(arranging.performed.empty()) << c.control;
    }
}

TEST(ContentFace, InertControlsAndWhichFacesUseTheContentFace) {
    // Without a track the transport takes no press; a link that cannot open has a tile without action.
    auto media = EdgeDockWidgetValue::sample(EdgeDockWidget::nowPlaying);
    // The first flag false gives the play symbol, the second false means there is no track. The
    // table above has the pair { false, true }, where the transport does act.
    media.face = EdgeDockFace::Media { false, false };
    ContentFaceHarness idle(EdgeDockWidget::nowPlaying, media);
    EXPECT_TRUE(idle.input->find(ui::testing::symbol("play.fill")));
    // The result of click is ignored on purpose of the check below: whether or not a control
    // answers to this label, no action may come out.
    idle.click("Play");
    auto link = EdgeDockWidgetValue::sample(EdgeDockWidget::clipboard);
    link.face = EdgeDockFace::Clip { { EdgeDockClipKind::Link { false } } };
    ContentFaceHarness closed(EdgeDockWidget::clipboard, link);
    closed.click("Open Link");
    EXPECT_TRUE(idle.performed.empty());
    EXPECT_TRUE(closed.performed.empty());

    // A device without an action has no button; a countdown in progress offers no tile.
    auto device = EdgeDockWidgetValue::sample(EdgeDockWidget::home);
    device.face = EdgeDockFace::Device { std::nullopt, false };
    ContentFaceHarness bare(EdgeDockWidget::home, device);
    EXPECT_FALSE(bare.input->find(ui::testing::symbol("power")));
    auto running = EdgeDockWidgetValue::sample(EdgeDockWidget::downloads);
    // These are the flags of the finished download in the table above turned round, and the reveal
    // tile goes away with them.
    running.face = EdgeDockFace::Download { true, false };
    ContentFaceHarness progress(EdgeDockWidget::downloads, running);
    EXPECT_FALSE(progress.input->find(ui::testing::label("Show in File Manager")));

    // Batteries: four readouts draw three small rings.
    auto batteries = EdgeDockWidgetValue::sample(EdgeDockWidget::deviceBatteries);
    // The sample's own readouts are cleared first, so exactly the four pushed here, 50% to 53%,
    // compete for the rings and the fourth gets none.
    batteries.readouts.clear();
    for (int i = 0; i < 4; ++i) batteries.readouts.push_back({ std::to_string(i), std::nullopt, std::nullopt, std::to_string(50 + i) + "%", 0.5 });
    ContentFaceHarness rings(EdgeDockWidget::deviceBatteries, batteries);
    EXPECT_EQ(rings.input->findAll(ui::testing::symbol("battery.100")).size(), 3u);

    // A side dock and a collapsed face draw the standard content, not the content face.
    EdgeDockWidgetFace face;
    // Starting from a face that does use the content face, one condition at a time is broken and
    // then restored. Each of the three is thus shown to be enough by itself: a vertical dock, a
    // collapsed face, and a Standard face in the value.
    face.value = EdgeDockWidgetValue::sample(EdgeDockWidget::timer);
    EXPECT_TRUE(face.usesContentFace());
    face.isVertical = true;
    EXPECT_FALSE(face.usesContentFace());
    face.isVertical = false;
    face.isCollapsed = true;
    EXPECT_FALSE(face.usesContentFace());
    face.isCollapsed = false;
    face.value.face = EdgeDockFace::Standard {};
    EXPECT_FALSE(face.usesContentFace());
}

}
}

namespace tarnwick {
namespace {

// A rail of arranging faces: a drag on a face, or on its grip, moves the widget past the others (whose views
// must survive the proposal's changes) and writes the order on the drop.
TEST(RailFaces, DraggingAFaceOrItsGripWritesTheNewOrder) {
    // Below the grip on the face, then on the grip itself.
    for (const double grabY : { 30.0, 6.0 }) {
        std::vector<EdgeDockWidget> order { EdgeDockWidget::nowPlaying, EdgeDockWidget::clipboard, EdgeDockWidget::timer };
        EdgeDockWidgetRail rail;
        // The binding reads and writes the local order by reference. order is declared before the
        // rail and the input, so it outlives both.
        rail.widgets = ui::Binding<std::vector<EdgeDockWidget>>([&] { return order; }, [&](std::vector<EdgeDockWidget> o) { order = std::move(o); });
        // 3 * 148 + 16 = 460, which fits within the 480 points of the harness.
        rail.length = 3 * 148 + 16;
        rail.content = [](EdgeDockWidget w, const EdgeDockWidgetDragInteraction& interaction) {
            EdgeDockWidgetFace face;
            face.widget = w;
            face.value = EdgeDockWidgetValue::sample(w);
            face.isArranging = true;
            // The rail makes the interaction and the face passes it to its handle. Without this
            // line the face would have no grip, and the lookup of the timer's grip below would
            // find nothing.
            face.dragInteraction = interaction;
            return ui::View(face);
        };
        ui::testing::Input input(ui::View(rail), { 480, 100 });
        const auto grip = input.frameOf(ui::testing::identifier("edge-widget-grip-timer"));
        // Both starts are measured from the top of the grip: 6 points down is on the grip itself,
        // 30 points down is on the face beneath it.
        const Point start { grip.midX(), grip.minY() + grabY };
        input.down(start);
        // Twenty steps of 18 points add up to the 360 at which the button is released. Moving in
        // steps lets the rail change its proposed order, and its views, while the drag is still
        // going on.
        for (int i = 1; i <= 20; ++i) input.drag({ start.x - 18.0 * i, start.y });
        input.up({ start.x - 360, start.y });
        // The timer starts last of three, so finding it in front means that it passed both others
        // and that the drop went through the binding.
        EXPECT_EQ(order.front(), EdgeDockWidget::timer) << "grabbed at " << grabY;
    }
}

}
}


namespace tarnwick {
namespace {

// A face that arranges when the test says so, built anew on every update.
struct ArrangingFaceHost {
    EdgeDockWidget widget { EdgeDockWidget::home };
    EdgeDockWidgetValue value;
    // A pointer, so that body reads the test's present choice on each update. It must be set
    // before the first body and its target must outlive the view.
    const bool* arranging { nullptr };
    std::function<void(const EdgeDockFaceAction&)> onAction;
    ui::View body(const ui::Environment&) const {
        EdgeDockWidgetFace face;
        face.widget = widget;
        face.value = value;
        face.isArranging = *arranging;
        face.onAction = onAction;
        return ui::View(face);
    }
};

TEST(ContentFace, EnteringAndLeavingArrangeModeKeepsEachControlsOwnState) {
    // The list needs elements of one type, so each alternative is wrapped in EdgeDockFace.
    for (const auto& face : { EdgeDockFace(EdgeDockFace::Scene {}), EdgeDockFace(EdgeDockFace::Media { true, true }) }) {
        bool arranging = false;
        int runs = 0;
        // An action that carries a state of its own, as the widget view's does.
        const ui::State<int> carried { 0 };
        auto value = EdgeDockWidgetValue::sample(EdgeDockWidget::home);
        // Both faces go on the home widget's value, and the Media one still shows "Pause": the
        // face decides the control, not the widget.
        value.face = face;
        ui::testing::Input input(ui::View(ArrangingFaceHost { EdgeDockWidget::home, value, &arranging,
                                                              [&runs, carried](const EdgeDockFaceAction&) { ++runs; } }),
                                 { 160, 70 });
        // The round ends with arranging off, since a click in arrange mode would perform nothing.
        // Going through it twice also covers entering the mode again after having left it.
        for (const bool on : { true, false, true, false }) {
            arranging = on;
            input.root().update();
        }
        const auto control = input.get(ui::testing::label(face.is<EdgeDockFace::Scene>() ? "Run Scene" : "Pause")).frame();
        // Exactly one run is expected: zero would mean that the control stayed inert after
        // arranging, two that a rebuilt handler was attached beside the old one.
        input.click({ control.midX(), control.midY() });
        EXPECT_EQ(runs, 1);
    }
}

}
}
