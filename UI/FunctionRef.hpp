#pragma once
#include <memory>
#include <type_traits>
#include <utility>

namespace tarnwick::ui::detail {

template <class Signature> class FunctionRef;

// A callable passed down a call without being copied: what walks of the element tree take for each element they
// visit, where a std::function would be made (and, holding more than two references, allocated) at every visit.
// It refers to the callable it was made from, which must outlive it (a lambda written at the call does).
template <class R, class... Args> class FunctionRef<R(Args...)> {
public:
    template <class F>
        requires(!std::is_same_v<std::remove_cvref_t<F>, FunctionRef> && std::is_invocable_r_v<R, F&, Args...>)
    FunctionRef(F&& f) noexcept
        : m_callable(const_cast<void*>(static_cast<const void*>(std::addressof(f)))),
          m_call([](void* callable, Args... args) -> R { return (*static_cast<std::remove_reference_t<F>*>(callable))(std::forward<Args>(args)...); }) {}

    R operator()(Args... args) const { return m_call(m_callable, std::forward<Args>(args)...); }

private:
    void* m_callable;
    R (*m_call)(void*, Args...);
};

}
