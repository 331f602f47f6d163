#include "window/win32/newer_functions.h"

#include <string>

namespace runtime {
namespace {

// GetProcAddress answers with one type for every function; the caller
// knows the real one.
template <typename Function>
void look_up(HMODULE module, const char* name, Function& into) {
    if (!module) return;
    into = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A DLL of Windows' own, loaded from its system folder alone: never one of
// the same name beside the program or in the current folder.
HMODULE system_library(const wchar_t* name) {
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return LoadLibraryW((std::wstring(folder, length) + L"\\" + name).c_str());
}

NewerFunctions find() {
    NewerFunctions found;
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    look_up(user32, "GetDpiForWindow", found.get_dpi_for_window);
    look_up(user32, "GetDpiForSystem", found.get_dpi_for_system);
    look_up(user32, "AdjustWindowRectExForDpi", found.adjust_window_rect_ex_for_dpi);
    look_up(system_library(L"dwmapi.dll"), "DwmGetCompositionTimingInfo", found.dwm_get_composition_timing_info);
    return found;
}

} // namespace

const NewerFunctions& NewerFunctions::get() {
    static const NewerFunctions functions = find();
    return functions;
}

} // namespace runtime
