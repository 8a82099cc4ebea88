/*
 * Lays out a line of words and works out which parts of it differ from an earlier version. Each
 * word has its own text layout, which later lines can share, so an edit reshapes only words not
 * found in the kept lines. The constructor places the words and finds their common baseline.
 * changedFrom turns the differences between two lines into a region to repaint, and draw paints
 * the words that touch a given area. Both rely on inkSpan for the padded box around a word or some
 * of its letters.
 */
#include "game/laidoutline.h"

#include "ui/theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextCharFormat>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Text positions are kept in the layout's own unit, 1/64 of a pixel, so that summing advances
// word by word gives exactly what summing them along one line gives.
constexpr double fixedScale = 64;

// Rounds to the nearest unit: 7.3 pixels become 467 units, which fromFixed turns back into
// 7.296875.
qint64 toFixed(double value) {
    return std::llround(value * fixedScale);
}

double fromFixed(qint64 value) {
    return static_cast<double>(value) / fixedScale;
}

QColor colourOf(LetterState state) {
    switch (state) {
    case LetterState::untyped:
        return Theme::sub;
    case LetterState::correct:
        return Theme::main;
    case LetterState::incorrect:
        return Theme::error;
    case LetterState::extra:
        return Theme::errorExtra;
    }
    return Theme::sub;
}

// One line of text, centred in a line of `lineHeight`.
std::unique_ptr<QTextLayout> layOut(const LaidOutLine::StyledText& styled, const QFont& font,
                                    double lineHeight) {
    auto layout = std::make_unique<QTextLayout>(styled.text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // Design metrics keep every advance at the measured cell width instead of whole pixels.
    option.setUseDesignMetrics(true);
    // Options and formats have to be in place before the line is created, since it is shaped with
    // them.
    layout->setTextOption(option);
    layout->setFormats(styled.formats);
    // Keeps the shaped glyphs after layout, so that later measuring and drawing need not shape the
    // text again.
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    // With wrapping off and a width beyond any real word, all the text lands on the single line
    // that callers read with lineAt(0).
    line.setLineWidth(std::numeric_limits<int>::max() / 4.0);
    line.setPosition(QPointF(0, (lineHeight - line.height()) / 2));
    layout->endLayout();
    return layout;
}

} // namespace

// Words are laid out without the spaces between them, so the width of a space is measured once
// here. Its height and ascent also serve as the minimum for a line, which gives even an empty line
// a baseline.
LaidOutLine::Style::Style(const QFont& font, double lineHeight)
    : font(font), lineHeight(lineHeight) {
    const auto blank = layOut({QStringLiteral(" "), {}}, font, lineHeight);
    const QTextLine line = blank->lineAt(0);
    blankAdvance = toFixed(line.horizontalAdvance());
    blankHeight = line.height();
    blankAscent = line.ascent();
    // A negative bearing means ink that reaches outside the glyph's advance. A smallest bearing of
    // -1.4 makes the overhang 2 + 2 = 4 pixels.
    const QFontMetricsF metrics(font);
    // A pixel more for antialiasing on either side.
    overhang = static_cast<int>(std::ceil(
                   std::max({0.0, -metrics.minLeftBearing(), -metrics.minRightBearing()}))) +
               2;
}

// Builds the text and its format ranges together, so each range is taken from the text's length
// before and after its letters are appended. Ranges therefore count UTF-16 units, not letters.
LaidOutLine::StyledText LaidOutLine::styled(const DisplayLine& line) {
    StyledText styled;
    QTextCharFormat underline;
    underline.setFontUnderline(true);
    underline.setUnderlineStyle(QTextCharFormat::SingleUnderline);
    underline.setUnderlineColor(Theme::error);
    for (qsizetype w = 0; w < line.size(); ++w) {
        const DisplayWord& word = line[w];
        if (w > 0) {
            styled.text += QLatin1Char(' ');
        }
        const auto wordStart = static_cast<int>(styled.text.size());
        qsizetype i = 0;
        while (i < word.letters.size()) {
            // One run per stretch of letters in the same state.
            const LetterState state = word.letters[i].state;
            const auto runStart = static_cast<int>(styled.text.size());
            for (; i < word.letters.size() && word.letters[i].state == state; ++i) {
                styled.text += word.letters[i].character;
            }
            QTextCharFormat format;
            format.setForeground(colourOf(state));
            styled.formats.append(
                {runStart, static_cast<int>(styled.text.size()) - runStart, format});
        }
        // This range lies over the colour runs and sets no foreground, so the letters keep their
        // colours. A three-letter word in three different states gets runs at 0, 1 and 2, plus an
        // underline from 0 with length 3.
        if (word.hasError) {
            styled.formats.append(
                {wordStart, static_cast<int>(styled.text.size()) - wordStart, underline});
        }
    }
    return styled;
}

// Lines in `kept` must have been made with the same font and line height: the search compares only
// the words, and a match brings its old layout along.
LaidOutLine::LaidOutLine(const DisplayLine& line, const Style& style,
                         std::span<const LaidOutLine> kept)
    : m_line(line), m_lineHeight(style.lineHeight) {
    m_words.reserve(line.size());
    double ascent = style.blankAscent;
    double height = style.blankHeight;
    qint64 left = 0;
    for (const DisplayWord& word : line) {
        std::shared_ptr<const QTextLayout> layout;
        for (const LaidOutLine& other : kept) {
            for (qsizetype i = 0; i < other.m_line.size() && !layout; ++i) {
                // Equal words share one layout through the shared pointer, so it stays valid after
                // the older line is gone.
                if (other.m_line[i] == word) {
                    layout = other.m_words[i].layout;
                }
            }
        }
        if (!layout) {
            layout = layOut(styled({word}), style.font, style.lineHeight);
        }
        const QTextLine text = layout->lineAt(0);
        // A word can be taller than a blank, for instance when a fallback font supplies its
        // glyphs, so the line takes the largest ascent and height found.
        ascent = std::max(ascent, text.ascent());
        height = std::max(height, text.height());
        const qint64 advance = toFixed(text.horizontalAdvance());
        const QString& characters = layout->text();
        const bool bidirectional = std::any_of(characters.begin(), characters.end(), [](QChar c) {
            const QChar::Direction direction = c.direction();
            return direction == QChar::DirR || direction == QChar::DirAL;
        });
        m_words.append({std::move(layout), left, advance, bidirectional});
        // With an advance of 640 units and a blank of 320, the next word starts at 960 units, or
        // 15 pixels.
        left += advance + style.blankAdvance;
    }
    // The baseline where one layout of the whole line, centred, would have it. Every word is
    // centred on its own; with the same height (the usual case) the two are the same.
    m_baseline = (style.lineHeight - height) / 2 + ascent;
}

// Gives the vertical offset that brings a word onto the line's baseline. In a line height of 40, a
// word of height 30 and ascent 24 has its baseline at 29. If a taller neighbour puts the line's at
// 30, the word moves down by 1.
double LaidOutLine::shift(const Word& word) const {
    const QTextLine line = word.layout->lineAt(0);
    const double baseline = (m_lineHeight - line.height()) / 2 + line.ascent();
    return baseline == m_baseline ? 0 : m_baseline - baseline;
}

// Converts a letter index into a position in the word's text. The two differ when a letter takes
// several UTF-16 units, such as a base character with a combining mark. Indices past the end give
// the text's length.
int LaidOutLine::textPosition(const DisplayWord& word, qsizetype letter) {
    int position = 0;
    for (qsizetype i = 0; i < letter && i < word.letters.size(); ++i) {
        position += static_cast<int>(word.letters[i].character.size());
    }
    return position;
}

// The result is relative to the line's origin and spans the full line height. For a word at 15
// whose chosen letters run from 10 to 20, an overhang of 4 gives 21 to 39. An empty range still
// yields a strip two overhangs wide.
QRect LaidOutLine::inkSpan(qsizetype word, qsizetype from, qsizetype to, const Style& style) const {
    const Word& placed = m_words[word];
    const double left = fromFixed(placed.left);
    double x0 = left;
    double x1 = left + fromFixed(placed.advance);
    // Letters of right-to-left text need not sit in text order: those words count as a whole.
    if ((from > 0 || to < m_line[word].letters.size()) && !placed.bidirectional) {
        const QTextLine line = placed.layout->lineAt(0);
        x0 = left + line.cursorToX(textPosition(m_line[word], from));
        x1 = left + line.cursorToX(textPosition(m_line[word], to));
    }
    return QRectF(QPointF(x0 - style.overhang, 0), QPointF(x1 + style.overhang, style.lineHeight))
        .toAlignedRect();
}

// Both lines must have been built with `style`. The region is relative to the line's origin and
// covers old ink to erase as well as new ink to draw.
QRegion LaidOutLine::changedFrom(const LaidOutLine& before, const Style& style) const {
    QRegion changed;
    // A different baseline shifts words vertically, so comparing them one by one would miss
    // changes; the whole line is repainted.
    if (m_baseline != before.m_baseline) {
        return QRectF(0, 0, std::numeric_limits<int>::max() / 4.0, style.lineHeight)
            .toAlignedRect();
    }
    const qsizetype common = std::min(m_words.size(), before.m_words.size());
    for (qsizetype w = 0; w < std::max(m_words.size(), before.m_words.size()); ++w) {
        const bool here = w < m_words.size();
        const bool there = w < before.m_words.size();
        // Words can be compared letter by letter only if they start at the same place. When one
        // word changes width, those after it move and take the path below, which repaints both
        // their old and new spans.
        if (w < common && m_words[w].left == before.m_words[w].left) {
            const DisplayWord& now = m_line[w];
            const DisplayWord& was = before.m_line[w];
            if (now == was) {
                continue;
            }
            // In place: only the letters from the first to the last that differ, unless the
            // underline under the whole word changed.
            const qsizetype longest = std::max(now.letters.size(), was.letters.size());
            qsizetype first = 0;
            qsizetype last = longest;
            if (now.hasError == was.hasError) {
                auto differs = [&](qsizetype i) {
                    return i >= now.letters.size() || i >= was.letters.size() ||
                           now.letters[i] != was.letters[i];
                };
                // Trims equal letters from both ends. If only the second of three letters changed,
                // first is 1 and last is 2.
                while (first < longest && !differs(first)) {
                    ++first;
                }
                while (last > first && !differs(last - 1)) {
                    --last;
                }
            }
            // Each side is clamped to its own length. When a word grows from three letters to
            // four, the new line marks letter 3 to 4 and the old one an empty range at its end.
            changed |= inkSpan(w, std::min(first, now.letters.size()),
                               std::min(last, now.letters.size()), style);
            changed |= before.inkSpan(w, std::min(first, was.letters.size()),
                                      std::min(last, was.letters.size()), style);
            continue;
        }
        // Also reached for words that exist in just one of the lines, so added words get drawn and
        // removed ones erased.
        if (here) {
            changed |= inkSpan(w, 0, m_line[w].letters.size(), style);
        }
        if (there) {
            changed |= before.inkSpan(w, 0, before.m_line[w].letters.size(), style);
        }
    }
    return changed;
}

// `area` is in the same coordinates as `origin`. No clip is set here: a word that touches the area
// is drawn in full.
void LaidOutLine::draw(QPainter& painter, const QPointF& origin, const QRegion& area,
                       const Style& style) const {
    for (qsizetype w = 0; w < m_words.size(); ++w) {
        const QRect span = inkSpan(w, 0, m_line[w].letters.size(), style);
        if (!area.intersects(span.translated(origin.toPoint()))) {
            continue;
        }
        const Word& word = m_words[w];
        const QPointF at = origin + QPointF(fromFixed(word.left), shift(word));
        // The layout only reads its shaped glyphs here; drawing does not change it.
        const QTextLayout* layout = word.layout.get();
        layout->draw(&painter, at);
    }
}
