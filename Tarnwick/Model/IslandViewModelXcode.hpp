#pragma once
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/Cancellable.hpp"
#include "Foundation/Published.hpp"
#include "Tarnwick/Model/IslandViewModelArea.hpp"
#include "Tarnwick/Xcode/XcodeActions.hpp"
#include "Tarnwick/Xcode/XcodeContext.hpp"
#include "Tarnwick/Xcode/XcodeScriptRunner.hpp"

namespace tarnwick {

struct UploadStatus;

// The workspace, scheme and run destination the Xcode actions use, with a snapshot of what Xcode offers.
struct IslandViewModelXcode : IslandViewModelArea {
    using XcodeContext = tarnwick::XcodeContext;
    using XcodeSchemeAction = xcode::XcodeSchemeAction;

    explicit IslandViewModelXcode(ObservableObject* model) : IslandViewModelArea(model) {}

    Published<std::vector<std::string>> xcodeWorkspaces { m_model, {} };
    // Absent: Xcode's active workspace. Every assignment runs selectedXcodeWorkspaceChanged.
    Published<std::optional<std::string>> selectedXcodeWorkspace { m_model, std::nullopt };
    Published<std::optional<std::string>> xcodeContextWorkspace { m_model, std::nullopt };
    Published<std::optional<std::string>> xcodeContextScheme { m_model, std::nullopt };
    Published<std::vector<std::string>> xcodeSchemes { m_model, {} };
    Published<std::optional<std::string>> activeXcodeScheme { m_model, std::nullopt };
    Published<std::vector<std::string>> xcodeRunDestinations { m_model, {} };
    Published<bool> isXcodeRunDestinationsRefreshing { m_model, false };
    // True while a project is being opened from the island: actions and refreshes wait.
    Published<bool> isOpeningXcodeProject { m_model, false };
    // The file path of the selected workspace when it is known; scripts then match it by path.
    std::optional<std::string> selectedXcodeWorkspacePath;
    // Grows with every refresh and selection; a refresh carrying an older value is dropped.
    int xcodeContextRefreshID { 0 };
    XcodeActionGate xcodeActionGate;
    // Every outcome of an action sent from the island, on the main thread.
    std::function<void(XcodeSchemeAction, XcodeOutcome)> onXcodeOutcome;
    // True while an archive-and-upload job runs.
    bool uploadInFlight { false };
    // Every upload status, on the main thread, before its event shows.
    std::function<void(const UploadStatus&)> onUploadStatus;

protected:
    // Scripts under way: each entry is dropped when its answer comes, and dropping them all (with the
    // model) stops their processes.
    std::map<std::uint64_t, Cancellable> m_xcodeRuns;
    std::uint64_t m_nextXcodeRun { 1 };
    // Command scripts run one after another, in order.
    std::deque<std::string> m_xcodeCommandQueue;
    bool m_xcodeCommandRunning { false };
    // The last upload job's own folder, which the next job removes.
    std::optional<std::filesystem::path> m_lastUploadFolder;
    // The upload job's answers are dropped once the model is gone.
    std::shared_ptr<int> m_uploadAlive { std::make_shared<int>(0) };
};

}
