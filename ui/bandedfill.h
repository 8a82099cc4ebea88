#pragma once

class QBrush;
class QPainter;
class QPainterPath;
class QRect;

// Fills `path` with `brush` as QPainter::fillPath() does, pixel for pixel, in bands of a few
// device rows. The raster engine hands a blend of many spans (one or more a row) to its pool of
// threads and waits for it, which costs a control's fill more than the blending itself; clipped
// at whole device rows, each band's blend stays below that size, and every pixel's coverage is
// the one the whole fill gives it, since the engine works coverage out row by row.
void fillPathInBands(QPainter& painter, const QPainterPath& path, const QBrush& brush);
// The same for QPainter::fillRect(): a tall, narrow rectangle is a span a row.
void fillRectInBands(QPainter& painter, const QRect& rect, const QBrush& brush);
