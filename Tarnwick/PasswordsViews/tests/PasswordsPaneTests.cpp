/*
 * Exercises the passwords pane, its value button, the owner password sheet and the header with its
 * actions menu against a simulated machine and a virtual run loop. The base fixture joins
 * keychain, storage, vault, sheet and view. A test usually stores items, shows the pane, lets the
 * automatic unlock ask the sheet, answers it and then looks for texts in the laid-out view.
 * Storage work, loop turns and view updates trigger one another, so the helpers repeat them in
 * rounds before a test checks anything. Rules that need no view are tested directly on the types,
 * with vault state set by hand.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Passwords/OwnerPasswordSheet.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Passwords/PasswordWebsiteIconCache.hpp"
#include "Tarnwick/Passwords/VaultKeychain.hpp"
#include "Tarnwick/Passwords/VaultStorage.hpp"
#include "Tarnwick/PasswordsViews/OwnerPasswordSheetView.hpp"
#include "Tarnwick/PasswordsViews/PasswordsActionsMenu.hpp"
#include "Tarnwick/PasswordsViews/PasswordsHeaderActions.hpp"
#include "Tarnwick/PasswordsViews/PasswordsPaneView.hpp"
#include "Tarnwick/PasswordsViews/PasswordsValueButton.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "Tests/Support/UI/ViewHarness.hpp"
#include "UI/Accessibility.hpp"

namespace tarnwick {
namespace {

using platform::KeychainStore;
using ui::testing::text;
using Content = PasswordsPaneView::Content;

// The mask expected in place of a hidden password. Its length is fixed and has no relation to the
// length of the password.
const std::string kBullets = [] {
    std::string s;
    for (int i = 0; i < 16; ++i) s += "\u2022";
    return s;
}();

// The id is built from the title before the title is moved away. Two items with the same title
// would share an id, so tests that store several give them different titles.
VaultItem paneLogin(std::string title, std::string password, std::vector<std::string> urls = { "https://example.com" }) {
    VaultItem item;
    item.id = "id-" + title;
    item.title = std::move(title);
    item.username = "ann";
    item.password = std::move(password);
    item.urls = std::move(urls);
    return item;
}

// Searches depth first, the node itself before its children. The result points into the tree
// passed in, so that tree must outlive it; null means that no node offers the action.
const ui::AccessibilityNode* withAction(const ui::AccessibilityNode& node, const std::string& name) {
    const auto names = node.actionNames();
    if (std::find(names.begin(), names.end(), name) != names.end()) return &node;
    for (const auto& child : node.children)
        if (const auto* found = withAction(child, name)) return found;
    return nullptr;
}

// Shows its content while `on`, so a test can take the pane away as the island does.
struct PaneShown : ObservableObject {
    Published<bool> on { this, true };
};
// Holds a plain pointer, so the PaneShown must outlive the view. Observing it is what makes a
// change of the flag rebuild the body and remove the pane.
struct WhilePaneShown {
    PaneShown* shown;
    ui::View content;
    ui::View body(const ui::Environment&) const { return ui::View(shown->on.get() ? content : ui::View()).observe(*shown); }
};

// Answers every icon request with none, on a later turn, and counts them.
struct NoIcons {
    // The cache's closure captures this object to count requests, so the object must stay where it
    // was constructed.
    int fetches { 0 };
    PasswordWebsiteIconCache cache { [this](const Url&, std::size_t, std::function<void(std::optional<PasswordWebsiteIconCache::Response>)> done) {
                                        ++fetches;
                                        // Answering on a later turn, not inside the request, keeps
                                        // the asynchronous order that a caller of a real fetch
                                        // would see.
                                        RunLoop::main().post([done] { done(std::nullopt); });
                                        return Cancellable();
                                    },
                                     [](const Bytes&) { return std::optional<platform::Bitmap>(); } };
};

// Declaration order matters: the storage takes the machine's keychain, and the machine takes the
// loop. The view comes last because it holds pointers to the vault, sheet, icon cache and flag
// above it, and members are destroyed in reverse order.
struct PasswordsPane : ::testing::Test {
    test::TemporaryHome home;
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    VaultStorage storage { machine.services().keychain };
    std::shared_ptr<OwnerPasswordSheet> sheet = std::make_shared<OwnerPasswordSheet>();
    PasswordVault vault;
    NoIcons icons;
    PaneShown shown;
    std::unique_ptr<ui::testing::LaidOutView> view;

    void SetUp() override {
        VaultSealKey::setCostForTesting(16);
        vault.setStorage(&storage);
        vault.setOwnerPrompt(sheet);
    }
    void TearDown() override {
        // The view goes first, then the loop runs whatever its removal or earlier work left
        // queued, while the vault, storage and sheet still exist.
        view.reset();
        loop.runUntilIdle();
    }
    // Writes the encoded items straight into the simulated keychain and leaves the vault
    // untouched, so the vault has to find them by itself. Tests call this before show.
    void store(const std::vector<VaultItem>& items) {
        VaultSnapshot snapshot;
        snapshot.items = items;
        machine.keychain.put(KeychainStore::dataProtection, VaultKeychain::service, VaultKeychain::account,
                             { *snapshot.encoded(), "tarnwick Passwords", true });
    }
    ui::Environment environment(bool reduceMotion = false) const {
        return ui::Environment {}.with<IslandLayoutScaleKey>({ 1, 2 }).with<ui::ReduceMotionKey>(reduceMotion);
    }
    // Lays the pane out in a fixed 470 by 420 frame and replaces an earlier view. The pane sits
    // inside WhilePaneShown, so a test can remove it without destroying the view.
    void show(bool reduceMotion = false) {
        view = std::make_unique<ui::testing::LaidOutView>(
            ui::View(WhilePaneShown { &shown, PasswordsPaneView { .vault = &vault, .ownerSheet = sheet.get(), .iconCache = &icons.cache } })
                .frame(ui::size(470, 420)),
            ui::ProposedSize {}, environment(reduceMotion), nullptr, &loop.main());
        settle();
    }
    void settle() {
        // A storage answer can queue loop work, which can change the view, which can ask the
        // storage again. Four rounds are a fixed limit, not a test for idleness, so a longer chain
        // needs waitFor.
        for (int i = 0; i < 4; ++i) {
            storage.drain();
            loop.runUntilIdle();
            if (view) view->root().update();
        }
    }
    // Drains the storage and updates the view before testing the condition, since either may be
    // what makes it true. It settles even after a failure and returns whether the condition was
    // met.
    bool waitFor(const std::function<bool()>& done) {
        const bool ok = loop.runUntil([&] {
            storage.drain();
            if (view) view->root().update();
            return done();
        });
        settle();
        return ok;
    }
    void advance(double seconds) {
        loop.advance(seconds);
        settle();
    }
    bool shows(const std::string& t) const { return view->find(text(t)).has_value(); }
    // Unlocks through the sheet, as the owner typing the login password would.
    void unlockShown() {
        // A failed ASSERT in this helper leaves the helper but not the calling test, which goes on
        // with its next line.
        ASSERT_TRUE(waitFor([&] { return sheet->pending.get().has_value(); }));
        // Needs a named variable because submit takes the string by reference and empties it.
        std::string typed = "owner password";
        sheet->submit(typed);
        ASSERT_TRUE(waitFor([&] { return vault.isUnlocked.get(); }));
    }
};

TEST_F(PasswordsPane, TheFirstContentRuleThatHoldsIsShown) {
    struct Case {
        bool importing, unlocked, stored;
        std::vector<VaultItem> items;
        std::string query;
        Content content;
    };
    const std::vector<VaultItem> two { paneLogin("Bank", "a"), paneLogin("Mail", "b") };
    // The rows follow the precedence of the rules: importing first, then locked, then empty, then
    // the query. A vault that is not unlocked counts as locked only if something is stored;
    // otherwise it is empty.
    const Case cases[] = {
        { true, false, true, {}, "", Content::importing },  // an import while locked shows its status
        { true, true, true, two, "", Content::importing },
        { false, false, true, {}, "", Content::locked },
        { false, false, false, {}, "", Content::empty },
        { false, true, true, {}, "", Content::empty },
        { false, true, true, two, "   ", Content::list },  // spaces match everything
        { false, true, true, two, "BANK", Content::list },
        { false, true, true, two, "nothing", Content::noMatches },
    };
    for (const auto& c : cases) {
        // State is set by hand, with no storage or view involved, so combinations can be tried
        // that would be awkward to reach through the interface.
        vault.isImporting = c.importing;
        vault.isUnlocked = c.unlocked;
        vault.hasStoredVault = c.stored;
        vault.items = c.items;
        EXPECT_EQ(PasswordsPaneView::content(vault, c.query), c.content) << c.query << " " << c.importing << c.unlocked << c.stored;
    }
}

TEST_F(PasswordsPane, AppearingAsksForTheLoginPasswordAfterThePauseAndShowsTheRows) {
    // The items are stored out of title order, so the position check below can tell sorting from
    // plain storage order.
    store({ paneLogin("Mail", "m-secret"), paneLogin("Bank", "b-secret"), paneLogin("Code", "c-secret") });
    show();
    ASSERT_TRUE(waitFor([&] { return vault.hasStoredVault.get(); }));
    EXPECT_TRUE(shows("Passwords are locked"));
    EXPECT_FALSE(sheet->pending.get()) << "not before 0.34 s";
    // Steps just past the 0.34 s pause.
    advance(0.35);
    ASSERT_TRUE(sheet->pending.get());
    EXPECT_EQ(sheet->pending.get()->reason, PasswordVault::unlockReason);
    EXPECT_TRUE(shows("Unlocking…"));
    unlockShown();
    EXPECT_TRUE(shows("Bank"));
    EXPECT_TRUE(shows("Mail"));
    EXPECT_LT(view->frameOf(text("Bank")).minY(), view->frameOf(text("Mail")).minY()) << "sorted by title";
    // The search field counts every item; no secret is drawn.
    EXPECT_EQ(PasswordsPaneView::searchPrompt(vault.items->size()), "Search 3 items");
    EXPECT_FALSE(shows("b-secret"));
}

TEST_F(PasswordsPane, TheAutomaticUnlockWaitsForNothingUnderReduceMotionAndNeverAfterThePaneLeft) {
    store({ paneLogin("Bank", "b") });
    // Reduced motion removes the pause, so the request arrives without advancing the clock.
    show(true);
    ASSERT_TRUE(waitFor([&] { return sheet->pending.get().has_value(); })) << "right after the stored state is known";
    sheet->cancel();
    ASSERT_TRUE(waitFor([&] { return !vault.isAuthenticating.get(); }));
    EXPECT_FALSE(vault.lastError.get()) << "cancelling is silent";
    // Drops the view so that the next show counts as a fresh appearance, this time with the pause.
    view.reset();

    show();
    ASSERT_TRUE(waitFor([&] { return vault.hasStoredVault.get(); }));
    // Takes the pane away during the pause. The full second that follows is longer than 0.34 s, so
    // a delayed unlock that was still alive would show up in the checks.
    shown.on = false;
    settle();
    advance(1);
    EXPECT_FALSE(sheet->pending.get());
    EXPECT_FALSE(vault.isAuthenticating.get());
}

TEST_F(PasswordsPane, PracticeAndUnstoredVaultsAreNotUnlockedByThemselves) {
    show();
    // Nothing was stored, so even a wait well past the pause must not bring up the sheet.
    advance(1);
    EXPECT_FALSE(sheet->pending.get());
    EXPECT_TRUE(shows("Bring your passwords into the island"));
    EXPECT_TRUE(shows("Import…"));
    EXPECT_TRUE(shows("The island keeps an encrypted copy behind your login password. Passwords you change later need another export."));

    // This vault is built from sample entries instead of the keychain. It shows the locked text,
    // but neither starts an unlock by itself nor offers an import.
    PasswordVault practice({ { "Sample", "sam", "pw" } });
    view = std::make_unique<ui::testing::LaidOutView>(PasswordsPaneView { .vault = &practice, .iconCache = &icons.cache }.frame(ui::size(470, 420)),
                                                      ui::ProposedSize {}, environment(), nullptr, &loop.main());
    settle();
    advance(1);
    EXPECT_FALSE(practice.isAuthenticating.get());
    EXPECT_TRUE(shows("Passwords are locked"));
    EXPECT_FALSE(shows("Import…"));
}

TEST_F(PasswordsPane, RowsRevealCopyAndShowCopiedForOneAndAHalfSeconds) {
    store({ paneLogin("Bank", "b-secret-long-password") });
    show();
    advance(0.35);
    unlockShown();
    // The click expands the row, which is what makes its fields, and the mask looked for below,
    // appear.
    ASSERT_TRUE(view->click(text("Bank")));
    settle();
    ASSERT_TRUE(shows("User Name"));
    ASSERT_TRUE(shows(kBullets)) << "sixteen bullets whatever the length";
    EXPECT_FALSE(shows("b-secret-long-password"));

    ASSERT_TRUE(view->click(text(kBullets)));
    settle();
    // Clicking the mask copies the real password, not the bullets, and the copy carries the
    // concealed type next to the plain string.
    EXPECT_EQ(machine.pasteboard.pasteboardItems().at(0).stringForType(platform::pasteboardType::string), "b-secret-long-password");
    EXPECT_TRUE(machine.pasteboard.pasteboardItems().at(0).stringForType(platform::pasteboardType::concealed).has_value());
    EXPECT_EQ(view->findAll(text("Copied")).size(), 1u) << "on the password field only";

    // With the first copy at 0 s and the second at 1.0 s, the check at 2.0 s comes after the first
    // feedback would have ended. At 2.5 s the second has ended too.
    advance(1.0);
    ASSERT_TRUE(view->click(text("ann")));  // a second copy moves the feedback and restarts its time
    settle();
    // The user name replaces the password on the pasteboard and is not marked as concealed.
    EXPECT_FALSE(machine.pasteboard.pasteboardItems().at(0).stringForType(platform::pasteboardType::concealed).has_value());
    advance(1.0);
    EXPECT_TRUE(shows("Copied")) << "1.4 s from the second copy, not the first";
    advance(0.5);
    EXPECT_FALSE(shows("Copied"));

    // Reveal through the accessibility action; locking hides everything and empties the search.
    const auto tree = ui::accessibilityTree(view->root());
    // The action is looked up in a tree taken while the row is expanded and the password still
    // masked.
    const auto* field = withAction(tree, "Reveal Password");
    ASSERT_NE(field, nullptr) << tree.description();
    ASSERT_TRUE(field->perform("Reveal Password"));
    settle();
    EXPECT_TRUE(shows("b-secret-long-password"));
    vault.lock();
    settle();
    EXPECT_FALSE(shows("b-secret-long-password"));
    EXPECT_TRUE(shows("Passwords are locked"));
}

TEST_F(PasswordsPane, CopyAndRevealDoNothingWhileLocked) {
    // Without a view the methods can be called directly and the pane's own state read back; the
    // vault was not unlocked, so both calls must leave everything as it was.
    PasswordsPaneView pane { .vault = &vault };
    pane.copyValue("secret", true, "x:pass");
    pane.toggleReveal(paneLogin("Bank", "b"));
    EXPECT_TRUE(machine.pasteboard.pasteboardItems().empty());
    EXPECT_FALSE(pane.copiedKey.get());
    EXPECT_FALSE(pane.revealedID.get());
}

TEST_F(PasswordsPane, KindWordsTintsAndSubtitles) {
    using K = VaultItem::Kind;
    EXPECT_EQ(PasswordsPaneView::kindLabel(K::wifi), "Wi-Fi network");
    EXPECT_EQ(PasswordsPaneView::kindSymbol(K::apiKey), "terminal");
    VaultItem untitled;
    // With neither host nor title there is nothing to hash, which leaves the FNV-1a starting value
    // 2166136261, and that modulo 360 is 61.
    EXPECT_EQ(PasswordsPaneView::iconHue(untitled), 61);
    // FNV-1a of "a" is 0xE40C292C.
    VaultItem a;
    a.title = "A";
    // The title is lower-cased before hashing, so "A" gives the hash of "a": 3826002220 modulo 360
    // is 340.
    EXPECT_EQ(PasswordsPaneView::iconHue(a), double(0xE40C292Cu % 360u));
    VaultItem upper = paneLogin("Zed", "p", { "https://EXAMPLE.com/login" });
    VaultItem lower = paneLogin("Other", "p", { "https://example.com" });
    EXPECT_EQ(PasswordsPaneView::iconHue(upper), PasswordsPaneView::iconHue(lower)) << "the host, not the title, lower-cased";

    VaultItem code;
    code.kind = K::code;
    // The checks below remove one source after another: the code's account wins, then the
    // subtitle, then the fixed words "Verification code".
    code.totp = VaultTOTP {};
    code.totp->account = "me@example.com";
    EXPECT_EQ(code.accountName(), "me@example.com");
    EXPECT_EQ(PasswordsPaneView::collapsedSubtitle(code), "me@example.com");
    code.totp->account = std::nullopt;
    code.subtitle = "Work";
    EXPECT_EQ(PasswordsPaneView::collapsedSubtitle(code), "Work");
    code.subtitle = std::nullopt;
    EXPECT_EQ(PasswordsPaneView::collapsedSubtitle(code), "Verification code");
    code.modified = Date::fromTimeIntervalSince1970(0);
    // Searching backwards from position 0 can match at the start only, so this tests the prefix.
    // The date after it is left out because its text can vary with locale and time zone.
    EXPECT_EQ(PasswordsPaneView::expandedSubtitle(code).rfind("Last modified ", 0), 0u);
}

TEST_F(PasswordsPane, TheWebsiteFieldOpensOnlyTheWebAddressWhoseHostItShows) {
    struct Case {
        std::vector<std::string> urls;
        std::optional<std::string> opens;
    };
    // The first address with a host decides, and the search does not go on if that one is not a
    // web address. That is why the second case opens nothing although an https address follows.
    const Case cases[] = {
        { { "file:///etc/passwd", "https://www.bank.com/login" }, "https://www.bank.com/login" },  // no host: passed over
        { { "myapp://bank.com/x", "https://bank.com" }, std::nullopt },  // shown host, not a web address
        { { "http://bank.com" }, "http://bank.com" },
        { { "not a url", "bank.com" }, std::nullopt },
    };
    for (const auto& c : cases) {
        const auto item = paneLogin("Bank", "p", c.urls);
        const auto opens = PasswordsPaneView::websiteToOpen(item);
        EXPECT_EQ(opens ? std::optional(opens->absoluteString()) : std::nullopt, c.opens) << c.urls.front();
    }
}

TEST_F(PasswordsPane, TheValueButtonSaysCopiedOrTheSecondsLeftAndItsRingCoversWholePixels) {
    PasswordsValueButton button { .value = "123 456", .accessibleValue = "123 456" };
    EXPECT_EQ(button.accessibilityValueText(), "123 456");
    button.secondsRemaining = 12;
    EXPECT_EQ(button.accessibilityValueText(), "123 456, 12 seconds left");
    // The period is still the default 30, so 12 / 30 = 0.4.
    EXPECT_DOUBLE_EQ(button.ringFraction(), 0.4);
    button.period = 0;
    EXPECT_DOUBLE_EQ(button.ringFraction(), 12.0) << "a period under 1 counts as 1";
    button.copied = true;
    // The seconds are still set to 12, so this also shows that the copied state wins over the
    // countdown.
    EXPECT_EQ(button.accessibilityValueText(), "Copied");
    EXPECT_DOUBLE_EQ(PasswordsValueButton::ringLineWidth(1, 2), 2);
    EXPECT_DOUBLE_EQ(PasswordsValueButton::ringLineWidth(0.75, 1), 2);
    EXPECT_DOUBLE_EQ(PasswordsValueButton::ringLineWidth(0.75, 2), 1.5);
}

TEST_F(PasswordsPane, TheOwnerSheetHandsThePasswordOnOnceAndASecondAskCancelsTheFirst) {
    std::vector<std::optional<std::string>> answers;
    sheet->ask({ "first", std::nullopt }, [&](std::optional<std::string> p) { answers.push_back(p); });
    sheet->ask({ "second", std::nullopt }, [&](std::optional<std::string> p) { answers.push_back(p); });
    // The second ask answers the first at once, with no value, before any password is typed. A
    // caller therefore has to be ready for its callback to run during someone else's ask.
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0]);
    EXPECT_EQ(sheet->pending.get()->reason, "second");

    // Typed into the sheet's field and confirmed with Return.
    ui::testing::Input input(OwnerPasswordSheetView { .owner = sheet.get() }, { 320, 220 });
    // The input harness has a loop of its own, so the fixture's settle would not run its work.
    input.loop.runUntilIdle();
    input.root().update();
    // The reason is placed in the middle of a sentence, so callers must word it as a verb phrase.
    ASSERT_TRUE(input.find(text("Tarnwick wants to second. Enter your login password to allow this.")));
    input.type("hunter2");
    input.key(36, "\r");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1], "hunter2");
    EXPECT_FALSE(sheet->pending.get());
    // Even with no request pending, submit clears the caller's string, so the typed password does
    // not linger there.
    std::string again = "x";
    sheet->submit(again);
    EXPECT_EQ(answers.size(), 2u) << "nothing is asking any more";
    EXPECT_TRUE(again.empty());
}

// Adds a second laid-out view for the header on the same vault and loop. The base helpers update
// the pane's view and not this one, so tests here run the loop and update the header themselves.
struct PasswordsHeader : PasswordsPane {
    std::unique_ptr<ui::testing::LaidOutView> header;
    void showHeader(PasswordsHeaderActions actions) {
        header = std::make_unique<ui::testing::LaidOutView>(ui::View(actions).frame(ui::size(200, 30)), ui::ProposedSize {}, environment(),
                                                            nullptr, &loop.main());
        loop.runUntilIdle();
        header->root().update();
    }
    void TearDown() override {
        // The header is destroyed before the base class runs the loop for the last time, so work
        // queued by its removal is still carried out.
        header.reset();
        PasswordsPane::TearDown();
    }
};

TEST_F(PasswordsHeader, ArmingHoldsFourSecondsFromTheLatestArm) {
    PasswordsHeaderActions actions { .vault = &vault };
    // The first arming at 0 s would end at 4 s and the second, at 3 s, ends at 7 s. The checks at
    // 5 s and 7.5 s lie on either side of that later end.
    actions.armRemoveCopy();
    loop.advance(3);
    actions.armRemoveCopy();
    loop.advance(2);
    EXPECT_TRUE(actions.isArmedToErase.get()) << "the first arming's wake-up changes nothing";
    loop.advance(2.5);
    EXPECT_FALSE(actions.isArmedToErase.get());
    EXPECT_FALSE(vault.isSavingChanges.get()) << "nothing removed without the click";
}

TEST_F(PasswordsHeader, TheOpenMenuKeepsTheIslandOpenUntilTheVaultLocks) {
    // Set directly, because the header shows its lock button only for an unlocked vault and no
    // stored items are needed for that.
    vault.isUnlocked = true;
    showHeader(PasswordsHeaderActions { .vault = &vault });
    ASSERT_TRUE(header->find(ui::testing::label("Lock passwords")));
    ASSERT_TRUE(header->click(ui::testing::label("More password actions")));
    loop.runUntilIdle();
    header->root().update();
    EXPECT_TRUE(vault.keepsActionsOpen.get());
    vault.lock();
    // Locking takes effect in steps: the header is rebuilt, the menu's host goes away, and that
    // clears the flag. One turn may not be enough.
    for (int i = 0; i < 3; ++i) {
        loop.runUntilIdle();
        header->root().update();
    }
    EXPECT_FALSE(vault.keepsActionsOpen.get()) << "the closed menu's host is gone";
    EXPECT_FALSE(header->find(ui::testing::label("Lock passwords")));
    EXPECT_TRUE(header->find(ui::testing::label("More password actions")));
}

TEST_F(PasswordsHeader, TheActionsPageFollowsTheVault) {
    struct Case {
        bool stored;
        bool practice;
        std::vector<std::string> present, absent;
        std::string status;
    };
    const Case cases[] = {
        { true, false, { "Import…", "Open Passwords App", "Remove Copy from Island…" }, {}, "Unlock to view" },
        { false, false, { "Import…" }, { "Remove Copy from Island…" }, "Not imported" },
        { true, true, {}, { "Import…", "Open Passwords App", "Remove Copy from Island…" }, "Unlock to view" },
    };
    for (const auto& c : cases) {
        // Declared before the menu, so it is destroyed after the menu that points to it.
        std::unique_ptr<PasswordVault> practice;
        if (c.practice) practice = std::make_unique<PasswordVault>(std::vector<PasswordVault::PracticeItem> { { "S", "s", "p" } });
        PasswordVault& v = c.practice ? *practice : vault;
        v.hasStoredVault = c.stored;
        ui::testing::LaidOutView menu(PasswordsActionsMenu { .vault = &v }, ui::ProposedSize {}, environment(), nullptr, &loop.main());
        for (const auto& t : c.present) EXPECT_TRUE(menu.find(text(t))) << t;
        for (const auto& t : c.absent) EXPECT_FALSE(menu.find(text(t))) << t;
        EXPECT_TRUE(menu.find(text(c.status))) << c.status;
        // The width is the same whichever rows the vault's state leaves in the menu.
        EXPECT_DOUBLE_EQ(menu.size().width, 246);
    }
    // A row takes 44 points, and the list stops growing at 200: four rows give 176, while nine
    // would need 396 and are cut to 200.
    EXPECT_DOUBLE_EQ(PasswordsActionsMenu::listHeight(1), 44);
    EXPECT_DOUBLE_EQ(PasswordsActionsMenu::listHeight(4), 176);
    EXPECT_DOUBLE_EQ(PasswordsActionsMenu::listHeight(9), 200);
}

TEST_F(PasswordsHeader, ImportChoosesAFileAndBringsItsRowsIn) {
    const auto file = home.path() / "export.csv";
    {
        // The enclosing block closes the stream, so the whole file is on disk before the import
        // reads it.
        std::ofstream out(file);
        // The quoted password contains a comma, so splitting the line at commas without regard to
        // quotes would yield the wrong fields.
        out << "name,url,username,password\nBank,https://bank.com,ann,\"pa,ss\"\n";
    }
    // The answer has to be queued before the click that opens the panel.
    machine.openPanels.answerNextPanel(platform::sim::OpenPanelAnswer::ok({ file }));
    ui::testing::LaidOutView menu(PasswordsActionsMenu { .vault = &vault }, ui::ProposedSize {}, environment(), nullptr, &loop.main());
    ASSERT_TRUE(menu.click(text("Import…")));
    // Sealing is the Sim store's choice: off, so no prompt is needed for the save.
    ASSERT_TRUE(waitFor([&] { return vault.isUnlocked.get() && !vault.isImporting.get(); }));
    // The import leaves the vault unlocked with its rows loaded, and the header line of the file
    // does not count as an item.
    ASSERT_EQ(vault.items->size(), 1u);
    EXPECT_EQ(vault.items.get()[0].password, "pa,ss");
}

}  // namespace
}  // namespace tarnwick
