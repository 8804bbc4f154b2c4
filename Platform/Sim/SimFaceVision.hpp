/*
 * Answers face detection, feature print and model requests from a script that stays in force until
 * it is replaced. One mutex in SimFaceVision guards both the script and the logs of what was
 * asked, so a test can script on one thread while the code it tests calls on another. A model is
 * reached in two steps: modelResource turns a name and extension into a path, and loadModel
 * matches that path to the registered model.
 */
#pragma once
#include <functional>
#include <map>
#include <mutex>
#include <utility>

#include "Platform/FaceVision.hpp"

namespace tarnwick::platform::sim {

// A model a test scripts: its version and the answer of every run; counts its runs.
class SimFaceEmbeddingModel final : public FaceEmbeddingModel {
public:
    std::optional<std::string> version;
    // Unscripted runs succeed with an empty optional, which a caller can tell apart from an error.
    std::function<Result<std::optional<std::vector<float>>>(const BgraImage&)> answer = [](const BgraImage&) {
        return Result<std::optional<std::vector<float>>>(std::optional<std::vector<float>> {});
    };

    std::optional<std::string> versionString() const override { return version; }
    Result<std::optional<std::vector<float>>> firstOutput(const BgraImage& face) override {
        // Counted before the answer is asked for, so a failing run counts too.
        ++runs;
        return answer(face);
    }
    int runs { 0 };
};

// Face vision a test scripts: the observations every frame gets (none until then) or a failure, the
// feature prints an image gets, which model resources exist and which load. Records the images it saw.
class SimFaceVision final : public FaceVision {
public:
    Result<FaceObservations> detectFaces(const BgraImage& frame, bool wantsQuality) override {
        std::lock_guard lock(m_lock);
        // Logged before the failure check, so frames() also holds the frames whose detection
        // failed.
        m_frames.push_back(frame);
        m_qualityAsked.push_back(wantsQuality);
        if (m_detectionFails) return Error("tarnwick.faceVision", 1, "face detection failed");
        FaceObservations out = m_observations;
        // Only the copy loses its qualities; a later call that wants them still gets the scripted
        // ones.
        if (!wantsQuality) out.qualities.clear();
        return out;
    }
    int featurePrintRevision() const override {
        std::lock_guard lock(m_lock);
        return m_revision;
    }
    Result<std::vector<ImageFeaturePrint>> featurePrints(const BgraImage& image) override {
        std::function<Result<std::vector<ImageFeaturePrint>>(const BgraImage&)> answer;
        {
            std::lock_guard lock(m_lock);
            m_printImages.push_back(image);
            // Copied under the lock and called after it is released: the callback may then use
            // this object, where the non-recursive mutex would otherwise deadlock.
            answer = m_printAnswer;
        }
        // Calling an empty std::function would throw, so no script means no prints.
        if (!answer) return std::vector<ImageFeaturePrint> {};
        return answer(image);
    }
    std::optional<std::string> modelResource(std::string_view name, std::string_view extension) const override {
        std::lock_guard lock(m_lock);
        const std::string file = std::string(name) + "." + std::string(extension);
        if (!m_resources.count(file)) return std::nullopt;
        return "/sim/bundle/" + file;
    }
    std::shared_ptr<FaceEmbeddingModel> loadModel(const std::string& location) override {
        std::lock_guard lock(m_lock);
        // Counts attempts, including unknown locations and models that are null.
        ++m_modelLoads;
        // The prefix must match the one in modelResource: "net" and "bin" give
        // "/sim/bundle/net.bin", found here under the key "net.bin".
        for (const auto& [file, model] : m_resources)
            if (location == "/sim/bundle/" + file) return model;
        return nullptr;
    }

    // Scripting.
    void script(FaceObservations observations) {
        std::lock_guard lock(m_lock);
        m_observations = std::move(observations);
        m_detectionFails = false;
    }
    void failDetection() {
        std::lock_guard lock(m_lock);
        // The scripted observations are kept but unused until script() replaces them and lifts the
        // failure.
        m_detectionFails = true;
    }
    void setFeaturePrintRevision(int revision) {
        std::lock_guard lock(m_lock);
        m_revision = revision;
    }
    void answerFeaturePrints(std::function<Result<std::vector<ImageFeaturePrint>>(const BgraImage&)> answer) {
        std::lock_guard lock(m_lock);
        m_printAnswer = std::move(answer);
    }
    // A resource "name.extension"; a null model is present but does not load.
    void addModelResource(const std::string& file, std::shared_ptr<FaceEmbeddingModel> model) {
        std::lock_guard lock(m_lock);
        m_resources[file] = std::move(model);
    }
    std::vector<BgraImage> frames() const {
        std::lock_guard lock(m_lock);
        return m_frames;
    }
    std::vector<bool> qualityAsked() const {
        std::lock_guard lock(m_lock);
        return m_qualityAsked;
    }
    std::vector<BgraImage> printImages() const {
        std::lock_guard lock(m_lock);
        return m_printImages;
    }
    int modelLoads() const {
        std::lock_guard lock(m_lock);
        return m_modelLoads;
    }

private:
    mutable std::mutex m_lock;
    FaceObservations m_observations;
    bool m_detectionFails { false };
    int m_revision { 1 };
    std::function<Result<std::vector<ImageFeaturePrint>>(const BgraImage&)> m_printAnswer;
    std::map<std::string, std::shared_ptr<FaceEmbeddingModel>> m_resources;
    std::vector<BgraImage> m_frames;
    std::vector<bool> m_qualityAsked;
    std::vector<BgraImage> m_printImages;
    int m_modelLoads { 0 };
};

}
