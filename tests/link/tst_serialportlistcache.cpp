// The port list cache driven by a temporary folder standing for /dev, a
// scan that counts its calls and a clock the test moves on.

#include "link/serialportlistcache.h"
#include "support/testmain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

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

// The connection poll's interval: scans a poll step apart.
const qint64 PollMs = 1000;

struct TestClock {
    qint64 now = 0;

    SerialPortListCache::MonotonicClock clock()
    {
        return [this] { return now; };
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
    void quickScansThatAgreeDoNotSettle();
    void identityThatComesLateIsCachedWithinAFewPolls_data();
    void identityThatComesLateIsCachedWithinAFewPolls();
    void changingScanIsNeverCachedEarly();
    void writesToANodeAreNoChange();
    void unwatchableFolderScansEveryCall();
    void folderThatGoesAwayScansEveryCall();
    void steadyClockSettlesOnlyAfterTheInterval();

private:
    QTemporaryDir folder;
};

void TestSerialPortListCache::noRescanWhileNothingChanges()
{
    CountingScan scan;
    TestClock time;
    SerialPortListCache cache(scan.lister(), folder.path(), time.clock());
    QVERIFY(cache.isWatching());
    // The first list is checked like one after a change: the connected
    // poll's two looks, then the next poll step.
    QCOMPARE(names(cache.ports()), QStringList("/dev/ttyACM0"));
    QCOMPARE(names(cache.ports()), QStringList("/dev/ttyACM0"));
    QCOMPARE(scan.scans, 2);
    time.now += PollMs;
    QCOMPARE(names(cache.ports()), QStringList("/dev/ttyACM0"));
    QCOMPARE(scan.scans, 3);
    for (int i = 0; i < 50; ++i) {
        time.now += PollMs;
        QCOMPARE(names(cache.ports()), QStringList("/dev/ttyACM0"));
    }
    QCOMPARE(scan.scans, 3);
}

void TestSerialPortListCache::quickScansThatAgreeDoNotSettle()
{
    CountingScan scan;
    TestClock time;
    SerialPortListCache cache(scan.lister(), folder.path(), time.clock());
    // The same list over and over, but all within the time the platform
    // may take to finish a node: each call still looks.
    const qint64 step = SerialPortListCache::settleIntervalMs / 5;
    for (int i = 1; i <= 5; ++i) {
        cache.ports();
        QCOMPARE(scan.scans, i);
        time.now += step - (i == 5 ? 1 : 0);
    }
    cache.ports();
    QCOMPARE(scan.scans, 6);
    // Counted from the first scan that gave this list, not from the last.
    time.now += 1;
    cache.ports();
    QCOMPARE(scan.scans, 7);
    cache.ports();
    QCOMPARE(scan.scans, 7);
}

void TestSerialPortListCache::identityThatComesLateIsCachedWithinAFewPolls_data()
{
    QTest::addColumn<bool>("appears");
    QTest::newRow("a node appears, its USB identity a moment later") << true;
    QTest::newRow("a node leaves, its entry a moment later") << false;
}

void TestSerialPortListCache::identityThatComesLateIsCachedWithinAFewPolls()
{
    QFETCH(bool, appears);
    const QString node = folder.filePath(QStringLiteral("ttyUSB0"));
    QFile::remove(node);
    CountingScan scan;
    TestClock time;
    if (!appears) {
        QVERIFY(touch(node));
        scan.result.append(entry(node));
    }
    SerialPortListCache cache(scan.lister(), folder.path(), time.clock());
    cache.ports();
    time.now += PollMs;
    cache.ports();
    time.now += PollMs;
    cache.ports();
    QCOMPARE(scan.scans, 2);

    // The kit drops and comes straight back at a new node while the poll
    // holds the old one: both of its looks in one step see the platform half
    // way, the new node without its identity (or the old entry still there).
    if (appears) {
        QVERIFY(touch(node));
        scan.result.append(SerialPortEntry { node });
    } else {
        QVERIFY(QFile::remove(node));
    }
    cache.ports();
    cache.ports();
    QCOMPARE(scan.scans, 4);

    // The platform finishes with no further change in the folder.
    if (appears)
        scan.result.last() = entry(node);
    else
        scan.result.removeLast();
    const QStringList expected = names(scan.result);
    int polls = 0;
    for (; polls < 3 && scan.scans < 7; ++polls) {
        time.now += PollMs;
        QCOMPARE(names(cache.ports()), expected);
    }
    const int scansToSettle = scan.scans;
    for (int i = 0; i < 10; ++i) {
        time.now += PollMs;
        const QList<SerialPortEntry> ports = cache.ports();
        QCOMPARE(names(ports), expected);
        if (appears)
            QVERIFY(ports.last().hasIdentifiers);
    }
    QVERIFY2(scan.scans == scansToSettle, "the list was not cached after the identity came");
    QVERIFY(polls <= 3);
}

void TestSerialPortListCache::changingScanIsNeverCachedEarly()
{
    CountingScan scan;
    TestClock time;
    SerialPortListCache cache(scan.lister(), folder.path(), time.clock());
    // A list that keeps changing is scanned and served fresh every call,
    // however far apart the calls are.
    for (int i = 0; i < 6; ++i) {
        scan.result = { entry(QStringLiteral("/dev/ttyACM%1").arg(i % 2), quint16(i)) };
        const QList<SerialPortEntry> ports = cache.ports();
        QCOMPARE(scan.scans, i + 1);
        QCOMPARE(ports.size(), 1);
        QCOMPARE(int(ports.first().productIdentifier), i);
        time.now += PollMs;
    }
    // Then it holds still: one more scan to agree, then the cache.
    cache.ports();
    QCOMPARE(scan.scans, 7);
    time.now += PollMs;
    QCOMPARE(int(cache.ports().first().productIdentifier), 5);
    QCOMPARE(scan.scans, 7);
}

void TestSerialPortListCache::writesToANodeAreNoChange()
{
    const QString node = folder.filePath(QStringLiteral("null"));
    QVERIFY(touch(node));
    CountingScan scan;
    TestClock time;
    SerialPortListCache cache(scan.lister(), folder.path(), time.clock());
    cache.ports();
    time.now += PollMs;
    cache.ports();
    QFile file(node);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
    QCOMPARE(file.write("written", 7), qint64(7));
    file.close();
    // A folder below is a folder of its own: its nodes do not count here.
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("serial")));
    const int afterFolder = scan.scans + 2;
    time.now += PollMs;
    cache.ports();
    time.now += PollMs;
    cache.ports();
    QCOMPARE(scan.scans, afterFolder);
    QVERIFY(touch(folder.filePath(QStringLiteral("serial/by-id"))));
    time.now += PollMs;
    cache.ports();
    QCOMPARE(scan.scans, afterFolder);
}

void TestSerialPortListCache::unwatchableFolderScansEveryCall()
{
    CountingScan scan;
    TestClock time;
    SerialPortListCache cache(scan.lister(), folder.filePath(QStringLiteral("no-such-folder")),
                              time.clock());
    QVERIFY(!cache.isWatching());
    for (int i = 1; i <= 5; ++i) {
        QCOMPARE(names(cache.ports()), QStringList("/dev/ttyACM0"));
        QCOMPARE(scan.scans, i);
        time.now += PollMs;
    }
}

void TestSerialPortListCache::folderThatGoesAwayScansEveryCall()
{
    QTemporaryDir gone;
    CountingScan scan;
    TestClock time;
    SerialPortListCache cache(scan.lister(), gone.path(), time.clock());
    cache.ports();
    time.now += PollMs;
    cache.ports();
    QCOMPARE(scan.scans, 2);
    QVERIFY(gone.remove());
    time.now += PollMs;
    cache.ports();
    QVERIFY(!cache.isWatching());
    for (int i = 4; i <= 6; ++i) {
        time.now += PollMs;
        cache.ports();
        QCOMPARE(scan.scans, i);
    }
}

void TestSerialPortListCache::steadyClockSettlesOnlyAfterTheInterval()
{
    CountingScan scan;
    SerialPortListCache cache(scan.lister(), folder.path());
    QElapsedTimer elapsed;
    elapsed.start();
    cache.ports();
    cache.ports();
    if (elapsed.elapsed() < SerialPortListCache::settleIntervalMs)
        QCOMPARE(scan.scans, 2);
    QThread::msleep(SerialPortListCache::settleIntervalMs);
    cache.ports();
    cache.ports();
    QCOMPARE(scan.scans, 3);
}

HPD_TEST_MAIN(TestSerialPortListCache)
#include "tst_serialportlistcache.moc"
