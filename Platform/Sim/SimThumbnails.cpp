#include "Platform/Sim/SimThumbnails.hpp"

#include <memory>

namespace tarnwick::platform::sim {

Cancellable SimThumbnails::generate(const ThumbnailRequest& request, std::function<void(std::optional<Bitmap>)> completion) {
    m_requests.push_back(request);
    std::optional<Bitmap> answer;
    if (auto it = m_scripted.find(request.file); it != m_scripted.end()) answer = it->second;
    auto pending = std::make_shared<WorkItem>();
    *pending = m_main.after(m_delay, [completion = std::move(completion), answer = std::move(answer)]() mutable {
        completion(std::move(answer));
    });
    return Cancellable([pending] { pending->cancel(); });
}

}
