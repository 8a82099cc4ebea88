#pragma once

#include <QMetaType>
#include <QString>

#include <optional>

// What became of the last submitted result.
class SaveState {
public:
    enum class Kind { idle, saving, saved, invalid, failed };

    SaveState() = default;
    static SaveState idle() { return {}; }
    static SaveState saving() { return SaveState(Kind::saving); }
    // rank: the player's rank after the insert, none when it could not be read.
    static SaveState saved(std::optional<qint64> rank, bool personalBest) {
        SaveState state(Kind::saved);
        state.m_rank = rank;
        state.m_personalBest = personalBest;
        return state;
    }
    static SaveState invalid(const QString& message) { return {Kind::invalid, message}; }
    static SaveState failed(const QString& message) { return {Kind::failed, message}; }

    Kind kind() const { return m_kind; }
    const std::optional<qint64>& rank() const { return m_rank; }
    bool personalBest() const { return m_personalBest; }
    // The reason of invalid and failed.
    const QString& message() const { return m_message; }

    friend bool operator==(const SaveState&, const SaveState&) = default;

private:
    explicit SaveState(Kind kind) : m_kind(kind) {}
    SaveState(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)) {}

    Kind m_kind = Kind::idle;
    std::optional<qint64> m_rank;
    bool m_personalBest = false;
    QString m_message;
};

Q_DECLARE_METATYPE(SaveState)
