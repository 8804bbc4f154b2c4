#pragma once
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Date.hpp"
#include "Foundation/Geometry.hpp"
#include "Foundation/Task.hpp"
#include "Tarnwick/Communication/CommunicationActivity.hpp"
#include "Tarnwick/Island/EarSlot.hpp"
#include "Tarnwick/Island/IslandShellShape.hpp"
#include "Tarnwick/IslandContent/QuickActionItem.hpp"
#include "Tarnwick/IslandContentCore/TileStatus.hpp"
#include "Tarnwick/Model/IslandEvent.hpp"
#include "Tarnwick/PagesCore/IslandPageLibrary.hpp"
#include "Tarnwick/Presentation/IslandPresentationTypes.hpp"
#include "Tarnwick/PagesCore/Tile.hpp"
#include "Tarnwick/Island/IslandSurfacePreferences.hpp"
#include "Tarnwick/SettingsCore/IslandSetupStep.hpp"
#include "Tarnwick/Island/IslandClock.hpp"
#include "UI/Animation.hpp"
#include "UI/Presentation.hpp"
#include "UI/State.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"

namespace tarnwick::platform {
class Event;
}
namespace tarnwick::ui {
struct ScrollGeometry;
class Gesture;
}

namespace tarnwick {

class CrownEarDragState;
class IslandPresentation;
class IslandViewModel;
class WindowShelfService;
struct WindowShelfItem;
struct AccessoryConnectionSnapshot;
struct IslandEvent;
struct NowPlayingState;
struct TimerActivityState;
struct MessageCommunicationView;
struct AppNotificationView;
struct CallCommunicationView;
struct FilesHeaderIdentity;
struct FilesHeaderActions;
struct CombinedMenuLayout;
class FilesTrayStore;
class FileOperationCoordinator;

// The root view of one island panel: the shell with its glass and shadow, the one content the state selects,
// and the environment every island view reads. It owns only its view state, one window-shelf service and
// one drag state; everything else it reads from the view model and the presentation.
struct ContentView {
    using ExpandedPage = IslandExpandedPage;

    // A home section of one page.
    struct PrimarySectionKey {
        ExpandedPage page;
        IslandPageSection section { IslandPageSection::nowPlaying };
        auto operator<=>(const PrimarySectionKey&) const = default;
        // The page's raw value, then the section's raw text.
        std::size_t hash() const;
    };
    // The frames of the home sections, for dragging them; shared by every copy of the view.
    struct HomeSectionFrameStore {
        std::map<PrimarySectionKey, Rect> frames;
    };
    // Which ends of a recent-apps rail hide content.
    struct RecentAppsScrollEdges {
        bool hasLeadingOverflow { false };
        bool hasTrailingOverflow { false };
        bool operator==(const RecentAppsScrollEdges&) const = default;
    };

    ContentView(std::shared_ptr<IslandViewModel> model, std::shared_ptr<IslandPresentation> presentation);

    std::shared_ptr<IslandViewModel> model;
    std::shared_ptr<IslandPresentation> presentation;
    // Made once per view identity; each panel has its own.
    ui::State<std::shared_ptr<WindowShelfService>> windowShelf;
    ui::State<std::optional<ui::Color>> glowTint { std::nullopt };
    ui::State<int> glowGeneration { 0 };
    ui::State<bool> armedToClearNotifications { false };
    ui::State<std::optional<EarSlot>> crownEditorEntrySlot { std::nullopt };
    ui::State<std::shared_ptr<CrownEarDragState>> crownEarDragState;
    ui::State<std::shared_ptr<HomeSectionFrameStore>> homeSectionFrameStore { std::make_shared<HomeSectionFrameStore>() };
    ui::State<std::optional<PrimarySectionKey>> draggingHomeSection { std::nullopt };
    ui::State<std::map<ExpandedPage, RecentAppsScrollEdges>> recentAppsScrollEdgesByPage {};
    ui::State<bool> showingGlanceWidgetPicker { false };
    ui::State<std::optional<Task<void>>> disarmClearTask { std::nullopt };

    ui::View body(const ui::Environment& env) const;
    ui::View islandContent(const ui::Environment& env) const;

    // Readouts, pop-ups and cards
    // The compact island at rest (ContentView+Compact.cpp): on a display without a notch, on one with a
    // notch while the timer runs, and otherwise.
    ui::View externalCompactContent() const;
    ui::View compactActivityContent() const;
    ui::View compactSlotContent() const;
    ui::View externalActivityReadout(double activityWidth) const;
    ui::View compactTimeText() const;

    // The pop-ups and the now-playing readout (ContentView+Popups.cpp).
    struct EventEstimate {
        Date start;
        double seconds { 0 };
        bool operator==(const EventEstimate&) const = default;
    };
    ui::View popupCard(ui::View row) const;
    ui::View progressCapsule(const ui::ShapeStyle& tint, double fraction) const;
    static ui::ShapeStyle tintStyle(IslandEvent::Tint tint);
    ui::View timerPopup(const TimerActivityState& timer, double total) const;
    ui::View timerDonePopup() const;
    void dismissFinishedTimer() const;
    // The symbol and time left; `oneLine` where the lane has no fixed width.
    ui::View timerActivityReadout(const IslandActivity& activity, bool oneLine = false) const;
    ui::View eventPopup(const IslandEvent& event) const;
    ui::View eventPopupRow(const IslandEvent& event, const std::optional<std::string>& detailText,
                           const std::optional<EventEstimate>& estimate) const;
    ui::View nowPlayingReadout(const NowPlayingState& state) const;
    ui::View nowPlayingArtwork(const std::optional<ui::Bitmap>& image, double size) const;
    ui::View artworkPlaceholder(double size) const;
    // The bar of a running timer at `now`: the elapsed share of `total`, within 0 and 1.
    static double timerFraction(const TimerActivityState& timer, double total, Date now);
    // The bar of an estimated event at `date`: quick at first, about 80 % at the estimate, never past 95 %.
    static double estimatedFraction(const EventEstimate& estimate, Date date);
    static std::optional<EventEstimate> estimate(const IslandEvent& event);
    std::optional<std::string> eventDetailText(const IslandEvent& event) const;
    std::string nowPlayingAccessibilityLabel(const NowPlayingState& state) const;

    // The communication card of the activity (ContentView+Cards.cpp). Each card's closures act only while
    // the view model still shows that card's activity.
    ui::View communicationCard(const CommunicationActivity& activity) const;
    MessageCommunicationView messageCard(const MessageCommunicationState& state) const;
    AppNotificationView notificationCard(const AppNotificationState& state) const;
    CallCommunicationView callCard(const CallCommunicationState& state) const;
    // The notch height the cards keep free: the physical notch's, else 6.
    double cardHiddenTopInset() const;
    // Stores a measured message height above 1 that differs from the stored one.
    void storeExpandedMessageHeight(double height) const;

    // The open island (ContentView+Open.cpp): the pane or page inside insets that keep it clear of the
    // notch and the lesson panel, with the lesson panel, the header and the window-shelf message over it.
    ui::View expandedContent(bool reduceMotion) const;
    // Scaled insets of the content inside the open island.
    struct ExpandedInsets {
        double horizontal { 0 };
        double top { 0 };
        double bottom { 0 };
        bool operator==(const ExpandedInsets&) const = default;
    };
    ExpandedInsets expandedContentInsets() const;
    // The lesson's spotlight is on while it points at the island and the home content shows.
    bool showsSpotlightBackdrop() const;
    // The two ends of a section drag: arranging turned off, or another page shown.
    void sectionArrangingChanged(bool arranging) const;
    void expandedPageChanged(ExpandedPage page) const;
    ui::View lessonStripOverlay() const;
    ui::View windowShelfMessageOverlay() const;
    // The header laid over the top of the open island (ContentView+Header.cpp).
    ui::View expandedHeader(bool reduceMotion = false) const;

    // The home content of the current page: the page pager in a frame of the page's estimated height.
    ui::View homePages() const;
    // Unscaled: the distance from one page to the next, at least 300.
    double homePagesPitch() const;
    // Unscaled: how far the home content may draw beyond its frame at the sides and above and below.
    struct HomePagesOverdraw {
        double horizontal { 0 };
        double vertical { 0 };
        bool operator==(const HomePagesOverdraw&) const = default;
    };
    HomePagesOverdraw homePagesOverdraw(ui::ColorScheme scheme) const;
    // Unscaled: the home content's height while a lesson or practice runs, never below 0.
    double learningHomeHeight() const;
    // The pages' own parts (ContentView+Pages.cpp).
    std::vector<IslandPageSection> primarySections(ExpandedPage page) const;
    double estimatedPrimaryHeight(ExpandedPage page) const;
    ui::View pagePager(double height, ExpandedPage currentPage, double pitch) const;

    // The pane that fills the open island (ContentView+Panes.cpp): the first of these whose flag is set.
    enum class ExpandedPane {
        files, passwords, settings, pageEditor, notificationCenter, crownEditor, earPanel, windowShelf,
        quickActions, learningHome, home
    };
    ExpandedPane expandedPane() const;
    // Panes where App Intents must not take the island's current item as context.
    static bool paneTurnsSiriContextOff(ExpandedPane pane);
    ui::View expandedPaneContent(bool reduceMotion) const;
    // Opens the application a notification of the history belongs to; nothing for a sample or where none is
    // installed.
    void openNotificationApp(const AppNotificationState& notification) const;

    // The window-shelf pane of an application tile (ContentView+WindowShelf.cpp), and what its callbacks do.
    ui::View windowShelfPane(const Tile& tile) const;
    // Unscaled: the notch width plus 324, and the notch height plus 14.
    double windowShelfMinimumPaneWidth() const;
    double windowShelfTopContentInset() const;
    void chooseShelfWindow(const WindowShelfItem& item, const Tile& tile) const;
    void windowActivationDidFinish(bool success, const WindowShelfItem& item, const Tile& tile) const;
    void closeWindowShelfIfShowing(const Tile& tile) const;
    void closeShelfWindow(const WindowShelfItem& item) const;
    void launchFromWindowShelf(const Tile& tile) const;
    void withShelfApp(const Tile& tile, const std::function<void(WindowShelfService&, const std::string&)>& perform) const;
    void loadShelfWindowsTask(const Tile& tile) const;
    void clearShelfSelection(const Tile& tile) const;
    // Seconds after a sample window was chosen before its shelf closes.
    static constexpr double sampleWindowCloseDelay = 0.6;

    // Tiles pressed in the island (ContentView+Tiles.cpp). performTile runs one inside the island or through
    // the view model; during a practice only the tiles the practice allows run.
    void performTile(const Tile& tile) const;
    void runTile(const Tile& tile) const { performTile(tile); }
    void runTileOrCloseWindowShelf(const Tile& tile) const;
    // performTile without its first step: the practice gate, then the dispatch.
    void runTileFromPracticeGate(const Tile& tile) const;
    void closeWindowShelf() const;
    // The recent apps without the launcher, with `tile` in front when it is not among them.
    std::vector<Tile> recentAppTilesForDock(const Tile& tile) const;

    // The quick actions of a tile as a grid: the full form in the open island, the compact one in the
    // recent-apps dock's menu.
    using QuickActionItem = tarnwick::QuickActionItem;
    std::vector<QuickActionItem> quickActions(const Tile& tile) const;
    ui::View quickActionsView(const Tile& tile, bool compact) const;
    ui::View quickActionsView(const Tile& tile, bool compact, const std::vector<QuickActionItem>& actions) const;
    ui::View quickActionsContent(const Tile& tile, bool isMenu) const { return quickActionsView(tile, isMenu); }
    // The actions shown: all while editing the full form, else those the tile does not hide.
    static std::vector<QuickActionItem> shownQuickActions(const std::vector<QuickActionItem>& actions, const Tile& tile, bool editing);
    struct QuickActionGridMetrics {
        int columns { 1 };
        double itemWidth { 104 };
        double gridWidth { 104 };  // unscaled
        bool operator==(const QuickActionGridMetrics&) const = default;
    };
    static QuickActionGridMetrics quickActionGridMetrics(int count, bool compact, bool oneRowLayout, double expandedWidth);
    bool showsXcodeSection(const Tile& tile) const;

    // The Xcode context menus (ContentView+Xcode.cpp): project, scheme and run destination.
    static constexpr const char* xcodeBundleIdentifier = "com.apple.dt.Xcode";
    struct XcodeMenu {
        std::string symbol;
        std::string titleWord;
        std::string value;
        std::optional<std::string> entity;
        std::vector<ui::MenuEntry> entries;
        std::string help() const { return titleWord + ": " + value; }
    };
    std::vector<XcodeMenu> xcodeMenus() const;
    ui::View xcodeHeaderMenu(bool compact) const;
    ui::View xcodeContextRow(bool compact) const;
    std::string xcodeProjectTitle() const;
    std::vector<ui::MenuEntry> xcodeProjectEntries() const;
    std::vector<ui::MenuEntry> xcodeSchemeEntries() const;
    std::vector<ui::MenuEntry> xcodeDestinationEntries() const;
    ui::View xcodeMenuLabel(const std::string& symbol, const std::string& value, bool compact) const;
    static std::string xcodeDisplayName(const std::string& name);
    // The label's outline: 0.8 pt at scale 1, else rounded to whole pixels of the display, at least one.
    static double xcodeHairlineWidth(double scale, double pixelScale);

    TARNWICK_VIEW_MODIFIERS

    // Timing curve (0.33, 1) (0.68, 1) over 0.34 s: most changes of the island animate with it.
    static ui::Animation animationC();
    // The system font at 13 × scale, only where the scale is not 1.
    static std::optional<ui::Font> defaultFont(double scale);

    // Derived on every draw.
    std::optional<ui::ColorScheme> effectiveColorScheme() const;
    // The scheme the panel draws in: the effective one, else the system's.
    ui::ColorScheme inheritedColorScheme() const;
    IslandSurfaceSettings effectiveSurfaceSettings() const;
    bool showsOpenPanel() const;
    bool isShowingEventPopup() const;
    bool isShowingAccessoryCard() const;
    bool isCompactHiddenInClearMode() const;
    bool showsCallVideoPane() const;
    std::optional<std::string> communicationKey() const;
    std::optional<std::string> accessoryCardKey() const;
    bool isSiriContextEnabled() const;

    // Which content the root shows: the first of these whose rule holds.
    enum class RootContent { communicationCard, openIsland, accessoryCard, eventPopup, timerDone, timer, nowPlaying, compact };
    RootContent rootContent() const;

    // The shell and its shadow; the shadow is drawn on the clipped island or on the surface, never both.
    IslandShellShape shellShape() const;
    double shellBottomCornerRadius() const;  // unscaled
    struct Shadow {
        double radius { 0 };
        double y { 0 };
        double opacity { 0 };
        bool onIsland { false };
        bool operator==(const Shadow&) const = default;
    };
    Shadow shadow(ui::ColorScheme inherited) const;
    double shadowOpacity(ui::ColorScheme inherited) const;

    void handleIslandTap() const;
    // Takes the glow tint away: faded at once while the island shows, else dropped 0.34 s later.
    void pulseGlow() const;

    // A copy for the closures that custom views hold: it keeps this view's state, where a copy taken into a
    // custom view as that view is placed would get state of its own.
    std::shared_ptr<const ContentView> sharedCopy() const { return std::make_shared<const ContentView>(*this); }

    // The expanded header (ContentView+Header.cpp): its context, derived on every draw and never stored.
    struct ExpandedHeaderContext {
        enum class Kind {
            setup, crownPanel, quickActions, files, passwords, settings, notifications, windowShelf, widgets, arrange,
            actions, pages, pageEditor
        };
        Kind kind { Kind::files };
        std::optional<IslandSetupStep> setupStep;  // setup
        std::optional<EarSlot> slot;               // crownPanel
        std::optional<Tile> tile;                  // quickActions
        bool operator==(const ExpandedHeaderContext&) const = default;
    };
    std::optional<ExpandedHeaderContext> expandedHeaderContext() const;
    // Unscaled widths of each side lane: capped at 200 where the context allows, and without the cap beside a
    // previewed communication; never below 0.
    double headerLaneWidth() const;
    double headerPreviewLaneWidth() const;

    // What stands on each side of the notch zone, the first that applies.
    enum class HeaderSide { preview, context, editorLane, dockSide, timerChip, earLane };
    HeaderSide headerLeftSide() const;
    HeaderSide headerRightSide() const;
    // Unscaled: the row's horizontal padding and the notch zone's least width.
    double headerRowPadding() const;
    double headerNotchZoneMinimumWidth() const;
    // A running timer whose readout is in neither lane takes the left lane's place.
    bool showsHeaderTimerChip() const;
    // The key of the previewed communication's animation; none while nothing is previewed.
    std::optional<std::string> headerPreviewIdentity() const;
    ui::View expandedHeaderRow() const;
    ui::View headerNotchZone() const;
    std::string headerNotchZoneHelp() const;
    ui::View earLane(EarPosition side) const;
    ui::View dockSide(EarPosition side) const;
    ui::View previewSide(const CommunicationActivity& activity) const;
    // The lesson's dimming of the lanes beside the dock toggles, and of the toggles themselves.
    double dockSideLaneOpacity() const;
    double primaryDockToggleOpacity(PrimaryDock dock) const;
    bool primaryDockToggleHighlighted(PrimaryDock dock) const;
    std::string primaryDockToggleSymbol(PrimaryDock dock) const;
    std::string primaryDockToggleAccessibilityLabel(PrimaryDock dock) const;
    ui::View primaryDockToggle(EarPosition side) const;
    void primaryDockToggleHovered(PrimaryDock dock, bool inside) const;
    void primaryDockToggleFrameChanged(PrimaryDock dock, const Rect& frame) const;
    void primaryDockToggleDisappeared(PrimaryDock dock) const;
    // Stores whether the header is being used (editor lane, readout drag, Files filter) and re-evaluates the
    // header policy only when that changed.
    void syncHeaderInteraction() const;
    void headerCrownEditorLaneChanged(bool open) const;
    void headerPresentationStyleChanged(bool expanded) const;
    void headerDisappeared() const;

    // The navigation and editing items of the lanes (ContentView+HeaderButtons.cpp).
    ui::View headerLeadingItem(const ExpandedHeaderContext& context) const;
    ui::View headerTrailingItem(const ExpandedHeaderContext& context) const;
    ui::View headerPreviewNavigationButton(const ExpandedHeaderContext& context) const;
    // A clear lane filler that takes no hits and is hidden from accessibility.
    static ui::View emptyHeaderPlaceholder();
    void closeCrownPanelFromHeader() const;
    void closeQuickActionsFromHeader() const;
    void closePasswordsFromHeader() const;
    void closeNotificationCenterFromHeader() const;
    void closeWindowShelfFromHeader() const;
    // Files leaves unless its session handled the Escape itself.
    void leaveFilesFromHeader() const;
    FilesHeaderIdentity filesHeaderIdentity() const;
    FilesHeaderActions filesHeaderActions() const;
    std::string filesBackButtonLabel() const;
    void filesBack() const;
    ui::View filesBackButton() const;
    ui::View settingsHeaderLeadingButton() const;
    ui::View faceUnlockSetupCloseButton() const;
    ui::View addHeaderWidgetsButton(EarPosition side) const;
    bool showsArrangeSectionsButton() const;
    ui::View arrangeSectionsButtonLabel() const;
    void arrangeSectionsButtonAction() const;
    ui::View arrangeSectionsButton() const;

    // The action buttons of the editing contexts and the header timer (ContentView+HeaderActions.cpp).
    ui::View headerDoneButton(const std::string& help, std::function<void()> action) const;
    ui::View addButtonLabel() const;
    ui::View addWidgetButton() const;
    ui::View widgetPickerPopover() const;
    ui::View addPageButton() const;
    ui::View widgetEditingActions() const;
    ui::View pageEditingActions() const;
    ui::View windowShelfHeaderActions() const;
    ui::View quitAppButton() const;
    void finishArrangingSections() const;
    void finishEditingHomeActions() const;
    // The notifications the clear button removes: the practice's while one runs.
    int headerNotificationCount() const;
    ui::View notificationHeaderActions() const;
    ui::View clearNotificationsButton(int count) const;
    ui::View clearNotificationsLabel() const;
    void armOrClearNotifications() const;
    void disarmClearNotifications() const;
    ui::View quickActionEditLabel() const;
    ui::View quickActionEditToggle() const;
    void toggleQuickActionEditing() const;
    std::string headerTimerAccessibilityLabel() const;
    ui::View headerTimerButton() const;

    // The readout buttons of the lanes (ContentView+HeaderActions.cpp).
    bool isEarSlotOpen(EarSlot slot) const;
    std::string earSlotHelp(EarSlot slot) const;
    bool earSlotButtonHasFixedWidth(EarSlot slot, bool usesIconFallback) const;
    ui::View earSlotButton(EarSlot slot, bool usesIconFallback) const;
    void earSlotTapped(EarSlot slot) const;
    void earSlotLongPressed(EarSlot slot) const;

    // A tile's quick actions (ContentView+QuickActions.cpp): the view model's keys with their labels, symbols,
    // tints and actions, built anew each time so they show the state of the moment.
    std::vector<QuickActionItem> buildTileActions(const Tile& tile) const;
    std::optional<QuickActionItem> tileActionEntry(const Tile& tile, const std::string& key) const;
    void showAppWindows(const Tile& tile) const;
    QuickActionItem pinAppQuickAction(const Tile& tile, const std::string& bundleID) const;
    void toggleAppPin(const std::string& bundleID, bool wasPinned) const;
    std::vector<QuickActionItem> xcodeQuickActions() const;
    static void copyLinkToPasteboard(const std::string& text);
    // "shortcuts://open-shortcut?name=" and the name escaped as one query value.
    static std::string shortcutURL(const std::string& name);
    static void openShortcut(const std::string& name);
    void cancelTimer() const;
    void sendMediaCommand(const std::string& command, const std::string& script) const;
    void toggleLowPowerMode() const;
    // The grid's items: hiding one, and running one from the recent-apps dock's menu.
    void toggleQuickActionHidden(const std::string& key, const Tile& tile) const;
    void runDockMenuAction(const QuickActionItem& item, const Tile& tile) const;
    ui::View quickActionGridItem(int offset, const QuickActionItem& item, const Tile& tile, bool isMenu, bool isEditing) const;
    ui::View xcodeQuickActionsFooter(bool isMenu) const { return xcodeContextRow(isMenu); }

    // Tile status and the app tile with its extras (ContentView+AppTile.cpp).
    TileStatus tileStatus(const Tile& tile) const;
    ui::View appTile(const Tile& tile, ExpandedPage page, std::optional<int> entranceIndex, bool skipsEntrance,
                     bool acceptsAnyClick, bool usesBalancedMenuAppearance) const;
    // The application whose window count the tile's task refreshes now; none stops it.
    std::optional<std::string> appTileTaskKey(const Tile& tile, ExpandedPage page) const;
    ui::View windowCountBadge(const Tile& tile, const std::optional<std::string>& bundleID, const std::string& name, int count,
                              bool isPartial, bool hidden) const;
    static bool showsWindowCountBadge(const Tile& tile, const std::optional<std::string>& bundleID, int count, bool hidden);
    static std::string windowCountBadgeHelp(const std::string& name, int count, bool isPartial);
    static std::string windowCountBadgeAccessibilityLabel(const std::string& name, int count, bool isPartial);
    ui::View windowCountBadgeLabel(int count, bool isPartial, const Tile& tile) const;
    void openTileQuickActions(const Tile& tile) const;
    bool openAppCellQuickActions(const Tile& tile, ExpandedPage page) const;
    // `windowPoint` in the window's coordinates (bottom left origin), `contentHeight` its content view's
    // height; none when the window has no content view.
    bool isInsideRecentAppsScroller(Point windowPoint, std::optional<double> contentHeight, bool enabled) const;
    bool isInsideRecentAppsScroller(const platform::Event& event, bool enabled) const;
    static constexpr double windowCountRefreshInterval = 10;
    Task<void> refreshWindowCountLoop(Tile tile, std::optional<std::string> bundleID) const;

    // The home sections of a page (ContentView+Sections.cpp): what each shows, and arranging them.
    static std::string sectionTitle(IslandPageSection section);
    // Stable for the process and different for each section: the jiggle's seed.
    static std::int64_t sectionJiggleSeed(IslandPageSection section);
    ui::View homeSection(IslandPageSection section, ExpandedPage page, const std::vector<IslandPageSection>& sections) const;
    // Unscaled: the height a section's content is framed to; none where the content sizes itself.
    std::optional<double> homeSectionHeight(IslandPageSection section, ExpandedPage page, const std::vector<IslandPageSection>& sections) const;
    std::string nowPlayingCardHelp() const;
    void nowPlayingCardLongPressed(ExpandedPage page) const;
    ui::View sectionFrameReporter(ExpandedPage page, IslandPageSection section) const;
    // Stores `measured` (in the page's section space) unscaled; nothing is redrawn.
    void recordSectionFrame(const PrimarySectionKey& key, const Rect& measured) const;
    void removeSectionFrame(const PrimarySectionKey& key) const;
    ui::Gesture sectionDragGesture(ExpandedPage page, IslandPageSection section, const std::vector<IslandPageSection>& sections) const;
    void sectionDragChanged(ExpandedPage page, IslandPageSection section, const std::vector<IslandPageSection>& sections, double y) const;
    void sectionDragEnded() const;
    // The first other section with a stored frame whose middle lies below `y` (unscaled).
    static std::optional<IslandPageSection> sectionDragTarget(const HomeSectionFrameStore& store, ExpandedPage page,
                                                              IslandPageSection dragged, const std::vector<IslandPageSection>& sections, double y);
    // "Move earlier" and "Move later", where they move something.
    static std::vector<std::string> sectionMoveActionNames(IslandPageSection section, const std::vector<IslandPageSection>& sections);
    ui::View sectionMoveActions(ui::View row, IslandPageSection section, const std::vector<IslandPageSection>& sections, ExpandedPage page) const;
    void moveSection(IslandPageSection section, int offset, ExpandedPage page) const;
    void commitSectionMove(ExpandedPage page, IslandPageSection section, std::optional<IslandPageSection> before,
                           const std::vector<IslandPageSection>& sections) const;
    // Response 0.32 s, damping 0.85.
    static ui::Animation sectionMoveSpring();

    // The pages and their section columns (ContentView+Pages.cpp).
    ui::View pageLayer(ExpandedPage page, ExpandedPage currentPage, double height, double pitch) const;
    double pageOffset(ExpandedPage page, ExpandedPage currentPage, double pitch) const;
    static std::string primarySectionSpaceName(ExpandedPage page);
    ui::View primarySectionColumn(ExpandedPage page) const;
    ui::View primarySectionList(const std::vector<IslandPageSection>& sections, ExpandedPage page) const;
    ui::View emptyPagePlaceholder(ExpandedPage page) const;
    // How a section's row stands while arranging, and what it says to accessibility.
    struct PrimarySectionRowState {
        bool arranging { false };
        bool movable { false };
        double opacity { 1 };
        std::string accessibilityLabel;
        std::string accessibilityValue;
        bool operator==(const PrimarySectionRowState&) const = default;
    };
    PrimarySectionRowState primarySectionRowState(IslandPageSection section, ExpandedPage page, const std::vector<IslandPageSection>& sections) const;
    ui::View primarySectionRow(IslandPageSection section, ExpandedPage page, const std::vector<IslandPageSection>& sections) const;
    void dropVanishedDraggedSection(ExpandedPage page, const std::vector<IslandPageSection>& sections) const;

    // The controls section and the combined menu of controls and apps (ContentView+CombinedMenu.cpp).
    // The tiles plus the editor's add cell while home actions are edited and fewer than 6 tiles exist.
    int homeActionCellCount() const;
    ui::View actionsSectionPane(ExpandedPage page) const;
    CombinedMenuLayout combinedMenuLayout(double width) const;
    double firstAppIconWidth() const;
    static double combinedMenuDividerOffset(double columnWidth, double iconWidth);
    static std::string combinedMenuSpaceName(ExpandedPage page);
    ui::View combinedMenuSection(ExpandedPage page) const;
    ui::View combinedMenu(double width, ExpandedPage page, const std::string& coordinateSpace) const;
    void setCombinedMenuResizing(bool resizing) const;
    // The apps grid scrolls and takes the wheel only on the shown page with nothing open over it.
    bool isAppsScrollerLive(ExpandedPage page, bool resizingCounts) const;
    std::optional<Uuid> firstRecentAppTileID() const;
    ui::View combinedAppsGrid(ExpandedPage page, const CombinedMenuLayout& layout) const;

    // Recent apps in the open island (ContentView+Recents.cpp).
    struct RecentsMode {
        bool rail { false };
        std::vector<Tile> tiles;
        int columns { 6 };
    };
    RecentsMode recentsMode(ExpandedPage page) const;
    // The rail's fixed tiles: the launcher and the pinned apps; only the launcher during a practice.
    int recentAppsFixedCount() const;
    ui::View recentsSection(ExpandedPage page) const;
    ui::View recentsGrid(ExpandedPage page) const;
    ui::View recentsRailOrGrid(bool rail, const std::vector<Tile>& tiles, ExpandedPage page, int columns, double spacing) const;
    ui::View recentAppCell(const Tile& tile, ExpandedPage page, std::optional<int> index) const;
    void recordRecentAppsViewport(const std::optional<Rect>& rect, ExpandedPage page) const;
    static RecentAppsScrollEdges recentAppsScrollEdges(const ui::ScrollGeometry& geometry);
    void setRecentAppsScrollEdges(const RecentAppsScrollEdges& edges, ExpandedPage page) const;
    ui::View recentAppsEdgeMask(const RecentAppsScrollEdges& edges) const;
    ui::View recentAppsScrollFrameReporter(ExpandedPage page) const;

    // The docks around the open island and the three layers that hold them (ContentView+Docks.cpp).
    struct DockPlacement {
        Point origin;       // unscaled, in the panel
        double height { 0 };  // unscaled
        bool operator==(const DockPlacement&) const = default;
    };
    // The island's unscaled rectangle in a panel `panelWidth` wide (scaled), and how far below its top the
    // side docks start.
    Rect dockIslandRect(double panelWidth) const;
    double dockTopOffset() const;
    DockPlacement pageNavigationDockPlacement(double panelWidth) const;
    DockPlacement actionNavigationDockPlacement(double panelWidth) const;
    DockPlacement settingsNavigationDockPlacement(double panelWidth) const;
    Point filesActivityDockOrigin(double panelWidth) const;
    Point recentAppsDockOrigin(double panelWidth) const;
    Point windowShelfDockOrigin(double panelWidth) const;
    // The screens that carry a display identifier.
    static int connectedDisplayCount();
    // The glass's background opacity where glass is on, else 1.
    double dockBackgroundProgress() const;
    ui::View dockLayers(bool reduceMotion) const;
    ui::View pageNavigationDockOverlay(Size panel) const;
    ui::View actionNavigationDockOverlay(Size panel) const;
    ui::View settingsNavigationDockOverlay(Size panel) const;
    ui::View filesActivityDockOverlay(Size panel) const;
    // What the Files dock holds, given the store and operations it works on and the background progress.
    ui::View filesActivityDockContent(const std::shared_ptr<FilesTrayStore>& store, FileOperationCoordinator& operations,
                                      double backgroundProgress) const;
    void handleFilesEscape() const;
    ui::View recentAppsDockOverlay(Size panel, bool reduceMotion = false) const;
    ui::View recentAppsDockContent(const std::optional<Tile>& actionTile) const;
    ui::View recentAppsDockMenu(const Tile& tile) const;
    void openRecentAppFromDock(const Tile& tile) const;
    bool showRecentAppActions(const Tile& tile) const;
    void showRecentAppWindows(const Tile& tile) const;
    ui::View windowShelfDockOverlay(Size panel, const Tile& selectedTile) const;
    std::vector<Tile> windowShelfDockTiles(const Tile& selectedTile) const;
    void windowShelfDockOpenApps(const Tile& tile) const;
    void windowShelfDockSelect(const Tile& tile) const;

private:
    struct Subscriptions;
    ui::State<std::shared_ptr<std::shared_ptr<Subscriptions>>> subscriptions { std::make_shared<std::shared_ptr<Subscriptions>>() };

    ui::View selectedContent(bool reduceMotion) const;
    ui::View background(ui::ColorScheme inherited) const;
    void presentationStyleChanged(bool expanded) const;
    void subscribe() const;
};

}
