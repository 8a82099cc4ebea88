#pragma once

#include <QStringList>

// The built-in word lists.
namespace WordList {

// 199 common English words in a fixed order; built once on first use (thread-safe), never freed.
const QStringList& english200();

} // namespace WordList
