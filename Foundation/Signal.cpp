/*
 * Connects and calls slots without knowing their argument types. A slot is shared by the list and
 * by the running emission's copy of it, so removing one from the list does not free it during its
 * call.
 */
#include "Foundation/Signal.hpp"

#include <algorithm>

namespace tarnwick::detail {

namespace {
struct SignalReceiverSlot final : SignalSlot {
    explicit SignalReceiverSlot(AnyReceiver r) : receiver(std::move(r)) {}
    void call(const void* args) const override { receiver(args); }
    AnyReceiver receiver;
};
}

Cancellable SignalCore::connect(const std::shared_ptr<SignalCore>& core, std::unique_ptr<SignalSlot> slot) {
    core->thread.check("a Signal connected");
    std::shared_ptr<SignalSlot> entry = std::move(slot);
    core->slots.push_back(entry);
    return removingEntry(core, entry, [](SignalCore& c, const auto& e) { std::erase(c.slots, e); });
}

Cancellable SignalCore::connect(const std::shared_ptr<SignalCore>& core, AnyReceiver receiver) {
    return connect(core, std::make_unique<SignalReceiverSlot>(std::move(receiver)));
}

void SignalCore::emit(const std::shared_ptr<SignalCore>& core, const void* args) {
    core->thread.check("a Signal emitted");
    auto state = core;  // a slot may destroy the owner of this signal
    // Iterating a copy keeps the loop valid when a slot connects or disconnects others.
    auto snapshot = state->slots;
    for (const auto& slot : snapshot)
        if (slot->alive) slot->call(args);
}

}
