/*
 * Steps one presentation object through arrivals, pointer moves and page changes, and checks what
 * it stores after each. The header tests feed activities into the model and the policy, then move
 * time with loop.advance to see the preview's lifetime run, pause, resume and expire. The dock
 * tests use hover and tick to measure how long a dock or menu outlives the pointer, and the page
 * tests cover stepping, choosing and resuming. One table test covers the resume limits without a
 * presentation, and the last test runs a second policy beside the presentation's own and compares
 * the two at each step.
 */
#include "Tarnwick/Presentation/tests/PresentationFixture.hpp"

namespace tarnwick::test {
namespace headeranddockstests {

namespace {

using Route = NotificationHeaderPreviewPolicy::Route;

// Sets only the GUID, which the policy then reports as its deliveryID, so message("m1") and
// message("m2") count as two separate arrivals.
CommunicationActivity message(const char* guid) { return MessageCommunicationState { .messageGUID = guid }; }

// Counts how often the header policy is published. Since dropFirst discards the first value the
// subscription delivers, the counter stands for changes and not for the initial state.
struct HeaderPreview : PresentationFixture {
    int published = 0;
    // Declared after published on purpose: members are built in order and destroyed in reverse, so
    // the counter exists before the sink can run and outlives the subscription that captures this.
    Cancellable counting = presentation.headerCommunicationPolicy.publisher().dropFirst().sink(
        [this](const NotificationHeaderPreviewPolicy&) { ++published; });

    // Stores the activity in the model before running the policy, so that both hold the same
    // activity when a test asks the presentation what it shows. The second argument is false here;
    // the tests that re-run the policy for an activity already in the model pass true.
    void arrive(CommunicationActivity activity) {
        model.communicationActivity = activity;
        presentation.updateHeaderCommunicationPolicy(activity, false);
    }
    const NotificationHeaderPreviewPolicy& policy() const { return presentation.headerCommunicationPolicy.get(); }
};

TEST_F(HeaderPreview, AMessageOnAFreeHeaderShowsForFourSecondsThenExpires) {
    open();
    arrive(message("m1"));
    EXPECT_EQ(policy().route, Route::header);
    // Has to be an ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(policy().deadline);
    // Compares with exactly 4 because no time is advanced between the arrival and this reading.
    EXPECT_DOUBLE_EQ(*policy().deadline - Clock::uptime(), 4);
    EXPECT_TRUE(presentation.headerPreviewCommunication());
    EXPECT_FALSE(presentation.isShowingCommunication());
    // Lands exactly on the deadline, which is enough: the preview is gone at four seconds, not
    // some time after them.
    loop.advance(4);
    EXPECT_EQ(policy().route, Route::expired);
    // An expired route still counts as preview only, so running out of time does not bring up the
    // full card instead.
    EXPECT_TRUE(presentation.isHeaderPreviewOnly()) << "the card does not appear";
}

TEST_F(HeaderPreview, ASecondArrivalCountsWithoutRestartingTheLifetime) {
    open();
    arrive(message("m1"));
    // Taken by value, since policy() returns a reference to the stored policy and the second
    // arrival changes what is stored there.
    const double deadline = *policy().deadline;
    loop.advance(1);
    arrive(message("m2"));
    EXPECT_EQ(policy().deliveryID, "m2");
    // Counts arrivals beyond the first, so two messages give 1. The second one inherits the first
    // deadline and, coming a second late, has three of the four seconds left.
    EXPECT_EQ(policy().additionalArrivalCount, 1);
    EXPECT_EQ(policy().deadline, deadline);
}

TEST_F(HeaderPreview, ABusyHeaderPausesTheLifetimeAndAFreeOneResumesIt) {
    open();
    // Set before the message arrives, so the preview is deferred from the start and still has its
    // whole four seconds when the menu closes.
    presentation.headerMenuIsTracking = true;
    arrive(message("m1"));
    EXPECT_EQ(policy().route, Route::deferredHeader);
    presentation.headerMenuIsTracking = false;
    // The policy is re-run by hand after the menu flag changes, while the popover flag further
    // down takes effect without such a call.
    presentation.updateHeaderCommunicationPolicy(model.communicationActivity.get(), true);
    ASSERT_EQ(policy().route, Route::header);
    // Uses up three of the four seconds, so the pause that follows must keep a remainder of one.
    loop.advance(3);
    presentation.isWeatherSettingsPopoverOpen = true;  // busy
    EXPECT_EQ(policy().route, Route::deferredHeader);
    // Compared with a tolerance because the remainder comes from subtracting clock readings in
    // floating point.
    EXPECT_NEAR(policy().remainingLifetime, 1, 1e-9);
    // Ten seconds is far more than the one that remains, so a lifetime that kept running while
    // deferred would show up as expired below.
    loop.advance(10);
    presentation.isWeatherSettingsPopoverOpen = false;
    EXPECT_EQ(policy().route, Route::header);
    // Brackets the resumed second: at 0.99 the preview must still be there, and at 0.99 + 0.02 =
    // 1.01 it must be gone.
    loop.advance(0.99);
    EXPECT_EQ(policy().route, Route::header);
    loop.advance(0.02);
    EXPECT_EQ(policy().route, Route::expired);
}

TEST_F(HeaderPreview, ThePointerOnTheHeaderPausesItAndLeavingResumes) {
    open();
    arrive(message("m1"));
    loop.advance(1);
    presentation.setHeaderPointerHovering(true);
    EXPECT_TRUE(policy().isHovered);
    // Hovering clears the deadline but leaves the route at header, unlike a busy header, which
    // moves the route to deferredHeader.
    EXPECT_EQ(policy().deadline, std::nullopt);
    loop.advance(10);
    EXPECT_EQ(policy().route, Route::header);
    presentation.setHeaderPointerHovering(false);
    // One second was spent before the hover, so three remain: 2.99 is still inside them and 3.01
    // is past them.
    loop.advance(2.99);
    EXPECT_EQ(policy().route, Route::header);
    loop.advance(0.02);
    EXPECT_EQ(policy().route, Route::expired);
}

TEST_F(HeaderPreview, APressOnTheShowingPreviewKeepsItPausedUntilReleased) {
    open();
    arrive(message("m1"));
    presentation.setHeaderPressActive(true);
    EXPECT_TRUE(presentation.headerPressKeepsPreviewVisible);
    // No hover was reported before this, so the press alone sets isHovered.
    EXPECT_TRUE(policy().isHovered);
    presentation.setHeaderPointerHovering(false);
    EXPECT_TRUE(policy().isHovered) << "the press still keeps it";
    // The pointer has already been reported as gone, so the release removes the last reason to
    // pause and the deadline must come back at once.
    presentation.setHeaderPressActive(false);
    EXPECT_FALSE(policy().isHovered);
    EXPECT_TRUE(policy().deadline);
}

TEST_F(HeaderPreview, CallsPracticeSamplesAndACompactIslandTakeTheFullCard) {
    open();
    arrive(CallCommunicationState { "c1" });
    EXPECT_EQ(policy().route, Route::fullCard);
    arrive(AppNotificationState { .rowID = 1, .identifier = "tarnwick.practice.note", .bundleIdentifier = "com.example",
                                  .title = "T", .body = "B", .isPreview = true });
    EXPECT_EQ(policy().route, Route::fullCard);
    arrive(message("m1"));
    // Asserted so that the change to fullCard below is known to come from the dismissal and not
    // from the arrival.
    ASSERT_EQ(policy().route, Route::header);
    presentation.dismissFromOutsideClick();
    EXPECT_EQ(policy().route, Route::fullCard) << "the compact island shows the card";
    EXPECT_TRUE(presentation.isShowingCommunication());
}

TEST_F(HeaderPreview, AnUnchangedResultPublishesNothingAndKeepsTheExpiry) {
    open();
    arrive(message("m1"));
    // Read after the arrival, so that only publications caused by the two re-runs below can change
    // the result.
    const int before = published;
    presentation.updateHeaderCommunicationPolicy(model.communicationActivity.get(), true);
    presentation.syncPresentationStyle();
    EXPECT_EQ(published, before);
    // The pending expiry has to survive a re-run with an equal result; if it were dropped and not
    // set again, the preview would stay up for good.
    EXPECT_TRUE(presentation.headerCommunicationExpiration);
}

TEST_F(HeaderPreview, ClickingThePreviewOpensTheFullCard) {
    open();
    arrive(message("m1"));
    presentation.expandCommunicationFromHeader();
    EXPECT_EQ(policy().route, Route::fullCard);
    // The four-second limit belongs to the preview, so opening the card clears it.
    EXPECT_EQ(policy().deadline, std::nullopt);
    EXPECT_TRUE(presentation.isShowingCommunication());
}

TEST_F(HeaderPreview, OpeningThePreviewMarksTheCardUserExpandedAndKeepsAMessageButReArmsANotification) {
    const struct {
        const char* name;
        CommunicationActivity activity;
        // The state expected after opening: a message ends with no dismissal pending, a
        // notification with one pending.
        bool dismissalPending;
    } cases[] = {
        { "message", message("m1"), false },
        { "notification", AppNotificationState { .rowID = 7, .identifier = "n", .bundleIdentifier = "com.example.Mail", .title = "Hello", .body = "Body" }, true },
    };
    open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        arrive(c.activity);
        ASSERT_TRUE(presentation.headerPreviewCommunication());
        model.isCommunicationUserExpanded = false;
        // Asks for the opposite of the expected state first, so that the check below passes only
        // if opening the preview really changes it.
        if (c.dismissalPending) model.cancelCommunicationDismiss();
        else model.scheduleCommunicationDismiss();
        presentation.expandCommunicationFromHeader();
        EXPECT_TRUE(model.isCommunicationUserExpanded);
        EXPECT_EQ(model.isCommunicationDismissPending(), c.dismissalPending);
        // Clears the activity in the model and then in the policy, so that the second case starts
        // on a free header.
        model.dismissCommunicationActivity();
        presentation.updateHeaderCommunicationPolicy(std::nullopt, true);
    }
}

TEST_F(HeaderPreview, ANotificationCardsHoverMatchesItsStateAndPublishesOnce) {
    const AppNotificationState note { .rowID = 7, .identifier = "n", .bundleIdentifier = "com.example.Mail", .title = "Hello", .body = "Body" };
    // The island is not opened here, so the notification goes to the full card and not to a header
    // preview.
    arrive(note);
    ASSERT_TRUE(presentation.isShowingCommunication());
    int hovers = 0;
    auto watching = presentation.notificationHoverState.publisher().dropFirst().sink([&](const auto&) { ++hovers; });
    // Sent twice with equal values: the first call publishes the hover and the second must not
    // publish again.
    presentation.updateNotificationHover(note, true, 120);
    presentation.updateNotificationHover(note, true, 120);
    EXPECT_EQ(hovers, 1);
    // The id joins bundle identifier, row and identifier with bars, so the copy below with rowID 8
    // counts as a different banner.
    EXPECT_EQ(presentation.notificationHoverState->value().id, "com.example.Mail|7|n");
    EXPECT_EQ(presentation.hoveredNotificationContentHeight(), 120);
    EXPECT_TRUE(presentation.isHoveringNotification("com.example.Mail|7|n"));
    auto other = note;
    other.rowID = 8;
    // A leave clears the hover only when it names the hovered banner, so a late leave from another
    // banner cannot drop the current one.
    presentation.updateNotificationHover(other, false, std::nullopt);
    EXPECT_TRUE(presentation.notificationHoverState.get()) << "another banner's leave";
    // An enter for a banner that is not the current activity is ignored, so the height stays at
    // 120 and does not become 90.
    presentation.updateNotificationHover(other, true, 90);
    EXPECT_EQ(presentation.hoveredNotificationContentHeight(), 120) << "no longer the current activity";
    presentation.updateNotificationHover(note, false, std::nullopt);
    EXPECT_FALSE(presentation.notificationHoverState.get());
}

struct Docks : PresentationFixture {
    // Opens the island on a page that does not list the recent apps itself, with one recent app.
    void openWithRecentApps() {
        model.recentAppTiles = std::vector { app("com.example.Mail") };
        open();
        for (int id : model.pageIDs()) {
            const auto sections = model.visibleSections(id, false);
            if (std::find(sections.begin(), sections.end(), IslandPageSection::recents) == sections.end()) {
                // Takes the first page without a recents section, since the recent apps dock is
                // expected to be available on such a page.
                presentation.expandedPage = id;
                return;
            }
        }
        // FAIL returns from this helper only. The calling test carries on until one of its own
        // ASSERTs stops it.
        FAIL() << "every page lists the recent apps";
    }
};

TEST_F(Docks, ADockClosesOneSecondAfterThePointerLeftBoth) {
    open();
    presentation.togglePin();
    presentation.showPrimaryDock(PrimaryDock::pages);
    const auto revision = presentation.primaryDockRevision;
    presentation.showPrimaryDock(PrimaryDock::pages);
    EXPECT_EQ(presentation.primaryDockRevision, revision) << "showing the shown dock changes nothing";
    hover(false, 0.5);
    // The pointer's return restarts the wait. Without that, 0.5 + 1.0 = 1.5 seconds away would
    // already have closed the dock before the next check.
    tick(true);
    hover(false, 1.0);
    EXPECT_EQ(presentation.activePrimaryDock.get(), PrimaryDock::pages);
    // Brings the unbroken time away to 1.1 seconds, just past the limit of one second.
    hover(false, 0.1);
    EXPECT_EQ(presentation.activePrimaryDock.get(), std::nullopt);
}

TEST_F(Docks, AfterASelectionTheDockGoesAfterHalfASecond) {
    open();
    presentation.togglePin();
    presentation.showPrimaryDock(PrimaryDock::actions);
    presentation.isPrimaryDockRetainedAfterSelection = true;
    // At 0.6 seconds an ordinary dock would still be open, so the closing can only come from the
    // shorter wait after a selection.
    hover(false, 0.6);
    EXPECT_EQ(presentation.activePrimaryDock.get(), std::nullopt);
}

TEST_F(Docks, AHeldPressTheLessonAndThePageEditorKeepTheDock) {
    open();
    presentation.togglePin();
    presentation.showPrimaryDock(PrimaryDock::pages);
    presentation.pageDockActivity.isHoldingPress = true;
    // Three times the usual wait, with the held press as the reason to stay open.
    hover(false, 3);
    EXPECT_EQ(presentation.activePrimaryDock.get(), PrimaryDock::pages);
    presentation.pageDockActivity.isHoldingPress = false;

    IslandNavigationLesson lesson;
    // The number of outcomes sets how far the lesson has come: three completed ones put it at the
    // step that holds the page dock, and nine, further down, at one that does not.
    lesson.outcomes.assign(3, IslandNavigationLesson::Outcome::completed);
    presentation.navigationLesson = lesson;
    hover(false, 3);
    EXPECT_EQ(presentation.activePrimaryDock.get(), PrimaryDock::pages) << "step 3 holds the page dock";
    lesson.outcomes.assign(9, IslandNavigationLesson::Outcome::completed);
    presentation.navigationLesson = lesson;
    hover(false, 1.1);
    EXPECT_EQ(presentation.activePrimaryDock.get(), std::nullopt) << "step 9 does not";
}

TEST_F(Docks, AnIdleDismissalUnderThePointerSuppressesTheToggleUntilItIsLeft) {
    open();
    presentation.togglePin();
    // Stands for the pointer entering the toggle. No leave follows before the dock times out,
    // which is the situation that must block a second reveal.
    ASSERT_TRUE(presentation.primaryDockHoverRevealGate.enter(PrimaryDock::pages));
    presentation.showPrimaryDock(PrimaryDock::pages);
    hover(false, 1.1);
    ASSERT_EQ(presentation.activePrimaryDock.get(), std::nullopt);
    // Without this refusal, a pointer resting on the toggle would reopen the dock that had just
    // closed by itself.
    EXPECT_FALSE(presentation.primaryDockHoverRevealGate.enter(PrimaryDock::pages));
    presentation.primaryDockHoverRevealGate.leave(PrimaryDock::pages);
    EXPECT_TRUE(presentation.primaryDockHoverRevealGate.enter(PrimaryDock::pages));
}

TEST_F(Docks, TheRecentAppsMenuOpensForAppsOnlyAndClosesOneSecondAfterLeaving) {
    EXPECT_FALSE(presentation.openRecentAppsDockMenu(app("com.example.Mail"))) << "compact";
    openWithRecentApps();
    ASSERT_TRUE(presentation.isRecentAppsDockAvailable());
    // An app tile is not enough by itself: the launcher is refused too, as is the link tile below.
    EXPECT_FALSE(presentation.openRecentAppsDockMenu(app("com.apple.apps.launcher")));
    Tile link;
    link.action = TileAction { TileAction::Kind::openURL, "https://example.com", 0 };
    EXPECT_FALSE(presentation.openRecentAppsDockMenu(link));
    presentation.showPrimaryDock(PrimaryDock::pages);
    ASSERT_TRUE(presentation.openRecentAppsDockMenu(model.recentAppTiles->front()));
    // Opening the menu closes the primary dock, so the two are not shown together.
    EXPECT_EQ(presentation.activePrimaryDock.get(), std::nullopt);
    hover(true, 0.5);
    EXPECT_TRUE(presentation.recentAppsDockActionTile.get());
    hover(false, 1.1);
    EXPECT_FALSE(presentation.recentAppsDockActionTile.get());
}

TEST_F(Docks, LeavingTheMenuOverAPaneMarksThePendingPaneEntry) {
    openWithRecentApps();
    presentation.leaveRecentAppsDockMenu();
    // Checked before a menu is opened, so that the flag seen at the end is known to come from
    // leaving an open menu.
    EXPECT_FALSE(presentation.pendingDetachedDockPaneEntry) << "no menu open: nothing";
    ASSERT_TRUE(presentation.openRecentAppsDockMenu(model.recentAppTiles->front()));
    presentation.leaveRecentAppsDockMenu();
    EXPECT_TRUE(presentation.pendingDetachedDockPaneEntry);
    EXPECT_FALSE(presentation.recentAppsDockActionTile.get());
}

struct Pages : PresentationFixture {};

TEST_F(Pages, StepPageWithAndWithoutWrapping) {
    const auto ids = model.pageIDs();
    // At least two pages are needed: the table reads ids[1], and with a single page the first and
    // last would be equal and wrapping could not be told from staying put.
    ASSERT_GE(ids.size(), 2u);
    struct Case { int from; int step; bool wraps; int to; };
    const int last = ids.back(), first = ids.front();
    const std::vector<Case> cases {
        { last, 1, false, last }, { last, 1, true, first }, { first, -1, true, last }, { first, -1, false, first },
        { first, 1, false, int(ids[1]) },
    };
    for (const auto& c : cases) {
        presentation.expandedPage = c.from;
        presentation.stepPage(c.step, c.wraps);
        EXPECT_EQ(presentation.expandedPage->rawValue, c.to) << c.from << " by " << c.step << (c.wraps ? " wrapping" : "");
    }
    // No page has this id, so there is no position to step from, and the step lands on the default
    // page.
    presentation.expandedPage = 99;
    presentation.stepPage(1, false);
    EXPECT_EQ(presentation.expandedPage.get(), model.defaultPageID());
}

TEST_F(Pages, OpenPageActivatesTheIslandAndIgnoresUnknownPages) {
    presentation.openPage(99);
    EXPECT_FALSE(expanded());
    // Picks the end of the page list that is not the default page, so that arriving there cannot
    // be mistaken for a fallback to the default. This needs at least two pages.
    const int other = model.pageIDs().front() == model.defaultPageID() ? model.pageIDs().back() : model.pageIDs().front();
    presentation.openPage(other);
    EXPECT_TRUE(expanded());
    EXPECT_EQ(presentation.expandedPage->rawValue, other);
}

TEST_F(Pages, ChoosingAPageWhileCompactWinsOverTheSavedPlace) {
    open();
    presentation.openNotificationCenter();
    presentation.dismissFromOutsideClick();
    // Dismissing the island with the notification centre open saves that place, which is the saved
    // destination the page choice below has to discard.
    ASSERT_TRUE(presentation.pageResumeState.destination);
    const int other = model.pageIDs().front() == model.defaultPageID() ? model.pageIDs().back() : model.pageIDs().front();
    presentation.expandedPage = other;
    EXPECT_FALSE(presentation.pageResumeState.destination);
    presentation.activatePointer();
    EXPECT_EQ(presentation.expandedPage->rawValue, other);
    EXPECT_FALSE(presentation.isNotificationCenterOpen.get());
}

TEST_F(Pages, ALibraryChangeThatRemovesTheOpenPageMovesToTheDefaultPage) {
    model.addPage("Work", "briefcase", { IslandPageSection::actions });
    const int added = model.pageIDs().back();
    presentation.expandedPage = added;
    // Lets the news of the added page through first, so that only the deletion is still waiting to
    // be delivered when it is tested.
    loop.runUntilIdle();
    model.deletePage(added);
    EXPECT_EQ(presentation.expandedPage->rawValue, added) << "delivered on a later turn";
    loop.runUntilIdle();
    EXPECT_EQ(presentation.expandedPage.get(), model.defaultPageID());
}

TEST(PageResumeState, TheDurationsLimits) {
    struct Case { double duration; double elapsed; bool resumes; };
    // The limit itself is excluded: 30 seconds resumes at 29.9 but not at 30. Zero and negative
    // durations never resume, 200 is cut to 120, 12.5 is rounded to 13, and NaN counts as 30. A
    // negative elapsed time, where the clock reads earlier than the save, is refused as well.
    const std::vector<Case> cases {
        { 30, 29.9, true }, { 30, 30, false }, { 0, 1, false }, { -5, 0, false }, { 200, 119.9, true },
        { 200, 120, false }, { 12.5, 12.9, true }, { 12.5, 13, false }, { NAN, 29.9, true }, { NAN, 30, false },
        { 30, -1, false }, { 30, 0, true },
    };
    for (const auto& c : cases) {
        IslandPageResumeState<int> state;
        // Saved at 100 and not at 0, so that the case with -1 elapsed asks at 99, an ordinary
        // positive time.
        state.save(3, 100);
        EXPECT_EQ(state.takeDestination(100 + c.elapsed, c.duration).has_value(), c.resumes)
            << c.duration << " s after " << c.elapsed << " s";
        EXPECT_FALSE(state.takeDestination(100 + c.elapsed, c.duration)) << "taken at most once";
    }
}

}

// The policy's own table gives what the presentation stores, step by step.
TEST_F(HeaderPreview, ThePolicysTableMatchesThePresentationsTransitions) {
    NotificationHeaderPreviewPolicy expected;
    // Works out the expected policy before touching the presentation, from the same island state,
    // header state and clock reading, so that the two deadlines come out equal and the policies
    // can be compared whole.
    const auto step = [&](const std::optional<CommunicationActivity>& activity) {
        const bool openIsland = presentation.isExpanded() && presentation.showsPopups.get();
        expected = expected.updated(activity, openIsland, !presentation.headerAllowsCommunicationPreview(), Clock::uptime());
        model.communicationActivity = activity;
        presentation.updateHeaderCommunicationPolicy(activity, false);
        EXPECT_EQ(policy(), expected) << int(expected.route);
    };
    open();
    step(message("m1"));
    loop.advance(1);
    step(message("m2"));
    presentation.headerMenuIsTracking = true;
    step(message("m2"));
    // The mirrored policy learns of this only at the next step, five seconds later. The two match
    // there only if the presentation also keeps its remaining three seconds until then.
    presentation.headerMenuIsTracking = false;
    loop.advance(5);
    step(message("m2"));
    step(CommunicationActivity(CallCommunicationState { .callID = "c1" }));
    step(message("m3"));
    // Longer than the four seconds m3 gets, so the presentation's timer fires. The mirrored policy
    // has no timer and must be expired by hand.
    loop.advance(5);
    expected.expire();  // the presentation's own expiry ran meanwhile
    EXPECT_EQ(policy(), expected);
    step(message("m3"));
    step(std::nullopt);
}

}  // namespace headeranddockstests
}
