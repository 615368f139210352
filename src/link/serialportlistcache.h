#ifndef SERIALPORTLISTCACHE_H
#define SERIALPORTLISTCACHE_H

#include "link/serialportlister.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QtGlobal>

#include <functional>

// A port list that is scanned again only after the folder holding the device
// nodes changed. A full scan of the platform's ports walks every tty of the
// system and the connection poll asks once a second, yet the list only
// changes when a node appears or disappears.
//
// After a change (and at the start) every call scans, until the list has
// stayed the same over scans at least settleIntervalMs apart: the platform
// fills in a new device's USB identity a moment after its node appears, with
// no further change in the folder, and may still list a device whose node
// has just gone; a list caught half way must not be kept. Scans made close
// together (the connected poll looks twice in one step) do not count as
// agreeing, since the platform may not have moved on between them. Only then
// is the list served from the cache.
//
// The watch is an inotify descriptor read without blocking on each call, so
// it needs no event loop: a change is seen at the next call even from inside
// a blocking exchange. Where the folder cannot be watched (no such folder,
// no inotify, the watch lost later) every call scans.
//
// Thread-safe; scans run one at a time.
class SerialPortListCache
{
public:
    // Milliseconds on a clock that never goes back.
    using MonotonicClock = std::function<qint64()>;

    // Time enough for the platform to finish describing a new node; well
    // under the connection poll's interval, so a changed list settles at the
    // second poll step after the last change.
    static constexpr qint64 settleIntervalMs = 500;

    SerialPortListCache(SerialPortLister scan, const QString &watchedFolder,
                        MonotonicClock clock = steadyClock());
    ~SerialPortListCache();

    SerialPortListCache(const SerialPortListCache &) = delete;
    SerialPortListCache &operator=(const SerialPortListCache &) = delete;

    QList<SerialPortEntry> ports();
    bool isWatching() const;

    static MonotonicClock steadyClock();

private:
    // Reads every pending event; true when there was any. Drops the watch
    // when the folder itself went away. mutex held.
    bool folderChanged();
    void stopWatching();

    const SerialPortLister scan;
    const MonotonicClock clock;
    mutable QMutex mutex;
    int watchFd = -1;
    bool settled = false; // the list held still long enough, nothing changed since
    bool scanned = false; // lastScan holds a scan made since the last change
    QList<SerialPortEntry> lastScan;
    qint64 lastScanSince = 0; // when a scan first gave lastScan's list
};

#endif // SERIALPORTLISTCACHE_H
