// The port list cache driven by a temporary folder standing for /dev and a
// scan that counts its calls.

#include "link/serialportlistcache.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

SerialPortEntry entry(const QString &name, quint16 product = 0x033A)
{
    SerialPortEntry port;
    port.portName = name;
    port.hasIdentifiers = true;
    port.vendorIdentifier = 0x04B4;
    port.productIdentifier = product;
    return port;
}

// A scan whose result the test sets, counting how often it ran.
struct CountingScan {
    int scans = 0;
    QList<SerialPortEntry> result = { entry(QStringLiteral("/dev/ttyACM0")) };

    SerialPortLister lister()
    {
        return [this] {
            ++scans;
            return result;
        };
    }
};

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

QStringList names(const QList<SerialPortEntry> &ports)
{
    QStringList list;
    for (const SerialPortEntry &port : ports)
        list.append(port.portName);
    return list;
}

} // namespace

class TestSerialPortListCache : public QObject
{
    Q_OBJECT

private slots:
    void noRescanWhileNothingChanges();
    void nodeAppearingOrLeavingRescansUntilTwoScansAgree_data();
    void nodeAppearingOrLeavingRescansUntilTwoScansAgree();
    void changingScanIsNeverCachedEarly();
    void writesToANodeAreNoChange();
    void unwatchableFolderScansEveryCall();
    void folderThatGoesAwayScansEveryCall();

private:
    QTemporaryDir folder;
};

void TestSerialPortListCache::noRescanWhileNothingChanges()
{
    CountingScan scan;
    SerialPortListCache cache(scan.lister(), folder.path());
    QVERIFY(cache.isWatching());
    // The first list is checked like one after a change: a second scan.
    QCOMPARE(names(cache.ports()), QStringList("/dev/ttyACM0"));
    QCOMPARE(names(cache.ports()), QStringList("/dev/ttyACM0"));
    QCOMPARE(scan.scans, 2);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(names(cache.ports()), QStringList("/dev/ttyACM0"));
    QCOMPARE(scan.scans, 2);
}

void TestSerialPortListCache::nodeAppearingOrLeavingRescansUntilTwoScansAgree_data()
{
    QTest::addColumn<bool>("appears");
    QTest::newRow("a node appears") << true;
    QTest::newRow("a node leaves") << false;
}

void TestSerialPortListCache::nodeAppearingOrLeavingRescansUntilTwoScansAgree()
{
    QFETCH(bool, appears);
    const QString node = folder.filePath(QStringLiteral("ttyUSB0"));
    QFile::remove(node);
    CountingScan scan;
    if (!appears) {
        QVERIFY(touch(node));
        scan.result.append(entry(node));
    }
    SerialPortListCache cache(scan.lister(), folder.path());
    cache.ports();
    cache.ports();
    QCOMPARE(scan.scans, 2);

    // The platform lags behind the node: it lists a new port without its
    // USB identity at first, and a port whose node is gone for a moment
    // longer. The first scan after the change cannot settle the list, even
    // when it agrees with the one before.
    if (appears) {
        QVERIFY(touch(node));
        scan.result.append(SerialPortEntry { node });
    } else {
        QVERIFY(QFile::remove(node));
    }
    cache.ports();
    QCOMPARE(scan.scans, 3);
    if (appears)
        scan.result.last() = entry(node);
    else
        scan.result.removeLast();
    QCOMPARE(names(cache.ports()), names(scan.result));
    QCOMPARE(scan.scans, 4);
    QCOMPARE(cache.ports().last().hasIdentifiers, true);
    QCOMPARE(scan.scans, 5);
    for (int i = 0; i < 10; ++i)
        QCOMPARE(names(cache.ports()), names(scan.result));
    QCOMPARE(scan.scans, 5);
}

void TestSerialPortListCache::changingScanIsNeverCachedEarly()
{
    CountingScan scan;
    SerialPortListCache cache(scan.lister(), folder.path());
    // A list that keeps changing is scanned and served fresh every call.
    for (int i = 0; i < 6; ++i) {
        scan.result = { entry(QStringLiteral("/dev/ttyACM%1").arg(i % 2), quint16(i)) };
        const QList<SerialPortEntry> ports = cache.ports();
        QCOMPARE(scan.scans, i + 1);
        QCOMPARE(ports.size(), 1);
        QCOMPARE(int(ports.first().productIdentifier), i);
    }
    // Then it holds still: one more scan to agree, then the cache.
    cache.ports();
    QCOMPARE(scan.scans, 7);
    QCOMPARE(int(cache.ports().first().productIdentifier), 5);
    QCOMPARE(scan.scans, 7);
}

void TestSerialPortListCache::writesToANodeAreNoChange()
{
    const QString node = folder.filePath(QStringLiteral("null"));
    QVERIFY(touch(node));
    CountingScan scan;
    SerialPortListCache cache(scan.lister(), folder.path());
    cache.ports();
    cache.ports();
    QFile file(node);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(file.write("written", 7), qint64(7));
    file.close();
    // A folder below is a folder of its own: its nodes do not count here.
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("serial")));
    const int afterFolder = scan.scans + 2;
    cache.ports();
    cache.ports();
    QCOMPARE(scan.scans, afterFolder);
    QVERIFY(touch(folder.filePath(QStringLiteral("serial/by-id"))));
    cache.ports();
    QCOMPARE(scan.scans, afterFolder);
}

void TestSerialPortListCache::unwatchableFolderScansEveryCall()
{
    CountingScan scan;
    SerialPortListCache cache(scan.lister(), folder.filePath(QStringLiteral("no-such-folder")));
    QVERIFY(!cache.isWatching());
    for (int i = 1; i <= 5; ++i) {
        QCOMPARE(names(cache.ports()), QStringList("/dev/ttyACM0"));
        QCOMPARE(scan.scans, i);
    }
}

void TestSerialPortListCache::folderThatGoesAwayScansEveryCall()
{
    QTemporaryDir gone;
    CountingScan scan;
    SerialPortListCache cache(scan.lister(), gone.path());
    cache.ports();
    cache.ports();
    QCOMPARE(scan.scans, 2);
    QVERIFY(gone.remove());
    cache.ports();
    QVERIFY(!cache.isWatching());
    for (int i = 4; i <= 6; ++i) {
        cache.ports();
        QCOMPARE(scan.scans, i);
    }
}

HPD_TEST_MAIN(TestSerialPortListCache)
#include "tst_serialportlistcache.moc"
