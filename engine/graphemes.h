#pragma once

#include <QString>
#include <QStringList>

// Text measured in user-perceived characters (extended grapheme clusters). Texts are expected
// in NFC, so that canonically equivalent texts compare equal as plain strings.
namespace Graphemes {

QString normalized(const QString& text);
qsizetype count(const QString& text);
QStringList split(const QString& text);
// `text` without its last character.
QString withoutLast(const QString& text);
// Whether `text` begins with every character of `prefix` (whole characters only).
bool startsWith(const QString& text, const QString& prefix);

} // namespace Graphemes
