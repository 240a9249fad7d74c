#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// Files as the tests make and read them, byte for byte.
inline bool WriteBytes(const QString &Path, const QByteArray &Bytes) {
    QFile File(Path);
    return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

// "<none>" where the file cannot be read.
inline QByteArray ReadBytes(const QString &Path) {
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray("<none>");
}
