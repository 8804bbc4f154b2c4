#include "Platform/Sim/SimThumbnails.hpp"

#include <memory>

namespace tarnwick::platform::sim {

Cancellable SimThumbnails::generate(const ThumbnailRequest& request, std::function<void(std::optional<Bitmap>)> completion) {
    return render(request, [completion = std::move(completion)](Answer answer) { completion(std::move(answer.image)); });
}

Cancellable SimThumbnails::render(const ThumbnailRequest& request, std::function<void(Answer)> completion) {
    m_requests.push_back(request);
    Script script;
    if (auto it = m_scripted.find(request.file); it != m_scripted.end()) script = it->second;
    auto pending = std::make_shared<WorkItem>();
    auto answered = std::make_shared<bool>(false);
    if (!script.silent)
        *pending = m_main.after(m_delay, [completion = std::move(completion), script, answered]() mutable {
            *answered = true;
            completion(Answer { script.image, script.error });
        });
    return Cancellable([cancels = m_cancels, pending, answered] {
        if (*answered) return;
        *answered = true;
        ++*cancels;
        pending->cancel();
    });
}

}
