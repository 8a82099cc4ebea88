#pragma once

#include "engine/randomsource.h"

#include <QStringList>

#include <memory>

// Draws random words from a pool, never repeating either of the two words handed out last
// (when the pool has at least 4 words). Owns its random source; movable, not copyable.
class WordGenerator {
public:
    // The application's generator: the built-in list and the system's secure source.
    WordGenerator();
    // The application's generator, unless KEYGLIDE_WORD_SEED holds a decimal number: then the
    // built-in list with a source seeded by it, so that a scripted run of the program knows its
    // words in advance. Any other value is ignored.
    static WordGenerator fromEnvironment();
    // An empty pool yields no words.
    WordGenerator(QStringList pool, std::unique_ptr<RandomSource> rng);

    // Exactly `count` words (none when count < 1 or the pool is empty).
    QStringList next(qsizetype count);

    const QStringList& pool() const { return m_pool; }

    // The words handed out last, oldest first; at most 2. The owner clears it between tests.
    QStringList recent;

private:
    qsizetype uniformIndex();

    std::unique_ptr<RandomSource> m_rng;
    QStringList m_pool;
};
