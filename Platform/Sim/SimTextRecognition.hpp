#pragma once
#include <mutex>

#include "Platform/TextRecognition.hpp"

namespace tarnwick::platform::sim {

// Answers the observations a test scripts (none until then), or fails; counts the pictures it was given.
class SimTextRecognizer final : public TextRecognizer {
public:
    Result<std::vector<TextObservation>> recognize(const Bitmap& image) override {
        std::lock_guard lock(m_lock);
        m_images.push_back(image);
        if (m_fails) return Error("tarnwick.textRecognition", 1, "recognition failed");
        return m_observations;
    }
    void script(std::vector<TextObservation> observations) {
        std::lock_guard lock(m_lock);
        m_observations = std::move(observations);
        m_fails = false;
    }
    void fail() {
        std::lock_guard lock(m_lock);
        m_fails = true;
    }
    std::vector<Bitmap> images() const {
        std::lock_guard lock(m_lock);
        return m_images;
    }

private:
    mutable std::mutex m_lock;
    std::vector<TextObservation> m_observations;
    std::vector<Bitmap> m_images;
    bool m_fails { false };
};

}
