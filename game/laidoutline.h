#pragma once

#include "engine/displayword.h"

#include <QFont>
#include <QList>
#include <QRegion>
#include <QTextLayout>

#include <memory>
#include <span>

class QPainter;

// One line of the words view, laid out word by word. A word's glyphs are shaped once and kept
// while the word looks the same; the words sit exactly where a single layout of the whole line
// puts them (same runs, same advances summed in the same 1/64 pixel steps, same baseline), so
// drawing any of them gives the pixels of drawing the line.
class LaidOutLine {
public:
    // Measurements shared by every line of one font.
    struct Style {
        Style(const QFont& font, double lineHeight);

        QFont font;
        double lineHeight;
        // The blank between two words, in 1/64 pixels, and a line's height and ascent without
        // any word (an empty line still holds the font's height).
        qint64 blankAdvance = 0;
        double blankHeight = 0;
        double blankAscent = 0;
        // How far a glyph's ink may reach beyond its advance, in pixels.
        int overhang = 0;
    };

    // One line as styled text: the characters with a blank between words, and the colour and
    // underline runs over them.
    struct StyledText {
        QString text;
        QList<QTextLayout::FormatRange> formats;
    };
    static StyledText styled(const DisplayLine& line);

    LaidOutLine() = default;
    // Lays `line` out, taking the shaped words of `kept` lines where a word looks the same.
    LaidOutLine(const DisplayLine& line, const Style& style, std::span<const LaidOutLine> kept);

    const DisplayLine& line() const { return m_line; }

    // The area, relative to the line's top-left corner, whose pixels may differ between this line
    // and `before`.
    QRegion changedFrom(const LaidOutLine& before, const Style& style) const;
    // Draws the words that reach into `area` (relative to `origin`, the line's top-left corner).
    void draw(QPainter& painter, const QPointF& origin, const QRegion& area,
              const Style& style) const;

private:
    struct Word {
        std::shared_ptr<const QTextLayout> layout;
        // Left edge in 1/64 pixels from the line's start, and advance.
        qint64 left = 0;
        qint64 advance = 0;
        bool bidirectional = false;
    };

    // The horizontal span a word's ink may cover, given letters [from, to) of it.
    QRect inkSpan(qsizetype word, qsizetype from, qsizetype to, const Style& style) const;
    // How far a word is moved down to sit on the line's baseline (zero unless a word takes
    // glyphs from a taller fallback font).
    double shift(const Word& word) const;
    static int textPosition(const DisplayWord& word, qsizetype letter);

    DisplayLine m_line;
    QList<Word> m_words;
    double m_lineHeight = 0;
    // The baseline shared by all words, from the line's top.
    double m_baseline = 0;
};
