// The expanded header alone, drawn through the Qt canvas on a 1512 × 982 notched display at island scales 1
// and 1.25, written to the build folder and checked against reference pictures: at rest (readouts, icons, empty lanes, dock sides,
// the timer chip, the arrange button), in each context, with the editor lanes open and with a communication
// previewed. The header is drawn on its own, so the whole set takes a few seconds even in a sanitizer build.
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "Platform/Desktop/QPainterCanvas.hpp"
#include "Platform/Desktop/QtTextShaper.hpp"
#include "Tarnwick/Communication/NotificationHeaderPreviewPolicy.hpp"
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

// Every note comes from the same app. Its one id fills both the identifier and the live delivery
// ID, so notes that must count as different deliveries need different ids.
AppNotificationState note(const std::string& id, const std::string& title, const std::string& body) {
    AppNotificationState n;
    n.identifier = id;
    n.bundleIdentifier = "com.example.mail";
    n.title = title;
    n.body = body;
    n.liveDeliveryID = id;
    return n;
}

// Draws the header in a view tree of its own, but the state it shows lives in the presentation,
// the model and the content view `v` that the whole test shares. A picture therefore depends on
// three steps in order: reset() clears the last state, the state's own function sets the new one,
// and drawHeader() sizes, lays out and compares it.
class HeaderPictures : public test::IslandPicturesFixture {
protected:
    // Clears panes, editing modes, the communication preview and the two flags held by the view.
    // It does not itself touch the crown layout, the readout mode, the playing track, the timer,
    // the expanded page, the face unlock step or the notification history. Those carry over from
    // one state to the next until a state sets them again.
    void reset() {
        test::closeEveryPane(*presentation);
        presentation->isEditingGlanceLayout = false;
        presentation->isArrangingSections = false;
        presentation->isEditingHomeActions = false;
        presentation->isEditingPages = false;
        presentation->isWeatherSettingsPopoverOpen = false;
        presentation->headerCommunicationPolicy = NotificationHeaderPreviewPolicy {};
        model->communicationActivity = std::nullopt;
        v.armedToClearNotifications.set(false);
        v.showingGlanceWidgetPicker.set(false);
        loop.runUntilIdle();
    }
    // The header across the open island's width on a black plate, with the notch drawn in, 2 pixels a point.
    ::testing::AssertionResult drawHeader(const std::string& name) {
        // The size below is computed from the presentation, so work queued by the state just set
        // has to run first.
        loop.runUntilIdle();
        // Sized for what it shows, as the controller sizes it.
        presentation->geometry = expandedIslandSize(*presentation, base, base.screenFrame);
        // What reacts to the new geometry runs before the scale and the sizes are read back from
        // it.
        loop.runUntilIdle();
        const double f = presentation->effectiveScale();
        const NotchGeometry& g = presentation->geometry.get();
        // The notch height is taken back to unscaled points, given 12 more, scaled, and then given
        // 8 that do not scale. With both scales at 1.25, a notch 40 high gives (40 / 1.25 + 12) *
        // 1.25 + 8 = 63 points.
        const Size area { g.expandedSize.width * f, (g.notchRect.height() / g.expandedScale + 12) * f + 8 };
        // When the effective scale equals the geometry's own scale the two factors cancel, and the
        // notch is drawn at the size of its rectangle.
        const Size notch { g.notchRect.width() / g.expandedScale * f, g.notchRect.height() / g.expandedScale * f };
        // The notch shape is a shade lighter than the black behind it, so its edge can be seen in
        // the picture; the header lies over both.
        View shown = ZStack(Alignment::top, { View(Color::black),
                                              UnevenRoundedRectangle(0, 10 * f, 10 * f, 0).fill(Color(0.12, 0.12, 0.14)).frame(ui::size(notch.width, notch.height)),
                                              v.expandedHeader(false) })
                         .frame(ui::size(area.width, area.height))
                         .environment<IslandLayoutScaleKey>({ f, 2 })
                         .colorScheme(ColorScheme::dark);
        testing::LaidOutView laid(shown, ProposedSize { area.width, area.height }, {}, &shaper, &loop.main());
        loop.runUntilIdle();
        laid.root().update();
        // Half a second on the virtual clock and a second update carry time-driven changes to the
        // same point in every run before anything is drawn.
        loop.advance(0.5);
        laid.root().update();
        QPainterCanvas canvas(area, 2, { 0.16, 0.17, 0.2, 1 });
        laid.draw(canvas);
        // Any effective scale other than exactly 1 gets the 1.25 suffix, so a further scale needs
        // a suffix of its own or it shares those files. At scale 1 the state "files" is compared
        // as header-files-1x.png.
        const std::string suffix = presentation->effectiveScale() == 1 ? "-1x" : "-125";
        return test::matchesReference(canvas, "header-" + name + suffix + ".png");
    }
};

// One table of states is walked once per scale. The order of the entries matters, because several
// of them rely on or undo what an earlier one left in the model.
TEST_F(HeaderPictures, AtRestInEachContextWithTheEditorLanesAndAPreview) {
    const Tile notes = appTile("com.example.notes", "Notes");
    Tile mute;
    mute.id = Uuid::random();
    mute.label = "Mute";
    mute.systemImage = "speaker.slash.fill";
    mute.action = TileAction::of(TileAction::Kind::toggleMute);
    // The window-shelf state loads windows by this bundle identifier, which the tile above carries
    // too, so the app is launched before any state runs.
    sim.workspace.launch(platform::sim::AppSpec::named("Notes", "com.example.notes"), true);
    const struct {
        const char* name;
        // The fixture's objects come in as arguments; only the states that need the local tiles
        // capture, by reference, and those tiles outlive the table.
        std::function<void(IslandPresentation&, IslandViewModel&, ContentView&)> set;
    } states[] = {
        { "rest-docks", [](IslandPresentation&, IslandViewModel&, ContentView&) {} },
        { "rest-readouts",
          [](IslandPresentation& p, IslandViewModel& m, ContentView&) {
              // reset() closes this popover before each state, so every rest state that wants it
              // open opens it again.
              p.isWeatherSettingsPopoverOpen = true;
              // The first list is the left lane and the second the right.
              m.crownLayout = CrownLayout { { EarSlot::time, EarSlot::battery }, { EarSlot::notifications, EarSlot::date } };
              m.crownReadoutMode = CrownReadoutMode::text;
          } },
        { "rest-icons",
          [](IslandPresentation& p, IslandViewModel& m, ContentView&) {
              p.isWeatherSettingsPopoverOpen = true;
              // The same slots as in the readouts state, so the two pictures differ by the readout
              // mode.
              m.crownLayout = CrownLayout { { EarSlot::time, EarSlot::battery }, { EarSlot::notifications, EarSlot::date } };
              m.crownReadoutMode = CrownReadoutMode::icons;
          } },
        { "rest-empty-lanes",
          [](IslandPresentation& p, IslandViewModel& m, ContentView&) {
              p.isWeatherSettingsPopoverOpen = true;
              m.crownLayout = CrownLayout {};
          } },
        { "rest-arrange",
          [](IslandPresentation& p, IslandViewModel& m, ContentView&) {
              p.isWeatherSettingsPopoverOpen = true;
              // No later state assigns the page directly; the arrange state passes on whichever
              // page is current.
              p.expandedPage = 2;
              NowPlayingState track;
              track.title = "Song";
              m.nowPlaying = track;
          } },
        { "rest-timer-chip",
          [](IslandPresentation&, IslandViewModel& m, ContentView&) {
              // The track, the lanes and the readout mode come from the states above and outlive
              // reset(), so they are put back here.
              m.nowPlaying = std::nullopt;
              m.crownLayout = CrownLayout::defaultLayout();
              m.crownReadoutMode = CrownReadoutMode::automatic;
              // The timer keeps running into the ringing state, which only raises the flag on top
              // of it; the files state ends both.
              m.startTimer(25);
          } },
        { "rest-timer-ringing", [](IslandPresentation&, IslandViewModel& m, ContentView&) { m.timerRinging = true; } },
        { "files", [](IslandPresentation& p, IslandViewModel& m, ContentView&) {
              m.timerRinging = false;
              m.cancelTimer();
              p.openFiles();
          } },
        { "passwords", [](IslandPresentation& p, IslandViewModel&, ContentView&) { p.openPasswords(); } },
        { "settings", [](IslandPresentation& p, IslandViewModel&, ContentView&) { p.openSettings(SettingsSection::general); } },
        { "face-unlock-setup",
          [](IslandPresentation& p, IslandViewModel&, ContentView&) {
              // The settings are opened again because reset() has closed every pane since the last
              // state.
              p.openSettings(SettingsSection::general);
              p.faceUnlockSetup.step = FaceUnlockSetupFlowModel::Step::password;
          } },
        { "notifications-armed",
          [](IslandPresentation& p, IslandViewModel& m, ContentView& view) {
              // reset() does not set the setup step, so it is closed here or the password step
              // would carry on into this state.
              p.faceUnlockSetup.step = FaceUnlockSetupFlowModel::Step::closed;
              m.notificationHistory = std::vector { note("a", "Mail", "Lunch?"), note("b", "Mail", "Tomorrow") };
              p.isNotificationCenterOpen = true;
              view.armedToClearNotifications.set(true);
          } },
        { "window-shelf",
          [&](IslandPresentation& p, IslandViewModel&, ContentView& view) {
              p.openWindowShelf(notes);
              view.windowShelf.get()->loadWindows("com.example.notes");
          } },
        { "widgets-picker",
          [](IslandPresentation& p, IslandViewModel&, ContentView& view) {
              p.isEditingGlanceLayout = true;
              view.showingGlanceWidgetPicker.set(true);
          } },
        { "arrange", [](IslandPresentation& p, IslandViewModel&, ContentView&) { p.beginArrangingSections(p.expandedPage.get()); } },
        { "actions", [](IslandPresentation& p, IslandViewModel&, ContentView&) { p.isEditingHomeActions = true; } },
        { "pages", [](IslandPresentation& p, IslandViewModel&, ContentView&) { p.isEditingPages = true; } },
        { "page-editor-new", [](IslandPresentation& p, IslandViewModel&, ContentView&) { p.openPageEditor(std::nullopt, false); } },
        { "page-editor-existing", [](IslandPresentation& p, IslandViewModel&, ContentView&) { p.openPageEditor(IslandExpandedPage(2), false); } },
        { "quick-actions", [&](IslandPresentation& p, IslandViewModel&, ContentView&) { p.showQuickActions(mute); } },
        { "readout-panel", [](IslandPresentation& p, IslandViewModel&, ContentView&) { p.toggleCrownSlot(EarSlot::battery); } },
        { "weather-panel", [](IslandPresentation& p, IslandViewModel&, ContentView&) { p.toggleCrownSlot(EarSlot::weather); } },
        { "editor-lanes", [](IslandPresentation& p, IslandViewModel&, ContentView&) { p.openCrownEditorLane(EarPosition::left); } },
        { "preview",
          [](IslandPresentation& p, IslandViewModel& m, ContentView&) {
              const CommunicationActivity activity = note("d1", "Mail", "Are we still on for lunch tomorrow?");
              m.communicationActivity = activity;
              NotificationHeaderPreviewPolicy policy;
              // The policy's delivery ID is derived from the same activity the model holds, so the
              // header route applies to that very message.
              policy.deliveryID = communicationActivityID(activity);
              policy.route = NotificationHeaderPreviewPolicy::Route::header;
              p.headerCommunicationPolicy = policy;
          } },
        { "preview-in-context",
          [](IslandPresentation& p, IslandViewModel& m, ContentView&) {
              // A different id from the preview above makes this a new delivery, now arriving
              // while the battery panel is open.
              const CommunicationActivity activity = note("d2", "Mail", "Are we still on for lunch tomorrow?");
              p.toggleCrownSlot(EarSlot::battery);
              m.communicationActivity = activity;
              NotificationHeaderPreviewPolicy policy;
              policy.deliveryID = communicationActivityID(activity);
              policy.route = NotificationHeaderPreviewPolicy::Route::header;
              p.headerCommunicationPolicy = policy;
          } },
    };
    for (double scale : { 1.0, 1.25 }) {
        setScale(scale);
        // On the second pass the island may still be open from the first.
        if (!presentation->isExpanded()) expand();
        // reset() leaves the lanes alone, so each scale starts them from the default here.
        model->crownLayout = CrownLayout::defaultLayout();
        for (const auto& state : states) {
            reset();
            state.set(*presentation, *model, v);
            // An expectation rather than an assertion: one picture that differs does not stop the
            // others from being drawn, and the state's name tells which it was.
            EXPECT_TRUE(drawHeader(state.name)) << state.name;
        }
        // The picker the Add Widget button's popover holds, as a child panel shows it.
        reset();
        presentation->isEditingGlanceLayout = true;
        const double f = presentation->effectiveScale();
        View picker = v.widgetPickerPopover().background(Color(0.11, 0.11, 0.13)).environment<IslandLayoutScaleKey>({ f, 2 }).colorScheme(ColorScheme::dark);
        // With no size proposed the picker takes its own, and the canvas below is made to fit it,
        // so the update has to come before the size is read.
        testing::LaidOutView laid(picker, ProposedSize {}, {}, &shaper, &loop.main());
        laid.root().update();
        QPainterCanvas canvas(laid.size(), 2, { 0.16, 0.17, 0.2, 1 });
        laid.draw(canvas);
        EXPECT_TRUE(test::matchesReference(canvas, std::string("header-widget-picker") + (scale == 1 ? "-1x" : "-125") + ".png"));
        model->timerRinging = false;
        model->cancelTimer();
    }
}

}
}
