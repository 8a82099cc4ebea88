#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QVariantAnimation;

// One of the results' two big figures: a grey label over a large pink value that counts up to a
// new value.
class BigFigure : public QWidget {
    Q_OBJECT

public:
    using Format = std::function<QString(double)>;

    static constexpr double labelSize = 14;
    static constexpr double valueSize = 34;
    // The lines overlap slightly.
    static constexpr double lineSpacing = -6;
    static constexpr int countDurationMs = 600;

    BigFigure(const QString& label, Format format, QWidget* parent = nullptr);

    QString label() const { return m_label; }
    double value() const { return m_value; }
    // Counts to `value` from the figure shown now, or from 0 when `fromZero` (a new result).
    void setValue(double value, bool fromZero = false);
    // The text shown at this moment of the count.
    QString valueText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    Format m_format;
    QVariantAnimation* m_count;
    double m_value = 0;
    double m_shown = 0;
};
