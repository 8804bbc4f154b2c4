/*
 * Builds the sample content that practice uses: notifications, a message, a call, apps, tiles,
 * page layouts and vault logins. The notification, message and call samples are marked isPreview
 * and have identifiers starting with practiceIdentifierPrefix. The app catalogue, the two bundle
 * identifier sets and the logins are built on first use and handed out by const reference, while
 * the other samples are made anew on each call.
 */
#include "Tarnwick/Lessons/PracticeContent.hpp"

#include <cstdio>

#include "Foundation/Uuid.hpp"

namespace tarnwick {

namespace {

// Joins the shared prefix, the kind, a dot and a random UUID, so two samples of the same kind made
// one after the other still get different identifiers.
std::string practiceIdentifier(std::string_view kind) {
    return std::string(practiceIdentifierPrefix) + std::string(kind) + "." + Uuid::random().uuidString();
}

}  // namespace

// The one date serves as both delivery and ingestion time. Row -1 stays clear of the history rows,
// which run from -10 downwards.
AppNotificationState practiceNotificationSample(Date deliveredAt) {
    return { .rowID = -1,
             .identifier = practiceIdentifier("notification"),
             .bundleIdentifier = "com.apple.iCal",
             .appName = "Calendar",
             .title = "Design review",
             .body = "Starts in 10 minutes",
             .deliveredAt = deliveredAt,
             .isPreview = true,
             .ingestedAt = deliveredAt };
}

MessageCommunicationState practiceMessageSample(Date receivedAt) {
    return { .rowID = -1,
             .messageGUID = practiceIdentifier("message"),
             .sender = practiceFriendName,
             .body = "Are we still on for lunch tomorrow?",
             .service = "iMessage",
             .receivedAt = receivedAt,
             .isPreview = true };
}

// The call is still ringing when it is handed out. Both video flags are false, in keeping with the
// "Audio call" subtitle.
CallCommunicationState practiceCallSample() {
    return { .callID = practiceIdentifier("call"),
             .phase = CallCommunicationState::Phase::ringing,
             .caller = practiceCallerName,
             .subtitle = "Audio call",
             .isVideo = false,
             .isPreview = true,
             .showsVideoPane = false };
}

// The rows run from newest to oldest, and the result keeps that order. Unlike the single samples,
// these entries have fixed identifiers ending in "history.0" to "history.2", so a second call
// yields the same ones.
std::vector<AppNotificationState> practiceNotificationHistory(Date now) {
    struct Row {
        const char* bundleIdentifier;
        const char* appName;
        const char* title;
        const char* body;
        int ageMinutes;
    };
    const Row rows[] = {
        { "com.apple.mail", "Mail", practiceFriendName, "Photos from the weekend \u2014 I put them all in one album.", 12 },
        { "com.apple.reminders", "Reminders", "Water the plants", "Today, 5:00 PM", 38 },
        { "com.apple.Photos", "Photos", "New Memory", "Summer at the Lake", 125 },
    };
    std::vector<AppNotificationState> history;
    for (int n = 0; n < int(std::size(rows)); ++n) {
        const Row& r = rows[n];
        // Turns an age in minutes into a negative offset in seconds: 12 minutes becomes -720.
        const Date at = now.addingTimeInterval(r.ageMinutes * -60.0);
        history.push_back({ .rowID = -10 - n,
                            .identifier = std::string(practiceIdentifierPrefix) + "history." + std::to_string(n),
                            .bundleIdentifier = r.bundleIdentifier,
                            .appName = r.appName,
                            .title = r.title,
                            .body = r.body,
                            .deliveredAt = at,
                            .isPreview = true,
                            .ingestedAt = at });
    }
    return history;
}

// The bundle identifier is what lookups compare, and the name is only a label, so the two may
// differ, as with "Browser" for com.apple.Safari.
const std::vector<PracticeApp>& practiceAppCatalog() {
    static const std::vector<PracticeApp> catalog {
        { "com.apple.Notes", "Notes", "#FFD60A" },        { "com.apple.mail", "Mail", "#0A84FF" },
        { "com.apple.iCal", "Calendar", "#FF3B30" },      { "com.apple.Maps", "Maps", "#34C759" },
        { "com.apple.Photos", "Photos", "#FF9500" },      { "com.apple.reminders", "Reminders", "#FF9F0A" },
        { "com.apple.Safari", "Browser", "#0A84FF" },      { "com.apple.MobileSMS", "Messages", "#34C759" },
        { "com.apple.Music", "Music", "#FF2D55" },        { "com.apple.FaceTime", "Video Calls", "#30D158" },
        { "com.apple.podcasts", "Podcasts", "#BF5AF2" },  { "com.apple.weather", "Weather", "#64D2FF" },
        { "com.apple.freeform", "Whiteboard", "#0A84FF" },  { "com.apple.systempreferences", "Settings", "#8E8E93" },
    };
    return catalog;
}

// The match is exact and case-sensitive: "com.apple.notes" is not found, although
// "com.apple.Notes" is.
bool isPracticeApp(const std::string& bundleIdentifier) {
    for (const auto& app : practiceAppCatalog())
        if (app.bundleIdentifier == bundleIdentifier) return true;
    return false;
}

// These identifiers also appear in the catalogue. Nothing links the two lists, so a change to one
// has to be repeated in the other by hand.
const std::set<std::string>& practiceRunningBundleIDs() {
    static const std::set<std::string> running { "com.apple.Notes", "com.apple.mail", "com.apple.iCal" };
    return running;
}

const std::set<std::string>& demoLiveBundleIDs() {
    static const std::set<std::string> live { "com.apple.Maps" };
    return live;
}

// Tile ids come from the position in `rows`, so the same list gives the same ids each time, and
// reordering it moves the ids to other apps. Two lists turned into tiles share ids from the first
// tile on.
std::vector<Tile> practiceSampleTiles(const std::vector<PracticeApp>& rows, TileAppearance appearance) {
    std::vector<Tile> tiles;
    int position = 0;
    for (const auto& row : rows) {
        char text[40];
        // The number is padded to twelve digits, so the first tile's id ends in 000000000001. The
        // text is 36 characters long, which fits the buffer with its terminating null.
        std::snprintf(text, sizeof text, "5A3D1E00-0000-4000-8000-%012d", ++position);
        Tile t;
        // The random id is generated on every pass, because value_or evaluates its argument first,
        // but it is used only if the text does not parse.
        t.id = Uuid::parse(text).value_or(Uuid::random());
        t.label = row.name;
        t.systemImage = "app.fill";
        t.tintHex = row.tintHex;
        t.action = TileAction::openApp(row.bundleIdentifier);
        t.appearance = appearance;
        t.dynamicRole = TileDynamicRole::app;
        tiles.push_back(std::move(t));
    }
    return tiles;
}

std::vector<Tile> practiceTileCopies() {
    std::vector<Tile> copies;
    for (const auto& t : Tile::actionDockDefaults()) copies.push_back(t.freshCopy());
    return copies;
}

// The numbers in each row add up to four: 2 + 1 + 1 in the first and 1 + 1 + 2 in the second. The
// Travel and Work pages below keep the same total.
GlanceLayout practiceHomeWidgetLayout() {
    return { { { { GlanceModule::today, 2 }, { GlanceModule::weather, 1 }, { GlanceModule::timer, 1 } },
               { { GlanceModule::vitals, 1 }, { GlanceModule::battery, 1 }, { GlanceModule::reminders, 2 } } } };
}

namespace {
IslandPage practicePage(int id, const char* name, const char* symbol, GlanceLayout widgets) {
    return { id, name, symbol, { IslandPageSection::widgets }, std::move(widgets), false };
}
}

IslandPageLibrary practiceNavigationPageLibrary() {
    IslandPageLibrary library;
    library.pages = {
        practicePage(2, "Home", "house", practiceHomeWidgetLayout()),
        practicePage(3, "Travel", "airplane",
                     { { { { GlanceModule::weather, 2 }, { GlanceModule::clock, 1 }, { GlanceModule::battery, 1 } } } }),
        practicePage(4, "Work", "briefcase", { { { { GlanceModule::today, 2 }, { GlanceModule::reminders, 2 } } } }),
    };
    // The default must be the id of a page in the list, here Home. The next id is one above the
    // highest in use, 4, so it does not clash with an existing page.
    library.defaultPageID = 2;
    library.nextPageID = 5;
    library.hasExplicitPageSections = true;
    return library;
}

// Holds the same Home page as the navigation library, but alone, so the next free id is 3.
IslandPageLibrary practiceWidgetsPageLibrary() {
    IslandPageLibrary library;
    library.pages = { practicePage(2, "Home", "house", practiceHomeWidgetLayout()) };
    library.defaultPageID = 2;
    library.nextPageID = 3;
    library.hasExplicitPageSections = true;
    return library;
}

const std::vector<VaultItem>& practiceVaultLogins() {
    struct Row {
        const char* id;
        const char* title;
        const char* domain;
        const char* username;
        const char* password;
        bool favorite;
    };
    // The lambda runs once, on the first call, and later calls return the same vector. The .test
    // domains are reserved for testing, so the logins match no public site.
    static const std::vector<VaultItem> logins = [] {
        const Row rows[] = {
            { "practice-garden", "Garden Club", "gardenclub.test", "alex@gardenclub.test", "blueberry-copper-53", true },
            { "practice-books", "Book Nook", "booknook.test", "alex.rivera", "sailcloth-biscuit-4", false },
            { "practice-trail", "Trailhead", "trailhead.test", "alex@trailhead.test", "tumbleweed-piano-80", false },
            { "practice-bakery", "Corner Bakery", "cornerbakery.test", "alex", "riverbank-thimble-8", false },
        };
        std::vector<VaultItem> items;
        for (const Row& r : rows) {
            VaultItem item;
            item.id = r.id;
            item.title = r.title;
            item.subtitle = r.domain;
            item.username = r.username;
            item.password = r.password;
            item.urls = { std::string("https://") + r.domain };
            item.favorite = r.favorite;
            item.kind = VaultItem::Kind::password;
            items.push_back(std::move(item));
        }
        // Only the first login gets a one-time code, so the order of the rows decides which one
        // has it. The key is made of the characters' own bytes, with no Base32 decoding. This has
        // to follow the loop, since front() needs an item and the account copies its username.
        const std::string secret = "quillmoth-sandbar";
        items.front().totp = VaultTOTP { .secret = Bytes(secret.begin(), secret.end()),
                                         .period = 30,
                                         .digits = 6,
                                         .algorithm = VaultTOTP::Algorithm::sha1,
                                         .issuer = "Garden Club",
                                         .account = items.front().username };
        return items;
    }();
    return logins;
}

}
