#pragma once
#include <memory>
#include <optional>

#include "Platform/PanelContent.hpp"
#include "UI/View.hpp"

namespace tarnwick {
class MainQueue;
}
namespace tarnwick::platform {
class TextShaper;
class Panel;
}

namespace tarnwick::ui {

namespace detail {
class Element;
class EventRouter;
class RootCore;
class DamageCanvas;
struct BackdropCache;
class Tree;
class ToolTipPresenter;
}

// Hosts a view tree in a panel. The tree is built, laid out and drawn again once on the next main-queue
// turn after any observed object announces a change or any state is set, however many do so in a turn.
class Root final : public platform::PanelContent {
public:
    // Without a main queue the root never updates by itself (static layouts in tests).
    Root(View content, const platform::TextShaper& shaper, MainQueue* main, Environment environment = {});
    ~Root() override;
    Root(const Root&) = delete;
    Root& operator=(const Root&) = delete;

    // Fills the panel: the content is offered `size` and centred in it.
    void layout(Size size) override;
    // Draws the whole content; a panel that keeps what it drew clips the canvas to damage() first.
    void draw(platform::Canvas& canvas) override;
    bool drawOverKept(platform::Canvas& canvas) override;
    Rect damage(const Rect& bounds) override;
    std::optional<platform::Path> outline() override;
    bool hitTest(Point point) const override;
    // Routes pointer, wheel and key events to the views' gestures, hover, focus and key handlers.
    bool handle(const platform::Event& event) override;
    // Hidden, its animations run on without frames: they end, and views leave, when they would have.
    void setShown(bool shown) override;
    void releaseUnused() override;
    // Where an event lies in content coordinates (its window location is bottom left, y up).
    Point contentPoint(const platform::Event& event) const;
    // Cancels running gestures; their gesture states reset.
    void cancelGestures();
    // The cursor the region under the pointer asks for; told when it changes.
    std::optional<Cursor> cursor() const;
    std::function<void(Cursor)> cursorChanged;
    // Set, each update also measures the content at its ideal size and tells a change on the next turn (a
    // presented panel that grows with what it shows).
    std::function<void(Size)> idealSizeChanged;
    // The panel showing this root: menus and child panels are presented from it.
    void setHostPanel(std::weak_ptr<platform::Panel> panel) {
        m_host = std::move(panel);
        m_buildEnv.reset();
        m_inputsChanged = true;
    }
    std::shared_ptr<platform::Panel> hostPanel() const { return m_host.lock(); }
    // The height of the panel events are measured in.
    double panelHeight() const;

    // Offers `proposal` and keeps the content at the size it chooses, at the origin.
    void layoutFitting(const ProposedSize& proposal);
    void setContent(View content);
    void setEnvironment(Environment environment);
    const Environment& environment() const { return m_env; }
    // Builds and lays out now, at the last size.
    void update();

    Size contentSize() const;
    // A text field or editor of this root holds the keyboard focus, so typed keys are its text.
    bool isEditingText() const;
    int updateCount() const { return m_updates; }
    // How many custom views' bodies were evaluated, over every update so far.
    int bodyEvaluations() const;
    // How many custom views' elements were kept from one update to the next, over every update so far.
    int elementsKept() const;
    // How many blurred backdrops were made, for tests of materials.
    int backdropBlurs() const;
    // How many pixels the copies of what lies behind those were, for tests of an animation's frames.
    long backdropPixelsBlurred() const;
    // How many surfaces what lies behind glass was drawn on, for tests: glass of one frame over the same drawing shares one.
    int backdropReplays() const;
    // How many pixels those surfaces were, for tests of what drawing behind glass holds.
    long backdropPixelsReplayed() const;
    // How many blurred backdrops are kept for later frames, for tests of what a pause at rest lets go.
    int backdropsKept() const;
    // How many bytes of pixels those hold, each image's counted once, for tests of what they cost.
    long backdropBytesKept() const;
    // How many times the whole tree was recorded to find what changed, over every update and animation frame.
    int recordings() const { return m_recordings; }
    // How many elements were recorded by drawing them, and how many were recorded from what an earlier recording
    // noted of them (nothing in them changed), over every recording so far.
    int elementsRecorded() const { return m_elementsRecorded; }
    int elementsReplayed() const { return m_elementsReplayed; }
    // How many subtrees recording noted for a later recording to do again, over every recording so far.
    int subtreesNoted() const { return m_subtreesNoted; }
    // How many elements did again only the calls they made themselves, recording the children that changed.
    int elementsCalledAgain() const { return m_elementsCalled; }
    // How many drawing calls recording noted for elements to do again, over every recording so far.
    long callsNoted() const { return m_callsNoted; }
    // How many open layers and drawn items recording went over again to know where each element begins and what
    // lies behind glass, over every recording so far.
    long recordingStepsRetraced() const { return m_stepsRetraced; }
    // How many times recording hashed a canvas state (for an item drawn in it, or where an element begins), over
    // every recording so far.
    long recordingStatesHashed() const { return m_statesHashed; }
    // How many items of the frames recorded were ordered to match them against the last drawn, over every comparison.
    long itemsCompared() const { return m_itemsCompared; }
    // How many elements this thread made and dropped, and how many placements laid their children out, so far.
    static long elementsMade();
    static long elementsDropped();
    static long layoutsDone();
    const detail::Element* rootElement() const;

private:
    struct Frames;
    struct Announcements;
    // Asks for an update on the next turn, which runs whatever changed.
    void scheduleUpdate();
    // Asks for the next turn to look at what observed objects announced: it updates only if a value changed.
    void requestUpdate();
    // Marks the observed objects whose announcements since the last look changed a value; true if any did.
    bool takeAnnouncements();
    // Nothing the tree was built from changed since the last update: another would build the same.
    bool upToDate();
    // The environment the views are built in: this root's, with what presented surfaces need of it.
    const Environment& buildEnvironment();
    // What the tree draws now, recorded once after each change.
    const Frames& recorded();
    void drawTree(platform::Canvas& canvas, detail::DamageCanvas* recording, detail::BackdropCache* backdrops,
                  const detail::Element** drawnAlone = nullptr) const;
    // Whether the next frame may draw alone what only animations inside it moved, over what the canvas kept.
    bool drawsAloneNext();
    // Draws that frame; false, with nothing drawn, where what the canvas kept does not hold.
    bool drawAlone(platform::Canvas& canvas);
    // Whether the next frame, in which only fades' weights move, draws from the recording the canvas last drew
    // with the damage two such frames found, without recording the tree again.
    bool fadesOnlyNext();

    View m_content;
    const platform::TextShaper& m_shaper;
    MainQueue* m_main;
    Environment m_env;
    std::shared_ptr<detail::RootCore> m_core;
    std::unique_ptr<detail::Tree> m_tree;
    std::unique_ptr<detail::EventRouter> m_router;
    std::unique_ptr<detail::ToolTipPresenter> m_toolTip;
    std::weak_ptr<platform::Panel> m_host;
    std::unique_ptr<Frames> m_frames;
    std::shared_ptr<Announcements> m_announcements;  // shared, so an observation can outlive the root safely
    std::optional<Environment> m_buildEnv;  // the environment with the host's services, made once
    ProposedSize m_proposal {};
    bool m_fitting { true };
    bool m_scheduled { false };
    // Something besides observed objects' announcements asked for the scheduled update.
    bool m_updateAsked { false };
    // The next update is a layout at a new size with nothing else changed since the last.
    bool m_onlyResized { false };
    int m_updates { 0 };
    int m_recordings { 0 };
    int m_elementsRecorded { 0 };
    int m_elementsReplayed { 0 };
    int m_subtreesNoted { 0 };
    int m_elementsCalled { 0 };
    long m_callsNoted { 0 };
    long m_stepsRetraced { 0 };
    long m_statesHashed { 0 };
    long m_itemsCompared { 0 };
    // Counts updates: recordings of subtrees made from one update's tree hold in it, or in a later one that kept
    // the subtree where it stood.
    std::uint64_t m_epoch { 0 };
    // What the last update was built and laid out from besides the tree: an update from the same, whose tree
    // draws what the last one did, leaves the recorded frame as it is.
    bool m_inputsChanged { true };
    ProposedSize m_lastProposal {};
    bool m_lastFitting { true };
    std::optional<Size> m_lastIdeal;
};

}
