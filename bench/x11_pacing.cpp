// What pacing 60 frames a second costs an X client and its server, each way
// the program could keep them: woken by its own timer (a poll() timeout, as
// the program is), or by the server's Present notification of each vblank.
// Each frame sends one small drawing request, as a picture would.
//   x11_pacing timer|present SECONDS SERVER_PID
// Prints the frames, and the client's and the server's CPU in % of a core.
#include <xcb/present.h>
#include <xcb/xcb.h>

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

double cpu_seconds(const std::string& schedstat) {
    std::ifstream in(schedstat);
    double ns = 0;
    in >> ns;
    return ns / 1e9;
}

void draw(xcb_connection_t* c, xcb_window_t window, xcb_gcontext_t gc) {
    const xcb_rectangle_t pixel{0, 0, 1, 1};
    xcb_poly_fill_rectangle(c, window, gc, 1, &pixel);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: x11_pacing timer|present SECONDS SERVER_PID\n");
        return 2;
    }
    const bool present = std::string(argv[1]) == "present";
    const auto length = std::chrono::duration<double>(std::atof(argv[2]));
    const std::string server = std::string("/proc/") + argv[3] + "/schedstat";
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 100, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    xcb_map_window(c, window);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    xcb_create_gc(c, gc, window, 0, nullptr);
    std::free(xcb_present_query_version_reply(c, xcb_present_query_version(c, 1, 0), nullptr));
    const std::uint32_t id = xcb_generate_id(c);
    xcb_present_select_input(c, id, window, XCB_PRESENT_EVENT_MASK_COMPLETE_NOTIFY);
    if (present) xcb_present_notify_msc(c, window, 0, 0, 1, 0);
    xcb_flush(c);

    const double server_from = cpu_seconds(server);
    const std::clock_t client_from = std::clock(); // this process's CPU time
    const auto start = Clock::now(), end = start + std::chrono::duration_cast<Clock::duration>(length);
    auto next = start + std::chrono::nanoseconds(16'666'667);
    int frames = 0;
    pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (Clock::now() < end) {
        if (!present) {
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            poll(nullptr, 0, ms > 0 ? static_cast<int>(ms) : 0);
            next += std::chrono::nanoseconds(16'666'667);
            draw(c, window, gc);
            xcb_flush(c);
            ++frames;
        } else {
            poll(&fd, 1, 100);
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const auto* notify = reinterpret_cast<const xcb_present_complete_notify_event_t*>(event);
            if (present && (event->response_type & 0x7F) == XCB_GE_GENERIC && notify->event == id) {
                draw(c, window, gc);
                xcb_present_notify_msc(c, window, 0, notify->msc + 1, 0, 0);
                xcb_flush(c);
                ++frames;
            }
            std::free(event);
        }
    }
    const double client = static_cast<double>(std::clock() - client_from) / CLOCKS_PER_SEC;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%s: %d frames, client %.3f %%, server %.3f %%\n", argv[1], frames, 100 * client / seconds,
                100 * (cpu_seconds(server) - server_from) / seconds);
    xcb_disconnect(c);
    return 0;
}
