#pragma once
#include <memory>

#include "Tarnwick/Files/FilesTrayEntry.hpp"
#include "UI/State.hpp"
#include "UI/View.hpp"

namespace tarnwick {

class FilesThumbnailCache;
class FilesThumbnailObservation;
class FilesTrayStore;

// One entry's picture in a gallery tile: its icon until a rendered thumbnail is in memory, then the thumbnail,
// with a badge for a file only in the cloud. It loads only while at least a tenth of it is visible.
struct FilesThumbnailFace {
    static constexpr double visibilityThreshold = 0.1;

    FilesTrayEntry entry;
    std::shared_ptr<FilesThumbnailCache> cache;
    std::shared_ptr<FilesTrayStore> store;
    std::shared_ptr<FilesThumbnailObservation> updates;
    ui::State<bool> isVisible { false };

    // A whole number of device pixels, at least one; half a point at the design factor.
    static double hairlineWidth(double factor, double displayScale);
    // What the body reads beyond these comes through `updates`, which it observes.
    bool operator==(const FilesThumbnailFace& o) const {
        return entry == o.entry && cache == o.cache && store == o.store && updates == o.updates;
    }
    ui::View body(const ui::Environment& env) const;
    TARNWICK_VIEW_MODIFIERS
};

}
