#pragma once

#include "engine/testresult.h"

#include <QList>
#include <QPixmap>
#include <QWidget>

// The per-second chart of a finished test: the raw speed as a faint area and a dashed line, the
// net speed as a solid pink line (all three smoothed the same way), and a red cross in the top
// band for every second with errors, higher for more errors. No legend.
class ResultChart : public QWidget {
    Q_OBJECT

public:
    // One second of the test.
    struct Sample {
        qsizetype id = 0;  // index, from 0
        qint64 second = 0; // id + 1: the second the sample closes
        double wpm = 0;
        double raw = 0;
        qint64 errors = 0;

        friend bool operator==(const Sample&, const Sample&) = default;
    };

    // The value ranges of the axes, and the error count that reaches the top of the error band.
    struct Scale {
        double xMin = 1;
        double xMax = 2;
        double yMax = 11;
        qint64 errorScale = 1;

        friend bool operator==(const Scale&, const Scale&) = default;
    };

    static constexpr double fixedHeight = 96;
    static constexpr double labelSize = 9;
    static constexpr double rawLineWidth = 1.5;
    static constexpr double wpmLineWidth = 2.5;
    // Area of the error cross in square points.
    static constexpr double crossSymbolSize = 28;
    static constexpr double crossLineWidth = 1.5;
    // About this many values on the y axis, and at most this many on the x axis.
    static constexpr int yValueCount = 4;
    static constexpr int xValueCount = 8;

    explicit ResultChart(QWidget* parent = nullptr);

    void setResult(const TestResult& result);
    const QList<Sample>& samples() const { return m_samples; }
    const Scale& scale() const { return m_scale; }
    QList<double> xValues() const;
    QList<double> yValues() const;

    static QList<Sample> samplesOf(const TestResult& result);
    static Scale scaleOf(const QList<Sample>& samples);
    // Where a second's error mark sits, in y values: from 72 % of the top for few errors to 97 %
    // for the most errors of the test.
    static double errorMarkValue(qint64 errors, const Scale& scale);

    // The plotting area in widget coordinates (inside the axis labels), and a value's place in it.
    QRectF plotRect() const;
    QPointF position(double x, double y) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void paintChart(QPainter& painter) const;
    void paintAxes(QPainter& painter, const QRectF& plot) const;
    void paintSeries(QPainter& painter) const;
    void paintErrors(QPainter& painter) const;

    QList<Sample> m_samples;
    Scale m_scale;
    // The chart never changes between results, while the screen around it repaints on every frame
    // of a fade: it is drawn once per result, size and pixel ratio.
    QPixmap m_picture;
};
