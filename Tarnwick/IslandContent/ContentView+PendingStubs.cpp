// Stand-ins for the readouts, pop-ups and cards until their own sources join this tree: each draws a plain
// label of what it shows.
#include "Tarnwick/IslandContent/ContentView.hpp"

#include "Foundation/TextFormat.hpp"
#include "Tarnwick/Model/IslandEvent.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Shell/IslandClock.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// Draws each card, pop-up and readout as one line of text that fills the space it is offered.
// Cards and pop-ups pass the header inset already multiplied by the scale, while readouts pass 0,
// so the inset must not be scaled again here.
ui::View plain(const std::string& text, double inset) {
    return ui::Text(text)
        .font(ui::Font::system(12, ui::Weight::medium))
        .lineLimit(1)
        .padding(ui::Edge::top, inset)
        .frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity));
}

}

// Whatever is neither a message nor a notification is taken to be a call. std::get throws if the
// variant holds something else, so a new kind needs its own branch before the last line.
ui::View ContentView::communicationCard(const CommunicationActivity& activity) const {
    const double inset = presentation->headerTopInset() * presentation->effectiveScale();
    if (const auto* message = std::get_if<MessageCommunicationState>(&activity)) return plain("Message " + message->messageGUID, inset);
    if (const auto* notification = std::get_if<AppNotificationState>(&activity)) return plain(notification->title, inset);
    return plain("Call " + std::get<CallCommunicationState>(activity).callID, inset);
}

ui::View ContentView::eventPopup(const IslandEvent& event) const {
    return plain(event.title, presentation->headerTopInset() * presentation->effectiveScale());
}

ui::View ContentView::timerDonePopup() const { return plain("Timer done", presentation->headerTopInset() * presentation->effectiveScale()); }

void ContentView::dismissFinishedTimer() const {
    // Does nothing unless the timer is ringing, so a repeated call is harmless.
    if (model->timerRinging.get()) model->stopTimerRinging();
}

ui::View ContentView::timerPopup(const TimerActivityState& timer, double) const {
    // The total goes unused, and the remaining time is worked out once from the clock, when the
    // view is built.
    return plain(timerRemainingText(timer, Clock::date()), presentation->headerTopInset() * presentation->effectiveScale());
}

ui::View ContentView::nowPlayingReadout(const NowPlayingState& state) const { return plain(state.title, 0); }

ui::View ContentView::externalCompactContent() const { return plain(model->clockText(), 0); }

ui::View ContentView::compactActivityContent() const { return plain(model->timerReadoutText(), 0); }

ui::View ContentView::compactSlotContent() const { return plain(model->clockText(), 0); }

}
