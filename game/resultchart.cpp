/*
 * Turns a finished test's per-second histories into a chart with grid, labels, two speed curves
 * and error crosses. Setting a result derives the samples first and then the scale from them; axis
 * values, plot area and point positions are all computed from that pair on demand. Painting goes
 * through a cached pixmap, which is dropped on a new result or size and rebuilt at the next paint.
 * Within it, the grid comes first, then the curves, then the crosses, so later layers lie on top.
 */
#include "game/resultchart.h"

#include "game/monotonecurve.h"
#include "game/niceticks.h"
#include "ui/appfont.h"
#include "ui/bandedfill.h"
#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr double areaOpacity = 0.08;
constexpr double gridOpacity = 0.15;
// Space between the y labels and the plot, and between the plot and the x labels.
constexpr double labelGap = 4;

QFont labelFont() {
    return AppFont::font(ResultChart::labelSize);
}

// Up to six significant digits without trailing zeros: 20 gives "20", 2.5 gives "2.5". From a
// million on, the format switches to an exponent.
QString valueLabel(double value) {
    return QString::number(value, 'g', 6);
}

} // namespace

ResultChart::ResultChart(QWidget* parent) : QWidget(parent) {
    setFixedHeight(static_cast<int>(fixedHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The scale must follow the samples, since it is computed from them. Emptying the picture is what
// makes the next paint redraw; update() alone would show the old chart again.
void ResultChart::setResult(const TestResult& result) {
    m_samples = samplesOf(result);
    m_scale = scaleOf(m_samples);
    m_picture = QPixmap();
    update();
}

QList<ResultChart::Sample> ResultChart::samplesOf(const TestResult& result) {
    QList<Sample> samples;
    // The three histories grow together; a shorter one would be a broken record, so stop there.
    const qsizetype count =
        std::min({result.wpmHistory.size(), result.rawHistory.size(), result.errorHistory.size()});
    samples.reserve(count);
    for (qsizetype i = 0; i < count; ++i) {
        samples.append(
            Sample{i, i + 1, result.wpmHistory[i], result.rawHistory[i], result.errorHistory[i]});
    }
    return samples;
}

ResultChart::Scale ResultChart::scaleOf(const QList<Sample>& samples) {
    double peak = 0;
    // Starts at 1, not 0, because errorMarkValue divides by it.
    qint64 errors = 1;
    for (const Sample& sample : samples) {
        peak = std::max({peak, sample.wpm, sample.raw});
        errors = std::max(errors, sample.errors);
    }
    Scale scale;
    // Ten percent of headroom above the highest value of either speed: a peak of 80 gives 88. Slow
    // or empty tests get 11, which joins on without a jump at a peak of 10.
    scale.yMax = peak > 10 ? peak * 1.1 : 11;
    // At least 2, so that with xMin at 1 the range is never zero and position() can divide by it,
    // even for one sample or none.
    scale.xMax = std::max<double>(2, static_cast<double>(samples.size()));
    scale.errorScale = errors;
    return scale;
}

// With a worst second of 4 errors and yMax 88, one error sits at (0.0625 + 0.72) * 88 = 68.86 and
// four at 0.97 * 88 = 85.36.
double ResultChart::errorMarkValue(qint64 errors, const Scale& scale) {
    return (static_cast<double>(errors) * 0.25 / static_cast<double>(scale.errorScale) + 0.72) *
           scale.yMax;
}

// Fifteen samples ask for 8 values over 1 to 15 and get 2, 4, up to 14. Without samples the count
// is 0 and the axis stays unlabelled.
QList<double> ResultChart::xValues() const {
    const int count = static_cast<int>(std::min<qsizetype>(m_samples.size(), xValueCount));
    return niceTicks(m_scale.xMin, m_scale.xMax, count, true);
}

QList<double> ResultChart::yValues() const {
    return niceTicks(0, m_scale.yMax, yValueCount);
}

// Depends on the labels' text and font, so it changes with the result as well as the size. It must
// not use position(), which itself calls this.
QRectF ResultChart::plotRect() const {
    const QFontMetricsF metrics(labelFont());
    double labelWidth = 0;
    for (const double value : yValues()) {
        labelWidth = std::max(labelWidth, metrics.horizontalAdvance(valueLabel(value)));
    }
    double lastXLabel = 0;
    if (const QList<double> xs = xValues(); !xs.isEmpty()) {
        lastXLabel = metrics.horizontalAdvance(valueLabel(xs.last()));
    }
    const double textHeight = metrics.ascent() + metrics.descent();
    // Half a label above and to the right, so the top y label and the last x label fit.
    const double left = labelWidth > 0 ? labelWidth + labelGap : 0;
    const double top = textHeight / 2;
    const double right = width() - lastXLabel / 2;
    const double bottom = height() - textHeight - labelGap;
    // In a widget too small for its labels the area shrinks to zero size instead of turning inside
    // out.
    return {QPointF(left, top), QPointF(std::max(left, right), std::max(top, bottom))};
}

// Values grow upwards while widget coordinates grow downwards, hence the subtraction from the
// bottom. Nothing is clamped: a value outside the scale lands outside the plot.
QPointF ResultChart::position(double x, double y) const {
    const QRectF plot = plotRect();
    const double xs = (x - m_scale.xMin) / (m_scale.xMax - m_scale.xMin);
    const double ys = y / m_scale.yMax;
    return {plot.left() + xs * plot.width(), plot.bottom() - ys * plot.height()};
}

QSize ResultChart::sizeHint() const {
    return {240, static_cast<int>(fixedHeight)};
}

void ResultChart::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The ratio of the surface painted on (the engine's device: painter.device() is this widget
    // even when redirected into an image of another ratio).
    const qreal dpr = painter.paintEngine()->paintDevice()->devicePixelRatioF();
    if (m_picture.isNull() || m_picture.devicePixelRatio() != dpr) {
        // Sized in device pixels: 240 by 96 points at ratio 2 become 480 by 192. Setting the ratio
        // on the pixmap lets paintChart keep working in widget coordinates.
        m_picture = QPixmap((QSizeF(size()) * dpr).toSize());
        m_picture.setDevicePixelRatio(dpr);
        m_picture.fill(Qt::transparent);
        QPainter picturePainter(&m_picture);
        paintChart(picturePainter);
    }
    painter.drawPixmap(0, 0, m_picture);
}

// paintEvent compares only the pixel ratio, so a stale size has to be discarded here.
void ResultChart::resizeEvent(QResizeEvent* event) {
    m_picture = QPixmap();
    QWidget::resizeEvent(event);
}

void ResultChart::paintChart(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    paintAxes(painter, plotRect());
    paintSeries(painter);
    paintErrors(painter);
}

void ResultChart::paintAxes(QPainter& painter, const QRectF& plot) const {
    const QFont font = labelFont();
    const QFontMetricsF metrics(font);
    const QPen grid(Theme::withOpacity(Theme::sub, gridOpacity), 1);
    painter.setFont(font);
    // Baseline offset that centres text on a grid line: with ascent 9 and descent 3 the baseline
    // lies 3 below the line, and the text reaches 6 to either side.
    const double middle = (metrics.ascent() - metrics.descent()) / 2;
    for (const double value : yValues()) {
        const double y = position(m_scale.xMin, value).y();
        painter.setPen(grid);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        const QString label = valueLabel(value);
        painter.setPen(Theme::sub);
        painter.drawText(
            QPointF(plot.left() - labelGap - metrics.horizontalAdvance(label), y + middle), label);
    }
    for (const double value : xValues()) {
        const double x = position(value, 0).x();
        painter.setPen(grid);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const QString label = valueLabel(value);
        painter.setPen(Theme::sub);
        painter.drawText(QPointF(x - metrics.horizontalAdvance(label) / 2,
                                 plot.bottom() + labelGap + metrics.ascent()),
                         label);
    }
}

void ResultChart::paintSeries(QPainter& painter) const {
    // The area below needs a first and a last sample.
    if (m_samples.isEmpty()) {
        return;
    }
    QList<QPointF> raw;
    QList<QPointF> wpm;
    raw.reserve(m_samples.size());
    wpm.reserve(m_samples.size());
    for (const Sample& sample : m_samples) {
        const auto x = static_cast<double>(sample.second);
        raw.append(position(x, sample.raw));
        wpm.append(position(x, sample.wpm));
    }

    const QPainterPath rawLine = MonotoneCurve::path(raw);
    QPainterPath area;
    // Starting on the zero line makes append() draw a line up to the first sample instead of
    // moving there, so the outline closes along the bottom.
    area.moveTo(position(static_cast<double>(m_samples.first().second), 0));
    MonotoneCurve::append(area, raw);
    area.lineTo(position(static_cast<double>(m_samples.last().second), 0));
    area.closeSubpath();
    fillPathInBands(painter, area, Theme::withOpacity(Theme::sub, areaOpacity));

    // Flat caps keep the dashes at their set length; other caps would extend them into the gaps.
    QPen dashed(Theme::sub, rawLineWidth, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    // Dash lengths are in pen widths: 4 points on, 3 off.
    dashed.setDashPattern({4 / rawLineWidth, 3 / rawLineWidth});
    dashed.setMiterLimit(10);
    painter.strokePath(rawLine, dashed);

    QPen solid(Theme::main, wpmLineWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    solid.setMiterLimit(10);
    painter.strokePath(MonotoneCurve::path(wpm), solid);
}

void ResultChart::paintErrors(QPainter& painter) const {
    // Half the side of a square with the symbol's area: the root of 28 is about 5.29, so each arm
    // reaches about 2.65 from the centre both ways.
    const double half = std::sqrt(crossSymbolSize) / 2;
    painter.setPen(QPen(Theme::error, crossLineWidth, Qt::SolidLine, Qt::RoundCap));
    for (const Sample& sample : m_samples) {
        // Without this, seconds free of errors would get a cross at 72 % of the height.
        if (sample.errors < 1) {
            continue;
        }
        const QPointF centre =
            position(static_cast<double>(sample.second), errorMarkValue(sample.errors, m_scale));
        painter.drawLine(centre + QPointF(-half, -half), centre + QPointF(half, half));
        painter.drawLine(centre + QPointF(-half, half), centre + QPointF(half, -half));
    }
}
