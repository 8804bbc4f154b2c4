#pragma once
#include <memory>

#include "Platform/Accessibility.hpp"
#include "Platform/ScriptRunner.hpp"
#include "Platform/Sharing.hpp"
#include "Platform/Weather.hpp"

namespace tarnwick {
class RunLoop;
}

namespace tarnwick::platform {

// What a backend installs where its system has no such service: each answers as a service that is not
// there would, with nothing read, nothing run and nothing made up.

// No other application can be read: no element answers, and no read has a value.
class UnavailableAccessibility final : public Accessibility {
public:
    AccessibilityElementRef applicationElement(std::int32_t) override { return nullptr; }
    void setMessagingTimeout(const AccessibilityElementRef&, double) override {}
    AccessibilityValue attributeValue(const AccessibilityElementRef&, const std::string&) override { return {}; }
    std::optional<std::vector<std::string>> attributeNames(const AccessibilityElementRef&) override { return std::nullopt; }
};

// No weather service is set: both requests answer so, on a later turn of the loop.
class UnconfiguredWeatherSource final : public WeatherSource {
public:
    explicit UnconfiguredWeatherSource(RunLoop& loop) : m_loop(loop) {}

    Cancellable weather(double latitude, double longitude, const std::string& timeZone, WeatherCompletion completion) override;
    Cancellable attribution(AttributionCompletion completion) override;

private:
    RunLoop& m_loop;
    std::shared_ptr<int> m_alive { std::make_shared<int>(0) };
};

// No application is scripted: nothing compiles, nothing runs, and every target counts as not running.
class UnavailableScriptRunner final : public ScriptRunner {
public:
    std::optional<CompiledScript> compile(const std::string&) override { return std::nullopt; }
    ScriptOutcome execute(const CompiledScript& script) override;
    int checkConsent(const std::string&, bool) override { return targetNotRunning; }
};

// No sharing services: a shown picker closes on a later turn of the loop without a choice.
class UnavailableSharing final : public Sharing {
public:
    explicit UnavailableSharing(RunLoop& loop) : m_loop(loop) {}
    std::shared_ptr<SharingServicePicker> makePicker(std::vector<std::filesystem::path> items) override;

private:
    RunLoop& m_loop;
};

}
