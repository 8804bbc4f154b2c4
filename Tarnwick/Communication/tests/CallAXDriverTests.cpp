/*
 * Exercises CallAXDriver end to end against simulated accessibility trees, so finding, judging and
 * pressing call controls can be checked without a real call or screen. Each test builds its own
 * fixture, adds banners, windows or menus to the trees, calls the driver, and then compares the
 * result with the actions the elements performed and the pointer events that were posted. The
 * driver reaches the outside only through the callbacks in its environment, and these read and
 * write the fixture's public fields, so a test can change a field between two calls and the next
 * call sees it. Time is one of those fields, which makes waits instant and durations exact. Tests
 * that need a control to appear during a hover install a hook that edits the tree while the driver
 * is still inside its call.
 */
#include <gtest/gtest.h>

#include <map>

#include "Foundation/Logger.hpp"
#include "Platform/Sim/SimAccessibility.hpp"
#include "Tarnwick/Communication/CallAXDriver.hpp"

namespace tarnwick {
namespace {

using platform::sim::SimAccessibility;
using platform::sim::SimAccessibilityElement;
using CallNode = std::shared_ptr<SimAccessibilityElement>;

// The values only have to differ from one another, since they key the simulated trees, the process
// table and the window list. The last one belongs to a process that is never entered in the
// running table.
constexpr std::int32_t kCallCenterPID = 301;
constexpr std::int32_t kCallFaceTimePID = 302;
constexpr std::int32_t kCallPhonePID = 303;
constexpr std::int32_t kCallOtherPID = 399;
const Date kCallT0 = Date::fromTimeIntervalSinceReferenceDate(810000000);
// Spans x 1000 to 1360 and y 40 to 160, so its centre is (1180, 100). It lies inside both the
// fixture's notification window and its 1440 by 900 screen, and its height of 120 is above the 100
// points below which a banner is not clicked.
const Rect kCallBannerFrame(1000, 40, 360, 120);

// One posted event, stamped with the fixture's elapsed seconds at the moment of posting, so the
// gap between two records equals the time the driver waited between them.
struct CallPointerRecord {
    CallPointerEvent event;
    Point at;
    double time;
};

// Sim trees for the three applications, a process table, a pointer that records what is posted, and a
// clock that the driver's waits advance.
struct CallDriverFixture {
    // Must stay declared before the driver and the nodes below, because members are initialised in
    // declaration order and both use it.
    SimAccessibility ax;
    // Only the notification process runs at first; app() adds others. This table answers lookups
    // by bundle, while the exited set answers whether a known pid is still alive, so a test that
    // ends a process has to change both.
    std::map<std::string, std::int32_t> running { { kNotificationCenterBundleID, kCallCenterPID } };
    std::set<std::int32_t> exited;
    // Counts the calls that reach the process table. An unchanged count after a query shows that
    // the driver answered from its cache.
    std::map<std::string, int> lookups;
    // One window of the notification process that encloses the default banner frame. Without a
    // visible window of that process the banner scan stops before it touches the tree.
    std::vector<platform::WindowInfo> windows { { .ownerPID = kCallCenterPID, .bounds = Rect(990, 30, 380, 200) } };
    double elapsed { 0 };
    Point pointer { 200, 300 };
    bool buttonHeld { false };
    std::vector<CallPointerRecord> posted;
    // Runs after the event has been recorded and the pointer moved, so a hook can add a control to
    // the tree as though the hover had revealed it.
    std::function<void(CallPointerEvent, Point)> onPointer;
    // Runs in the middle of a lookup, after it is counted and before the table is searched, so a
    // test can interleave other driver calls with it.
    std::function<void(const std::string&)> onLookUp;

    // The callbacks capture this, so they stay bound to the fixture they were created in; a copied
    // fixture would hold a driver that still reads the original's fields.
    CallAXDriver driver { CallAXEnvironment {
        .accessibility = ax,
        .windowList = [this]() -> std::optional<std::vector<platform::WindowInfo>> { return windows; },
        .lookUpProcess = [this](const std::string& bundle) -> std::optional<std::int32_t> {
            ++lookups[bundle];
            if (onLookUp) onLookUp(bundle);
            const auto it = running.find(bundle);
            return it == running.end() ? std::nullopt : std::optional(it->second);
        },
        .processExists = [this](std::int32_t pid) { return !exited.count(pid); },
        .screenFrames = [] { return std::vector<Rect> { Rect(0, 0, 1440, 900) }; },
        .pointerLocation = [this]() -> std::optional<Point> { return pointer; },
        .mouseButtonDown = [this] { return buttonHeld; },
        .postPointerEvent =
            [this](CallPointerEvent e, Point p) {
                posted.push_back({ e, p, elapsed });
                // Only moves change the reported location. A press or release is recorded with its
                // point but leaves the pointer where the last move put it.
                if (e == CallPointerEvent::moved) pointer = p;
                if (onPointer) onPointer(e, p);
            },
        .sleep = [this](double s) { elapsed += s; },
        .now = [this] { return kCallT0.addingTimeInterval(elapsed); },
    } };

    CallNode center = ax.application(kCallCenterPID);
    CallNode centerWindow = center->child("AXWindows");

    // Adds a banner under the given parent, or under the notification window when the parent is
    // null. Position and size are set as separate attributes, and hover and probe points are
    // derived from the resulting frame.
    CallNode banner(std::string description, Rect frame = kCallBannerFrame, const CallNode& parent = nullptr) {
        CallNode b = (parent ? parent : centerWindow)->child();
        b->text("AXSubrole", "AXNotificationCenterBanner").text("AXRole", "AXGroup").text("AXDescription", std::move(description));
        b->set("AXPosition", { frame.origin }).set("AXSize", { frame.size });
        return b;
    }
    static CallNode control(const CallNode& parent, std::string role, std::string title) {
        CallNode c = parent->child();
        c->text("AXRole", std::move(role)).text("AXTitle", std::move(title));
        return c;
    }
    static void staticText(const CallNode& parent, std::string value) {
        parent->child()->text("AXRole", "AXStaticText").text("AXValue", std::move(value));
    }
    // Makes the process findable by bundle and gives its tree an application role. Calling it
    // again for the same bundle replaces the pid in the table.
    CallNode app(const std::string& bundle, std::int32_t pid) {
        running[bundle] = pid;
        CallNode a = ax.application(pid);
        a->text("AXRole", "AXApplication");
        return a;
    }
    static CallNode window(const CallNode& app, Rect frame = Rect(200, 100, 600, 400)) {
        CallNode w = app->child("AXWindows");
        w->text("AXRole", "AXWindow").set("AXPosition", { frame.origin }).set("AXSize", { frame.size });
        return w;
    }
    // Looks at the last record rather than at the current location, so it holds only if something
    // was posted and the final event was the restoring move. A run that never touched the pointer
    // fails here even though the pointer is still at its start.
    bool pointerBackAt(Point start) const { return !posted.empty() && posted.back().event == CallPointerEvent::moved
                                                  && posted.back().at == start; }
};

TEST(CallAXDriver, ControlKindsFollowTheFirstLabelAndTheWordTables) {
    struct Case {
        CallActionKind kind;
        std::string role;
        std::vector<std::string> texts;
        bool expected;
    };
    // Rows come in near pairs that mark the limits of the matching. Case and surrounding white
    // space are ignored, yet "Muted" and "Endless" show that a word must match whole. In the
    // "Decline" row the first label alone would qualify, but the second text, "voicemail", rules
    // it out, so later texts can still exclude a control. An element without texts matches
    // nothing.
    const std::vector<Case> cases {
        { CallActionKind::accept, "AXButton", { "Accept" }, true },
        { CallActionKind::accept, "AXButton", { " answer \n" }, true },
        { CallActionKind::accept, "AXCheckBox", { "Join call" }, true },
        { CallActionKind::accept, "AXStaticText", { "Accept" }, false },
        { CallActionKind::accept, "AXButton", { "Answer with message" }, false },
        { CallActionKind::decline, "AXPopUpButton", { "Ignore" }, true },
        { CallActionKind::decline, "AXButton", { "Decline", "voicemail" }, false },
        { CallActionKind::mute, "AXButton", { "Microphone" }, true },
        { CallActionKind::mute, "AXButton", { "Muted" }, false },
        { CallActionKind::end, "AXButton", { "Hang up" }, true },
        { CallActionKind::end, "AXButton", { "Endless" }, false },
        { CallActionKind::end, "AXButton", {}, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(CallAXDriver::isControlOfKind(c.kind, c.role, c.texts), c.expected)
            << c.role << " " << (c.texts.empty() ? "" : c.texts[0]);
}

TEST(CallAXDriver, TheControlWalkPrefersExactLabelsAndReadsMuteStates) {
    CallDriverFixture f;
    const CallNode root = f.center->child();
    root->text("AXRole", "AXGroup");
    // Placed before "Accept" so that the exact label has to displace an earlier, looser match;
    // "Join now" follows it to show that a later loose match does not take the place back.
    const CallNode join = CallDriverFixture::control(root, "AXButton", "Join");
    const CallNode accept = CallDriverFixture::control(root, "AXButton", "Accept");
    CallDriverFixture::control(root, "AXButton", "Join now");
    const CallNode reply = CallDriverFixture::control(root, "AXButton", "Message mute");
    CallDriverFixture::control(root, "AXButton", "Decline with message");
    CallDriverFixture::control(root, "AXTextArea", "Decline");
    CallAXDriver::ControlScan scan;
    f.driver.scanControls(root, 0, 10, CallAXDriver::bannerSkipRoles(), scan, std::nullopt);
    EXPECT_EQ(scan.answer, accept);
    EXPECT_TRUE(scan.answerIsExact);
    EXPECT_NE(scan.answer, join);
    EXPECT_FALSE(scan.decline) << "excluded words and skipped roles give no decline";
    EXPECT_FALSE(scan.end);
    EXPECT_EQ(scan.mute, reply) << "an excluded control can still be the mute control";
    // Join, Accept, Join now, Message mute and Decline with message are counted. The text area is
    // not, since its role is skipped.
    EXPECT_EQ(scan.controlCount, 5);

    // An empty value means that AXValue is not set on the control at all, and an empty muted means
    // that the scan is expected to leave the state unknown.
    struct MuteCase {
        std::string role;
        std::string title;
        std::optional<double> value;
        std::optional<bool> muted;
    };
    // The title decides how the value is read. A "Mute" box at 1 is muted, while a "Microphone"
    // button at 1 is live and so not muted; without a value the microphone's state stays unknown.
    // "Unmute" means muted even with a value of 0, and a plain "Mute" button without a value means
    // not muted.
    const std::vector<MuteCase> mutes {
        { "AXCheckBox", "Mute", 1.0, true },
        { "AXButton", "Microphone", 1.0, false },
        { "AXButton", "Microphone", std::nullopt, std::nullopt },
        { "AXButton", "Unmute", 0.0, true },
        { "AXButton", "Mute", std::nullopt, false },
    };
    for (const auto& m : mutes) {
        // A fresh parent for each row keeps the controls of earlier rows out of the scan, although
        // all rows share one fixture.
        const CallNode holder = f.center->child();
        const CallNode c = CallDriverFixture::control(holder, m.role, m.title);
        if (m.value) c->set("AXValue", { *m.value });
        CallAXDriver::ControlScan muteScan;
        f.driver.scanControls(holder, 0, 10, CallAXDriver::bannerSkipRoles(), muteScan, std::nullopt);
        EXPECT_EQ(muteScan.mute, c);
        EXPECT_EQ(muteScan.muted, m.muted) << m.role << " " << m.title;
    }
}

TEST(CallAXDriver, TheBestCallBannerWinsAndOtherBannersAreRejected) {
    CallDriverFixture f;
    // Speaks of an incoming call but offers only an unrelated control, so the wording of the
    // description must not be enough to win.
    const CallNode options = f.banner("Incoming call from Ada");
    CallDriverFixture::control(options, "AXButton", "Options");
    const CallNode missed = f.banner("FaceTime notification");
    CallDriverFixture::staticText(missed, "Missed Call");
    const CallNode ongoing = f.banner("FaceTime notification");
    CallDriverFixture::control(ongoing, "AXButton", "End");
    // Built fourth of five, so neither the first nor the last banner found can win by position.
    // Its description says Phone while its text says FaceTime Video, and the expected source and
    // video flag follow the text.
    const CallNode ringing = f.banner("Phone notification, Incoming call");
    CallDriverFixture::staticText(ringing, "Ada Lovelace");
    CallDriverFixture::staticText(ringing, "FaceTime Video");
    // The avatar's description must not leak into the collected texts, which are compared below as
    // an exact list.
    ringing->child()->text("AXRole", "AXImage").text("AXIdentifier", "AvatarView").text("AXDescription", "Photo");
    const CallNode answer = CallDriverFixture::control(ringing, "AXButton", "Accept");
    CallDriverFixture::control(ringing, "AXButton", "Decline");
    f.banner("Messages notification");

    const auto best = f.driver.scanBanner();
    ASSERT_TRUE(best);
    EXPECT_EQ(best->callBanner, ringing);
    EXPECT_EQ(best->answer, answer);
    EXPECT_EQ(best->callBannerFrame, kCallBannerFrame);
    EXPECT_EQ(best->texts, (std::vector<std::string> { "Ada Lovelace", "FaceTime Video" }));
    EXPECT_TRUE(best->isVideo);
    EXPECT_EQ(best->source, CallSource::faceTime);

    // A banner without controls whose texts do not speak of a past call is accepted.
    CallDriverFixture plain;
    // Differs from the rejected "Options" banner in having no control at all; a banner that may
    // show its buttons only on hover still has to be reported.
    const CallNode quiet = plain.banner("Incoming call");
    CallDriverFixture::staticText(quiet, "Ada");
    const auto accepted = plain.driver.scanBanner();
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->callBanner, quiet);
    EXPECT_FALSE(accepted->answer || accepted->end);
}

TEST(CallAXDriver, NoVisibleNotificationWindowMeansNoAccessibilityTraffic) {
    CallDriverFixture f;
    CallDriverFixture::control(f.banner("Incoming call"), "AXButton", "Answer");
    // Each window fails for a different reason: it is one point high, fully transparent, or owned
    // by another process. The banner in the tree has an Answer button and would be found if the
    // driver read it, so the zero counts below show that the window list is consulted first.
    f.windows = { { .ownerPID = kCallCenterPID, .bounds = Rect(0, 0, 300, 1) },
                  { .ownerPID = kCallCenterPID, .bounds = Rect(0, 0, 300, 100), .alpha = 0.0 },
                  { .ownerPID = kCallOtherPID, .bounds = Rect(0, 0, 300, 100) } };
    EXPECT_FALSE(f.driver.scanBanner());
    EXPECT_EQ(f.ax.applicationRequests(kCallCenterPID), 0);
    EXPECT_EQ(f.ax.reads(), 0);
}

TEST(CallAXDriver, TheProcessCacheChecksExitsTrustsNegativesBrieflyAndSurvivesResets) {
    CallDriverFixture f;
    f.running[kFaceTimeBundleID] = kCallFaceTimePID;
    EXPECT_EQ(f.driver.runningProcessID(kFaceTimeBundleID), kCallFaceTimePID);
    EXPECT_EQ(f.driver.runningProcessID(kFaceTimeBundleID), kCallFaceTimePID);
    EXPECT_EQ(f.lookups[kFaceTimeBundleID], 1);
    // Both tables change, because the driver first has to learn that the cached pid is gone and
    // then has to find nothing under the bundle.
    f.exited.insert(kCallFaceTimePID);
    f.running.erase(kFaceTimeBundleID);
    EXPECT_EQ(f.driver.runningProcessID(kFaceTimeBundleID), std::nullopt) << "an exited process is looked up again";
    EXPECT_EQ(f.lookups[kFaceTimeBundleID], 2);

    // Negative entries hold for 2 s, never for the notification process.
    f.running[kFaceTimeBundleID] = 404;
    // The failed lookup happened at 0 s. At 1.9 s it still hides the new pid 404, and at 2.1 s it
    // has expired and the table is asked again.
    f.elapsed += 1.9;
    EXPECT_EQ(f.driver.runningProcessID(kFaceTimeBundleID), std::nullopt);
    f.elapsed += 0.2;
    EXPECT_EQ(f.driver.runningProcessID(kFaceTimeBundleID), 404);
    // This bundle has not been queried in this test yet, so no positive entry exists. The clock
    // does not move between the two queries, so the second can succeed only if the first failure
    // was not kept.
    f.running.erase(kNotificationCenterBundleID);
    EXPECT_EQ(f.driver.runningProcessID(kNotificationCenterBundleID), std::nullopt);
    f.running[kNotificationCenterBundleID] = kCallCenterPID;
    EXPECT_EQ(f.driver.runningProcessID(kNotificationCenterBundleID), kCallCenterPID);

    // A lookup overlapping a reset answers but stores nothing.
    f.onLookUp = [&](const std::string&) { f.driver.resetCaches(); };
    f.running[kPhoneBundleID] = kCallPhonePID;
    EXPECT_EQ(f.driver.runningProcessID(kPhoneBundleID), kCallPhonePID);
    f.onLookUp = nullptr;
    EXPECT_EQ(f.driver.runningProcessID(kPhoneBundleID), kCallPhonePID);
    EXPECT_EQ(f.lookups[kPhoneBundleID], 2);
    // forgetProcess acts only for the three call applications.
    const int generation = f.driver.cacheGeneration();
    f.driver.forgetProcess("org.example.editor");
    EXPECT_EQ(f.driver.cacheGeneration(), generation);
    f.driver.forgetProcess(kPhoneBundleID);
    EXPECT_EQ(f.driver.cacheGeneration(), generation + 1);
    EXPECT_EQ(f.driver.runningProcessID(kPhoneBundleID), kCallPhonePID);
    EXPECT_EQ(f.lookups[kPhoneBundleID], 3);
}

TEST(CallAXDriver, WindowScansReportRingingActiveCallsAndTheirHost) {
    CallDriverFixture f;
    const CallNode faceTime = f.app(kFaceTimeBundleID, kCallFaceTimePID);
    const CallNode callWindow = CallDriverFixture::window(faceTime, Rect(200, 100, 600, 400));
    // The participant grid marks the window as a video call through its identifier and
    // description; the window itself has no End button.
    const CallNode tile = callWindow->child();
    tile->text("AXRole", "AXGenericElement").text("AXIdentifier", "ParticipantGridView").text("AXDescription", "Video call");
    const CallNode name = CallDriverFixture::control(callWindow, "AXButton", "Grace Hopper");
    // Lies 10 points below the top edge of the window. Its title is expected back as the name of
    // the caller although the element is a button.
    name->set("AXPosition", { Point(300, 110) }).set("AXSize", { Size(200, 30) });
    const CallNode mute = CallDriverFixture::control(callWindow, "AXCheckBox", "Mute");
    mute->set("AXValue", { 1.0 });
    const CallNode phone = f.app(kPhoneBundleID, kCallPhonePID);
    const CallNode phoneWindow = CallDriverFixture::window(phone);
    // Looks like an active call but has no mute control, so it competes with the FaceTime window
    // for the role of host and has to lose.
    CallDriverFixture::control(phoneWindow, "AXButton", "End");
    const CallNode ringWindow = CallDriverFixture::window(phone);
    CallDriverFixture::staticText(ringWindow, "+1 (555) 010-0199");
    CallDriverFixture::control(ringWindow, "AXButton", "Answer");
    CallDriverFixture::control(ringWindow, "AXButton", "Decline");

    // Both scans write into the same observation, so the order matters: FaceTime fills in the
    // active call first, and the Phone scan may add its ringing window without overwriting what is
    // there.
    CallAXObservation o;
    f.driver.scanApp(kFaceTimeBundleID, true, o);
    f.driver.scanApp(kPhoneBundleID, false, o);
    EXPECT_TRUE(o.inCallWindow);
    EXPECT_TRUE(o.activeIsVideo);
    EXPECT_TRUE(o.overlayActive);
    EXPECT_EQ(o.activeMuted, true);
    EXPECT_EQ(o.activeHostBundleID, kFaceTimeBundleID) << "a window without a mute state keeps the earlier host";
    EXPECT_EQ(o.activeSource, CallSource::faceTime);
    EXPECT_EQ(o.activeCaller, "Grace Hopper");
    ASSERT_TRUE(o.inAppRinging);
    EXPECT_EQ(o.inAppRinging->caller, "+1 (555) 010-0199");
    EXPECT_EQ(o.inAppRinging->source, CallSource::phone);
    EXPECT_FALSE(o.degraded);

    // An application that does not answer marks the read degraded; a cancelled read too.
    CallDriverFixture silent;
    silent.app(kPhoneBundleID, kCallPhonePID)->timingOut("AXRole");
    CallAXObservation unanswered;
    silent.driver.scanApp(kPhoneBundleID, false, unanswered);
    EXPECT_TRUE(unanswered.degraded);
    // Reuses the fixture whose FaceTime window was recognised above, so the missing call window
    // below can only come from the cancellation.
    CancellationToken cancelled;
    cancelled.cancel();
    CallAXObservation cut;
    f.driver.scanApp(kFaceTimeBundleID, true, cut, &cancelled);
    EXPECT_TRUE(cut.degraded);
    EXPECT_FALSE(cut.inCallWindow);
}

TEST(CallAXDriver, TheMuteMenuIsCachedUntilItsTitleChanges) {
    CallDriverFixture f;
    const CallNode faceTime = f.app(kFaceTimeBundleID, kCallFaceTimePID);
    // The path is menu bar, bar item, menu, then items, which is why two child levels are created
    // before the first titled item.
    const CallNode bar = faceTime->element("AXMenuBar");
    const CallNode menu = bar->child()->child();
    // An enabled item with another title comes first, so the search must go by title and not take
    // the first usable entry.
    const CallNode view = menu->child();
    view->text("AXTitle", "Show Sidebar").flag("AXEnabled", true);
    const CallNode item = menu->child();
    item->text("AXTitle", "Unmute").flag("AXEnabled", true);
    // The first field follows AXEnabled and the second tells whether the title is "Unmute",
    // meaning that the call is muted now. An enabled "Unmute" gives true and true, a disabled
    // "Mute" gives false and false.
    EXPECT_EQ(f.driver.muteMenuState(kFaceTimeBundleID), (CallMuteMenuState { true, true }));
    ASSERT_TRUE(f.driver.cachedMuteMenuItem(kFaceTimeBundleID));
    EXPECT_EQ(f.driver.cachedMuteMenuItem(kFaceTimeBundleID)->element, item);

    item->flag("AXEnabled", false).text("AXTitle", "Mute");
    EXPECT_EQ(f.driver.muteMenuState(kFaceTimeBundleID), (CallMuteMenuState { false, false }));
    // The cached element still exists but is no longer the mute item. Its title has to be checked
    // on each use, or the driver would go on treating "Leave Call" as the mute toggle.
    item->text("AXTitle", "Leave Call");
    const CallNode moved = menu->child();
    moved->text("AXTitle", "Mute").flag("AXEnabled", true);
    EXPECT_EQ(f.driver.muteMenuState(kFaceTimeBundleID), (CallMuteMenuState { true, false }));
    EXPECT_EQ(f.driver.cachedMuteMenuItem(kFaceTimeBundleID)->element, moved);
    f.running.erase(kFaceTimeBundleID);
    f.exited.insert(kCallFaceTimePID);
    // Once the process is gone the state falls back to its default and the cached item is dropped
    // with it, so no element of an ended process is kept.
    EXPECT_EQ(f.driver.muteMenuState(kFaceTimeBundleID), CallMuteMenuState {});
    EXPECT_FALSE(f.driver.cachedMuteMenuItem(kFaceTimeBundleID));
}

TEST(CallAXDriver, MenuItemsMustBeEnabledAndWindowControlsPreferFaceTime) {
    CallDriverFixture f;
    const CallNode faceTime = f.app(kFaceTimeBundleID, kCallFaceTimePID);
    const CallNode menu = faceTime->element("AXMenuBar")->child()->child();
    // Matches the first search word but is disabled, so the search has to pass over it and settle
    // for the enabled item that matches a later word.
    menu->child()->text("AXTitle", "End Call").flag("AXEnabled", false);
    const CallNode leave = menu->child();
    leave->text("AXTitle", "Leave").flag("AXEnabled", true);
    EXPECT_EQ(f.driver.findMenuItem(kFaceTimeBundleID, { "end", "leave", "hang" }), leave);
    EXPECT_FALSE(f.driver.findMenuItem(kPhoneBundleID, { "end" }));

    // Both applications get an End button, so returning the FaceTime one shows a preference and
    // not merely the only match.
    const CallNode faceTimeEnd = CallDriverFixture::control(CallDriverFixture::window(faceTime), "AXButton", "End");
    const CallNode phone = f.app(kPhoneBundleID, kCallPhonePID);
    CallDriverFixture::control(CallDriverFixture::window(phone), "AXButton", "End");
    EXPECT_EQ(f.driver.findWindowControl(kFaceTimeBundleID, true, CallWindowControl::end), faceTimeEnd);
    EXPECT_FALSE(f.driver.findWindowMute(kFaceTimeBundleID, true));

    // A minimised call window is not the call window, and cannot be closed.
    CallDriverFixture small;
    const CallNode hidden = CallDriverFixture::window(small.app(kFaceTimeBundleID, kCallFaceTimePID));
    hidden->flag("AXMinimized", true);
    CallDriverFixture::control(hidden, "AXButton", "End");
    // The close button is present, so closing fails because the window is minimised and not
    // because there is nothing to press.
    hidden->element("AXCloseButton")->text("AXRole", "AXButton");
    EXPECT_FALSE(small.driver.findFaceTimeCallWindow());
    EXPECT_FALSE(small.driver.closeCallWindow());
}

TEST(CallAXDriver, AnswerPressesAVisibleControlWithoutMovingThePointer) {
    CallDriverFixture f;
    const CallNode b = f.banner("Incoming call");
    const CallNode answer = CallDriverFixture::control(b, "AXButton", "Answer");
    const CallNode decline = CallDriverFixture::control(b, "AXButton", "Decline");
    EXPECT_TRUE(f.driver.pressAnswerOrDecline(true));
    EXPECT_EQ(answer->performedActions(), std::vector<std::string> { "AXPress" });
    EXPECT_TRUE(decline->performedActions().empty());
    EXPECT_TRUE(f.posted.empty());

    // A failed press is the answer and is logged with its code.
    LogCapture log;
    // Makes the element reject its press from here on. The driver must report the failure as its
    // result, and the code in the log message is the accessibility API's value for cannotComplete.
    answer->answeringActions(platform::AccessibilityError::cannotComplete);
    EXPECT_FALSE(f.driver.pressAnswerOrDecline(true));
    const auto records = log.records();
    const auto it = std::find_if(records.begin(), records.end(),
                                 [](const LogRecord& r) { return r.message == "Call control AXPress failed: error=-25204"; });
    ASSERT_NE(it, records.end());
    EXPECT_EQ(it->subsystem, "com.tarnwick.calls");
    EXPECT_EQ(it->category, "Actions");
}

TEST(CallAXDriver, HoverRevealsTheAnswerControlAndThePointerGoesBack) {
    // With 1 the hover over the centre is enough; with 2 the driver has to go on to its second
    // hover point near the lower right corner.
    for (int revealAfter : { 1, 2 }) {
        CallDriverFixture f;
        const CallNode b = f.banner("Incoming call");
        CallDriverFixture::staticText(b, "Ada");
        int moves = 0;
        CallNode answer;
        f.onPointer = [&](CallPointerEvent e, Point) {
            // Comparing for equality adds the control once, although the move that restores the
            // pointer also runs this hook and raises the count.
            if (e == CallPointerEvent::moved && ++moves == revealAfter) answer = CallDriverFixture::control(b, "AXButton", "Answer");
        };
        const Point start = f.pointer;
        EXPECT_TRUE(f.driver.pressAnswerOrDecline(true));
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->performedActions().size(), 1u);
        // One move for each hover and one to go back. No click is recorded, because a revealed
        // control is pressed through its accessibility action.
        ASSERT_EQ(f.posted.size(), std::size_t(revealAfter + 1));
        EXPECT_EQ(f.posted[0].at, kCallBannerFrame.center());
        // With the default frame this is (1313, 113), which is 47 points in from the right and
        // bottom edges.
        if (revealAfter == 2) EXPECT_EQ(f.posted[1].at, Point(kCallBannerFrame.maxX() - 47, kCallBannerFrame.maxY() - 47));
        EXPECT_TRUE(f.pointerBackAt(start));
        // Each hover costs 0.23 s of waiting, so two hovers come to 0.46 s and going back adds
        // nothing.
        EXPECT_DOUBLE_EQ(f.elapsed, 0.23 * revealAfter);
    }
}

TEST(CallAXDriver, ProbeClicksOnlyHitTheNotificationProcess) {
    CallDriverFixture f;
    CallDriverFixture::staticText(f.banner("Incoming call"), "Ada");
    // Another application's answer button lies under the rightmost probe point; the banner's own lies further left.
    const auto probes = CallAXDriver::bannerProbePoints(kCallBannerFrame);
    // The points run from right to left along one line: x goes from 1313 down to 1073 while y
    // stays at 113.
    ASSERT_EQ(probes.size(), 13u);
    EXPECT_EQ(probes.front(), Point(kCallBannerFrame.maxX() - 47, kCallBannerFrame.maxY() - 47));
    EXPECT_EQ(probes.back(), Point(kCallBannerFrame.maxX() - 287, kCallBannerFrame.maxY() - 47));
    const CallNode foreign = f.ax.application(kCallOtherPID)->child();
    foreign->text("AXRole", "AXButton").text("AXTitle", "Answer");
    f.ax.place(Rect(probes[0].x - 5, probes[0].y - 5, 10, 10), foreign);
    // Hangs directly under the application and not under the banner, so scanning the banner does
    // not find it; only a hit test at the placed rectangle does.
    const CallNode own = f.center->child();
    own->text("AXRole", "AXButton").text("AXTitle", "Accept");
    f.ax.place(Rect(probes[3].x - 5, probes[3].y - 5, 10, 10), own);

    const Point start = f.pointer;
    EXPECT_TRUE(f.driver.pressAnswerOrDecline(true));
    EXPECT_TRUE(foreign->performedActions().empty());
    // Two hovers that reveal nothing, then the press and release at the fourth probe point, then
    // the move back. Had the foreign button been accepted, the press would be at the first point.
    ASSERT_EQ(f.posted.size(), 5u);
    EXPECT_EQ(f.posted[2].event, CallPointerEvent::leftDown);
    EXPECT_EQ(f.posted[2].at, probes[3]);
    EXPECT_EQ(f.posted[3].event, CallPointerEvent::leftUp);
    EXPECT_NEAR(f.posted[3].time - f.posted[2].time, 0.07, 1e-9);
    EXPECT_TRUE(f.pointerBackAt(start));
}

TEST(CallAXDriver, WithoutAReachableControlTheWindowsAreTriedInstead) {
    // A banner lower than 100 points is never clicked; a held button stops every pointer event.
    for (bool held : { false, true }) {
        CallDriverFixture f;
        const Rect low(1000, 40, 360, 90);
        CallDriverFixture::staticText(f.banner("Incoming call", low), "Ada");
        const CallNode own = f.center->child();
        own->text("AXRole", "AXButton").text("AXTitle", "Decline");
        // Covers the whole screen, so a probe at any point would hit a matching Decline button.
        // Its empty action list and the absence of clicks show that probing did not take place.
        f.ax.place(Rect(0, 0, 1440, 900), own);
        f.buttonHeld = held;
        const CallNode phoneWindow = CallDriverFixture::window(f.app(kPhoneBundleID, kCallPhonePID));
        CallDriverFixture::control(phoneWindow, "AXButton", "Answer");
        const CallNode decline = CallDriverFixture::control(phoneWindow, "AXButton", "Decline");
        const Point start = f.pointer;
        EXPECT_TRUE(f.driver.pressAnswerOrDecline(false));
        EXPECT_EQ(decline->performedActions().size(), 1u);
        EXPECT_TRUE(own->performedActions().empty());
        EXPECT_FALSE(std::any_of(f.posted.begin(), f.posted.end(),
                                 [](const CallPointerRecord& r) { return r.event != CallPointerEvent::moved; }));
        // With the button free the driver still hovers over the low banner and has to restore the
        // pointer; with it held, not even a move is allowed, as that would disturb the user's
        // drag.
        if (held) EXPECT_TRUE(f.posted.empty());
        else EXPECT_TRUE(f.pointerBackAt(start));
    }
}

TEST(CallAXDriver, TheEndRevealRefusesRingingBannersAndRestoresThePointer) {
    CallDriverFixture ringing;
    const CallNode rb = ringing.banner("Incoming call");
    // A Decline control marks the banner as still ringing. The reveal has to give up before the
    // first pointer event, so that looking for End cannot act on a call not yet answered.
    CallDriverFixture::control(rb, "AXButton", "Decline");
    EXPECT_FALSE(ringing.driver.revealEndOnBanner());
    EXPECT_TRUE(ringing.posted.empty());

    CallDriverFixture f;
    const CallNode b = f.banner("FaceTime notification");
    CallDriverFixture::control(b, "AXButton", "Mute");
    CallNode end;
    f.onPointer = [&](CallPointerEvent e, Point) {
        // The null check keeps the restoring move from adding a second End button.
        if (e == CallPointerEvent::moved && !end) end = CallDriverFixture::control(b, "AXButton", "End");
    };
    const Point start = f.pointer;
    EXPECT_TRUE(f.driver.revealEndOnBanner());
    ASSERT_TRUE(end);
    EXPECT_EQ(end->performedActions().size(), 1u);
    EXPECT_TRUE(f.pointerBackAt(start));

    // The in-app reveal hovers near the bottom of the largest FaceTime window and presses there.
    CallDriverFixture app;
    const CallNode faceTime = app.app(kFaceTimeBundleID, kCallFaceTimePID);
    // The smaller window is created first, so the hover point below proves a choice by size and
    // not by order.
    CallDriverFixture::window(faceTime, Rect(100, 100, 300, 200));
    const CallNode big = CallDriverFixture::window(faceTime, Rect(300, 100, 800, 600));
    CallNode mute;
    app.onPointer = [&](CallPointerEvent e, Point) {
        if (e == CallPointerEvent::moved && !mute) mute = CallDriverFixture::control(big, "AXButton", "Mute");
    };
    const Point appStart = app.pointer;
    EXPECT_TRUE(app.driver.pressInAppControl(CallWindowControl::mute));
    // The window spans x 300 to 1100 and y 100 to 700, so the hover is at its horizontal middle
    // and 60 points above its bottom edge.
    EXPECT_EQ(app.posted.front().at, Point(700, 640));
    EXPECT_EQ(mute->performedActions().size(), 1u);
    EXPECT_TRUE(app.pointerBackAt(appStart));
    EXPECT_DOUBLE_EQ(app.elapsed, 0.3);
}

}
}
