#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <vector>

#include "Foundation/RunLoop.hpp"
#include "Platform/Thumbnails.hpp"

namespace tarnwick::platform::sim {

// Answers what a test scripted for each file, after the scripted delay on the loop's clock; a file with
// nothing scripted has no thumbnail. Every request is recorded.
class SimThumbnails final : public Thumbnails {
public:
    explicit SimThumbnails(RunLoop& loop) : m_main(loop) {}
    Cancellable generate(const ThumbnailRequest& request, std::function<void(std::optional<Bitmap>)> completion) override;

    void setThumbnail(const std::filesystem::path& file, Bitmap thumbnail) { m_scripted[file] = std::move(thumbnail); }
    // The file's request fails (answers none), as it does for a file without a thumbnail.
    void setFailure(const std::filesystem::path& file) { m_scripted.erase(file); }
    void setDelay(double seconds) { m_delay = seconds; }
    const std::vector<ThumbnailRequest>& requests() const { return m_requests; }

private:
    MainQueue m_main;
    std::map<std::filesystem::path, Bitmap> m_scripted;
    double m_delay { 0 };
    std::vector<ThumbnailRequest> m_requests;
};

}
