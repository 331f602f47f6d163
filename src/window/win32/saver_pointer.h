// When the pointer ends a full-screen screen saver: once it has moved more
// than a few pixels from where the saver first saw it. Windows sends one
// move as the saver's window appears, and a table's jolt or an optical
// mouse's drift should not end it.
#pragma once

#include <cstdlib>
#include <optional>

namespace runtime {

class SaverPointer {
public:
    static constexpr int kSlack = 4; // pixels, on either axis

    // The pointer is at (x, y): true when it has gone far enough.
    bool moved_away(int x, int y) {
        if (!m_first_x) {
            m_first_x = x;
            m_first_y = y;
            return false;
        }
        return std::abs(x - *m_first_x) > kSlack || std::abs(y - m_first_y) > kSlack;
    }

private:
    std::optional<int> m_first_x;
    int m_first_y = 0;
};

} // namespace runtime
