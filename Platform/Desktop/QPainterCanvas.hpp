#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QRect>
#include <QRegion>

#include "Platform/Canvas.hpp"
#include "Platform/KeptLayers.hpp"

class QImage;
class QPoint;
class QPointF;
class QPaintDevice;
class QPainter;
class QRectF;
class QRegion;
class QTransform;

namespace tarnwick::platform::desktop {

// The pixels (at one pixel a point) whose centres a path covers, by the non-zero winding rule.
QRegion regionOf(const Path& path);
// The pixels of `area` in an ARGB32 image whose alpha is at least 128: what a mask of the image keeps.
QRegion alphaRegion(const QImage& image, const QRect& area);

// A painter kept begun on a panel's image from one frame to the next, where beginning one each frame costs more
// than a small frame's drawing. Each frame draws from the state a fresh painter has. It is ended before the
// image is replaced or destroyed; meanwhile Qt makes a copy of the image a deep one.
class KeptPainter {
public:
    KeptPainter();
    ~KeptPainter();
    KeptPainter(const KeptPainter&) = delete;
    KeptPainter& operator=(const KeptPainter&) = delete;
    void end();

private:
    friend class QPainterCanvas;
    std::unique_ptr<QPainter> m_painter;
    // What lies under a layer drawn alone (see LayerKeeping::keepUnderNextLayer), in the target's device pixels,
    // the pixels the layer left there, and the frame that kept them.
    struct Under {
        std::uint64_t key;
        QRect pixels;
        QImage under, after;
        std::uint64_t keptIn;
    };
    std::vector<Under> m_unders;
    // The images of the two layers a frame drawn alone opens (the one put back over, and the layer drawn alone in
    // it), the pixels they hold, and painters kept begun on them: each such frame opens the same two at the same sizes.
    struct Held {
        std::unique_ptr<QImage> image;
        QRect dirty;
        std::unique_ptr<QPainter> painter;
        bool lent { false };
    };
    std::array<Held, 2> m_held;
    std::uint64_t m_frames { 0 };
    std::vector<Under>::iterator under(std::uint64_t key);
};

// Draws into an image with QPainter; `scale` is pixels per point. Layers are offscreen images that are
// masked, blurred, shadowed and blended back when they end; what a named layer composed is kept for later
// frames. Needs a QGuiApplication for text.
class QPainterCanvas final : public OffscreenCanvas, public LayerKeeping {
public:
    QPainterCanvas(Size points, double scale = 1, Color background = { 0, 0, 0, 0 });
    // Draws into a panel's backing image (ARGB32 premultiplied, `scale` pixels per point), cleared first.
    QPainterCanvas(QImage& target, double scale, Color background = { 0, 0, 0, 0 });
    // Draws again only `region` (points) of a kept backing image: it alone is cleared, and drawing is clipped to it.
    // Its pixels in `clear` are known to be clear, and are not cleared again: a fresh image's pages are touched
    // only where drawing reaches. With `kept`, the painter it holds for `target` draws, and is kept for the next frame.
    QPainterCanvas(QImage& target, double scale, const Rect& region, const QRegion& clear = {}, KeptPainter* kept = nullptr);
    // Draws on a device without pixels to hand back (a PDF page) whose unit is one point (72 dpi); its
    // snapshot is empty. Drawing ends with end() or the canvas's end.
    explicit QPainterCanvas(QPaintDevice& device);
    ~QPainterCanvas() override;

    void save() override;
    void restore() override;
    void concatenate(const AffineTransform& t) override;
    void clip(const Path& path, bool antialias = true) override;
    void multiplyOpacity(double opacity) override;
    void fill(const Path& path, const Paint& paint, bool antialias = true) override;
    void stroke(const Path& path, const Paint& paint, const StrokeStyle& style) override;
    std::optional<Rect> clipBounds() override;
    void drawImage(const Bitmap& image, const Rect& destination, Interpolation interpolation) override;
    void drawText(const TextRun& run, Point baselineOrigin, const Paint& paint) override;
    void beginLayer(const LayerStyle& style, const Rect& bounds) override;
    bool beginKeptLayer(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp, bool reuse,
                        const LayerChange* change = nullptr, bool* resampled = nullptr) override;
    bool beginKeptAside(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp,
                        const LayerChange* change = nullptr) override;
    bool endedLayerCoarser() const override { return m_endedCoarser; }
    std::optional<int> missingFadeEnd(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp) override;
    void beginFadeEnd(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp, int end) override;
    bool composeFade(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp, double weight) override;
    void beginMask() override;
    void endLayer() override;
    void keepUnderNextLayer(std::uint64_t key, const Rect& frame) override;
    std::optional<Rect> keptUnder(std::uint64_t key) override;
    bool putBackUnder(std::uint64_t key) override;
    std::unique_ptr<OffscreenCanvas> makeOffscreen(Size size, double resolution = 1) override;
    double pixelsAPoint() const override { return m_scale; }
    Bitmap snapshot() override;

    // Ends the painting; the canvas cannot be drawn on afterwards.
    void end();
    // Once ended, the pixels of the region drawn again that no drawing reached: they are clear.
    const QRegion& leftClear() const { return m_leftClear; }
    // Ends the painting of an image canvas and hands back its image.
    const QImage& finish();
    Bitmap bitmap();
    bool writePng(const std::filesystem::path& file);
    // Frees the layer images, blurs and layers' results kept for later frames on this thread, once drawing has paused.
    static void releaseLayerBuffers();
    // What the layers' results kept on this thread hold.
    static std::size_t keptLayerBytes();
    // What the free layer images and blocks and the blurs kept on this thread hold, and the blurs alone.
    static std::size_t pooledLayerBytes();
    static std::size_t blurBytes();
    // How many curved shapes (a symbol's) were drawn into images of their own on this thread: each is drawn once in
    // its colour, scale and place within a pixel, and copied in wherever it is drawn again.
    static long stampsDrawn();
    // What the stamps kept on this thread hold.
    static std::size_t stampBytes();
    // Kept images no frame on this thread used for `idleLifetime` seconds of the main loop's clock (what only a
    // closed panel drew) are freed when a canvas finishes; then, and on a release, the allocator is asked to give
    // what it holds free back to the system.
    static constexpr double idleLifetime = 10;
    static void releaseIdleLayerBuffers();
    // For tests: what gives freed memory back (`malloc_trim(0)` without one).
    static void setMemoryTrim(std::function<void()> trim);
    // What drawing on this thread did so far, for tests that count a frame's work: layers drawn into, layers
    // put back from what was kept, pixels of layers blended back, layer images made, and blurs and shadows made
    // rather than found kept, with the pixels the shadows blurred.
    struct Counts {
        long layersDrawn { 0 };
        // Pixels of layers' content scaled by their masks' alpha (those under full alpha pass by).
        long pixelsMasked { 0 };
        long layersPutBack { 0 };
        // Fades composed from the two ends a layer kept (a frame of a cross-fade), not drawn.
        long fadesComposed { 0 };
        long pixelsComposited { 0 };
        // Of those, pixels copied in over blank ones (drawn in source mode), neither cleared nor blended first.
        long pixelsCopiedIn { 0 };
        long imagesAllocated { 0 };
        // Painters begun: on a target, a layer's image or mask, or what a layer put back draws into.
        long paintersBegun { 0 };
        long blurs { 0 };
        long pixelsBlurred { 0 };  // of the shadows made
        long layerPixelsBlurred { 0 };  // of the layers' own blurs made
        // Blurs and shadows made that are kept for later frames to find.
        long blursKept { 0 };
        // Shadows cast from a layer's alpha, and those a frame in motion took from one cast earlier, stretched.
        long shadowsCast { 0 };
        long shadowsStretched { 0 };
        // Pixels of stretched shadows the canvas resampled itself, not the painter.
        long shadowPixelsResampled { 0 };
        // Pixels of kept layers scaled in motion the canvas resampled itself, not the painter.
        long layerPixelsResampled { 0 };
        // Of those, pixels written where nothing was drawn yet: neither cleared first nor read to blend over.
        long layerPixelsResampledOverBlank { 0 };
        // Bytes of the shadow images made (a black one is kept as alpha alone, a byte a pixel).
        long shadowBytes { 0 };
        // Fills traced by Qt's path rasterizer (a stamp's or a piece's first drawing included), and upright capsules
        // put together from pieces kept for their width and place.
        long pathsRasterized { 0 };
        // Clips Qt traced from a curved path: none where drawing stayed within what the path covers whole.
        long clipPathsTraced { 0 };
        // Times Qt was asked whether such a path covers a rectangle whole, where the rectangles it held did not tell.
        long clipHoldsAsked { 0 };
        long capsulesFromPieces { 0 };
        // Device pixels of the shapes handed to fill, as far as their bounds reach (a rectangle cut to the clip).
        long pixelsFilled { 0 };
        // Pixels of new stamps searched for the bounds of their ink.
        long stampPixelsSearched { 0 };
        // Rectangles of stale pixels (what a frame must clear before it draws there) cleared as drawing reached them.
        long staleRectsCleared { 0 };
        // And their pixels.
        long stalePixelsCleared { 0 };
        // Named layers small enough that their pixels are kept in a copy, their image going back to the pool.
        long smallLayersCopied { 0 };
        // Scaled images handed to Qt premultiplied, which it samples on its fast path.
        long imagesPremultiplied { 0 };
        // Layers drawn alone over what was kept under them, and the pixels put back for them.
        long layersDrawnAlone { 0 };
        long pixelsPutUnder { 0 };
        // Pixels copied to keep what lies under such a layer (and what it left there), as a frame drawn whole keeps them.
        long pixelsKeptUnder { 0 };
        // Pages of new layer images mapped at once before drawing reached them, rather than faulted in one by one.
        long pagesMappedAhead { 0 };
        // Milliseconds spent in each stage of the layers' work: making new layer images (allocating and clearing
        // them), blurring layers, making shadows, masking, and blending back.
        double freshMs { 0 };
        // And mapping the pages of new layer images before drawing reaches them: what a first frame pays the system.
        double mapMs { 0 };
        double blurMs { 0 };
        double shadowMs { 0 };
        double maskMs { 0 };
        double composeMs { 0 };
        // Milliseconds spent drawing text (shaping it, and its glyphs on first use) and images, for the frame log.
        double textMs { 0 };
        double imageMs { 0 };
        // And filling shapes, stroking them and clipping to them, counted only while frames are logged (a frame
        // makes these calls by the thousand).
        double fillMs { 0 };
        double strokeMs { 0 };
        double clipMs { 0 };
    };
    static Counts& counts();

private:
    struct Surface;
    // Surfaces go to the thread's spare ones as they end, their painters ended and their lists kept for the next:
    // a frame opens several.
    struct Recycle {
        void operator()(Surface* s) const;
    };
    using SurfacePtr = std::unique_ptr<Surface, Recycle>;
    static SurfacePtr newSurface();
    static std::vector<std::unique_ptr<Surface>>& spareSurfaces();
    QPainter& painter();
    // Restores the state restore() left open, if any (see restore()), and drops a clip traced ahead for the open
    // state (see unclip()) but for drawing that reaches `drawing` (the painter's coordinates) within its bounds.
    void restoreUnrestored(const QRectF* drawing = nullptr);
    // Adds a drawing call to the shape of the open layer's alpha (see shapeWord).
    void fold(std::uint64_t call, std::uint64_t word, const Paint* paint = nullptr);
    void begin(Color background, const Rect* region = nullptr, const QRegion& clear = {});
    void beginOn(QPaintDevice& device);
    // Ends the target's painting, or hands its painter back to what keeps it.
    void endTarget();
    // Notes that drawing on the open layer reached `area` (the painter's coordinates, widened by `reach`); with
    // `askBlank`, whether nothing was drawn there yet in this frame (its pixels are clear once noted).
    bool ink(const QRectF& area, double reach, bool askBlank = false);
    // The same for a stroke of `path`, noted along its segments where the line runs around a large clear middle.
    void inkAlong(const Path& path, const QRectF& area, double reach);
    // Whether drawing within `area` (the painter's coordinates, widened by `reach`) is done, on a layer drawn
    // again only where it changed: 0 not at all, 2 clipped to that (the caller restores the painter after), 1 as it is.
    int limited(const QRectF& area, double reach);
    // Whether the open surface's pending path clip (see clip()), if any, cuts nothing within `reach` (its device
    // pixels): all of it lies inside what the path covers whole.
    bool clipHolds(QRect reach);
    // Clips by the open surface's pending path clip unless drawing within `reach` (none: anywhere) stays inside
    // what the path covers whole.
    void unclip(const std::optional<QRect>& reach);
    // The same for drawing within `area` (the painter's coordinates) widened by `reach`.
    void unclip(const QRectF& area, double reach);
    // Whether nothing was drawn yet in this frame over `area` (device pixels of what the open painter draws into),
    // so pixels drawn whole over it may be copied in: then it is noted drawn, and what it held is not cleared.
    bool claimBlank(const QRect& area);
    // The same, into a layer whose clip may cut `area`: where nothing was drawn yet over all of it, the pixels the
    // clip covers whole are claimed, and the rest is left to be cleared; then what is drawn there in source mode
    // gives what blending gives over cleared pixels. Given `widest`, only the largest rectangle the clip covers whole
    // is claimed, and set there.
    bool claimCoveredBlank(const QRect& area, QRect* widest = nullptr);
    // The same for an image stretched over `drawn` (device pixels, transform reset) where that gives the pixels
    // blending gives: whether to draw it in source mode.
    bool claimStretchedBlank(const QRectF& drawn);
    // A rectangle filled with a plain colour (within `area`, the painter's coordinates) under the open layer's clip,
    // where nothing was drawn yet over all it reaches: the pixels it and the clip cover whole are claimed (see
    // claimCoveredBlank), and the fill is to be drawn in source mode.
    bool claimCoveredFill(const Path& path, const QRectF& area);
    // The pixels a fill of `path` (within `area`, the painter's coordinates) covers whole and may be copied in
    // over what nothing was drawn on yet (claimed, when it may).
    std::optional<QRect> fillsWhole(const Path& path, const QRectF& area);
    struct FadeEnds;
    // The two ends of a fade kept for a layer of `style` at `bounds` as it would be composed now; none where either
    // is not, or where the open surface's state is more than composeFade() composes.
    std::optional<FadeEnds> fadeEnds(const LayerStyle& style, const Rect& bounds, std::uint64_t identity, std::uint64_t stamp, std::optional<int>* missing);
    // The pixels of the open surface a layer of `style` within `bounds` takes.
    QRect layerPixels(const LayerStyle& style, const Rect& bounds);
    // Opens a layer over `pixels` of the open surface, drawing into `image` (which holds pixels in `dirty`) or
    // a cleared image from the pool.
    void openLayer(const LayerStyle& style, const QRect& pixels, std::unique_ptr<QImage> image, const QRect& dirty);
    // Draws a layer's shadow and pixels (device pixels of the open surface) into the open surface; with `move`, a
    // kept layer's (device pixels of the target) through it, to where they go now, resampled.
    // `shadowDrawn`, where not empty, is the size (device pixels) a shadow made smaller is drawn at.
    // `clearPart`: pixels of `from` known clear, which blending over leaves as they are.
    void blendBack(const LayerStyle& style, const QImage* shadow, QPointF shadowAt, const QImage& source, QPoint at, const QRect& from,
                   const QTransform* move = nullptr, QSize shadowDrawn = {}, const QRect& clearPart = {});
    // Ends the open layer, composing it into its parent.
    void endOpenLayer();
    // Takes the layer just opened as the one to keep what lies under, where a request waits for one (see
    // keepUnderNextLayer): it is kept as the layer it was drawn into is composed.
    void keepUnder(const LayerStyle& style);
    // Takes the layer just opened as drawn again alone over what putBackUnder() put back for it (see Keeping::again).
    bool keepsPutBack();
    // Whether the layer ending is the one drawn again alone over what was put back.
    bool drawsAgainAlone() const;
    // The request to keep what lies under the next layer, and then the layer open that took it.
    struct Keeping {
        std::uint64_t key { 0 };
        Rect frame;
        std::size_t depth { 0 };
        // What it can reach (the target's device pixels), the box kept around that, and what it left there.
        QRect ink, pixels;
        QImage left;
        // Drawn again alone over what putBackUnder() put back: what lies under it stands, only what it left is new.
        bool again { false };
    };
    std::optional<Keeping> m_keeping;
    // The key whose pixels putBackUnder() put back in this frame.
    std::uint64_t m_putBack { 0 };
    std::unique_ptr<QImage> m_ownTarget;
    // What a layer put back from what was kept is drawn into: nothing. Taken from the thread's spare ones.
    QImage& sink();
    std::unique_ptr<QImage> m_sink;
    QImage* m_target;
    KeptPainter* m_kept { nullptr };
    std::vector<SurfacePtr> m_surfaces;  // the target first, then open layers
    double m_scale;
    QRect m_region;  // the target's device pixels this canvas draws
    QRegion m_leftClear;  // once ended: what of the region no drawing reached
    bool m_endedCoarser { false };
    bool m_beginningAside { false };  // a layer drawn aside is drawn whole, whatever the clip
};

}
