#pragma once

#include <QLoggingCategory>

// What the bubble shows, as debug messages on stderr; off unless enabled with
// QT_LOGGING_RULES="keyglide.ui.debug=true", for a run of the whole program by a script that
// cannot read the screen.
Q_DECLARE_LOGGING_CATEGORY(keyglideUi)
