#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <stdexcept>

// Where the backend client keeps its session between launches: opaque bytes under string keys.
class SessionStorage {
public:
    // A failure of the underlying store, with the system's description.
    class Error : public std::runtime_error {
    public:
        explicit Error(const QString& what) : std::runtime_error(what.toStdString()) {}
    };

    virtual ~SessionStorage() = default;

    // Replaces any previous value of the key. Throws Error.
    virtual void store(const QString& key, const QByteArray& value) = 0;
    // The value of the key, or none when nothing is stored under it. Throws Error.
    virtual std::optional<QByteArray> retrieve(const QString& key) = 0;
    // Removes the key's value; a key without a value is not an error. Throws Error.
    virtual void remove(const QString& key) = 0;
};
