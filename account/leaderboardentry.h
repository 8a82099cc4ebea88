#pragma once

#include <QDateTime>
#include <QJsonValue>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

// One row of a leaderboard as the "leaderboard" procedure returns it.
struct LeaderboardEntry {
    qint64 rank = 0;
    QUuid userId;
    QString username;
    double wpm = 0;
    double raw = 0;
    double accuracy = 0;
    double consistency = 0;
    QDateTime createdAt;

    // Every member is required; a missing or mistyped one throws BackendError (a response error).
    static LeaderboardEntry fromJson(const QJsonValue& value);
    // A JSON array of rows; any bad row fails the whole list.
    static QList<LeaderboardEntry> listFromJson(const QJsonValue& value);

    friend bool operator==(const LeaderboardEntry&, const LeaderboardEntry&) = default;
};

Q_DECLARE_METATYPE(LeaderboardEntry)
