#include "account/leaderboardrow.h"

#include "ui/appfont.h"
#include "ui/bandedfill.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <numeric>

LeaderboardRow::LeaderboardRow(QStringList cells, double textSize, const QColor& colour,
                               double height, bool shaded, QWidget* parent)
    : QWidget(parent)
    , m_cells(std::move(cells))
    , m_textSize(textSize)
    , m_colour(colour)
    , m_shaded(shaded) {
    setFixedHeight(static_cast<int>(height));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

double LeaderboardRow::nameWidth(double width) {
    return width - std::accumulate(widths.begin(), widths.end(), 0.0) - trailingPadding;
}

void LeaderboardRow::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    if (m_shaded) {
        QPainterPath shape;
        shape.addRoundedRect(bounds, radius, radius);
        fillPathInBands(painter, shape, Theme::withOpacity(Theme::subAlt, 0.45));
    }
    const QFont font = AppFont::font(m_textSize);
    painter.setFont(font);
    painter.setPen(m_colour);
    const QFontMetricsF metrics(font);
    double x = 0;
    for (int i = 0; i < columns && i < m_cells.size(); ++i) {
        const double width = i == nameColumn ? nameWidth(bounds.width()) : widths.at(i);
        const QRectF cell(x, 0, width, bounds.height());
        Qt::Alignment alignment = Qt::AlignVCenter;
        QString text = m_cells.at(i);
        if (i == 0) {
            alignment |= Qt::AlignHCenter;
        } else if (i == nameColumn) {
            alignment |= Qt::AlignLeft;
            text = metrics.elidedText(text, Qt::ElideRight, width);
        } else {
            alignment |= Qt::AlignRight;
        }
        painter.drawText(cell, alignment | Qt::TextSingleLine, text);
        x += width;
    }
}
