#include "window/wayland/libdecor_start.h"

#include "form/printable.h"
#include "form/status.h"
#include "window/posix/shortage.h"
#include "window/posix/stderr_capture.h"
#include "window/wayland/address_space.h"
#include "window/wayland/kept_failure.h"
#include "window/wayland/wayland_connect.h"

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <system_error>
#include <thread>

namespace runtime {
namespace {

// libdecor's error callback carries no user data; one window at a time. It
// may be called on the starting thread.
std::mutex g_decor_failure_mutex;
std::optional<std::string> g_decor_failure;

void decor_error(libdecor*, libdecor_error, const char* message) noexcept {
    kept([&] {
        const std::lock_guard lock(g_decor_failure_mutex);
        if (g_decor_failure) return;
        std::string text = message ? message : "";
        while (!text.empty() && text.back() == '\n') text.pop_back();
        // The text may carry what a compositor said.
        g_decor_failure = text.empty() ? "libdecor cannot decorate the window" : printable(text);
    });
}

libdecor_interface* decor_interface() {
    static libdecor_interface interface = [] {
        libdecor_interface i{};
        i.error = decor_error;
        return i;
    }();
    return &interface;
}

void check_room_for_decorations() {
    // libdecor's cairo plugin starts threads through GLib, which aborts the
    // program (SIGTRAP) when one cannot be made, and fontconfig faults when
    // memory runs out. Measured on weston: with 50 MiB left it aborted, with
    // 69 MiB it ran.
    constexpr std::size_t kDecorationsRoom = std::size_t{64} << 20;
    if (const auto left = address_space_left(); left && *left < kDecorationsRoom)
        throw RuntimeError("Wayland compositor",
                           "the address-space limit (ulimit -v) leaves " + std::to_string(*left >> 20) +
                               " MiB, too little for the title bar's library (" +
                               std::to_string(kDecorationsRoom >> 20) + " MiB)");
}

// What the starting thread hands back, shared with it: the thread outlives
// the wait where the compositor does not answer.
struct Start {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false, given_up = false;
    libdecor* decor = nullptr;
};

// libdecor_new() on a thread of its own, which takes no signal: they are
// the program's to handle, here where it waits. Where no thread can be
// made, libdecor starts on this one, without the limit.
bool started_in_time(wl_display* display, const std::shared_ptr<Start>& start) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    try {
        std::thread([display, start] {
            libdecor* decor = libdecor_new(display, decor_interface());
            const std::lock_guard lock(start->mutex);
            // Given up: left as it is, with the connection it uses.
            if (start->given_up) return;
            start->decor = decor;
            start->done = true;
            start->finished.notify_one();
        }).detach();
    } catch (const std::system_error&) {
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        start->decor = libdecor_new(display, decor_interface());
        return true;
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    std::unique_lock lock(start->mutex);
    if (start->finished.wait_for(lock, kAnswerLimit, [&] { return start->done; })) return true;
    start->given_up = true;
    return false;
}

} // namespace

void raise_decor_failure() {
    const std::lock_guard lock(g_decor_failure_mutex);
    if (g_decor_failure) throw RuntimeError("Wayland compositor", *g_decor_failure);
}

// libdecor says on stderr why it has no plugin (its folder could not be
// read, a plugin could not be loaded) and goes on without a title bar. Its
// lines are caught: where the system ran short, that is said in our words;
// otherwise the window goes without, as libdecor chose.
Libdecor start_libdecor(WlDisplay& display) {
    check_room_for_decorations();
    {
        const std::lock_guard lock(g_decor_failure_mutex);
        g_decor_failure.reset();
    }
    StderrCapture capture;
    if (const auto shortage = shortage_reason(capture.failed()))
        throw RuntimeError("Wayland compositor", "no file descriptor left for the title bar: " + *shortage);
    const auto start = std::make_shared<Start>();
    if (!started_in_time(display.get(), start)) {
        (void)capture.restore();
        (void)display.release();
        throw no_answer();
    }
    Libdecor decor(start->decor);
    const std::string said = capture.restore();
    for (const int error : {EMFILE, ENFILE, ENOMEM, ENOBUFS}) {
        if (said.find(std::strerror(error)) != std::string::npos)
            throw RuntimeError("Wayland compositor",
                               std::string("libdecor cannot load the title bar's plugin: ") + std::strerror(error));
    }
    if (!decor) throw RuntimeError("Wayland compositor", "libdecor cannot start");
    return decor;
}

} // namespace runtime
