/*
 * Turns a frame into a list of faces by joining three detector results: landmark observations
 * decide which faces exist, and rectangle and quality observations are matched to them by box
 * overlap. Faces are sorted by height and cut to the limit before the costlier work on each one.
 * Pose angles come from the matched rectangle where it has them and from fallbacks otherwise. A
 * print needs a crop, which is cut in pixels, exposure-normalised if the embedder asks, and then
 * embedded. The geometry and exposure helpers answer none when their input gives nothing to
 * measure.
 */
#include "Tarnwick/LockScreen/FaceUnlockAnalyzer.hpp"

#include <algorithm>
#include <cmath>

#include "Tarnwick/LockScreen/FaceImageWork.hpp"

namespace tarnwick {

namespace {

template <class Observation> std::vector<Rect> observationBoxes(const std::vector<Observation>& observations) {
    std::vector<Rect> boxes;
    boxes.reserve(observations.size());
    for (const auto& o : observations) boxes.push_back(o.boundingBox);
    return boxes;
}

std::optional<double> landmarkMeanPixelY(const std::vector<Point>& points, double imageHeight) {
    if (points.empty()) return std::nullopt;
    double sum = 0;
    for (const Point& p : points) sum += p.y * imageHeight;
    return sum / double(points.size());
}

// Height over width of the outline's bounding box in pixels, so the frame's aspect ratio does not
// distort it: an outline 30 pixels wide and 9 high gives 0.3. Fewer than 4 points, or an outline
// without width, give none.
std::optional<double> eyeOutlineRatio(const std::vector<Point>& points, Size imageSize) {
    if (points.size() < 4) return std::nullopt;
    double minX = INFINITY, maxX = -INFINITY, minY = INFINITY, maxY = -INFINITY;
    for (const Point& p : points) {
        minX = std::min(minX, p.x * imageSize.width);
        maxX = std::max(maxX, p.x * imageSize.width);
        minY = std::min(minY, p.y * imageSize.height);
        maxY = std::max(maxY, p.y * imageSize.height);
    }
    const double width = maxX - minX;
    if (!(width > 0)) return std::nullopt;
    return (maxY - minY) / width;
}

}

// Two 100 × 100 boxes shifted sideways by 20 share 8000 of an enclosing 12000, a ratio of 0.67,
// and match; shifted by 40 they share 6000 of 14000, 0.43, and do not.
std::optional<std::size_t> FaceUnlockAnalyzer::bestOverlap(const Rect& face, const std::vector<Rect>& candidates) {
    std::optional<std::size_t> best;
    double bestRatio = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const Rect inter = face.intersection(candidates[i]);
        if (inter.isEmpty()) continue;
        const Rect enclosing = face.united(candidates[i]);
        const double enclosingArea = enclosing.width() * enclosing.height();
        if (!(enclosingArea > 0)) continue;
        const double ratio = inter.width() * inter.height() / enclosingArea;
        // The strict comparison with bestRatio is what keeps the earlier candidate on a tie.
        if (ratio > 0.5 && (!best || ratio > bestRatio)) {
            best = i;
            bestRatio = ratio;
        }
    }
    return best;
}

// Measures how far down the nose reaches between the eyes and the lips, in pixels with y up. With
// eyes at 300, lips at 200 and the lowest nose point at 240 the fraction is 0.6 and the pitch
// about 0; with the nose at 230 it is 0.7 and the pitch about 0.24.
std::optional<double> FaceUnlockAnalyzer::estimatedPitch(const platform::FaceLandmarks& landmarks, Size imageSize) {
    if (!landmarks.leftEye || !landmarks.rightEye || !landmarks.nose || !landmarks.outerLips) return std::nullopt;
    const auto leftY = landmarkMeanPixelY(*landmarks.leftEye, imageSize.height);
    const auto rightY = landmarkMeanPixelY(*landmarks.rightEye, imageSize.height);
    const auto lipsY = landmarkMeanPixelY(*landmarks.outerLips, imageSize.height);
    if (!leftY || !rightY || !lipsY || landmarks.nose->empty()) return std::nullopt;
    double noseLowY = INFINITY;
    for (const Point& p : *landmarks.nose) noseLowY = std::min(noseLowY, p.y * imageSize.height);
    const double eyeY = (*leftY + *rightY) * 0.5;
    const double span = eyeY - *lipsY;
    // Eyes level with or below the lips, or less than a pixel above them, would give a meaningless
    // or huge quotient. The negated form also turns away a NaN.
    if (!(span > 1.0)) return std::nullopt;
    return ((eyeY - noseLowY) / span - 0.6) * 2.4;
}

std::optional<double> FaceUnlockAnalyzer::eyeOpenness(const std::optional<platform::FaceLandmarks>& landmarks,
                                                      Size imageSize) {
    if (!landmarks) return std::nullopt;
    double sum = 0;
    int count = 0;
    // An eye that is missing or unmeasurable is left out of the mean, so one good eye is enough
    // for an answer.
    for (const auto* region : { &landmarks->leftEye, &landmarks->rightEye }) {
        if (!*region) continue;
        if (auto ratio = eyeOutlineRatio(**region, imageSize)) {
            sum += *ratio;
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    return sum / count;
}

// A box of 0.25 × 0.25 at (0.5, 0.5) in a 640 × 480 frame is 160 × 120 pixels centred on (400,
// 300), so the square has side 192 and starts at (304, 204). Near a frame edge the intersection
// trims it, and the result need not be square.
std::optional<Rect> FaceUnlockAnalyzer::cropRect(const Rect& boundingBox, int frameWidth, int frameHeight) {
    const double w = frameWidth, h = frameHeight;
    const Rect pixels(boundingBox.minX() * w, boundingBox.minY() * h, boundingBox.width() * w, boundingBox.height() * h);
    const double side = std::max(pixels.width(), pixels.height()) * 1.2;
    const Rect square(pixels.midX() - side / 2, pixels.midY() - side / 2, side, side);
    const Rect inside = square.integral().intersection(Rect(0, 0, w, h));
    if (inside.width() < 24 || inside.height() < 24) return std::nullopt;
    return inside.integral();
}

// In stops, where one stop doubles the light: a level of 0.05 gives +2 and 0.8 gives -2. A level
// of 0.021 would need about 3.25 and is held at 3.
std::optional<double> FaceUnlockAnalyzer::exposureAdjustment(double level) {
    if (!(level > 0.02)) return std::nullopt;
    return std::clamp(std::log2(0.2 / level), -3.0, 3.0);
}

platform::BgraImage FaceUnlockAnalyzer::normaliseExposure(const platform::BgraImage& image) {
    // Desaturating comes first so that the red channel alone can stand for the brightness of the
    // whole image.
    platform::BgraImage grey = faceimage::desaturated(image);
    if (auto ev = exposureAdjustment(faceimage::areaAverageRedLevel(grey))) return faceimage::exposureAdjusted(grey, *ev);
    return grey;
}

std::optional<platform::BgraImage> FaceUnlockAnalyzer::faceImage(const Rect& boundingBox,
                                                                 const platform::BgraImage& frame) const {
    const auto rect = cropRect(boundingBox, frame.width(), frame.height());
    if (!rect) return std::nullopt;
    platform::BgraImage crop = faceimage::cropped(frame, *rect);
    if (crop.isNull()) return std::nullopt;
    if (embedder->normalisesExposure()) crop = normaliseExposure(crop);
    return crop;
}

Result<std::vector<FaceUnlockFace>> FaceUnlockAnalyzer::analyze(const platform::BgraImage& frame,
                                                                const Options& options) const {
    auto found = m_vision.detectFaces(frame, options.wantsQuality);
    if (!found) return found.error();
    // Sorting and cutting work on a copy of the landmark list; the stable sort keeps faces of
    // equal height in the detector's order.
    std::vector<platform::FaceLandmarkObservation> observed = found->landmarks;
    std::stable_sort(observed.begin(), observed.end(), [](const auto& a, const auto& b) {
        return a.boundingBox.height() > b.boundingBox.height();
    });
    if (observed.size() > options.maximumFaces) observed.resize(options.maximumFaces);
    const std::vector<Rect> rectangleBoxes = observationBoxes(found->rectangles);
    // Left empty when quality is not wanted, so bestOverlap finds no match and found->qualities is
    // never indexed.
    const std::vector<Rect> qualityBoxes = options.wantsQuality ? observationBoxes(found->qualities) : std::vector<Rect> {};
    const Size imageSize { double(frame.width()), double(frame.height()) };

    std::vector<FaceUnlockFace> faces;
    faces.reserve(observed.size());
    for (const auto& o : observed) {
        FaceUnlockFace face;
        face.boundingBox = o.boundingBox;
        const platform::FaceRectangleObservation* companion = nullptr;
        // The boxes were copied in the order of found->rectangles, so the index is valid for both
        // lists.
        if (auto i = bestOverlap(o.boundingBox, rectangleBoxes)) companion = &found->rectangles[*i];
        if (companion && companion->pitch) {
            face.pitch = *companion->pitch;
        } else if (auto estimate = o.landmarks ? estimatedPitch(*o.landmarks, imageSize) : std::nullopt) {
            face.pitch = *estimate;
            face.pitchIsEstimated = true;
        }
        // Each angle falls back on its own: a matched rectangle may supply the roll while the yaw
        // comes from the landmark observation, or is 0 when neither has one.
        face.roll = (companion && companion->roll) ? *companion->roll : o.roll.value_or(0);
        face.yaw = (companion && companion->yaw) ? *companion->yaw : o.yaw.value_or(0);
        face.eyeOpenness = eyeOpenness(o.landmarks, imageSize);
        if (auto i = bestOverlap(o.boundingBox, qualityBoxes); i && found->qualities[*i].captureQuality)
            face.captureQuality = double(*found->qualities[*i].captureQuality);
        // The height is a fraction of the frame's height, like the box. A failed crop or embedding
        // leaves the print absent, and the face is still reported.
        if (options.wantsPrint && o.boundingBox.height() >= options.minimumFaceHeightForPrint)
            if (auto crop = faceImage(o.boundingBox, frame))
                if (auto print = embedder->embed(*crop)) face.print = std::move(*print);
        faces.push_back(std::move(face));
    }
    return faces;
}

void FaceUnlockAnalyzer::warmUp() const {
    const std::uint8_t half = faceimage::srgbByteFromLinear(0.5);
    const platform::BgraImage grey = platform::BgraImage::filled(640, 480, half, half, half);
    (void)analyze(grey, Options { false, false, 0, 1 });
    // Embeds a fixed central box of 160 × 160 pixels directly, because the analysis above asks for
    // no print and a plain grey frame has no face to crop.
    if (auto crop = faceImage(Rect(0.375, 1.0 / 3, 0.25, 1.0 / 3), grey)) (void)embedder->embed(*crop);
}

}
