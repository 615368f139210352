#ifndef THREADCOUNT_H
#define THREADCOUNT_H

#include <QByteArray>
#include <QFile>
#include <QTest>

// Threads of this process, as the kernel counts them; -1 where it cannot
// be read.
inline int processThreadCount()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("Threads:"))
            return line.mid(8).trimmed().toInt();
    }
    return -1;
}

// The thread count once threads that are on their way out have gone.
inline int settledThreadCount()
{
    int count = processThreadCount();
    for (int unchanged = 0; unchanged < 10;) {
        QTest::qWait(20);
        const int now = processThreadCount();
        unchanged = now == count ? unchanged + 1 : 0;
        count = now;
    }
    return count;
}

#endif // THREADCOUNT_H
