#pragma once
// Inside the Files engine a failing step unwinds as a FilesFailure; every public function catches it at its
// edge and returns the Error, so nothing is thrown across the module. Included only by .cpp files.
#include <cerrno>
#include <exception>
#include <filesystem>
#include <new>
#include <system_error>
#include <utility>

#include "Foundation/Result.hpp"
#include "Tarnwick/Files/FilesCatalog.hpp"
#include "Tarnwick/Files/FilesOperationRecords.hpp"

namespace tarnwick::filesdetail {

// Whether an error is a cancellation, of a task or of a file operation.
inline bool isFilesCancellation(const Error& e) {
    const Error cancelled = filesCancellationError();
    return (e.domain == cancelled.domain && e.code == cancelled.code) ||
           FilesBackendError::is(e, FilesBackendError::Case::cancelled);
}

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

// Any other exception that reaches an edge of the engine, as the error of the step it ended. A file-system
// error keeps the system's sentence but not its paths, which may be hidden staging names.
inline Error errorFromException(std::exception_ptr thrown) {
    try {
        std::rethrow_exception(thrown);
    } catch (FilesFailure& f) {
        return std::move(f.error);
    } catch (const std::system_error& e) {
        if (e.code().category() == std::generic_category() || e.code().category() == std::system_category())
            return Error::posix(e.code().value());
    } catch (const std::bad_alloc&) {
        return Error::posix(ENOMEM);
    } catch (...) {
    }
    return Error("TarnwickFilesError", 1, "The operation couldn’t be completed because of an unexpected error.");
}

// Runs body, turning a FilesFailure, or any exception, into the returned error.
template <class F> auto catching(F&& body) -> Result<decltype(body())> {
    try {
        if constexpr (std::is_void_v<decltype(body())>) {
            body();
            return {};
        } else {
            return body();
        }
    } catch (...) {
        return errorFromException(std::current_exception());
    }
}

}
