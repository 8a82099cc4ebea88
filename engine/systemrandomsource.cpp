#include "engine/systemrandomsource.h"

#include <QRandomGenerator>

quint64 SystemRandomSource::next64() {
    return QRandomGenerator::system()->generate64();
}
