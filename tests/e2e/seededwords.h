#pragma once

#include <QStringList>

// The words the program deals for a words 10 test when KEYGLIDE_WORD_SEED holds `seed`.
QStringList seededWords(quint64 seed);
