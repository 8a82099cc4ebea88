#pragma once

#include <QMetaType>

// The caret's place in the visible lines: line 0 is the top line, column counts character cells.
struct CaretPosition {
    qsizetype line = 0;
    qsizetype column = 0;

    friend bool operator==(const CaretPosition&, const CaretPosition&) = default;
};

Q_DECLARE_METATYPE(CaretPosition)
