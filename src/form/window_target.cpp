/*
 * Reads a window id as X tools print it, decimal or hexadecimal after 0x, and refuses zero, any
 * other character and anything above 32 bits.
 */
#include "form/window_target.h"

#include <limits>

namespace runtime {

std::optional<std::uintptr_t> parse_window_id(std::string_view text) {
    unsigned base = 10;
    // The size test leaves a bare "0x" decimal, so it is then refused at the 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return std::nullopt;
    std::uint64_t id = 0;
    for (const char ch : text) {
        unsigned digit;
        if (ch >= '0' && ch <= '9') digit = static_cast<unsigned>(ch - '0');
        else if (base == 16 && ch >= 'a' && ch <= 'f') digit = static_cast<unsigned>(ch - 'a' + 10);
        else if (base == 16 && ch >= 'A' && ch <= 'F') digit = static_cast<unsigned>(ch - 'A' + 10);
        else return std::nullopt;
        id = id * base + digit;
        // Tested after every digit, so the 64-bit sum never overflows: "4294967296" is refused on
        // its last digit.
        if (id > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    }
    if (id == 0) return std::nullopt;
    return static_cast<std::uintptr_t>(id);
}

} // namespace runtime
