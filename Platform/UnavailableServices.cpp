/*
 * Answers for services the system does not have, without doing any work. Weather requests and
 * shown pickers answer through a task posted to the run loop, so a caller never gets its
 * completion inside its own call. Those tasks hold only weak references to the service or picker
 * and do nothing once it is gone.
 */
#include "Platform/UnavailableServices.hpp"

#include <utility>

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform {

namespace {

// Runs `answer` on a later turn unless the token is cancelled or the service has gone first.
Cancellable answerLater(RunLoop& loop, const std::shared_ptr<int>& alive, std::function<void()> answer) {
    // Shared by the posted task and the returned handle: cancelling clears it, and the task then
    // finds false and skips the answer.
    auto pending = std::make_shared<bool>(true);
    loop.post([weak = std::weak_ptr<int>(alive), pending, answer = std::move(answer)] {
        if (weak.lock() && std::exchange(*pending, false)) answer();
    });
    return Cancellable([pending] { *pending = false; });
}

class UnavailableSharingPicker final : public SharingServicePicker,
                                       public std::enable_shared_from_this<UnavailableSharingPicker> {
public:
    explicit UnavailableSharingPicker(RunLoop& loop) : m_loop(loop) {}
    void show(const Rect&, const std::shared_ptr<Panel>&, int) override {
        // `weak_from_this` needs a picker owned by a `shared_ptr`, as `makePicker` creates it.
        m_loop.post([weak = weak_from_this()] {
            if (auto self = weak.lock()) self->close();
        });
    }
    // The report is taken before it runs, so whatever it ends may let the picker go.
    void close() override {
        // A second close, such as the posted one after the caller's own, finds no report and does
        // nothing.
        if (auto report = std::exchange(didChooseService, nullptr)) report(nullptr);
    }

private:
    RunLoop& m_loop;
};

}

Cancellable UnconfiguredWeatherSource::weather(double, double, const std::string&, WeatherCompletion completion) {
    return answerLater(m_loop, m_alive, [completion = std::move(completion)] {
        if (completion) completion(weatherNotConfiguredError());
    });
}

Cancellable UnconfiguredWeatherSource::attribution(AttributionCompletion completion) {
    return answerLater(m_loop, m_alive, [completion = std::move(completion)] {
        if (completion) completion(weatherNotConfiguredError());
    });
}

ScriptOutcome UnavailableScriptRunner::execute(const CompiledScript&) {
    return { std::nullopt, ScriptError { "Scripting is not available on this computer.", -2700 } };
}

std::shared_ptr<SharingServicePicker> UnavailableSharing::makePicker(std::vector<std::filesystem::path>) {
    return std::make_shared<UnavailableSharingPicker>(m_loop);
}

}
