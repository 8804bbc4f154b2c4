#pragma once
#include <memory>
#include <optional>
#include <string>

#include "Tarnwick/Files/FilesTrayEntry.hpp"
#include "UI/State.hpp"
#include "UI/Style.hpp"
#include "UI/View.hpp"
#include "UI/ViewModifiers.hpp"

namespace tarnwick {

class FileOperationCoordinator;
class FilesActivitySession;
class FilesThumbnailCache;
class FilesThumbnailObservation;
class FilesTrayStore;

// The face of one tile: thumbnail, name, folder and detail line, with the selection's tint and stroke on the
// glance surface.
struct FilesGalleryItemFace {
    FilesTrayEntry entry;
    bool selected { false };
    bool hovered { false };
    bool reservesRecovery { false };
    ui::View thumbnail;

    static std::string detailText(const FilesTrayEntry& entry);
    static ui::Color accent(bool isSetupThemed, const ui::Environment& env);
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

// One entry of the gallery: its face, the recovery control of a reference that needs attention, and its
// accessibility with the named actions. A click selects it through the session.
struct FilesGalleryItem {
    FilesTrayEntry entry;
    std::shared_ptr<FilesActivitySession> session;
    std::shared_ptr<FilesTrayStore> store;
    FileOperationCoordinator* operations { nullptr };
    std::shared_ptr<FilesThumbnailCache> cache;
    std::shared_ptr<FilesThumbnailObservation> thumbnailUpdates;
    ui::State<bool> isHovered { false };

    static bool reservesRecovery(const FilesTrayEntry& entry);
    // 92 points, or 112 with the recovery strip.
    static double tileHeight(const FilesTrayEntry& entry);
    static std::string statusText(const FilesTrayEntry& entry);
    std::optional<std::string> recoveryTitle() const;
    std::optional<std::string> recoverySymbol() const;
    std::string recoveryHint() const;
    std::string accessibilityValue() const;
    std::string accessibilityHint() const;
    std::string tooltip() const;
    bool isRecoveryEnabled() const;
    void recover() const;

    // The body reads only the entry and what it observes (the session, the store, the coordinator and the
    // thumbnail updates), so a tile already on screen is not evaluated again while the gallery scrolls.
    bool operator==(const FilesGalleryItem& o) const {
        return entry == o.entry && session == o.session && store == o.store && operations == o.operations && cache == o.cache
            && thumbnailUpdates == o.thumbnailUpdates;
    }

    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
