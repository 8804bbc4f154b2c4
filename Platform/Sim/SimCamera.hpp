#pragma once
#include <atomic>
#include <mutex>
#include <vector>

#include "Platform/Camera.hpp"

namespace tarnwick::platform::sim {

// A camera a test scripts: whether a device exists and how setting it up fails, and the frames it delivers
// (only while a session runs, on the test's thread). By default there is no device.
class SimCamera final : public Camera {
public:
    class Session final : public CameraSession {
    public:
        explicit Session(SimCamera& camera) : m_camera(camera) {}
        std::optional<CameraSetupFailure> configure() override {
            std::lock_guard lock(m_camera.m_lock);
            ++m_camera.m_configurations;
            if (!m_camera.m_hasDevice) return CameraSetupFailure::noDevice;
            return m_camera.m_failure;
        }
        bool isRunning() const override { return m_running; }
        void startRunning() override {
            m_running = true;
            std::lock_guard lock(m_camera.m_lock);
            ++m_camera.m_starts;
        }
        void stopRunning() override { m_running = false; }

    private:
        friend class SimCamera;
        SimCamera& m_camera;
        std::atomic<bool> m_running { false };
    };

    std::shared_ptr<CameraSession> makeSession() override {
        auto session = std::make_shared<Session>(*this);
        std::lock_guard lock(m_lock);
        m_sessions.push_back(session);
        return session;
    }

    // Scripting.
    void setDevice(bool present, std::optional<CameraSetupFailure> failure = std::nullopt) {
        std::lock_guard lock(m_lock);
        m_hasDevice = present;
        m_failure = failure;
    }
    // Hands the frame to every running session; false when none runs.
    bool deliverFrame(const Bitmap& frame) {
        std::vector<std::shared_ptr<Session>> sessions;
        {
            std::lock_guard lock(m_lock);
            for (const auto& weak : m_sessions)
                if (auto s = weak.lock()) sessions.push_back(s);
        }
        bool delivered = false;
        for (const auto& s : sessions)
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
    mutable std::mutex m_lock;
    bool m_hasDevice { false };
    std::optional<CameraSetupFailure> m_failure;
    std::vector<std::weak_ptr<Session>> m_sessions;
    int m_configurations { 0 };
    int m_starts { 0 };
};

}
