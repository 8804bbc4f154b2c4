#include "Platform/Desktop/tests/DesktopFixture.hpp"

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "Platform/Canvas.hpp"
#include "Platform/PanelContent.hpp"
#include "Platform/Path.hpp"
#include "Platform/Desktop/X11.hpp"

#include "Tests/Support/Desktop/Xlib.hpp"

using namespace tarnwick;
using namespace tarnwick::platform;


class DesktopPanelsTest : public test::DesktopFixture {
protected:
    // A 200 × 32 panel hanging from the top centre of the main display, unless another place is given.
    std::shared_ptr<desktop::DesktopPanel> islandPanel(Rect place = { 656, 950, 200, 32 }) {
        PanelConfiguration c;
        c.contentRect = place;
        c.level = WindowLevel::shielding;
        auto panel = std::static_pointer_cast<desktop::DesktopPanel>(panels.makePanel(c));
        panel->orderFrontRegardless();
        waitFor([&] { return test::geometryOf(panel->xWindow()).width == unsigned(place.width()); });
        return panel;
    }

    void click(Point p) {
        events.post(Event::mouse(EventType::leftMouseDown, p));
        events.post(Event::mouse(EventType::leftMouseUp, p));
    }
};

TEST_F(DesktopPanelsTest, FramesLandOnTheXScreenThatShowsThem) {
    auto panel = islandPanel();
    test::XWindowGeometry g = test::geometryOf(panel->xWindow());
    EXPECT_EQ(g.screen, 0);
    EXPECT_EQ((std::vector<int> { g.x, g.y, int(g.width), int(g.height) }), (std::vector<int> { 656, 0, 200, 32 }));
    EXPECT_TRUE(g.overrideRedirect);

    // The top centre of the second display, whose top lies at y = 982. Qt makes the window anew on the
    // other X screen: it still shows and still lets clicks through.
    panel->setIgnoresMouseEvents(true);
    panel->setFrame({ 1512 + 860, 950, 200, 32 });
    waitFor([&] { return test::geometryOf(panel->xWindow()).screen == 1; });
    g = test::geometryOf(panel->xWindow());
    EXPECT_EQ(g.screen, 1);
    EXPECT_EQ((std::vector<int> { g.x, g.y }), (std::vector<int> { 860, 0 }));
    EXPECT_TRUE(g.viewable);
    EXPECT_TRUE(g.overrideRedirect);
    EXPECT_TRUE(test::inputShape(panel->xWindow()).empty());
    EXPECT_EQ(panel->frame(), (Rect { 1512 + 860, 950, 200, 32 }));

    // A frame above the top of the screen stays as set.
    panel->setFrame({ 656, 970, 200, 32 });
    waitFor([&] { return test::geometryOf(panel->xWindow()).screen == 0; });
    g = test::geometryOf(panel->xWindow());
    EXPECT_EQ((std::vector<int> { g.x, g.y }), (std::vector<int> { 656, -20 }));
    EXPECT_TRUE(g.viewable);
}

TEST_F(DesktopPanelsTest, IgnoringMouseEventsEmptiesTheInputShape) {
    auto panel = islandPanel();
    auto shape = test::inputShape(panel->xWindow());
    ASSERT_EQ(shape.size(), 1u);
    EXPECT_EQ(shape[0].width, 200);
    EXPECT_EQ(shape[0].height, 32);
    panel->setIgnoresMouseEvents(true);
    EXPECT_TRUE(test::inputShape(panel->xWindow()).empty());
    panel->orderOut();
    panel->orderFrontRegardless();
    EXPECT_TRUE(test::inputShape(panel->xWindow()).empty()) << "showing the panel again keeps the shape";
    panel->setIgnoresMouseEvents(false);
    EXPECT_EQ(test::inputShape(panel->xWindow()).size(), 1u);
}

TEST_F(DesktopPanelsTest, ClicksInsideReachThePanelAndOutsideTheWindowBelow) {
    test::ForeignWindow below;
    auto panel = islandPanel();
    std::vector<Event> received;
    auto sub = panel->didReceiveEvent.connect([&](const Event& e) {
        if (e.type == EventType::leftMouseDown) received.push_back(e);
    });

    click({ 756, 966 });
    ASSERT_TRUE(waitFor([&] { return !received.empty(); }));
    EXPECT_EQ(received[0].locationInWindow, (Point { 100, 16 }));
    EXPECT_EQ(received[0].screenLocation, (Point { 756, 966 }));
    EXPECT_EQ(received[0].window.lock(), panel);
    EXPECT_FALSE(below.pollPress());

    click({ 100, 500 });
    ASSERT_TRUE(waitFor([&] { return below.pollPress(); }));
    EXPECT_EQ(below.lastX(), 100);
    EXPECT_EQ(below.lastY(), 482);

    panel->setIgnoresMouseEvents(true);
    received.clear();
    click({ 756, 966 });
    ASSERT_TRUE(waitFor([&] { return below.pollPress(); })) << "an ignoring panel lets the click through";
    EXPECT_EQ(below.lastX(), 756);
    waitFor([] { return false; }, 0.1);
    EXPECT_TRUE(received.empty());
}

// No window manager runs: the panel bypasses one anyway, and X's own focus is what is measured.
TEST_F(DesktopPanelsTest, AClickMakesAPanelThatMayTakeTypingKeyAndLosingThePermissionGivesTheFocusBack) {
    test::ForeignWindow other;
    other.takeFocus();
    ASSERT_TRUE(other.hasFocus());
    auto panel = islandPanel();
    int presses = 0, keys = 0;
    auto sub = panel->didReceiveEvent.connect([&](const Event& e) {
        presses += e.type == EventType::leftMouseDown;
        keys += e.type == EventType::keyDown;
    });
    const auto typed = [&](int atOther, int atPanel) {
        return waitFor([&] { return other.keysTyped() == atOther && keys == atPanel; });
    };

    click({ 756, 966 });
    ASSERT_TRUE(waitFor([&] { return presses == 1; }));
    EXPECT_TRUE(other.hasFocus()) << "a panel that may not become key stays out of the way";
    other.type(XK_a);
    EXPECT_TRUE(typed(1, 0));

    panel->setCanBecomeKeyWindow(true);
    EXPECT_TRUE(other.hasFocus()) << "the permission alone makes nothing key";
    click({ 756, 966 });
    ASSERT_TRUE(waitFor([&] { return panel->isKeyWindow(); }));
    EXPECT_EQ(panels.keyWindow(), panel);
    other.type(XK_a);
    EXPECT_TRUE(typed(1, 1));

    panel->setCanBecomeKeyWindow(false);
    // The focus moves when the server has our request; the other window asks on a connection of its own.
    EXPECT_TRUE(waitFor([&] { return other.hasFocus(); })) << "the window that had the focus has it again";
    EXPECT_TRUE(waitFor([&] { return !panel->isKeyWindow(); }));
    other.type(XK_a);
    EXPECT_TRUE(typed(2, 1));

    // Key again, then hidden: the focus goes back as well.
    panel->setCanBecomeKeyWindow(true);
    click({ 756, 966 });
    ASSERT_TRUE(waitFor([&] { return panel->isKeyWindow(); }));
    panel->orderOut();
    EXPECT_TRUE(waitFor([&] { return other.hasFocus(); }));
    panel->orderFrontRegardless();
    click({ 756, 966 });
    ASSERT_TRUE(waitFor([&] { return panel->isKeyWindow(); }));
}

TEST_F(DesktopPanelsTest, KeysThatReachAPanelUnderThePointerCountOnlyWhileItIsKey) {
    auto panel = islandPanel();
    int keys = 0;
    auto sub = panel->didReceiveEvent.connect([&](const Event& e) { keys += e.type == EventType::keyDown; });
    Display* d = platform::desktop::x11::display();
    // The server's own default: keys go to whatever window the pointer is over.
    XSetInputFocus(d, PointerRoot, RevertToPointerRoot, CurrentTime);
    events.post(Event::mouse(EventType::mouseMoved, { 756, 966 }));
    ASSERT_TRUE(waitFor([&] { return events.mouseLocation() == Point { 756, 966 }; }));
    test::ForeignWindow typist;
    typist.type(XK_a);
    waitFor([] { return false; }, 0.3);
    EXPECT_EQ(keys, 0);
    panel->setCanBecomeKeyWindow(true);
    panel->makeKeyWindow();
    ASSERT_TRUE(waitFor([&] { return panel->isKeyWindow(); }));
    typist.type(XK_a);
    EXPECT_TRUE(waitFor([&] { return keys == 1; }));
    panel->setCanBecomeKeyWindow(false);
    EXPECT_TRUE(waitFor([&] { return !panel->isKeyWindow(); }));
}

TEST_F(DesktopPanelsTest, LocalMonitorsSeeThePanelsEventsFirstAndMaySwallowThem) {
    auto panel = islandPanel();
    int reached = 0, seen = 0;
    auto sub = panel->didReceiveEvent.connect([&](const Event& e) {
        if (e.type == EventType::leftMouseDown) ++reached;
    });
    auto monitor = events.addLocalMonitorForEvents(eventMask::mouseDowns, [&](const Event& e) -> std::optional<Event> {
        ++seen;
        if (seen == 1) return std::nullopt;
        return e;
    });
    click({ 700, 970 });
    ASSERT_TRUE(waitFor([&] { return seen == 1; }));
    click({ 700, 970 });
    ASSERT_TRUE(waitFor([&] { return reached == 1; }));
    EXPECT_EQ(seen, 2);
}

TEST_F(DesktopPanelsTest, ThePointerIsSampledInGlobalCoordinates) {
    events.post(Event::mouse(EventType::mouseMoved, { 300, 900 }));
    ASSERT_TRUE(waitFor([&] { return events.mouseLocation() == Point { 300, 900 }; }));
    events.post(Event::mouse(EventType::mouseMoved, { 2000, 500 }));
    ASSERT_TRUE(waitFor([&] { return events.mouseLocation() == Point { 2000, 500 }; })) << "on the second X screen";
    events.post(Event::mouse(EventType::leftMouseDown, { 2000, 500 }));
    ASSERT_TRUE(waitFor([&] { return events.pressedMouseButtons() == 1u; }));
    events.post(Event::mouse(EventType::leftMouseUp, { 2000, 500 }));
    ASSERT_TRUE(waitFor([&] { return events.pressedMouseButtons() == 0u; }));
}

TEST_F(DesktopPanelsTest, GlobalMonitorsSeeClicksThatGoToOtherWindows) {
    test::ForeignWindow below;
    auto panel = islandPanel();
    std::vector<Event> seen;
    auto monitor = events.addGlobalMonitorForEvents(maskOf(EventType::leftMouseDown, EventType::scrollWheel),
                                                    [&](const Event& e) { seen.push_back(e); });
    ASSERT_TRUE(monitor.isActive());
    int reached = 0;
    auto sub = panel->didReceiveEvent.connect([&](const Event& e) { reached += e.type == EventType::leftMouseDown; });
    click({ 756, 966 });
    ASSERT_TRUE(waitFor([&] { return reached == 1; }));
    // Raw input carries no position: it is read where the pointer is when it arrives.
    waitFor([] { return false; }, 0.2);
    click({ 100, 500 });
    events.post(Event::scroll({ 100, 500 }, 0, -2));
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 3; }));
    EXPECT_EQ(seen[0].type, EventType::leftMouseDown);
    EXPECT_EQ(seen[0].screenLocation, (Point { 100, 500 })) << "the click on our own panel is not global";
    EXPECT_EQ(seen[1].type, EventType::scrollWheel);
    EXPECT_EQ(seen[1].scrollingDeltaY, -1);
    EXPECT_TRUE(seen[1].isClassicWheel());
    EXPECT_LT(events.secondsSinceLastEventType(EventSourceFilter::leftMouseDown), 5);
}

namespace {

// Content that fills a rounded rectangle and records the events it is handed.
class RoundedContent final : public PanelContent {
public:
    void layout(Size size) override { m_size = size; }
    void draw(Canvas& canvas) override {
        Path p;
        p.addRoundedRect({ 0, 0, m_size.width, m_size.height }, 12);
        canvas.fill(p, Color { 0, 0, 0, 1 });
        ++draws;
    }
    bool hitTest(Point) const override { return true; }
    bool handle(const Event& e) override {
        handled.push_back(e.type);
        return true;
    }
    int draws { 0 };
    std::vector<EventType> handled;

private:
    Size m_size;
};

}

TEST_F(DesktopPanelsTest, ContentIsDrawnAndWithoutACompositorGivesThePanelItsOutline) {
    auto panel = islandPanel();
    auto content = std::make_shared<RoundedContent>();
    panel->setContent(content);
    ASSERT_TRUE(waitFor([&] { return content->draws > 0 && test::boundingShape(panel->xWindow()).size() > 1; }));
    // The corners are cut: no rectangle of the outline reaches the top left pixel.
    for (const auto& r : test::boundingShape(panel->xWindow())) EXPECT_FALSE(r.x == 0 && r.y == 0);

    click({ 756, 966 });
    auto has = [&](EventType t) { return std::count(content->handled.begin(), content->handled.end(), t) > 0; };
    ASSERT_TRUE(waitFor([&] { return has(EventType::leftMouseUp); }));
    EXPECT_TRUE(has(EventType::leftMouseDown));
}

namespace {

// Content that paints its whole panel but says it fills only a capsule inset from the edges.
class OutlinedContent final : public PanelContent {
public:
    void layout(Size size) override { m_size = size; }
    void draw(Canvas& canvas) override {
        canvas.fill(Path::rect({ 0, 0, m_size.width, m_size.height }), Color { 0, 0, 0, 1 });
        ++draws;
    }
    std::optional<Path> outline() override {
        ++outlines;
        Path p;
        p.addRoundedRect({ 20, 4, m_size.width - 40, m_size.height - 8 }, (m_size.height - 8) / 2);
        return p;
    }
    bool hitTest(Point) const override { return true; }
    bool handle(const Event&) override { return false; }
    int draws { 0 };
    int outlines { 0 };

private:
    Size m_size;
};

}

TEST_F(DesktopPanelsTest, WithoutACompositorThePanelIsCutToTheShapesItsContentSaysItFills) {
    auto panel = islandPanel();
    auto content = std::make_shared<OutlinedContent>();
    panel->setContent(content);
    ASSERT_TRUE(waitFor([&] { return content->draws > 0 && !test::boundingShape(panel->xWindow()).empty(); }));
    const auto shape = test::boundingShape(panel->xWindow());
    EXPECT_TRUE(test::covers(shape, 100, 16));
    EXPECT_FALSE(test::covers(shape, 10, 16)) << "drawn, but outside the shape";
    EXPECT_FALSE(test::covers(shape, 22, 5)) << "the capsule's end is round";
    EXPECT_GT(content->outlines, 0);
}

namespace {

// Content filled with one colour, standing for a model that a test changes.
class SwatchContent final : public PanelContent {
public:
    void layout(Size size) override { m_size = size; }
    void draw(Canvas& canvas) override {
        Path p;
        p.addRect({ 0, 0, m_size.width, m_size.height });
        canvas.fill(p, colour);
        ++draws;
    }
    bool hitTest(Point) const override { return true; }
    bool handle(const Event&) override { return false; }
    void change(Color c) {
        colour = c;
        if (needsDisplay) needsDisplay();
    }
    Color colour { 1, 0, 0, 1 };
    int draws { 0 };

private:
    Size m_size;
};

}

TEST_F(DesktopPanelsTest, AChangeTheContentAnnouncesReachesTheScreenWithoutAnExpose) {
    auto panel = islandPanel();
    auto content = std::make_shared<SwatchContent>();
    panel->setContent(content);
    ASSERT_TRUE(waitFor([&] { return test::pixelAt(panel->xWindow(), 100, 16) == 0xFF0000u; }));

    content->change({ 0, 0, 1, 1 });
    EXPECT_TRUE(waitFor([&] { return test::pixelAt(panel->xWindow(), 100, 16) == 0x0000FFu; }))
        << std::hex << test::pixelAt(panel->xWindow(), 100, 16).value_or(0);
}

namespace {

// Red, with a patch whose colour changes; it says the patch alone is what changed.
class PatchContent final : public PanelContent {
public:
    static inline const Rect patch { 40, 8, 20, 16 };
    void layout(Size size) override { m_size = size; }
    void draw(Canvas& canvas) override {
        canvas.fill(Path::rect({ 0, 0, m_size.width, m_size.height }), Color { 1, 0, 0, 1 });
        canvas.fill(Path::rect(patch), colour);
        m_changed = {};
    }
    Rect damage(const Rect& bounds) override { return m_changed.intersection(bounds); }
    bool hitTest(Point) const override { return true; }
    bool handle(const Event&) override { return false; }
    void change(Color c) {
        colour = c;
        m_changed = patch;
        if (needsDisplay) needsDisplay();
    }
    Color colour { 0, 1, 0, 1 };

private:
    Size m_size;
    Rect m_changed;
};

}

// X gets the rectangle drawn again and nothing else: the rest it shows stays as it was.
TEST_F(DesktopPanelsTest, AChangeSendsXOnlyThePixelsItDrewAgain) {
    auto panel = islandPanel();
    auto content = std::make_shared<PatchContent>();
    panel->setContent(content);
    const auto at = [&](int x, int y) { return test::pixelAt(panel->xWindow(), x, y).value_or(1); };
    ASSERT_TRUE(waitFor([&] { return at(50, 16) == 0x00FF00u && at(150, 16) == 0xFF0000u; }));
    const auto sent = panel->pixelsSent();

    content->change({ 0, 0, 1, 1 });
    ASSERT_TRUE(waitFor([&] { return at(50, 16) == 0x0000FFu; })) << std::hex << at(50, 16);
    EXPECT_EQ(panel->pixelsSent() - sent, 20u * 16u) << "the patch's pixels, not the panel's " << 200 * 32;
    EXPECT_EQ(at(150, 16), 0xFF0000u);
    EXPECT_EQ(at(40, 8), 0x0000FFu);
    EXPECT_EQ(at(39, 8), 0xFF0000u);
}

// A change an animation's tick makes on the loop's clock is drawn as the tick's turn ends, with no event posted to
// wake the loop again for it: a call the tick queued before the change finds the frame drawn. A change made outside
// a timer's turn is drawn on the next turn, as before.
TEST_F(DesktopPanelsTest, AFrameAskedForInATimersTurnIsDrawnAsTheTurnEnds) {
    auto panel = islandPanel();
    auto content = std::make_shared<PatchContent>();
    panel->setContent(content);
    const auto at = [&](int x, int y) { return test::pixelAt(panel->xWindow(), x, y).value_or(1); };
    ASSERT_TRUE(waitFor([&] { return at(50, 16) == 0x00FF00u; }));
    const std::uint64_t before = panel->contentDraws();
    std::optional<std::uint64_t> drawsSeen;
    WorkItem tick = loop.main().after(0.01, [&] {
        loop.main().async([&] { drawsSeen = panel->contentDraws(); });
        content->change({ 0, 0, 1, 1 });
        content->change({ 1, 1, 1, 1 });
    });
    ASSERT_TRUE(waitFor([&] { return drawsSeen.has_value(); }));
    EXPECT_EQ(*drawsSeen, before + 1) << "one frame for both changes, drawn before the call queued ahead of them";
    ASSERT_TRUE(waitFor([&] { return at(50, 16) == 0xFFFFFFu; })) << std::hex << at(50, 16);

    drawsSeen.reset();
    loop.main().async([&] {
        content->change({ 0, 0, 1, 1 });
        loop.main().async([&] { drawsSeen = panel->contentDraws(); });
    });
    ASSERT_TRUE(waitFor([&] { return drawsSeen.has_value(); }));
    EXPECT_EQ(*drawsSeen, before + 2);
    EXPECT_TRUE(waitFor([&] { return at(50, 16) == 0x0000FFu; })) << std::hex << at(50, 16);
}

// A frame reaches the window from memory shared with the X server where it attaches some, and in the request
// itself where it may not; every later frame drawn into the same image shows as well.
namespace {

// A capsule at the top of a panel much larger than it, the rest left clear, with no outline of its own.
class SmallTopContent final : public PanelContent {
public:
    void layout(Size) override {}
    void draw(Canvas& canvas) override {
        Path p;
        p.addRoundedRect({ 150, 0, 100, 30 }, 15);
        canvas.fill(p, Color { 0, 0, 0, 1 });
        ++draws;
    }
    bool hitTest(Point) const override { return true; }
    bool handle(const Event&) override { return false; }
    int draws { 0 };
};

// This process's resident bytes of the shared segments of at least `size` bytes.
std::size_t residentInSegmentsOf(std::size_t size) {
    std::ifstream smaps("/proc/self/smaps");
    std::size_t resident = 0, kb = 0;
    bool segment = false, large = false;
    for (std::string line; std::getline(smaps, line);) {
        // A mapping's first line names it; the lines of its figures start with a word and a colon.
        const std::string first = line.substr(0, line.find(' '));
        if (!first.ends_with(':')) {
            segment = line.find("/SYSV") != std::string::npos;
            large = false;
        } else if (segment && std::sscanf(line.c_str(), "Size: %zu kB", &kb) == 1) {
            large = kb * 1024 >= size;
        } else if (segment && large && std::sscanf(line.c_str(), "Rss: %zu kB", &kb) == 1) {
            resident += kb * 1024;
        }
    }
    return resident;
}

}

// A new panel's image is clear from the system: the first frame neither clears nor reads the pixels nothing drew
// (they would cost memory), and the outline is still cut to what was drawn.
TEST_F(DesktopPanelsTest, ANewPanelTouchesOnlyWhatItsContentDrawsAndIsCutToIt) {
    auto panel = islandPanel({ 556, 682, 400, 300 });
    ASSERT_EQ(test::geometryOf(panel->xWindow()).width, 400u);
    auto content = std::make_shared<SmallTopContent>();
    panel->setContent(content);
    ASSERT_TRUE(waitFor([&] { return content->draws > 0 && !test::boundingShape(panel->xWindow()).empty(); }));
    for (const auto& r : test::boundingShape(panel->xWindow())) {
        EXPECT_GE(r.x, 150);
        EXPECT_LE(r.x + int(r.width), 250);
        EXPECT_LE(r.y + int(r.height), 30);
    }
    EXPECT_EQ(test::pixelAt(panel->xWindow(), 200, 15), 0x000000u);
    const std::size_t bytes = 400 * 300 * 4;
    if (panel->pixelsSentShared() > 0) EXPECT_LT(residentInSegmentsOf(bytes), bytes / 4);
}

TEST_F(DesktopPanelsTest, FramesReachTheWindowThroughSharedMemoryOrInTheRequest) {
    struct Allowed {
        ~Allowed() {
            desktop::DesktopPanel::allowSharedMemory(true);
            desktop::DesktopPanel::setSharedPutMinimum(128 * 128);
        }
    } restore;
    // Every frame shared, none, and those smaller than the whole panel in the request (the patch's changes).
    for (const int mode : { 0, 1, 2 }) {
        const bool shared = mode != 1;
        desktop::DesktopPanel::allowSharedMemory(shared);
        desktop::DesktopPanel::setSharedPutMinimum(mode == 2 ? 200 * 32 : 0);
        auto panel = islandPanel();
        auto content = std::make_shared<PatchContent>();
        panel->setContent(content);
        const auto at = [&](int x, int y) { return test::pixelAt(panel->xWindow(), x, y).value_or(1); };
        ASSERT_TRUE(waitFor([&] { return at(50, 16) == 0x00FF00u && at(150, 16) == 0xFF0000u; })) << shared;
        for (const auto& [colour, pixel] : { std::pair { Color { 0, 0, 1, 1 }, 0x0000FFu }, { Color { 1, 1, 1, 1 }, 0xFFFFFFu }, { Color { 0, 1, 0, 1 }, 0x00FF00u } }) {
            content->change(colour);
            ASSERT_TRUE(waitFor([&] { return at(50, 16) == pixel; })) << shared << " " << std::hex << at(50, 16);
            EXPECT_EQ(at(150, 16), 0xFF0000u);
        }
        EXPECT_GT(panel->pixelsSent(), 0u);
        if (mode == 2) {
            EXPECT_GT(panel->pixelsSentShared(), 0u);
            EXPECT_LT(panel->pixelsSentShared(), panel->pixelsSent());
        } else {
            EXPECT_EQ(panel->pixelsSentShared(), shared ? panel->pixelsSent() : 0u) << shared;
        }
    }
}

// What changed while the panel was hidden shows when it comes back, and none of what it showed before.
TEST_F(DesktopPanelsTest, AChangeWhileHiddenShowsWhenThePanelIsShownAgain) {
    auto panel = islandPanel();
    auto content = std::make_shared<PatchContent>();
    panel->setContent(content);
    const auto at = [&](int x, int y) { return test::pixelAt(panel->xWindow(), x, y).value_or(1); };
    ASSERT_TRUE(waitFor([&] { return at(50, 16) == 0x00FF00u; }));
    panel->orderOut();
    content->change({ 0, 0, 1, 1 });
    panel->orderFrontRegardless();
    EXPECT_TRUE(waitFor([&] { return at(50, 16) == 0x0000FFu && at(150, 16) == 0xFF0000u; })) << std::hex << at(50, 16);
}

namespace {

// Content that fills its left part, up to `width` points, and says so in its outline; growing, it says only the
// strip it grew by changed.
class GrowingContent final : public PanelContent {
public:
    void layout(Size size) override { m_size = size; }
    void draw(Canvas& canvas) override {
        // Green, not black: a window X has not been sent anything reads black.
        canvas.fill(Path::rect({ 0, 0, width, m_size.height }), Color { 0, 1, 0, 1 });
        m_changed = {};
        ++draws;
    }
    std::optional<Path> outline() override { return Path::rect({ 0, 0, width, m_size.height }); }
    Rect damage(const Rect& bounds) override { return m_changed.intersection(bounds); }
    bool hitTest(Point) const override { return true; }
    bool handle(const Event&) override { return false; }
    void grow(double to) {
        m_changed = { width, 0, to - width, m_size.height };
        width = to;
        if (needsDisplay) needsDisplay();
    }
    double width { 100 };
    int draws { 0 };

private:
    Size m_size;
    Rect m_changed;
};

}

// Without a compositor X gives the panel only the clicks inside what it has drawn. The content grows and
// the input shape with it in one turn, in either order: a press on the new part at once reaches the panel.
TEST_F(DesktopPanelsTest, APressRightAfterTheContentAndItsInputShapeGrowReachesThePanel) {
    test::ForeignWindow below;
    for (const bool inputFirst : { false, true }) {
        SCOPED_TRACE(inputFirst ? "the input shape first" : "the content first");
        auto panel = islandPanel();
        auto content = std::make_shared<GrowingContent>();
        panel->setContent(content);
        panel->setInputRegions(std::vector<Rect> { { 656, 950, 100, 32 } });
        ASSERT_TRUE(waitFor([&] {
            const auto outline = test::boundingShape(panel->xWindow());
            return test::covers(outline, 50, 16) && !test::covers(outline, 150, 16);
        }));
        int reached = 0;
        auto sub = panel->didReceiveEvent.connect([&](const Event& e) { reached += e.type == EventType::leftMouseDown; });

        const auto grow = [&] { content->grow(200); };
        const auto takeAll = [&] { panel->setInputRegions(std::vector<Rect> { { 656, 950, 200, 32 } }); };
        if (inputFirst) {
            takeAll();
            grow();
        } else {
            grow();
            takeAll();
        }
        ASSERT_TRUE(waitFor([&] { return test::covers(test::inputShape(panel->xWindow()), 150, 16); }));
        click({ 656 + 150, 966 });
        EXPECT_TRUE(waitFor([&] { return reached == 1 || below.pollPress(); }));
        EXPECT_EQ(reached, 1) << "the press reached the panel";
        EXPECT_FALSE(below.pollPress());
    }
}

// Without a compositor a wider outline lets in pixels X never held, and X says so with an expose; the put of the
// new strip right after the outline already painted them: each pixel reaches X once, in the request or shared.
TEST_F(DesktopPanelsTest, AnOutlineThatGrowsSendsXEachNewPixelOnce) {
    struct Restore {
        ~Restore() { desktop::DesktopPanel::setSharedPutMinimum(128 * 128); }
    } restore;
    for (const std::uint64_t sharedFrom : { std::uint64_t(128 * 128), std::uint64_t(0) }) {
        SCOPED_TRACE(sharedFrom ? "in the request" : "shared");
        desktop::DesktopPanel::setSharedPutMinimum(sharedFrom);
        auto panel = islandPanel();
        auto content = std::make_shared<GrowingContent>();
        panel->setContent(content);
        const auto at = [&](int x, int y) { return test::pixelAt(panel->xWindow(), x, y).value_or(1); };
        ASSERT_TRUE(waitFor([&] {
            const auto outline = test::boundingShape(panel->xWindow());
            return at(50, 16) == 0x00FF00u && test::covers(outline, 50, 16) && !test::covers(outline, 150, 16);
        }));
        // Mapping brings more than one expose of the whole window, and the first may be drawn before the next is
        // read; the expose of a wider outline comes after its put: the count settles over a few round trips.
        const auto settled = [&] {
            std::uint64_t sent = panel->pixelsSent();
            int unchanged = 0;
            return waitFor([&] {
                unchanged = panel->pixelsSent() == sent ? unchanged + 1 : 0;
                sent = panel->pixelsSent();
                return unchanged == 3;
            });
        };
        ASSERT_TRUE(settled());
        const std::uint64_t before = panel->pixelsSent();

        content->grow(160);
        ASSERT_TRUE(waitFor([&] { return test::covers(test::boundingShape(panel->xWindow()), 150, 16); }));
        ASSERT_TRUE(settled());
        EXPECT_EQ(panel->pixelsSent() - before, 60u * 32u) << "the strip once, not " << 2 * 60 * 32 << " or the window's " << 200 * 32;
        for (const int x : { 100, 101, 130, 158, 159 })
            for (const int y : { 0, 1, 16, 30, 31 }) EXPECT_EQ(at(x, y), 0x00FF00u) << x << "," << y;
        EXPECT_EQ(at(50, 16), 0x00FF00u);
    }
}

// Another client's window over the panel takes its pixels; uncovered, the panel gets them back.
TEST_F(DesktopPanelsTest, APanelUncoveredByAnotherWindowShowsItsPixelsAgain) {
    auto panel = islandPanel();
    auto content = std::make_shared<GrowingContent>();
    panel->setContent(content);
    const auto at = [&](int x, int y) { return test::pixelAt(panel->xWindow(), x, y).value_or(1); };
    ASSERT_TRUE(waitFor([&] { return at(50, 16) == 0x00FF00u; }));
    Display* d = XOpenDisplay(test::privateDisplayName().c_str());
    ASSERT_NE(d, nullptr);
    const auto place = test::geometryOf(panel->xWindow());
    const Window cover = XCreateSimpleWindow(d, DefaultRootWindow(d), place.x, place.y, 200, 32, 0, 0, 0xFF00FF);
    XSetWindowAttributes a;
    a.override_redirect = True;
    XChangeWindowAttributes(d, cover, CWOverrideRedirect, &a);
    XMapRaised(d, cover);
    XSync(d, False);
    const std::uint64_t before = panel->pixelsSent();
    XDestroyWindow(d, cover);
    XCloseDisplay(d);
    ASSERT_TRUE(waitFor([&] { return panel->pixelsSent() > before; }));
    for (const int x : { 0, 50, 99 })
        for (const int y : { 0, 16, 31 }) EXPECT_TRUE(waitFor([&] { return at(x, y) == 0x00FF00u; })) << x << "," << y << " " << std::hex << at(x, y);
}
