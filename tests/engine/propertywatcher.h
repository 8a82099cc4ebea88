#pragma once

#include <QMetaProperty>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

// Watches every notifying property of an object and reports, since the last check, each
// property whose value changed without its signal and each signal that fired for an equal value.
class PropertyWatcher {
public:
    explicit PropertyWatcher(const QObject& object) : m_object(object) {
        const QMetaObject* meta = object.metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.hasNotifySignal()) {
                continue;
            }
            m_watched.push_back({property,
                                 std::make_unique<QSignalSpy>(&object, property.notifySignal()),
                                 property.read(&object)});
        }
    }

    QStringList check() {
        QStringList faults;
        for (Watched& watched : m_watched) {
            const QVariant value = watched.property.read(&m_object);
            const bool changed = value != watched.value;
            const bool signalled = !watched.spy->isEmpty();
            if (changed && !signalled) {
                faults << QStringLiteral("%1 changed silently").arg(watched.property.name());
            }
            if (!changed && signalled) {
                faults << QStringLiteral("%1 signalled unchanged").arg(watched.property.name());
            }
            watched.spy->clear();
            watched.value = value;
        }
        return faults;
    }

    // The properties whose signal fired since the last check (the check is not performed).
    QStringList signalled() const {
        QStringList names;
        for (const Watched& watched : m_watched) {
            if (!watched.spy->isEmpty()) {
                names << QString::fromLatin1(watched.property.name());
            }
        }
        return names;
    }

private:
    struct Watched {
        QMetaProperty property;
        std::unique_ptr<QSignalSpy> spy;
        QVariant value;
    };
    const QObject& m_object;
    std::vector<Watched> m_watched;
};
