/*
 * Builds the gallery tile for one entry, in the tray or in a shown folder, and routes what is done
 * to it. FilesGalleryItemFace draws the thumbnail and text; FilesGalleryItem::body() layers the
 * recovery control, pointer view, reorder marker, rename popover and accessibility actions over
 * it. The entry's availability decides the tile's height, status text and recovery. Clicks and
 * actions change the shared session or call through it, and the tile is built again from the
 * session, store, coordinator and thumbnail updates it observes. Sizes are in unscaled points,
 * multiplied by the layout factor where they are used.
 */
#include "Tarnwick/Files/FilesGalleryItem.hpp"

#include "Foundation/TextFormat.hpp"
#include "Platform/Events.hpp"
#include "Platform/Services.hpp"
#include "Tarnwick/Files/FileOperationCoordinator.hpp"
#include "Tarnwick/Files/FilesActivitySession.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/Files/FilesNativeInteraction.hpp"
#include "Tarnwick/Files/FilesNativeTileView.hpp"
#include "Tarnwick/Files/FilesRenameEditor.hpp"
#include "Tarnwick/Files/FilesThumbnailCache.hpp"
#include "Tarnwick/Files/FilesThumbnailFace.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Glances/GlanceSurface.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "Tarnwick/SettingsCore/SetupTheme.hpp"
#include "UI/HitTesting.hpp"
#include "UI/SelfContained.hpp"
#include "UI/UI.hpp"

namespace tarnwick {

namespace {

// The flags of the event that activated the tile's button, so a quick click keeps its Shift; the keyboard's
// state only when no event is being handled (an accessibility press).
std::uint64_t activatingModifierFlags() {
    if (const platform::Event* e = ui::detail::currentEvent()) return e->modifierFlags;
    // isInstalled() has to be asked before current(). Without services or an event source the
    // answer is 0, which selects as a click with no modifier held.
    if (!platform::Services::isInstalled() || !platform::Services::current().events) return 0;
    return platform::Services::current().events->modifierFlags();
}

// The bottom strip's recovery control: 9 points under it, 3 above and below its 10-point line.
constexpr double recoveryStripHeight = 28;

// Written by exclusion, so a state added to the enumeration counts as needing attention and gets
// the taller tile. recoveryTitle() lists its states one by one and has to name the same ones, or
// the tile would reserve a strip with no control in it.
bool needsAttention(FilesAvailability a) { return a != FilesAvailability::available && a != FilesAvailability::cloudOnly; }

}

// Folders, links and packages are named by kind even when a byte count is known. A plain file
// shows its size, else its extension, else "File".
std::string FilesGalleryItemFace::detailText(const FilesTrayEntry& entry) {
    switch (entry.kind) {
    case FilesEntryKind::folder: return "Folder";
    case FilesEntryKind::symbolicLink: return "Link";
    case FilesEntryKind::package: return "Package";
    case FilesEntryKind::file: break;
    }
    if (entry.byteCount) return byteCountString(*entry.byteCount, ByteCountStyle::file);
    // extension() takes only the last suffix, with its dot: "notes.tar.gz" gives ".gz" and then
    // "GZ". A leading-dot name such as ".profile" has no extension, and "notes." gives just ".";
    // both end as "File".
    std::string extension = entry.url.extension().string();
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    if (extension.empty()) return "File";
    // The cast matters for bytes above 127, as in UTF-8 names: where char is signed they would
    // reach toupper as negative values, which is undefined.
    for (auto& c : extension) c = char(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}

ui::Color FilesGalleryItemFace::accent(bool themed, const ui::Environment& env) {
    return themed ? setupTint() : env.get<ui::TintKey>();
}

// Draws from the values it was given and handles no input. `reservesRecovery` only adds empty room
// at the bottom; FilesGalleryItem::body() lays the control there.
ui::View FilesGalleryItemFace::body(const ui::Environment& env) const {
    const auto pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const auto tint = accent(isSetupThemed(env), env);
    // The tint marks selection only. An unselected tile has no fill even under the pointer; its
    // hover is passed to glanceSurface instead.
    const double fill = selected ? (hovered ? 0.22 : 0.16) : 0;
    const double stroke = FilesActivityView::hairline(f, pt.displayScale);
    const auto shape = ui::RoundedRectangle(12 * f, ui::CornerStyle::continuous);
    ui::View text = ui::VStack(ui::HorizontalAlignment::leading, 3 * f,
                               { ui::Text(entry.name)
                                     .font(ui::Font::system(11.5 * f, ui::Weight::medium))
                                     .lineLimit(2)
                                     .truncation(ui::Truncation::middle)
                                     .multilineTextAlignment(ui::TextAlignment::leading),
                                 ui::Text(entry.parentName + " \u00B7 " + detailText(entry))
                                     .font(ui::Font::system(10 * f))
                                     .foregroundStyle(ui::secondary)
                                     .lineLimit(1)
                                     .truncation(ui::Truncation::middle) })
                        .frame(ui::maxWidth(ui::infinity), ui::Alignment::leading)
                        .frame(ui::height(72 * f));
    // The order sets the geometry. The row is fixed at 92 points, which leaves 10 above and below
    // the 72-point thumbnail, and the 20 points for recovery are added outside that frame, 112 in
    // all. The background comes after the padding, so the fill covers the strip too.
    ui::View face = ui::HStack(10 * f, { thumbnail.frame(ui::size(72 * f, 72 * f)), std::move(text) })
                        .padding(ui::Edge::horizontal, 6 * f)
                        .frame(ui::maxWidth(ui::infinity).height(92 * f))
                        .padding(ui::Edge::bottom, reservesRecovery ? 20 * f : 0)
                        .background(ui::View(shape.fill(ui::ShapeStyle(tint.opacity(fill)))));
    face = glanceSurface(std::move(face), 12, hovered, 1);
    platform::StrokeStyle line { .lineWidth = stroke, .miterLimit = 10 };
    const bool still = env.get<ui::ReduceMotionKey>();
    // The border stays in place at zero opacity when unselected, so selecting animates one view
    // rather than inserting another. The animation follows only the hovered and selected pair, and
    // reduced motion turns it off.
    return face.overlay(ui::View(shape.strokeBorder(ui::ShapeStyle(tint.opacity(selected ? 1 : 0)), line)).allowsHitTesting(false))
        .contentShape(shape)
        .animation(still ? std::nullopt : std::optional<ui::Animation>(filesAnimation()), std::pair { hovered, selected });
}

bool FilesGalleryItem::reservesRecovery(const FilesTrayEntry& entry) { return needsAttention(entry.availability); }

// Has to agree with the face: 92 points for the row, plus the 20 it pads when recovery is
// reserved.
double FilesGalleryItem::tileHeight(const FilesTrayEntry& entry) { return reservesRecovery(entry) ? 112 : 92; }

// An available entry has no status to report, so its size or type stands in; every other state
// replaces that detail.
std::string FilesGalleryItem::statusText(const FilesTrayEntry& entry) {
    switch (entry.availability) {
    case FilesAvailability::cloudOnly: return "In cloud";
    case FilesAvailability::missing: return "Missing";
    case FilesAvailability::unavailable: return "Unavailable";
    case FilesAvailability::needsAccess: return "Needs access";
    case FilesAvailability::changed: return "Changed";
    case FilesAvailability::available: break;
    }
    return FilesGalleryItemFace::detailText(entry);
}

// The words follow what recover() will do: in a folder the listing is refreshed, while a tray
// entry has its file located. No value means no control, no pass-through corner and no recovery
// action.
std::optional<std::string> FilesGalleryItem::recoveryTitle() const {
    switch (entry.availability) {
    case FilesAvailability::missing:
    case FilesAvailability::needsAccess:
    case FilesAvailability::changed: return std::string(store && store->isShowingFolder() ? "Refresh" : "Locate file");
    case FilesAvailability::unavailable: return std::string("Retry");
    default: return std::nullopt;
    }
}

// An unavailable entry has a "Retry" title but no symbol, so its control is text alone.
std::optional<std::string> FilesGalleryItem::recoverySymbol() const {
    switch (entry.availability) {
    case FilesAvailability::missing:
    case FilesAvailability::changed: return std::string("exclamationmark.circle");
    case FilesAvailability::needsAccess: return std::string("lock");
    default: return std::nullopt;
    }
}

// A failed thumbnail's own message is preferred; any other status, an empty message or a missing
// cache gives the general hint.
std::string FilesGalleryItem::recoveryHint() const {
    if (cache) {
        const auto status = cache->cachedStatus(entry);
        if (status.kind == FilesThumbnailStatus::Case::failed && !status.message.empty()) return status.message;
    }
    return "Check the original file reference";
}

// For example "Downloads, PDF, selected" for an available file without a byte count, or
// "Downloads, Missing". The name is left out because body() gives it as the label.
std::string FilesGalleryItem::accessibilityValue() const {
    std::string value = entry.parentName + ", " + statusText(entry);
    if (session && session->selectedIDs->count(entry.id)) value += ", selected";
    return value;
}

std::string FilesGalleryItem::accessibilityHint() const {
    return needsAttention(entry.availability) ? recoveryHint() : "Space to preview; Ctrl-O to open.";
}

std::string FilesGalleryItem::tooltip() const {
    std::string text = entry.name + "\n" + entry.url.parent_path().string();
    if (entry.availabilityDetail) text += "\n" + *entry.availabilityDetail;
    text += session && session->isArrangingTray.get() ? "\nDrag to rearrange the tray." : "\nDrag to use files.";
    return text;
}

// Recovery waits while the coordinator is busy or the session shows a preparation message. A null
// coordinator or session does not block it here; recover() checks the session itself.
bool FilesGalleryItem::isRecoveryEnabled() const {
    return !(operations && operations->isBusy()) && !(session && session->preparationMessage->has_value());
}

void FilesGalleryItem::recover() const {
    // Checked again here because the accessibility action calls this directly, without the
    // control's disabled state, and work may have begun since the tile was built.
    if (!isRecoveryEnabled() || !session || !store) return;
    const auto refresh = &FilesActivityView::refresh;
    switch (entry.availability) {
    case FilesAvailability::missing:
    case FilesAvailability::needsAccess:
    case FilesAvailability::changed:
        if (store->isShowingFolder()) refresh(store);
        else {
            // The entry is selected before locating starts, with no modifiers, so the session's
            // selection is on the item being located.
            session->selectWithPointer(entry.id, 0, FilesActivitySession::sourceEntries(*store), false);
            session->native().locateMissing(entry, *store);
        }
        return;
    case FilesAvailability::unavailable:
        // The thumbnail is retried as well as the listing refreshed, since the cache keeps its own
        // status for the entry.
        if (cache) cache->retry(entry);
        refresh(store);
        return;
    // Available and cloud-only entries have no recovery control, so this branch is not reached
    // from the tile; it would only retry the thumbnail.
    default:
        if (cache) cache->retry(entry);
        return;
    }
}

ui::View FilesGalleryItem::body(const ui::Environment& env) const {
    // Everything below relies on both being set. The cache, the coordinator and the thumbnail
    // updates may be null and are tested at each use.
    if (!session || !store) return ui::View();
    const double f = env.get<IslandLayoutScaleKey>().factor;
    const bool still = env.get<ui::ReduceMotionKey>();
    const bool selected = session->selectedIDs->count(entry.id) > 0;
    const bool reserves = reservesRecovery(entry);
    // The handlers run after this call has returned, so they capture copies and not `this`. The
    // coordinator is a raw pointer inside that copy and has to outlive the tile's handlers.
    const auto self = *this;
    const auto owner = session;
    const auto shown = store;
    const Uuid id = entry.id;
    const auto select = [owner, shown, id](std::uint64_t modifiers) {
        owner->selectFromGallery(id, modifiers, FilesActivitySession::sourceEntries(*shown));
    };

    // The overlay is always there, empty unless loading: a face that moved in and out of it would be made anew
    // with each status, lose its visibility and start its load again, for ever when the load fails.
    const bool loading = cache && cache->cachedStatus(entry).kind == FilesThumbnailStatus::Case::loading;
    ui::View thumbnailView = ui::View(FilesThumbnailFace { entry, cache, store, thumbnailUpdates })
                                 .overlay(loading ? ui::View(ui::ProgressView {}).environment<ui::ControlSizeKey>(ui::ControlSize::mini).padding(5 * f)
                                                  : ui::View(),
                                          ui::Alignment::topTrailing);
    // The modifiers are read when the button fires, not when the tile is built. The accessibility
    // action further down passes 0 instead.
    ui::View tile = ui::View(ui::Button(FilesGalleryItemFace { entry, selected, isHovered.get(), reserves, thumbnailView },
                                        [select] { select(activatingModifierFlags()); }))
                        .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain());
    if (const auto title = recoveryTitle()) {
        ui::Views label;
        if (const auto symbol = recoverySymbol()) label.push_back(ui::Image::system(*symbol).foregroundStyle(ui::Color(1.0, 0.58, 0.0)));
        label.push_back(ui::Text(*title));
        // The order of the modifiers limits the target: the content shape comes after the 3-point
        // padding but before the insets, so those insets are not part of it. The leading 88 is the
        // face's 6 of padding, 72 of thumbnail and 10 of spacing, which lines the control up with
        // the text.
        ui::View control = ui::View(ui::Button(ui::HStack(3 * f, std::move(label)), [self] { self.recover(); }))
                               .environment<ui::ButtonStyleKey>(ui::buttonStyle::plain())
                               .font(ui::Font::system(10 * f))
                               .foregroundStyle(ui::Color(0.2, 0.55, 1.0))
                               .padding(ui::Edge::vertical, 3 * f)
                               .contentShape(ui::Rectangle())
                               .help(recoveryHint())
                               .padding(ui::Edge::leading, 88 * f)
                               .padding(ui::Edge::bottom, 9 * f)
                               .disabled(!isRecoveryEnabled());
        tile = tile.overlay(std::move(control), ui::Alignment::bottomLeading);
    }
    // The tile's native view owns its pointer (hover, clicks, the file menu, drag out, reorder), over the whole
    // tile and hidden from accessibility. Plain clicks on the recovery control, right of its leading inset in
    // the bottom strip, pass through to it.
    {
        // Without a recovery title the corner is empty, leaving no region for clicks to pass
        // through.
        const FilesRecoveryCorner corner = recoveryTitle() ? FilesRecoveryCorner { 88 * f, recoveryStripHeight * f } : FilesRecoveryCorner {};
        // A binding, not the state: the state copied into the tile view's record would be that record's own.
        const auto hovered = isHovered.binding();
        tile = tile.overlay(ui::View(FilesNativeTileInteraction { entry, owner, shown, corner, [hovered](bool h) { hovered.set(h); } })
                                .accessibilityHidden(true));
    }
    // The reorder marker's overlay is always there, empty unless this tile is the target: a tile wrapped only
    // while marked would be another view then, its pointer view and state made anew in the middle of the drag.
    const bool marked = session->reorderTargetID.get() == entry.id;
    // The marker sits above the pointer view, so it must not take hits, or it would cover part of
    // the drag's target.
    tile = tile.overlay(marked ? ui::View(ui::Capsule(ui::CornerStyle::continuous).fill(ui::ShapeStyle(env.get<ui::TintKey>())))
                                     .frame(ui::width(2 * f))
                                     .offset(-3 * f, 0)
                                     .allowsHitTesting(false)
                               : ui::View(),
                        ui::Alignment::leading);
    // While organizing, tiles outside the set being organized fade to 0.35; they stay in place and
    // keep their handlers.
    const bool dimmed = session->showsOrganize.get()
        && std::find(session->organizeIDs->begin(), session->organizeIDs->end(), entry.id) == session->organizeIDs->end();
    ui::View item = tile.frame(ui::maxWidth(ui::infinity).height(tileHeight(entry) * f))
                        .opacity(dimmed ? 0.35 : 1)
                        .animation(still ? std::nullopt : std::optional<ui::Animation>(filesAnimation()), session->showsOrganize.get())
                        .onDisappear([owner, id] {
                            // Another tile may have taken the context menu by now, so only the
                            // tile that still owns it clears it.
                            if (owner->contextMenuID.get() != id) return;
                            owner->contextMenuID = std::nullopt;
                            owner->updateIslandHold();
                        });

    {
        // The binding holds the session weakly, so an open popover's binding does not keep it
        // alive. Once the session is gone it reads as not renaming and ignores writes.
        std::weak_ptr<FilesActivitySession> weak = owner;
        const ui::Binding<bool> renaming([weak, id] { auto s = weak.lock(); return s && s->renameID.get() == id; },
                                         [weak, id](bool shown) {
                                             auto s = weak.lock();
                                             // Only a dismissal from outside changes anything; the session opens the editor.
                                             if (!s || shown || s->renameID.get() != id) return;
                                             s->renameID = std::nullopt;
                                             s->updateIslandHold();
                                         });
        item = item.popover(renaming, ui::ArrowEdge::bottom, FilesRenameEditor { entry, session, store, operations });
    }
    // The children are hidden from accessibility, so whatever the tile offers has to be stated
    // again on this element, recovery included.
    item = item.accessibilityElement(ui::AccessibilityChildBehavior::ignore)
               .accessibilityLabel(entry.name)
               .accessibilityValue(accessibilityValue())
               .accessibilityHint(accessibilityHint())
               .accessibilityAddTraits(selected ? ui::AccessibilityTraits::isButton() | ui::AccessibilityTraits::isSelected()
                                                : ui::AccessibilityTraits::isButton())
               .accessibilityAction([select] { select(0); })
               .help(tooltip());
    // Keeps a selection that already contains this tile, so "Open" on one of three selected tiles
    // acts on all three. Otherwise this tile is selected first, because the session's calls below
    // work on the selection and take no id.
    const auto selectFirst = [owner, shown, id] {
        if (!owner->selectedIDs->count(id)) owner->selectWithPointer(id, 0, FilesActivitySession::sourceEntries(*shown), false);
    };
    item = item.accessibilityAction("More file actions", [owner, shown, id] { owner->native().showContextMenu(id, *shown); });
    if (const auto title = recoveryTitle()) item = item.accessibilityAction(*title, [self] { self.recover(); });
    item = item.accessibilityAction("Preview", [owner, shown, selectFirst] {
                   selectFirst();
                   owner->native().toggleQuickLook(*shown);
               })
               .accessibilityAction("Open", [owner, shown, selectFirst] {
                   selectFirst();
                   owner->native().openSelection(*shown);
               })
               .accessibilityAction("Show in File Manager", [owner, shown, selectFirst] {
                   selectFirst();
                   owner->native().revealSelection(*shown);
               });
    // Order and removal belong to the tray, so a folder's tiles do not offer these actions.
    if (!store->isShowingFolder()) {
        item = item.accessibilityAction("Move earlier in tray", [owner, shown, selectFirst] {
                       selectFirst();
                       owner->moveSelection(-1, shown);
                   })
                   .accessibilityAction("Move later in tray", [owner, shown, selectFirst] {
                       selectFirst();
                       owner->moveSelection(1, shown);
                   });
        // Decided when the tile is built; observing the coordinator below is what brings the
        // action back once the work ends.
        if (!(operations && operations->isBusy())) {
            auto* coordinator = operations;
            item = item.accessibilityAction("Remove from tray", [owner, shown, selectFirst, coordinator] {
                selectFirst();
                if (coordinator) owner->removeSelection(shown, *coordinator);
            });
        }
    }
    // Any further object that body() reads has to be observed here too, or the tile, being
    // self-contained, could keep showing its old content.
    if (thumbnailUpdates) item = item.observe(*thumbnailUpdates);
    item = item.observe(*session).observe(*store);
    if (operations) item = item.observe(*operations);
    // What it builds comes from the entry and what it observes, so a tile still on screen as the gallery
    // scrolls keeps its elements whole.
    return ui::selfContained(item);
}

}
