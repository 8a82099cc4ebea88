#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What one SQL statement answered: its rows as text (SQL NULL is a null QString), or its error.
struct SqlResult {
    bool ok = false;
    QString sqlState;
    QString error;
    QList<QStringList> rows;
    // Rows inserted, updated or deleted by the statement.
    int affected = 0;

    // The value at (row, column), or a null QString when there is no such cell.
    QString value(int row = 0, int column = 0) const;
    // For test failure messages: the error, or the rows.
    QString describe() const;
};
