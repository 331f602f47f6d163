/*
 * Turns a ProgramState into one flat byte vector and back again. The vector holds a fixed Header,
 * copied byte for byte, and then the drawing's recorded lines as one contiguous array. to_bytes
 * fills the header from the carried runtime state and the drawing, then appends the lines.
 * from_bytes rejects any input whose size, tag or line count do not agree before it rebuilds the
 * state.
 */
#include "window/program_state.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace rays {
namespace {

using runtime::RecordedLine;

// The bytes are read by the build that wrote them, in the same page: no
// byte order or version to carry, only a tag against bytes of another kind.
constexpr std::array<char, 8> kTag = {'r', 'a', 'y', 's', 's', 't', 'a', '1'};

// Copied whole with memcpy, so its in-memory layout, padding included, is the format itself.
struct Header {
    std::array<char, 8> tag;
    std::uint64_t ticks_fired;
    std::int64_t next_tick; // the loop clock's count
    std::uint64_t random;
    RayState form;
    std::int32_t pen_width;
    std::int32_t fill_style;
    runtime::Colour fill_colour;
    double current_x;
    double current_y;
    // How many RecordedLine entries follow the header; from_bytes checks it against the bytes
    // actually left.
    std::uint64_t lines;
};
static_assert(std::is_trivially_copyable_v<Header> && std::is_trivially_copyable_v<RecordedLine>);

} // namespace

std::vector<std::byte> to_bytes(const ProgramState& state) {
    const runtime::Canvas::Drawing& drawing = state.runtime.drawing;
    Header header{}; // its padding too, so that no byte goes out unset
    header.tag = kTag;
    header.ticks_fired = state.runtime.ticks_fired;
    // Stored as a raw count of clock ticks; from_bytes rebuilds the time_point from the same
    // duration type.
    header.next_tick = state.runtime.next_tick.time_since_epoch().count();
    header.random = state.runtime.random;
    header.form = state.form;
    header.pen_width = drawing.pen_width;
    header.fill_style = drawing.fill_style;
    header.fill_colour = drawing.fill_colour;
    header.current_x = drawing.current_x;
    header.current_y = drawing.current_y;
    header.lines = drawing.lines.size();
    const std::size_t lines_size = drawing.lines.size() * sizeof(RecordedLine);
    std::vector<std::byte> bytes(sizeof header + lines_size);
    std::memcpy(bytes.data(), &header, sizeof header);
    // With no lines the copy is skipped, so memcpy is never handed an empty vector's data pointer.
    if (lines_size > 0) std::memcpy(bytes.data() + sizeof header, drawing.lines.data(), lines_size);
    return bytes;
}

std::optional<ProgramState> from_bytes(std::span<const std::byte> bytes) {
    // Left uninitialised on purpose: nothing reads it until memcpy has filled it.
    Header header;
    if (bytes.size() < sizeof header) return std::nullopt;
    std::memcpy(&header, bytes.data(), sizeof header);
    const std::size_t lines_size = bytes.size() - sizeof header;
    // If sizeof(RecordedLine) were 40, 85 trailing bytes would fail the modulo test, and 80 bytes
    // would pass only when header.lines is 2.
    if (header.tag != kTag || lines_size % sizeof(RecordedLine) != 0 ||
        header.lines != lines_size / sizeof(RecordedLine))
        return std::nullopt;
    ProgramState state;
    state.runtime.ticks_fired = header.ticks_fired;
    state.runtime.next_tick = runtime::WindowRuntime::Clock::time_point(runtime::WindowRuntime::Clock::duration(header.next_tick));
    state.runtime.random = header.random;
    state.form = header.form;
    runtime::Canvas::Drawing& drawing = state.runtime.drawing;
    drawing.pen_width = header.pen_width;
    drawing.fill_style = header.fill_style;
    drawing.fill_colour = header.fill_colour;
    drawing.current_x = header.current_x;
    drawing.current_y = header.current_y;
    // Resized first, so the memcpy that follows fills exactly the lines the count promised.
    drawing.lines.resize(lines_size / sizeof(RecordedLine));
    if (lines_size > 0) std::memcpy(drawing.lines.data(), bytes.data() + sizeof header, lines_size);
    return state;
}

} // namespace rays
