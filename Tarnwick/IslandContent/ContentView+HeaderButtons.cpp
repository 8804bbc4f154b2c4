// The header's navigation and editing items: what each context puts in the lanes, the close and back buttons,
// and the add and arrange buttons of the rest-state lanes.
#include <algorithm>

#include "Foundation/Task.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesHeaderViews.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/IslandContent/CrownReadoutLayout.hpp"
#include "Tarnwick/IslandContent/EarLaneChrome.hpp"
#include "Tarnwick/LockScreen/FaceUnlockSetupChrome.hpp"
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/PagesCore/TilePickerServices.hpp"
#include "Tarnwick/PasswordsViews/PasswordsHeaderActions.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Settings/SettingsHeaderViews.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "Tarnwick/SystemServicesViews/WeatherAttributionLink.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

using Kind = ContentView::ExpandedHeaderContext::Kind;
using FlowStep = FaceUnlockSetupFlowModel::Step;

namespace {

// The quick-actions tile icon needs a lane this wide.
constexpr double tileIconLaneWidth = 110;

// Puts a navigation button and its title side by side with the same 5 * f gap that the quick
// actions row uses.
ui::View paired(double f, ui::View button, const std::string& title) {
    return ui::HStack(5 * f, { button, IslandHeaderTitle { title } });
}

// For contexts that show a title and no button before it. The leading padding stands in for the
// gap a button would have left.
ui::View title(double f, const std::string& text) { return ui::View(IslandHeaderTitle { text }).padding(ui::Edge::leading, 5 * f); }

// Runs `fn` with the presentation while it is still there.
std::function<void()> weakly(const std::shared_ptr<IslandPresentation>& p, std::function<void(IslandPresentation&)> fn) {
    // The returned action holds only a weak pointer, so buttons stored in the view tree do not
    // prolong the presentation's life. The lock keeps it alive while fn runs, and fn is skipped if
    // it is already gone.
    std::weak_ptr<IslandPresentation> weak = p;
    return [weak, fn = std::move(fn)] {
        if (auto q = weak.lock()) fn(*q);
    };
}

// The presentation is passed by value on purpose: the coroutine may outlive the press that started
// it, and a reference parameter would dangle after the first suspension.
Task<void> navigateBackTask(std::shared_ptr<IslandPresentation> presentation) {
    // The store is read when the task starts: a practice may have begun or ended since the press.
    auto store = presentation->filesStore();
    // Tests the path again although filesBack has already done so. If the folder has become the
    // root in the meantime, the task ends without moving and does not close the files pane.
    if (store && !store->browsePath->empty()) co_await store->navigateBack();
}

}

// Fills a lane that has nothing to offer. It has no height, takes no clicks and is hidden from
// accessibility, so it can't cover or announce anything, yet it remains a real view in the layout.
ui::View ContentView::emptyHeaderPlaceholder() {
    return ui::View(ui::Color::clear).frame(ui::height(0)).allowsHitTesting(false).accessibilityHidden(true);
}

// The store happens inside withAnimation, so the panel's closing is animated. With no slot open
// nothing is stored.
void ContentView::closeCrownPanelFromHeader() const {
    IslandPresentation& p = *presentation;
    ui::withAnimation(animationC(), [&] {
        // The slot's change reaction runs with the previous slot as the value is stored.
        if (p.activeCrownSlot.get()) p.activeCrownSlot = std::nullopt;
    });
}

void ContentView::closeQuickActionsFromHeader() const { presentation->activeQuickActionTile = std::nullopt; }

void ContentView::closePasswordsFromHeader() const {
    if (presentation->isPasswordsOpen.get()) presentation->isPasswordsOpen = false;
}

// Marking as seen happens on the way out, so notifications that arrived while the center was open
// are covered by the same call.
void ContentView::closeNotificationCenterFromHeader() const {
    presentation->isNotificationCenterOpen = false;
    model->markNotificationsSeen();
}

void ContentView::closeWindowShelfFromHeader() const { presentation->activeWindowShelfTile = std::nullopt; }

void ContentView::leaveFilesFromHeader() const {
    IslandPresentation& p = *presentation;
    // The session gets the first chance to use the escape. When it reports that it has, the pane
    // stays open and no lesson event is recorded, because the user has not left yet.
    if (p.filesSession->handleEscape()) return;
    p.closeFiles();
    // Recorded after closeFiles and only on this path, so a lesson waiting for the return to the
    // page moves on when the pane has really been left.
    p.recordNavigationLessonEvent({ IslandPresentation::LessonEvent::Kind::returnedToPage, false });
}

FilesHeaderIdentity ContentView::filesHeaderIdentity() const {
    // The drag title exists only while a files drag is over the island; otherwise nullopt leaves
    // the header to its usual identity. Escape takes the same way out as the back button at the
    // top folder.
    const IslandPresentation& p = *presentation;
    const auto self = sharedCopy();
    return FilesHeaderIdentity { .store = p.filesStore(),
                                 .dragTitle = p.isFilesDragTargeted.get() ? std::optional<std::string>("Add files") : std::nullopt,
                                 .onEscape = [self] { self->leaveFilesFromHeader(); } };
}

FilesHeaderActions ContentView::filesHeaderActions() const {
    const IslandPresentation& p = *presentation;
    // operations is a plain address inside the presentation, so these actions must not be used
    // after it is gone. The lane width is measured here and handed over, letting the actions adapt
    // to the room they have.
    return FilesHeaderActions { .session = p.filesSession, .store = p.filesStore(), .operations = &p.filesOperations(), .availableWidth = headerLaneWidth() };
}

std::string ContentView::filesBackButtonLabel() const {
    const auto store = presentation->filesStore();
    // Uses the same test as filesBack, and the two must stay in step. With a folder open the label
    // promises the parent; with an empty path or no store it promises the island, which is what
    // the press then does.
    return store && !store->browsePath->empty() ? "Back to parent folder" : "Back to island";
}

void ContentView::filesBack() const {
    const auto store = presentation->filesStore();
    // At the top folder, or without a store, back means leaving. leaveFilesFromHeader still asks
    // the session first, so even this press may be used up by something else.
    if (!store || store->browsePath->empty()) {
        leaveFilesFromHeader();
        return;
    }
    // The button's action can't wait, so the step up is handed to a task that holds its own
    // reference to the presentation.
    navigateBackTask(presentation);
}

ui::View ContentView::filesBackButton() const {
    const auto self = sharedCopy();
    const auto store = presentation->filesStore();
    ui::View button = IslandHeaderNavigationButton { "chevron.left", filesBackButtonLabel(), [self] { self->filesBack(); } };
    // Observing the store lets the label change as the user moves between folders. Without a store
    // there is nothing to follow, and the label stays "Back to island".
    return store ? button.observe(*store) : button;
}

ui::View ContentView::settingsHeaderLeadingButton() const {
    const double f = presentation->effectiveScale();
    // Shares ownership with the presentation while pointing at its faceUnlockSetup member, so
    // whoever holds flow, the cancel action included, keeps the presentation alive.
    const auto flow = std::shared_ptr<FaceUnlockSetupFlowModel>(presentation, &presentation->faceUnlockSetup);
    const auto p = presentation;
    return Observing<FaceUnlockSetupFlowModel>(flow, [f, flow, p] {
        // One button position has two meanings. While the setup is at any step but closed, the
        // cross cancels the setup and leaves Settings open; only at closed does it close Settings.
        // The step is observed, so button and title change together.
        if (flow->step.get() != FlowStep::closed)
            return paired(f, IslandHeaderNavigationButton { "xmark", "Cancel Face Unlock setup", [flow] { flow->cancel(); } }, "Cancel");
        return paired(f, IslandHeaderNavigationButton { "xmark", "Close Settings", weakly(p, [](IslandPresentation& q) { q.closeSettings(); }) },
                      "Settings");
    });
}

// The same choice as settingsHeaderLeadingButton but without the titles, for
// headerPreviewNavigationButton. A change to the conditions or actions belongs in both.
ui::View ContentView::faceUnlockSetupCloseButton() const {
    const auto flow = std::shared_ptr<FaceUnlockSetupFlowModel>(presentation, &presentation->faceUnlockSetup);
    const auto p = presentation;
    return Observing<FaceUnlockSetupFlowModel>(flow, [flow, p] {
        if (flow->step.get() != FlowStep::closed)
            return ui::View(IslandHeaderNavigationButton { "xmark", "Cancel Face Unlock setup", [flow] { flow->cancel(); } });
        return ui::View(IslandHeaderNavigationButton { "xmark", "Close Settings", weakly(p, [](IslandPresentation& q) { q.closeSettings(); }) });
    });
}

// Chooses what stands at the start of the header for each context. The actions call the small
// close methods through a shared copy of the view, and headerPreviewNavigationButton uses the same
// methods, so both forms of the header close a pane in the same way.
ui::View ContentView::headerLeadingItem(const ExpandedHeaderContext& context) const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const auto self = sharedCopy();
    switch (context.kind) {
    case Kind::setup: return ui::View();
    case Kind::crownPanel: return IslandHeaderNavigationButton { "chevron.left", "Back", [self] { self->closeCrownPanelFromHeader(); } };
    case Kind::quickActions: {
        // A quickActions context must carry a tile, as it is dereferenced here without a test.
        // headerTrailingItem relies on the same.
        const Tile& tile = *context.tile;
        ui::Views members { IslandHeaderNavigationButton { "chevron.left", "Back to tiles", [self] { self->closeQuickActionsFromHeader(); } } };
        // In a narrow lane the icon goes first, leaving the room to the title. A lane of exactly
        // 110 still shows it and one of 109 does not. The limit is compared as it stands, without
        // the scale f.
        if (headerLaneWidth() >= tileIconLaneWidth)
            members.push_back(ui::View(TileIconView { .tile = tile,
                                                      .isPinned = p.isPinned.get(),
                                                      .isMuted = model->isMuted.get(),
                                                      .symbolSize = 10,
                                                      .symbolTint = colorFromHex(tile.tintHex),
                                                      .hoverAnimationEnabled = true,
                                                      .shortcuts = &ShortcutIconStore::shared(),
                                                      .icons = &AppIconCache::shared() })
                                  .frame(ui::size(18 * f, 18 * f))
                                  .accessibilityHidden(true));
        members.push_back(IslandHeaderTitle { tile.label });
        return ui::HStack(5 * f, std::move(members));
    }
    case Kind::files:
        return ui::HStack(ui::VerticalAlignment::firstTextBaseline, 8 * f,
                          { filesHeaderIdentity(), FilesHeaderSourcePicker { p.filesSession, p.filesStore() } });
    case Kind::passwords:
        return IslandHeaderNavigationButton { "xmark", "Close Passwords", [self] { self->closePasswordsFromHeader(); } };
    case Kind::settings: return settingsHeaderLeadingButton();
    case Kind::notifications:
        return IslandHeaderNavigationButton { "xmark", "Close Notification Center", [self] { self->closeNotificationCenterFromHeader(); } };
    case Kind::windowShelf: {
        // The shelf's tile can already be empty while this header is still being built, as closing
        // clears it. The title then falls back to a general word.
        const auto& tile = p.activeWindowShelfTile.get();
        return paired(f, IslandHeaderNavigationButton { "chevron.left", "Back to Recent Apps", [self] { self->closeWindowShelfFromHeader(); } },
                      tile ? tile->label : "Windows");
    }
    // These editing contexts get a title without a back button: for widgets, arrange, actions and
    // pages the way out is the Done button that headerTrailingItem puts at the other end.
    case Kind::widgets: return title(f, "Edit widgets");
    case Kind::arrange: return title(f, "Arrange");
    case Kind::actions: return title(f, "Edit actions");
    case Kind::pages: return title(f, "Edit pages");
    case Kind::pageEditor: return title(f, p.editingPage.get() ? "Edit page" : "New page");
    }
    // Reached only if kind matches no case. As the switch has no default, a compiler that warns
    // about unhandled enumerators can point out a newly added Kind here.
    return ui::View();
}

ui::View ContentView::headerTrailingItem(const ExpandedHeaderContext& context) const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const auto self = sharedCopy();
    switch (context.kind) {
    case Kind::setup: return ui::View();
    case Kind::crownPanel: {
        // Among the crown panels only weather has something for this end, its attribution and
        // settings chip. The others get the placeholder.
        if (context.slot != EarSlot::weather) return emptyHeaderPlaceholder();
        return ui::HStack(5 * f, { WeatherAttributionLink { .weather = *model->weather, .markHeight = 10, .usesLightMark = inheritedColorScheme() == ui::ColorScheme::dark },
                                   WeatherSettingsChip { model, presentation } });
    }
    // A tile with a dynamic role offers no choice of buttons, so it gets the placeholder in place
    // of the edit toggle.
    case Kind::quickActions: return context.tile->dynamicRole ? emptyHeaderPlaceholder() : quickActionEditToggle();
    case Kind::files: return filesHeaderActions();
    // The vault is passed by address and stays owned elsewhere, so it has to outlive the view that
    // uses it.
    case Kind::passwords: return PasswordsHeaderActions { .vault = &p.vaultInUse() };
    case Kind::settings: {
        ui::View utilities = SettingsUtilitiesButton { .model = model, .presentation = presentation };
        return ui::HStack(5 * f, { FaceUnlockSetupChrome { &presentation->faceUnlockSetup }.apply(utilities) });
    }
    case Kind::notifications: return notificationHeaderActions();
    case Kind::windowShelf: return windowShelfHeaderActions();
    case Kind::widgets: return widgetEditingActions();
    case Kind::arrange: return headerDoneButton("Finish arranging sections", [self] { self->finishArrangingSections(); });
    case Kind::actions: return headerDoneButton("Finish editing actions", [self] { self->finishEditingHomeActions(); });
    case Kind::pages: return pageEditingActions();
    // An existing page being edited keeps the Add and Done buttons of the pages context. A new
    // page has no editingPage yet and shows neither.
    case Kind::pageEditor: return p.editingPage.get() ? pageEditingActions() : emptyHeaderPlaceholder();
    }
    return ui::View();
}

// The bare buttons, without titles or icons. Labels and actions repeat those of headerLeadingItem
// and need to change with them. Files differs: it shows a back button here, while the leading item
// shows the identity and source picker. Contexts without a navigation button end in the default
// and give an empty view.
ui::View ContentView::headerPreviewNavigationButton(const ExpandedHeaderContext& context) const {
    const auto self = sharedCopy();
    switch (context.kind) {
    case Kind::crownPanel: return IslandHeaderNavigationButton { "chevron.left", "Back", [self] { self->closeCrownPanelFromHeader(); } };
    case Kind::quickActions: return IslandHeaderNavigationButton { "chevron.left", "Back to tiles", [self] { self->closeQuickActionsFromHeader(); } };
    case Kind::files: return filesBackButton();
    case Kind::passwords: return IslandHeaderNavigationButton { "xmark", "Close Passwords", [self] { self->closePasswordsFromHeader(); } };
    case Kind::settings: return faceUnlockSetupCloseButton();
    case Kind::notifications:
        return IslandHeaderNavigationButton { "xmark", "Close Notification Center", [self] { self->closeNotificationCenterFromHeader(); } };
    case Kind::windowShelf:
        return IslandHeaderNavigationButton { "chevron.left", "Back to Recent Apps", [self] { self->closeWindowShelfFromHeader(); } };
    default: return ui::View();
    }
}

// side is captured by value, so the press opens the editor for the lane this button was built for.
// The accessibility label names the lane because the two plus buttons look alike.
ui::View ContentView::addHeaderWidgetsButton(EarPosition side) const {
    const std::string lane = side == EarPosition::left ? "left lane" : "right lane";
    return ui::Button(EarLaneGlyph { "plus", 1 }, weakly(presentation, [side](IslandPresentation& q) { q.openCrownEditorLane(side); }))
        .environment<ui::ButtonStyleKey>(EarLaneButtonStyle(false))
        .accessibilityLabel("Add header widgets to the " + lane)
        .help("Add header widgets");
}

// Arranging needs something to swap, so a page with no section or a single one does not offer it.
bool ContentView::showsArrangeSectionsButton() const { return primarySections(presentation->expandedPage.get()).size() >= 2; }

ui::View ContentView::arrangeSectionsButtonLabel() const {
    return EarLaneGlyph { "line.3.horizontal.decrease", 1 }.foregroundStyle(ui::primary.opacity(0.68));
}

void ContentView::arrangeSectionsButtonAction() const {
    IslandPresentation& p = *presentation;
    // Repeats the condition that disables the button, so a call that does not come through the
    // button is held back too. Starting again during an arrangement, or while home actions are
    // being edited, has no effect.
    if (p.isEditingHomeActions.get() || p.isArrangingSections.get()) return;
    p.beginArrangingSections(p.expandedPage.get());
}

// While sections are being arranged the button looks pressed but is disabled. It only starts the
// mode; the Done button in the header ends it.
ui::View ContentView::arrangeSectionsButton() const {
    const IslandPresentation& p = *presentation;
    const auto self = sharedCopy();
    return ui::Button(arrangeSectionsButtonLabel(), [self] { self->arrangeSectionsButtonAction(); })
        .environment<ui::ButtonStyleKey>(EarLaneButtonStyle(p.isArrangingSections.get()))
        .disabled(p.isEditingHomeActions.get() || p.isArrangingSections.get())
        .accessibilityLabel("Arrange sections")
        .help("Arrange sections");
}

}
