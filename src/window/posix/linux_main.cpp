// rays on Linux: thick coloured rays fanning out from near the top-left
// corner, in a window on X11 or Wayland, or as the desktop's background.
#include "form/failure_reason.h"
#include "rays/command_line.h"
#include "window/posix/open_platform.h"
#include "window/posix/quit_signals.h"
#include "window/posix/standard_streams.h"
#include "window/program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

namespace {

int run(int argc, char** argv) {
    // argc is 0 when a caller of exec passes no argv[0] at all.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const rays::CommandLine command = rays::interpret_command_line(args);
    if (!command.run_animation) {
        // The streams are left as they came: `rays --help >&-` must fail
        // as any write to a closed stdout does, not write to /dev/null.
        std::fputs(command.out.c_str(), stdout);
        std::fputs(command.err.c_str(), stderr);
        // `rays --help > /dev/full` must not look like it worked.
        if (std::fflush(stdout) != 0) {
            std::fprintf(stderr, "rays: cannot write to standard output: %s\n", std::strerror(errno));
            return 1;
        }
        return command.exit_status;
    }

    const runtime::TargetChoice choice = runtime::choose_target(command.target, args.empty() ? "" : args.front());
    if (!choice.refusal.empty()) {
        std::fprintf(stderr, "rays: %s\n", choice.refusal.c_str());
        return 2; // as for any command line it cannot follow
    }
    runtime::open_closed_standard_streams();
    runtime::QuitSignals quit_signals;
    rays::Program program(choice.target, runtime::open_platform(choice.target, quit_signals));
    return program.run();
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (...) {
        // In pieces: after running out of memory, the line is not built.
        std::fputs("rays: run-time error: ", stderr);
        std::fputs(runtime::failure_reason(std::current_exception()).c_str(), stderr);
        std::fputs("\n", stderr);
    }
    return 1;
}
