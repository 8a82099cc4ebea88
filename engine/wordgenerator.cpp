/*
 * Draws words by random index from a pool and redraws any word that matches one of the last two.
 * next() runs the loop, uniformIndex() turns 64-bit random numbers into indexes, and recent
 * carries the last words from one call to the next, so the rule also holds across batches.
 */
#include "engine/wordgenerator.h"

#include "engine/seededrandomsource.h"
#include "engine/systemrandomsource.h"
#include "engine/wordlist.h"

#include <utility>

namespace {
constexpr qsizetype recentLimit = 2;
constexpr qsizetype minimumPoolForRejection = 4;
} // namespace

WordGenerator::WordGenerator()
    : WordGenerator(WordList::english200(), std::make_unique<SystemRandomSource>()) {}

WordGenerator WordGenerator::fromEnvironment() {
    bool ok = false;
    const quint64 seed = qEnvironmentVariable("KEYGLIDE_WORD_SEED").toULongLong(&ok);
    if (!ok) {
        return {};
    }
    return {WordList::english200(), std::make_unique<SeededRandomSource>(seed)};
}

WordGenerator::WordGenerator(QStringList pool, std::unique_ptr<RandomSource> rng)
    : m_rng(std::move(rng)), m_pool(std::move(pool)) {}

QStringList WordGenerator::next(qsizetype count) {
    QStringList result;
    if (count < 1 || m_pool.isEmpty()) {
        return result;
    }
    result.reserve(count);
    // The redraw loop ends only if the pool has a word outside recent, so a smaller pool skips the
    // check and may repeat words.
    const bool avoidRecent = m_pool.size() >= minimumPoolForRejection;
    for (qsizetype k = 0; k < count; ++k) {
        const QString* word = &m_pool.at(uniformIndex());
        while (avoidRecent && recent.contains(*word)) {
            word = &m_pool.at(uniformIndex());
        }
        recent.append(*word);
        if (recent.size() > recentLimit) {
            recent.removeFirst();
        }
        result.append(*word);
    }
    return result;
}

qsizetype WordGenerator::uniformIndex() {
    // Reject the lowest 2^64 mod n values so that the remaining range is a multiple of n and
    // the remainder is unbiased.
    const auto bound = static_cast<quint64>(m_pool.size());
    // Unsigned wrap-around makes 0 - bound equal 2^64 - bound, which leaves the same remainder as
    // 2^64: for 10 words that is 6, so draws 0 to 5 are rejected. The pool must not be empty here;
    // next() returns before that.
    const quint64 threshold = (0 - bound) % bound;
    quint64 x = m_rng->next64();
    while (x < threshold) {
        x = m_rng->next64();
    }
    return static_cast<qsizetype>(x % bound);
}
