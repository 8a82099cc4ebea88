#pragma once

#include "engine/testresult.h"

#include <QList>
#include <QRectF>
#include <QStringList>
#include <QWidget>

// The results' row of details: test type, raw speed, character counts, consistency and
// duration, each a grey title over a pink value, spread over the width with at least 8 points
// between them. The character counts explain themselves in a tooltip.
class ResultDetails : public QWidget {
    Q_OBJECT

public:
    static constexpr double titleSize = 11;
    static constexpr double valueSize = 19;
    static constexpr double smallValueSize = 11;
    static constexpr double lineSpacing = 2;
    static constexpr double minimumGap = 8;

    struct Detail {
        QString title;
        QStringList valueLines;
        double valueSize = 0;
        QString toolTip;
    };

    explicit ResultDetails(QWidget* parent = nullptr);

    void setResult(const TestResult& result);
    const QList<Detail>& details() const { return m_details; }
    static QList<Detail> detailsOf(const TestResult& result);

    // Where each detail is drawn at the current width.
    QList<QRectF> detailRects() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QSizeF naturalSize(const Detail& detail);

    QList<Detail> m_details;
};
