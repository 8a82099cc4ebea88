#pragma once

#include <QHashFunctions>
#include <QMetaType>

// How a letter is drawn: not typed yet, typed and matching, typed and wrong, typed past the word.
enum class LetterState { untyped, correct, incorrect, extra };

inline size_t qHash(LetterState state, size_t seed = 0) noexcept {
    return qHash(static_cast<int>(state), seed);
}

Q_DECLARE_METATYPE(LetterState)
