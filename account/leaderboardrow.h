#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <array>

// One row of the leaderboard table: seven cells (rank, name, wpm, accuracy, raw, consistency,
// date) in fixed columns, the name taking what the others leave. Also the column header row.
class LeaderboardRow : public QWidget {
    Q_OBJECT

public:
    static constexpr int columns = 7;
    static constexpr int nameColumn = 1;
    // Widths of the fixed columns; the name column's entry is unused.
    static constexpr std::array<double, columns> widths{40, 0, 74, 92, 74, 112, 112};
    static constexpr double trailingPadding = 10;
    static constexpr double radius = 6;

    LeaderboardRow(QStringList cells, double textSize, const QColor& colour, double height,
                   bool shaded, QWidget* parent = nullptr);

    const QStringList& cells() const { return m_cells; }
    QColor colour() const { return m_colour; }
    bool isShaded() const { return m_shaded; }
    // The width left to the name column in a row `width` wide.
    static double nameWidth(double width);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_cells;
    double m_textSize;
    QColor m_colour;
    bool m_shaded;
};
