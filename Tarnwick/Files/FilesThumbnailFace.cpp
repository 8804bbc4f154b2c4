/*
 * Draws an entry's icon and, once the cache holds an image, the thumbnail over it. The body only
 * reads what is in memory; loading is left to a task attached to the view, which runs
 * loadThumbnail while the face is visible. Visibility and the cache's taskKey together form the
 * task's id, so scrolling into view, an edited file or a retry starts a new task. The body also
 * observes updates, which brings it back to read the cache again.
 */
#include "Tarnwick/Files/FilesThumbnailFace.hpp"

#include <algorithm>

#include "Foundation/TextFormat.hpp"
#include "Foundation/TypeIdentifier.hpp"
#include "Tarnwick/Files/FilesActivityView.hpp"
#include "Tarnwick/Files/FilesThumbnailCache.hpp"
#include "Tarnwick/Files/FilesTrayStore.hpp"
#include "Tarnwick/Island/IslandLayoutScale.hpp"
#include "UI/Materials.hpp"
#include "UI/ScrollVisibility.hpp"
#include "UI/UI.hpp"
#include "UI/ViewTask.hpp"

namespace tarnwick {

using namespace ui;

namespace {

// A face that is not visible starts nothing; its task ends at once.
Task<> loadWhileVisible(bool visible, std::shared_ptr<FilesThumbnailCache> cache, FilesTrayEntry entry,
                        std::shared_ptr<FilesTrayStore> store) {
    // The parameters are taken by value so that the coroutine's frame owns them; references could
    // dangle once it is suspended and the view has been replaced.
    if (!visible) co_return;
    auto loading = cache->loadThumbnail(entry, store);
    co_await loading;
}

}

double FilesThumbnailFace::hairlineWidth(double factor, double displayScale) {
    // At the normal size the line is half a point on any display. Other factors snap to whole
    // device pixels, at least one, to stay sharp: factor 1.5 at display scale 2 gives 1.5 pixels,
    // rounded to 2, so 1 point. The display scale must not be zero.
    if (factor == 1) return 0.5;
    const double pixels = std::max(1.0, roundHalfAwayFromZero(0.5 * factor * displayScale));
    return pixels / displayScale;
}

ui::View FilesThumbnailFace::body(const ui::Environment& env) const {
    const IslandLayoutScale pt = env.get<IslandLayoutScaleKey>();
    const double f = pt.factor;
    const bool reduceMotion = env.get<ReduceMotionKey>();
    const auto image = cache->cachedImage(entry);
    // Asked for even when there is an image, and it may queue a lookup, so the icon is at hand if
    // the image is evicted later.
    const platform::Bitmap icon = cache->icon(entry);
    const double hairline = hairlineWidth(f, pt.displayScale);
    const bool hasImage = image.has_value();
    // Judged by the file name alone; the contents are not read.
    const auto type = TypeIdentifier::fromFileName(entry.url.filename(), TypeIdentifier::data());
    const bool isPage = type && type->conforms(TypeIdentifier::pdf());

    // Captures by value, because the reader may call this after body has returned.
    View stack = GeometryReader([=](const GeometryProxy& proxy) {
        const Size size = proxy.size();
        Views layers;
        View iconLayer = icon.isNull() ? View(Color::clear)
                                       : View(Image(icon).resizable().interpolation(platform::Interpolation::high).scaledToFit());
        // Hidden by opacity rather than left out, so the icon can fade while the thumbnail
        // appears.
        layers.push_back(iconLayer.padding(4 * f).accessibilityIdentifier("FilesThumbnailFace.icon").opacity(hasImage ? 0 : 1));
        if (image) {
            const RoundedRectangle outline(6 * f, CornerStyle::continuous);
            // A page keeps its head in the frame: cropped about its centre, its first line would be cut off above.
            layers.push_back(Image(*image).resizable().interpolation(platform::Interpolation::high).scaledToFill()
                                 .frame(ui::width(size.width).height(size.height), isPage ? Alignment::top : Alignment::center)
                                 .clipShape(outline)
                                 .overlay(outline.strokeBorder(primary.opacity(0.18), hairline))
                                 .transition(AnyTransition::opacity())
                                 .accessibilityIdentifier("FilesThumbnailFace.thumbnail"));
        }
        // Tied to hasImage, so only the change between icon and thumbnail animates, not a resize;
        // reduced motion turns it off.
        return ZStack(Alignment::center, layers)
            .animation(reduceMotion ? std::nullopt : std::optional<Animation>(filesQuickAnimation()), hasImage)
            .frame(ui::width(size.width).height(size.height), Alignment::center);
    });
    if (entry.availability == FilesAvailability::cloudOnly) {
        View badge = Image::system("icloud.and.arrow.down")
                         .font(Font::system(10 * f, Weight::medium))
                         .padding(3 * f)
                         .background(GlassEffectView::material(Material::regular).clipShape(Circle()));
        stack = stack.overlay(badge, Alignment::bottomTrailing);
    }
    // Reads "true|" or "false|" followed by the task key, so a change in either part replaces the
    // running task.
    const std::string taskID = std::string(isVisible.get() ? "true" : "false") + "|" + cache->taskKey(entry);
    // A binding, not a copy of the state: the reader is itself a view whose copies adopt states of their own.
    const Binding<bool> visible = isVisible.binding();
    View face = stack.frame(ui::maxWidth(ui::infinity).maxHeight(ui::infinity), Alignment::center).accessibilityHidden(true);
    // The state is written only when visibility really changes, since each write would have the
    // body evaluated again.
    return onScrollVisibilityChange(std::move(face), visibilityThreshold, [visible](bool now) {
               if (visible.get() != now) visible.set(now);
           })
        .task(taskID, [cache = cache, store = store, entry = entry, shown = isVisible.get()] {
            // The captured flag is the same value that went into the id, so a task started under a
            // "false" id ends without loading.
            return loadWhileVisible(shown, cache, entry, store);
        })
        .observe(*updates);
}

}
