#pragma once

#include <QMetaType>

// The phase of a typing test: fresh (clock not started), running, finished (result available).
enum class TestPhase { idle, running, finished };

Q_DECLARE_METATYPE(TestPhase)
