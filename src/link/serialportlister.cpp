/*
 * Answers a request for the port list from a process-wide replacement function, or from a cache
 * when that function is empty. The cache calls back into the full scan below when it has no
 * settled list.
 */
#include "link/serialportlister.h"

#include "link/serialportlistcache.h"

#include <QMutex>
#include <QSerialPortInfo>

namespace {

QMutex listerMutex;

SerialPortLister &currentLister()
{
    static SerialPortLister lister;
    return lister;
}

// Made at the first look at the platform's list, so a process whose ports
// are all simulated never watches /dev.
SerialPortListCache &platformPorts()
{
    static SerialPortListCache cache(scanPlatformSerialPorts, QStringLiteral("/dev"));
    return cache;
}

} // namespace

void setSerialPortLister(SerialPortLister lister)
{
    QMutexLocker locker(&listerMutex);
    currentLister() = std::move(lister);
}

QList<SerialPortEntry> availableSerialPorts()
{
    SerialPortLister lister;
    {
        // Only the copy is made under the lock. The lister runs after the release, so it may
        // itself call setSerialPortLister() without deadlocking on this non-recursive mutex.
        QMutexLocker locker(&listerMutex);
        lister = currentLister();
    }
    return lister ? lister() : platformPorts().ports();
}

QList<SerialPortEntry> scanPlatformSerialPorts()
{
    QList<SerialPortEntry> entries;
    const auto ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : ports) {
        SerialPortEntry entry;
        entry.portName = info.systemLocation();
        entry.hasIdentifiers = info.hasVendorIdentifier() && info.hasProductIdentifier();
        entry.vendorIdentifier = info.vendorIdentifier();
        entry.productIdentifier = info.productIdentifier();
        entries.append(entry);
    }
    return entries;
}
