/*
 * Defines the interface's logging category, with debug messages off by default.
 */
#include "game/common/uilog.h"

Q_LOGGING_CATEGORY(keyglideUi, "keyglide.ui", QtInfoMsg)
