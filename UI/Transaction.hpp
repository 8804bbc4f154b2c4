#pragma once
#include <optional>
#include <type_traits>
#include <utility>

#include "UI/Animation.hpp"

namespace tarnwick::ui {

// The context of one change: the animation its updates use, or none. The updates a body causes (a state set,
// an observed object announcing) take the transaction that is current while the body runs.
struct Transaction {
    std::optional<Animation> animation {};
    bool disablesAnimations { false };
    // False lets an animation run even when the environment asks for reduced motion.
    bool honoursReduceMotion { true };

    // The innermost transaction being run, or none outside withAnimation and withTransaction.
    static const Transaction* current();

    bool operator==(const Transaction&) const = default;
};

// Makes a transaction current for its lifetime.
class TransactionScope {
public:
    explicit TransactionScope(Transaction t);
    ~TransactionScope();
    TransactionScope(const TransactionScope&) = delete;
    TransactionScope& operator=(const TransactionScope&) = delete;

private:
    Transaction m_transaction;
    const Transaction* m_outer;
};

template <class F> decltype(auto) withTransaction(Transaction transaction, F&& body) {
    TransactionScope scope(std::move(transaction));
    return std::forward<F>(body)();
}
// Updates caused by `body` animate with `animation`; none makes them jump.
template <class F> decltype(auto) withAnimation(std::optional<Animation> animation, F&& body) {
    return withTransaction(Transaction { std::move(animation) }, std::forward<F>(body));
}
template <class F>
    requires std::is_invocable_v<F&>
decltype(auto) withAnimation(F&& body) {
    return withAnimation(Animation::defaultAnimation(), std::forward<F>(body));
}

}
