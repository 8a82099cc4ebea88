#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

// The plain labels the account screens are built from.
namespace Labels {

// `text` in the application font at `size` points, tinted `colour`.
QLabel* text(const QString& text, double size, const QColor& colour, QWidget* parent = nullptr);

// Tints an existing label.
void setColour(QLabel* label, const QColor& colour);

// The symbol `name` at `size` points, tinted `colour`.
QLabel* symbol(const QString& name, double size, const QColor& colour, QWidget* parent = nullptr);

} // namespace Labels
