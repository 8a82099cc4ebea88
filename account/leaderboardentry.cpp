#include "account/leaderboardentry.h"

#include "account/backenderror.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace {

[[noreturn]] void fail(QLatin1StringView member) {
    throw BackendError::response(
        QStringLiteral("leaderboard row without a valid \"%1\"").arg(member));
}

QJsonValue member(const QJsonObject& row, QLatin1StringView name) {
    QJsonValue value = row.value(name);
    if (value.isUndefined()) {
        fail(name);
    }
    return value;
}

double number(const QJsonObject& row, QLatin1StringView name) {
    const QJsonValue value = member(row, name);
    if (!value.isDouble()) {
        fail(name);
    }
    return value.toDouble();
}

QString text(const QJsonObject& row, QLatin1StringView name) {
    const QJsonValue value = member(row, name);
    if (!value.isString()) {
        fail(name);
    }
    return value.toString();
}

} // namespace

LeaderboardEntry LeaderboardEntry::fromJson(const QJsonValue& value) {
    if (!value.isObject()) {
        throw BackendError::response(QStringLiteral("leaderboard row is not an object"));
    }
    const QJsonObject row = value.toObject();
    LeaderboardEntry entry;

    const QLatin1StringView rankName("rank");
    const double rank = number(row, rankName);
    // Exactly representable integers only: a fractional or huge rank is a mistyped member.
    if (std::trunc(rank) != rank || std::abs(rank) > 9007199254740992.0) {
        fail(rankName);
    }
    entry.rank = static_cast<qint64>(rank);

    const QLatin1StringView userIdName("user_id");
    entry.userId = QUuid::fromString(text(row, userIdName));
    if (entry.userId.isNull()) {
        fail(userIdName);
    }
    entry.username = text(row, QLatin1StringView("username"));
    entry.wpm = number(row, QLatin1StringView("wpm"));
    entry.raw = number(row, QLatin1StringView("raw"));
    entry.accuracy = number(row, QLatin1StringView("accuracy"));
    entry.consistency = number(row, QLatin1StringView("consistency"));

    const QLatin1StringView createdAtName("created_at");
    entry.createdAt = QDateTime::fromString(text(row, createdAtName), Qt::ISODateWithMs);
    if (!entry.createdAt.isValid()) {
        fail(createdAtName);
    }
    return entry;
}

QList<LeaderboardEntry> LeaderboardEntry::listFromJson(const QJsonValue& value) {
    if (!value.isArray()) {
        throw BackendError::response(QStringLiteral("leaderboard answer is not a list"));
    }
    QList<LeaderboardEntry> entries;
    const QJsonArray rows = value.toArray();
    entries.reserve(rows.size());
    for (const auto& row : rows) {
        entries.append(fromJson(row));
    }
    return entries;
}
