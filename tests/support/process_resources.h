#pragma once
// What this test process holds right now, read from /proc: open file
// descriptors (with what each points at), threads (with their names), resident
// memory and processor time. Header-only, so every reliability test can take a
// snapshot before a fault and compare after it.

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QStringList>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

namespace resources {

struct Snapshot {
    QMap<int, QString> fds;     // descriptor -> what it points at
    QMap<int, QString> threads; // thread id -> its name
    QStringList ownLocks;       // serial lock files (LCK..*) that name this process

    static Snapshot take()
    {
        Snapshot s;
        const QDir fdDir(QStringLiteral("/proc/self/fd"));
        for (const QString &name : fdDir.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
            char target[512];
            const QByteArray link = QFile::encodeName(fdDir.filePath(name));
            const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
            // The descriptor of the listing itself is gone by now.
            if (n > 0)
                s.fds.insert(name.toInt(), QString::fromLocal8Bit(target, qsizetype(n)));
        }
        const QDir taskDir(QStringLiteral("/proc/self/task"));
        for (const QString &tid : taskDir.entryList(QDir::NoDotAndDotDot | QDir::Dirs)) {
            QFile comm(taskDir.filePath(tid + QStringLiteral("/comm")));
            QString name;
            if (comm.open(QIODevice::ReadOnly))
                name = QString::fromUtf8(comm.readAll()).trimmed();
            s.threads.insert(tid.toInt(), name);
        }
        // The serial port's exclusive lock: a file per device path holding the
        // owner's process id. One left behind would refuse the next open of a
        // terminal that reuses the same number.
        const QDir lockDir(QStringLiteral("/var/lock"));
        const QByteArray pid = QByteArray::number(qint64(::getpid()));
        for (const QString &name : lockDir.entryList({QStringLiteral("LCK..*")}, QDir::Files | QDir::System)) {
            QFile lock(lockDir.filePath(name));
            if (lock.open(QIODevice::ReadOnly) && lock.readLine().trimmed() == pid)
                s.ownLocks << name;
        }
        return s;
    }
};

// What `after` holds that `before` did not: descriptors that are new or point
// elsewhere, and threads that were not there. Empty when nothing was left behind;
// what `before` held and `after` no longer does (a closed device end) is fine.
inline QStringList leftBehind(const Snapshot &before, const Snapshot &after)
{
    QStringList out;
    for (auto it = after.fds.cbegin(); it != after.fds.cend(); ++it) {
        if (before.fds.value(it.key()) != it.value())
            out << QStringLiteral("fd %1 -> %2").arg(it.key()).arg(it.value());
    }
    for (auto it = after.threads.cbegin(); it != after.threads.cend(); ++it) {
        if (!before.threads.contains(it.key()))
            out << QStringLiteral("thread %1 (%2)").arg(it.key()).arg(it.value());
    }
    for (const QString &lock : after.ownLocks) {
        if (!before.ownLocks.contains(lock))
            out << QStringLiteral("lock file %1").arg(lock);
    }
    return out;
}

// Dispatches events until nothing is left behind compared with `before`, or
// the deadline passes (frame collectors end some 80 ms after their last byte).
inline QStringList leftBehindAfterSettling(const Snapshot &before, int deadlineMs = 3000)
{
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const QStringList left = leftBehind(before, Snapshot::take());
        if (left.isEmpty() || clock.elapsed() >= deadlineMs)
            return left;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

inline long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Processor time the whole process has used, user and system, in milliseconds.
inline double cpuMs()
{
    rusage u {};
    ::getrusage(RUSAGE_SELF, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0)
        + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

// Processor time used while the event loop runs idle for `ms`: a handler that
// spins (an error reported over and over) shows as a whole core.
inline double cpuMsWhileIdle(int ms)
{
    const double start = cpuMs();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuMs() - start;
}

} // namespace resources
