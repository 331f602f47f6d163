// Wayland's wire format, written by hand, for compositors in tests that say
// exactly what a test wants and nothing else: each message is its sender's
// id, its size and opcode, then 32-bit arguments; a string is its length
// with the NUL, then its bytes padded to 4.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace wire {

class Message {
public:
    Message(std::uint32_t sender, std::uint16_t opcode) : m_words{sender, opcode} {}
    Message& uint(std::uint32_t value) {
        m_words.push_back(value);
        return *this;
    }
    Message& string(std::string_view text) {
        m_words.push_back(static_cast<std::uint32_t>(text.size() + 1));
        for (std::size_t at = 0; at <= text.size(); at += 4) { // the NUL and the padding too
            std::uint32_t word = 0;
            std::memcpy(&word, text.data() + at, std::min<std::size_t>(4, text.size() - at));
            m_words.push_back(word);
        }
        return *this;
    }
    // The words to send, the size filled in.
    [[nodiscard]] std::vector<std::uint32_t> words() const {
        std::vector<std::uint32_t> out = m_words;
        out[1] |= static_cast<std::uint32_t>(out.size() * 4) << 16;
        return out;
    }

private:
    std::vector<std::uint32_t> m_words;
};

// Events of the core protocol that the tests send.
inline Message global(std::uint32_t registry, std::uint32_t name, std::string_view interface,
                      std::uint32_t version) {
    return Message(registry, 0).uint(name).string(interface).uint(version);
}
inline Message callback_done(std::uint32_t callback) { return Message(callback, 0).uint(0); }
inline Message display_error(std::uint32_t object, std::uint32_t code, std::string_view text) {
    return Message(1, 0).uint(object).uint(code).string(text);
}

} // namespace wire
