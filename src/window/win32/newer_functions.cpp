#include "window/win32/newer_functions.h"

namespace runtime {
namespace {

// GetProcAddress answers with one type for every function; the caller
// knows the real one.
template <typename Function>
void look_up(HMODULE module, const char* name, Function& into) {
    if (!module) return;
    into = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

NewerFunctions find() {
    NewerFunctions found;
    const HMODULE user32 = GetModuleHandleW(L"user32.dll");
    look_up(user32, "GetDpiForWindow", found.get_dpi_for_window);
    look_up(user32, "GetDpiForSystem", found.get_dpi_for_system);
    look_up(user32, "AdjustWindowRectExForDpi", found.adjust_window_rect_ex_for_dpi);
    return found;
}

} // namespace

const NewerFunctions& NewerFunctions::get() {
    static const NewerFunctions functions = find();
    return functions;
}

} // namespace runtime
