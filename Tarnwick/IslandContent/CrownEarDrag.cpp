/*
 * Lets a readout chip be dragged within one editor lane or over to the other. Lanes and chips
 * report their bounds as preferences, which the coordinator resolves, divides by the layout factor
 * and stores in the shared CrownEarDragState; hit tests and drop placement therefore work in
 * unscaled points, and the views multiply by the factor again when they draw. A drag has to pick
 * up a chip through begin before a gesture change has any effect. From then on a move inside the
 * source lane reaches the model at once, while a move to the other lane waits for the end of the
 * gesture. The marker, the dimmed chip and the ghost follow from the state's published fields, and
 * reset brings them all back to rest.
 */
#include "Tarnwick/IslandContent/CrownEarDrag.hpp"

#include <algorithm>

#include "Foundation/Task.hpp"
#include "Foundation/TextFormat.hpp"
#include "Tarnwick/IslandContent/CrownReadoutLayout.hpp"
#include "Tarnwick/IslandContent/EarSlotView.hpp"
#include "Tarnwick/Model/IslandViewModel.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/SteadyGlass.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "UI/SelfContained.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// Gesture locations arrive scaled: at a factor of 2 the point (30, 10) becomes (15, 5). The factor
// must not be zero.
Point unscaled(Point p, double f) { return f == 1 ? p : Point { p.x / f, p.y / f }; }

// A hairline of `width` points whole device pixels wide once scaled.
double pixelExact(double width, double f, double displayScale) {
    // At factor 1 the width passes through unrounded.
    if (f == 1) return width;
    // Works in device pixels and returns points that are already scaled, so callers must not
    // multiply by the factor again. A width of 1.4 at factor 1.5 on a display scale of 2 is 4.2
    // pixels, rounded to 4, giving 2 points. The lower bound of one pixel keeps a thin line from
    // rounding away to nothing.
    return std::max(1.0, roundHalfAwayFromZero(width * f * displayScale)) / displayScale;
}

// Takes its arguments by value because the coroutine outlives the call that starts it. The weak
// pointer lets the state go away during the wait.
Task<> resetAfterOneYield(std::weak_ptr<CrownEarDragState> weak, Uuid session, ui::GestureState<bool> active) {
    co_await yield();
    const auto state = weak.lock();
    // The session check spares a drag picked up during the wait, since begin draws a new ID. If
    // the gesture ended normally in the meantime, reset has changed the ID as well and nothing is
    // left to do.
    if (state && !active.get() && state->sessionID == session) state->reset();
}

}

// Returns a reference into the layout passed in, so that layout must outlive the result; do not
// pass a temporary.
const std::vector<EarSlot>& laneOf(const CrownLayout& layout, EarPosition lane) {
    return lane == EarPosition::left ? layout.left : layout.right;
}

std::map<EarSlot, Rect> CrownEarDragGeometry::chipFrames() const {
    std::map<EarSlot, Rect> frames;
    for (const auto& [slot, chip] : chips) frames[slot] = chip.frame;
    return frames;
}

// Fills in the whole pick-up record before it publishes the slot. On false nothing has changed, so
// the caller may try again with the next gesture event.
bool CrownEarDragState::begin(Point point, const std::vector<EarSlot>& left, const std::vector<EarSlot>& right) {
    if (draggingSlot.get()) return false;
    for (const EarPosition lane : { EarPosition::left, EarPosition::right }) {
        const auto bounds = geometry.lanes.find(lane);
        if (bounds == geometry.lanes.end() || !bounds->second.contains(point)) continue;
        for (const EarSlot slot : lane == EarPosition::left ? left : right) {
            const auto chip = geometry.chips.find(slot);
            // A chip last measured in the other lane does not count, even if its old frame lies
            // under the point.
            if (chip == geometry.chips.end() || chip->second.lane != lane) continue;
            const Rect& frame = chip->second.frame;
            // The negated comparisons also turn away a NaN size, which a test for "<= 0" would let
            // through.
            if (!(frame.width() > 0) || !(frame.height() > 0) || !frame.contains(point)) continue;
            // A fresh ID makes a reset still waiting from an earlier gesture pass this drag by.
            sessionID = Uuid::random();
            sourceLane = lane;
            sourceSize = frame.size;
            // Distance from the chip's centre to the pointer: a chip centred at (50, 20) and
            // grabbed at (56, 22) gives (6, 2). The ghost subtracts it, so the chip does not jump
            // to centre itself on the pointer.
            grabOffset = { point.x - frame.midX(), point.y - frame.midY() };
            measuredWidths.clear();
            // Widths are frozen for the length of the drag. Chips measured again while they
            // reorder then cannot shift the drop positions under a still pointer.
            for (const auto& [s, g] : geometry.chips) measuredWidths[s] = g.frame.width();
            lastTarget = std::nullopt;
            target = std::nullopt;
            pointer->location = point;
            // Published last, so whoever reacts to the slot finds the source lane, size and grab
            // offset already in place.
            draggingSlot = slot;
            return true;
        }
    }
    return false;
}

std::vector<CrownDragLane<>> CrownEarDragState::lanes(const std::vector<EarSlot>& left,
                                                      const std::vector<EarSlot>& right) const {
    std::map<EarSlot, double> widths;
    // Current widths go in first and the frozen ones overwrite them; a slot measured only after
    // the pick-up still gets a width.
    for (const auto& [slot, chip] : geometry.chips) widths[slot] = chip.frame.width();
    for (const auto& [slot, width] : measuredWidths) widths[slot] = width;
    std::vector<CrownDragLane<>> out;
    // A lane without measured bounds is left out and so cannot be a drop target. The left lane
    // packs against its trailing edge: with maxX 100, widths 20 and 30, inset 7 and spacing 3, the
    // first chip starts at 100 - 7 - 53 = 40, so the chips span 40 to 60 and 63 to 93.
    if (const auto l = geometry.lanes.find(EarPosition::left); l != geometry.lanes.end())
        out.push_back({ EarPosition::left, l->second, left, widths, true, laneInset, laneSpacing });
    if (const auto r = geometry.lanes.find(EarPosition::right); r != geometry.lanes.end())
        out.push_back({ EarPosition::right, r->second, right, widths, false, laneInset, laneSpacing });
    return out;
}

void CrownEarDragState::setTarget(const std::optional<CrownDragPlacement<>>& placement) {
    if (target.get() != placement) target = placement;
}

void CrownEarDragState::reset() {
    // Outdates any delayed reset that still holds the previous ID.
    sessionID = Uuid::random();
    // The published fields are written only when they hold something, so a reset with no drag
    // running announces nothing. That matters because several paths call it, sometimes one after
    // another for the same drag.
    if (draggingSlot.get()) draggingSlot = std::nullopt;
    if (target.get()) target = std::nullopt;
    if (!(pointer->location.get() == Point {})) pointer->location = Point {};
    sourceLane = std::nullopt;
    sourceSize = {};
    grabOffset = {};
    measuredWidths.clear();
    lastTarget = std::nullopt;
}

CrownEarDragGeometry crownEarDragGeometry(const std::vector<CrownEarGeometryAnchor>& anchors,
                                          const std::function<Rect(const ui::Anchor&)>& resolve, double factor,
                                          const CrownLayout& layout) {
    CrownEarDragGeometry geometry;
    for (const auto& anchor : anchors) {
        Rect r = resolve(anchor.bounds);
        // The resolved rectangle is scaled; origin and size are both divided to reach unscaled
        // points.
        if (factor != 1) r = Rect(r.minX() / factor, r.minY() / factor, r.width() / factor, r.height() / factor);
        const auto& e = anchor.element;
        if (e.kind == CrownEarGeometryElement::Kind::lane) {
            geometry.lanes[e.lane] = r;
        } else if (layout.position(e.slot) == e.lane) {
            // Only the centre comes from the resolved anchor, while the size is the one the chip
            // reported. A resolved centre of (52, 17) with a reported size of 20 by 28 gives a
            // frame from (42, 3) to (62, 31). If several anchors name the same slot, the last one
            // wins.
            const Rect frame(r.midX() - e.size.width / 2, r.midY() - e.size.height / 2, e.size.width, e.size.height);
            geometry.chips[e.slot] = { e.lane, frame };
        }
    }
    return geometry;
}

// The coordinator

ui::View CrownEarDragCoordinator::apply(ui::View inner) const {
    // Works on a copy, so the coordinator it is called on keeps its own content.
    CrownEarDragCoordinator c = *this;
    c.content = std::move(inner);
    return c;
}

void CrownEarDragCoordinator::dragChanged(const ui::GestureValue& value, double f) const {
    if (!isEditing || !dragState) return;
    CrownEarDragState& s = *dragState;
    if (!s.draggingSlot.get()) {
        const CrownLayout& layout = model->crownLayout.get();
        // Picks up by where the drag started, because the pointer may have left the chip by now.
        // If no chip is found there, the slot stays empty and the next change tries again.
        if (!s.begin(unscaled(value.startLocation, f), layout.left, layout.right)) return;
    }
    if (!s.draggingSlot.get()) return;
    const Point location = unscaled(value.location, f);
    s.pointer->location = location;
    const CrownLayout layout = model->crownLayout.get();
    const auto slot = s.draggingSlot.get();
    if (!slot) {
        s.setTarget(std::nullopt);
        s.lastTarget = std::nullopt;
        return;
    }
    // With chips at 40 to 60 and 63 to 93 and the first one dragged, x = 70 lies before the
    // second's middle at 78, so the place is in front of it. At x = 80 no middle lies further
    // right and the place is the lane's end. The dragged chip itself is skipped.
    const auto placement = CrownDragLane<>::placement(location, s.lanes(layout.left, layout.right), *slot,
                                                      CrownEarDragState::laneCapacity);
    s.setTarget(placement);
    // The target is already published here, so the marker shows over the other lane too. Placing
    // the slot there now would make layoutChanged end the drag, as the slot would have left its
    // source lane. Forgetting lastTarget makes a return to the source lane ask the model again,
    // even for the same place.
    if (!placement || !s.sourceLane || *s.sourceLane != placement->lane) {
        // Over the other lane nothing moves until the drop.
        s.lastTarget = std::nullopt;
        return;
    }
    // Many moves yield the same placement; the model is asked once for each run of them.
    if (s.lastTarget == placement) return;
    // Remembered only when the model accepts, so a refused placement is tried again on the next
    // move.
    if (model->placeCrownSlot(*slot, placement->lane, placement->before)) s.lastTarget = placement;
}

void CrownEarDragCoordinator::dragEnded(const ui::GestureValue& value, double f) const {
    if (!dragState) return;
    CrownEarDragState& s = *dragState;
    if (isEditing && s.draggingSlot.get()) {
        const CrownLayout layout = model->crownLayout.get();
        const EarSlot slot = *s.draggingSlot.get();
        // Computed afresh from the final location rather than taken from the target, which stems
        // from the last change event.
        const auto placement = CrownDragLane<>::placement(unscaled(value.location, f), s.lanes(layout.left, layout.right),
                                                          slot, CrownEarDragState::laneCapacity);
        // The editor follows the readout to its lane only if the model took the drop.
        if (placement && model->placeCrownSlot(slot, placement->lane, placement->before))
            presentation->openCrownEditorLane(placement->lane);
    }
    // Runs whether or not anything was dropped, so no ghost or marker stays behind.
    s.reset();
}

void CrownEarDragCoordinator::dragActivityChanged(bool active) const {
    // A gesture becoming active needs nothing here, as dragChanged does the pick-up.
    if (active || !dragState) return;
    // A gesture cancelled without an end: reset after one turn, unless a new drag began meanwhile.
    (void)resetAfterOneYield(dragState, dragState->sessionID, dragIsActive);
}

void CrownEarDragCoordinator::layoutChanged(const CrownLayout& layout) const {
    if (!dragState) return;
    const auto slot = dragState->draggingSlot.get();
    // Reordering inside the source lane, which the drag itself causes, keeps it running; any other
    // position for the slot ends it.
    if (slot && layout.position(*slot) != dragState->sourceLane) dragState->reset();
}

ui::View CrownEarDragCoordinator::body(const ui::Environment& env) const {
    // Without a drag state the content is shown as it is, with no measuring and no gesture.
    if (!dragState) return content;
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The callbacks below run after this body has returned, so they share a copy instead of
    // holding this.
    const auto self = std::make_shared<const CrownEarDragCoordinator>(*this);
    const auto state = dragState;
    const auto model = this->model;
    ui::View measured = content.overlayPreferenceValue<CrownEarGeometryPreferenceKey>(
        [state, model, f](const std::vector<CrownEarGeometryAnchor>& anchors) {
            return ui::GeometryReader([state, model, f, anchors](const ui::GeometryProxy& proxy) {
                auto geometry = crownEarDragGeometry(anchors, [&](const ui::Anchor& a) { return proxy[a]; }, f,
                                                     model->crownLayout.get());
                const auto store = [state, geometry] {
                    // The geometry is a plain field, so storing it announces nothing and cannot
                    // set off another round of building and measuring.
                    if (!(state->geometry == geometry)) state->geometry = geometry;
                };
                return ui::View(ui::Color::clear)
                    .allowsHitTesting(false)
                    .onAppear(store)
                    .onChange(geometry, store);
            });
        });
    measured = measured.contentShape(ui::Rectangle());
    // Outside editing the gesture is not attached at all.
    if (isEditing) {
        const auto drag = ui::DragGesture(6, ui::CoordinateSpace::named(crownEarDragCoordinateSpace))
                              .updating(dragIsActive, [](const ui::GestureValue&, bool& active) { active = true; })
                              .onChanged([self, f](const ui::GestureValue& v) { self->dragChanged(v, f); })
                              .onEnded([self, f](const ui::GestureValue& v) { self->dragEnded(v, f); });
        // Runs beside the tap gesture of the lanes instead of replacing it.
        measured = measured.simultaneousGesture(drag);
    }
    // The space is named outside the gesture, which refers to it by that name. The handlers that
    // follow end a drag when the gesture stops being active, editing is turned off, the slot
    // changes lane or the view disappears.
    return measured.coordinateSpace(crownEarDragCoordinateSpace)
        .onChange(dragIsActive.get(), [self](const bool&, const bool& now) { self->dragActivityChanged(now); })
        .onChange(isEditing, [state](const bool&, const bool& now) {
            if (!now) state->reset();
        })
        .onChange(model->crownLayout.get(), [self](const CrownLayout&, const CrownLayout& now) { self->layoutChanged(now); })
        .onDisappear([state] { state->reset(); });
}

// The views

ui::View CrownEditorReadout::body(const ui::Environment&) const {
    // The readout observes what it reads.
    return ui::selfContained(EarSlotView { .model = model, .slot = slot, .style = EarSlotStyle::compact, .scale = 1, .isPinned = isPinned,
                                           .usesIconFallback = iconOnly });
}

std::optional<double> CrownEditorEarLane::insertionMarkerX() const {
    if (!dragState) return std::nullopt;
    const auto& target = dragState->target.get();
    if (!target || target->lane != lane) return std::nullopt;
    const CrownLayout& layout = model->crownLayout.get();
    // Uses the same lanes and frames as the drop computation, so the marker stands where the drop
    // would go.
    const auto lanes = dragState->lanes(layout.left, layout.right);
    const auto lane = std::find_if(lanes.begin(), lanes.end(), [&](const auto& l) { return l.id == this->lane; });
    // An empty lane shows no marker; its placeholder is drawn stronger instead.
    if (lane == lanes.end() || lane->slots.empty()) return std::nullopt;
    const auto frames = lane->slotFrames();
    if (!frames) return std::nullopt;
    const auto dragging = dragState->draggingSlot.get();
    // This start value remains only when the lane holds nothing but the dragged slot.
    double x = lane->bounds.minX() + lane->horizontalInset;
    bool placed = false;
    if (target->before)
        for (const auto& [slot, frame] : *frames)
            if (slot == *target->before) {
                // The middle of the gap in front of the chip: for one starting at 63 with spacing
                // 3, x is 61.5.
                x = frame.minX() - lane->spacing / 2;
                placed = true;
                break;
            }
    // For a drop at the end, walks back to the last chip that is not the dragged one and stands
    // half a gap behind it: a chip ending at 93 gives 94.5.
    if (!placed)
        for (auto it = frames->rbegin(); it != frames->rend(); ++it)
            if (!dragging || it->first != *dragging) {
                x = it->second.maxX() + lane->spacing / 2;
                break;
            }
    return x - lane->bounds.minX();
}

ui::View CrownEditorEarLane::insertionMarker(const ui::Environment& env) const {
    const auto x = insertionMarkerX();
    if (!x) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The lookup cannot fail here: a marker position exists only if there is a drag state and this
    // lane is in its geometry.
    const double laneHeight = dragState->geometry.lanes.at(lane).height();
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    return ui::Capsule(ui::CornerStyle::continuous)
        .fill(ui::primary.opacity(0.85))
        .frame(ui::size(2 * f, 20 * f))
        .position(*x * f, laneHeight / 2 * f)
        .animation(reduceMotion ? std::nullopt : std::optional(ui::Animation::easeOut(0.12)), dragState->target.get())
        .allowsHitTesting(false)
        .accessibilityHidden(true);
}

ui::View CrownEditorEarLane::emptyLanePlaceholder(const ui::Environment& env) const {
    const auto& iv = env.get<IslandLayoutScaleKey>();
    const double f = iv.factor;
    // With no drag state this binds to an empty temporary, whose life the reference extends to the
    // end of the function.
    const auto& target = dragState ? dragState->target.get() : std::nullopt;
    const bool isTarget = target && target->lane == lane;
    // Already scaled by pixelExact, so the stroke takes it as it is while the lengths around it
    // are multiplied by the factor.
    const double width = pixelExact(isTarget ? 1.4 : 1.0, f, iv.displayScale);
    return ui::RoundedRectangle(7 * f, ui::CornerStyle::continuous)
        .stroke(ui::primary.opacity(isTarget ? 0.65 : 0.30), ui::StrokeStyle { .lineWidth = width, .dash = { 3 * f, 3 * f } })
        .frame(ui::size(28 * f, 28 * f))
        .overlay(ui::Image::system("plus")
                     .font(ui::Font::system(9 * f, ui::Weight::semibold))
                     .foregroundStyle(ui::primary.opacity(isTarget ? 0.85 : 0.40)))
        .accessibilityHidden(true);
}

ui::View CrownEditorEarLane::chip(EarSlot slot, bool iconOnly, const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // The dragged chip keeps its place in the lane, dimmed, while the ghost follows the pointer.
    const bool dragged = dragState && dragState->draggingSlot.get() == slot;
    const EarPosition side = lane;
    ui::View readout = CrownEditorReadout { model, slot, presentation->isPinned.get(), iconOnly };
    // Only the date readout watches the clock, so a tick does not rebuild the other chips. The
    // pointer to the clock shares ownership with the model and thus keeps the whole model alive.
    if (slot == EarSlot::date)
        readout = Observing<IslandClock>(std::shared_ptr<IslandClock>(model, &model->clock),
                                         [readout] { return readout; });
    return readout.padding(ui::Edge::horizontal, 5 * f)
        .frame(ui::height(28 * f))
        .opacity(dragged ? 0.3 : 1)
        .animation(ui::Animation::easeOut(0.12), dragState ? dragState->draggingSlot.get() : std::nullopt)
        // The chip's own bounds, its size kept unscaled.
        .anchorPreference<CrownEarGeometryPreferenceKey>(ui::AnchorSource::bounds, [slot, side, f](const ui::Anchor& a) {
            // Divided here because crownEarDragGeometry uses the reported size as it stands and
            // scales down only the resolved bounds.
            const Size size { a.global.width() / f, a.global.height() / f };
            return std::vector { CrownEarGeometryAnchor { { CrownEarGeometryElement::Kind::chip, slot, side, size }, a } };
        })
        .accessibilityLabel(std::string(title(slot)))
        .accessibilityValue(slot == EarSlot::date ? model->crownDateText() : std::string());
}

ui::Views CrownEditorEarLane::laneRow(bool iconOnly, const ui::Environment& env) const {
    const auto& slots = laneOf(model->crownLayout.get(), lane);
    ui::Views items;
    if (slots.empty()) items.push_back(emptyLanePlaceholder(env));
    // The identity comes from the slot and not from its index, so a chip stays the same element
    // when the order changes.
    for (EarSlot slot : slots) items.push_back(chip(slot, iconOnly, env).id(std::string(toRaw(slot))));
    return items;
}

ui::View CrownEditorEarLane::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto& slots = laneOf(model->crownLayout.get(), lane);
    const auto variant = [&](bool iconOnly) {
        // The spacing of 3 and the padding of 7 have to match laneSpacing and laneInset in
        // CrownEarDragState. Drop places and the marker are computed from those constants, so
        // changing one side alone would shift them away from the chips on screen.
        return ui::HStack(3 * f, laneRow(iconOnly, env)).padding(ui::Edge::horizontal, 7 * f);
    };
    // Local copies for the tap and anchor callbacks, which then need not capture this.
    const EarPosition lane = this->lane;
    const auto presentation = this->presentation;
    const bool selected = presentation->crownEditorLane.get() == lane;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    // The left lane aligns its row to the trailing edge and the right one to the leading edge, the
    // same packing that lanes() assumes.
    ui::View view = ui::View(CrownReadoutLayout { model->crownReadoutMode.get(), variant(false), variant(true) })
                        .frame(ui::size(width * f, 34 * f),
                               lane == EarPosition::left ? ui::Alignment::trailing : ui::Alignment::leading)
                        .contentShape(ui::Rectangle())
                        .onTapGesture([presentation, lane] { presentation->openCrownEditorLane(lane); })
                        // On a layer of its own: a preference set on the lane would replace its chips' ones.
                        .background(ui::View(ui::Color::clear)
                                        .allowsHitTesting(false)
                                        .anchorPreference<CrownEarGeometryPreferenceKey>(ui::AnchorSource::bounds, [lane](const ui::Anchor& a) {
                                            // For a lane only the side and the bounds are read, so
                                            // slot and size stay at their empty values.
                                            return std::vector { CrownEarGeometryAnchor { { CrownEarGeometryElement::Kind::lane, EarSlot::none, lane, {} }, a } };
                                        }))
                        .overlay(insertionMarker(env), ui::Alignment::topLeading)
                        .animation(reduceMotion ? std::nullopt : std::optional(ui::Animation::spring(0.26, 0.88, 0)), slots)
                        .accessibilityElement(ui::AccessibilityChildBehavior::contain)
                        .accessibilityLabel(std::string(lane == EarPosition::left ? "Left Lane" : "Right Lane") + ", "
                                            + std::to_string(slots.size()) + " of 3 modules");
    if (selected) view = view.accessibilityAddTraits(ui::AccessibilityTraits::isSelected());
    view = view.observe(*model).observe(*presentation);
    // Made only from what the lane observes: an update it has no part in (a move of the drag's ghost) keeps its
    // chips' elements whole rather than building their readouts again.
    return ui::selfContained(dragState ? view.observe(*dragState) : view);
}

ui::View CrownEarDragGhost::body(const ui::Environment&) const {
    if (!dragState) return ui::View();
    const auto slot = dragState->draggingSlot.get();
    // Hands over the pointer object without reading its location, so a pointer move does not
    // evaluate this body.
    ui::View ghost = slot ? ui::View(CrownEarDragGhostContent { model, dragState, dragState->pointer, *slot, isPinned })
                          : ui::View(ui::Color::clear).frame(ui::size(0, 0));
    // Made here, not in the content's body, so each pointer move hands the plate the same transaction.
    return ghost
        .transaction([](ui::Transaction& t) {
            // Without this, an animation running elsewhere could make the ghost trail behind the
            // pointer.
            t.animation = std::nullopt;
            t.disablesAnimations = true;
        })
        .allowsHitTesting(false)
        .observe(*dragState);
}

ui::View CrownEarDragGhostPlate::body(const ui::Environment& env) const {
    const auto& iv = env.get<IslandLayoutScaleKey>();
    const double f = iv.factor;
    // The size is the frame of the chip at pick-up, so the plate matches the chip it came from,
    // with the same inner padding. Size and corner radii are scaled here, except for the glass,
    // which is given an unscaled radius.
    return ui::selfContained(
        ui::View(CrownReadoutLayout { mode, CrownEditorReadout { model, slot, isPinned, false }, CrownEditorReadout { model, slot, isPinned, true } })
            .padding(ui::Edge::horizontal, 5 * f)
            .frame(ui::size(size.width * f, size.height * f))
            .background(ui::View(SteadyGlass { .cornerRadius = 7, .strength = 1 }).allowsHitTesting(false))
            .overlay(ui::RoundedRectangle(7 * f, ui::CornerStyle::continuous)
                         .strokeBorder(ui::primary.opacity(0.12), pixelExact(0.8, f, iv.displayScale)))
            .shadow(ui::Color::black.opacity(0.25), 7 * f, 0, 3 * f));
}

ui::View CrownEarDragGhostContent::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    // Read here and not in the plate, so a move changes only opacity and position around an
    // unchanged plate.
    const Point at = pointer->location.get();
    // A Size used as an offset: width is the horizontal part and height the vertical one.
    const Size grab = dragState->grabOffset;
    // The ghost fades while a drop would land nowhere. Its centre is the pointer less the grab
    // offset, then scaled: pointer (60, 24) with offset (6, 2) at factor 2 gives (108, 44).
    return ui::View(CrownEarDragGhostPlate { model, slot, isPinned, model->crownReadoutMode.get(), dragState->sourceSize })
        .opacity(dragState->target.get() ? 1 : 0.65)
        .position((at.x - grab.width) * f, (at.y - grab.height) * f)
        .allowsHitTesting(false)
        .accessibilityHidden(true)
        .observe(*pointer)
        .observe(*dragState)
        .observe(*model);
}

}
