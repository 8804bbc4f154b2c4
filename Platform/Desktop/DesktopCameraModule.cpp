// The camera on Qt Multimedia in its module beside the executable, and the symbol DesktopCamera looks up.
#include "Platform/Desktop/QtCamera.hpp"

#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QCameraFormat>
#include <QVideoSink>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>

namespace tarnwick::platform::desktop {

namespace {

// Runs fn on the main thread and waits for it; at once when already there.
void cameraOnMainThreadAndWait(const std::function<void()>& fn) {
    // With no application object there is no event loop to post to, so fn runs in place.
    QCoreApplication* app = QCoreApplication::instance();
    // The thread check is required: a blocking queued call made from the receiver's own thread
    // would wait for itself forever.
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    // The main thread must be running its event loop and must not itself be waiting for the
    // caller. Because the caller stays blocked until fn has returned, fn may capture the caller's
    // locals by reference, as the callers below do.
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

// Gives a null Bitmap when Qt cannot turn the frame into an image; the untimed frame handler
// checks for that and drops the frame.
Bitmap cameraBitmapOf(const QVideoFrame& frame) {
    QImage image = frame.toImage();
    if (image.isNull()) return {};
    // Narrower frames keep their size. A 1280x720 frame becomes 480x270.
    if (image.width() > 480) image = image.scaledToWidth(480, Qt::FastTransformation);
    image = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> rgba(std::size_t(image.width()) * std::size_t(image.height()) * 4);
    // Rows are copied one at a time through constScanLine, so the result is tightly packed
    // whatever stride the image has.
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(rgba.data() + std::size_t(y) * std::size_t(image.width()) * 4, image.constScanLine(y),
                    std::size_t(image.width()) * 4);
    return Bitmap(image.width(), image.height(), std::move(rgba));
}

// The id is kept as the same string that configure(wanted, ...) builds from each input, so a
// device listed here can be found again by comparison.
CameraDevice cameraDeviceOf(const QCameraDevice& device) {
    const bool builtIn = device.position() == QCameraDevice::FrontFace || device.position() == QCameraDevice::BackFace;
    return { device.id().toStdString(), device.description().toStdString(),
             builtIn ? CameraDeviceKind::builtIn : CameraDeviceKind::external };
}

// Needed because the integer conversion below can leave the byte range: y 235 with v 255 gives a
// red of 458, stored as 255.
std::uint8_t cameraClampByte(int v) { return std::uint8_t(std::clamp(v, 0, 255)); }

// BT.601, studio range, in integers.
std::array<std::uint8_t, 4> cameraBgraOfYuv(int y, int u, int v) {
    // Adding 128 before the shift by 8 rounds to nearest. With neutral chroma (u and v 128), y 16
    // gives 128 >> 8 = 0 and y 235 gives 65390 >> 8 = 255. The result is in B, G, R, A order.
    const int c = y - 16, d = u - 128, e = v - 128;
    return { cameraClampByte((298 * c + 516 * d + 128) >> 8), cameraClampByte((298 * c - 100 * d - 208 * e + 128) >> 8),
             cameraClampByte((298 * c + 409 * e + 128) >> 8), 255 };
}

double cameraSteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One capture pipeline: the camera feeds the capture session, which feeds the sink, whose signal
// calls onFrame or onTimedFrame depending on which configure was used. The Qt objects are made on
// the main thread and are the context objects of their connections, so the handlers run there too.
class QtCameraSession final : public CameraSession {
public:
    ~QtCameraSession() override {
        // The Qt objects go on the main thread, without waiting for it.
        struct Parts {
            std::unique_ptr<QMediaCaptureSession> capture;
            std::unique_ptr<QVideoSink> sink;
            std::unique_ptr<QCamera> camera;
            std::unique_ptr<QMediaDevices> devices;
        };
        // The unique_ptrs sit behind one shared_ptr so that the lambda posted below can be copied.
        // Parts destroys its members in reverse order: the devices and the camera go before the
        // sink and the capture session.
        auto parts = std::make_shared<Parts>(
            Parts { std::move(m_capture), std::move(m_sink), std::move(m_camera), std::move(m_devices) });
        QCoreApplication* app = QCoreApplication::instance();
        // Here the parts are destroyed on return, on the current thread.
        if (!app || QThread::currentThread() == app->thread()) return;
        QMetaObject::invokeMethod(app, [parts] { (void)parts; }, Qt::QueuedConnection);
        parts.reset();
    }

    // An empty result means success. This variant takes whichever camera is at hand, in its
    // default format, and delivers untimed bitmaps through onFrame.
    std::optional<CameraSetupFailure> configure() override {
        std::optional<CameraSetupFailure> failure;
        cameraOnMainThreadAndWait([&] {
            QCameraDevice device = QMediaDevices::defaultVideoInput();
            // A system may list inputs without naming a default; the first one is used then.
            if (device.isNull()) {
                const auto inputs = QMediaDevices::videoInputs();
                if (!inputs.isEmpty()) device = inputs.front();
            }
            if (device.isNull()) {
                failure = CameraSetupFailure::noDevice;
                return;
            }
            auto camera = std::make_unique<QCamera>(device);
            // The members are assigned only after this check, so a failure leaves the session as
            // it was, and startRunning on a fresh session does nothing.
            if (camera->error() != QCamera::NoError) {
                failure = CameraSetupFailure::cannotOpen;
                return;
            }
            m_capture = std::make_unique<QMediaCaptureSession>();
            m_sink = std::make_unique<QVideoSink>();
            // The capture session takes plain pointers and owns neither object; m_camera and
            // m_sink keep them alive. Moving the unique_ptr afterwards does not change the
            // camera's address.
            m_capture->setCamera(camera.get());
            m_capture->setVideoSink(m_sink.get());
            m_camera = std::move(camera);
            QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(), [this](const QVideoFrame& frame) {
                // Frames that arrive before startRunning or after stopRunning are dropped here,
                // before the costly conversion.
                if (!m_running || !onFrame) return;
                const Bitmap bitmap = cameraBitmapOf(frame);
                if (!bitmap.isNull()) onFrame(bitmap);
            });
        });
        return failure;
    }
    // Opens exactly the wanted device, watches for its removal, and delivers frames of width by
    // height through onTimedFrame.
    std::optional<CameraSetupFailure> configure(const CameraDevice& wanted, int width, int height) override {
        std::optional<CameraSetupFailure> failure;
        cameraOnMainThreadAndWait([&] {
            QCameraDevice device;
            // The inputs are listed afresh, so a device unplugged since it was listed leaves
            // `device` null and gives noDevice.
            for (const auto& d : QMediaDevices::videoInputs())
                if (d.id().toStdString() == wanted.id) device = d;
            if (device.isNull()) {
                failure = CameraSetupFailure::noDevice;
                return;
            }
            auto camera = std::make_unique<QCamera>(device);
            if (camera->error() != QCamera::NoError) {
                // Written on the main thread while the caller waits, so failureDescription needs
                // no lock once configure has returned. A noDevice failure leaves the text
                // unchanged.
                m_failureDescription = camera->errorString().toStdString();
                failure = CameraSetupFailure::cannotOpen;
                return;
            }
            // The wanted size in a format read without Qt's conversion, else the wanted size in any.
            std::optional<QCameraFormat> chosen;
            for (const auto& f : device.videoFormats()) {
                // If no format has the wanted size, `chosen` stays empty, the camera keeps its own
                // format, and cameraFrameOf crops and scales to the size.
                if (f.resolution() != QSize(width, height)) continue;
                const auto pf = f.pixelFormat();
                const bool direct = pf == QVideoFrameFormat::Format_NV12 || pf == QVideoFrameFormat::Format_YUYV ||
                                    pf == QVideoFrameFormat::Format_BGRA8888 || pf == QVideoFrameFormat::Format_BGRX8888;
                // The first match is taken provisionally and gives way to a direct one. If
                // 1280x720 is offered as JPEG and then as YUYV, JPEG is chosen first, YUYV
                // replaces it, and the loop ends.
                if (!chosen || direct) chosen = f;
                if (direct) break;
            }
            if (chosen) camera->setCameraFormat(*chosen);
            m_capture = std::make_unique<QMediaCaptureSession>();
            m_sink = std::make_unique<QVideoSink>();
            m_devices = std::make_unique<QMediaDevices>();
            m_capture->setCamera(camera.get());
            m_capture->setVideoSink(m_sink.get());
            m_camera = std::move(camera);
            const std::string id = wanted.id;
            // The signal tells of a change in the inputs, not which one changed, so the list is
            // searched for our id. The id is copied because `wanted` belongs to the caller.
            QObject::connect(m_devices.get(), &QMediaDevices::videoInputsChanged, m_devices.get(), [this, id] {
                for (const auto& d : QMediaDevices::videoInputs())
                    if (d.id().toStdString() == id) return;
                // The exchange lets onDeviceLost be called once per session, however many changes
                // follow. Nothing in the class clears m_lost, so plugging the device in again does
                // not resume the frames.
                if (m_lost.exchange(true)) return;
                // Cleared before the callback, so onDeviceLost already sees isRunning() false.
                m_running = false;
                if (onDeviceLost) onDeviceLost();
            });
            QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(), [this, width, height](const QVideoFrame& frame) {
                if (!m_running || m_lost || !onTimedFrame) return;
                // A frame that cannot be converted is skipped and the session goes on with the
                // next.
                if (auto converted = cameraFrameOf(frame, width, height)) onTimedFrame(*converted);
            });
        });
        return failure;
    }
    std::string failureDescription() const override { return m_failureDescription; }
    bool isRunning() const override { return m_running; }
    void startRunning() override {
        cameraOnMainThreadAndWait([&] {
            // Without a successful configure there is no camera, and isRunning stays false.
            if (!m_camera) return;
            m_camera->start();
            // Records that a start was asked for; it does not wait for a first frame.
            m_running = true;
        });
    }
    void stopRunning() override {
        cameraOnMainThreadAndWait([&] {
            // The flag falls first, so a frame delivered while the camera is stopping is not
            // passed on.
            m_running = false;
            if (m_camera) m_camera->stop();
        });
    }

private:
    // Null until a configure succeeds; startRunning and stopRunning rely on that.
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_capture;
    std::unique_ptr<QVideoSink> m_sink;
    // Kept only for its videoInputsChanged signal; the configure without arguments leaves it null.
    std::unique_ptr<QMediaDevices> m_devices;
    std::string m_failureDescription;
    // Atomic because the main thread writes it while isRunning may be called from another thread.
    std::atomic<bool> m_running { false };
    std::atomic<bool> m_lost { false };
};

}

// Crops the source centrally to the target's shape, scales it by nearest neighbour, and fills two
// images in one pass: BGRA as the camera sees it, and a left-right mirrored RGBA bitmap. Gives
// nothing for an empty size, an invalid frame or a frame that cannot be read.
std::optional<CameraFrame> cameraFrameOf(const QVideoFrame& source, int width, int height) {
    if (width <= 0 || height <= 0 || !source.isValid()) return std::nullopt;
    // Mapping needs a frame that is not const; the copy shares the same buffer.
    QVideoFrame frame = source;
    const int sw = frame.width(), sh = frame.height();
    if (sw <= 0 || sh <= 0) return std::nullopt;
    // The middle of the source at the target's shape.
    int cw = sw, ch = sh;
    // Compares the aspect ratios by cross-multiplying in 64 bits, avoiding both fractions and
    // overflow. For 640x480 to 1280x720, 460800 is not above 614400, so the full width is kept and
    // ch = 640 * 720 / 1280 = 360, with oy = 60.
    if (std::int64_t(sw) * height > std::int64_t(sh) * width) cw = int(std::int64_t(sh) * width / height);
    else ch = int(std::int64_t(sw) * height / width);
    // An extreme shape can round a side down to 0; at least one pixel is kept to sample.
    cw = std::max(cw, 1);
    ch = std::max(ch, 1);
    const int ox = (sw - cw) / 2, oy = (sh - ch) / 2;

    const auto format = frame.pixelFormat();
    QImage fallback;
    std::function<std::array<std::uint8_t, 4>(int, int)> at;
    bool mapped = false;
    // The first switch gets access to the pixels, the second picks how one pixel is read. Formats
    // mapped here must have a reader of their own below, because the default reader uses
    // `fallback`.
    switch (format) {
    case QVideoFrameFormat::Format_NV12:
    case QVideoFrameFormat::Format_YUYV:
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888:
        if (!frame.map(QVideoFrame::ReadOnly)) return std::nullopt;
        mapped = true;
        break;
    default:
        fallback = frame.toImage().convertToFormat(QImage::Format_ARGB32);  // B, G, R, A in memory here
        // The reader indexes by the source's size, so a converted image of another size would be
        // read out of bounds.
        if (fallback.isNull() || fallback.width() != sw || fallback.height() != sh) return std::nullopt;
        break;
    }
    // These pointers are valid only until unmap, and so are the readers that copy them.
    const uchar* p0 = mapped ? frame.bits(0) : nullptr;
    const int l0 = mapped ? frame.bytesPerLine(0) : 0;
    switch (format) {
    case QVideoFrameFormat::Format_NV12: {
        const uchar* p1 = frame.bits(1);
        const int l1 = frame.bytesPerLine(1);
        if (!p0 || !p1) break;
        // The second plane holds one U, V pair for each 2x2 block. Pixel (5, 3) takes its luma
        // from row 3, byte 5, and its chroma from row 1, bytes 4 and 5.
        at = [=](int x, int y) {
            const uchar* uv = p1 + std::size_t(y / 2) * l1 + std::size_t(x / 2) * 2;
            return cameraBgraOfYuv(p0[std::size_t(y) * l0 + x], uv[0], uv[1]);
        };
        break;
    }
    case QVideoFrameFormat::Format_YUYV:
        if (!p0) break;
        // Four bytes Y0 U Y1 V cover two pixels. For x = 5 the group starts at byte 8 and the luma
        // is its byte 2; both pixels share bytes 1 and 3.
        at = [=](int x, int y) {
            const uchar* pair = p0 + std::size_t(y) * l0 + std::size_t(x / 2) * 4;
            return cameraBgraOfYuv(pair[(x % 2) * 2], pair[1], pair[3]);
        };
        break;
    case QVideoFrameFormat::Format_BGRA8888:
    case QVideoFrameFormat::Format_BGRA8888_Premultiplied:
    case QVideoFrameFormat::Format_BGRX8888: {
        if (!p0) break;
        // The fourth byte of BGRX carries no alpha, so it is replaced by 255.
        const bool opaque = format == QVideoFrameFormat::Format_BGRX8888;
        at = [=](int x, int y) {
            const uchar* q = p0 + std::size_t(y) * l0 + std::size_t(x) * 4;
            return std::array<std::uint8_t, 4> { q[0], q[1], q[2], opaque ? std::uint8_t(255) : q[3] };
        };
        break;
    }
    default:
        at = [&fallback](int x, int y) {
            const uchar* q = fallback.constScanLine(y) + std::size_t(x) * 4;
            return std::array<std::uint8_t, 4> { q[0], q[1], q[2], q[3] };
        };
        break;
    }
    // A missing plane leaves `at` empty. The mapping has to be released on this way out too.
    if (!at) {
        if (mapped) frame.unmap();
        return std::nullopt;
    }
    std::vector<std::uint8_t> bgra(std::size_t(width) * height * 4);
    std::vector<std::uint8_t> mirrored(bgra.size());
    for (int y = 0; y < height; ++y) {
        // Since y < height, y * ch / height stays below ch, so the sample stays inside the crop.
        // With ch 360, height 720 and oy 60, the last row 719 reads source row 419.
        const int sy = oy + int(std::int64_t(y) * ch / height);
        for (int x = 0; x < width; ++x) {
            const auto px = at(ox + int(std::int64_t(x) * cw / width), sy);
            std::uint8_t* b = bgra.data() + (std::size_t(y) * width + x) * 4;
            // Column x lands at width - 1 - x, so in a 1280 wide image column 0 goes to 1279.
            // Below, swapping bytes 0 and 2 turns BGRA into RGBA.
            std::uint8_t* m = mirrored.data() + (std::size_t(y) * width + (width - 1 - x)) * 4;
            std::memcpy(b, px.data(), 4);
            m[0] = px[2];
            m[1] = px[1];
            m[2] = px[0];
            m[3] = px[3];
        }
    }
    if (mapped) frame.unmap();
    // Qt gives the start time in microseconds, negative when unknown; t is in seconds. Frames
    // without one are stamped with the steady clock at conversion.
    const double t = source.startTime() >= 0 ? double(source.startTime()) / 1e6 : cameraSteadySeconds();
    return CameraFrame { BgraImage(width, height, std::move(bgra)), Bitmap(width, height, std::move(mirrored)), t };
}

namespace {

// Holds no state: each query asks Qt again on the main thread, so the answers follow plugging and
// unplugging.
class QtCamera final : public Camera {
public:
    std::shared_ptr<CameraSession> makeSession() override { return std::make_shared<QtCameraSession>(); }

    std::vector<CameraDevice> devices() const override {
        std::vector<CameraDevice> found;
        cameraOnMainThreadAndWait([&] {
            for (const auto& d : QMediaDevices::videoInputs()) found.push_back(cameraDeviceOf(d));
        });
        return found;
    }

    std::optional<CameraDevice> defaultDevice() const override {
        std::optional<CameraDevice> found;
        cameraOnMainThreadAndWait([&] {
            const QCameraDevice d = QMediaDevices::defaultVideoInput();
            // A null device means there is no default input, and the result stays empty.
            if (!d.isNull()) found = cameraDeviceOf(d);
        });
        return found;
    }
};

}
}

// C linkage keeps the name unmangled for lookup by string, and default visibility exports it even
// when the module hides its symbols. `camera` must not be null. The objects' code lives in this
// module, so it has to stay loaded while the camera or a session made from it exists.
extern "C" __attribute__((visibility("default"))) void tarnwickMakeCamera(std::shared_ptr<tarnwick::platform::Camera>* camera) {
    *camera = std::make_shared<tarnwick::platform::desktop::QtCamera>();
}
