#include "engine/graphemes.h"

#include <QTextBoundaryFinder>

#include <array>

namespace Graphemes {

namespace {

// In text of printable ASCII every code unit is one character (CR LF is the only ASCII pair
// that forms one cluster, hence the exclusion of control characters).
bool isSimple(const QString& text) {
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x20 || u >= 0x7f) {
            return false;
        }
    }
    return true;
}

// One shared string per printable ASCII character, so splitting the built-in words allocates
// nothing per letter.
const QString& asciiCharacter(QChar c) {
    static const auto table = [] {
        std::array<QString, 0x80> strings;
        for (char16_t u = 0x20; u < 0x7f; ++u) {
            strings[u] = QString(QChar(u));
        }
        return strings;
    }();
    return table[c.unicode()];
}

} // namespace

QString normalized(const QString& text) {
    if (isSimple(text)) {
        return text;
    }
    return text.normalized(QString::NormalizationForm_C);
}

qsizetype count(const QString& text) {
    if (isSimple(text)) {
        return text.size();
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype n = 0;
    while (finder.toNextBoundary() > 0) {
        ++n;
    }
    return n;
}

QStringList split(const QString& text) {
    QStringList parts;
    if (isSimple(text)) {
        parts.reserve(text.size());
        for (QChar c : text) {
            parts.append(asciiCharacter(c));
        }
        return parts;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype end = finder.toNextBoundary(); end > 0; end = finder.toNextBoundary()) {
        parts.append(text.mid(start, end - start));
        start = end;
    }
    return parts;
}

QString withoutLast(const QString& text) {
    if (text.isEmpty()) {
        return text;
    }
    if (isSimple(text)) {
        return text.first(text.size() - 1);
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    const qsizetype last = finder.toPreviousBoundary();
    return text.first(qMax<qsizetype>(last, 0));
}

bool startsWith(const QString& text, const QString& prefix) {
    if (!text.startsWith(prefix)) {
        return false;
    }
    if (prefix.size() == text.size() || isSimple(text)) {
        return true;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(prefix.size());
    return finder.isAtBoundary();
}

} // namespace Graphemes
