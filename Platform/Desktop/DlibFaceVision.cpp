/*
 * Finds faces and their landmarks in BGRA images with dlib, estimates head angles with OpenCV, and
 * turns face crops into descriptors with dlib's recognition network. Detection converts a frame to
 * grey, runs the detector and the landmark predictor, and reports boxes and points in unit
 * coordinates with y upward. Recognition loads and checks a weights file, aligns each crop by its
 * landmarks and runs the network on the result. Both paths can share one Detector, whose lock must
 * be held while its members run; each descriptor model has a second lock for its network.
 */
#include "Platform/Desktop/DlibFaceVision.hpp"

// dlib and OpenCV stay in this one file: their headers are heavy.
#include <dlib/dnn.h>
#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <array>
#include <cmath>
#include <fstream>
#include <sstream>

#include "Foundation/Bytes.hpp"
#include "Foundation/Crypto.hpp"
#include "Foundation/Logger.hpp"
#include "Platform/FaceDescriptorDistance.hpp"

namespace tarnwick::platform::desktop {

namespace {

constexpr std::string_view dlibVisionErrorDomain = "tarnwick.faceVision";

const Logger& dlibVisionLog() {
    static const Logger log("Tarnwick", "FaceVision");
    return log;
}

// dlib's face recognition network (the 128-value descriptor of a 150 × 150 aligned face); its weights file
// must match this shape exactly.
namespace recognition {
using namespace dlib;
// Adds a block's output to its own input, which tag1 remembers. The type nests inside out: the
// innermost layer runs first.
template <template <int, template <typename> class, int, typename> class block, int N,
          template <typename> class BN, typename SUBNET>
using residual = add_prev1<block<N, BN, 1, tag1<SUBNET>>>;
// The halving form: the block runs with stride 2, while skip1 goes back to the remembered input
// and averages it over 2 × 2 squares, so both branches shrink before add_prev2 sums them. Where
// their channel counts differ, dlib treats the absent values as zero.
template <template <int, template <typename> class, int, typename> class block, int N,
          template <typename> class BN, typename SUBNET>
using residual_down = add_prev2<avg_pool<2, 2, 2, 2, skip1<tag2<block<N, BN, 2, tag1<SUBNET>>>>>>;
// Two 3 × 3 convolutions with N filters; only the one that runs first takes the stride.
template <int N, template <typename> class BN, int stride, typename SUBNET>
using block = BN<con<N, 3, 3, 1, 1, relu<BN<con<N, 3, 3, stride, stride, SUBNET>>>>>;
// `affine` fills the BN slot: a fixed scale and offset per channel, which does not depend on the
// other images in a batch as batch normalization does in training.
template <int N, typename SUBNET> using ares = relu<residual<block, N, affine, SUBNET>>;
template <int N, typename SUBNET> using ares_down = relu<residual_down<block, N, affine, SUBNET>>;
template <typename SUBNET> using alevel0 = ares_down<256, SUBNET>;
template <typename SUBNET> using alevel1 = ares<256, ares<256, ares_down<256, SUBNET>>>;
template <typename SUBNET> using alevel2 = ares<128, ares<128, ares_down<128, SUBNET>>>;
template <typename SUBNET> using alevel3 = ares<64, ares<64, ares<64, ares_down<64, SUBNET>>>>;
// The first group to run, despite its number; alevel0 runs last. A 150-pixel side is 72 after the
// 7 × 7 convolution and 35 after the pooling, which is what this group receives.
template <typename SUBNET> using alevel4 = ares<32, ares<32, ares<32, SUBNET>>>;
using network = loss_metric<fc_no_bias<128, avg_pool_everything<alevel0<alevel1<alevel2<alevel3<alevel4<
    max_pool<3, 3, 2, 2, relu<affine<con<32, 7, 7, 2, 2, input_rgb_image_sized<150>>>>>>>>>>>>>;
}

// The weights of the published network; a file with any other count is another network.
constexpr std::size_t recognitionParameterCount = 5607488;

Error visionError(long code, std::string message) { return Error(std::string(dlibVisionErrorDomain), code, std::move(message)); }

// Grey by integer Rec. 601 weights, as the detector was trained on.
dlib::array2d<unsigned char> greyOf(const BgraImage& frame) {
    dlib::array2d<unsigned char> grey(frame.height(), frame.width());
    for (int y = 0; y < frame.height(); ++y) {
        // The row's address is asked for anew on each row, so nothing here assumes that rows
        // follow one another without gaps.
        const std::uint8_t* p = frame.pixel(0, y);
        // Bytes are in blue, green, red, alpha order. The weights add up to 1000 and the 500
        // rounds to nearest: white stays 255, and pure red gives (255 * 299 + 500) / 1000 = 76.
        for (int x = 0; x < frame.width(); ++x, p += 4)
            grey[y][x] = (unsigned char)((p[2] * 299 + p[1] * 587 + p[0] * 114 + 500) / 1000);
    }
    return grey;
}

// Reorders the bytes to red, green, blue and drops alpha. The recognition path uses this colour
// form for both landmarks and the network's input.
dlib::matrix<dlib::rgb_pixel> rgbOf(const BgraImage& image) {
    dlib::matrix<dlib::rgb_pixel> rgb(image.height(), image.width());
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* p = image.pixel(0, y);
        for (int x = 0; x < image.width(); ++x, p += 4) rgb(y, x) = dlib::rgb_pixel(p[2], p[1], p[0]);
    }
    return rgb;
}

// The 68-point layout: the subject's right eye 36-41 (image left), left eye 42-47, nose 27-35, outer lips
// 48-59, chin 8.
std::vector<Point> unitPoints(const dlib::full_object_detection& shape, int from, int to, int width, int height) {
    std::vector<Point> out;
    for (int i = from; i <= to; ++i) {
        const auto p = shape.part(i);
        // Half a pixel is added to name the pixel's centre, and y is turned to point upward. In a
        // 200 × 100 image, pixel (49, 24) becomes (0.2475, 0.755). Both `from` and `to` are
        // included.
        out.push_back(Point { (double(p.x()) + 0.5) / width, 1.0 - (double(p.y()) + 0.5) / height });
    }
    return out;
}

// The mean stays in pixels with y downward. An angle measured between such means is true, whereas
// unit coordinates would distort it in a frame that is not square.
Point meanPixel(const dlib::full_object_detection& shape, int from, int to) {
    double x = 0, y = 0;
    for (int i = from; i <= to; ++i) {
        x += shape.part(i).x();
        y += shape.part(i).y();
    }
    const int n = to - from + 1;
    return Point { x / n, y / n };
}

struct HeadPose {
    double yaw;
    double pitch;
};

// Yaw and pitch (radians) of the six-point fit: nose tip, chin, the outer eye corners and the mouth corners
// against a fixed face model (millimetres, camera axes: x right, y down, z away). Yaw is positive when the
// nose turns toward the image's right, pitch when the face looks down. None when the fit fails.
std::optional<HeadPose> headPoseOf(const dlib::full_object_detection& shape, int width, int height) {
    // The origin is the nose tip. The order of these points must match `landmark` below, since
    // solvePnP pairs the two lists by index.
    static const std::vector<cv::Point3d> faceModel {
        { 0, 0, 0 }, { 0, 330, 65 }, { -225, -170, 135 }, { 225, -170, 135 }, { -150, 150, 125 }, { 150, 150, 125 },
    };
    static constexpr std::array<int, 6> landmark { 30, 8, 36, 45, 48, 54 };
    std::vector<cv::Point2d> image;
    for (int i : landmark) image.emplace_back(double(shape.part(i).x()), double(shape.part(i).y()));
    // The camera is not calibrated: the focal length is taken as the image width, which means a
    // horizontal field of view of about 53 degrees, with the optical centre in the middle and no
    // lens distortion. The angles are therefore estimates.
    const double focal = width;
    const cv::Matx33d camera(focal, 0, width / 2.0, 0, focal, height / 2.0, 0, 0, 1);
    cv::Mat rotation, translation;
    try {
        if (!cv::solvePnP(faceModel, image, camera, cv::noArray(), rotation, translation, false, cv::SOLVEPNP_ITERATIVE))
            return std::nullopt;
        cv::Matx33d r;
        cv::Rodrigues(rotation, r);
        // The rotation as R = Rz(roll) · Ry(φ) · Rx(pitch).
        const double pitch = std::atan2(r(2, 1), r(2, 2));
        // The last row of R is (-sin φ, cos φ · sin pitch, cos φ · cos pitch). The hypot of its
        // last two entries is cos φ without a sign, so φ stays between -90 and 90 degrees.
        const double phi = std::atan2(-r(2, 0), std::hypot(r(2, 1), r(2, 2)));
        if (!std::isfinite(pitch) || !std::isfinite(phi)) return std::nullopt;
        // The nose points along -z, and a positive φ turns it toward -x, the image's left; the
        // minus sign gives yaw the promised direction.
        return HeadPose { -phi, pitch };
    } catch (const cv::Exception&) {
        // OpenCV reports bad input by throwing; here that counts as a failed fit, so one odd face
        // does not end the detection of the others.
        return std::nullopt;
    }
}

// The whole file, read once (the models are large: no copies).
Result<std::string> fileText(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return visionError(1, "No face model file at " + file.string() + ".");
    std::ifstream in(file, std::ios::binary);
    std::string text;
    const auto size = std::filesystem::file_size(file, ec);
    // The size is used only when the query succeeded, as file_size returns a huge value on
    // failure.
    if (in && !ec) {
        text.resize(std::size_t(size));
        in.read(text.data(), std::streamsize(size));
        // A read that ends early also sets the stream's fail state, so a file that shrank
        // meanwhile is reported below as unreadable. An empty file passes and is left for the
        // caller's parser to refuse.
        text.resize(std::size_t(in.gcount()));
    }
    if (!in || ec) return visionError(2, "The face model file at " + file.string() + " cannot be read.");
    return text;
}

}

// Held by shared pointer: a descriptor model keeps it alive even after the DlibFaceVision that
// loaded it is gone.
struct DlibFaceVision::Detector {
    dlib::frontal_face_detector faces = dlib::get_frontal_face_detector();
    dlib::shape_predictor landmarks;
    // Running the detector and the predictor changes their scratch state.
    std::mutex lock;
};

namespace {

Result<std::shared_ptr<DlibFaceVision::Detector>> loadDetector(const std::filesystem::path& landmarkModel) {
    auto bytes = fileText(landmarkModel);
    if (!bytes) return bytes.error();
    auto detector = std::make_shared<DlibFaceVision::Detector>();
    try {
        std::istringstream in(std::move(*bytes));
        dlib::deserialize(detector->landmarks, in);
    } catch (const std::exception&) {
        return visionError(3, "The face landmark model at " + landmarkModel.string() + " is damaged or incomplete.");
    }
    // Landmark models with other point counts load without an error, but the fixed indices used in
    // this code, up to 59, need the 68-point layout.
    if (detector->landmarks.num_parts() != 68)
        return visionError(4, "The face landmark model at " + landmarkModel.string() + " is not the 68-point model.");
    return detector;
}

// The recognition network on face crops as the analyzer cuts them: the face is the centred square of
// 1/1.2 of the crop's side, aligned by its landmarks to the network's 150 × 150 input.
class DlibDescriptorModel final : public FaceEmbeddingModel {
public:
    DlibDescriptorModel(std::unique_ptr<recognition::network> network, std::string version,
                        std::shared_ptr<DlibFaceVision::Detector> detector)
        : m_network(std::move(network)), m_version(std::move(version)), m_detector(std::move(detector)) {}

    std::optional<std::string> versionString() const override { return m_version; }

    Result<std::optional<std::vector<float>>> firstOutput(const BgraImage& face) override {
        // A null image, like a descriptor with non-finite values below, gives a success without a
        // value; neither is reported as an error.
        if (face.isNull()) return std::optional<std::vector<float>> {};
        const auto rgb = rgbOf(face);
        // For a 240 × 240 crop, `side` is 200 and the centre 120, so the box runs from 20 to 219.
        // The -1 is there because dlib rectangles include their right and bottom edges: 219 - 20 +
        // 1 = 200.
        const double side = std::min(face.width(), face.height()) / 1.2;
        const double cx = face.width() / 2.0, cy = face.height() / 2.0;
        const dlib::rectangle box(long(std::lround(cx - side / 2)), long(std::lround(cy - side / 2)),
                                  long(std::lround(cx + side / 2)) - 1, long(std::lround(cy + side / 2)) - 1);
        // Running the network writes to its layers, so calls on one model take turns. This lock is
        // taken before the detector's; code that needs both must keep that order to avoid a
        // deadlock.
        std::lock_guard lock(m_lock);
        dlib::full_object_detection shape;
        {
            // Held for the landmarks alone, so face detection elsewhere need not wait while the
            // network runs.
            std::lock_guard detectorLock(m_detector->lock);
            shape = m_detector->landmarks(rgb, box);
        }
        dlib::matrix<dlib::rgb_pixel> chip;
        // Rotates, scales and crops by the landmarks, leaving a margin of 0.25 around the face.
        // The 150 must match the network's input size.
        dlib::extract_image_chip(rgb, dlib::get_face_chip_details(shape, 150, 0.25), chip);
        const dlib::matrix<float, 0, 1> descriptor = (*m_network)(chip);
        std::vector<float> values(descriptor.begin(), descriptor.end());
        for (float v : values)
            if (!std::isfinite(v)) return std::optional<std::vector<float>> {};
        // Callers get the form made by FaceDescriptorDistance, not the network's raw values.
        return std::optional<std::vector<float>>(FaceDescriptorDistance::encoded(values));
    }

private:
    std::mutex m_lock;
    // Only the pointer is const; the network behind it changes on each run, hence `m_lock`.
    const std::unique_ptr<recognition::network> m_network;
    const std::string m_version;
    const std::shared_ptr<DlibFaceVision::Detector> m_detector;
};

struct LoadedNetwork {
    std::unique_ptr<recognition::network> network;
    std::string version;
};

// The weights file checked whole before anything else loads.
Result<LoadedNetwork> loadRecognitionNetwork(const std::filesystem::path& weights) {
    auto bytes = fileText(weights);
    if (!bytes) return bytes.error();
    const std::string where = weights.string();
    auto network = std::make_unique<recognition::network>();
    // Its size and digest name the file, so prints of another file never compare with these.
    const std::string version = "dlib-resnet-v1." + std::to_string(bytes->size()) + "." +
                                hexString(crypto::sha256(crypto::view(*bytes)));
    std::istringstream in(std::move(*bytes));
    try {
        dlib::deserialize(*network, in);
    } catch (const std::exception&) {
        return visionError(5, "The face model file at " + where + " is damaged or incomplete.");
    }
    // Deserializing stops at the end of the network, so leftover bytes have to be looked for
    // separately.
    if (in.peek() != std::char_traits<char>::eof())
        return visionError(6, "The face model file at " + where + " is not the face recognition model (it has data after the model).");
    // A file can have the right layers and still lack weights: a network saved before its first
    // run has empty layers, which deserialize without complaint but fail this count.
    const std::size_t parameters = dlib::count_parameters(*network);
    if (parameters != recognitionParameterCount)
        return visionError(7, "The face model file at " + where + " is not the face recognition model (it holds " +
                                  std::to_string(parameters) + " weights, the model has " +
                                  std::to_string(recognitionParameterCount) + ").");
    return LoadedNetwork { std::move(network), version };
}

std::shared_ptr<FaceEmbeddingModel> descriptorModelOf(LoadedNetwork loaded, std::shared_ptr<DlibFaceVision::Detector> detector) {
    return std::make_shared<DlibDescriptorModel>(std::move(loaded.network), std::move(loaded.version), std::move(detector));
}

}

DlibFaceVision::DlibFaceVision(std::filesystem::path landmarkModel, std::filesystem::path recognitionModel)
    : m_landmarkModel(std::move(landmarkModel)), m_recognitionModel(std::move(recognitionModel)) {}

DlibFaceVision::~DlibFaceVision() = default;

Result<std::shared_ptr<DlibFaceVision::Detector>> DlibFaceVision::detector() {
    // Held during the load, so that simultaneous first callers read the model once and share the
    // result. A failure is not remembered: the next call tries the file again.
    std::lock_guard lock(m_lock);
    if (m_detector) return m_detector;
    auto loaded = loadDetector(m_landmarkModel);
    if (!loaded) return loaded.error();
    m_detector = *loaded;
    return m_detector;
}

Result<FaceObservations> DlibFaceVision::detectFaces(const BgraImage& frame, bool) {
    FaceObservations out;
    // Returns before detector(), so a null frame never causes the landmark model to load.
    if (frame.isNull()) return out;
    auto loaded = detector();
    if (!loaded) return loaded.error();
    Detector& d = **loaded;
    const int w = frame.width(), h = frame.height();
    // Converted before the lock is taken, to keep the time under it short.
    const auto grey = greyOf(frame);
    std::lock_guard lock(d.lock);
    for (const dlib::rectangle& r : d.faces(grey)) {
        const auto shape = d.landmarks(grey, r);
        FaceLandmarkObservation face;
        // From dlib's inclusive pixel edges to a unit box with its origin at the bottom left. In a
        // 400 × 200 frame, a face from (100, 50) to (179, 129) gives x 0.25, y 1 - 130 / 200 =
        // 0.35, width 0.2 and height 0.4. Nothing is clamped, so a face that sticks out of the
        // frame gives values outside 0 to 1.
        face.boundingBox = Rect(double(r.left()) / w, 1.0 - double(r.bottom() + 1) / h, double(r.width()) / w,
                                double(r.height()) / h);
        FaceLandmarks marks;
        marks.leftEye = unitPoints(shape, 42, 47, w, h);
        marks.rightEye = unitPoints(shape, 36, 41, w, h);
        marks.nose = unitPoints(shape, 27, 35, w, h);
        marks.outerLips = unitPoints(shape, 48, 59, w, h);
        face.landmarks = std::move(marks);
        // The eye line's angle with y upward: positive when it rises toward the image's right.
        const Point a = meanPixel(shape, 36, 41), b = meanPixel(shape, 42, 47);
        // With eye centres at (100, 110) and (160, 100) this is atan2(10, 60), about 0.17 radians.
        face.roll = std::atan2(-(b.y - a.y), b.x - a.x);
        FaceRectangleObservation rectangle { face.boundingBox, face.roll, std::nullopt, std::nullopt };
        // Without a pose, yaw and pitch stay unset while the face keeps its box, landmarks and
        // roll. Pitch is stored in the rectangle only.
        if (const auto pose = headPoseOf(shape, w, h)) {
            face.yaw = pose->yaw;
            rectangle.yaw = pose->yaw;
            rectangle.pitch = pose->pitch;
        }
        // Both lists grow together, so the same index means the same face in each.
        out.landmarks.push_back(std::move(face));
        out.rectangles.push_back(rectangle);
    }
    return out;
}

Result<std::vector<ImageFeaturePrint>> DlibFaceVision::featurePrints(const BgraImage&) {
    // An empty list is a success, so callers see "no prints" rather than a failure.
    return std::vector<ImageFeaturePrint> {};
}

std::shared_ptr<FaceEmbeddingModel> DlibFaceVision::loadModel(const std::string& location) {
    // The weights are checked first, so a bad file is refused without the landmark model being
    // read. Each failure is logged and becomes a null pointer.
    auto network = loadRecognitionNetwork(location);
    if (!network) {
        dlibVisionLog().error("{}", network.error().message);
        return nullptr;
    }
    auto loaded = detector();
    if (!loaded) {
        dlibVisionLog().error("{}", loaded.error().message);
        return nullptr;
    }
    // The model shares this object's detector, and with it the detector's lock.
    return descriptorModelOf(std::move(*network), *loaded);
}

Result<std::shared_ptr<FaceEmbeddingModel>> DlibFaceVision::loadRecognitionModel(const std::filesystem::path& weights,
                                                                                 const std::filesystem::path& landmarkModel) {
    auto network = loadRecognitionNetwork(weights);
    if (!network) return network.error();
    // Being static, this has no shared detector to use and loads one for the returned model alone;
    // errors go back to the caller instead of the log.
    auto loaded = loadDetector(landmarkModel);
    if (!loaded) return loaded.error();
    return descriptorModelOf(std::move(*network), *loaded);
}

bool DlibFaceVision::writeUntrainedRecognitionNetwork(const std::filesystem::path& file, bool withWeights) {
    try {
        // Without the run below, the layers have no parameters yet; such a file parses, but
        // loadRecognitionNetwork refuses it for its weight count.
        recognition::network network;
        if (withWeights) {
            // A first run sizes the layers and fills them with their random start.
            dlib::matrix<dlib::rgb_pixel> blank(150, 150);
            blank = dlib::rgb_pixel(128, 128, 128);
            (void)network(blank);
        }
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        dlib::serialize(network, out);
        return bool(out);
    } catch (const std::exception&) {
        return false;
    }
}

}
