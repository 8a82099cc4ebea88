#include "engine/seededrandomsource.h"

quint64 SeededRandomSource::next64() {
    return m_engine();
}
