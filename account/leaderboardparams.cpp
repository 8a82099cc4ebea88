#include "account/leaderboardparams.h"

LeaderboardParams LeaderboardParams::from(const TestMode& mode) {
    return {mode.kindName(), mode.amount()};
}

QJsonObject LeaderboardParams::toJson() const {
    return {{QStringLiteral("p_mode"), pMode}, {QStringLiteral("p_amount"), pAmount}};
}
