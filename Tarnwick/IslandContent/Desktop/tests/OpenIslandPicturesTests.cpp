// The open island drawn through the Qt canvas on a 1512 × 982 notched display at island scales 1 and 1.25,
// written to the build folder and checked against reference pictures: the container with each pane, the window shelf with its
// message, the lesson panel, the quick actions in both forms and the Xcode menus against a scripted context.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/Desktop/tests/IslandPicturesFixture.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "Tests/Support/BuildFolder.hpp"
#include "Tests/Support/Desktop/ReferencePictures.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using namespace ui;
using platform::desktop::QPainterCanvas;
using platform::desktop::QtTextShaper;

using test::appTile;

// Each picture comes from state set on the fixture's presentation or model and is then drawn in
// one of two ways: drawRoot draws the whole island in its panel, drawView lays out a single view
// apart from it. Both give back an assertion result, so a mismatch is reported at the caller's
// EXPECT_TRUE and the later pictures are still drawn.
class OpenIslandPictures : public test::IslandPicturesFixture {
protected:
    // The loop runs until idle so that work the closing queued is done before the next pane opens.
    void reset() {
        test::closeEveryPane(*presentation);
        loop.runUntilIdle();
    }
    // The root in a panel around the open island, at 2 pixels a point.
    // Past the panes' entrance, so they are drawn as they stay.
    ::testing::AssertionResult drawRoot(const std::string& file) { return IslandPicturesFixture::drawRoot(file, { 80, 40 }, 0.5); }
    // One view on a dark island-coloured plate.
    ::testing::AssertionResult drawView(View content, Size area, const std::string& file, ColorScheme scheme = ColorScheme::dark) {
        // The padding follows the island's scale, while the caller passes an area already scaled:
        // at a factor of 1.25 the padding is 15 points, inside an area of 800 × 250 for a 640 ×
        // 200 picture. Padding comes before the frame, so it takes room from the area rather than
        // adding to it.
        const double f = presentation->effectiveScale();
        View shown = content.padding(12 * f)
                         .frame(ui::size(area.width, area.height))
                         .background(scheme == ColorScheme::dark ? Color::black : Color::white)
                         .environment<IslandLayoutScaleKey>({ f, 2 })
                         .colorScheme(scheme);
        testing::LaidOutView laid(shown, ProposedSize { area.width, area.height }, {}, &shaper, &loop.main());
        loop.runUntilIdle();
        // Takes up what the loop's work changed before the clock moves on.
        laid.root().update();
        // Past the tiles' entrance.
        loop.advance(1);
        // The clock alone does not redraw the tree: this update brings it to where the entrance
        // has ended.
        laid.root().update();
        // At 2 pixels a point, an area of 640 × 200 gives a picture of 1280 × 400 pixels.
        QPainterCanvas canvas(area, 2, { 0.16, 0.17, 0.2, 1 });
        laid.draw(canvas);
        return test::matchesReference(canvas, file);
    }
};

TEST_F(OpenIslandPictures, TheContainerWithEachPane) {
    const Tile notes = appTile("com.example.notes", "Notes");
    const struct {
        const char* name;
        // A std::function, as the window shelf's lambda captures the tile and so does not convert
        // to a plain function pointer.
        std::function<void(IslandPresentation&)> open;
    } panes[] = {
        { "files", [](IslandPresentation& p) { p.isFilesOpen = true; } },
        { "passwords", [](IslandPresentation& p) { p.isPasswordsOpen = true; } },
        { "settings", [](IslandPresentation& p) { p.settingsSection = SettingsSection::general; } },
        { "page-editor", [](IslandPresentation& p) { p.isPageEditorOpen = true; } },
        { "notifications", [](IslandPresentation& p) { p.isNotificationCenterOpen = true; } },
        { "crown-editor", [](IslandPresentation& p) { p.crownEditorLane = EarPosition::left; } },
        { "ear-panel", [](IslandPresentation& p) { p.activeCrownSlot = EarSlot::battery; } },
        { "window-shelf", [&](IslandPresentation& p) { p.activeWindowShelfTile = notes; } },
        { "home", [](IslandPresentation&) {} },
    };
    for (double scale : { 1.0, 1.25 }) {
        setScale(scale);
        // The island stays open between passes, so it is expanded only when found compact.
        if (!presentation->isExpanded()) expand();
        for (const auto& pane : panes) {
            // Each entry sets its own state and clears no other, so without this the passwords
            // picture would still have the files pane open. Home sets nothing and shows what the
            // reset leaves.
            reset();
            pane.open(*presentation);
            // The file name carries pane and scale, as in open-island-files-1x.png and
            // open-island-files-125.png.
            EXPECT_TRUE(drawRoot(std::string("open-island-") + pane.name + (scale == 1 ? "-1x" : "-125") + ".png")) << pane.name;
        }
    }
}

TEST_F(OpenIslandPictures, TheWindowShelfWithWindowsAndTheLessonPanel) {
    setScale(1);
    expand();
    auto& shelf = *v.windowShelf.get();
    // Both operations are replaced before the tile is set and the load starts, so the shelf lists
    // these two scripted windows and not whatever is open on the machine.
    shelf.operations.isTrusted = [] { return true; };
    shelf.operations.batchInventory = [](const std::string& app, const std::vector<std::string>&, const WindowShelfReadContext&, const CancellationToken&) {
        WindowShelfBatchInventoryResult r;
        r.windows = { WindowShelfItem { .id = "1", .bundleIdentifier = app, .title = "Meeting notes", .windowID = 1 },
                      WindowShelfItem { .id = "2", .bundleIdentifier = app, .title = "Shopping list", .windowID = 2 } };
        r.counts[app] = 2;
        return r;
    };
    presentation->activeWindowShelfTile = appTile("com.example.notes", "Notes");
    shelf.loadWindows("com.example.notes");
    // The list may arrive after loadWindows returns, so the picture waits for both windows.
    loop.runUntil([&] { return shelf.windows->size() == 2; });
    EXPECT_TRUE(drawRoot("open-island-window-shelf-windows.png"));
    IslandFeaturePractice practice;
    practice.topic = IslandLearningTopic::apps;
    practice.tasks = { { IslandPracticeSignal::windowChosen, "Choose a window" }, { IslandPracticeSignal::windowClosed, "Close a window" } };
    presentation->featurePractice = practice;
    // The shelf's tile is still active here, so the lesson is drawn together with the shelf.
    EXPECT_TRUE(drawRoot("open-island-window-shelf-lesson.png"));
    reset();
    // Set again after the reset, so the picture does not depend on the practice outliving it.
    presentation->featurePractice = practice;
    EXPECT_TRUE(drawRoot("open-island-lesson.png"));
}

TEST_F(OpenIslandPictures, QuickActionsAndXcodeMenusInBothForms) {
    setScale(1);
    expand();
    // The active scheme and the selected destination below are both entries of their lists.
    model->xcodeWorkspaces = { "Tarnwick.xcodeproj", "Tools.xcworkspace" };
    model->xcodeSchemes = { "Tarnwick", "Tests" };
    model->activeXcodeScheme = "Tarnwick";
    model->xcodeRunDestinations = { "My Mac" };
    model->selectedXcodeRunDestination = "My Mac";
    const Tile xcode = appTile(ContentView::xcodeBundleIdentifier, "Xcode");
    for (double scale : { 1.0, 1.25 }) {
        setScale(scale);
        const std::string s = scale == 1 ? "-1x" : "-125";
        EXPECT_TRUE(drawView(v.quickActionsView(xcode, false), { 640 * scale, 200 * scale }, "open-island-quick-actions-full" + s + ".png"));
        EXPECT_TRUE(drawView(v.quickActionsView(xcode, true), { 360 * scale, 160 * scale }, "open-island-quick-actions-compact" + s + ".png"));
        EXPECT_TRUE(drawView(v.xcodeHeaderMenu(false), { 640 * scale, 70 * scale }, "open-island-xcode-menus-full" + s + ".png"));
        EXPECT_TRUE(drawView(v.xcodeHeaderMenu(true), { 420 * scale, 60 * scale }, "open-island-xcode-menus-compact" + s + ".png"));
    }
    // The scale is still the loop's last, 1.25, here and for the pane below, so reordering the
    // scales changes both pictures.
    EXPECT_TRUE(drawView(v.xcodeHeaderMenu(false), { 640, 70 }, "open-island-xcode-menus-light.png", ColorScheme::light));
    // The tile is set on the presentation and the whole root drawn, where the pictures above build
    // the view directly.
    presentation->activeQuickActionTile = xcode;
    EXPECT_TRUE(drawRoot("open-island-quick-actions-pane.png"));
}

}
}
