#pragma once

#include "engine/randomsource.h"
#include "engine/typingengine.h"
#include "engine/wordgenerator.h"

#include <QStringList>

#include <memory>

// Hands out values whose remainders are 0, 1, 2, ... for pools of up to 16 words (offset by a
// common multiple, above the generator's rejection threshold): a generator over a pool of 4 or
// more distinct words then yields the pool in order, cycling.
class SequenceSource final : public RandomSource {
public:
    quint64 next64() override { return 720720 + m_next++; }

private:
    quint64 m_next = 0;
};

// A clock the test moves by hand.
struct FakeClock {
    double now = 100.0;
    TypingEngine::Clock function() {
        return [this] { return now; };
    }
};

// An engine whose words are `pool` in order (repeated as needed), on the given clock.
inline std::unique_ptr<TypingEngine> makeEngine(TestMode mode, const QStringList& pool,
                                                FakeClock& clock) {
    return std::make_unique<TypingEngine>(
        mode, WordGenerator(pool, std::make_unique<SequenceSource>()), clock.function());
}

// Types each character of `text` separately, as key presses arrive.
inline void typeKeys(TypingEngine& engine, const QString& text) {
    for (QChar c : text) {
        engine.type(QString(c));
    }
}

// Plays a script of key presses: '<' is backspace, '^' word deletion, '|' a timer tick, any
// other character is typed.
inline void play(TypingEngine& engine, const QString& script) {
    for (QChar c : script) {
        if (c == QLatin1Char('<')) {
            engine.backspace();
        } else if (c == QLatin1Char('^')) {
            engine.deleteWord();
        } else if (c == QLatin1Char('|')) {
            engine.tick();
        } else {
            engine.type(QString(c));
        }
    }
}

inline const QStringList& basicWords() {
    static const QStringList words{"the", "be", "of", "and", "a", "to", "in"};
    return words;
}
