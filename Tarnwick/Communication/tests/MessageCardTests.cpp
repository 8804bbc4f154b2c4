// The message card's states laid out with the fixed metrics, its send paths and its reported height.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Foundation/VirtualRunLoop.hpp"
#include "Tarnwick/Communication/MessageCommunicationView.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

using ui::testing::identifier;
using ui::testing::label;
using ui::testing::LaidOutView;
using ui::testing::symbol;
using ui::testing::text;

// The chat GUID is what makes a message answerable here: the "no chat" case empties it and loses
// the reply field. The service decides the accent and the placeholder.
MessageCommunicationState replyMessage(std::string service = "iMessage") {
    return MessageCommunicationState { .rowID = 1, .messageGUID = "g1", .chatGUID = "chat1", .sender = "Ada Byron",
                                       .body = "Running late", .service = std::move(service), .receivedAt = Date::now() };
}

// The card's closures write into these members through this, so a view made by lay must not be
// used after the fixture is gone. reported keeps its last value until another layout reports or a
// test resets it.
struct MessageCard : ::testing::Test {
    VirtualRunLoop loop;
    std::string draft;
    int sends = 0;
    double reported = 0;

    // The factor f enlarges both the offered size and the layout scale, so 1.25 offers 525 by 325
    // to a card drawn 1.25 times as large. The loop is run before returning, so queued work is
    // done by the time a test looks at the view or at reported.
    std::unique_ptr<LaidOutView> lay(MessageCommunicationState state, bool sending = false, std::optional<std::string> error = std::nullopt,
                                     double f = 1, ui::ColorScheme scheme = ui::ColorScheme::dark, bool expanded = true) {
        const MessageCommunicationView card {
            .state = std::move(state),
            .isExpanded = expanded,
            .hiddenTopInset = 10,
            .replyDraft = ui::Binding<std::string>([this] { return draft; }, [this](std::string v) { draft = std::move(v); }),
            .isSending = sending,
            .sendError = std::move(error),
            .onSend = [this] { ++sends; },
        };
        auto view = std::make_unique<LaidOutView>(ui::View(card).onPreferenceChange<ExpandedMessageHeightKey>([this](double h) { reported = h; }),
                                                  ui::ProposedSize(420 * f, 260 * f),
                                                  ui::Environment {}.with<IslandLayoutScaleKey>(IslandLayoutScale { f, 2 }).with<ui::ColorSchemeKey>(scheme),
                                                  nullptr, &loop.main());
        loop.runUntilIdle();
        return view;
    }
};

TEST_F(MessageCard, TheStatesOfTheReplyArea) {
    auto practice = replyMessage();
    // Both previews have isPreview set, so the flag alone does not lock a card; the message GUID
    // tells the practice message, which may send, from the locked one.
    practice.messageGUID = "tarnwick.practice.message";
    practice.isPreview = true;
    auto locked = replyMessage();
    locked.messageGUID = "tarnwick.messages.preview.1";
    locked.isPreview = true;
    auto unanswerable = replyMessage("SMS");
    unanswerable.chatGUID = "";
    struct Case {
        const char* name;
        MessageCommunicationState state;
        std::string draft;
        bool sending;
        bool field;
        bool sendEnabled;
        const char* sendLabel;
    };
    const std::vector<Case> cases {
        { "blank", replyMessage(), " \n\t ", false, true, false, "Send reply" },
        { "typed", replyMessage(), "On my way", false, true, true, "Send reply" },
        { "sending", replyMessage(), "On my way", true, true, false, "Sending reply" },
        { "locked preview", locked, "Hi", false, true, false, "Send reply" },
        { "practice", practice, "Hi", false, true, true, "Send reply" },
        { "no chat", unanswerable, "Hi", false, false, false, "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        draft = c.draft;
        sends = 0;
        const auto card = lay(c.state, c.sending, std::nullopt, 1, ui::ColorScheme::light);
        EXPECT_EQ(bool(card->find(text("Preview only — new Messages can be replied to here."))), !c.field);
        EXPECT_EQ(bool(card->find(symbol("eye"))), !c.field);
        // The notice and the reply field exclude each other, so the clicks and keys below would
        // have no target.
        if (!c.field) {
            EXPECT_FALSE(card->find(label("Send reply")));
            continue;
        }
        // The click is made in the disabled cases too, so a button that looks dim but still acts
        // is caught.
        card->click(label(c.sendLabel));
        EXPECT_EQ(sends, c.sendEnabled ? 1 : 0);
        EXPECT_EQ(bool(card->find(symbol("arrow.up"))), !c.sending);
        if (!c.sending) {
            const bool dim = c.draft.find_first_not_of(" \n\t") == std::string::npos || c.name == std::string("locked preview");
            const auto arrow = card->get(symbol("arrow.up"));
            EXPECT_EQ(*arrow.color() == ui::Color::white, !dim);
        }
        // Return in the field sends whatever the draft holds, unless sending disabled the field.
        sends = 0;
        card->click(identifier("message.reply"));
        card->key(ui::keyCode::returnKey, "\r");
        // For the blank and locked cases this is 1 although the button gave 0: the two send paths
        // are guarded differently.
        EXPECT_EQ(sends, c.sending ? 0 : 1);
        EXPECT_EQ(draft, c.draft) << "the card never edits the draft";
    }
}

// iMessage is recognised inside a longer service name and whatever its capitals, so "Apple
// IMESSAGE Lite" takes the same accent and placeholder as "iMessage". The SMS accent depends on
// the colour scheme, while the iMessage one stays the same.
TEST_F(MessageCard, ServiceColoursPlaceholdersAndTheError) {
    struct Case {
        std::string service;
        ui::ColorScheme scheme;
        ui::Color accent;
        const char* placeholder;
    };
    const std::vector<Case> cases {
        { "iMessage", ui::ColorScheme::dark, ui::Color(0.05, 0.52, 1.0), "iMessage" },
        { "Apple IMESSAGE Lite", ui::ColorScheme::light, ui::Color(0.05, 0.52, 1.0), "iMessage" },
        { "SMS", ui::ColorScheme::dark, ui::Color(0.36, 0.8, 0.44), "Text Message" },
        { "SMS", ui::ColorScheme::light, ui::Color(0.04, 0.48, 0.23), "Text Message" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        draft.clear();
        const auto card = lay(replyMessage(c.service), false, std::nullopt, 1, c.scheme);
        EXPECT_EQ(*card->get(text(c.service)).color(), c.accent.opacity(0.92)) << "the service text exactly as carried";
        EXPECT_TRUE(card->find(text(c.placeholder)));
        EXPECT_FALSE(card->find(identifier("message.error")));
    }
    // Three lines of error show two (10.5 tall each); without an error no room is kept for it.
    for (const double f : { 1.0, 1.25 }) {
        const auto plain = lay(replyMessage(), false, std::nullopt, f);
        // Saved now, because the second layout overwrites reported.
        const double without = reported;
        const auto failed = lay(replyMessage(), false, std::string(300, 'e'), f);
        EXPECT_DOUBLE_EQ(failed->frameOf(text(std::string(300, 'e'))).height(), 2 * 10.5 * f);
        // Two lines of 10.5 make 21 and the error brings 14 more, 35 in all. At 1.25 the text
        // itself is 26.25 tall, yet the reported difference stays 35.
        EXPECT_DOUBLE_EQ(reported - without, 14 + 21) << "reported in unscaled points at " << f;
        EXPECT_EQ(*failed->get(text(std::string(300, 'e'))).color(), ui::Color::red.opacity(0.88));
    }
}

TEST_F(MessageCard, OnlyTheExpandedCardReportsItsHeightInUnscaledPoints) {
    for (const double f : { 1.0, 1.25 }) {
        SCOPED_TRACE(f);
        // Cleared on each pass; otherwise the height from the pass at 1.0 would remain and the
        // zero check at 1.25 would fail.
        reported = 0;
        lay(replyMessage(), false, std::nullopt, f, ui::ColorScheme::dark, false);
        EXPECT_EQ(reported, 0);
        lay(replyMessage(), false, std::nullopt, f);
        // 18 + header (avatar 42) + 14 + 6 + 40 + 22.
        EXPECT_DOUBLE_EQ(reported, 18 + 42 + 14 + 6 + 40 + 22);
    }
    // The compact card is the preview row with the two-line message and no dismiss button.
    const auto compact = lay(replyMessage(), false, std::nullopt, 1, ui::ColorScheme::dark, false);
    EXPECT_TRUE(compact->find(text("Ada Byron")));
    // The avatar shows the initials of Ada Byron.
    EXPECT_TRUE(compact->find(text("AB")));
    EXPECT_FALSE(compact->find(label("Dismiss message")));
    EXPECT_TRUE(compact->find(symbol("message.fill")));
}

}
}
