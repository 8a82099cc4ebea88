#pragma once

#include "engine/randomsource.h"

#include <random>

// A deterministic source: the same seed gives the same sequence on every platform.
class SeededRandomSource final : public RandomSource {
public:
    explicit SeededRandomSource(quint64 seed) : m_engine(seed) {}

    quint64 next64() override;

private:
    std::mt19937_64 m_engine;
};
