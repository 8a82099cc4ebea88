/*
 * Builds the word list by splitting one long literal at its spaces and hands out a reference to
 * it. The compiler joins the adjacent string pieces, so each piece but the last must end in a
 * space, or two words would merge into one. Position matters too: WordGenerator picks by index, so
 * reordering, adding or removing words changes what a given seed produces.
 */
#include "engine/wordlist.h"

namespace WordList {

const QStringList& english200() {
    // Function-local statics are initialised exactly once, even on a first use from two threads.
    static const QStringList words =
        QStringLiteral(
            "the be of and a to in he have it that for they with as not on she at by this we you "
            "do "
            "but from or which one would all will there say who make when can more if no man out "
            "other so what time up go about than into could state only new year some take come "
            "these "
            "know see use get like then first any work now may such give over think most even find "
            "day also after way many must look before great back through long where much should "
            "well "
            "people down own just because good each those feel seem how high too place little "
            "world "
            "very still nation hand old life tell write become here show house both between need "
            "mean "
            "call develop under last right move thing general school never same another begin "
            "while "
            "number part turn real leave might want point form off child few small since against "
            "ask "
            "late home interest large person end open public follow during present without again "
            "hold "
            "govern around possible head consider word program problem however lead system set "
            "order "
            "eye plan run keep face fact group play stand increase early course change help line")
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // The static outlives the call, so the reference stays valid; a caller's copy shares the data
    // until one side changes it.
    return words;
}

} // namespace WordList
