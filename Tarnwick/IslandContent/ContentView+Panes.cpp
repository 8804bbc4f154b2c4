// The one pane the open island shows below its header, and the notification centre's opening of an app.
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Communication/NotificationHistoryView.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/IslandContent/CrownEditorPane.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/EarPanelView.hpp"
#include "Tarnwick/Pages/IslandPageEditor.hpp"
#include "Tarnwick/Passwords/OwnerPasswordSheet.hpp"
#include "Tarnwick/Passwords/PasswordVault.hpp"
#include "Tarnwick/PasswordsViews/PasswordsPaneView.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/SettingsPane.hpp"
#include "Tarnwick/WindowShelf/WindowShelfView.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

// Chooses a single pane from the presentation's state and builds its view, callbacks and
// transition. The first match in this order wins, so with both files and settings open, files is
// shown. expandedPaneContent switches on the result and dereferences the optional behind some
// cases, so a case must stay tied to the test that selects it here. Callbacks that change the
// presentation or model lock weak pointers first, while others work on a copy of the view.
ContentView::ExpandedPane ContentView::expandedPane() const {
    const IslandPresentation& p = *presentation;
    if (p.isFilesOpen.get()) return ExpandedPane::files;
    if (p.isPasswordsOpen.get()) return ExpandedPane::passwords;
    if (p.settingsSection.get()) return ExpandedPane::settings;
    if (p.isPageEditorOpen.get()) return ExpandedPane::pageEditor;
    if (p.isNotificationCenterOpen.get()) return ExpandedPane::notificationCenter;
    if (p.crownEditorLane.get()) return ExpandedPane::crownEditor;
    if (p.activeCrownSlot.get()) return ExpandedPane::earPanel;
    if (p.activeWindowShelfTile.get()) return ExpandedPane::windowShelf;
    if (p.activeQuickActionTile.get()) return ExpandedPane::quickActions;
    if (p.isLearningActive()) return ExpandedPane::learningHome;
    return ExpandedPane::home;
}

// These panes are wrapped in a switched-off Siri scope. The rest are left unwrapped, so scopes
// deeper inside, such as the one in primarySectionColumn, decide for themselves.
bool ContentView::paneTurnsSiriContextOff(ExpandedPane pane) {
    switch (pane) {
    case ExpandedPane::files:
    case ExpandedPane::passwords:
    case ExpandedPane::settings:
    case ExpandedPane::pageEditor:
    case ExpandedPane::crownEditor: return true;
    default: return false;
    }
}

// Panes fade by opacity unless their case replaces the transition, as files and the window shelf
// do.
ui::View ContentView::expandedPaneContent(bool reduceMotion) const {
    const IslandPresentation& p = *presentation;
    const ExpandedPane pane = expandedPane();
    std::weak_ptr<IslandPresentation> weak = presentation;
    const ContentView self = *this;
    ui::View content = ui::View(ui::Color::clear);
    ui::AnyTransition transition = ui::AnyTransition::opacity();
    switch (pane) {
    case ExpandedPane::files: {
        // Closing comes first and the lesson event after it; if the presentation is already gone,
        // neither happens.
        const auto dismiss = [weak] {
            auto s = weak.lock();
            if (!s) return;
            s->closeFiles();
            s->recordNavigationLessonEvent({ IslandPresentation::LessonEvent::Kind::returnedToPage, false });
        };
        content = FilesActivityView { p.filesSession, p.filesStore(), &p.filesOperations(), dismiss };
        transition = filesActivityTransition(reduceMotion);
        break;
    }
    case ExpandedPane::passwords: {
        // The pane receives a bare pointer, so the vault must outlive it. A practice vault comes
        // with no owner password sheet.
        PasswordVault& vault = p.vaultInUse();
        content = PasswordsPaneView { .vault = &vault,
                                      .ownerSheet = vault.isPracticeVault() ? nullptr : OwnerPasswordSheet::shared().get() };
        break;
    }
    case ExpandedPane::settings:
        content = SettingsPane { model, presentation, &presentation->faceUnlockSetup };
        break;
    case ExpandedPane::pageEditor: {
        const auto page = p.editingPage.get();
        // The identity follows the edited page, so switching pages starts a fresh editor instead
        // of carrying state over; without a page it is "new".
        content = ui::View(IslandPageEditor { model, presentation }).id(page ? std::to_string(page->rawValue) : std::string("new"));
        break;
    }
    case ExpandedPane::notificationCenter: {
        // When practice notifications are set they replace the real history, even if their list is
        // empty.
        const auto& practice = model->practiceNotifications.get();
        std::weak_ptr<IslandViewModel> weakModel = model;
        content = NotificationHistoryView { practice ? *practice : model->notificationHistory.get(),
                                            [self](const AppNotificationState& n) { self.openNotificationApp(n); },
                                            [weakModel](const AppNotificationState& n) {
                                                if (auto m = weakModel.lock()) m->removeNotificationFromHistory(n);
                                            },
                                            &AppIconCache::shared() };
        break;
    }
    case ExpandedPane::crownEditor: content = CrownEditorPane { model, presentation }; break;
    case ExpandedPane::earPanel:
        // Escape closes the readout panel, as its Back button does.
        content = ui::View(EarPanelView { model, *p.activeCrownSlot.get(), [weak](double height) {
                               if (auto s = weak.lock()) s->setWifiPanelHeight(height);
                           } }).onExitCommand([self] { self.closeCrownPanelFromHeader(); });
        break;
    case ExpandedPane::windowShelf:
        content = windowShelfPane(*p.activeWindowShelfTile.get());
        transition = windowShelfFadeTransition(reduceMotion);
        break;
    case ExpandedPane::quickActions: content = quickActionsView(*p.activeQuickActionTile.get(), false); break;
    case ExpandedPane::learningHome:
        // The learning home shows the same pages as home, but in a vertical scroll view of fixed
        // height, so taller content scrolls.
        content = ui::View(ui::ScrollView { .axes = ui::ScrollAxes::vertical, .content = homePages(), .showsIndicators = true })
                      .frame(ui::height(learningHomeHeight() * p.effectiveScale()));
        break;
    case ExpandedPane::home: content = homePages(); break;
    }
    // Applied once after the switch, so a new pane only needs adding to paneTurnsSiriContextOff.
    if (paneTurnsSiriContextOff(pane)) content = islandSiriContextScope(std::move(content), false);
    return content.transition(transition);
}

// Previews open nothing. A missing app URL, services that are not installed or an absent workspace
// also end quietly, with no message to the user.
void ContentView::openNotificationApp(const AppNotificationState& notification) const {
    if (notification.isPreview) return;
    const auto url = model->notificationAppURL(notification);
    // The installed test must stay ahead of current(), which is used just below.
    if (!url || !platform::Services::isInstalled()) return;
    if (auto& workspace = platform::Services::current().workspace) workspace->openApplication(*url, {});
}

}
