#include "support/sqlresult.h"

QString SqlResult::value(int row, int column) const {
    if (row < 0 || row >= rows.size() || column < 0 || column >= rows.at(row).size()) {
        return {};
    }
    return rows.at(row).at(column);
}

QString SqlResult::describe() const {
    if (!ok) {
        return QStringLiteral("%1 %2").arg(sqlState, error);
    }
    QStringList lines;
    for (const QStringList& row : rows) {
        lines << row.join(QLatin1Char('|'));
    }
    return QStringLiteral("%1 rows, %2 affected: %3")
        .arg(rows.size())
        .arg(affected)
        .arg(lines.join(QLatin1Char(';')));
}
