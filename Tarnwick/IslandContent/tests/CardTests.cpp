// What each communication card is handed, and that a card which outlived its activity acts on nothing.
#include <gtest/gtest.h>

#include "Tarnwick/Communication/AppNotificationView.hpp"
#include "Tarnwick/Communication/CallCommunicationView.hpp"
#include "Tarnwick/Communication/CallService.hpp"
#include "Tarnwick/Communication/MessageCommunicationView.hpp"
#include "Tarnwick/IslandContent/tests/IslandContentFixture.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using ui::testing::identifier;

// Row and bundle are the same for every notification made here, so two of them differ only in
// identifier and live delivery. The stale-card test relies on this to show that the identifier
// alone tells them apart.
AppNotificationState notification(std::string identifier, std::optional<std::string> live = std::nullopt) {
    AppNotificationState n;
    n.rowID = 7;
    n.identifier = std::move(identifier);
    n.bundleIdentifier = "com.example.mail";
    n.title = "Inbox";
    n.liveDeliveryID = std::move(live);
    return n;
}

// Cards are built straight from `view`, and their closures are called as plain functions, so most
// tests need no layout. `show` replaces the model's current activity, which is what makes an
// earlier card stale.
struct Cards : test::IslandContentFixture {
    void show(CommunicationActivity activity) { model->setCommunicationActivity(std::move(activity)); }
    // A pending dismissal the card's hold should cancel.
    void armDismissal() { model->scheduleCommunicationDismiss(); }
};

TEST_F(Cards, EachCardIsHandedItsStateAndTheNotchItKeepsFree) {
    const MessageCommunicationState message { .messageGUID = "m1", .chatGUID = "chat" };
    model->messageReplyDraft = std::string("On my way");
    model->messageReplyError = std::string("Not sent");
    const auto messageCard = view.messageCard(message);
    EXPECT_EQ(messageCard.state, message);
    EXPECT_FALSE(messageCard.isExpanded);
    EXPECT_EQ(messageCard.hiddenTopInset, 38);
    EXPECT_EQ(messageCard.replyDraft.get(), "On my way");
    // The draft is a two-way binding: writing through the card changes the model, whereas the
    // error is handed over as a plain value.
    messageCard.replyDraft.set("Later");
    EXPECT_EQ(model->messageReplyDraft.get(), "Later");
    EXPECT_EQ(messageCard.sendError, "Not sent");

    const auto noteCard = view.notificationCard(notification("a"));
    EXPECT_TRUE(noteCard.allowsHoverExpansion);
    EXPECT_FALSE(noteCard.isHovering);
    EXPECT_EQ(noteCard.maximumContentHeight, 982 - 38 - 48);

    model->callActionError = std::string("Busy");
    const auto callCard = view.callCard({ .callID = "c1", .showsVideoPane = true });
    EXPECT_EQ(callCard.state.callID, "c1");
    EXPECT_EQ(callCard.actionError, "Busy");
    EXPECT_EQ(callCard.camera, model->callCameraPreview.get());
    EXPECT_EQ(callCard.mirror, model->callWindowMirror.get());
    EXPECT_FALSE(callCard.acceptPulse);

    // Without a notch there is nothing to keep free, and the inset drops from 38 to a margin of 6.
    presentation->geometry = plainGeometry();
    EXPECT_EQ(view.notificationCard(notification("a")).hiddenTopInset, 6);
}

TEST_F(Cards, TheNotificationsMaximumHeightIsTheScreenLessNotchAndMarginsButAtLeastSeventy) {
    const struct {
        double screenHeight;
        double maximum;
    } cases[] = { { 900, 820 }, { 100, 70 } };
    // The height is the screen's less the 32-point notch and 48 of margins: 900 - 32 - 48 = 820.
    // For a screen of 100 that leaves 20, which is raised to 70. The notch's y is measured from
    // the bottom, so it is moved with the screen's height to stay at the top edge.
    for (const auto& c : cases) {
        NotchGeometry geometry = presentation->geometry.get();
        geometry.screenFrame = { 0, 0, 1440, c.screenHeight };
        geometry.notchRect = { 620, c.screenHeight - 32, 200, 32 };
        presentation->geometry = geometry;
        EXPECT_EQ(view.notificationCard(notification("a")).maximumContentHeight, c.maximum) << c.screenHeight;
    }
}

TEST_F(Cards, OnlyAMeasuredMessageHeightAboveOneThatDiffersIsStored) {
    view.storeExpandedMessageHeight(0.5);
    EXPECT_EQ(model->expandedMessageContentHeight.get(), std::nullopt);
    int announcements = 0;
    const auto watch = model->expandedMessageContentHeight.sink([&](const auto&) { ++announcements; });
    // Subscribing may itself deliver the current value, so the counter is cleared before the
    // heights that matter are stored.
    announcements = 0;
    // The first 120 is stored and announced, the second is equal and skipped, and 1 is rejected
    // because the bound is exclusive. One announcement is left.
    view.storeExpandedMessageHeight(120);
    view.storeExpandedMessageHeight(120);
    view.storeExpandedMessageHeight(1);
    EXPECT_EQ(model->expandedMessageContentHeight.get(), 120);
    EXPECT_EQ(announcements, 1);

    // The expanded card hands its height up as it is laid out: paddings 18 and 22, the 42-point avatar, 14
    // of spacing and the reply area's 6 and 40.
    show(MessageCommunicationState { .messageGUID = "m1", .chatGUID = "chat", .isPreview = false });
    presentation->togglePin();
    loop.runUntilIdle();
    ASSERT_TRUE(presentation->isExpanded());
    // The laid-out card should measure 142. That differs from the 120 stored above, so a card that
    // reported nothing would leave the old value and fail the comparison.
    ui::testing::LaidOutView card(view.communicationCard(*model->communicationActivity.get()), ui::ProposedSize(366.0, 200.0), island(),
                                  nullptr, &loop.main());
    loop.runUntilIdle();
    ASSERT_TRUE(model->expandedMessageContentHeight.get());
    EXPECT_NEAR(*model->expandedMessageContentHeight.get(), 18 + 42 + 14 + 6 + 40 + 22, 1e-9);
}

TEST_F(Cards, StaleCardClosuresDoNothingOnceANewerActivityReplacedTheirs) {
    // Message: hold and dismiss act only on their own message.
    show(MessageCommunicationState { .messageGUID = "m1", .chatGUID = "", .isPreview = false });
    const auto oldMessage = view.messageCard({ .messageGUID = "m1" });
    show(MessageCommunicationState { .messageGUID = "m2", .chatGUID = "", .isPreview = false });
    // The pending dismissal is the probe: a hold that takes effect cancels it, so finding it still
    // pending shows that the old card's hold did nothing.
    armDismissal();
    oldMessage.onHold();
    EXPECT_TRUE(model->isCommunicationDismissPending());
    oldMessage.onDismiss();
    oldMessage.onRelease();
    EXPECT_TRUE(model->communicationActivity.get());
    // The current message's card does cancel it, which proves that the silence above came from the
    // card being stale and not from a hold without effect.
    view.messageCard({ .messageGUID = "m2" }).onHold();
    EXPECT_FALSE(model->isCommunicationDismissPending());

    // Notification: matched by bundle, row and identifier when it has no live delivery.
    show(notification("a"));
    const auto oldNote = view.notificationCard(notification("a"));
    show(notification("b"));
    armDismissal();
    oldNote.onHold();
    oldNote.onOpen();
    oldNote.onDismiss();
    EXPECT_TRUE(model->isCommunicationDismissPending());
    EXPECT_EQ(std::get<AppNotificationState>(*model->communicationActivity.get()).identifier, "b");
    // The matching card clears the activity, the counterpart to the old card's ignored dismissal.
    view.notificationCard(notification("b")).onDismiss();
    EXPECT_FALSE(model->communicationActivity.get());
}

TEST_F(Cards, TheNotificationsReleaseGoesToTheControllerWithItsStateIdentifier) {
    std::vector<std::string> released;
    model->islandCommands.presentCommunication = [&](const std::string& stateID) { released.push_back(stateID); };
    show(notification("b", "live-1"));
    // This card is not the one on screen, yet its release is passed on as well. What is sent is
    // the live delivery's id, "live-0", not the identifier "a".
    const auto card = view.notificationCard(notification("a", "live-0"));
    card.onRelease();  // not gated: the controller checks on its next turn
    view.notificationCard(notification("b", "live-1")).onRelease();
    EXPECT_EQ(released, (std::vector<std::string> { "live-0", "live-1" }));
}

TEST_F(Cards, TheCardChosenFollowsTheActivitysKind) {
    const struct {
        CommunicationActivity activity;
        const char* view;
    } cases[] = {
        { MessageCommunicationState { .messageGUID = "m1", .chatGUID = "", .isPreview = false }, "MessageCommunicationView" },
        { notification("a"), "AppNotificationView" },
        { CallCommunicationState { .callID = "c1", .isPreview = false, .showsVideoPane = false }, "CallCommunicationView" },
    };
    for (const auto& c : cases) {
        // The activity goes straight to communicationCard without being shown first, so the choice
        // rests on the argument and not on the model's current activity. Each view is recognised
        // by its accessibility identifier.
        ui::testing::LaidOutView card(view.communicationCard(c.activity), ui::ProposedSize(366.0, 120.0), island(), nullptr, &loop.main());
        EXPECT_TRUE(card.find(identifier(c.view))) << c.view;
    }
}

}
}
