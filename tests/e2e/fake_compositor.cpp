// A compositor that is no compositor: it offers the globals rays and
// libdecor bind, and the pixel formats every compositor has, and then
//   quiet N                   answers what each client asks up to its Nth
//                             wl_display.sync, and nothing after, as one
//                             that hangs;
//   error OBJECT CODE TEXT    sends the protocol error CODE on OBJECT with
//                             TEXT as the answer to the first sync.
// Usage: fake_compositor SOCKET_PATH MODE...; the socket appears once it
// listens, and it runs until it is killed.
#include "wayland_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Client {
    int fd;
    std::vector<std::uint32_t> received;
    int syncs = 0;
    std::vector<std::uint32_t> registries;
};

void send(int fd, const wire::Message& message) {
    const std::vector<std::uint32_t> words = message.words();
    (void)!write(fd, words.data(), words.size() * 4);
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 2 ? argv[2] : "";
    if (!(mode == "quiet" && argc == 4) && !(mode == "error" && argc == 6)) {
        std::fprintf(stderr, "usage: fake_compositor SOCKET_PATH quiet N | error OBJECT CODE TEXT\n");
        return 2;
    }
    const std::string path = argv[1], building = path + ".new";
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    building.copy(address.sun_path, sizeof address.sun_path - 1);
    if (bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(listener, 8) != 0 ||
        rename(building.c_str(), path.c_str()) != 0) {
        std::perror("fake_compositor");
        return 1;
    }

    std::vector<Client> clients;
    for (;;) {
        std::vector<pollfd> fds{{listener, POLLIN, 0}};
        for (const Client& c : clients) fds.push_back({c.fd, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) clients.push_back({accept4(listener, nullptr, nullptr, SOCK_CLOEXEC), {}, 0, {}});
        for (std::size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Client& c = clients[i - 1];
            std::uint32_t words[1024];
            const ssize_t got = read(c.fd, words, sizeof words);
            if (got <= 0) { // gone
                close(c.fd);
                c.fd = -1;
                continue;
            }
            c.received.insert(c.received.end(), words, words + got / 4);
            // Whole requests: the sender, then size << 16 | opcode.
            while (c.received.size() >= 2 && c.received.size() * 4 >= (c.received[1] >> 16)) {
                const std::uint32_t object = c.received[0], opcode = c.received[1] & 0xFFFF;
                const std::size_t size = std::max<std::size_t>(8, c.received[1] >> 16) / 4;
                const std::uint32_t new_id = size > 2 ? c.received[2] : 0;
                const bool silent = mode == "quiet" && c.syncs >= std::atoi(argv[3]);
                const bool registry = std::ranges::find(c.registries, object) != c.registries.end();
                if (!silent && registry && opcode == 0 && c.received[2] == 2) { // wl_registry.bind of wl_shm
                    const std::uint32_t shm = c.received[size - 1];
                    for (const std::uint32_t format : {0u, 1u}) // ARGB8888, XRGB8888
                        send(c.fd, wire::Message(shm, 0).uint(format));
                } else if (!silent && object == 1 && opcode == 1) { // wl_display.get_registry
                    c.registries.push_back(new_id);
                    send(c.fd, wire::global(new_id, 1, "wl_compositor", 4));
                    send(c.fd, wire::global(new_id, 2, "wl_shm", 1));
                    send(c.fd, wire::global(new_id, 3, "zwlr_layer_shell_v1", 1));
                    send(c.fd, wire::global(new_id, 4, "wl_subcompositor", 1));
                    send(c.fd, wire::global(new_id, 5, "xdg_wm_base", 1));
                } else if (!silent && object == 1 && opcode == 0) { // wl_display.sync
                    if (++c.syncs > 1 || mode == "quiet")
                        send(c.fd, wire::callback_done(new_id));
                    else
                        send(c.fd, wire::display_error(static_cast<std::uint32_t>(std::atoi(argv[3])),
                                                       static_cast<std::uint32_t>(std::atoi(argv[4])), argv[5]));
                }
                c.received.erase(c.received.begin(), c.received.begin() + static_cast<long>(size));
            }
        }
        std::erase_if(clients, [](const Client& c) { return c.fd < 0; });
    }
}
