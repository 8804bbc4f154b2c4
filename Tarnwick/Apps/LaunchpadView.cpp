/*
 * Builds the launchpad's whole view tree from the model and the drag state, both observed at the
 * end of body. Tiles, header, chevrons, dots and the folder panel never change the tree
 * themselves: their callbacks write to the model, and a later body reads it back. Those callbacks
 * run after body has returned, so they hold a copy of the view or the bare model pointer, and the
 * model must outlive them. The layers stack from back to front as tap background, paged content,
 * dragged tile and open folder.
 */
#include "Tarnwick/Apps/LaunchpadView.hpp"

#include "Foundation/RunLoop.hpp"
#include "Platform/Services.hpp"
#include "Platform/Workspace.hpp"
#include "Tarnwick/Apps/LaunchpadAppTile.hpp"
#include "Tarnwick/Apps/LaunchpadFolderPopover.hpp"
#include "Tarnwick/Apps/LaunchpadFolderTile.hpp"
#include "Tarnwick/Apps/LaunchpadModel.hpp"
#include "Tarnwick/Apps/LaunchpadSmallViews.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/PlainTextField.hpp"

namespace tarnwick {

// While editing, a tap only ends the editing, and onDismiss isn't called; it takes a second tap to
// close.
void LaunchpadView::backgroundTap() const {
    if (model->isEditing.get()) ui::withAnimation(ui::Animation::spring(0.3, 0.84), [&] { model->isEditing = false; });
    else if (onDismiss) onDismiss();
}

// Both a long press and the start of a drag come here, so the guard keeps the second call from
// starting another animation.
void LaunchpadView::enterEditing() const {
    if (!model->isEditing.get()) ui::withAnimation(ui::Animation::spring(0.3, 0.8), [&] { model->isEditing = true; });
}

// Serves the tiles and the folder's panel alike. While editing it does nothing, so a tap on a
// jiggling tile neither opens the application nor closes the launchpad. A set openApp takes the
// place of the workspace, and onDismiss follows whichever way was taken.
void LaunchpadView::launch(const LaunchpadApp& app) const {
    if (model->isEditing.get()) return;
    if (openApp) openApp(app);
    else if (auto* workspace = platform::workspace()) workspace->openApplication(app.url, platform::OpenConfiguration {});
    if (onDismiss) onDismiss();
}

namespace {

// A clear colour draws nothing, so the content shape is what gives the layer a full rectangle to
// be hit on.
ui::View launchpadClearTap(std::function<void()> tap) {
    return ui::View(ui::Color::clear).contentShape(ui::Rectangle()).onTapGesture(std::move(tap));
}

}

ui::View LaunchpadView::body(const ui::Environment& env) const {
    const IslandLayoutScale pt = env.get<IslandLayoutScaleKey>();
    // Sizes in this method are written in unscaled points and multiplied by f where they reach the
    // views.
    const double f = pt.factor;
    // The callbacks capture this copy rather than `this`, since they may run when the view that
    // built them is gone. The copy points at the same model.
    const LaunchpadView self = *this;
    LaunchpadModel& m = *model;
    const auto drag = dragState.get();
    const bool folderOpen = m.openFolderID.get().has_value();
    const auto tap = [self] { self.backgroundTap(); };

    // The callbacks that don't depend on the entry are set once here; tileFor copies the set and
    // fills in onDelete and onLaunch for its own tile.
    LaunchpadTileCallbacks shared;
    shared.onDelete = nullptr;
    shared.onLongPress = [self] { self.enterEditing(); };
    shared.onDragBegan = [self] { self.enterEditing(); };
    // The model's result is handed back through withAnimation, so the tile that asked learns how
    // the reorder went.
    shared.onReorder = [self](const std::string& d, const std::string& t, bool before, bool persist) {
        return ui::withAnimation(ui::Animation::spring(0.28, 0.86), [&] { return self.model->reorder(d, t, before, persist); });
    };
    shared.onDropMerge = [self](const std::string& d, const std::string& t) {
        ui::withAnimation(ui::Animation::spring(0.3, 0.82), [&] { self.model->merge(d, t); });
    };
    shared.onCommitReorder = [self] { self.model->saveLayout(); };
    const bool editing = m.isEditing.get();
    // Called later, inside the page area's geometry reader: everything by value.
    const auto tileFor = [self, shared, drag, editing](const LaunchpadEntry& entry) -> ui::View {
        LaunchpadTileCallbacks calls = shared;
        // Copied, because the callbacks outlive the entry reference that this call was given.
        const std::string id = entry.id();
        calls.onDelete = [self, id] { self.model->deleteEntry(id); };
        if (const auto* app = entry.app()) {
            const LaunchpadApp a = *app;
            calls.onLaunch = [self, a] { self.launch(a); };
            return ui::View(LaunchpadAppTile { a, id, editing, calls, drag });
        }
        // A folder is opened by its id alone. The panel further down looks the folder up again in
        // each body, so it shows the present name and applications rather than those at the time
        // of the tap.
        const Uuid folderID = entry.folder()->id;
        calls.onLaunch = [self, folderID] { self.model->openFolderID = folderID; };
        return ui::View(LaunchpadFolderTile { *entry.folder(), id, editing, calls, drag });
    };

    // Header: the search field, and the Done button while editing.
    LaunchpadModel* modelRef = model;
    // The setter skips text equal to what the model holds, so the field reporting its own value
    // back isn't a change of the model.
    ui::Binding<std::string> search([modelRef] { return modelRef->searchText.get(); },
                                    [modelRef](std::string text) {
                                        if (text != modelRef->searchText.get()) modelRef->searchText = std::move(text);
                                    });
    // The prompt stays in the stack, hidden while there is text, so the field keeps its place and with it
    // its focus: a field made anew takes the focus only a turn later, and keys typed meanwhile are lost.
    ui::Views fieldStack;
    fieldStack.push_back(ui::View(ui::Text("Search"))
                             .font(ui::Font::system(14 * f))
                             .foregroundStyle(ui::Color(1, 1, 1, 0.72))
                             .opacity(m.searchText.get().empty() ? 1 : 0)
                             .allowsHitTesting(false));
    // The field takes the focus on a turn right after it appears, so typing goes to it at once.
    const std::size_t end = m.searchText.get().size();
    // An empty selection at the end puts the caret after text that is already there: with "mail"
    // in the model it starts as { 4, 4 }.
    fieldStack.push_back(ui::View(ui::TextField { .prompt = "", .text = search, .initialSelection = ui::TextSelection { end, end } })
                             .environment<ui::PlainTextFieldKey>(true)
                             .font(ui::Font::system(14 * f))
                             .foregroundStyle(ui::Color(1, 1, 1)));
    const ui::Shape capsule = ui::Capsule(ui::CornerStyle::continuous);
    const ui::View field = ui::View(ui::HStack(8 * f, { ui::View(ui::Image::system("magnifyingglass"))
                                                            .font(ui::Font::system(13 * f, ui::Weight::semibold))
                                                            .foregroundStyle(ui::Color(1, 1, 1, 0.7)),
                                                        ui::View(ui::ZStack(ui::Alignment::leading, std::move(fieldStack))) }))
                               .padding(ui::Edge::horizontal, 14 * f)
                               .padding(ui::Edge::vertical, 9 * f)
                               .background(capsule.fill(ui::Color(1, 1, 1, 0.15)))
                               .overlay(capsule.stroke(ui::Color(1, 1, 1, 0.18), launchpadHairline(pt)))
                               .frame(ui::maxWidth(380 * f));
    // The header is layered, not laid in a row: the Done button comes in its own stack over the
    // field and takes none of the field's width when editing starts.
    ui::Views header { field };
    if (m.isEditing.get()) {
        // The same action serves the button and its keyboard shortcut, so it checks the mode again
        // and a second run changes nothing.
        const auto done = [self] {
            if (self.model->isEditing.get()) ui::withAnimation(ui::Animation::spring(0.3, 0.84), [&] { self.model->isEditing = false; });
        };
        const ui::View button = ui::View(ui::Button("Done", done)).environment<ui::ButtonStyleKey>(launchpadDoneButtonStyle(pt));
        header.push_back(ui::View(ui::HStack({ ui::Spacer(), ui::keyboardShortcut(button, ui::KeyboardShortcut::defaultAction, done) }))
                             .padding(ui::Edge::trailing, 32 * f));
    }
    const ui::View headerRow = ui::View(ui::ZStack(std::move(header))).padding(ui::Edge::top, 70 * f);

    // Pages, side by side, slid by the current page.
    const int pages = m.pageCount();
    const int current = m.currentPage.get();
    // Read from the model now, since the page area's closure runs later and must use the entries
    // that belong to this `pages` and `current`.
    std::vector<std::vector<LaunchpadEntry>> pageEntries;
    for (int n = 0; n < pages; ++n) pageEntries.push_back(m.entries(n));
    // Captures by copy. `m` is a reference, so naming it in here would copy the model itself; use
    // self.model instead.
    const auto pageArea = ui::GeometryReader([=](const ui::GeometryProxy& proxy) {
        // The width of one page in unscaled points; W * f is the same width in the views' own
        // measure.
        const double W = unscaled(proxy.size().width, f);
        ui::Views layers { launchpadClearTap(tap) };
        for (int n = 0; n < pages; ++n) {
            ui::Views tiles;
            // The entry's id is the tile's identity, so a reordered tile is still the same tile in
            // its new place.
            for (const auto& entry : pageEntries[static_cast<std::size_t>(n)]) tiles.push_back(tileFor(entry).id(entry.id()));
            std::vector<ui::GridItem> columns(LaunchpadModel::columns, ui::GridItem::flexible(10).withSpacing(44 * f));
            // Every page is laid out at once and shifted by its distance from the current one:
            // with page 1 current, page 0 sits at -W * f, page 1 at 0 and page 2 at W * f. The
            // clear layer behind the grid lets the gaps between tiles act as background.
            layers.push_back(ui::View(ui::LazyVGrid(columns, ui::HorizontalAlignment::center, 36 * f, std::move(tiles)))
                                 .padding(ui::Edge::horizontal, 120 * f)
                                 .background(launchpadClearTap(tap))
                                 .frame(ui::size(W * f, proxy.size().height))
                                 .offset((n - current) * W * f, 0)
                                 .id(static_cast<std::size_t>(n)));
        }
        // Both chevrons are built on every page and only faded and closed to clicks where there is
        // nowhere to go, so the fade has a view to run on. With three pages and the last current,
        // 2 < 2 is false and the right one goes; with a single page both do.
        const auto chevron = [&](bool previous) {
            const bool can = previous ? current > 0 : current < pages - 1;
            const ui::View label = ui::View(ui::Image::system(previous ? "chevron.left" : "chevron.right"))
                                       .font(ui::Font::system(22 * f, ui::Weight::semibold))
                                       .foregroundStyle(ui::Color(1, 1, 1, 0.78))
                                       .frame(ui::size(44 * f, 88 * f))
                                       .contentShape(ui::Rectangle());
            // The action outlives this local lambda, so it captures by value.
            return ui::View(ui::Button(label, [self, previous] {
                       if (previous) self.model->previousPage();
                       else self.model->nextPage();
                   }))
                .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                .padding(ui::Edge::horizontal, 12 * f)
                .opacity(can ? 1 : 0)
                .allowsHitTesting(can)
                .animation(ui::Animation::easeOut(0.15), can)
                .help(previous ? "Previous page" : "Next page");
        };
        // Tied to the page number, so the slide runs when the page changes and not on other
        // changes of the body.
        return ui::View(ui::ZStack(std::move(layers)))
            .animation(ui::Animation::spring(0.45, 0.85), current)
            .overlay(chevron(true), ui::Alignment::leading)
            .overlay(chevron(false), ui::Alignment::trailing);
    });

    ui::Views dots;
    // One dot for each page; a tap jumps straight to that page, however far away it is.
    for (int i = 0; i < pages; ++i)
        dots.push_back(ui::Circle()
                           .fill(ui::Color(1, 1, 1, i == current ? 0.95 : 0.35))
                           .frame(ui::size(7 * f, 7 * f))
                           .onTapGesture([self, i] { self.model->currentPage = i; })
                           .id(static_cast<std::size_t>(i)));
    const ui::View dotRow = ui::View(ui::HStack(8 * f, std::move(dots)))
                                .padding(ui::Edge::bottom, 28 * f)
                                .animation(ui::Animation::easeInOut(0.2), current);

    // Hit testing goes off together with the blur, so an open folder leaves the tiles behind it
    // out of reach.
    const ui::View content = ui::View(ui::VStack(18 * f, { headerRow, ui::View(pageArea).frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity)), dotRow }))
                                 .blur(folderOpen ? 22 * f : 0)
                                 .scaleEffect(folderOpen ? 0.97 : 1.0)
                                 .opacity(folderOpen ? 0.55 : 1.0)
                                 .allowsHitTesting(!folderOpen);

    // The dragged tile under the pointer.
    ui::View ghost;
    // The tile is sought among the entries of all pages, not just the current one. With no drag,
    // or an id that no entry has, the ghost stays an empty view.
    if (const auto& dragging = drag->draggingEntryID.get()) {
        for (const auto& entry : m.entries()) {
            if (entry.id() != *dragging) continue;
            ui::View face = entry.folder() ? ui::View(LaunchpadFolderIconView { *entry.folder(), 86, 0.32, 0.4 })
                                           : ui::View(LaunchpadAppIconView { *entry.app(), 104 });
            // The location is kept in unscaled points: at a factor of 1.5, (100, 50) is drawn at
            // (150, 75).
            const Point at = drag->dragLocation.get();
            ghost = face.shadow(ui::Color(0, 0, 0, 0.35), 12 * f, 0, 6 * f)
                        .scaleEffect(1.03)
                        .position(at.x * f, at.y * f)
                        .transition(ui::AnyTransition::opacity());
            break;
        }
    }

    // The open folder over a catch layer that closes it.
    ui::View folderLayer;
    if (const auto& openID = m.openFolderID.get()) {
        if (const auto folder = m.folder(*openID)) {
            const Uuid id = *openID;
            // Unlike the background tap, one tap here both closes the folder and ends the editing.
            const ui::View catcher = ui::View(ui::Color(0, 0, 0, 0.001)).contentShape(ui::Rectangle()).onTapGesture([self] {
                self.model->openFolderID = std::nullopt;
                if (self.model->isEditing.get()) ui::withAnimation(ui::Animation::spring(0.3, 0.84), [&] { self.model->isEditing = false; });
            });
            // The panel gets a copy of the folder, so its changes go back to the model by the
            // folder's id. Launching goes through launch() and so is ignored while editing.
            LaunchpadFolderPopover popover { .folder = *folder,
                                             .isEditing = m.isEditing.get(),
                                             .onLaunch = [self](const LaunchpadApp& app) { self.launch(app); },
                                             .onRemoveApp = [self, id](const LaunchpadApp& app) { self.model->removeApp(app, id); },
                                             .onRename = [self, id](const std::string& name) { self.model->renameFolder(id, name); } };
            folderLayer = ui::ZStack({ catcher, ui::View(popover).transition(ui::AnyTransition::opacity().combined(ui::AnyTransition::scale(0.88))) });
        }
    }

    LaunchpadModel* modelForAppear = model;
    // The scale comes after the overlays, so the dragged tile and the open folder grow with the
    // content as the launchpad appears.
    return ui::View(ui::ZStack({ launchpadClearTap(tap), content }))
        .coordinateSpace(launchpadGridSpace)
        .overlay(ghost)
        .overlay(folderLayer)
        .animation(ui::Animation::spring(0.42, 0.88), m.openFolderID.get())
        .scaleEffect(m.presentationVisible.get() ? 1.0 : 0.94)
        .onAppear([modelForAppear] {
            // The controller sets presentationVisible to false before each showing; turning it
            // true here is what springs the scale from 0.94 to 1.
            ui::withAnimation(ui::Animation::spring(0.38, 0.84), [&] { modelForAppear->presentationVisible = true; });
        })
        .onChange(m.searchText.get(), [modelForAppear] { modelForAppear->currentPage = 0; })
        .observe(m)
        .observe(*drag);
}

}
