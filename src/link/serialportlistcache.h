#ifndef SERIALPORTLISTCACHE_H
#define SERIALPORTLISTCACHE_H

#include "link/serialportlister.h"

#include <QList>
#include <QMutex>
#include <QString>

// A port list that is scanned again only after the folder holding the device
// nodes changed. A full scan of the platform's ports walks every tty of the
// system and the connection poll asks once a second, yet the list only
// changes when a node appears or disappears.
//
// After a change (and at the start) every call scans, until two scans in a
// row since the change give the same list: the platform fills in a new
// device's USB identity a moment after its node appears, and may still list
// a device whose node has just gone; a list caught half way must not be
// kept. Only then is the list served from the cache.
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
    SerialPortListCache(SerialPortLister scan, const QString &watchedFolder);
    ~SerialPortListCache();

    SerialPortListCache(const SerialPortListCache &) = delete;
    SerialPortListCache &operator=(const SerialPortListCache &) = delete;

    QList<SerialPortEntry> ports();
    bool isWatching() const;

private:
    // Reads every pending event; true when there was any. Drops the watch
    // when the folder itself went away. mutex held.
    bool folderChanged();
    void stopWatching();

    const SerialPortLister scan;
    mutable QMutex mutex;
    int watchFd = -1;
    bool settled = false; // the last two scans agreed, nothing changed since
    bool scanned = false; // lastScan holds a scan made since the last change
    QList<SerialPortEntry> lastScan;
};

#endif // SERIALPORTLISTCACHE_H
