/*
 * Turns the screen saver's command-line arguments into a single SaverRequest. With no arguments,
 * the name the program was started by picks between the settings and running in its own window.
 * Otherwise the first argument must be / or - followed by a letter, with an optional window handle
 * after a colon or in the next argument. Once the arguments have been checked, the letter picks
 * the action. Every refusal carries a message that quotes the offending argument, cut short.
 */
#include "window/win32/screen_saver_arguments.h"

#include "form/printable.h"

#include <limits>
#include <optional>

namespace runtime {
namespace {

using Action = SaverRequest::Action;

// A window handle as the system writes it: decimal. 0 names no window.
std::optional<std::uintptr_t> parse_handle(std::string_view text) {
    if (text.empty()) return std::nullopt;
    std::uintptr_t value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9') return std::nullopt;
        const auto digit = static_cast<std::uintptr_t>(ch - '0');
        // Rejects the number before value * 10 + digit could wrap past the largest uintptr_t, so
        // an overlong number is refused and never silently truncated.
        if (value > (std::numeric_limits<std::uintptr_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    if (value == 0) return std::nullopt;
    return value;
}

SaverRequest refuse(const std::string& why) { return {.action = Action::kRefuse, .refusal = why}; }

// An argument quoted back in a refusal: its first characters, so that the
// box fits on the screen however long the argument was.
constexpr std::size_t kQuotedCharacters = 60;

std::string quoted(std::string_view text) {
    std::size_t characters = 0, end = 0;
    for (; end < text.size(); ++end) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so only lead bytes are counted.
        // The loop stops at the start of the 61st character, which keeps 60 whole characters and
        // never splits one.
        const bool starts_character = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
        if (starts_character && characters++ == kQuotedCharacters) break;
    }
    return "'" + printable(text.substr(0, end)) + (end < text.size() ? "...'" : "'");
}

} // namespace

SaverRequest interpret_saver_arguments(std::span<const std::string_view> args, bool as_screen_saver) {
    if (args.empty()) return {.action = as_screen_saver ? Action::kConfigure : Action::kRun};

    std::string_view option = args.front();
    if (option.size() < 2 || (option[0] != '/' && option[0] != '-'))
        return refuse("unexpected argument " + quoted(option));
    // Only ASCII capitals are lowered, so "/S" and "-s" both give 's'.
    const char letter = option[1] >= 'A' && option[1] <= 'Z' ? static_cast<char>(option[1] - 'A' + 'a') : option[1];
    // The window: after a colon in the same argument, or the next argument.
    std::optional<std::string_view> window;
    std::size_t used = 1;
    // "/p:123" takes the handle from this argument, and "/p 123" from the next. "/px" is refused
    // here, and "/p:" gives an empty window, which parse_handle refuses.
    if (option.size() > 2) {
        if (option[2] != ':') return refuse("unknown option " + quoted(option));
        window = option.substr(3);
    } else if (args.size() > 1) {
        window = args[1];
        used = 2;
    }
    std::optional<std::uintptr_t> handle;
    if (window) {
        handle = parse_handle(*window);
        if (!handle) return refuse(quoted(*window) + " is not a window handle");
    }
    // At most `used` arguments are accepted, so "/p 1 2" is refused over "2".
    if (args.size() > used) return refuse("unexpected argument " + quoted(args[used]));

    switch (letter) {
    case 's':
        if (handle) return refuse("/s takes no window");
        // The action keeps its default of kRun.
        return {.target = {WindowTarget::Kind::kFullScreenWindow, 0}};
    case 'p':
        if (!handle) return refuse("/p needs the window to show the preview in");
        return {.target = {WindowTarget::Kind::kGivenWindow, *handle}};
    // A bare "/c" gives owner 0, meaning the settings box has no owner.
    case 'c': return {.action = Action::kConfigure, .owner = handle.value_or(0)};
    case 'a': return {.action = Action::kNothing};
    default: return refuse("unknown option " + quoted(option));
    }
}

} // namespace runtime
