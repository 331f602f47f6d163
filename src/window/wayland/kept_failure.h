// A callback from libwayland or libdecor runs inside the C library, which
// an exception must not cross: it would unwind through C frames and leave
// the library's queue and locks half changed. So every callback is
// noexcept and runs its body through kept(): what the body throws is kept,
// the callback returns, the library finishes its dispatch, and the code
// that called the library raises it then (raise_kept_failure()).
//
// Every call happens on the one thread, so one failure is kept for the
// program: the first. Those that come after it, in the same dispatch, most
// likely follow from it and are dropped.
#pragma once

#include <exception>
#include <utility>

namespace runtime {

inline std::exception_ptr& kept_failure_slot() {
    static std::exception_ptr kept;
    return kept;
}

template <typename Body>
void kept(Body&& body) noexcept {
    try {
        std::forward<Body>(body)();
    } catch (...) {
        if (!kept_failure_slot()) kept_failure_slot() = std::current_exception();
    }
}

// After a call into libwayland or libdecor: raises what a callback kept
// meanwhile, once.
inline void raise_kept_failure() {
    if (std::exception_ptr failure = std::exchange(kept_failure_slot(), nullptr)) std::rethrow_exception(failure);
}

} // namespace runtime
