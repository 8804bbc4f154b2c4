// The platform contract, run against the simulated machine.
#include "Foundation/VirtualRunLoop.hpp"
#include "Platform/Sim/SimAudioOutputs.hpp"
#include "Platform/Sim/SimMachine.hpp"
#include "Tests/Support/Platform/AudioOutputsContract.hpp"
#include "Tests/Support/Platform/PlatformContract.hpp"

namespace tarnwick::platform::sim {

// Adapts the simulated machine to the calls the typed contract suites make. Waiting here moves the
// virtual clock, so a contract that allows several seconds spends none of them in real time.
class SimBackend {
public:
    Services& services() { return sim.services(); }
    void advance(double seconds) { loop.advance(seconds); }
    // Steps the clock before testing the condition, so a limit of 0 still gives the loop one step
    // of 0.01. A negative limit skips the loop and just tests the condition once.
    bool runUntil(const std::function<bool()>& condition, double seconds) {
        for (double waited = 0; waited <= seconds; waited += 0.01) {
            loop.advance(0.01);
            if (condition()) return true;
        }
        return condition();
    }
    void chooseNextMenuItem(std::vector<std::string> path) { sim.menus.answerNextPopUp({ std::move(path) }); }
    // The path is appended as it stands, so it has to bring its own leading slash. The returned
    // address is the exact one the answer was scripted for.
    std::string serveHttp(std::string path, int status, std::string body) {
        const std::string url = "https://contract.test" + path;
        sim.http.respond(url, status, std::move(body));
        return url;
    }
    void provideCommand(std::filesystem::path executable, std::vector<std::string> args, int status, std::string out) {
        sim.processes.respond(std::move(executable), std::move(args), status, std::move(out));
    }

private:
    // Has to stay above the machine, which takes a reference to it on construction. Members are
    // destroyed in reverse order, so the loop also outlives the machine.
    VirtualRunLoop loop;
    SimMachine sim { loop };
};

}

namespace tarnwick::platform::sim {

// Starts with two outputs, "A" and "B", already attached. Advancing by zero lets the loop handle
// what the adds left due without moving the clock.
class SimAudioBackend {
public:
    SimAudioBackend() {
        m_outputs.add("A");
        m_outputs.add("B");
        m_loop.advance(0);
    }
    std::string unavailable() const { return {}; }
    AudioOutputs& outputs() { return m_outputs; }
    bool runUntil(const std::function<bool()>& condition, double seconds) {
        for (double waited = 0; waited <= seconds; waited += 0.01) {
            m_loop.advance(0.01);
            if (condition()) return true;
        }
        return condition();
    }
    std::uint32_t addOutput(const std::string& name) {
        const auto id = m_outputs.add(name).identifier;
        m_loop.advance(0);
        return id;
    }
    // Unlike addOutput, neither this nor changeVolume advances the loop, so whatever they leave
    // queued waits for the next runUntil.
    void removeOutput(std::uint32_t device) { m_outputs.remove(device); }
    void changeVolume(std::uint32_t device, float level) { m_outputs.report(device, level); }

private:
    VirtualRunLoop m_loop;
    SimAudioOutputs m_outputs { m_loop };
};

}

namespace tarnwick::platform::contract {
// Audio has its own backend because its contract needs calls such as addOutput and changeVolume,
// which SimBackend does not offer.
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, AudioOutputsContract, testing::Types<sim::SimAudioBackend>);
using SimBackends = testing::Types<sim::SimBackend>;
// The instantiations sit in the contract namespace because the macro looks the suites up by
// unqualified name. "Sim" becomes the prefix of the test names, which keeps these runs apart from
// those of another backend.
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, ScreensContract, SimBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, PanelsContract, SimBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, EventsContract, SimBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, MenusContract, SimBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, WorkspaceContract, SimBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, SystemContract, SimBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, PasteboardContract, SimBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, HttpContract, SimBackends);
INSTANTIATE_TYPED_TEST_SUITE_P(Sim, ProcessContract, SimBackends);
}
