#pragma once
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Foundation/Date.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Glances/GlanceLayout.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/Passwords/VaultRecords.hpp"

namespace tarnwick {

// The sample content a lesson's practice session shows in place of the user's own. Builders return new values
// on every call; the constants are built once.

// Every communication sample and practice history entry carries this prefix.
inline constexpr std::string_view practiceIdentifierPrefix = "tarnwick.practice.";

// The sample people: the message's sender (who also sends the first mail), the caller, and the user the
// samples are addressed to.
inline constexpr const char* practiceFriendName = "Nora Whitfield";
inline constexpr const char* practiceFriendFirstName = "Nora";
inline constexpr const char* practiceCallerName = "Theo Marsh";
inline constexpr const char* practiceRecipientName = "Alex Rivera";
inline constexpr const char* practiceRecipientFirstName = "Alex";

// Fresh identifiers each call, dated as the caller says.
AppNotificationState practiceNotificationSample(Date deliveredAt);
MessageCommunicationState practiceMessageSample(Date receivedAt);
// A ringing audio call; the practice's FaceTime kind gives the same one.
CallCommunicationState practiceCallSample();
// Three entries, newest first, dated back from `now`.
std::vector<AppNotificationState> practiceNotificationHistory(Date now);

struct PracticeApp {
    std::string bundleIdentifier;
    std::string name;
    std::string tintHex;
};

const std::vector<PracticeApp>& practiceAppCatalog();
// Whether an application is one of the catalogue's (exact, case-sensitive).
bool isPracticeApp(const std::string& bundleIdentifier);
// The sample applications that count as running during practice: Notes, Mail and Calendar.
const std::set<std::string>& practiceRunningBundleIDs();
// The live applications an edge dock's window shelf reports while it samples.
const std::set<std::string>& demoLiveBundleIDs();
// One app tile per row, with identifiers that stay the same on every call.
std::vector<Tile> practiceSampleTiles(const std::vector<PracticeApp>& rows, TileAppearance appearance);
// The built-in action dock, copied with new identifiers.
std::vector<Tile> practiceTileCopies();
GlanceLayout practiceHomeWidgetLayout();
IslandPageLibrary practiceNavigationPageLibrary();
IslandPageLibrary practiceWidgetsPageLibrary();
// The practice vault's four sample logins. They protect nothing: the lesson's vault never reaches the
// keyring, the owner prompt or the network.
const std::vector<VaultItem>& practiceVaultLogins();

}
