#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

// The interface's symbols, one SVG per symbol name (for example "crown.fill"), drawn in a single
// colour.
namespace Icons {

// Whether a symbol of that name exists.
bool exists(const QString& name);

// The symbol `name` filling a square of `size` points, tinted `colour`, at device pixel ratio
// `dpr`. Cached per name, size, colour and ratio. A null pixmap for an unknown name.
QPixmap pixmap(const QString& name, double size, const QColor& colour, qreal dpr);

} // namespace Icons
