#pragma once

#include <QtGlobal>

// A source of uniformly distributed 64-bit integers.
class RandomSource {
public:
    RandomSource() = default;
    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;
    virtual ~RandomSource() = default;

    virtual quint64 next64() = 0;
};
