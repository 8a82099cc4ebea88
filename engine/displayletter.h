#pragma once

#include "engine/letterstate.h"

#include <QMetaType>
#include <QString>

// One letter as shown: a single grapheme cluster and its state.
struct DisplayLetter {
    QString character;
    LetterState state = LetterState::untyped;

    friend bool operator==(const DisplayLetter&, const DisplayLetter&) = default;
};

Q_DECLARE_METATYPE(DisplayLetter)
