#include "account/filesessionstorage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

constexpr QFileDevice::Permissions ownerOnlyFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool keptInFileName(char32_t scalar) {
    if (scalar == U'-' || scalar == U'_') {
        return true;
    }
    switch (QChar::category(scalar)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

FileSessionStorage::FileSessionStorage(const QString& folderName)
    : m_directory(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                  QStringLiteral("/Keyglide/") + folderName) {}

FileSessionStorage::FileSessionStorage(const QDir& directory)
    : m_directory(directory.absolutePath()) {}

QString FileSessionStorage::fileName(const QString& key) {
    QString name;
    name.reserve(key.size() + 5);
    for (const char32_t scalar : key.toUcs4()) {
        if (keptInFileName(scalar)) {
            name += QString::fromUcs4(&scalar, 1);
        } else {
            name += QLatin1Char('_');
        }
    }
    return name + QStringLiteral(".json");
}

QString FileSessionStorage::filePath(const QString& key) const {
    return m_directory + QLatin1Char('/') + fileName(key);
}

void FileSessionStorage::ensureDirectory() const {
    // Every folder made here is private from the start, the application's own folder above the
    // session's included; folders that already exist above it are not ours to change.
    QStringList missing;
    for (QFileInfo folder(m_directory); !folder.exists() && !folder.isRoot();
         folder.setFile(folder.path())) {
        missing.prepend(folder.absoluteFilePath());
    }
    for (const QString& folder : std::as_const(missing)) {
        if (!QDir().mkdir(folder, ownerOnlyFolder) && !QFileInfo(folder).isDir()) {
            throw Error(QStringLiteral("cannot create the folder %1").arg(folder));
        }
    }
    // Also narrows a folder that already existed with wider permissions.
    if (!QFile::setPermissions(m_directory, ownerOnlyFolder)) {
        throw Error(QStringLiteral("cannot restrict the permissions of %1").arg(m_directory));
    }
}

void FileSessionStorage::store(const QString& key, const QByteArray& value) {
    ensureDirectory();
    const QString path = filePath(key);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw Error(file.errorString());
    }
    // The temporary file is private before any byte reaches it.
    file.setPermissions(ownerOnlyFile);
    // An uncommitted QSaveFile discards its temporary file, leaving the previous one in place.
    if (file.write(value) != value.size() || !file.commit()) {
        throw Error(file.errorString());
    }
    if (!QFile::setPermissions(path, ownerOnlyFile)) {
        throw Error(QStringLiteral("cannot restrict the permissions of %1").arg(path));
    }
}

std::optional<QByteArray> FileSessionStorage::retrieve(const QString& key) {
    QFile file(filePath(key));
    if (!file.exists()) {
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw Error(file.errorString());
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw Error(file.errorString());
    }
    return bytes;
}

void FileSessionStorage::remove(const QString& key) {
    QFile file(filePath(key));
    if (!QFileInfo::exists(file.fileName()) && !QFileInfo(file.fileName()).isSymLink()) {
        return;
    }
    if (!file.remove()) {
        throw Error(file.errorString());
    }
}
