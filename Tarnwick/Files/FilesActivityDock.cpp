/*
 * Builds the bar of file actions and the organize panel that opens from it, as light view values
 * over the shared session, store and coordinator. A press in the bar goes to performPrimaryAction,
 * which passes sharing, preview and opening to the session's native side, while copy and move
 * start an organize request in the session. The session's showsOrganize flag then presents the
 * panel, whose body reads the request back and whose confirm hands it to performOrganize. Since
 * the request lives in the session and not in these structs, body can be rebuilt at any time
 * without losing it.
 */
#include "Tarnwick/Files/FilesActivityDock.hpp"

#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesToolbarViews.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/Island/DetachedIslandDockSurface.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

using Mode = FilesActivitySession::TransferMode;

// The mode's raw name serves as the verb, as in "Move 1 item". Zero takes the plural, which shows
// when the request has been emptied.
std::string countedTitle(Mode mode, std::size_t n, const char* one, const char* many) {
    return std::string(FilesActivitySession::toRaw(mode)) + " " + std::to_string(n) + " " + (n == 1 ? one : many);
}

}

// An open conflict disables the bar even with a selection. A null coordinator does not;
// performPrimaryAction turns the press away in that case.
bool FilesActivityDock::isDisabled() const {
    return !session || !store || session->selectedEntries(*store).empty() || (operations && operations->conflict->has_value());
}

void FilesActivityDock::performPrimaryAction(FilesPrimaryAction action) const {
    if (!session || !store || !operations) return;
    switch (action) {
    case FilesPrimaryAction::share: session->native().shareSelection(*store); break;
    case FilesPrimaryAction::copy: session->beginOrganize(Mode::copy, *store, *operations); break;
    case FilesPrimaryAction::move: session->beginOrganize(Mode::move, *store, *operations); break;
    case FilesPrimaryAction::preview: session->native().toggleQuickLook(*store); break;
    case FilesPrimaryAction::open: session->native().openSelection(*store); break;
    }
}

ui::View FilesActivityDock::body(const ui::Environment& env) const {
    if (!session || !store) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool reduceMotion = env.get<ui::ReduceMotionKey>();
    // Taken from the unfiltered source, so a filter that matches nothing leaves the bar in place
    // and only an empty list removes it.
    const bool empty = FilesActivitySession::sourceEntries(*store).empty();
    ui::Views group;
    if (!empty) {
        // The action closure can run long after this body returns, so it owns a copy of the dock,
        // whose shared pointers keep the session and store alive.
        const auto self = *this;
        // The binding holds the session weakly: once it is gone, the popover reads as closed and
        // writes are ignored.
        std::weak_ptr<FilesActivitySession> weak = session;
        const ui::Binding<bool> organizing([weak] { auto s = weak.lock(); return s && s->showsOrganize.get(); },
                                           [weak](bool v) {
                                               auto s = weak.lock();
                                               if (!s) return;
                                               s->showsOrganize = v;
                                               // A dismissal that comes from the popover itself
                                               // arrives here and not in the panel's cancel, so
                                               // both places have to update the island hold.
                                               s->updateIslandHold();
                                           });
        ui::View content = ui::View(FilesPrimaryActionsRow { !store->isShowingFolder(), operations && operations->isBusy(),
                                                             [self](FilesPrimaryAction a) { self.performPrimaryAction(a); } })
                               .padding(ui::Edge::horizontal, 8 * f)
                               .frame(ui::size(334 * f, 42 * f))
                               .background(DetachedIslandDockSurface { ui::RoundedRectangle(14 * f, ui::CornerStyle::continuous), 14, 42,
                                                                       backgroundProgress, true, ui::UnitPoint::top(), ui::UnitPoint::bottom(), 42 })
                               .disabled(isDisabled())
                               .popover(organizing, ui::ArrowEdge::bottom, FilesOrganizePanel { session, store, operations })
                               .accessibilityElement(ui::AccessibilityChildBehavior::contain)
                               .accessibilityLabel("File actions");
        group.push_back(content.transition(ui::AnyTransition::opacity()));
    }
    // The stack is returned even when the group is empty. It gives the animation keyed on the
    // empty flag a lasting container in which the bar can fade in and out.
    return ui::ZStack(std::move(group))
        .animation(std::optional<ui::Animation>(reduceMotion ? ui::Animation::easeOut(0.1) : filesAnimation()), empty)
        .observe(*session)
        .observe(*store);
}

// Counts organizeIDs, the list fixed by beginOrganize, and not the live selection, so the number
// agrees with what performOrganize will send.
std::string FilesOrganizePanel::title() const {
    return countedTitle(session->transferMode.get(), session->organizeIDs->size(), "item", "items");
}

std::string FilesOrganizePanel::confirmTitle() const {
    return countedTitle(session->transferMode.get(), session->organizeIDs->size(), "Item", "Items");
}

std::string FilesOrganizePanel::explanation() const {
    return session->transferMode.get() == Mode::move ? "Original files will move to this folder."
                                                     : "Copies will be created in this folder. Originals stay in place.";
}

// The request can become empty while the panel is up, because reconcileSelection clears it when
// one of its entries is no longer shown. performOrganize checks these conditions again, as the
// state may change between drawing and pressing.
bool FilesOrganizePanel::canConfirm() const {
    return session->destinationURL->has_value() && !session->organizeIDs->empty() && !(operations && operations->isBusy());
}

void FilesOrganizePanel::chooseDestination() const {
    if (session) session->native().presentChooseDestination();
}

// Only hides the panel. The chosen folder stays in the session for the next time, and
// beginOrganize replaces the ids.
void FilesOrganizePanel::cancel() const {
    if (!session) return;
    session->showsOrganize = false;
    session->updateIslandHold();
}

// Closing is left to performOrganize, which hides the panel only when the transfer has started; a
// refused start leaves the panel and its choices in place.
void FilesOrganizePanel::confirm() const {
    if (session && store && operations) session->performOrganize(store, *operations);
}

ui::View FilesOrganizePanel::body(const ui::Environment& env) const {
    if (!session) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const auto self = *this;
    // Refers into the session's published value, so it is for use within this call only; the
    // closures below capture the panel copy or the weak pointer instead.
    const auto& destination = session->destinationURL.get();
    std::weak_ptr<FilesActivitySession> weak = session;
    // The picker works on strings, so the mode travels as its raw name. On the way back, anything
    // but "Move" selects copy.
    const ui::Binding<std::string> mode([weak] { auto s = weak.lock(); return std::string(s ? FilesActivitySession::toRaw(s->transferMode.get()) : "Copy"); },
                                        [weak](std::string raw) {
                                            if (auto s = weak.lock()) s->transferMode = raw == "Move" ? Mode::move : Mode::copy;
                                        });
    std::vector<ui::PickerOption> options;
    for (const auto m : FilesActivitySession::allTransferModes) options.push_back({ FilesActivitySession::toRaw(m), FilesActivitySession::toRaw(m) });

    // For /Volumes/Work/Photos this shows "Photos" above "/Volumes/Work". Truncating in the middle
    // keeps both ends of a long name or path readable.
    ui::Views names { ui::Text(destination ? destination->filename().string() : "Choose a folder")
                          .font(ui::Font::system(12 * f, ui::Weight::medium))
                          .lineLimit(1)
                          .truncation(ui::Truncation::middle) };
    if (destination)
        names.push_back(ui::Text(destination->parent_path().string())
                            .font(ui::Font::system(10 * f))
                            .foregroundStyle(ui::secondary)
                            .lineLimit(1)
                            .truncation(ui::Truncation::middle));
    // The folder names have layout priority over the spacer and are the part that shortens, while
    // the button keeps its full size. The explanation is fixed only vertically, so it wraps at the
    // panel's width and takes the height it needs.
    ui::Views rows {
        ui::Text(title()).font(ui::Font::system(14 * f, ui::Weight::semibold)),
        ui::View(ui::Picker { "Action", mode, options, ui::PickerStyle::segmented }).labelsHidden(),
        ui::Text("Destination").font(ui::Font::system(12 * f, ui::Weight::medium)),
        ui::HStack(ui::VerticalAlignment::center, 8 * f,
                   { ui::Image::system("folder").font(ui::Font::system(22 * f, ui::Weight::light)),
                     ui::VStack(ui::HorizontalAlignment::leading, 2 * f, std::move(names)).layoutPriority(1), ui::Spacer(4 * f),
                     ui::View(ui::Button("Choose Folder\u2026", [self] { self.chooseDestination(); }))
                         .environment<ui::ControlSizeKey>(ui::ControlSize::small)
                         .fixedSize() }),
        filesDivider(),
        ui::Text(explanation()).font(ui::Font::system(11 * f)).foregroundStyle(ui::secondary).fixedSize(false, true),
    };
    if (operations && operations->lastError->has_value())
        rows.push_back(ui::Text(*operations->lastError.get()).font(ui::Font::system(11 * f)).foregroundStyle(ui::secondary));
    // The keyboard shortcut carries its own action apart from the button's, so canConfirm() has to
    // be given to both; disabling the button alone would say nothing about the default key.
    rows.push_back(ui::HStack(ui::VerticalAlignment::center, 8 * f,
                              { ui::keyboardShortcut(ui::Button("Cancel", [self] { self.cancel(); }), ui::KeyboardShortcut::cancelAction,
                                                     [self] { self.cancel(); }),
                                ui::Spacer(),
                                ui::keyboardShortcut(ui::View(ui::Button(confirmTitle(), [self] { self.confirm(); })).disabled(!canConfirm()),
                                                     ui::KeyboardShortcut::defaultAction, [self] { self.confirm(); }, canConfirm()) }));
    ui::View panel = ui::VStack(ui::HorizontalAlignment::leading, 13 * f, std::move(rows)).padding(16 * f).frame(ui::width(360 * f));
    panel = panel.observe(*session);
    if (operations) panel = panel.observe(*operations);
    return panel;
}

}
