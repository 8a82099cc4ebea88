#pragma once

#include <string>
#include <string_view>

// Quotes a name for use as an SQL identifier ("a""b" for a"b). Names are checked against the
// catalogue before they reach SQL; quoting keeps the text inert regardless.
std::string quoteIdentifier(std::string_view name);
