/*
 * Holds one password request between the code that asks and the sheet that shows it: ask() keeps
 * the callback and publishes the request, and submit() or cancel() closes the sheet and answers.
 */
#include "Tarnwick/Passwords/OwnerPasswordSheet.hpp"

#include "Platform/OwnerAuthentication.hpp"

namespace tarnwick {

const std::shared_ptr<OwnerPasswordSheet>& OwnerPasswordSheet::shared() {
    static const auto* sheet = new std::shared_ptr<OwnerPasswordSheet>(std::make_shared<OwnerPasswordSheet>());
    return *sheet;
}

void OwnerPasswordSheet::ask(const Request& request, std::function<void(std::optional<std::string>)> answer) {
    cancel();
    m_answer = std::move(answer);
    pending = request;
}

void OwnerPasswordSheet::submit(std::string& password) {
    // Taken out before it is called, so each request is answered once and a callback may ask again
    // without losing its new request.
    auto answer = std::exchange(m_answer, nullptr);
    if (pending.get()) pending = std::nullopt;
    std::string handed = password;
    platform::wipeText(password);
    password.clear();
    if (answer) answer(std::move(handed));
    else platform::wipeText(handed);
}

void OwnerPasswordSheet::cancel() {
    auto answer = std::exchange(m_answer, nullptr);
    if (pending.get()) pending = std::nullopt;
    if (answer) answer(std::nullopt);
}

}
