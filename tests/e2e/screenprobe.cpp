#include "screenprobe.h"

#include <QColor>

#include <algorithm>
#include <array>

namespace {

// The rim is drawn bright in every colour of the glow; its soft halo and the dark fill are not.
constexpr int rimThreshold = 140;
// Text and icons in the secondary colour against the dark fill.
constexpr int inkThreshold = 60;
// The open bubble is 820 wide: probe well inside it.
constexpr std::array<int, 5> columnOffsets{-200, -100, 0, 100, 200};
constexpr int bubbleHalfWidth = 410;
// Past the rim's rounded corner at the bubble's left edge.
constexpr int rowInset = 24;
constexpr int linkRowOffset = 15;
constexpr int linkHalfHeight = 8;
// From the link's first drawn pixel (its icon) into its text.
constexpr int linkClickOffset = 40;

} // namespace

bool ScreenProbe::bright(int x, int y, int threshold) const {
    const QColor colour = m_screen.pixelColor(x, y);
    return std::max({colour.red(), colour.green(), colour.blue()}) >= threshold;
}

int ScreenProbe::bubbleHeight(const QRect& panel) const {
    if (m_screen.isNull() || !m_screen.rect().contains(panel)) {
        return 0;
    }
    std::array<int, columnOffsets.size()> heights{};
    for (size_t i = 0; i < columnOffsets.size(); ++i) {
        const int x = panel.center().x() + columnOffsets[i];
        for (int y = panel.bottom(); y >= panel.top(); --y) {
            if (bright(x, y, rimThreshold)) {
                heights[i] = y - panel.top();
                break;
            }
        }
    }
    std::sort(heights.begin(), heights.end());
    return heights[heights.size() / 2];
}

std::optional<QPoint> ScreenProbe::leaderboardLink(const QRect& panel, int notchHeight) const {
    if (m_screen.isNull()) {
        return std::nullopt;
    }
    const int middle = panel.top() + notchHeight + 10 + linkRowOffset;
    const int left = panel.center().x() - bubbleHalfWidth + rowInset;
    for (int x = left; x < panel.center().x(); ++x) {
        for (int y = middle - linkHalfHeight; y <= middle + linkHalfHeight; ++y) {
            if (bright(x, y, inkThreshold)) {
                return QPoint(x + linkClickOffset, middle);
            }
        }
    }
    return std::nullopt;
}
