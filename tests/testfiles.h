#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/stat.h>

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

// The names in Folder, hidden ones included: what a save leaves beside
// its file.
inline QStringList Entries(const QString &Folder) {
    return QDir(Folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System |
                                  QDir::Hidden);
}

// How many files the process has open: a load or a save, whatever became
// of it, leaves none of its own.
inline int OpenDescriptors() {
    return int(QDir("/proc/self/fd")
                   .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                   .size());
}

// The folder where the editor keeps a copy of a file it overwrites in place
// where the file's own folder takes none ($XDG_STATE_HOME/scrivlo), made for
// the test program alone and removed with it, so that no test writes to the
// home of the user who runs it. Others may pass through it to a state folder
// of their own (see ChildProcess::BecomeNobody).
class StateHome {
public:
    StateHome() {
        ::chmod(QFile::encodeName(Dir.path()).constData(), 0711);
        qputenv("XDG_STATE_HOME", QFile::encodeName(Dir.path()));
    }
    bool IsValid() const { return Dir.isValid(); }
    // The folder the copies go to.
    QString Copies() const { return Dir.filePath("scrivlo"); }

private:
    QTemporaryDir Dir;
};
