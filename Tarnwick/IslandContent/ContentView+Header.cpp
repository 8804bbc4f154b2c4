// The expanded header: its context, the row of sides around the notch zone, the ear lanes and dock toggles of
// its rest state, the communication preview, and the flag that the header is in use.
#include <algorithm>
#include <cctype>

#include "Platform/Events.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Communication/NotificationHeaderPreview.hpp"
#include "Tarnwick/IslandContent/ContentView.hpp"
#include "Tarnwick/IslandContent/CrownEarDrag.hpp"
#include "Tarnwick/IslandContent/CrownReadoutLayout.hpp"
#include "Tarnwick/IslandContent/EarLaneChrome.hpp"
#include "Tarnwick/Learning/IslandLessonViews.hpp"
#include "Tarnwick/Island/IslandHeaderViews.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

using Kind = ContentView::ExpandedHeaderContext::Kind;

namespace {

// Largest width of a side in units before effectiveScale, so views that use it directly multiply
// it by the scale first.
constexpr double laneCap = 200;

// Shared by both sides of the row. The left communication preview is the exception: it carries its
// own plain fade.
ui::AnyTransition sideTransition() { return ui::AnyTransition::scale(0.96).combined(ui::AnyTransition::opacity()); }

// Reports false when no services are installed or they have no event source, so a hover then
// counts as a hover with no button held.
bool mouseButtonIsDown() {
    if (!platform::Services::isInstalled()) return false;
    const auto& events = platform::Services::current().events;
    return events && events->pressedMouseButtons() != 0;
}

}

// The order of the checks is the priority: the first open pane wins, and several flags may be set
// at once. An empty result means the row shows either the editing lanes or its rest state.
std::optional<ContentView::ExpandedHeaderContext> ContentView::expandedHeaderContext() const {
    const IslandPresentation& p = *presentation;
    using C = ExpandedHeaderContext;
    if (p.isFilesOpen.get()) return C { Kind::files };
    if (p.isPasswordsOpen.get()) return C { Kind::passwords };
    if (p.settingsSection.get()) {
        // Both conditions are needed before the step is read. If either fails, the branch still
        // ends in the settings context, so none of the later panes is considered while a settings
        // section is set.
        if (p.isShowingSetupStep() && p.setupStep.get()) return C { .kind = Kind::setup, .setupStep = p.setupStep.get() };
        return C { Kind::settings };
    }
    if (p.isPageEditorOpen.get()) return C { Kind::pageEditor };
    if (p.isNotificationCenterOpen.get()) return C { Kind::notifications };
    // The readout editor shows the rest-state header with its editing lanes, whatever else is set.
    if (p.crownEditorLane.get()) return std::nullopt;
    // Panes from here on give way to an open editor lane, while files, passwords, settings, the
    // page editor and notifications are tested before it and win over it.
    if (const auto& slot = p.activeCrownSlot.get()) return C { .kind = Kind::crownPanel, .slot = *slot };
    if (p.activeWindowShelfTile.get()) return C { Kind::windowShelf };
    if (const auto& tile = p.activeQuickActionTile.get()) return C { .kind = Kind::quickActions, .tile = *tile };
    if (p.isEditingGlanceLayout.get()) return C { Kind::widgets };
    if (p.isArrangingSections.get()) return C { Kind::arrange };
    if (p.isEditingHomeActions.get()) return C { Kind::actions };
    if (p.isEditingPages.get()) return C { Kind::pages };
    return std::nullopt;
}

namespace {

// Width of one side before effectiveScale: what remains of the expanded width after row padding,
// gaps and notch, split in two. With an expanded width of 700, a notch of 200 and an expandedScale
// of 1, the normal row gives (700 - 44 - 28 - 200) / 2 = 214, which the cap lowers to 200. The
// window shelf gives (700 - 104 - 28 - 200) / 2 = 184.
double laneWidth(const IslandPresentation& p, const std::optional<ContentView::ExpandedHeaderContext>& context, bool capped) {
    const NotchGeometry& g = p.geometry.get();
    const bool shelf = context && context->kind == Kind::windowShelf;
    // Both values are twice what headerRowPadding returns, 52 for the shelf and 22 otherwise.
    // Change the two places together or the sides no longer fit the row.
    const double reserved = shelf ? 104 : 44;
    // The 28 covers the two gaps of 14 that expandedHeaderRow puts around the notch zone. Dividing
    // the notch by expandedScale brings it to the unscaled units of the other terms.
    double width = (g.expandedSize.width - reserved - 28 - g.notchRect.width() / g.expandedScale) * 0.5;
    // Files and the window shelf may use the full half, even when the caller asks for the cap.
    if (capped && !p.isFilesOpen.get() && !shelf) width = std::min(width, laneCap);
    // A narrow island can make the difference negative, and a frame must not receive a negative
    // width.
    return std::max(width, 0.0);
}

}

double ContentView::headerLaneWidth() const { return laneWidth(*presentation, expandedHeaderContext(), true); }

// The preview skips the cap, so on a wide island it can grow past the 200 that limits the other
// sides.
double ContentView::headerPreviewLaneWidth() const { return laneWidth(*presentation, expandedHeaderContext(), false); }

// The chip stands in for a running timer that has no place in the crown layout. Once the layout
// holds the timer slot, the chip stays away so the timer is not shown twice.
bool ContentView::showsHeaderTimerChip() const {
    const auto& layout = model->crownLayout.get();
    return model->hasTimerActivity() && !layout.position(EarSlot::timer);
}

// A communication preview outranks even an open context, which is why previewSide has to supply
// the navigation button itself. The timer chip comes late because dockSide makes its own choice
// between chip and ear lane.
ContentView::HeaderSide ContentView::headerLeftSide() const {
    const IslandPresentation& p = *presentation;
    if (p.headerPreviewCommunication()) return HeaderSide::preview;
    if (expandedHeaderContext()) return HeaderSide::context;
    if (p.crownEditorLane.get()) return HeaderSide::editorLane;
    if (p.isExpanded() && p.canShowPrimaryDocks()) return HeaderSide::dockSide;
    if (showsHeaderTimerChip()) return HeaderSide::timerChip;
    return HeaderSide::earLane;
}

// Preview and timer chip belong to the left, so this never returns them. An incoming communication
// therefore leaves the right side as it was.
ContentView::HeaderSide ContentView::headerRightSide() const {
    const IslandPresentation& p = *presentation;
    if (expandedHeaderContext()) return HeaderSide::context;
    if (p.crownEditorLane.get()) return HeaderSide::editorLane;
    if (p.isExpanded() && p.canShowPrimaryDocks()) return HeaderSide::dockSide;
    return HeaderSide::earLane;
}

// Unscaled padding at each end of the row; laneWidth subtracts it twice through its reserved
// value.
double ContentView::headerRowPadding() const {
    const auto context = expandedHeaderContext();
    return context && context->kind == Kind::windowShelf ? 52 : 22;
}

// With a context open, the zone must stay at least as wide as the notch so the side items keep
// clear of it. At rest the minimum is 0. The result is unscaled.
double ContentView::headerNotchZoneMinimumWidth() const {
    const NotchGeometry& g = presentation->geometry.get();
    return expandedHeaderContext() ? g.notchRect.width() / g.expandedScale : 0;
}

// Serves as the animation key of the header. The fade runs when a preview appears, leaves or is
// replaced by one with another ID, while new content under the same ID does not trigger it.
std::optional<std::string> ContentView::headerPreviewIdentity() const {
    const auto activity = presentation->headerPreviewCommunication();
    if (!activity) return std::nullopt;
    return communicationActivityID(*activity);
}

// Wraps the row in its observers and overlays. Handlers that call back into the view capture a
// shared copy, since they run after this function has returned.
ui::View ContentView::expandedHeader(bool reduceMotion) const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const NotchGeometry& g = p.geometry.get();
    const Size notch { g.notchRect.width() / g.expandedScale, g.notchRect.height() / g.expandedScale };
    const auto self = sharedCopy();
    const auto& drag = crownEarDragState.get();
    const auto& session = p.filesSession;

    // An invisible view that exists to observe the files session: starting or ending a filter edit
    // changes whether the header counts as in use. The session is dereferenced even when files are
    // closed, so it must not be null.
    ui::View filesObserver = ui::View(ui::Color::clear)
                                 .allowsHitTesting(false)
                                 .onChange(session->isFilterEditing.get(), [self](const bool&, const bool&) { self->syncHeaderInteraction(); })
                                 .observe(*session);
    // The outline needs both a running lesson and step 3. Otherwise a zero-sized view fills the
    // overlay and takes up no room.
    ui::View outline = p.currentNavigationLessonStep() == 3 && p.navigationLesson.get()
        ? ui::View(IslandNotchLearningOutline { notch })
        : ui::View(ui::Color::clear).frame(ui::size(0, 0));
    ui::View ghost = p.crownEditorLane.get() ? ui::View(CrownEarDragGhost { model, drag, p.isPinned.get() })
                                             : ui::View(ui::Color::clear).frame(ui::size(0, 0)).allowsHitTesting(false);
    // The notch zone appears twice on purpose. The one in the row can shrink at rest, where its
    // minimum is 0, while this background copy has the fixed width of the notch.
    ui::View header = expandedHeaderRow()
                          .padding(ui::Edge::horizontal, headerRowPadding() * f)
                          .frame(ui::maxHeight((notch.height + 12) * f))
                          .background(headerNotchZone().frame(ui::width(notch.width * f)))
                          .background(filesObserver)
                          .overlay(outline, ui::Alignment::top)
                          .coordinateSpace(crownEarDragCoordinateSpace);
    header = CrownEarDragCoordinator { model, presentation, drag, p.crownEditorLane->has_value(), false }.apply(header);
    // With reduced motion the preview changes without an animation.
    const std::optional<ui::Animation> previewAnimation = reduceMotion ? std::nullopt : std::optional(ui::Animation::easeOut(0.2));
    // The lane, the dragged slot and the files filter each feed syncHeaderInteraction, and
    // onAppear sets the starting state. When there is no drag state, the watched slot is simply
    // empty.
    return header
        .onChange(p.crownEditorLane.get(),
                  [self](const std::optional<EarPosition>&, const std::optional<EarPosition>& now) { self->headerCrownEditorLaneChanged(now.has_value()); })
        .onChange(drag ? drag->draggingSlot.get() : std::nullopt,
                  [self](const std::optional<EarSlot>&, const std::optional<EarSlot>&) { self->syncHeaderInteraction(); })
        .onChange(p.isExpanded(), [self](const bool&, const bool& now) { self->headerPresentationStyleChanged(now); })
        .onAppear([self] { self->syncHeaderInteraction(); })
        .onDisappear([self] { self->headerDisappeared(); })
        .overlay(ghost)
        .animation(previewAnimation, headerPreviewIdentity());
}

// Builds the row from the two side choices. The optionals dereferenced in the cases rely on
// headerLeftSide and headerRightSide testing the same conditions, so a new case or changed order
// there must keep that match.
ui::View ContentView::expandedHeaderRow() const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const auto context = expandedHeaderContext();
    const double width = headerLaneWidth();
    const auto& drag = crownEarDragState.get();

    ui::View left;
    switch (headerLeftSide()) {
    case HeaderSide::preview: left = previewSide(*p.headerPreviewCommunication()).transition(ui::AnyTransition::opacity()); break;
    case HeaderSide::context: left = IslandHeaderLane { width, ui::Alignment::leading, 4, headerLeadingItem(*context) }; break;
    case HeaderSide::editorLane: left = CrownEditorEarLane { model, presentation, drag, EarPosition::left, width }; break;
    case HeaderSide::dockSide: left = dockSide(EarPosition::left); break;
    case HeaderSide::timerChip:
        left = headerTimerButton().frame(ui::maxWidth(laneCap * f).minHeight(34 * f), ui::Alignment::leading);
        break;
    case HeaderSide::earLane: left = earLane(EarPosition::left); break;
    }
    // A second transition here would replace the plain fade that the preview was just given.
    if (headerLeftSide() != HeaderSide::preview) left = left.transition(sideTransition());

    ui::View right;
    switch (headerRightSide()) {
    case HeaderSide::context: right = IslandHeaderLane { width, ui::Alignment::trailing, 4, headerTrailingItem(*context) }; break;
    case HeaderSide::editorLane: right = CrownEditorEarLane { model, presentation, drag, EarPosition::right, width }; break;
    case HeaderSide::dockSide: right = dockSide(EarPosition::right); break;
    // Catches earLane, the one remaining value that headerRightSide returns.
    default: right = earLane(EarPosition::right); break;
    }
    // The gap of 14 occurs twice and is the 28 in laneWidth.
    return ui::HStack(14 * f, { left, headerNotchZone(), right.transition(sideTransition()) });
}

std::string ContentView::headerNotchZoneHelp() const {
    const IslandPresentation& p = *presentation;
    if (p.isPageEditorOpen.get()) return "Close page editor";
    return p.isOnPlainPage() ? "Open tarnwick settings" : "Back to Home";
}

// The middle of the row acts as a button: a tap opens settings or closes the top pane, and a long
// press opens the readout editor.
ui::View ContentView::headerNotchZone() const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    // The gestures hold the presentation weakly, so they do not keep it alive, and a tap that
    // arrives after it is gone does nothing.
    std::weak_ptr<IslandPresentation> weak = presentation;
    const auto tap = [weak] {
        if (auto q = weak.lock()) q->openSettingsOrCloseTopPane();
    };
    // The fill is too faint to see; the content shape makes the whole rectangle respond, not just
    // drawn parts.
    return ui::View(ui::Color::black.opacity(0.001))
        .frame(ui::minWidth(headerNotchZoneMinimumWidth() * f).maxWidth(ui::infinity).maxHeight(ui::infinity))
        .contentShape(ui::Rectangle())
        .onTapGesture(1, tap)
        .onLongPressGesture(0.5, 10, [weak] {
            // Setting either lane is enough to switch both sides of the row to their editing
            // lanes, as the side choices test only whether one is set.
            if (auto q = weak.lock()) q->openCrownEditorLane(EarPosition::left);
        })
        .accessibilityElement()
        .accessibilityLabel(p.isOnPlainPage() ? "Open Settings" : "Back to island")
        .accessibilityAddTraits(ui::AccessibilityTraits::isButton())
        .accessibilityAction(tap)
        .help(headerNotchZoneHelp());
}

// Builds the readouts of one ear in two forms, full and icon, and hands both to CrownReadoutLayout
// with the current mode.
ui::View ContentView::earLane(EarPosition side) const {
    const double f = presentation->effectiveScale();
    const auto& layout = model->crownLayout.get();
    const auto& lane = side == EarPosition::left ? layout.left : layout.right;
    const bool arranges = side == EarPosition::right && showsArrangeSectionsButton();
    // An ear without slots still offers a button to add widgets, and on the right possibly the one
    // to arrange sections.
    if (lane.empty()) {
        ui::Views buttons { addHeaderWidgetsButton(side) };
        if (arranges) buttons.push_back(arrangeSectionsButton());
        return ui::HStack(5 * f, std::move(buttons)).frame(ui::minHeight(34 * f)).observe(*model);
    }
    // Aliasing constructor: the pointer refers to the clock inside the model but shares ownership
    // of the model, so the clock cannot outlive its owner.
    const auto clock = std::shared_ptr<IslandClock>(model, &model->clock);
    const auto self = sharedCopy();
    // Wrapping just the date in an observer keeps a clock tick from rebuilding the whole lane.
    const auto button = [&](EarSlot slot, bool icon) -> ui::View {
        // The date follows the clock; the other readouts follow their own models.
        if (slot == EarSlot::date) return Observing<IslandClock>(clock, [self, icon] { return self->earSlotButton(EarSlot::date, icon); });
        return earSlotButton(slot, icon);
    };
    ui::Views readouts;
    ui::Views icons;
    // Dividers go between readouts and not before the first, so three slots yield five views in
    // the full form and three in the icon form.
    for (std::size_t i = 0; i < lane.size(); ++i) {
        if (i > 0) readouts.push_back(EarLaneDivider {});
        readouts.push_back(button(lane[i], false));
        icons.push_back(button(lane[i], true));
    }
    // Added to both forms, so the button remains whichever one is shown.
    if (arranges) {
        readouts.push_back(arrangeSectionsButton().padding(ui::Edge::leading, 6 * f));
        icons.push_back(arrangeSectionsButton());
    }
    // Readouts gather at the notch: the left ear aligns to its trailing edge, the right ear to its
    // leading edge.
    const ui::Alignment toward = side == EarPosition::left ? ui::Alignment::trailing : ui::Alignment::leading;
    return CrownReadoutLayout { model->crownReadoutMode.get(),
                                ui::HStack(2 * f, std::move(readouts))
                                    .padding(ui::Edge::horizontal, 7 * f)
                                    .frame(ui::maxWidth(laneCap * f).minHeight(34 * f), toward),
                                ui::HStack(2 * f, std::move(icons)).padding(ui::Edge::horizontal, 2 * f).frame(ui::minHeight(34 * f)) }
        .observe(*model);
}

double ContentView::dockSideLaneOpacity() const { return presentation->lessonDimsHeaderLanes() ? 0.25 : 1; }

// Puts the dock toggle at the outer end and the lane between it and the notch.
ui::View ContentView::dockSide(EarPosition side) const {
    const double f = presentation->effectiveScale();
    const double width = headerLaneWidth();
    const bool left = side == EarPosition::left;
    // On the left, the timer chip takes the place of the entire ear lane, not of one slot in it.
    ui::View lane = left && showsHeaderTimerChip() ? headerTimerButton() : earLane(side);
    // Leaves 28 for the toggle and 12 for the stack's gap: a side of 164 gives a lane of 124. The
    // clamp covers sides narrower than 40.
    lane = lane.frame(ui::width(std::max(width - 28 - 12, 0.0) * f), left ? ui::Alignment::trailing : ui::Alignment::leading)
               .opacity(dockSideLaneOpacity())
               .animation(std::optional(ui::Animation::easeOut(0.2)), presentation->lessonDimsHeaderLanes());
    ui::Views members = left ? ui::Views { primaryDockToggle(side), lane } : ui::Views { lane, primaryDockToggle(side) };
    return ui::HStack(12 * f, std::move(members)).frame(ui::width(width * f), left ? ui::Alignment::leading : ui::Alignment::trailing);
}

// While the lesson dims the header, step 0 leaves both toggles bright, step 1 dims actions, step 3
// dims both, and the remaining steps dim pages.
double ContentView::primaryDockToggleOpacity(PrimaryDock dock) const {
    const IslandPresentation& p = *presentation;
    if (!p.lessonDimsHeaderLanes()) return 1;
    const bool actions = dock == PrimaryDock::actions;
    switch (p.currentNavigationLessonStep()) {
    case 0: return 1;
    case 1: return actions ? 0.3 : 1;
    case 3: return 0.3;
    default: return actions ? 1 : 0.3;
    }
}

// Step 1 points at pages and step 2 at actions. In steps 4 and 5 the ring around actions lasts
// until that dock is open.
bool ContentView::primaryDockToggleHighlighted(PrimaryDock dock) const {
    const IslandPresentation& p = *presentation;
    if (!p.navigationLesson.get()) return false;
    const int step = p.currentNavigationLessonStep();
    if (dock == PrimaryDock::pages) return step == 1;
    return step == 2 || ((step == 4 || step == 5) && p.activePrimaryDock.get() != dock);
}

// The pages toggle wears the symbol of the current page, with a grid when the model does not know
// the page.
std::string ContentView::primaryDockToggleSymbol(PrimaryDock dock) const {
    if (dock == PrimaryDock::actions) return "switch.2";
    const auto page = model->page(presentation->expandedPage->rawValue);
    return page ? page->symbol : "square.grid.2x2";
}

// The model's page name comes first. The fixed names serve IDs the model cannot resolve, and an ID
// outside 0 to 2 reads as widgets.
std::string ContentView::primaryDockToggleAccessibilityLabel(PrimaryDock dock) const {
    if (dock == PrimaryDock::actions) return "Actions";
    const std::int64_t id = presentation->expandedPage->rawValue;
    if (const auto page = model->page(id)) return "Tabs, " + page->name;
    switch (id) {
    case 0: return "Tabs, Actions";
    case 1: return "Tabs, Recent";
    case 2: return "Tabs, Home";
    default: return "Tabs, Widgets";
    }
}

// Hovering can open a dock, subject to the gate's answer. Leaving is always passed on to the gate,
// whatever the mouse buttons do.
void ContentView::primaryDockToggleHovered(PrimaryDock dock, bool inside) const {
    IslandPresentation& p = *presentation;
    auto& gate = p.primaryDockHoverRevealGate;
    if (!inside) {
        gate.leave(dock);
        return;
    }
    // The gate is asked first, so it learns of the entry even while a button is held. The held
    // button then just blocks the reveal, so dragging across a toggle does not open its dock.
    if (gate.enter(dock) && !mouseButtonIsDown()) p.showPrimaryDock(dock);
}

// Called from layout with global coordinates; an unchanged frame is not written again.
void ContentView::primaryDockToggleFrameChanged(PrimaryDock dock, const Rect& frame) const {
    auto& frames = presentation->primaryDockToggleFrames;
    const auto it = frames.find(dock);
    if (it == frames.end() || it->second != frame) frames[dock] = frame;
}

// Undoes both records of a toggle that has gone, so neither a pending hover nor an old frame
// remains under its key.
void ContentView::primaryDockToggleDisappeared(PrimaryDock dock) const {
    presentation->primaryDockHoverRevealGate.leave(dock);
    presentation->primaryDockToggleFrames.erase(dock);
}

// The side fixes the dock: pages on the left, actions on the right.
ui::View ContentView::primaryDockToggle(EarPosition side) const {
    const IslandPresentation& p = *presentation;
    const PrimaryDock dock = side == EarPosition::left ? PrimaryDock::pages : PrimaryDock::actions;
    const bool open = p.activePrimaryDock.get() == dock;
    std::string name = dock == PrimaryDock::pages ? "Pages" : "Actions";
    // Turns "Pages" into "pages" for the tooltip "Show pages". Taking unsigned char matters
    // because tolower is undefined for negative values other than EOF.
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    std::weak_ptr<IslandPresentation> weak = presentation;
    const auto self = sharedCopy();
    // The lesson ring lies over the button with hit testing off, so clicks still reach the toggle
    // beneath.
    return ui::Button(EarLaneGlyph { primaryDockToggleSymbol(dock), 1 }.foregroundStyle(ui::primary.opacity(0.85)),
                      [weak, dock] {
                          if (auto q = weak.lock()) q->togglePrimaryDock(dock);
                      })
        .environment<ui::ButtonStyleKey>(EarLaneButtonStyle(open))
        .overlay(IslandLessonHighlightRing { primaryDockToggleHighlighted(dock) }.allowsHitTesting(false))
        .opacity(primaryDockToggleOpacity(dock))
        .accessibilityLabel(primaryDockToggleAccessibilityLabel(dock))
        .accessibilityValue(open ? "Expanded" : "Collapsed")
        .help("Show " + name)
        .onHover([self, dock](bool inside) { self->primaryDockToggleHovered(dock, inside); })
        .background(ui::GeometryReader([self, dock](const ui::GeometryProxy& proxy) {
            // The reader sits in the background to measure the button without affecting its size,
            // and returns a clear view because only the measurement is wanted.
            self->primaryDockToggleFrameChanged(dock, proxy.frame(ui::CoordinateSpace::global()));
            return ui::View(ui::Color::clear);
        }))
        .onDisappear([self, dock] { self->primaryDockToggleDisappeared(dock); });
}

// Replaces whatever the left side would show, so it has to bring along the control that side would
// lose: the navigation button in a context, or the pages toggle at rest.
ui::View ContentView::previewSide(const CommunicationActivity& activity) const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    std::weak_ptr<IslandPresentation> weak = presentation;
    const ui::View preview = NotificationHeaderPreview { .iconCache = &AppIconCache::shared(),
                                                        .activity = activity,
                                                        .onOpen = [weak] { if (auto q = weak.lock()) q->expandCommunicationFromHeader(); },
                                                        .onHovering = [weak](bool hovering) { if (auto q = weak.lock()) q->setHeaderPointerHovering(hovering); } };
    const double width = headerPreviewLaneWidth();
    // The navigation button keeps its natural size; the preview takes the remaining width and is
    // clipped to it.
    if (const auto context = expandedHeaderContext())
        return IslandHeaderLane { width, ui::Alignment::leading, 4,
                                  ui::HStack(5 * f, { headerPreviewNavigationButton(*context).fixedSize(),
                                                      preview.frame(ui::maxWidth(ui::infinity)).clipped() }) };
    // The same test by which headerLeftSide chooses the dock side, so the toggle stays put when a
    // preview arrives.
    const bool toggle = p.isExpanded() && p.canShowPrimaryDocks();
    ui::Views members;
    if (toggle) members.push_back(primaryDockToggle(EarPosition::left));
    // The 40 is the toggle's 28 plus the gap of 12, as in dockSide. A side of 214 leaves 174 for
    // the preview, or the full 214 without a toggle.
    members.push_back(preview.frame(ui::width(std::max(width - (toggle ? 40 : 0), 0.0) * f)));
    return ui::HStack(12 * f, std::move(members)).frame(ui::width(width * f).minHeight(34 * f), ui::Alignment::leading);
}

// Recomputes from current state whether the header is in use: an editor lane is open, a slot is
// being dragged, or the files filter is being edited. Calling it repeatedly is harmless, as it
// acts on changes alone.
void ContentView::syncHeaderInteraction() const {
    IslandPresentation& p = *presentation;
    const auto& drag = crownEarDragState.get();
    bool active = p.crownEditorLane->has_value() || (drag && drag->draggingSlot->has_value());
    // The filter counts only while files are open, so an editing flag left set after closing does
    // not keep the header in use.
    if (!active) active = p.isFilesOpen.get() && p.filesSession->isFilterEditing.get();
    if (active == p.headerInteractionIsActive) return;
    // Stored before the policy update, so code reached from that call already sees the new value.
    p.headerInteractionIsActive = active;
    p.updateHeaderCommunicationPolicy(model->communicationActivity.get(), true);
}

// Closing the editor clears the drag before the sync, because a slot still marked as dragged would
// keep the header in use. Opening needs the sync alone.
void ContentView::headerCrownEditorLaneChanged(bool open) const {
    if (!open) {
        if (const auto& drag = crownEarDragState.get()) drag->reset();
        if (crownEditorEntrySlot.get()) crownEditorEntrySlot.set(std::nullopt);
    }
    syncHeaderInteraction();
}

// Collapsing drops the drag and the entry slot; expanding changes nothing. The in-use flag is not
// touched here.
void ContentView::headerPresentationStyleChanged(bool expanded) const {
    if (expanded) return;
    if (const auto& drag = crownEarDragState.get()) drag->reset();
    if (crownEditorEntrySlot.get()) crownEditorEntrySlot.set(std::nullopt);
}

// Clears the in-use flag directly instead of calling syncHeaderInteraction, which would leave it
// set if the editor lane or the files filter were still active although the header is gone.
void ContentView::headerDisappeared() const {
    if (const auto& drag = crownEarDragState.get()) drag->reset();
    IslandPresentation& p = *presentation;
    // The header goes with the collapse, before its own reaction to the style could run.
    headerPresentationStyleChanged(p.isExpanded());
    // If the header was not in use, nothing changes for the communication policy and the update is
    // skipped.
    if (!p.headerInteractionIsActive) return;
    p.headerInteractionIsActive = false;
    p.updateHeaderCommunicationPolicy(model->communicationActivity.get(), true);
}

}
