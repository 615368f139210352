#include "link/serialportlistcache.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <utility>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

namespace {

bool sameEntries(const QList<SerialPortEntry> &a, const QList<SerialPortEntry> &b)
{
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [](const SerialPortEntry &x, const SerialPortEntry &y) {
                          return x.portName == y.portName && x.hasIdentifiers == y.hasIdentifiers
                              && x.vendorIdentifier == y.vendorIdentifier
                              && x.productIdentifier == y.productIdentifier;
                      });
}

} // namespace

SerialPortListCache::SerialPortListCache(SerialPortLister scan, const QString &watchedFolder,
                                         MonotonicClock clock)
    : scan(std::move(scan))
    , clock(std::move(clock))
{
#ifdef Q_OS_LINUX
    watchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watchFd < 0)
        return;
    // Nodes coming and going, and udev setting a new node's owner and mode.
    // Not IN_MODIFY: every write to /dev/null or a terminal would count.
    const uint32_t events = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB
        | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    if (inotify_add_watch(watchFd, QFile::encodeName(watchedFolder).constData(), events) < 0)
        stopWatching();
#else
    Q_UNUSED(watchedFolder)
#endif
}

SerialPortListCache::~SerialPortListCache()
{
    stopWatching();
}

SerialPortListCache::MonotonicClock SerialPortListCache::steadyClock()
{
    return [] {
        using namespace std::chrono;
        return qint64(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    };
}

bool SerialPortListCache::isWatching() const
{
    QMutexLocker locker(&mutex);
    return watchFd >= 0;
}

QList<SerialPortEntry> SerialPortListCache::ports()
{
    QMutexLocker locker(&mutex);
    // Only scans made after the change count: the one before it may well
    // agree with a scan that still sees a node that is on its way out.
    if (folderChanged()) {
        settled = false;
        scanned = false;
    }
    if (watchFd < 0)
        return scan();
    if (settled)
        return lastScan;
    const QList<SerialPortEntry> current = scan();
    const qint64 now = clock();
    if (scanned && sameEntries(current, lastScan)) {
        settled = now - lastScanSince >= settleIntervalMs;
    } else {
        lastScan = current;
        lastScanSince = now;
        scanned = true;
    }
    return current;
}

bool SerialPortListCache::folderChanged()
{
#ifdef Q_OS_LINUX
    if (watchFd < 0)
        return false;
    bool changed = false;
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(watchFd, buffer, sizeof buffer);
        if (got <= 0)
            break; // EAGAIN: nothing more pending
        changed = true;
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
            // The folder itself is gone or elsewhere: nothing tells of its
            // nodes any more.
            if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                stopWatching();
                return true;
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    return changed;
#else
    return false;
#endif
}

void SerialPortListCache::stopWatching()
{
#ifdef Q_OS_LINUX
    if (watchFd >= 0)
        ::close(watchFd);
#endif
    watchFd = -1;
}
