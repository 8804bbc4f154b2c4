/*
 * Logs each request as it is made, then posts its outcome to the run loop.
 */
#include "Platform/Sim/SimFileOpening.hpp"

#include "Foundation/RunLoop.hpp"

namespace tarnwick::platform::sim {

void SimFileOpening::openFiles(const std::vector<std::filesystem::path>& files, const std::filesystem::path& application,
                               std::function<void(std::optional<std::string>)> completion) {
    openedWith.push_back({ files, application });
    std::optional<std::string> error;
    // A refusal applies to this exact application path; without one the error stays empty, meaning
    // success.
    if (const auto refused = m_refused.find(application); refused != m_refused.end()) error = refused->second;
    if (completion) m_loop.post([completion, error] { completion(error); });
}

}
