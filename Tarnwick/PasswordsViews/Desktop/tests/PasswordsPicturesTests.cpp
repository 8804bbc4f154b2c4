// The Passwords pane, its rows, the header actions, the actions menu and the login password sheet drawn through
// the Qt canvas at factors 1 and 1.25, checked against reference pictures.
#include <gtest/gtest.h>

#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Passwords/OwnerPasswordSheet.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/Passwords/PasswordWebsiteIconCache.hpp"
#include "Tarnwick/Passwords/VaultStorage.hpp"
#include "Tarnwick/PasswordsViews/OwnerPasswordSheetView.hpp"
#include "Tarnwick/PasswordsViews/PasswordsActionsMenu.hpp"
#include "Tarnwick/PasswordsViews/PasswordsHeaderActions.hpp"
#include "Tarnwick/PasswordsViews/PasswordsPaneView.hpp"
#include "Tests/Support/Desktop/PictureSheet.hpp"
#include "Tests/Support/TemporaryHome.hpp"
#include "UI/UI.hpp"

namespace tarnwick {
namespace {

// The id is the title with a prefix, built before the title is moved from. The test uses it to
// choose the expanded row, as in "id-GitLab".
VaultItem pictureItem(std::string title, std::string user, std::vector<std::string> urls) {
    VaultItem item;
    item.id = "id-" + title;
    item.title = std::move(title);
    item.username = std::move(user);
    item.password = "correct horse battery";
    item.urls = std::move(urls);
    return item;
}

struct PasswordsPictures : ::testing::Test {
    VirtualRunLoop loop;
    platform::sim::SimMachine machine { loop };
    VaultStorage storage { machine.services().keychain };
    // No icons load: every row shows its kind tile.
    PasswordWebsiteIconCache icons { [](const Url&, std::size_t, std::function<void(std::optional<PasswordWebsiteIconCache::Response>)> done) {
                                         // The answer is posted and not given inside the call, so
                                         // the cache gets it only when the loop turns, as with a
                                         // real fetch.
                                         RunLoop::main().post([done] { done(std::nullopt); });
                                         return Cancellable();
                                     },
                                     [](const Bytes&) { return std::optional<platform::Bitmap>(); } };
    // Each vault sits behind its own pointer, so references handed out earlier stay valid when the
    // vector grows. Declared after the storage, the vaults are destroyed before it, which matters
    // because they point to it.
    std::vector<std::unique_ptr<PasswordVault>> vaults;
    std::shared_ptr<OwnerPasswordSheet> sheet = std::make_shared<OwnerPasswordSheet>();

    // Only the layout factor differs between the two halves of the sheet; the second number and
    // the dark scheme stay fixed.
    static ui::Environment at(double factor) {
        return ui::Environment {}.with<IslandLayoutScaleKey>({ factor, 2 }).with<ui::ColorSchemeKey>(ui::ColorScheme::dark);
    }
    // Makes a new vault on each call, so setting a flag on one can't alter a picture that uses
    // another.
    PasswordVault& practice() {
        vaults.push_back(std::make_unique<PasswordVault>(std::vector<PasswordVault::PracticeItem> { { "Sample", "sam", "pw" } }));
        return *vaults.back();
    }
    PasswordVault& plain() {
        vaults.push_back(std::make_unique<PasswordVault>());
        vaults.back()->setStorage(&storage);
        return *vaults.back();
    }
    // Fills in the unlocked state by hand, without a load or a password, so no keychain data is
    // needed.
    PasswordVault& unlocked() {
        auto& v = plain();
        VaultItem code = pictureItem("GitLab", "ann", { "https://gitlab.example.com" });
        code.totp = VaultTOTP {};
        code.totp->secret = Bytes { '1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '0' };
        VaultItem wifi = pictureItem("Home Wi-Fi", "HomeNet", {});
        wifi.kind = VaultItem::Kind::wifi;
        VaultItem note;
        note.id = "id-note";
        note.kind = VaultItem::Kind::note;
        note.notes = "Locker 12, second floor";
        // Covers different rows: a note without a title, a login with a web address, a login with
        // a one-time code and a Wi-Fi entry without any address. The summary below gives the same
        // count of four.
        v.items = std::vector<VaultItem> { note, pictureItem("Bank", "ann.smith", { "https://www.bank.example.com/login" }), code, wifi };
        v.isUnlocked = true;
        v.importSummary = std::string("Imported 4 items from export.csv.");
        return v;
    }
    ui::View pane(PasswordVault& v, std::optional<std::string> expanded = std::nullopt) {
        return PasswordsPaneView { .vault = &v, .iconCache = &icons, .expandedID = expanded }.frame(ui::size(470, 330));
    }
};

// Each factor fills three rows: locked and error states, then the unlocked pane plain and with one
// of two items expanded, then the header actions, the menu and the password sheet.
TEST_F(PasswordsPictures, PaneStatesRowsHeaderMenuAndSheet) {
    test::PictureSheet sheetPicture(loop);
    for (double f : { 1.0, 1.25 }) {
        // Factor 1 takes rows 0 to 2 and factor 1.25 takes rows 3 to 5.
        const int row = f == 1 ? 0 : 3;
        // The frame is set here in final units, so it has to be multiplied by hand to match the
        // factor in the environment: 470 by 330 becomes 587.5 by 412.5.
        const auto scaledPane = [&](PasswordVault& v, std::optional<std::string> expanded = std::nullopt) {
            return PasswordsPaneView { .vault = &v, .iconCache = &icons, .expandedID = expanded }.frame(ui::size(470 * f, 330 * f));
        };
        sheetPicture.cell(scaledPane(practice()), at(f), row);
        auto& authenticating = practice();
        authenticating.isAuthenticating = true;
        sheetPicture.cell(scaledPane(authenticating), at(f), row);
        auto& empty = plain();
        empty.lastError = std::string("Couldn't read the vault: the keyring is locked.");
        sheetPicture.cell(scaledPane(empty), at(f), row);
        sheetPicture.cell(scaledPane(unlocked()), at(f), row + 1);
        sheetPicture.cell(scaledPane(unlocked(), std::string("id-GitLab")), at(f), row + 1);
        sheetPicture.cell(scaledPane(unlocked(), std::string("id-Bank")), at(f), row + 1);
        // Both header cells share one vault, so the armed erase button is the only difference
        // between them.
        auto& headerVault = unlocked();
        sheetPicture.cell(PasswordsHeaderActions { .vault = &headerVault }.frame(ui::size(120 * f, 30 * f)), at(f), row + 2);
        sheetPicture.cell(PasswordsHeaderActions { .vault = &headerVault, .isArmedToErase = true }.frame(ui::size(120 * f, 30 * f)), at(f),
                          row + 2);
        auto& menuVault = plain();
        // Set by hand because nothing has been saved in the simulated keychain.
        menuVault.hasStoredVault = true;
        sheetPicture.cell(PasswordsActionsMenu { .vault = &menuVault }, at(f), row + 2);
        // Shows the sheet with the message about an earlier password. No one answers it here, so
        // the callback does nothing.
        sheet->ask({ PasswordVault::unlockReason, std::string(PasswordVault::earlierPasswordMessage) }, [](std::optional<std::string>) {});
        sheetPicture.cell(OwnerPasswordSheetView { .owner = sheet.get() }, at(f), row + 2);
    }
    EXPECT_TRUE(sheetPicture.write("passwords-pane.png"));
    // Comes after the write, so the question is still open while the sheet is drawn.
    sheet->cancel();
}

}  // namespace
}  // namespace tarnwick
