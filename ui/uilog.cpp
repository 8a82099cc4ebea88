/*
 * Defines the logging category; its info threshold keeps debug messages off by default.
 */
#include "ui/uilog.h"

Q_LOGGING_CATEGORY(keyglideUi, "keyglide.ui", QtInfoMsg)
