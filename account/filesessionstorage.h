#pragma once

#include "account/sessionstorage.h"

#include <QDir>
#include <QString>

// Session storage as one private file per key: a 0700 folder of 0600 files, each replaced
// atomically so a reader sees either the old or the new content in full.
class FileSessionStorage : public SessionStorage {
public:
    // The folder <generic data location>/Keyglide/<folderName>.
    explicit FileSessionStorage(const QString& folderName);
    // Any folder (tests use a temporary one).
    explicit FileSessionStorage(const QDir& directory);

    const QString& directory() const { return m_directory; }

    void store(const QString& key, const QByteArray& value) override;
    std::optional<QByteArray> retrieve(const QString& key) override;
    void remove(const QString& key) override;

    // The file name of a key: letters, marks and digits of any script, "-" and "_" are kept, every
    // other scalar becomes "_", then ".json".
    static QString fileName(const QString& key);

private:
    void ensureDirectory() const;
    QString filePath(const QString& key) const;

    QString m_directory;
};
