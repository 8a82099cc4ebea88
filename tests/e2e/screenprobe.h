#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

#include <optional>

// Reads what a person sees of the bubble from a screenshot: how tall the open bubble is (from
// its bright rim) and where the game screen's leaderboard link is.
class ScreenProbe {
public:
    explicit ScreenProbe(QImage screen) : m_screen(std::move(screen)) {}

    // The bubble's height below the top of `panel` (the panel window's screen rectangle): the
    // lowest row of its rim, measured on a few columns around the middle; 0 when no rim shows.
    int bubbleHeight(const QRect& panel) const;
    // A point on the leaderboard link at the left end of the game screen's top row, whose middle
    // lies 15 pixels below the content top (`notchHeight` + 10); none when nothing is drawn there.
    std::optional<QPoint> leaderboardLink(const QRect& panel, int notchHeight) const;

private:
    bool bright(int x, int y, int threshold) const;

    QImage m_screen;
};
