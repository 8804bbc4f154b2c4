/*
 * Tracks each thread's current transaction as a chain of nested scopes living on their owners'
 * storage.
 */
#include "UI/Transaction.hpp"

namespace tarnwick::ui {

namespace {
thread_local const Transaction* innermost = nullptr;
}

const Transaction* Transaction::current() { return innermost; }

TransactionScope::TransactionScope(Transaction t) : m_transaction(std::move(t)), m_outer(innermost) { innermost = &m_transaction; }

// Scopes must end in reverse order, or a destroyed transaction becomes current.
TransactionScope::~TransactionScope() { innermost = m_outer; }

}
