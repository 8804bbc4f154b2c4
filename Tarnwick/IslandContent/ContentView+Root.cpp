// The root of the island: the environment, the one content the state selects, the shell around it, the
// tap, the animations and the change reactions.
#include "Tarnwick/IslandContent/ContentView.hpp"

#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/IslandSurfaceBlend.hpp"
#include "Tarnwick/SystemServicesViews/AccessoryConnectCardView.hpp"
#include "Tarnwick/SystemServices/DisplaySettings.hpp"
#include "Tarnwick/WindowShelf/WindowShelfService.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// Inserted at `scale` and transparent, removed by fading.
ui::AnyTransition scaledIn(double scale) {
    return ui::AnyTransition::asymmetric(ui::AnyTransition::scale(scale).combined(ui::AnyTransition::opacity()), ui::AnyTransition::opacity());
}

}

// The subscriptions of one root view, for as long as it is shown.
struct ContentView::Subscriptions {
    // Both are filled by subscribe when the root appears and let go together when it disappears.
    Cancellable inventoryChanges;
    Cancellable practiceTopic;
};

// Fast at the start and slow at the end, over 0.34 seconds. The shell, the scale change and the
// pin changes share it, so changes that happen together stay in step.
ui::Animation ContentView::animationC() { return ui::Animation::timingCurve(0.33, 1.0, 0.68, 1.0, 0.34); }

// At scale 1 no font is set and the inherited one stays. Otherwise the 13 point default is scaled:
// 1.5 gives 19.5 points.
std::optional<ui::Font> ContentView::defaultFont(double scale) {
    if (scale == 1) return std::nullopt;
    return ui::Font::system(13 * scale);
}

// A scheme forced by the settings wins over the system's. Callers always get a definite scheme.
ui::ColorScheme ContentView::inheritedColorScheme() const {
    if (const auto scheme = effectiveColorScheme()) return *scheme;
    return model->isSystemDarkMode.get() ? ui::ColorScheme::dark : ui::ColorScheme::light;
}

// Puts the island's scale and the display's scale in the environment, where nested views can read
// them. Observing both the model and the presentation makes a change in either build the body
// again.
ui::View ContentView::body(const ui::Environment& env) const {
    const double f = presentation->effectiveScale();
    ui::View content = islandContent(env).environment<IslandLayoutScaleKey>({ f, env.get<ui::DisplayScaleKey>() });
    if (const auto font = defaultFont(f)) content = content.font(*font);
    // With reduced motion there is no animation, so a new scale applies at once.
    const std::optional<ui::Animation> scaling = env.get<ui::ReduceMotionKey>() ? std::nullopt : std::optional(animationC());
    return content.animation(scaling, f).observe(*model).observe(*presentation);
}

// Builds the one view for the case that rootContent picks. The optionals below are dereferenced
// without a test, so rootContent may return a case only while the state behind it is set. Keep the
// two in step when adding a case.
ui::View ContentView::selectedContent(bool reduceMotion) const {
    const IslandPresentation& p = *presentation;
    switch (rootContent()) {
    case RootContent::communicationCard:
        // The key is the card's identity: another message or call gets a new view and plays the
        // transition, while an update under the same key changes the card in place.
        return communicationCard(*model->communicationActivity.get()).id(*communicationKey()).transition(scaledIn(0.96));
    case RootContent::openIsland:
        return expandedContent(reduceMotion).transition(scaledIn(0.985));
    case RootContent::accessoryCard: {
        // The card's dismiss closure holds the model weakly and does nothing once the model is
        // gone.
        std::weak_ptr<IslandViewModel> weak = model;
        const auto dismiss = [weak] {
            if (auto m = weak.lock()) m->dismissAccessoryCard();
        };
        return ui::View(AccessoryConnectCardView { *model->accessoryCard.get(), p.headerTopInset(), dismiss, false })
            .id(*accessoryCardKey())
            .transition(scaledIn(0.94));
    }
    case RootContent::eventPopup: return eventPopup(*model->activeEvent.get()).transition(scaledIn(0.92));
    case RootContent::timerDone: {
        // A copy of the view, because the tap comes after this call has returned and a captured
        // pointer to it could dangle.
        const ContentView self = *this;
        return ui::VStack({ timerDonePopup() }).onTapGesture([self] { self.dismissFinishedTimer(); }).transition(ui::AnyTransition::opacity());
    }
    case RootContent::timer: {
        // Copied, so the popup works from one fixed state. The total passed on is at least 1
        // second, which keeps a timer of length 0 from giving a zero total to divide by.
        const TimerActivityState timer = *model->primaryTimerActivity();
        return timerPopup(timer, std::max(timer.totalDuration, 1.0)).transition(ui::AnyTransition::opacity());
    }
    case RootContent::nowPlaying: return nowPlayingReadout(*model->nowPlaying.get()).transition(ui::AnyTransition::opacity());
    case RootContent::compact: break;
    }
    // The missing notch is tested first, so a display without one shows its own compact content
    // even while activities run. With a notch, activities take precedence over the slots.
    const ui::View compact = !p.geometry->hasPhysicalNotch ? externalCompactContent()
                           : !model->activities->empty()   ? compactActivityContent()
                                                           : compactSlotContent();
    return compact.transition(ui::AnyTransition::opacity());
}

// Wraps the selected content in the shell. The size from the presentation is unscaled and is
// multiplied by the scale here.
ui::View ContentView::islandContent(const ui::Environment& env) const {
    const IslandPresentation& p = *presentation;
    const double f = p.effectiveScale();
    const Size size = p.islandSize();
    const ui::ColorScheme inherited = inheritedColorScheme();
    const IslandSurfaceSettings settings = effectiveSurfaceSettings();
    const ui::Shape shell = shellShape().shape();
    const Shadow outer = shadow(inherited);
    const ContentView self = *this;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    const auto c = std::optional(animationC());
    // An empty animation makes the change immediate. Only the communication and notification
    // height changes use this one; the others keep their animation under reduced motion.
    const auto unlessReduced = reduceMotion ? std::nullopt : c;

    // The order of the modifiers counts. The content is clipped before the surface goes behind it.
    // The tap is attached after the content shape but before the padding and the filling frame, so
    // only the shell answers it, not the empty area around. The dock layers are laid over the
    // filling frame and are placed from the top left of the whole area, not of the island. Each
    // animation watches one value; the event is watched by its id, so an edit to the same event
    // does not start one.
    ui::View island = ui::ZStack({ selectedContent(env.get<ui::ReduceMotionKey>()) })
                          .frame(ui::size(size.width * f, size.height * f), p.isExpanded() ? ui::Alignment::top : ui::Alignment::center)
                          .clipShape(shell)
                          // Kept as one layer over the surface: an opacity change of the surface composes it again.
                          .compositingGroup()
                          .background(background(inherited))
                          .contentShape(shell)
                          .onTapGesture([self] { self.handleIslandTap(); })
                          .shadow(ui::Color::black.opacity(outer.onIsland ? outer.opacity : 0), outer.radius, 0, outer.y)
                          .padding(ui::Edge::top, p.isIslandVisible() ? 4 : 0)
                          .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), ui::Alignment::top)
                          .overlay(dockLayers(reduceMotion), ui::Alignment::topLeading)
                          .animation(c, p.geometry.get())
                          .animation(c, model->tileGridLayout)
                          .animation(c, p.presentationStyle.get())
                          .animation(c, accessoryCardKey())
                          .animation(c, model->activeEvent.get() ? std::optional(model->activeEvent.get()->id) : std::nullopt)
                          .animation(c, communicationKey())
                          .animation(unlessReduced, p.isShowingCommunication())
                          .animation(c, showsCallVideoPane())
                          .animation(unlessReduced, p.hoveredNotificationContentHeight())
                          .animation(c, model->hasNowPlayingTrack());
    // Applied outside the overlay, so the dock layers get the same surface settings and color
    // scheme as the island.
    island = islandSurfaceSettings(std::move(island), settings).colorScheme(inherited);
    // The reactions sit outside the content switch, so the subscriptions last as long as the root
    // is shown and do not restart when the selected content changes.
    island = island
                 .onChange(p.presentationStyle.get(),
                           [self](const IslandPresentation::PresentationStyle&, const IslandPresentation::PresentationStyle& now) {
                               self.presentationStyleChanged(now == IslandPresentation::PresentationStyle::expanded);
                           })
                 // A new message, notification or call takes the glow of the one before away.
                 .onChange(communicationKey(), [self] { self.pulseGlow(); })
                 .onAppear([self] { self.subscribe(); })
                 .onDisappear([self] { self.subscriptions.get()->reset(); });
    return islandSiriContextScope(std::move(island), isSiriContextEnabled());
}

// Concerns a message on show only; calls and other communications return early. Expanding the
// island stops the countdown that would dismiss the message while it is being read, and any other
// style starts it again.
void ContentView::presentationStyleChanged(bool expanded) const {
    const auto& activity = model->communicationActivity.get();
    if (!presentation->isShowingCommunication() || !activity || !std::holds_alternative<MessageCommunicationState>(*activity)) return;
    if (expanded) model->cancelCommunicationDismiss();
    else model->scheduleCommunicationDismiss();
}

void ContentView::subscribe() const {
    auto& held = *subscriptions.get();
    // Assigning a fresh object releases an earlier set, so appearing twice does not leave two
    // sinks at work.
    held = std::make_shared<Subscriptions>();
    // The sinks hold the shelf weakly, so a subscription does not keep it alive, and a late event
    // finds it gone and is ignored.
    std::weak_ptr<WindowShelfService> shelf = windowShelf.get();
    held->inventoryChanges = WindowShelfService::inventoryChanges().sink([shelf](const WindowShelfInventoryChange& change) {
        // Read at each event and not when subscribing, so a changed expansion mode counts from the
        // next event on. In modes other than mirror this view leaves the change alone.
        if (DisplaySettings::shared().expansionMode.get() != DisplaySettings::ExpansionMode::mirror) return;
        if (auto s = shelf.lock()) s->handleInventoryChange(change);
    });
    using Topic = std::optional<IslandLearningTopic>;
    // Reduces the practice session to its topic and drops repeats, so updates within the same
    // topic do not load the sample windows again.
    held->practiceTopic = model->practice.publisher()
                              .map([](const std::optional<IslandViewModel::PracticeSession>& s) { return s ? Topic(s->topic) : Topic(); })
                              .removeDuplicates()
                              .sink([shelf](const Topic& topic) {
                                  auto s = shelf.lock();
                                  if (!s) return;
                                  // The navigation and apps topics show sample windows. Any other
                                  // topic, and the end of practice, where the topic is empty,
                                  // clears them.
                                  if (topic == IslandLearningTopic::navigation || topic == IslandLearningTopic::apps)
                                      s->showSampleWindows(practiceSampleWindows(), practiceSampleWindowImages(), {});
                                  else
                                      s->clearSampleWindows();
                              });
}

// A tap opens a closed island and does nothing on an open one. While the gate is not ready, a tap
// opens it even with hover expansion turned on.
void ContentView::handleIslandTap() const {
    IslandPresentation& p = *presentation;
    if (p.isExpanded()) return;
    // With hover expansion on and the gate ready, the hover opens the island.
    if (model->compactIslandExpandsOnHover.get() && p.windowSelectionExpansionGate == WindowSelectionExpansionGate::ready) return;
    p.activateFromInteraction();
}

}
