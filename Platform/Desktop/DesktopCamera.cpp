#include "Platform/Desktop/DesktopCamera.hpp"

#include <QCamera>
#include <QCameraDevice>
#include <QCoreApplication>
#include <QImage>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <QVideoFrame>
#include <QVideoSink>

#include <atomic>
#include <cstring>
#include <functional>

namespace tarnwick::platform::desktop {

namespace {

// Runs fn on the main thread and waits for it; at once when already there.
void cameraOnMainThreadAndWait(const std::function<void()>& fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, fn, Qt::BlockingQueuedConnection);
}

Bitmap cameraBitmapOf(const QVideoFrame& frame) {
    QImage image = frame.toImage();
    if (image.isNull()) return {};
    if (image.width() > 480) image = image.scaledToWidth(480, Qt::FastTransformation);
    image = image.convertToFormat(QImage::Format_RGBA8888);
    std::vector<std::uint8_t> rgba(std::size_t(image.width()) * std::size_t(image.height()) * 4);
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(rgba.data() + std::size_t(y) * std::size_t(image.width()) * 4, image.constScanLine(y),
                    std::size_t(image.width()) * 4);
    return Bitmap(image.width(), image.height(), std::move(rgba));
}

class DesktopCameraSession final : public CameraSession {
public:
    ~DesktopCameraSession() override {
        // The Qt objects go on the main thread, without waiting for it.
        struct Parts {
            std::unique_ptr<QMediaCaptureSession> capture;
            std::unique_ptr<QVideoSink> sink;
            std::unique_ptr<QCamera> camera;
        };
        auto parts = std::make_shared<Parts>(Parts { std::move(m_capture), std::move(m_sink), std::move(m_camera) });
        QCoreApplication* app = QCoreApplication::instance();
        if (!app || QThread::currentThread() == app->thread()) return;
        QMetaObject::invokeMethod(app, [parts] { (void)parts; }, Qt::QueuedConnection);
        parts.reset();
    }

    std::optional<CameraSetupFailure> configure() override {
        std::optional<CameraSetupFailure> failure;
        cameraOnMainThreadAndWait([&] {
            QCameraDevice device = QMediaDevices::defaultVideoInput();
            if (device.isNull()) {
                const auto inputs = QMediaDevices::videoInputs();
                if (!inputs.isEmpty()) device = inputs.front();
            }
            if (device.isNull()) {
                failure = CameraSetupFailure::noDevice;
                return;
            }
            auto camera = std::make_unique<QCamera>(device);
            if (camera->error() != QCamera::NoError) {
                failure = CameraSetupFailure::cannotOpen;
                return;
            }
            m_capture = std::make_unique<QMediaCaptureSession>();
            m_sink = std::make_unique<QVideoSink>();
            m_capture->setCamera(camera.get());
            m_capture->setVideoSink(m_sink.get());
            m_camera = std::move(camera);
            QObject::connect(m_sink.get(), &QVideoSink::videoFrameChanged, m_sink.get(), [this](const QVideoFrame& frame) {
                if (!m_running || !onFrame) return;
                const Bitmap bitmap = cameraBitmapOf(frame);
                if (!bitmap.isNull()) onFrame(bitmap);
            });
        });
        return failure;
    }
    bool isRunning() const override { return m_running; }
    void startRunning() override {
        cameraOnMainThreadAndWait([&] {
            if (!m_camera) return;
            m_camera->start();
            m_running = true;
        });
    }
    void stopRunning() override {
        cameraOnMainThreadAndWait([&] {
            m_running = false;
            if (m_camera) m_camera->stop();
        });
    }

private:
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_capture;
    std::unique_ptr<QVideoSink> m_sink;
    std::atomic<bool> m_running { false };
};

}

DesktopCamera::DesktopCamera() {
    // Qt Multimedia has two backends here; the camera is read through GStreamer's v4l2src.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND")) qputenv("QT_MEDIA_BACKEND", "gstreamer");
}

std::shared_ptr<CameraSession> DesktopCamera::makeSession() { return std::make_shared<DesktopCameraSession>(); }

}
