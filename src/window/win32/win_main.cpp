// rays on Windows: the program in its own window as rays.exe, and the same
// program as the screen saver rays.scr, told apart by the name it was
// started by.
#include "form/failure_reason.h"
#include "window/program.h"
#include "window/win32/screen_saver_arguments.h"
#include "window/win32/win32_platform.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr wchar_t kProgram[] = L"rays";

std::wstring wide(const std::string& text) {
    std::wstring out(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), static_cast<int>(out.size()));
    out.pop_back(); // the terminating zero
    return out;
}

// The arguments as UTF-8; the options and handles are ASCII, and anything
// else is only quoted back in a refusal.
std::vector<std::string> arguments() {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> args;
    for (int i = 1; argv && i < count; ++i) {
        const int size = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(static_cast<std::size_t>(size > 0 ? size : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), size, nullptr, nullptr);
        arg.pop_back();
        args.push_back(std::move(arg));
    }
    LocalFree(argv);
    return args;
}

// The name the program was started by, however long its path: Windows
// fills a buffer too short and says nothing else.
std::wstring program_path() {
    constexpr std::size_t kLongestPath = 32'768;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size() || path.size() >= kLongestPath) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

bool started_as_screen_saver() {
    const std::wstring path = program_path();
    const auto length = static_cast<int>(path.size());
    return length >= 4 && CompareStringOrdinal(path.c_str() + length - 4, 4, L".scr", 4, TRUE) == CSTR_EQUAL;
}

// Whether a full-screen saver already runs in this session: Windows may
// start one while another is up, and one key must end the saver. The
// mutex is held until the program ends.
bool another_saver_runs() {
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Local\\rays-screen-saver");
    return mutex && GetLastError() == ERROR_ALREADY_EXISTS;
}

// A message for the user, as Windows programs give it: in a box, and on
// standard error as well when the program has one (a console, a test).
void tell(const std::string& line, UINT icon, HWND owner = nullptr) {
    std::fprintf(stderr, "rays: %s\n", line.c_str());
    std::fflush(stderr);
    MessageBoxW(owner, wide(line).c_str(), kProgram, MB_OK | icon);
}

int run() {
    const std::vector<std::string> owned = arguments();
    const std::vector<std::string_view> args(owned.begin(), owned.end());
    const runtime::SaverRequest request = runtime::interpret_saver_arguments(args, started_as_screen_saver());
    using Action = runtime::SaverRequest::Action;
    switch (request.action) {
    case Action::kNothing: return 0;
    case Action::kRefuse: tell(request.refusal, MB_ICONERROR); return 2;
    case Action::kConfigure: {
        // A box whose owner is no window is not shown at all.
        HWND owner = reinterpret_cast<HWND>(request.owner);
        if (owner && !IsWindow(owner)) owner = nullptr;
        MessageBoxW(owner, L"rays has no settings: it draws its rays as they are.", kProgram,
                    MB_OK | MB_ICONINFORMATION);
        return 0;
    }
    case Action::kRun:
        if (request.target.kind == runtime::WindowTarget::Kind::kFullScreenWindow && another_saver_runs()) return 0;
        break;
    }
    rays::Program program(request.target, std::make_unique<runtime::Win32Platform>(request.target));
    return program.run();
}

} // namespace

int main() {
    try {
        return run();
    } catch (...) {
        tell("run-time error: " + runtime::failure_reason(std::current_exception()), MB_ICONERROR);
    }
    return 1;
}
