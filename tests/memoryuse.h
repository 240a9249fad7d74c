#pragma once

// What the process holds in memory, as the long-session test and the memory
// benchmark weigh it.

#include <QFile>
#include <QList>

#include <malloc.h>
#include <unistd.h>

// Pages of the process resident in memory, in KiB; -1 where unknown.
inline long ResidentKiB() {
    QFile Statm(QStringLiteral("/proc/self/statm"));
    if (!Statm.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> Fields = Statm.readAll().split(' ');
    return Fields.size() > 1 ? Fields[1].toLong() * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// One line of /proc/self/status, in KiB ("RssAnon", "RssFile"); -1 where
// unknown.
inline long StatusKiB(const char *Field) {
    QFile Status(QStringLiteral("/proc/self/status"));
    if (!Status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray Name = QByteArray(Field) + ':';
    for (const QByteArray &Line : Status.readAll().split('\n'))
        if (Line.startsWith(Name))
            return Line.mid(Name.size()).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Bytes the program holds on the heap, in KiB, free of how the allocator
// keeps freed memory around.
inline long HeapInUseKiB() {
    return long(mallinfo2().uordblks / 1024);
}
