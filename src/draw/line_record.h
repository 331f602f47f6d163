// The lines a canvas has drawn since it was last cleared, kept so that they
// can be drawn again at another resolution: a window moved to a screen of
// another scale, or a background whose output changes its scale, then looks
// as if it had been drawn at the new resolution from the start.
//
// The cost is bounded. The animation wipes its window every 10,000 rays, and
// the record holds that many, 24 bytes each: 240 KB, taken with the first
// line. A form that draws more between two clears has its latest 10,000
// lines drawn again, and the older ones are lost at the change.
#pragma once

#include "form/colour.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace runtime {

struct RecordedLine {
    float x1, y1, x2, y2; // twips, both ends given
    Colour colour;
    std::int32_t pen_width; // pixels
};

class LineRecord {
public:
    static constexpr std::size_t kMaxLines = 10'000;

    void clear() {
        m_lines.clear();
        m_oldest = 0;
    }

    void add(const RecordedLine& line) {
        if (m_lines.size() < kMaxLines) {
            if (m_lines.empty()) m_lines.reserve(kMaxLines);
            m_lines.push_back(line);
            return;
        }
        m_lines[m_oldest] = line;
        m_oldest = (m_oldest + 1) % kMaxLines;
    }

    // Each line kept, the oldest first.
    template <typename Visit>
    void for_each(Visit&& visit) const {
        for (std::size_t i = m_oldest; i < m_lines.size(); ++i) visit(m_lines[i]);
        for (std::size_t i = 0; i < m_oldest; ++i) visit(m_lines[i]);
    }

    [[nodiscard]] std::size_t size() const { return m_lines.size(); }

private:
    std::vector<RecordedLine> m_lines;
    std::size_t m_oldest = 0; // once full, the line the next one replaces
};

} // namespace runtime
