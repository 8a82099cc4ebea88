#pragma once

#include "engine/randomsource.h"

// The operating system's cryptographically secure source (QRandomGenerator::system()).
class SystemRandomSource final : public RandomSource {
public:
    quint64 next64() override;
};
