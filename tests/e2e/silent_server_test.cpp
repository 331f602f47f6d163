// X servers that take the connection and then never answer: something
// listening on a display's socket that never writes, and a server that
// answers the connection's setup and nothing after it. Neither may hold the
// program: it ends in one line, with status 1.
#include "e2e/x_session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

std::string socket_path(int display) { return "/tmp/.X11-unix/X" + std::to_string(display); }

// A socket at `path` that listens, or that is connected; -1 on failure.
int unix_socket(const std::string& path, bool listening) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const auto* at = reinterpret_cast<sockaddr*>(&address);
    if (listening ? bind(fd, at, sizeof address) == 0 && listen(fd, 4) == 0 : connect(fd, at, sizeof address) == 0)
        return fd;
    close(fd);
    return -1;
}

// Takes one connection and passes it on to `server`, but of what the server
// says only the connection's setup: 8 bytes, then 4 for each unit of the
// length they hold (in the client's byte order, this machine's).
void pass_only_the_setup(int listener, const std::string& server, const std::atomic<bool>& done) {
    pollfd waiting{listener, POLLIN, 0};
    while (!done && poll(&waiting, 1, 50) == 0) {}
    if (done) return;
    const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), upstream = unix_socket(server, false);
    std::size_t passed = 0, setup = SIZE_MAX;
    std::uint8_t header[8];
    char buffer[4096];
    while (!done) {
        pollfd both[2] = {{client, POLLIN, 0}, {upstream, POLLIN, 0}};
        if (poll(both, 2, 50) <= 0) continue;
        if (both[0].revents) {
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0) break;
            (void)!write(upstream, buffer, std::size_t(n));
        }
        if (both[1].revents) {
            const ssize_t n = read(upstream, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t i = 0; i < n && passed < setup; ++i, ++passed) {
                if (passed < 8) header[passed] = static_cast<std::uint8_t>(buffer[i]);
                if (passed == 7) setup = 8 + 4 * std::size_t(header[6] | header[7] << 8);
                (void)!write(client, &buffer[i], 1);
            }
        }
    }
    close(client);
    close(upstream);
}

} // namespace

TEST(SilentServers, EndTheStartInOneLine) {
    e2e::XSession x(e2e::XSessionOptions{640, 480, 96, 24, {}, ""});
    for (const bool answers_the_setup : {false, true}) {
        SCOPED_TRACE(answers_the_setup ? "the setup answered, nothing after" : "nothing ever answered");
        int display = 899 + getpid() % 50, listener = -1;
        while (listener < 0 && ++display < 1000)
            if (!std::filesystem::exists(socket_path(display))) listener = unix_socket(socket_path(display), true);
        ASSERT_GE(listener, 0) << "no free display number";
        std::atomic<bool> done = false;
        std::thread relay;
        if (answers_the_setup)
            relay = std::thread(pass_only_the_setup, listener, socket_path(std::stoi(x.display().substr(1))),
                                std::cref(done));
        e2e::Process rays({RAYS_BINARY}, {{"DISPLAY", ":" + std::to_string(display)}, {"WAYLAND_DISPLAY", ""}});
        EXPECT_EQ(rays.wait_for_exit(5s), 1) << "still waiting for the server";
        EXPECT_EQ(rays.stderr_text(),
                  "rays: run-time error: X display :" + std::to_string(display) + ": no answer within 2 s\n");
        done = true;
        if (relay.joinable()) relay.join();
        close(listener);
        std::filesystem::remove(socket_path(display));
    }
}
