#pragma once
// Inside the Files engine a failing step unwinds as a FilesFailure; every public function catches it at its
// edge and returns the Error, so nothing is thrown across the module. Included only by .cpp files.
#include <utility>

#include "Foundation/Result.hpp"

namespace tarnwick::filesdetail {

struct FilesFailure {
    Error error;
};

[[noreturn]] inline void fail(Error e) { throw FilesFailure { std::move(e) }; }

template <class T> T must(Result<T> r) {
    if (!r) fail(r.error());
    return std::move(r).value();
}

inline void must(const Status& s) {
    if (!s) fail(s.error());
}

// Runs body, turning a FilesFailure into the returned error.
template <class F> auto catching(F&& body) -> Result<decltype(body())> {
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            return {};
        } else {
            return body();
        }
    } catch (FilesFailure& f) {
        return std::move(f.error);
    }
}

}
