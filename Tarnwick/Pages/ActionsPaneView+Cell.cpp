// The actions pane's grid, its tile cells, the add slot and the floating copy of a dragged tile.
#include <algorithm>
#include <cmath>

#include "Tarnwick/Apps/AppIconCache.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Intents/IslandSiriContext.hpp"
#include "Tarnwick/Intents/IslandTileEntity.hpp"
#include "Tarnwick/Pages/ActionCard.hpp"
#include "Tarnwick/Pages/ActionsPaneView.hpp"
#include "Tarnwick/Pages/HomeActionEditorPane.hpp"
#include "Tarnwick/Pages/TileDragKit.hpp"
#include "Tarnwick/PagesCore/TileIconView.hpp"
#include "Tarnwick/PagesCore/TilePickerServices.hpp"
#include "Tarnwick/Presentation/IslandPresentation.hpp"
#include "Tarnwick/Island/Observing.hpp"
#include "Tarnwick/SystemServicesViews/WeatherAtmosphereView.hpp"
#include "Tarnwick/SystemServices/WeatherGlanceService.hpp"

namespace tarnwick {

namespace {
// The icon takes 21/26 of the cell side, so a side of 52 gives an icon of 42. tileFace and
// dragGhost both use this share, which keeps the floating copy the same size as the icon it stands
// for outside the combined layout.
constexpr double iconShare = 0.8076923076923077;
// Takes the unscaled side and scales the radius itself: a side of 52 gives a radius of 13 before
// scaling. Passing a side that is already scaled would apply the factor twice.
ui::RoundedRectangle tileShape(double side, double f) { return ui::RoundedRectangle(scaled(0.25 * side, f), ui::CornerStyle::continuous); }
}

// Draws the ring around a tile for one status and returns an empty view for idle. The shape gets
// no frame here, so it fills whatever the caller offers, while `side` sets only the corner radius
// and must match that frame.
ui::View actionTileStatusChannel(const TileStatus& status, double side, const IslandLayoutScale& scale, ui::ColorScheme scheme) {
    const double f = scale.factor;
    const platform::Color t = ui::hierarchicalColor(0, scheme).multipliedAlpha(0.68);
    const double line = islandHairline(1.6, scale);
    const auto shape = tileShape(side, f);
    switch (status.kind) {
    case TileStatus::Kind::idle: return ui::View();
    case TileStatus::Kind::active:
        return shape.strokeBorder(ui::Color(t.multipliedAlpha(0.85)), line).shadow(ui::Color(t.multipliedAlpha(0.5)), scaled(2, f));
    // A full, faint outline lies under an arc for the finished part. Pausing dims the arc from 0.9
    // to 0.56 and lifts the track slightly from 0.18 to 0.2, so the two stay distinct but closer
    // in weight.
    case TileStatus::Kind::progress: {
        const bool paused = status.isPaused;
        const ui::StrokeStyle stroke { .lineWidth = line, .cap = ui::LineCap::round, .join = ui::LineJoin::miter, .miterLimit = 10 };
        // The arc never drops below 0.02 of the outline, so progress at 0 still shows a mark.
        // strokeBorder draws inside the edge while stroke straddles it; the 0.8 padding, half the
        // nominal 1.6 line, moves the arc in over the track.
        return ui::ZStack({ shape.strokeBorder(ui::Color(t.multipliedAlpha(paused ? 0.2 : 0.18)), line),
                            shape.trim(0, std::max(status.fraction, 0.02))
                                .stroke(ui::Color(t.multipliedAlpha(paused ? 0.56 : 0.9)), stroke)
                                .padding(scaled(0.8, f)) });
    }
    }
    // Reached only for a kind that no case above handles; it then draws nothing, like idle.
    return ui::View();
}

// The current style has a shadow under every icon. In other styles only an app with a flat icon in
// the cache, or a shortcut with an icon in the store, gets one; every remaining action kind goes
// without.
bool ActionsPaneView::castsIconShadow(const Tile& tile) const {
    if (model->actionIconStyle.get() == ActionIconStyle::current) return true;
    if (tile.action.kind == TileAction::Kind::openApp) return AppIconCache::shared().flatIcon(tile.action.payload).has_value();
    if (tile.action.kind == TileAction::Kind::runShortcut) return ShortcutIconStore::shared().icon(tile.action.payload).has_value();
    return false;
}

ui::View ActionsPaneView::tileIcon(const Tile& tile, double side, bool isHovered, bool hoverAnimationEnabled, ui::ColorScheme scheme) const {
    const bool combined = combinedLayout.has_value();
    // The symbol is a fixed 39 in the combined layout and otherwise follows the side, so 52 gives
    // 28.5. Both values go in unscaled. The two icon stores are passed by address, so the view
    // refers to the shared instances and does not own them.
    return TileIconView { .tile = tile,
                          .isPinned = presentation->isPinned.get(),
                          .isMuted = model->isMuted.get(),
                          .symbolSize = combined ? 39 : 0.5480769230769231 * side,
                          .symbolTint = ui::hierarchicalColor(0, scheme).multipliedAlpha(0.68),
                          .notificationBadgeCount = model->unreadNotificationCount(),
                          .isLowPowerMode = model->isLowPowerModeEnabled.get(),
                          .actionIconStyle = model->actionIconStyle.get(),
                          .isHovered = isHovered,
                          .hoverAnimationEnabled = hoverAnimationEnabled,
                          .usesBalancedActionMetrics = combined,
                          .shortcuts = &ShortcutIconStore::shared(),
                          .icons = &AppIconCache::shared() };
}

ui::View ActionsPaneView::tileFace(const Tile& tile, double side, const ui::Environment& env) const {
    const IslandLayoutScale scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const ui::ColorScheme scheme = env.get<ui::ColorSchemeKey>();
    ui::View channel;
    const bool timer = tile.action.kind == TileAction::Kind::startTimer;
    // The first test guards against an empty status callback, which would throw when called. An
    // idle timer takes the plain branch, so it does not redraw with the clock until this face is
    // built again and finds it running or waiting.
    if (timer && status && !status(tile).isIdle()) {
        // Only a timer that runs or waits follows the clock; every other tile draws its status once.
        const auto self = std::make_shared<const ActionsPaneView>(*this);
        // This pointer aims at the clock inside the model but shares ownership of the whole model,
        // so the clock cannot be destroyed while the observer holds it.
        const std::shared_ptr<IslandClock> clock(model, &model->clock);
        // The status is asked for again inside the closure, so each clock change yields a fresh
        // ring. Everything it needs is captured by value because it runs after this method has
        // returned.
        channel = Observing<IslandClock>(clock, [self, tile, side, scale, scheme] {
            return actionTileStatusChannel(self->adjustedStatus(tile), side, scale, scheme);
        });
    } else {
        channel = actionTileStatusChannel(adjustedStatus(tile), side, scale, scheme);
    }
    const bool combined = combinedLayout.has_value();
    // In the combined layout the icon box is 50 whatever the side; otherwise it is the icon share
    // of the side.
    const double iconSide = combined ? scaled(50, f) : scaled(iconShare * side, f);
    ui::View icon = tileIcon(tile, side, hoveredTileID.get() == tile.id, !isEditingHere(), scheme).frame(ui::size(iconSide, iconSide));
    icon = tileIconShadow(std::move(icon), castsIconShadow(tile), scheme, f);
    // The ring comes first, so the icon lies above it.
    return ui::ZStack({ channel, icon });
}

ui::View ActionsPaneView::removeBadge(const Tile& tile, double side, const IslandLayoutScale& scale) const {
    const double f = scale.factor;
    // The badge grows with the tile within limits: a side of 52 gives 17, 60 gives about 19.6, and
    // 70 would give 22.9 but is held at 20. The limits apply before scaling, so the badge still
    // follows the island's factor.
    const double b = std::clamp(side * 0.3269230769230769, 17.0, 20.0);
    // The button's action runs later, so it holds its own heap copy of the view rather than
    // `this`, which may be gone by then.
    const auto self = std::make_shared<const ActionsPaneView>(*this);
    const ui::View mark = ui::ZStack({
        ui::Circle().fill(ui::primary.opacity(0.18)),
        ui::Circle().strokeBorder(ui::primary.opacity(0.1), islandHairline(0.6, scale)),
        ui::Image::system("xmark").font(ui::Font::system(scaled(0.4411764705882353 * b, f), ui::Weight::bold)).foregroundStyle(ui::primary.opacity(0.8)),
    });
    // The negative shift pushes the badge up and to the left, past the top leading corner where
    // tileCell anchors it. A badge of 17 moves out by 5, scaled.
    const double shift = scaled(-0.29411764705882354 * b, f);
    return ui::View(ui::Button(mark.frame(ui::size(scaled(b, f), scaled(b, f))), [self, tile] { self->removeTileAnimated(tile); }))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .offset(shift, shift)
        .help("Remove \u201C" + tile.label + "\u201D")
        .transition(ui::AnyTransition::scale(0.00001).combined(ui::AnyTransition::opacity()));
}

// Builds one cell from the inside out: face, hover and press effects, badge, jiggle, then drag,
// long press and editor popover. The order of modifiers matters, since each one acts only on what
// was added before it.
ui::View ActionsPaneView::tileCell(const Tile& tile, double side, const ui::Environment& env) const {
    const IslandLayoutScale scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const bool editing = isEditingHere();
    const bool hovered = hoveredTileID.get() == tile.id;
    const auto self = std::make_shared<const ActionsPaneView>(*this);
    const std::shared_ptr<TileDragState> drag = dragState.get();
    ui::View cell = tileFace(tile, side, env).frame(ui::size(scaled(side, f), scaled(side, f))).accessibilityIdentifier("tile-face-" + tile.id.uuidString());
    // A press wins over hover, so a pressed tile shrinks to 0.86 even under the pointer, and hover
    // growth is off while editing. The badge is added after scaleEffect and so is not scaled with
    // the face, but before opacity, so it vanishes with the dragged tile. Opacity 0 keeps the cell
    // in its row while the ghost stands in for it.
    cell = islandSiriEntity(std::move(cell), IslandTileEntity(tile.id, tile.label).id, isHostPageShowing() && !editing)
               .contentShape(tileShape(side, f))
               .scaleEffect(pressedTileID.get() == tile.id ? 0.86 : hovered && !editing ? 1.12 : 1.0)
               .brightness(hovered && !editing ? 0.06 : 0)
               .animation(ui::Animation::spring(0.28, 0.7), hoveredTileID.get())
               .animation(ui::Animation::spring(0.18, 0.6), pressedTileID.get())
               .onHover([self, tile](bool inside) { self->handleHover(inside, tile); })
               .onTapGesture([self, tile] { self->handleTap(tile); })
               .overlay(editing ? removeBadge(tile, side, scale) : ui::View(), ui::Alignment::topLeading)
               .opacity(drag->draggingTileID.get() == tile.id ? 0 : 1)
               .animation(ui::Animation::easeOut(0.15), drag->draggingTileID.get());
    // The tile whose editor is open stands still while the others jiggle. The hash of the id gives
    // each tile a value that does not depend on its position, so reordering does not change it.
    // The drag needs 6 points of movement, which leaves small slips to the tap, and it reports in
    // the space that body names. The long press runs alongside it and tolerates 10 points.
    cell = tileJiggle(std::move(cell), editing && presentation->editingHomeActionTileID.get() != tile.id, std::int64_t(std::hash<Uuid> {}(tile.id)), 0,
                      1.7)
               .background(drag->frameReader(tile.id, scale))
               .gesture(ui::DragGesture(6, ui::CoordinateSpace::named(TileDragState::coordinateSpaceName))
                            .onChanged([self, drag, tile, scale](const ui::GestureValue& v) {
                                // The drag state follows the pointer and calls back into the pane:
                                // once through dragBegan's closure for the start, and through
                                // reorder with two tile ids and a flag for which side to insert
                                // on.
                                drag->dragChanged(v, tile.id, scale, [self] { self->dragBegan(); },
                                                  [self](const Uuid& a, const Uuid& b, bool before) { self->reorder(a, b, before); });
                            })
                            .onEnded([drag](const ui::GestureValue&) { drag->dragEnded(); }))
               .simultaneousGesture(ui::LongPressGesture(0.45, 10).onEnded([self, tile] { self->handleLongPress(tile); }))
               .popover(editorPresented(tile), ui::ArrowEdge::top, ui::View(HomeActionEditorPane { editedTile(tile) }))
               .help(editing ? "Click to edit \u201C" + tile.label + "\u201D" : tile.label)
               .onSecondaryClick([self, tile](Point) { self->handleSecondaryClick(tile); });
    return cell;
}

ui::View ActionsPaneView::addSlot(double side, const IslandLayoutScale& scale) const {
    const double f = scale.factor;
    // At factor 1 the line is exactly 1. Otherwise it is rounded to whole device pixels, with at
    // least one: a factor of 1.3 on a 2x display gives 2.6, rounded to 3 pixels, or 1.5 points.
    const double line = f == 1 ? 1 : std::max(1.0, std::round(f * scale.displayScale)) / scale.displayScale;
    const auto shape = tileShape(side, f);
    // Butt caps end each dash at its length, so dashes and gaps both measure 3 scaled; round caps
    // would eat into the gaps.
    const ui::StrokeStyle dashed { .lineWidth = line, .cap = ui::LineCap::butt, .join = ui::LineJoin::miter, .miterLimit = 10,
                                   .dash = { scaled(3, f), scaled(3, f) } };
    // The content shape makes the whole rounded square clickable, not just the dashes and the plus
    // sign.
    const ui::View label = ui::ZStack({ shape.strokeBorder(ui::primary.opacity(0.35), dashed),
                                        ui::Image::system("plus")
                                            .font(ui::Font::system(scaled(0.25 * side, f), ui::Weight::semibold))
                                            .foregroundStyle(ui::primary.opacity(0.55)) })
                               .frame(ui::size(scaled(side, f), scaled(side, f)))
                               .contentShape(shape);
    const auto self = std::make_shared<const ActionsPaneView>(*this);
    return ui::View(ui::Button(label, [self] { self->addTileAndEdit(); }))
        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
        .help("Add an action")
        .transition(ui::AnyTransition::scale(0.00001).combined(ui::AnyTransition::opacity()));
}

ui::View ActionsPaneView::tileGrid(const ui::Environment& env) const {
    const IslandLayoutScale scale = env.get<IslandLayoutScaleKey>();
    const double f = scale.factor;
    const auto items = faceItems();
    // The count includes every face item, the add slot among them, so the side and row count allow
    // for that slot too.
    const GridMetrics metrics = gridMetrics(int(items.size()));
    const bool combined = combinedLayout.has_value();
    const double gap = scaled(combined ? 8 : 10, f);
    ui::Views rowViews;
    int rowIndex = 0;
    for (const auto& row : rows(items, metrics.rowCount)) {
        // A tile keeps its cell, and its drag, while it moves within the row.
        ui::Views cells { ui::ForEach(row, [](const ActionFaceItem& item) { return item.id.hash(); }, [&](const ActionFaceItem& item) {
            // An item without a tile stands for the add slot.
            ui::View cell = item.tile ? tileCell(*item.tile, metrics.side, env) : addSlot(metrics.side, scale);
            if (combined) cell = cell.frame(ui::width(scaled(combinedLayout->columnWidth, f)));
            return cell.frame(ui::maxWidth(ui::infinity));
        }) };
        // A short row gets clear cells up to the column count, so its tiles do not spread into the
        // empty columns. With four columns and three items, one cell named "filler3" is added. A
        // full row adds none.
        if (combined)
            for (int i = int(row.size()); i < combinedLayout->controlColumns; ++i)
                cells.push_back(ui::View(ui::Color::clear).frame(ui::width(scaled(combinedLayout->columnWidth, f))).accessibilityHidden().id("filler" + std::to_string(i)));
        ui::View rowView = ui::HStack(ui::VerticalAlignment::center, gap, std::move(cells)).frame(ui::maxWidth(ui::infinity));
        if (combined) rowView = rowView.frame(ui::height(scaled(combinedLayout->rowHeight, f)));
        // Rows are identified by position, so a row stays the same view when its tiles change.
        rowViews.push_back(rowView.id(std::size_t(rowIndex++)));
    }
    ui::View grid = ui::VStack(ui::HorizontalAlignment::center, gap, std::move(rowViews));
    if (!combined) grid = grid.frame(ui::maxWidth(scaled(608, f)));
    // The combined grid hangs from the top, the other sits in the centre. The animation is keyed
    // to edit mode and tile count, so adding or removing a tile triggers it but a reorder, which
    // leaves the count alone, does not.
    return grid.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), combined ? ui::Alignment::top : ui::Alignment::center)
        .animation(ui::Animation::timingCurve(0.33, 1.0, 0.68, 1.0, 0.34), std::pair(isEditingHere(), model->tiles->size()));
}

// Draws the copy that follows the pointer. It returns an empty view unless a drag is running, the
// tile's frame is known and the tile is still in the model, which covers a tile removed in
// mid-drag.
ui::View ActionsPaneView::dragGhost(double side, const ui::Environment& env) const {
    const std::shared_ptr<TileDragState> drag = dragState.get();
    const auto dragged = drag->draggingTileID.get();
    if (!dragged) return ui::View();
    const auto frame = drag->tileFrames.find(*dragged);
    if (frame == drag->tileFrames.end()) return ui::View();
    const auto& tiles = model->tiles.get();
    const auto tile = std::find_if(tiles.begin(), tiles.end(), [&](const Tile& t) { return t.id == *dragged; });
    if (tile == tiles.end()) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const ui::View icon = tileIcon(*tile, side, false, true, env.get<ui::ColorSchemeKey>());
    const Point at = drag->dragLocation.get();
    // The icon is centred in a box the size of the recorded cell, and position puts the centre of
    // that box at the drag location. Frame and location are kept unscaled and scaled only here.
    // Hit testing is off so the copy does not take pointer events from the cells under it.
    return icon.frame(ui::size(scaled(iconShare * side, f), scaled(iconShare * side, f)))
        .frame(ui::size(scaled(frame->second.width(), f), scaled(frame->second.height(), f)))
        .scaleEffect(1.08)
        .shadow(ui::Color::black.opacity(0.35), scaled(12, f), 0, scaled(6, f))
        .position(scaled(at.x, f), scaled(at.y, f))
        .allowsHitTesting(false)
        .transition(ui::AnyTransition::opacity());
}

ui::View ActionsPaneView::body(const ui::Environment& env) const {
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto self = std::make_shared<const ActionsPaneView>(*this);
    // Its backdrop reads the weather's reading alone.
    const std::shared_ptr<ObservableObject> weather(model, &model->weather->readingChanges);
    return Observing<ObservableObject>(weather, [self, env, f] {
        const IslandPresentation& p = *self->presentation;
        const bool showing = self->isHostPageShowing();
        // Uses the same item count as tileGrid, so the ghost's side matches the cells.
        const GridMetrics metrics = self->gridMetrics(int(self->faceItems().size()));
        ui::Views layers;
        if (!self->embedded) {
            const auto& reading = self->model->weather->reading.get();
            // With no reading yet, the backdrop gets no weather code and assumes day. It is active
            // only while the page shows, the island is expanded and no action editor is open.
            layers.push_back(WeatherAtmosphereView { .weatherCode = reading ? std::optional(reading->weatherCode) : std::nullopt,
                                                     .isDay = reading ? reading->isDay : true,
                                                     .isActive = showing && p.isExpanded() && !p.editingHomeActionTileID.get() });
        }
        // The combined layout uses the bare grid. Otherwise the grid sits on a card, with inner
        // padding of 9 when embedded and 14 when not; only the standalone card adds outer margins
        // and the bottom inset.
        if (!self->combinedLayout) {
            ui::View card = glanceSurface(self->tileGrid(env).padding(scaled(self->embedded ? 9 : 14, f)).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity)),
                                          14);
            if (!self->embedded)
                card = card.padding(EdgeInsets { 0, scaled(16, f), scaled(self->bottomInset, f), scaled(16, f) });
            layers.push_back(card);
        } else {
            layers.push_back(self->tileGrid(env));
        }
        const auto drag = self->dragState.get();
        // The named space and the ghost's overlay share this stack's top leading origin, so a drag
        // location can be used directly as the ghost's position. The outer observer reacts to
        // weather readings alone; the observe calls at the end add the drag, the model and the
        // presentation.
        return ui::ZStack(std::move(layers))
            .frame(ui::maxWidth(ui::infinity), ui::Alignment::top)
            .coordinateSpace(TileDragState::coordinateSpaceName)
            .overlay(self->dragGhost(metrics.side, env), ui::Alignment::topLeading)
            .onChange(drag->draggingTileID.get(), [self](const std::optional<Uuid>&, const std::optional<Uuid>& now) {
                // Runs when a drag starts or passes to another tile. The end of a drag delivers an
                // empty value and leaves the consumed press as it is.
                if (now) self->consumedPressTileID = std::nullopt;
            })
            .onChange(self->isEditingHere(), [self, drag](const bool&, const bool& now) {
                // Entering edit mode needs no cleanup; only leaving it does. A dragged id left
                // behind would keep its cell at opacity 0 and the ghost on screen after the mode
                // has ended.
                if (now) return;
                self->consumedPressTileID = std::nullopt;
                drag->reset();
            })
            .onChange(showing, [self, drag](const bool&, const bool& now) {
                // Hiding the page also clears hover and press, so no tile comes back still
                // enlarged or shrunk from the last visit.
                if (now) return;
                drag->reset();
                self->hoveredTileID = std::nullopt;
                self->pressedTileID = std::nullopt;
                self->consumedPressTileID = std::nullopt;
            })
            .onDisappear([drag] { drag->reset(); })
            .observe(*drag)
            .observe(*self->model)
            .observe(*self->presentation);
    });
}

}
