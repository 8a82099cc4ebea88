#pragma once

#include "engine/displayletter.h"

#include <QList>
#include <QMetaType>

// One word as shown: its index in the test, its letters followed by any extra letters, and
// whether it is marked as wrong.
struct DisplayWord {
    qsizetype index = 0;
    QList<DisplayLetter> letters;
    bool hasError = false;

    friend bool operator==(const DisplayWord&, const DisplayWord&) = default;
};

// The visible text: lines of words in text order.
using DisplayLine = QList<DisplayWord>;
using DisplayLines = QList<DisplayLine>;

Q_DECLARE_METATYPE(DisplayWord)
