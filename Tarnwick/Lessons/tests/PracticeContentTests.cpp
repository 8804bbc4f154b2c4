// The practice's sample content: fresh practice identifiers, what counts as a practice sample, the history's
// dates, tile identities, the sample apps and the practice vault's logins.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "Foundation/Uuid.hpp"
#include "Tarnwick/Communication/NotificationHeaderPreviewPolicy.hpp"
#include "Tarnwick/LearningCore/IslandLearning.hpp"
#include "Tarnwick/Lessons/PracticeContent.hpp"

namespace tarnwick {
namespace {

// Holds the practice samples to literal expectations, so a change to a sample's wording, order,
// identifier or flags fails here. Builders that must give fresh identifiers are called twice and
// the results compared for difference, while those that must be repeatable are compared for
// equality with an earlier result. Dates are passed in from one fixed reference, so no expectation
// depends on the clock. The tests share no state that changes and can run in any order. The last
// one also ties the vault logins to the list the lesson's vault is made from.
const Date practiceReferenceDate { 1790000000 };  // a fixed afternoon in September 2026

// The part after "tarnwick.practice.<kind>.", which must be an upper-case UUID.
void expectPracticeIdentifier(const std::string& identifier, const std::string& kind) {
    // For the kind "call" the prefix is "tarnwick.practice.call.", 23 characters, and what follows
    // its last dot has to be the whole UUID.
    const std::string prefix = "tarnwick.practice." + kind + ".";
    // This comes before substr, which throws when the identifier is shorter than the prefix. A
    // failed ASSERT leaves only this helper, so the calling test carries on with its other checks.
    ASSERT_TRUE(identifier.starts_with(prefix)) << identifier;
    const std::string rest = identifier.substr(prefix.size());
    const auto uuid = Uuid::parse(rest);
    // An unparsable rest has to stop the helper here, because the next line dereferences the
    // result.
    ASSERT_TRUE(uuid) << rest;
    // Printing the parsed value again and comparing it with the text pins the spelling too:
    // lower-case digits would fail here even if the parser took them.
    EXPECT_EQ(uuid->uuidString(), rest) << "the canonical upper-case form";
}

// Both calls of a pair get equal arguments, so a difference between their identifiers can only
// come from the builder itself.
TEST(PracticeContent, EachSampleHasAFreshPracticeIdentifierAndIsAPracticeSample) {
    const auto a = practiceNotificationSample(practiceReferenceDate), b = practiceNotificationSample(practiceReferenceDate);
    expectPracticeIdentifier(a.identifier, "notification");
    EXPECT_NE(a.identifier, b.identifier);
    EXPECT_EQ(a.deliveredAt, practiceReferenceDate);
    EXPECT_EQ(a.ingestedAt, practiceReferenceDate);
    // The single sample's row is -1, apart from the history's -10 to -12, so the two kinds of
    // entry never share a row number.
    EXPECT_EQ(a.rowID, -1);
    EXPECT_EQ(a.title, "Design review");

    const auto m = practiceMessageSample(practiceReferenceDate), n = practiceMessageSample(practiceReferenceDate);
    expectPracticeIdentifier(m.messageGUID, "message");
    EXPECT_NE(m.messageGUID, n.messageGUID);
    EXPECT_EQ(m.receivedAt, practiceReferenceDate);
    EXPECT_TRUE(m.chatGUID.empty());

    const auto c = practiceCallSample(), d = practiceCallSample();
    expectPracticeIdentifier(c.callID, "call");
    EXPECT_NE(c.callID, d.callID);
    EXPECT_EQ(c.phase, CallCommunicationState::Phase::ringing);
    EXPECT_EQ(c.subtitle, "Audio call");
    EXPECT_FALSE(c.isVideo);
    EXPECT_FALSE(c.showsVideoPane);
    EXPECT_NE(c.caller, m.sender) << "two different sample people";

    // The explicit conversions give three different state types the one element type the list
    // needs. The list lives until the loop ends, so the reference stays valid.
    for (const CommunicationActivity& sample : { CommunicationActivity(a), CommunicationActivity(m), CommunicationActivity(c) })
        EXPECT_TRUE(isPracticeSample(sample)) << communicationActivityID(sample);
}

// Two conditions must hold together: the preview flag is set, and the identifier begins with the
// exact, case-sensitive prefix. The bare prefix of 18 characters is enough, while the same text
// without its final dot, 17 characters, is not. The prefix further inside the text does not count
// either.
TEST(PracticeContent, OnlyAPreviewWhoseIdentifierStartsWithThePrefixIsAPracticeSample) {
    const struct {
        bool isPreview;
        const char* identifier;
        bool expected;
    } cases[] = {
        { true, "tarnwick.practice.notification.1", true },
        { true, "tarnwick.practice.", true },
        { false, "tarnwick.practice.notification.1", false },  // a real item that happens to carry the prefix
        { true, "tarnwick.preview.notification", false },      // the settings' own preview cards
        { true, "tarnwick.practice", false },
        { true, "Tarnwick.Practice.note", false },
        { true, "x.tarnwick.practice.note", false },
        { false, "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        // The same text goes into a different field for each kind (identifier, messageGUID,
        // callID), so the rule is checked on the field that kind is identified by.
        AppNotificationState notification { .identifier = c.identifier, .isPreview = c.isPreview };
        MessageCommunicationState message { .messageGUID = c.identifier, .isPreview = c.isPreview };
        CallCommunicationState call { .callID = c.identifier, .isPreview = c.isPreview };
        EXPECT_EQ(isPracticeSample(notification), c.expected);
        EXPECT_EQ(isPracticeSample(message), c.expected);
        EXPECT_EQ(isPracticeSample(call), c.expected);
    }
}

// The entries are built from the passed date alone, which makes the whole list comparable between
// two calls.
TEST(PracticeContent, TheHistoryIsDatedBackFromItsReferenceDateNewestFirst) {
    const auto history = practiceNotificationHistory(practiceReferenceDate);
    const struct {
        std::int64_t rowID;
        const char* app;
        int minutes;
    } expected[] = { { -10, "Mail", 12 }, { -11, "Reminders", 38 }, { -12, "Photos", 125 } };
    // The loop below runs to the history's size but also indexes the expected table, so a longer
    // history would read past the table's end without this stop.
    ASSERT_EQ(history.size(), std::size(expected));
    for (std::size_t n = 0; n < history.size(); ++n) {
        SCOPED_TRACE(n);
        // The table counts minutes and the interval is in seconds, negative to go back: the first
        // entry is -60.0 * 12 = -720, so 1790000000 becomes 1789999280, and the last is -60.0 *
        // 125 = -7500, giving 1789992500.
        const Date at = practiceReferenceDate.addingTimeInterval(-60.0 * expected[n].minutes);
        EXPECT_EQ(history[n].rowID, expected[n].rowID);
        EXPECT_EQ(history[n].appName, expected[n].app);
        // These identifiers end in the entry's index instead of a UUID. That keeps them the same
        // on each call, and the comparison of whole lists at the end of this test relies on it.
        EXPECT_EQ(history[n].identifier, "tarnwick.practice.history." + std::to_string(n));
        EXPECT_EQ(history[n].deliveredAt, at);
        EXPECT_EQ(history[n].ingestedAt, at);
        EXPECT_TRUE(isPracticeSample(history[n]));
    }
    EXPECT_EQ(history[0].title, practiceMessageSample(practiceReferenceDate).sender) << "the message's sender also mails";
    EXPECT_EQ(history[0].body, "Photos from the weekend \u2014 I put them all in one album.");
    EXPECT_EQ(practiceNotificationHistory(practiceReferenceDate), history) << "the same entries for the same date";
}

// Two opposite rules are checked side by side: sample app tiles keep their identifiers from call
// to call, while copies of the built-in dock get new ones each time.
TEST(PracticeContent, AppTilesKeepTheirIdentifiersAcrossCallsAndTheDockCopiesAreFresh) {
    const auto& catalog = practiceAppCatalog();
    // The catalogue must hold at least six rows, since an iterator moved beyond its end is
    // undefined; its size is pinned to 14 in the next test.
    const std::vector<PracticeApp> recents(catalog.begin(), catalog.begin() + 6);
    const TileAppearance iconOnly { true, false, false };
    const auto tiles = practiceSampleTiles(recents, iconOnly);
    ASSERT_EQ(tiles.size(), 6u);
    for (std::size_t p = 0; p < tiles.size(); ++p) {
        SCOPED_TRACE(p);
        // The last digit is the row's position counted from one: p = 0 ends in 1 and p = 5 ends in
        // 6. The expression works for up to nine rows, as a tenth would add a digit too many to
        // the last group.
        EXPECT_EQ(tiles[p].id.uuidString(), "5A3D1E00-0000-4000-8000-00000000000" + std::to_string(p + 1));
        EXPECT_EQ(tiles[p].label, recents[p].name);
        EXPECT_EQ(tiles[p].action, TileAction::openApp(recents[p].bundleIdentifier));
        EXPECT_EQ(tiles[p].appearance, iconOnly);
        EXPECT_EQ(tiles[p].dynamicRole, TileDynamicRole::app);
    }
    EXPECT_EQ(practiceSampleTiles(recents, iconOnly), tiles);
    // No rows give no tiles, not a placeholder.
    EXPECT_TRUE(practiceSampleTiles({}, iconOnly).empty());

    const auto copies = practiceTileCopies(), again = practiceTileCopies();
    const auto& builtIn = Tile::actionDockDefaults();
    // The sizes must agree before the loop indexes the built-in list by the copies' count.
    ASSERT_EQ(copies.size(), builtIn.size());
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i].label, builtIn[i].label);
        // A copy's identifier must differ from its original's, and the next check wants it to
        // differ from the same tile's in another call as well.
        EXPECT_NE(copies[i].id, builtIn[i].id);
        EXPECT_NE(copies[i].id, again[i].id);
        // Unlike the sample app tiles above, which have the app role, the dock copies carry no
        // dynamic role.
        EXPECT_FALSE(copies[i].dynamicRole);
    }
}

TEST(PracticeContent, CatalogueAppsAreMatchedExactlyAndOnlyThreeCountAsRunning) {
    ASSERT_EQ(practiceAppCatalog().size(), 14u);
    for (const auto& app : practiceAppCatalog()) EXPECT_TRUE(isPracticeApp(app.bundleIdentifier)) << app.bundleIdentifier;
    // In turn: wrong case, a trailing space, an application that is not in the catalogue, and an
    // empty identifier.
    for (const char* other : { "com.apple.notes", "com.apple.Notes ", "org.gnome.Nautilus", "" }) EXPECT_FALSE(isPracticeApp(other)) << other;
    // Comparing whole sets also fails on an extra member, which single lookups would let through.
    EXPECT_EQ(practiceRunningBundleIDs(), (std::set<std::string> { "com.apple.Notes", "com.apple.mail", "com.apple.iCal" }));
    EXPECT_TRUE(isPracticeApp("com.apple.Maps"));
    // Maps is in the catalogue and is the one live application of the dock demo, yet it does not
    // count as running. The two sets serve different purposes and must not be merged.
    EXPECT_FALSE(practiceRunningBundleIDs().contains("com.apple.Maps"));
    EXPECT_EQ(demoLiveBundleIDs(), (std::set<std::string> { "com.apple.Maps" }));
}

// The order of the logins matters, since the table, the user name checks and the lesson's vault
// are all matched by index.
TEST(PracticeContent, TheVaultLoginsAreTheFourSampleSitesUnderTheTestDomain) {
    const auto& logins = practiceVaultLogins();
    const struct {
        const char* id;
        const char* title;
        const char* password;
        bool favorite;
        bool hasCode;
    } expected[] = {
        { "practice-garden", "Garden Club", "blueberry-copper-53", true, true },
        { "practice-books", "Book Nook", "sailcloth-biscuit-4", false, false },
        { "practice-trail", "Trailhead", "tumbleweed-piano-80", false, false },
        { "practice-bakery", "Corner Bakery", "riverbank-thimble-8", false, false },
    };
    ASSERT_EQ(logins.size(), std::size(expected));
    std::set<std::string> domains;
    for (std::size_t i = 0; i < logins.size(); ++i) {
        const VaultItem& login = logins[i];
        SCOPED_TRACE(login.title);
        EXPECT_EQ(login.id, expected[i].id);
        EXPECT_EQ(login.title, expected[i].title);
        EXPECT_EQ(login.password, expected[i].password);
        EXPECT_EQ(login.favorite, expected[i].favorite);
        EXPECT_EQ(login.totp.has_value(), expected[i].hasCode);
        EXPECT_EQ(login.kind, VaultItem::Kind::password);
        // An ASSERT, because the subtitle is dereferenced in the lines that follow; the user name
        // is treated the same way below.
        ASSERT_TRUE(login.subtitle);
        EXPECT_TRUE(login.subtitle->ends_with(".test")) << *login.subtitle;
        // Each login has exactly one address, and it is built from the subtitle, so changing a
        // site's domain means changing both fields.
        EXPECT_EQ(login.urls, std::vector<std::string> { "https://" + *login.subtitle });
        ASSERT_TRUE(login.username);
        // A user name without "@" passes here untested. Which login uses which form is pinned
        // after the loop.
        if (login.username->find('@') != std::string::npos) EXPECT_TRUE(login.username->ends_with("@" + *login.subtitle));
        // One condition covers all the optional fields, so filling any of them in, or adding a
        // tag, fails the test.
        EXPECT_FALSE(login.hasPasskey || login.notes || login.created || login.modified || login.importOrigin || !login.tags.empty());
        domains.insert(*login.subtitle);
    }
    // Four entries left in the set means that no two logins share a domain, as duplicates would
    // have collapsed into one.
    EXPECT_EQ(domains.size(), 4u);
    EXPECT_NE(logins[0].username->find('@'), std::string::npos) << "an e-mail address";
    EXPECT_NE(logins[1].username->find('.'), std::string::npos) << "a dotted user name";
    // The search returns npos only if it meets no character outside a to z, so a capital, digit,
    // dot or "@" would fail.
    EXPECT_EQ(logins[3].username->find_first_not_of("abcdefghijklmnopqrstuvwxyz"), std::string::npos) << "a short first name";

    // Only the first login has a code, as the table's last column says, so only this one may be
    // dereferenced.
    const VaultTOTP& code = *logins[0].totp;
    // The secret is held as bytes and is turned into text here just for the comparison.
    EXPECT_EQ(std::string(code.secret.begin(), code.secret.end()), "quillmoth-sandbar");
    EXPECT_EQ(code.period, 30);
    EXPECT_EQ(code.digits, 6);
    EXPECT_EQ(code.algorithm, VaultTOTP::Algorithm::sha1);
    EXPECT_EQ(code.issuer, "Garden Club");
    EXPECT_EQ(code.account, logins[0].username);

    // The lesson's vault is made from the same logins.
    const auto practice = practiceVaultSampleLogins();
    // Equal sizes are needed before indexing both lists. The comparison below then covers title,
    // user name and password, in the same order.
    ASSERT_EQ(practice.size(), logins.size());
    for (std::size_t i = 0; i < logins.size(); ++i)
        EXPECT_EQ(practice[i], (PasswordVault::PracticeItem { logins[i].title, *logins[i].username, *logins[i].password }));
}

}
}
