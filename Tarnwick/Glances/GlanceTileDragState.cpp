/*
 * Holds the state of one tile drag and turns the carousel page when the pointer rests in an edge
 * band. begin opens a session and reset closes it. In between, updateGlanceEdgeDwell starts a
 * sleeping page-turn task when the pointer enters a band and cancels it when the pointer leaves.
 * The task checks the conditions again on waking, and sessionID and pageTurnID tell it whether the
 * state it finds is still its own.
 */
#include "Tarnwick/Glances/GlanceTileDragState.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace tarnwick {

namespace {
constexpr double edgeDwellSeconds = 0.4;

// Keyed by module, so page and position drop out: a reordered layout compares equal, while a timer
// going from span 2 to 1 does not. A module listed twice keeps its first span, since emplace does
// not overwrite.
std::map<GlanceModule, int> clampedSpans(const std::vector<GlanceLayout::Page>& pages) {
    std::map<GlanceModule, int> spans;
    for (const auto& e : GlanceLayout::allEntries(pages)) spans.emplace(e.module, clampedSpan(e.module, e.span));
    return spans;
}

// k and width date from when the turn was scheduled, the rest is read afresh. A carousel that has
// since left page k refuses the turn.
bool turnStillHolds(const GlanceTileDragState& state, const GlanceCarouselEdge& edge, const Uuid& session, int k,
                    int direction, double width) {
    if (!edge.isShownPage() || edge.isStacked() || state.sessionID != session || !state.draggingModule.get()
        || edge.carouselPage() != k)
        return false;
    const auto pages = edge.pages();
    const Rect area = glanceCarouselEdgeArea(pages, width);
    if (glanceEdgeDirection(area, k, int(pages.size()), state.location.get()) != direction) return false;
    const auto& dwell = state.edgeDwell;
    // Compared as a due time: uptime minus the start can fall a rounding short of the dwell at the very moment
    // the sleep that waited for it ends.
    return dwell.candidate == direction && dwell.enteredAt && Clock::uptime() >= *dwell.enteredAt + edgeDwellSeconds;
}

// Takes a weak pointer so that the wait does not keep the state alive; it is locked after the
// sleep.
Task<> glanceEdgePageTurn(std::weak_ptr<GlanceTileDragState> weak, Uuid session, int k, Uuid turnID, int direction,
                          double width, GlanceCarouselEdge edge) {
    const bool slept = co_await sleep(edgeDwellSeconds);
    const auto state = weak.lock();
    if (!state) co_return;
    bool turned = false;
    if (slept && !currentTaskIsCancelled() && turnStillHolds(*state, edge, session, k, direction, width)) {
        // Cleared before turnPage, which updates the drag target for the new page; clearing
        // afterwards would wipe that target.
        state->edgeDwell = { std::nullopt, std::nullopt, direction };
        state->pendingPageDirection = std::nullopt;
        state->lastTarget.reset();
        state->pendingTarget = std::nullopt;
        edge.turnPage(direction);
        turned = true;
    }
    // If this turn was cancelled and another scheduled, pageTurnID holds the other's id, and this
    // task must leave that task's handle and direction alone.
    if (state->sessionID == session && state->pageTurnID == turnID) {
        state->edgeTurnTask.reset();
        state->pageTurnID.reset();
        state->pendingPageDirection = std::nullopt;
        // With the dwell emptied, the next pointer update in the band sees a new candidate and can
        // schedule again.
        if (!turned) state->edgeDwell = {};
    }
}
}

GlanceTileDragState::~GlanceTileDragState() {
    // Nothing may wait on the clock for a ledger that is gone.
    if (edgeTurnTask) edgeTurnTask->cancel();
}

bool GlanceTileDragState::begin(const std::vector<GlanceLayout::Page>& pages, const std::vector<GlanceModuleDragRow>& rows,
                                Point at) {
    if (draggingModule.get() || !std::isfinite(at.x) || !std::isfinite(at.y)) return false;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const GlanceModuleDragRow& r) { return r.bounds.contains(at); });
    if (row == rows.end()) return false;
    const auto item = std::find_if(row->items.begin(), row->items.end(),
                                   [&](const GlanceModuleDragItem& i) { return i.frame.contains(at); });
    if (item == row->items.end()) return false;
    const auto entries = GlanceLayout::allEntries(pages);
    const auto entry = std::find_if(entries.begin(), entries.end(), [&](const GlanceEntry& e) { return e.module == item->id; });
    if (entry == entries.end()) return false;

    // The checks above come before the first write, so a refused begin leaves the state as it was.
    cancelEdgeTurn();
    sessionID = Uuid::random();
    sourceEntry = *entry;
    sourceSize = item->frame.size;
    // A tile centred at (100, 50) and grabbed at (110, 45) gives (10, -5).
    grabOffset = { at.x - item->frame.midX(), at.y - item->frame.midY() };
    location = at;
    lastTarget.reset();
    pendingTarget = std::nullopt;
    draggingModule = item->id;
    return true;
}

void GlanceTileDragState::reset() {
    cancelEdgeTurn();
    draggingModule = std::nullopt;
    location = Point {};
    sourceSize = {};
    sourceEntry.reset();
    sessionID = Uuid::random();
    grabOffset = {};
    lastTarget.reset();
    pendingTarget = std::nullopt;
}

// A cancelled coroutine may still run to its end; with pageTurnID emptied its closing check fails,
// so it cannot clear a turn scheduled later.
void GlanceTileDragState::cancelEdgeTurn() {
    if (edgeTurnTask) edgeTurnTask->cancel();
    edgeTurnTask.reset();
    pageTurnID.reset();
    pendingPageDirection = std::nullopt;
    edgeDwell = {};
}

void GlanceTileDragState::layoutDidChange(const std::vector<GlanceLayout::Page>& from,
                                          const std::vector<GlanceLayout::Page>& to) {
    if (clampedSpans(from) != clampedSpans(to)) reset();
}

void updateGlanceEdgeDwell(const std::shared_ptr<GlanceTileDragState>& state, Point p, double width,
                           const GlanceCarouselEdge& edge) {
    if (!edge.isShownPage() || edge.isStacked() || !state->draggingModule.get()) {
        state->cancelEdgeTurn();
        return;
    }
    const auto pages = edge.pages();
    const int k = edge.carouselPage();
    const auto direction = glanceEdgeDirection(glanceCarouselEdgeArea(pages, width), k, int(pages.size()), p);

    const auto previous = state->edgeDwell.candidate;
    state->edgeDwell.update(direction, Clock::uptime());
    const auto current = state->edgeDwell.candidate;
    // Moves within the same band stop here; otherwise each one would cancel the wait and start it
    // over.
    if (current == previous) return;

    if (state->edgeTurnTask) state->edgeTurnTask->cancel();
    state->edgeTurnTask.reset();
    state->pageTurnID.reset();
    state->pendingPageDirection = current;
    if (!current) return;

    const Uuid turnID = Uuid::random();
    state->pageTurnID = turnID;
    state->edgeTurnTask = glanceEdgePageTurn(state, state->sessionID, k, turnID, *current, width, edge);
}

}
