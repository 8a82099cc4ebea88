#include "engine/testmode.h"

#include <QHashFunctions>

QString TestMode::label() const {
    return kindName() + QLatin1Char(' ') + QString::number(m_amount);
}

QString TestMode::kindName() const {
    return m_kind == Kind::time ? QStringLiteral("time") : QStringLiteral("words");
}

std::optional<TestMode> TestMode::fromKindName(const QString& kindName, qint64 amount) {
    if (kindName == QLatin1String("time")) {
        return time(amount);
    }
    if (kindName == QLatin1String("words")) {
        return words(amount);
    }
    return std::nullopt;
}

const QList<qint64>& TestMode::timeOptions() {
    static const QList<qint64> options{15, 30, 60, 120};
    return options;
}

const QList<qint64>& TestMode::wordOptions() {
    static const QList<qint64> options{10, 25, 50, 100};
    return options;
}

bool TestMode::isOffered() const {
    return (isTime() ? timeOptions() : wordOptions()).contains(m_amount);
}

size_t qHash(const TestMode& mode, size_t seed) noexcept {
    QtPrivate::QHashCombine combine;
    seed = combine(seed, static_cast<int>(mode.kind()));
    return combine(seed, mode.amount());
}
