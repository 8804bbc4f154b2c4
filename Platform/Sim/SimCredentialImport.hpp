/*
 * Gives code that imports credentials the export data, or the failure, that a test set for a
 * token. The answer is settled during the call and only its delivery waits, so a fixture set
 * afterwards serves later requests alone.
 */
#pragma once
#include <map>

#include "Foundation/RunLoop.hpp"
#include "Platform/CredentialImport.hpp"

namespace tarnwick::platform::sim {

// Answers the tokens a test gave fixtures for, on a later turn of the loop; any other token fails.
class SimCredentialImport final : public CredentialImport {
public:
    explicit SimCredentialImport(RunLoop& loop) : m_loop(loop) {}
    void importCredentials(const Uuid& token, std::function<void(Result<exported::Data>)> done) override {
        ++m_requests;
        auto it = m_fixtures.find(token);
        Result<exported::Data> answer = it != m_fixtures.end()
            ? it->second
            : Result<exported::Data>(Error("tarnwick.sim.credentialImport", 1, "The export is no longer available."));
        // The fixture was copied, not taken, so the same token can be asked for again. `done` is
        // called unchecked and must hold a function.
        m_loop.post([done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); });
    }
    void setFixture(const Uuid& token, Result<exported::Data> data) { m_fixtures.insert_or_assign(token, std::move(data)); }
    int requestCount() const { return m_requests; }

private:
    RunLoop& m_loop;
    std::map<Uuid, Result<exported::Data>> m_fixtures;
    int m_requests { 0 };
};

}
