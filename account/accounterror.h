#pragma once

#include <QString>

#include <stdexcept>

// The one error that leaves the account model: a short lower-case message shown as it is.
class AccountError : public std::runtime_error {
public:
    explicit AccountError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    const QString& message() const { return m_message; }

    friend bool operator==(const AccountError& a, const AccountError& b) {
        return a.m_message == b.m_message;
    }

private:
    QString m_message;
};
