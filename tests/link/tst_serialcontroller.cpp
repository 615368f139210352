#include "link/serialcontroller.h"
#include "link/serialdispatcher.h"
#include "support/modalboxcloser.h"
#include "support/simulatedkit.h"
#include "support/testmain.h"
#include "support/testtimeout.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

struct Piece {
    QString receiver;
    QByteArray data;
    int count;
    ReadType type;
};

// A device controller that notes every piece it is handed, in one journal
// shared by all receivers so their order shows.
class RecordingController : public SerialDispatcher
{
public:
    RecordingController(const QString &name, SerialController *serial, QList<Piece> *journal)
        : SerialDispatcher(serial, nullptr)
        , name(name)
        , journal(journal)
    { }

    void request(const QByteArray &data, int readDataCount, ReadType type)
    {
        emit sigSendData(data, data.size(), readDataCount, type);
    }

    void Dispatch(QByteArray data, int count, ReadType type) override
    {
        journal->append({ name, data, count, type });
    }

private:
    QString name;
    QList<Piece> *journal;
};

QList<QByteArray> piecesOf(const QList<Piece> &journal)
{
    QList<QByteArray> pieces;
    for (const Piece &piece : journal)
        pieces.append(piece.data);
    return pieces;
}

QTimer *pollTimer(SerialController &serial)
{
    return serial.findChild<QTimer *>();
}

} // namespace

class TestSerialController : public QObject
{
    Q_OBJECT

private slots:
    void opensTheLastMatchingPort_data();
    void opensTheLastMatchingPort();
    void announcesUnplugAndReplugOnce();
    void replyIsCutIntoPiecesOfOneRecord_data();
    void replyIsCutIntoPiecesOfOneRecord();
    void noReplyIsReadWhenNoneIsExpected();
    void writesOnlyTheCountedBytes_data();
    void writesOnlyTheCountedBytes();
    void requestWhileDisconnectedIsDropped();
    void failedExchangeEndsTheConnectionBeforeItsOneBox_data();
    void failedExchangeEndsTheConnectionBeforeItsOneBox();
    void kitBackAtANewNodeBetweenPollsIsANewConnection_data();
    void kitBackAtANewNodeBetweenPollsIsANewConnection();
    void countsEveryAnnouncedDisconnection();
    void everyControllerGetsEveryPieceInConstructionOrder();
    void anyReplyIsDeliveredWhole();
    void receiverThatDropsThePortEndsTheExchange();
};

// Kits are listed in the order they are made; "kits" names them by their
// USB product ids, "opens" is the index of the kit that must be opened, -1
// for none.
void TestSerialController::opensTheLastMatchingPort_data()
{
    QTest::addColumn<QList<int>>("products");
    QTest::addColumn<int>("opens");
    QTest::newRow("two kits: the last") << QList<int> { 0x033A, 0x033A } << 1;
    QTest::newRow("other product listed last") << QList<int> { 0x033A, 0x0001 } << 0;
    QTest::newRow("other product only") << QList<int> { 0x0001 } << -1;
    QTest::newRow("other vendor only") << QList<int> { -1 } << -1;
}

void TestSerialController::opensTheLastMatchingPort()
{
    QFETCH(QList<int>, products);
    QFETCH(int, opens);
    std::vector<std::unique_ptr<SimulatedKit>> kits;
    for (int product : qAsConst(products)) {
        kits.push_back(std::make_unique<SimulatedKit>());
        if (product < 0)
            kits.back()->setUsbIdentity(0x1234, 0x033A);
        else
            kits.back()->setUsbIdentity(0x04B4, quint16(product));
    }
    // A port without identifiers stays out of the way wherever it is listed.
    SerialPortEntry plain;
    plain.portName = QStringLiteral("/dev/ttyS0");
    SimulatedKit::addForeignPort(plain);

    SerialController serial;
    QSignalSpy connections(&serial, &SerialController::sigDeviceConnected);
    QCOMPARE(serial.findPort().portName, opens < 0 ? QString() : kits[opens]->portName());
    QCOMPARE(serial.isConnected(), opens >= 0);
    QCOMPARE(connections.count(), opens >= 0 ? 1 : 0);
    if (opens < 0)
        return;
    QCOMPARE(connections.at(0).at(0).toBool(), true);

    QList<Piece> journal;
    RecordingController controller("c", &serial, &journal);
    controller.request("=", 3, ReadFirmwareId);
    QCOMPARE(piecesOf(journal), QList<QByteArray> { "2.3" });
    for (size_t i = 0; i < kits.size(); ++i)
        QCOMPARE(kits[i]->requests().size(), int(i) == opens ? 1 : 0);
}

void TestSerialController::announcesUnplugAndReplugOnce()
{
    SimulatedKit kit;
    SerialController serial;
    QSignalSpy connections(&serial, &SerialController::sigDeviceConnected);
    serial.startTimer();
    QTRY_COMPARE_WITH_TIMEOUT(connections.count(), 1, testTimeout(2000));
    QCOMPARE(connections.at(0).at(0).toBool(), true);

    QElapsedTimer sinceUnplug;
    kit.unplug();
    sinceUnplug.start();
    QTRY_COMPARE_WITH_TIMEOUT(connections.count(), 2, testTimeout(2000));
    QCOMPARE(connections.at(1).at(0).toBool(), false);
    QVERIFY2(sinceUnplug.elapsed() <= testTimeout(1300),
             qPrintable(QString::number(sinceUnplug.elapsed())));
    // Further polls without the kit stay quiet.
    QTest::qWait(2200);
    QCOMPARE(connections.count(), 2);

    QVERIFY(kit.plugIn());
    QTRY_COMPARE_WITH_TIMEOUT(connections.count(), 3, testTimeout(2000));
    QCOMPARE(connections.at(2).at(0).toBool(), true);
    QTest::qWait(1200);
    QCOMPARE(connections.count(), 3);

    // The port opened on the new terminal, not the old one.
    QList<Piece> journal;
    RecordingController controller("c", &serial, &journal);
    controller.request("H", 3, ReadChipId);
    QCOMPARE(piecesOf(journal), QList<QByteArray> { QByteArray::fromHex("246A00") });
}

void TestSerialController::replyIsCutIntoPiecesOfOneRecord_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("recordSize");
    QTest::addColumn<int>("burstBytes");
    QTest::addColumn<int>("firstByteDelayMs");
    QTest::addColumn<QList<int>>("pieceSizes");

    QByteArray forty;
    for (int i = 0; i < 40; ++i)
        forty.append(char(i));
    QList<int> thirteenAndOne;
    for (int i = 0; i < 13; ++i)
        thirteenAndOne << 3;
    thirteenAndOne << 1;
    QTest::newRow("40 bytes at once") << forty << 3 << 0 << 0 << thirteenAndOne;
    QTest::newRow("record arriving 2 + 1") << QByteArray("abc") << 3 << 2 << 0 << QList<int> { 3 };
    // Records count from the start of the reply, whatever the bursts; the
    // rest at the silence is the one short piece.
    QTest::newRow("bursts across records")
        << QByteArray("abcdefgh") << 3 << 4 << 0 << QList<int> { 3, 3, 2 };
    QTest::newRow("shorter than a record") << QByteArray("ab") << 3 << 0 << 0 << QList<int> { 2 };
    QTest::newRow("longer than the record")
        << QByteArray("2.3.1") << 3 << 0 << 0 << QList<int> { 3, 2 };
    QTest::newRow("late but within the silence")
        << QByteArray("abc") << 3 << 0 << 60 << QList<int> { 3 };
    QTest::newRow("first byte too late") << QByteArray("abc") << 3 << 0 << 150 << QList<int> {};
    QTest::newRow("record size one") << QByteArray("xyz") << 1 << 0 << 0 << QList<int> { 1, 1, 1 };
}

void TestSerialController::replyIsCutIntoPiecesOfOneRecord()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, recordSize);
    QFETCH(int, burstBytes);
    QFETCH(int, firstByteDelayMs);
    QFETCH(QList<int>, pieceSizes);

    SimulatedKit kit;
    kit.setReplyOverride('4', reply);
    kit.setReplyBursts(burstBytes, 50);
    kit.setFirstByteDelay(firstByteDelayMs);
    SerialController serial;
    QVERIFY(serial.isConnected());
    QList<Piece> journal;
    RecordingController controller("c", &serial, &journal);

    QElapsedTimer exchange;
    exchange.start();
    controller.request("4", recordSize, ReadRegister);
    const qint64 lasted = exchange.elapsed();

    QList<int> sizes;
    QByteArray all;
    for (const Piece &piece : qAsConst(journal)) {
        sizes << piece.data.size();
        all += piece.data;
        QCOMPARE(piece.count, recordSize);
        QCOMPARE(piece.type, ReadRegister);
    }
    QCOMPARE(sizes, pieceSizes);
    if (!pieceSizes.isEmpty())
        QCOMPARE(all, reply);
    // Only a reply of which not one byte came counts as unanswered.
    QCOMPARE(serial.unansweredReadCount(), quint64(pieceSizes.isEmpty() ? 1 : 0));
    // The exchange ends at the first 100 ms of silence, not before.
    const int gaps = burstBytes > 0 ? (reply.size() - 1) / burstBytes : 0;
    const int expected = (pieceSizes.isEmpty() ? 0 : firstByteDelayMs) + gaps * 50 + 100;
    QVERIFY2(lasted >= expected - 5 && lasted < expected + testTimeout(60),
             qPrintable(QString("%1 ms, expected about %2").arg(lasted).arg(expected)));
}

void TestSerialController::noReplyIsReadWhenNoneIsExpected()
{
    SimulatedKit kit;
    // A kit that answers a command nobody expects an answer to.
    kit.setReplyOverride('<', "junk");
    kit.setFirstByteDelay(20);
    SerialController serial;
    QVERIFY(serial.isConnected());
    QList<Piece> journal;
    RecordingController controller("c", &serial, &journal);

    QElapsedTimer exchange;
    exchange.start();
    controller.request("<", 0, ReadNone);
    QVERIFY2(exchange.elapsed() < 20, qPrintable(QString::number(exchange.elapsed())));
    QVERIFY(kit.waitForRequests(1));
    QCOMPARE(kit.requests(), QList<QByteArray> { "<" });
    QTest::qWait(50);
    QVERIFY(journal.isEmpty());
    QVERIFY(pollTimer(serial)->isActive());
    QCOMPARE(serial.unansweredReadCount(), quint64(0));
}

void TestSerialController::writesOnlyTheCountedBytes_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("count");
    QTest::newRow("fewer than the array holds") << QByteArray("Gzz") << 1;
    QTest::newRow("more than the array holds") << QByteArray("G") << 10;
}

void TestSerialController::writesOnlyTheCountedBytes()
{
    QFETCH(QByteArray, data);
    QFETCH(int, count);
    SimulatedKit kit;
    SerialController serial;
    QVERIFY(serial.isConnected());
    ModalBoxCloser boxes;
    serial.sendData(data, count, 0, ReadNone);
    QVERIFY(kit.waitForRequests(1));
    QTest::qWait(50);
    QCOMPARE(kit.requests(), QList<QByteArray> { "G" });
    QCOMPARE(boxes.count(), 0);
}

void TestSerialController::requestWhileDisconnectedIsDropped()
{
    // Listed with the kit's identity but nothing behind it: the port object
    // exists, yet opening it fails.
    SerialPortEntry missing;
    missing.portName = QStringLiteral("/dev/hpd5520-missing");
    missing.hasIdentifiers = true;
    missing.vendorIdentifier = 0x04B4;
    missing.productIdentifier = 0x033A;
    SimulatedKit::addForeignPort(missing);
    SerialController serial;
    QSignalSpy connections(&serial, &SerialController::sigDeviceConnected);
    QList<Piece> journal;
    RecordingController controller("c", &serial, &journal);
    ModalBoxCloser boxes;
    QVERIFY(!serial.isConnected());
    serial.startTimer();

    controller.request("=", 3, ReadFirmwareId);
    QTest::qWait(200);
    QVERIFY(journal.isEmpty());
    QCOMPARE(boxes.count(), 0);
    QCOMPARE(connections.count(), 0);
    QCOMPARE(serial.unansweredReadCount(), quint64(0));
    QVERIFY(pollTimer(serial)->isActive());
    QCOMPARE(pollTimer(serial)->interval(), 1000);

    // The poll keeps looking, and takes a kit listed after the dead entry.
    SimulatedKit kit;
    QTRY_COMPARE_WITH_TIMEOUT(connections.count(), 1, testTimeout(2000));
    controller.request("=", 3, ReadFirmwareId);
    QCOMPARE(piecesOf(journal), QList<QByteArray> { "2.3" });
    QCOMPARE(boxes.count(), 0);
}

// The platform may list a pulled device for a moment after the write has
// failed, and list it again at a new node when it comes back while the old
// node is still held: the loss must be announced all the same, before the
// box, and a request after it must go nowhere.
void TestSerialController::failedExchangeEndsTheConnectionBeforeItsOneBox_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("recordSize");
    QTest::addColumn<bool>("pulledAtTheRequest"); // else before it
    QTest::addColumn<int>("listingLagMs");
    QTest::addColumn<bool>("backDuringTheBox");

    for (int lag : { 0, 400 }) {
        for (bool back : { false, true }) {
            const char *when = back ? "back during the box" : "not back";
            QTest::addRow("write fails, listed %d ms, %s", lag, when)
                << QByteArray("G") << 0 << false << lag << back;
            QTest::addRow("read request fails, listed %d ms, %s", lag, when)
                << QByteArray("4") << 3 << false << lag << back;
            QTest::addRow("line hangs up under the reply, listed %d ms, %s", lag, when)
                << QByteArray("4") << 3 << true << lag << back;
        }
    }
}

void TestSerialController::failedExchangeEndsTheConnectionBeforeItsOneBox()
{
    QFETCH(QByteArray, request);
    QFETCH(int, recordSize);
    QFETCH(bool, pulledAtTheRequest);
    QFETCH(int, listingLagMs);
    QFETCH(bool, backDuringTheBox);

    SimulatedKit kit;
    kit.setListingLag(listingLagMs);
    SerialController serial;
    QSignalSpy connections(&serial, &SerialController::sigDeviceConnected);
    QList<Piece> journal;
    RecordingController controller("c", &serial, &journal);
    serial.startTimer();
    QTRY_COMPARE_WITH_TIMEOUT(connections.count(), 1, testTimeout(2000));
    const QString firstNode = kit.portName();

    ModalBoxCloser boxes;
    int announcedAtTheBox = -1;
    boxes.setHandler([&](QWidget *) {
        if (announcedAtTheBox < 0) {
            announcedAtTheBox = connections.count();
            if (backDuringTheBox)
                kit.plugIn();
        }
        return false;
    });
    if (pulledAtTheRequest)
        kit.setUnplugAfterRequests(1);
    else
        kit.unplug();
    controller.request(request, recordSize, recordSize > 0 ? ReadRegister : ReadNone);

    QCOMPARE(boxes.count(), 1);
    const ModalBoxCloser::Record box = boxes.last();
    QCOMPARE(box.className, QString("QMessageBox"));
    QCOMPARE(box.text, QString("There was an error communicating with the dev kit"));
    QCOMPARE(box.icon, QMessageBox::Warning);
    QCOMPARE(box.title, QString());
    QCOMPARE(box.buttons, QStringList { "OK" });
    QVERIFY(!box.hasParent);
    QCOMPARE(announcedAtTheBox, 2);
    QCOMPARE(connections.at(1).at(0).toBool(), false);
    QCOMPARE(serial.disconnectionCount(), quint64(1));
    QVERIFY(journal.isEmpty());
    QVERIFY(pollTimer(serial)->isActive());

    // The rest of an operation goes nowhere, without boxes of its own.
    const int heard = kit.requests().size();
    controller.request("H", 3, ReadChipId);
    controller.request("G", 0, ReadNone);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(kit.requests().size(), heard);

    if (!backDuringTheBox) {
        QTest::qWait(listingLagMs + 1200);
        QCOMPARE(connections.count(), 2);
        QVERIFY(kit.plugIn());
    }
    QVERIFY(kit.portName() != firstNode);
    // Greeted as a new connection by the poll, at the new node.
    QTRY_COMPARE_WITH_TIMEOUT(connections.count(), 3, testTimeout(2500));
    QCOMPARE(connections.at(2).at(0).toBool(), true);
    controller.request("H", 3, ReadChipId);
    QCOMPARE(piecesOf(journal), QList<QByteArray> { QByteArray::fromHex("246A00") });
    QCOMPARE(kit.requests().mid(heard), QList<QByteArray> { "H" });
    QCOMPARE(boxes.count(), 1);
}

// Between two polls the platform drops the kit's node and lists it at a new
// one; the port held open is dead, though a kit is listed throughout.
void TestSerialController::kitBackAtANewNodeBetweenPollsIsANewConnection_data()
{
    QTest::addColumn<int>("listingLagMs");
    QTest::newRow("old node delisted at once") << 0;
    QTest::newRow("old node listed 400 ms more") << 400;
}

void TestSerialController::kitBackAtANewNodeBetweenPollsIsANewConnection()
{
    QFETCH(int, listingLagMs);
    SimulatedKit kit;
    kit.setListingLag(listingLagMs);
    SerialController serial;
    QSignalSpy connections(&serial, &SerialController::sigDeviceConnected);
    serial.startTimer();
    QTRY_COMPARE_WITH_TIMEOUT(connections.count(), 1, testTimeout(2000));
    const QString firstNode = kit.portName();

    kit.unplug();
    QVERIFY(kit.plugIn());
    QVERIFY(kit.portName() != firstNode);
    QTRY_COMPARE_WITH_TIMEOUT(connections.count(), 3, testTimeout(1500 + listingLagMs));
    QCOMPARE(connections.at(1).at(0).toBool(), false);
    QCOMPARE(connections.at(2).at(0).toBool(), true);
    QCOMPARE(serial.disconnectionCount(), quint64(1));
    QTest::qWait(1200);
    QCOMPARE(connections.count(), 3);

    QList<Piece> journal;
    RecordingController controller("c", &serial, &journal);
    ModalBoxCloser boxes;
    controller.request("=", 3, ReadFirmwareId);
    QCOMPARE(piecesOf(journal), QList<QByteArray> { "2.3" });
    QCOMPARE(boxes.count(), 0);
}

// The window judges an operation by this count, so it must match the
// announcements one for one on both paths that make them, and be up to date
// for their receivers.
void TestSerialController::countsEveryAnnouncedDisconnection()
{
    SimulatedKit kit;
    SerialController serial;
    QList<quint64> seenByReceivers;
    connect(&serial, &SerialController::sigDeviceConnected, this, [&](bool connected) {
        if (!connected)
            seenByReceivers.append(serial.disconnectionCount());
    });
    QCOMPARE(serial.disconnectionCount(), quint64(0));
    QVERIFY(serial.isConnected());
    QCOMPARE(serial.disconnectionCount(), quint64(0));

    // The poll's path; further polls without the kit announce nothing.
    kit.unplug();
    QVERIFY(!serial.isConnected());
    QVERIFY(!serial.isConnected());
    QCOMPARE(seenByReceivers, QList<quint64>({ 1 }));

    QVERIFY(kit.plugIn());
    QVERIFY(serial.isConnected());
    QCOMPARE(serial.disconnectionCount(), quint64(1));

    // The failed write's path.
    ModalBoxCloser boxes;
    QList<Piece> journal;
    RecordingController controller("c", &serial, &journal);
    kit.unplug();
    controller.request("=", 3, ReadFirmwareId);
    QCOMPARE(boxes.count(), 1);
    QCOMPARE(seenByReceivers, QList<quint64>({ 1, 2 }));
    QCOMPARE(serial.disconnectionCount(), quint64(2));
}

void TestSerialController::everyControllerGetsEveryPieceInConstructionOrder()
{
    SimulatedKit kit;
    SerialController serial;
    QVERIFY(serial.isConnected());
    QList<Piece> journal;
    RecordingController registers("registers", &serial, &journal);
    RecordingController sensing("sensing", &serial, &journal);
    RecordingController audio("audio", &serial, &journal);
    RecordingController threshold("threshold", &serial, &journal);

    // Sent by the third: it is not the sender that hears first.
    kit.setFirmwareVersion("2.3.1");
    audio.request("=", 3, ReadFirmwareId);

    const QStringList order = { "registers", "sensing", "audio", "threshold" };
    QCOMPARE(journal.size(), 8);
    for (int i = 0; i < journal.size(); ++i) {
        QCOMPARE(journal.at(i).receiver, order.at(i % 4));
        QCOMPARE(journal.at(i).data, QByteArray(i < 4 ? "2.3" : ".1"));
        QCOMPARE(journal.at(i).type, ReadFirmwareId);
    }
}

// Random replies, record sizes and burst lengths: whatever arrives reaches
// the receivers whole and in order, in whole records but for a short last
// piece.
void TestSerialController::anyReplyIsDeliveredWhole()
{
    SimulatedKit kit;
    SerialController serial;
    QVERIFY(serial.isConnected());
    QList<Piece> journal;
    RecordingController controller("c", &serial, &journal);
    QRandomGenerator random(5520);
    for (int round = 0; round < 12; ++round) {
        QByteArray reply(random.bounded(0, 60), '\0');
        for (char &byte : reply)
            byte = char(random.bounded(256));
        const int recordSize = random.bounded(1, 14);
        kit.setReplyOverride('8', reply);
        kit.setReplyBursts(random.bounded(0, 8), 20);
        journal.clear();
        controller.request("8", recordSize, ReadAudioSettings);

        QByteArray all;
        for (const Piece &piece : qAsConst(journal)) {
            QVERIFY(!piece.data.isEmpty());
            QCOMPARE(piece.data.size(), qMin(recordSize, reply.size() - all.size()));
            QCOMPARE(piece.count, recordSize);
            all += piece.data;
        }
        QCOMPARE(all.toHex(), reply.toHex());
    }
}

// A receiver may reach the poll step itself (a box's event loop, a check of
// the connection); when that drops the port, the exchange must stop reading.
void TestSerialController::receiverThatDropsThePortEndsTheExchange()
{
    SimulatedKit kit;
    kit.setFirmwareVersion("2.3.1");
    SerialController serial;
    QVERIFY(serial.isConnected());
    QSignalSpy connections(&serial, &SerialController::sigDeviceConnected);
    QList<Piece> journal;
    RecordingController controller("c", &serial, &journal);
    connect(&serial, &SerialController::sigDataRead, this, [&](QByteArray, int, ReadType) {
        if (kit.isPluggedIn()) {
            kit.unplug();
            serial.isConnected();
        }
    });
    controller.request("=", 3, ReadFirmwareId);
    QCOMPARE(piecesOf(journal), QList<QByteArray> { "2.3" });
    QCOMPARE(connections.count(), 1);
    QVERIFY(pollTimer(serial)->isActive());
}

HPD_TEST_MAIN(TestSerialController)
#include "tst_serialcontroller.moc"
