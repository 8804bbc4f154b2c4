#pragma once
#include <cstdint>
#include <functional>
#include <optional>

class QImage;
class QPoint;
class QRect;
class QSize;

namespace tarnwick::platform::desktop {

// An approximate gaussian blur of deviation `sigma` pixels, in place, on a premultiplied ARGB32 image:
// three box passes each way. A wide blur runs on a smaller copy and is scaled back, since a wide
// gaussian keeps no detail a smaller image would lose.
void blurImage(QImage& image, double sigma);

// The pixels of `part` as `blurImage` gives them, made from the whole image; the rest are left as they come. Where
// the blur runs on a smaller copy, the whole image is blurred.
void blurImagePart(QImage& image, double sigma, const QRect& part);

// Where `blurImage` blurs a smaller copy at `sigma`: the pixels of an image of `size` that `reducedBlurPart` reads
// for `part`. None where it blurs the image itself.
std::optional<QRect> reducedBlurReads(QSize size, double sigma, const QRect& part);

// What `blurImage` gives in `part` of the `area` pixels of `image`, where it blurs a smaller copy: an image of
// `part`'s size (clear beyond the area), made on the whole area's grid from only the pixels its scaling and passes
// read there. Null where `reducedBlurReads` gives none.
QImage reducedBlurPart(const QImage& image, const QRect& area, double sigma, const QRect& part);

// What writes row y of an image's alpha into `row`: each of its bytes.
using AlphaRows = std::function<void(int y, std::uint8_t* row)>;

// What `blurImagePart` gives in `part` of an image of `size` whose colour channels are clear and whose alpha
// `alphaRow` writes, as an alpha image (QImage::Format_Alpha8) of `part`'s size, the colour being clear: made from
// the alpha alone, with no image of the whole size.
QImage blurAlphaPart(QSize size, double sigma, const QRect& part, const AlphaRows& alphaRow);

// The alpha of `source`'s pixels in `read` averaged over blocks of `r` × `r`, into `to` (`size`, rows its width
// apart): pixel (x, y) counts in block ((x, y) + `offset`) / r (the last one where that lies beyond), which must be
// at or after the first; each block's sum of alpha over r², rounded, pixels it holds outside `read` clear.
void averageAlphaOverBlocks(const QImage& source, const QRect& read, QPoint offset, int r, QSize size, std::uint8_t* to);

// How far, in pixels each way, a pixel that `blurImage` gives at `sigma` reads the image: a part blurred with this
// much of the image around it gives the pixels the whole would. None where the blur runs on a smaller copy, whose
// pixels depend on the whole image's size.
std::optional<int> blurSupport(double sigma);

// How many box averages the blurs on this thread have made so far, each pass's counted; the others were copied from
// the row before, which read the same. For tests that hold the passes to their shortcuts.
std::uint64_t blurAveragesMade();

// How many times smaller than the image the copy is that `blurImage` blurs at `sigma`: 1 where it blurs the image
// itself.
int blurReduction(double sigma);

}
