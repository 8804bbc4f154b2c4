// The controller's communication routing, panel focus, reconciliation after model changes, pop-up routing
// and panel appearance.
#include <gtest/gtest.h>

#include "Foundation/TextFormat.hpp"
#include "Platform/Menus.hpp"
#include "Tarnwick/Communication/NativeNotificationBannerSuppressor.hpp"
#include "Tarnwick/Communication/NotificationCenterService.hpp"
#include "Tarnwick/Glances/RemindersGlanceService.hpp"
#include "Tarnwick/Shell/IslandLayout.hpp"
#include "Tarnwick/Shell/tests/ControllerFixture.hpp"

namespace tarnwick {
namespace {

using Route = NotificationHeaderPreviewPolicy::Route;
using Pref = IslandViewModel::AppearancePreference;
using Mode = IslandViewModel::CompactIslandMode;
using Routing = DisplaySettings::PopupRouting;
using platform::AppearanceName;

// Carries both sources of an identity. With a live delivery the identity is that delivery's ID,
// here "delivery-1"; once a test clears it, the bundle, row and identifier give
// "com.example.mail|7|n" instead.
AppNotificationState notification(const char* delivery = "delivery-1") {
    AppNotificationState n;
    n.rowID = 7;
    n.identifier = "n";
    n.bundleIdentifier = "com.example.mail";
    n.title = "Lunch";
    n.body = "At noon";
    n.liveDeliveryID = delivery;
    return n;
}

// The ID ties the policy to one communication, so tests pass the identity of the activity they
// have set; a policy under another ID speaks for a different communication.
NotificationHeaderPreviewPolicy policy(const std::string& id, Route route, bool hovered = false) {
    NotificationHeaderPreviewPolicy p;
    p.deliveryID = id;
    p.route = route;
    p.isHovered = hovered;
    return p;
}

// Starts the controller before each test body, so the bindings already react to the first setting
// a test changes. The banner suppressor is shared by the whole process and outlives the fixture,
// which is why the destructor puts its availability flag back to false for the next test.
struct RoutingTest : test::ControllerFixture {
    RoutingTest() { start(); }
    ~RoutingTest() override { NativeNotificationBannerSuppressor::shared().popupPresentationAvailable = false; }
    std::set<std::uint32_t> popupDisplays() const {
        std::set<std::uint32_t> shown;
        for (const auto& sp : controller->screenPanels())
            if (sp.presentation->showsPopups.get()) shown.insert(sp.displayID);
        return shown;
    }
    // In the order of the presentations, one entry per island, so a comparison checks the number
    // of islands as well as which of them show pop-ups.
    std::vector<bool> popups() const {
        std::vector<bool> shown;
        for (const auto& p : controller->presentations()) shown.push_back(p->showsPopups.get());
        return shown;
    }
    // Hands the activity to the model without the bindings' reactions rewriting the islands' policies.
    void setActivity(std::optional<CommunicationActivity> activity) {
        model().communicationActivity = std::move(activity);
        // Lets the deferred reactions run out now. A header policy that a test sets after this
        // call stays as set; one set before it could be rewritten by those reactions.
        loop.runUntilIdle();
    }
};

// All cases run on one controller, one after another, so each sets mode, disabled displays and
// routing anew rather than relying on what the previous case left behind.
TEST_F(RoutingTest, PopUpsGoWhereTheRoutingSays) {
    enum Shown { builtInOnly, externalOnly, both };
    struct Case {
        const char* name;
        DisplaySettings::ExpansionMode mode;
        Routing routing;
        bool mainDisabled;
        std::optional<Point> pointer;
        Shown expected;
    };
    using EM = DisplaySettings::ExpansionMode;
    const Point onExternal = sim.screens.screen(external)->frame.center();
    const std::vector<Case> cases {
        { "main only", EM::independent, Routing::mainOnly, false, std::nullopt, builtInOnly },
        { "main only, main switched off: the first island", EM::independent, Routing::mainOnly, true, std::nullopt, externalOnly },
        { "active display", EM::independent, Routing::activeDisplay, false, onExternal, externalOnly },
        { "active display, pointer off every screen", EM::independent, Routing::activeDisplay, false, Point { -5000, -5000 }, builtInOnly },
        { "all displays", EM::independent, Routing::allDisplays, false, std::nullopt, both },
        { "mirror, whatever the routing", EM::mirror, Routing::mainOnly, false, std::nullopt, both },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.expansionMode = c.mode;
        settings.disabledDisplayIDs = c.mainDisabled ? std::set { builtIn } : std::set<std::uint32_t> {};
        settings.popupRouting = c.routing;
        // A case without a point leaves the pointer where it was: "all displays" and "mirror" run
        // with it still at -5000, -5000, and still expect both islands.
        if (c.pointer) sim.events.warpTo(*c.pointer);
        loop.runUntilIdle();
        // Called directly, so the result does not depend on whether moving the pointer re-applies
        // the routing by itself.
        controller->applyPopupRouting();
        std::set<std::uint32_t> expected;
        // Each display is left out only by the case that names the other one alone, so `both`
        // passes both conditions and inserts two IDs.
        if (c.expected != externalOnly) expected.insert(builtIn);
        if (c.expected != builtInOnly) expected.insert(external);
        EXPECT_EQ(popupDisplays(), expected);
        EXPECT_TRUE(NativeNotificationBannerSuppressor::shared().popupPresentationAvailable);
    }
}

TEST_F(RoutingTest, ThePointerOnADisplayWithoutAnIslandRoutesLikeMainOnly) {
    settings.disabledDisplayIDs = std::set { external };
    settings.popupRouting = Routing::activeDisplay;
    sim.events.warpTo(sim.screens.screen(external)->frame.center());
    loop.runUntilIdle();
    // A single entry, because the external display has lost its island. The remaining one shows
    // pop-ups although the pointer is on the other display.
    EXPECT_EQ(popups(), std::vector { true });
}

TEST_F(RoutingTest, RoutingTwiceAssignsNothingTheSecondTime) {
    // The routing's refreshes only: the notification capture's own reports stay out.
    controller->model().notificationIntegrationEnabled = false;
    loop.runUntilIdle();
    auto& suppressor = NativeNotificationBannerSuppressor::shared();
    // This first call settles the routing; only then are the refresh count and the subscription
    // taken as the baseline for the second call.
    controller->applyPopupRouting();
    const int refreshes = suppressor.refreshCount();
    int assignments = 0;
    // The publisher hands over its current value on subscribing. Dropping that one leaves only
    // real assignments, and even an assignment of an unchanged value would be counted.
    auto token = island(1).showsPopups.publisher().dropFirst().sink([&](bool) { ++assignments; });
    controller->applyPopupRouting();
    EXPECT_EQ(assignments, 0);
    EXPECT_EQ(suppressor.refreshCount(), refreshes);

    settings.disabledDisplayIDs = std::set { external };
    loop.runUntilIdle();
    sim.screens.removeAll();
    loop.runUntilIdle();
    ASSERT_TRUE(controller->screenPanels().empty());
    EXPECT_FALSE(suppressor.popupPresentationAvailable) << "no island shows pop-ups";
    // One refresh over both steps: switching off the external display still leaves an island for
    // pop-ups, and only the loss of the last screen turns the availability off.
    EXPECT_EQ(suppressor.refreshCount(), refreshes + 1);
}

TEST_F(RoutingTest, TheDarkCompactModeDarkensCompactIslandsAndFullCards) {
    struct Case {
        const char* name;
        Pref preference;
        Mode mode;
        bool expanded;
        std::optional<Route> header;
        std::optional<AppearanceName> expected;
    };
    // The dark compact mode overrides the preference in two situations: while the island is
    // compact, and while an open island shows a full card. Otherwise the preference decides, with
    // light giving aqua, dark giving darkAqua and system giving no appearance of its own.
    const std::vector<Case> cases {
        { "compact, dark mode", Pref::light, Mode::dark, false, std::nullopt, AppearanceName::darkAqua },
        { "expanded, dark mode", Pref::light, Mode::dark, true, std::nullopt, AppearanceName::aqua },
        { "expanded with a full card", Pref::light, Mode::dark, true, Route::fullCard, AppearanceName::darkAqua },
        { "expanded with a header preview", Pref::light, Mode::dark, true, Route::header, AppearanceName::aqua },
        { "system", Pref::system, Mode::enabled, false, std::nullopt, std::nullopt },
        { "system, dark mode", Pref::system, Mode::dark, false, std::nullopt, AppearanceName::darkAqua },
        { "dark", Pref::dark, Mode::enabled, true, std::nullopt, AppearanceName::darkAqua },
    };
    IslandPresentation& p = island(0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model().compactIslandMode = c.mode;
        p.pointerIsActive = c.expanded;
        p.syncPresentationStyle();
        // The policy from an earlier case is not cleared. Without an activity it has nothing to
        // apply to, so "system" and the cases after it are unaffected by the header route set
        // before them.
        if (c.header) {
            model().communicationActivity = CommunicationActivity(notification());
            p.headerCommunicationPolicy = policy("delivery-1", *c.header);
        } else {
            model().communicationActivity = std::nullopt;
        }
        controller->applyPanelAppearance(c.preference);
        // Read before the loop runs, so this is the result of the direct call with the case's
        // preference. The reactions to the model changes are drained only afterwards, ahead of the
        // next case.
        EXPECT_EQ(window(0).appearance(), c.expected);
        loop.runUntilIdle();
    }
}

TEST_F(RoutingTest, TheAnnouncementFlagsFollowThePopUpIslandsPolicies) {
    const std::string id = "delivery-1";
    struct Case {
        const char* name;
        bool secondShowsPopups;
        Route first, second;
        bool headerOnly, visible;
    };
    // Only islands that show pop-ups count. `headerOnly` holds when none of them has a full card,
    // and `visible` when at least one has a full card or a header preview. In the last case the
    // second island's full card is ignored because it shows no pop-ups; the first is merely
    // deferred, which gives true and false.
    const std::vector<Case> cases {
        { "a full card on one of two", true, Route::fullCard, Route::none, false, true },
        { "header previews on both", true, Route::header, Route::deferredHeader, true, true },
        { "both expired", true, Route::expired, Route::expired, true, false },
        { "one island, deferred", false, Route::deferredHeader, Route::fullCard, true, false },
    };
    const CommunicationActivity activity = notification();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        island(0).showsPopups = true;
        island(1).showsPopups = c.secondShowsPopups;
        island(0).headerCommunicationPolicy = policy(id, c.first);
        island(1).headerCommunicationPolicy = policy(id, c.second);
        controller->updateCommunicationAnnouncement(activity);
        EXPECT_EQ(model().usesHeaderCommunicationPreview, c.headerOnly);
        EXPECT_EQ(model().isCommunicationAnnouncementVisible, c.visible);
    }
    // Without a communication both flags drop, including the header-only flag that the preceding
    // case left true.
    controller->updateCommunicationAnnouncement(std::nullopt);
    EXPECT_FALSE(model().usesHeaderCommunicationPreview);
    EXPECT_FALSE(model().isCommunicationAnnouncementVisible);
}

TEST_F(RoutingTest, APointerOnTheCardHoldsTheDismissalAndLeavingReArmsItOnce) {
    const AppNotificationState n = notification();
    setActivity(n);
    IslandPresentation& p = island(0);
    ASSERT_TRUE(p.showsPopups.get());
    expand(p);
    // Waiting for a busy header: held, and not yet visible. (It showed as a card as it arrived.)
    p.headerCommunicationPolicy = policy(n.id(), Route::deferredHeader);
    // Arms a dismissal on purpose, so that its absence after the sync shows that the hold
    // cancelled it and not that there was none.
    model().scheduleCommunicationDismiss();
    controller->syncCommunication();
    EXPECT_EQ(model().seenCommunicationIDs, std::vector { n.id() }) << "seen as it arrived";
    // The arrival already recorded the ID. Emptying the list lets the later check prove that
    // becoming visible records it again, while the deferred header must leave it empty.
    model().seenCommunicationIDs.clear();
    EXPECT_FALSE(model().communicationDismissWorkItem);
    EXPECT_FALSE(model().isCommunicationAnnouncementVisible);
    EXPECT_TRUE(model().seenCommunicationIDs.empty());

    p.headerCommunicationPolicy = policy(n.id(), Route::fullCard);
    // The hover state names the same communication as the policy; the pointer being on this card
    // is what keeps the dismissal held.
    p.notificationHoverState = NotificationBannerHoverState { n.id(), n.title, n.body, std::nullopt };
    controller->syncCommunication();
    EXPECT_FALSE(model().communicationDismissWorkItem) << "held";
    EXPECT_EQ(controller->headerHeldCommunicationID(), n.id());
    EXPECT_EQ(model().seenCommunicationIDs, std::vector { n.id() }) << "it became visible";

    // Ending the hover releases the hold, and the next sync arms the dismissal, which starts the
    // 2.5 s.
    p.notificationHoverState = std::nullopt;
    controller->syncCommunication();
    ASSERT_TRUE(model().communicationDismissWorkItem);
    loop.advance(2);
    // A second sync 2 s into the delay must leave the running dismissal alone. The clock then
    // reaches 2.6 s, just past 2.5 s; had this sync started the delay again, the card would have
    // stayed until 4.5 s.
    controller->syncCommunication();
    loop.advance(0.6);
    EXPECT_FALSE(model().communicationActivity.get()) << "dismissed 2.5 s after the release, not pushed back";
}

TEST_F(RoutingTest, ACardThatBecomesVisibleTellsTheSelfTestAndCoversTheSystemBannerUnlessItIsAPreviewOrACall) {
    AppNotificationState preview = notification("delivery-2");
    preview.isPreview = true;
    // `shownID` is the identity the header policy needs, and `reported` the key that self-test and
    // cover receive. They differ for a message: the policy goes by "guid-1", while the report
    // reads "com.apple.MobileSMS|0|guid-1". No key means that nothing may be reported.
    const struct {
        const char* name;
        CommunicationActivity activity;
        std::string shownID;
        std::optional<std::string> reported;
    } cases[] = {
        { "notification", notification(), "delivery-1", "delivery-1" },
        { "preview notification", preview, "delivery-2", std::nullopt },
        { "message", MessageCommunicationState { .messageGUID = "guid-1", .chatGUID = "chat-1", .isPreview = false }, "guid-1", "com.apple.MobileSMS|0|guid-1" },
        { "preview message", MessageCommunicationState { .messageGUID = "guid-2", .chatGUID = "chat-1", .isPreview = true }, "guid-2", std::nullopt },
        { "call", CallCommunicationState { .callID = "call-1", .isPreview = false, .showsVideoPane = false }, "call-1", std::nullopt },
    };
    auto& selfTest = MacNotificationTestService::shared();
    auto& cover = NativeNotificationBannerSuppressor::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's communication first. Reporting happens on the change to
        // visible, so every case has to start with nothing shown.
        setActivity(std::nullopt);
        controller->syncCommunication();
        // Both services are shared and keep counting across cases and tests, so only differences
        // from these values mean anything. They are read before the activity arrives, so a report
        // made on arrival is counted too.
        const int captured = selfTest.observedCaptureCount();
        const int armed = cover.armRequestCount();
        setActivity(c.activity);
        IslandPresentation& p = island(0);
        expand(p);
        p.headerCommunicationPolicy = policy(c.shownID, Route::fullCard);
        controller->syncCommunication();
        if (!c.reported) {
            EXPECT_EQ(selfTest.observedCaptureCount(), captured);
            EXPECT_EQ(cover.armRequestCount(), armed);
            continue;
        }
        ASSERT_TRUE(model().isCommunicationAnnouncementVisible);
        ASSERT_EQ(selfTest.observedCaptureCount(), captured + 1);
        EXPECT_EQ(selfTest.lastObservedCapture(), *c.reported);
        ASSERT_EQ(cover.armRequestCount(), armed + 1);
        EXPECT_EQ(cover.lastArmRequest(), *c.reported);
        // Nothing has changed since the last sync, so the card is still visible but has not become
        // visible again, and the cover must not be armed a second time.
        controller->syncCommunication();
        EXPECT_EQ(cover.armRequestCount(), armed + 1) << "once, when it becomes visible";
    }
}

TEST_F(RoutingTest, AnExpandedMessageIsNotReArmedWhenTheHoldEnds) {
    const MessageCommunicationState message { .messageGUID = "guid-1", .chatGUID = "chat-1" };
    setActivity(message);
    IslandPresentation& p = island(0);
    expand(p);
    p.headerCommunicationPolicy = policy("guid-1", Route::fullCard);
    controller->syncCommunication();
    // No hover state is set here: for a message, the open island with its full card is enough to
    // hold the dismissal.
    ASSERT_EQ(controller->headerHeldCommunicationID(), "guid-1") << "an open message card holds";
    // Set before the island closes, so the flag is already there when the sync finds the hold
    // gone. The hold then ends without a dismissal being armed, unlike the notification whose
    // hover ended, which gets one at that moment.
    model().isCommunicationUserExpanded = true;
    p.pointerIsActive = false;
    p.syncPresentationStyle();
    controller->syncCommunication();
    EXPECT_FALSE(controller->headerHeldCommunicationID());
    EXPECT_FALSE(model().communicationDismissWorkItem);
}

TEST_F(RoutingTest, ACommunicationShownOnlyAsHeaderPreviewsEndsWhenAllHaveExpired) {
    // Both islands have to show pop-ups, since only the policies of such islands decide whether
    // the communication is over.
    settings.popupRouting = Routing::allDisplays;
    const AppNotificationState n = notification();
    setActivity(n);
    // Counted after the arrival, so that only requests made while the previews are shown and ended
    // add to it.
    const int wasDisarmed = NativeNotificationBannerSuppressor::shared().disarmRequestCount();
    island(0).headerCommunicationPolicy = policy(n.id(), Route::header);
    island(1).headerCommunicationPolicy = policy(n.id(), Route::header);
    controller->syncCommunication();
    EXPECT_TRUE(model().usesHeaderCommunicationPreview);
    EXPECT_TRUE(model().communicationActivity.get());

    island(0).headerCommunicationPolicy = policy(n.id(), Route::expired);
    island(1).headerCommunicationPolicy = policy(n.id(), Route::expired);
    controller->syncCommunication();
    EXPECT_FALSE(model().communicationActivity.get());
    EXPECT_FALSE(controller->headerHeldCommunicationID());
    const auto& suppressor = NativeNotificationBannerSuppressor::shared();
    // More than one request is accepted. What matters is that at least one was made and that the
    // latest names this notification.
    ASSERT_GT(suppressor.disarmRequestCount(), wasDisarmed) << "its system banner is no longer covered";
    EXPECT_EQ(suppressor.lastDisarmRequest(), n.id());
}

TEST_F(RoutingTest, ReleasingACardReArmsUnlessAnIslandStillHoldsIt) {
    settings.popupRouting = Routing::allDisplays;
    const AppNotificationState n = notification();
    setActivity(n);
    island(0).headerCommunicationPolicy = policy(n.id(), Route::fullCard);
    // The last argument marks the header preview as hovered, and that alone makes the second
    // island a holder.
    island(1).headerCommunicationPolicy = policy(n.id(), Route::header, true);
    controller->notificationCardReleased(n.id());
    loop.runUntilIdle();
    EXPECT_FALSE(model().communicationDismissWorkItem) << "the other island's header preview is hovered";

    // Replaces the hovered preview with a card that is not hovered, so nothing holds any longer.
    // The next release can then fail to arm only because its ID is not the current one.
    island(1).headerCommunicationPolicy = policy(n.id(), Route::fullCard);
    controller->notificationCardReleased("another");
    loop.runUntilIdle();
    EXPECT_FALSE(model().communicationDismissWorkItem) << "not the current notification";
    controller->notificationCardReleased(n.id());
    loop.runUntilIdle();
    EXPECT_TRUE(model().communicationDismissWorkItem);
}

// The island is chosen by the pointer's position when a menu starts tracking. A submenu may open
// with the pointer elsewhere, so it is assigned through its parent menu, and the header stays
// frozen until the last menu of the chain has ended.
TEST_F(RoutingTest, AHeaderMenuWithASubmenuFreezesTheHeaderUntilBothEnd) {
    auto& menus = sim.menus;
    sim.events.warpTo(window(1).frame().center());
    auto menu = platform::Menu::make("Header");
    auto submenu = platform::Menu::make("More");
    platform::MenuItem more("More");
    more.submenu = submenu;
    menu->addItem(more);
    menus.didBeginTracking.emit(menu);
    EXPECT_TRUE(island(1).headerMenuIsTracking);
    EXPECT_FALSE(island(0).headerMenuIsTracking);
    // Moves the pointer off both islands, so the submenu can be matched to the second one only
    // through the menu it hangs from.
    sim.events.warpTo({ -500, -500 });
    menus.didBeginTracking.emit(submenu);
    // The parent ends first. A single flag cleared by any ending menu would release the header
    // here, while the submenu is still open.
    menus.didEndTracking.emit(menu);
    EXPECT_TRUE(island(1).headerMenuIsTracking) << "the submenu still tracks";
    menus.didEndTracking.emit(submenu);
    EXPECT_FALSE(island(1).headerMenuIsTracking);

    auto stray = platform::Menu::make("Elsewhere");
    // The pointer is still at -500, -500 and this menu belongs to no other, so neither the
    // position nor a parent leads to an island.
    menus.didBeginTracking.emit(stray);
    menus.didEndTracking.emit(stray);
    EXPECT_FALSE(island(0).headerMenuIsTracking) << "over no island and with no known supermenu";
}

TEST_F(RoutingTest, APressCountsAsAHeaderPressOnlyInTheTopBandOfAnOpenIsland) {
    IslandPresentation& p = island(0);
    auto& w = window(0);
    // Takes a distance below the island's top edge, in the island's unscaled units, and reports
    // whether a press there counts as a header press. Screen y grows upwards, so the distance is
    // subtracted from `maxY`.
    const auto press = [&](double belowTop) {
        const Rect island = islandRect(p);
        const Point inIsland { island.midX(), island.maxY() - belowTop };
        // The island's unscaled space magnified about the notch gives the screen point.
        const Point anchor = p.geometry->scaleAnchor();
        const double s = p.effectiveScale();
        const Point screen { anchor.x + (inIsland.x - anchor.x) * s, anchor.y + (inIsland.y - anchor.y) * s };
        platform::Event down = platform::Event::mouse(platform::EventType::leftMouseDown, screen);
        down.window = controller->screenPanels()[0].panel->windowRef();
        down.locationInWindow = w.convertPointFromScreen(screen);
        controller->beginHeaderPress(down);
        const bool active = p.headerPressIsActive;
        // Ends the press again after its result has been read, so that an accepted press cannot
        // make the following one look accepted.
        p.setHeaderPressActive(false);
        return active;
    };
    EXPECT_FALSE(press(5)) << "a compact island";
    expand(p);
    loop.runUntilIdle();
    // The band is the notch height brought back to unscaled units, plus 12. With a notch 32 high
    // and an expanded scale of 1, for example, it would be 44: a press at 43.5 counts and one at
    // 44.5 does not.
    const double band = p.geometry->notchRect.height() / p.geometry->expandedScale + 12;
    EXPECT_TRUE(press(band - 0.5));
    EXPECT_FALSE(press(band + 0.5));
}

TEST_F(RoutingTest, TheKeyRulesEachLetThePanelTakeTyping) {
    IslandPresentation& p = island(0);
    // Each entry switches one condition on and off by itself. The loop then checks both
    // directions, so a rule that fails to let go is caught as well as one that fails to take hold.
    const std::vector<std::pair<const char*, std::function<void(bool)>>> rules {
        { "a message that can be answered", [&](bool on) {
              model().communicationActivity = on ? std::optional<CommunicationActivity>(MessageCommunicationState { .messageGUID = "g", .chatGUID = "chat", .isPreview = false })
                                                 : std::nullopt;
              // As a full card, not only in the header.
              p.headerCommunicationPolicy = policy("g", Route::fullCard);
          } },
        { "a reminder being composed", [&](bool on) { model().remindersGlance->isComposing = on; } },
        { "a home action edited", [&](bool on) { p.editingHomeActionTileID = on ? std::optional(Uuid::random()) : std::nullopt; } },
        { "the Wi-Fi panel", [&](bool on) { p.activeCrownSlot = on ? std::optional(EarSlot::wifi) : std::nullopt; } },
        { "the Bluetooth panel", [&](bool on) { p.activeCrownSlot = on ? std::optional(EarSlot::bluetooth) : std::nullopt; } },
        { "the weather settings", [&](bool on) { p.isWeatherSettingsPopoverOpen = on; } },
        { "the settings", [&](bool on) { p.settingsSection = on ? std::optional(SettingsSection::general) : std::nullopt; } },
        { "the page editor", [&](bool on) { p.isPageEditorOpen = on; } },
        { "Files, open", [&](bool on) { p.isFilesOpen = on; } },
        { "Passwords, open", [&](bool on) { p.isPasswordsOpen = on; } },
    };
    expand(p);
    loop.runUntilIdle();
    controller->updateKeyWindow();
    // An open island alone must not accept typing. Without this starting point, the checks below
    // could pass for a reason other than the rule under test.
    ASSERT_FALSE(panel(0).allowsKey());
    for (const auto& [name, apply] : rules) {
        SCOPED_TRACE(name);
        apply(true);
        controller->updateKeyWindow();
        EXPECT_TRUE(panel(0).allowsKey());
        // Has to be undone before the next entry, or the panel would go on accepting keys because
        // of this rule and the next would prove nothing.
        apply(false);
        controller->updateKeyWindow();
        EXPECT_FALSE(panel(0).allowsKey());
    }
    model().communicationActivity = CommunicationActivity(MessageCommunicationState { .messageGUID = "g", .chatGUID = "", .isPreview = false });
    p.headerCommunicationPolicy = policy("g", Route::fullCard);
    controller->updateKeyWindow();
    EXPECT_FALSE(panel(0).allowsKey()) << "a message that cannot be answered";
    model().communicationActivity = std::nullopt;
    p.isFilesOpen = true;
    p.pointerIsActive = false;
    p.syncPresentationStyle();
    if (!p.isExpanded()) {
        controller->updateKeyWindow();
        EXPECT_FALSE(panel(0).allowsKey()) << "Files on a compact island";
    }
}

TEST_F(RoutingTest, ClosingThePaneThatTookTypingHandsKeyStatusToAnotherVisibleWindow) {
    platform::PanelConfiguration c;
    c.contentRect = { 100, 100, 300, 200 };
    auto other = sim.panels.makePanel(c);
    // The other window must be both able to become key and visible, since it is the one the key
    // status is to pass to.
    other->setCanBecomeKeyWindow(true);
    other->orderFrontRegardless();

    island(0).activeCrownSlot = EarSlot::wifi;
    loop.runUntilIdle();
    ASSERT_TRUE(panel(0).allowsKey());
    // Accepting keys and being key are separate: opening the Wi-Fi panel permits typing, and the
    // window is then made key by hand so that there is a status to give up.
    window(0).makeKeyWindow();
    ASSERT_TRUE(window(0).isKeyWindow());

    island(0).activeCrownSlot = std::nullopt;
    loop.runUntilIdle();
    EXPECT_FALSE(panel(0).allowsKey());
    // Exactly one resignation: the window gives up its first responder once as the pane closes,
    // not again for each later update.
    EXPECT_EQ(window(0).firstResponderResignations(), 1);
    EXPECT_TRUE(other->isKeyWindow());
}

TEST(CommunicationIdentity, NamesEachKindOfCommunication) {
    AppNotificationState withoutDelivery = notification();
    withoutDelivery.liveDeliveryID.reset();
    EXPECT_EQ(IslandController::communicationIdentity(std::nullopt), std::nullopt);
    EXPECT_EQ(IslandController::communicationIdentity(MessageCommunicationState { .messageGUID = "guid-9" }), "guid-9");
    EXPECT_EQ(IslandController::communicationIdentity(notification("live-3")), "live-3");
    // The fallback for a notification without a live delivery: bundle identifier, row ID and
    // identifier, joined by bars.
    EXPECT_EQ(IslandController::communicationIdentity(withoutDelivery), "com.example.mail|7|n");
    EXPECT_EQ(IslandController::communicationIdentity(CallCommunicationState { "call-2" }), "call-2");
}

TEST(AccessoryPreviewKey, IsTheAddressThePhaseAndTheShortestStart) {
    AccessoryConnectionSnapshot card;
    card.address = "AA:BB";
    card.startedAt = Date(1798761600.0);
    EXPECT_EQ(IslandController::accessoryPreviewKey(std::nullopt), std::nullopt);
    // The phase has not been set yet, so the default one gives "up". A whole number of seconds
    // keeps its ".0".
    EXPECT_EQ(IslandController::accessoryPreviewKey(card), "AA:BB|up|1798761600.0");
    card.phase = AccessoryConnectionSnapshot::Phase::disconnected;
    card.startedAt = Date(1798761600.25);
    EXPECT_EQ(IslandController::accessoryPreviewKey(card), "AA:BB|down|" + doubleDescription(1798761600.25));
    // Checks the same key against a literal as well. The comparison above uses the formatting
    // helper on one side and would follow any change in its output, whereas this one pins the
    // text.
    EXPECT_EQ(IslandController::accessoryPreviewKey(card), "AA:BB|down|1798761600.25");
}

// Tells two paths apart by looking before and after the loop runs: a new identity updates the
// header policies within the assignment, while changed content under the same identity waits for
// the next turn.
TEST_F(RoutingTest, ANewIdentityReachesTheIslandsInsideTheAssignmentAndAnUpdateOnlyOnTheNextTurn) {
    AppNotificationState n = notification();
    expand(island(0));
    loop.runUntilIdle();
    model().communicationActivity = n;
    EXPECT_EQ(island(0).headerCommunicationPolicy->deliveryID, n.id()) << "the new identity, at once";
    loop.runUntilIdle();

    // A marker that a refresh for this notification would replace. As long as it is there, the
    // assignment has not touched the policies synchronously.
    island(0).headerCommunicationPolicy = policy("something else", Route::fullCard);
    const auto before = layouts();
    n.body = "At one";
    model().communicationActivity = n;
    EXPECT_EQ(island(0).headerCommunicationPolicy->deliveryID, "something else") << "the same communication";
    loop.runUntilIdle();
    EXPECT_GT(layouts(), before) << "the change still lays the islands out";
}

TEST_F(RoutingTest, AReconnectedCardEndsAPreviewResolvedForTheOldOneButNotAPendingOne) {
    using Context = IslandPresentation::SettingsAccessoryPreviewContext;
    AccessoryConnectionSnapshot card;
    card.address = "AA:BB";
    card.startedAt = Date(1798761600.0);
    card.phase = AccessoryConnectionSnapshot::Phase::disconnected;
    model().accessoryCard = card;
    loop.runUntilIdle();
    // The first island's preview names the disconnected card by its ID, while the second's names
    // no card yet. Only the first can therefore be out of date when the card changes.
    island(0).settingsAccessoryPreview = Context { Uuid::random(), false, card.id(), false };
    island(1).settingsAccessoryPreview = Context { Uuid::random(), false, std::nullopt, true };

    card.phase = AccessoryConnectionSnapshot::Phase::connected;
    model().accessoryCard = card;
    // Checked before the loop runs: the old preview survives the assignment and ends only with the
    // deferred reaction.
    EXPECT_TRUE(island(0).settingsAccessoryPreview.get()) << "on the next turn";
    loop.runUntilIdle();
    EXPECT_FALSE(island(0).settingsAccessoryPreview.get());
    EXPECT_TRUE(island(1).settingsAccessoryPreview.get());
}

TEST_F(RoutingTest, ASampleCardKeepsTheRoutingWhileASettingsPreviewSuspendsAnIsland) {
    using Context = IslandPresentation::SettingsAccessoryPreviewContext;
    settings.popupRouting = Routing::allDisplays;
    loop.runUntilIdle();
    // Routing changed behind the controller's back: only a re-applied routing puts it right.
    island(1).showsPopups = false;
    island(0).settingsAccessoryPreview = Context { Uuid::random(), true, std::nullopt, true };
    AccessoryConnectionSnapshot sample;
    sample.address = IslandViewModel::accessoryPreviewAddress;
    sample.isPreview = true;
    model().accessoryCard = sample;
    loop.runUntilIdle();
    // Still false, which shows that the sample card did not cause the routing to be applied; under
    // all displays, applying it would have turned this island back on.
    EXPECT_FALSE(island(1).showsPopups.get());

    AccessoryConnectionSnapshot real;
    real.address = "AA:BB";
    // A real card does re-apply the routing, even with the first island's preview still set from
    // above, and so corrects the second island.
    model().accessoryCard = real;
    loop.runUntilIdle();
    EXPECT_TRUE(island(1).showsPopups.get());
}

// Gives the model three pages, with page 1 as the default. Pages 1 and 2 hold actions and page 3
// the recents. The next ID is 4, one past the highest in use, and the tests remove page 3, so the
// default page always survives.
struct PagesTest : RoutingTest {
    PagesTest() {
        IslandPageLibrary library;
        for (int id : { 1, 2, 3 }) {
            IslandPage page;
            page.id = id;
            page.name = "Page " + std::to_string(id);
            page.sections = { id == 3 ? IslandPageSection::recents : IslandPageSection::actions };
            library.pages.push_back(page);
        }
        library.defaultPageID = 1;
        library.nextPageID = 4;
        model().pageLibrary = library;
        loop.runUntilIdle();
    }
    void removePage(std::int64_t id) {
        // Edits the published library in place, so the removal reaches its observers as one
        // change; the loop then runs until the islands have reacted.
        model().pageLibrary.modify([&](IslandPageLibrary& l) {
            std::erase_if(l.pages, [&](const IslandPage& p) { return p.id == id; });
        });
        loop.runUntilIdle();
    }
};

TEST_F(PagesTest, RemovingThePageAnOpenIslandShowsMovesItToTheDefaultPage) {
    expand(island(0));
    island(0).expandedPage = IslandPresentation::ExpandedPage(3);
    expand(island(1));
    island(1).expandedPage = IslandPresentation::ExpandedPage(2);
    loop.runUntilIdle();
    removePage(3);
    EXPECT_EQ(island(0).expandedPage->rawValue, 1);
    EXPECT_EQ(island(1).expandedPage->rawValue, 2) << "a surviving page is kept";
}

// Neither island is opened here. The second one is on page 2, which survives the removal, and
// still moves to page 1 with its carousel back from -3 to 0; the first was editing the removed
// page, so its editor closes.
TEST_F(PagesTest, ACompactIslandAlwaysGoesToTheDefaultPageAndAGoneEditorCloses) {
    island(1).expandedPage = IslandPresentation::ExpandedPage(2);
    island(1).glanceCarouselPage = -3;
    island(0).editingPage = IslandPresentation::ExpandedPage(3);
    island(0).isPageEditorOpen = true;
    loop.runUntilIdle();
    removePage(3);
    EXPECT_EQ(island(1).expandedPage->rawValue, 1);
    EXPECT_EQ(island(1).glanceCarouselPage.get(), 0);
    EXPECT_FALSE(island(0).isPageEditorOpen.get());
}

TEST_F(PagesTest, StackingTheWidgetsResetsTheCarouselOfIslandsOnPageTwoOnly) {
    island(0).expandedPage = IslandPresentation::ExpandedPage(2);
    island(0).glanceCarouselPage = 2;
    island(1).expandedPage = IslandPresentation::ExpandedPage(1);
    island(1).glanceCarouselPage = 2;
    // Flipped rather than set to a fixed value, so that it is a real change whatever the model
    // started with.
    model().glanceWidgetsStacked = !model().glanceWidgetsStacked.get();
    loop.runUntilIdle();
    EXPECT_EQ(island(0).glanceCarouselPage.get(), 0);
    EXPECT_EQ(island(1).glanceCarouselPage.get(), 2);
}

TEST_F(PagesTest, MovingTheRecentAppsClosesEveryWindowShelf) {
    Tile tile;
    tile.id = Uuid::random();
    island(0).activeWindowShelfTile = tile;
    island(1).activeWindowShelfTile = tile;
    loop.runUntilIdle();
    // Picks whichever placement is not the current one, because assigning the same placement would
    // not be a move.
    model().recentAppsPlacement = model().recentAppsPlacement.get() == IslandViewModel::RecentAppsPlacement::ownPage
        ? IslandViewModel::RecentAppsPlacement::home
        : IslandViewModel::RecentAppsPlacement::ownPage;
    loop.runUntilIdle();
    EXPECT_FALSE(island(0).activeWindowShelfTile.get());
    EXPECT_FALSE(island(1).activeWindowShelfTile.get());
}

}
}

namespace tarnwick {
namespace {

TEST_F(RoutingTest, ACardLetGoOfThroughTheModelsCommandReArmsItsDismissal) {
    const AppNotificationState n = notification();
    setActivity(n);
    // Checked before the call below, so that a command that was never connected fails here with a
    // clear message.
    ASSERT_TRUE(model().islandCommands.presentCommunication);
    island(0).headerCommunicationPolicy = policy(n.id(), Route::fullCard);
    // Naming the current notification releases its card: no island is hovered, so nothing holds it
    // and the dismissal is armed, as with a release reported to the controller directly.
    model().islandCommands.presentCommunication(n.id());
    loop.runUntilIdle();
    EXPECT_TRUE(model().communicationDismissWorkItem);
}

}
}
