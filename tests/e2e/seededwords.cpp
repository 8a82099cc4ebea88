#include "seededwords.h"

#include "engine/seededrandomsource.h"
#include "engine/testmode.h"
#include "engine/typingengine.h"
#include "engine/wordlist.h"

#include <memory>

QStringList seededWords(quint64 seed) {
    TypingEngine engine(
        TestMode::words(10),
        WordGenerator(WordList::english200(), std::make_unique<SeededRandomSource>(seed)));
    return engine.words();
}
