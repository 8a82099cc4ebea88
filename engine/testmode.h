#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

#include <cstddef>
#include <functional>
#include <optional>

// The kind of a typing test and its amount: seconds for a time test, words for a words test.
class TestMode {
public:
    // The case index (time 0, words 1) is part of the hash and of the persisted form.
    enum class Kind { time = 0, words = 1 };

    // A mode always has a value; the default is the fallback mode, time 15.
    TestMode() = default;

    static TestMode time(qint64 seconds) { return {Kind::time, seconds}; }
    static TestMode words(qint64 count) { return {Kind::words, count}; }

    Kind kind() const { return m_kind; }
    qint64 amount() const { return m_amount; }
    bool isTime() const { return m_kind == Kind::time; }
    bool isWords() const { return m_kind == Kind::words; }

    // "time 15", "words 100".
    QString label() const;

    // The kind as it is stored and sent: "time" or "words".
    QString kindName() const;
    // The mode for a stored kind name and amount; none for an unknown kind name.
    static std::optional<TestMode> fromKindName(const QString& kindName, qint64 amount);

    // The amounts a user can choose, in display order.
    static const QList<qint64>& timeOptions();
    static const QList<qint64>& wordOptions();
    // Whether the amount is one of the options of its kind.
    bool isOffered() const;

    friend bool operator==(const TestMode&, const TestMode&) = default;

private:
    TestMode(Kind kind, qint64 amount) : m_kind(kind), m_amount(amount) {}

    Kind m_kind = Kind::time;
    qint64 m_amount = 15;
};

size_t qHash(const TestMode& mode, size_t seed = 0) noexcept;

template <>
struct std::hash<TestMode> {
    size_t operator()(const TestMode& mode) const noexcept { return qHash(mode); }
};

Q_DECLARE_METATYPE(TestMode)
