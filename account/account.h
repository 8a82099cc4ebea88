#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// The signed-in account as the screens show it.
struct Account {
    QUuid id;
    std::optional<QString> email;
    QString username;

    friend bool operator==(const Account&, const Account&) = default;
};
