/*
 * Stands in for a camera whose devices, setup failures and frames are set by script. A session is
 * made, configured and started by its user; frames are then pushed to running sessions on the
 * thread that calls deliverFrame. One mutex guards the device list, script, counters and session
 * list, and it is not recursive, so session callbacks run after it is released. The camera holds
 * sessions weakly, leaving their lifetime to whoever asked for them.
 */
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Camera.hpp"

namespace tarnwick::platform::sim {

// A camera a test scripts: which devices exist and how setting one up fails, the frames it delivers (only
// while a session runs, on the test's thread, with the times the test gives) and a device that goes away.
// By default there is no device.
class SimCamera final : public Camera {
public:
    // Keeps a reference to the camera and uses its lock and counters, so the camera must outlive
    // the session.
    class Session final : public CameraSession {
    public:
        explicit Session(SimCamera& camera) : m_camera(camera) {}
        // Counts the attempt even when it fails. It does not set m_device, so a session configured
        // only this way is not among those unplugDevices tells.
        std::optional<CameraSetupFailure> configure() override {
            std::lock_guard lock(m_camera.m_lock);
            ++m_camera.m_configurations;
            if (!m_camera.m_hasDevice) return CameraSetupFailure::noDevice;
            return m_camera.m_failure;
        }
        std::optional<CameraSetupFailure> configure(const CameraDevice& device, int width, int height) override {
            std::lock_guard lock(m_camera.m_lock);
            ++m_camera.m_configurations;
            bool present = false;
            for (const auto& d : m_camera.m_devices) present = present || d == device;
            // Absence is checked before the scripted failure: a device that is not listed gives
            // noDevice even when another failure is set. Both leave the recorded size and device
            // as they were.
            if (!present) return CameraSetupFailure::noDevice;
            if (m_camera.m_failure) return m_camera.m_failure;
            m_device = device;
            m_camera.m_configuredSize = { width, height };
            m_camera.m_configuredDevice = device.id;
            return std::nullopt;
        }
        std::string failureDescription() const override {
            std::lock_guard lock(m_camera.m_lock);
            return m_camera.m_failureDescription;
        }
        bool isRunning() const override { return m_running; }
        void startRunning() override {
            m_running = true;
            std::lock_guard lock(m_camera.m_lock);
            // Counts calls, so starting a session that already runs adds one more.
            ++m_camera.m_starts;
        }
        void stopRunning() override { m_running = false; }

    private:
        friend class SimCamera;
        SimCamera& m_camera;
        // Atomic because it is read and written without the camera's lock. anyRunning reads it
        // while holding that lock, so isRunning must not take it.
        std::atomic<bool> m_running { false };
        std::optional<CameraDevice> m_device;  // under the camera's lock
    };

    std::shared_ptr<CameraSession> makeSession() override {
        auto session = std::make_shared<Session>(*this);
        std::lock_guard lock(m_lock);
        m_sessions.push_back(session);
        return session;
    }

    std::vector<CameraDevice> devices() const override {
        std::lock_guard lock(m_lock);
        return m_devices;
    }
    std::optional<CameraDevice> defaultDevice() const override {
        std::lock_guard lock(m_lock);
        // An explicit default wins, then the first listed device; an empty list gives none.
        if (m_defaultDevice) return m_defaultDevice;
        if (m_devices.empty()) return std::nullopt;
        return m_devices.front();
    }

    static CameraDevice builtInDevice() { return { "sim-built-in", "Sim Camera", CameraDeviceKind::builtIn }; }

    // Scripting. A present device is the built-in one.
    void setDevice(bool present, std::optional<CameraSetupFailure> failure = std::nullopt,
                   std::string failureDescription = {}) {
        std::lock_guard lock(m_lock);
        m_hasDevice = present;
        m_devices = present ? std::vector<CameraDevice> { builtInDevice() } : std::vector<CameraDevice> {};
        // Cleared so a default from an earlier setDevices does not outlast the new list.
        m_defaultDevice.reset();
        m_failure = failure;
        m_failureDescription = std::move(failureDescription);
    }
    // These devices and no other, with this default (none: the first device, as a system would say).
    void setDevices(std::vector<CameraDevice> devices, std::optional<CameraDevice> defaultDevice = std::nullopt) {
        std::lock_guard lock(m_lock);
        m_hasDevice = !devices.empty() || defaultDevice.has_value();
        m_devices = std::move(devices);
        // The default is appended to the list, so it is passed separately: devices A and B with
        // default C are listed as A, B, C. The copy has to come before the move below.
        if (defaultDevice) m_devices.push_back(*defaultDevice);
        m_defaultDevice = std::move(defaultDevice);
    }
    // Every device goes: sessions configured on one are told and deliver nothing more.
    void unplugDevices() {
        // Strong references keep the affected sessions alive until their callbacks have run, after
        // the lock is released. A handler can therefore ask the camera for its devices without
        // deadlocking.
        std::vector<std::shared_ptr<Session>> lost;
        {
            std::lock_guard lock(m_lock);
            m_hasDevice = false;
            m_devices.clear();
            m_defaultDevice.reset();
            for (const auto& weak : m_sessions)
                if (auto s = weak.lock(); s && s->m_device) {
                    // Forgetting the device means a second unplug does not tell this session again
                    // unless it has been configured anew.
                    s->m_device.reset();
                    lost.push_back(s);
                }
        }
        for (const auto& s : lost) {
            // Cleared before the callback, so the handler already finds the session stopped.
            s->m_running = false;
            if (s->onDeviceLost) s->onDeviceLost();
        }
    }
    // Hands the frame, stamped with `presentationTime`, to every running session that takes timed frames;
    // false when none does.
    bool deliverFrame(const BgraImage& image, double presentationTime) {
        // The mirrored bitmap is made once and the same frame goes to each session.
        CameraFrame frame { image, mirroredBitmapOf(image), presentationTime };
        bool delivered = false;
        for (const auto& s : liveSessions())
            if (s->isRunning() && s->onTimedFrame) {
                s->onTimedFrame(frame);
                delivered = true;
            }
        return delivered;
    }
    // Flips each row left to right and turns BGRA into RGBA. In an image 4 pixels wide, output
    // column 0 comes from source column 3 and column 3 from source column 0; rows keep their
    // place.
    static Bitmap mirroredBitmapOf(const BgraImage& image) {
        std::vector<std::uint8_t> rgba(std::size_t(image.width()) * std::size_t(image.height()) * 4);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const std::uint8_t* p = image.pixel(image.width() - 1 - x, y);
                // Rows are packed without padding: with width 4, the pixel at x 2, y 1 starts at
                // byte (1 * 4 + 2) * 4 = 24.
                std::uint8_t* q = rgba.data() + (std::size_t(y) * image.width() + x) * 4;
                // Source bytes 0 and 2, blue and red, trade places; green and alpha stay.
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
                q[3] = p[3];
            }
        return Bitmap(image.width(), image.height(), std::move(rgba));
    }
    // The size from the last successful configure with a device, or 0 by 0 before one. Unplugging
    // does not reset it.
    std::pair<int, int> configuredSize() const {
        std::lock_guard lock(m_lock);
        return m_configuredSize;
    }
    std::string configuredDevice() const {
        std::lock_guard lock(m_lock);
        return m_configuredDevice;
    }
    // Hands the frame to every running session; false when none runs.
    bool deliverFrame(const Bitmap& frame) {
        bool delivered = false;
        // Looks at onFrame alone, so a running session that has just onTimedFrame set gets nothing
        // here and does not make the result true.
        for (const auto& s : liveSessions())
            if (s->isRunning() && s->onFrame) {
                s->onFrame(frame);
                delivered = true;
            }
        return delivered;
    }
    bool anyRunning() const {
        std::lock_guard lock(m_lock);
        for (const auto& weak : m_sessions)
            if (auto s = weak.lock(); s && s->isRunning()) return true;
        return false;
    }
    int configurations() const {
        std::lock_guard lock(m_lock);
        return m_configurations;
    }
    int starts() const {
        std::lock_guard lock(m_lock);
        return m_starts;
    }

private:
    // Takes a snapshot under the lock so that callers can run handlers without holding it. The
    // strong references keep each session alive during delivery.
    std::vector<std::shared_ptr<Session>> liveSessions() const {
        std::vector<std::shared_ptr<Session>> sessions;
        std::lock_guard lock(m_lock);
        for (const auto& weak : m_sessions)
            if (auto s = weak.lock()) sessions.push_back(s);
        return sessions;
    }

    mutable std::mutex m_lock;
    bool m_hasDevice { false };
    std::vector<CameraDevice> m_devices;
    std::optional<CameraDevice> m_defaultDevice;
    std::optional<CameraSetupFailure> m_failure;
    std::string m_failureDescription;
    std::pair<int, int> m_configuredSize { 0, 0 };
    std::string m_configuredDevice;
    // Entries of destroyed sessions stay in the list and are skipped when lock returns null.
    std::vector<std::weak_ptr<Session>> m_sessions;
    int m_configurations { 0 };
    int m_starts { 0 };
};

}
