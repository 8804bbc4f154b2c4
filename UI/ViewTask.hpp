/*
 * Hides the key type of a view's task behind TaskSlot: makeTaskSlot wraps the body in a factory,
 * whose make builds a slot and whose refresh gives an existing slot the newer body, both relying
 * on unchecked casts to the same Key.
 */
#pragma once
// The keyed task of View::task(), on Foundation's Task.
#include <type_traits>

#include "Foundation/Task.hpp"
#include "UI/View.hpp"

namespace tarnwick::ui::detail {

template <class Key> class KeyedTaskSlot final : public TaskSlot {
public:
    explicit KeyedTaskSlot(std::function<Task<>(Key)> body)
        : m_latest(std::make_shared<std::function<Task<>(Key)>>(std::move(body))),
          m_task([latest = m_latest](Key k) { return (*latest)(std::move(k)); }) {}
    void update(const void* key) override { m_task.update(*static_cast<const Key*>(key)); }
    void setBody(std::function<Task<>(Key)> body) { *m_latest = std::move(body); }

private:
    // Shared with the lambda inside m_task, so setBody changes what later calls run while the task
    // stays. Declared first because that lambda copies it during construction.
    std::shared_ptr<std::function<Task<>(Key)>> m_latest;
    KeyedTask<Key> m_task;
};

template <class Key> class KeyedTaskFactory final : public TaskSlotFactory {
public:
    explicit KeyedTaskFactory(std::function<Task<>(Key)> body) : m_body(std::move(body)) {}
    std::unique_ptr<TaskSlot> make() const override { return std::make_unique<KeyedTaskSlot<Key>>(m_body); }
    void refresh(TaskSlot& slot) const override { static_cast<KeyedTaskSlot<Key>&>(slot).setBody(m_body); }

private:
    std::function<Task<>(Key)> m_body;
};

template <class Key, class F> std::shared_ptr<TaskSlotFactory> makeTaskSlot(F body) {
    std::function<Task<>(Key)> fn;
    // A body that can take the key gets it, even if it could also be called without one.
    if constexpr (std::is_invocable_v<F&, const Key&>) fn = [body = std::move(body)](Key k) mutable { return body(k); };
    else fn = [body = std::move(body)](Key) mutable { return body(); };
    return std::make_shared<KeyedTaskFactory<Key>>(std::move(fn));
}

}
