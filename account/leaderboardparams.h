#pragma once

#include "engine/testmode.h"

#include <QJsonObject>
#include <QString>

// The parameters of the "leaderboard" procedure: {"p_mode": "time"|"words", "p_amount": n}.
struct LeaderboardParams {
    QString pMode;
    qint64 pAmount = 0;

    static LeaderboardParams from(const TestMode& mode);
    QJsonObject toJson() const;

    friend bool operator==(const LeaderboardParams&, const LeaderboardParams&) = default;
};
