#pragma once
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/Thumbnails.hpp"

namespace tarnwick::platform::sim {

// Answers what a test scripted for each file (a picture, a sentence, or silence) after the scripted delay on
// the loop's clock; a file with nothing scripted has no thumbnail. Every request and cancel is recorded.
class SimThumbnails final : public Thumbnails {
public:
    explicit SimThumbnails(RunLoop& loop) : m_main(loop) {}
    Cancellable generate(const ThumbnailRequest& request, std::function<void(std::optional<Bitmap>)> completion) override;
    Cancellable render(const ThumbnailRequest& request, std::function<void(Answer)> completion) override;

    void setThumbnail(const std::filesystem::path& file, Bitmap thumbnail) { m_scripted[file] = { std::move(thumbnail), {}, false }; }
    // The file's request fails (answers none), as it does for a file without a thumbnail.
    void setFailure(const std::filesystem::path& file) { m_scripted.erase(file); }
    // The file's request fails with the renderer's sentence.
    void setError(const std::filesystem::path& file, std::string message) { m_scripted[file] = { {}, std::move(message), false }; }
    // The file's request is never answered.
    void setSilent(const std::filesystem::path& file) { m_scripted[file] = { {}, {}, true }; }
    void setDelay(double seconds) { m_delay = seconds; }
    const std::vector<ThumbnailRequest>& requests() const { return m_requests; }
    // Requests cancelled before they were answered.
    int cancels() const { return *m_cancels; }

private:
    struct Script {
        std::optional<Bitmap> image;
        std::optional<std::string> error;
        bool silent { false };
    };
    MainQueue m_main;
    std::map<std::filesystem::path, Script> m_scripted;
    double m_delay { 0 };
    std::vector<ThumbnailRequest> m_requests;
    std::shared_ptr<int> m_cancels { std::make_shared<int>(0) };
};

}
