/*
 * Talks to a simulated kit through an ordinary QSerialPort and checks that it behaves like a
 * device on the line: it cuts the byte stream into requests, answers from its own state, and
 * delays, distorts or withholds replies when told to. A test sets up the kit, opens its port with
 * openKitPort, sends with exchange or plain writes, and then looks at the reply, the request log
 * or the kit's state. A finished write does not mean the kit has handled the bytes, so tests that
 * read its state or log after plain writes first wait in waitForRequests. The plugging tests
 * follow the kit through availableSerialPorts, whose list the simulated ports replace while a kit
 * exists.
 */
#include "link/serialportlister.h"
#include "link/valuecodec.h"
#include "support/simulatedkit.h"
#include "support/testmain.h"
#include "support/testtimeout.h"

#include <QElapsedTimer>
#include <QSerialPort>

#include <memory>

// Declaring the element type is enough for Qt to accept QList<Field> as a column type; the macro
// has to stand at global scope, ahead of the first use.
Q_DECLARE_METATYPE(Field)

namespace {

struct Arrival {
    QByteArray bytes;
    // Counted from just before the write, so the time the request takes to go out is included.
    qint64 atMs;
};

// Opens the kit's port the way the program does, 9600 8N1.
std::unique_ptr<QSerialPort> openKitPort(const SimulatedKit &kit)
{
    auto port = std::make_unique<QSerialPort>();
    port->setPortName(kit.portName());
    port->setBaudRate(QSerialPort::Baud9600);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // QVERIFY returns without a value and so cannot be used in this function; a failed open is
    // passed on as null, and callers check the pointer before using it.
    if (!port->open(QIODevice::ReadWrite))
        return nullptr;
    return port;
}

// Writes a request and collects what comes back until the line has been
// quiet for quietMs, noting when each read arrived after the write.
QList<Arrival> exchange(QSerialPort &port, const QByteArray &request, int quietMs = 150)
{
    QList<Arrival> arrivals;
    QElapsedTimer clock;
    clock.start();
    port.write(request);
    // An empty list therefore means either that the request did not go out or that nothing came
    // back.
    if (!port.waitForBytesWritten(500))
        return arrivals;
    // The timeout starts afresh for each read, so quietMs limits the gap before a chunk and not
    // the length of the whole reply. A call also costs at least that much silence at its end.
    while (port.waitForReadyRead(quietMs))
        arrivals.append({ port.readAll(), clock.elapsed() });
    return arrivals;
}

QByteArray joined(const QList<Arrival> &arrivals)
{
    QByteArray all;
    for (const Arrival &arrival : arrivals)
        all += arrival.bytes;
    return all;
}

} // namespace

class TestSimulatedKit : public QObject
{
    Q_OBJECT

private slots:
    void splitsRequestsByCommandLength_data();
    void splitsRequestsByCommandLength();
    void answersFromItsState_data();
    void answersFromItsState();
    void registerReplyCarriesChannelAddressAndWord();
    void joinsFieldsFirstMostSignificant_data();
    void joinsFieldsFirstMostSignificant();
    void commandsChangeStateAndSavesStoreIt();
    void faultsShapeTheReply();
    void pacingTakesTheLineTime();
    void unplugFailsTheNextWriteAndPlugInListsANewPort_data();
    void unplugFailsTheNextWriteAndPlugInListsANewPort();
    void unplugsItselfAfterTheArmedRequest();
    void strayBytesWaitUnasked();
    void listsKitsInPlugOrderWithForeignPorts();
};

void TestSimulatedKit::splitsRequestsByCommandLength_data()
{
    QTest::addColumn<bool>("byteByByte");
    QTest::newRow("one write") << false;
    QTest::newRow("byte by byte") << true;
}

void TestSimulatedKit::splitsRequestsByCommandLength()
{
    QFETCH(bool, byteByByte);
    SimulatedKit kit;
    // Replies play no part in this test; a silent kit still logs what it receives.
    kit.setSilent(true);
    auto port = openKitPort(kit);
    QVERIFY(port);

    // Every command, with argument bytes that are themselves command
    // characters, so a wrong length shows up as a misaligned split.
    const QList<QByteArray> commands = { QByteArray("00\x24\x6A", 4),
                                         "11",
                                         "21501",
                                         "31",
                                         "4",
                                         "5",
                                         "6103A4",
                                         "7",
                                         "8",
                                         "<",
                                         "=",
                                         ">",
                                         "A",
                                         "B",
                                         "C01",
                                         "D1",
                                         "F",
                                         "G",
                                         "H" };
    // Joined without separators, the stream begins 00$j1121501, and just the length that goes with
    // each command character tells where the next request starts: four bytes, then two, then five.
    QByteArray stream;
    for (const QByteArray &command : commands)
        stream += command;
    if (byteByByte) {
        for (char byte : qAsConst(stream)) {
            port->write(&byte, 1);
            QVERIFY(port->waitForBytesWritten(500));
            // The pause lets the kit see the bytes in separate reads, so that a request has to be
            // put together across several of them.
            QTest::qWait(2);
        }
    } else {
        port->write(stream);
        QVERIFY(port->waitForBytesWritten(500));
    }
    QVERIFY(kit.waitForRequests(commands.size()));
    QCOMPARE(kit.requests(), commands);

    // A byte that starts no command stands alone and does not throw the
    // split out of step.
    kit.clearRequests();
    port->write("zH");
    QVERIFY(port->waitForBytesWritten(500));
    QVERIFY(kit.waitForRequests(2));
    const auto log = kit.requestLog();
    QCOMPARE(log.at(0).bytes, QByteArray("z"));
    QVERIFY(!log.at(0).recognised);
    QCOMPARE(log.at(1).bytes, QByteArray("H"));
    QVERIFY(log.at(1).recognised);
}

void TestSimulatedKit::answersFromItsState_data()
{
    QTest::addColumn<QByteArray>("request");
    // For "5" and "8" this holds sample records that the test compares at their own positions; for
    // the other requests it is the complete reply.
    QTest::addColumn<QByteArray>("reply");

    QTest::newRow("firmware") << QByteArray("=") << QByteArray("2.3");
    // The id's two bytes, high byte first, are followed by a zero byte that fills the reply to
    // three.
    QTest::newRow("chip identity") << QByteArray("H") << QByteArray::fromHex("246A00");
    // The explicit length keeps the trailing zero, at which a plain C string would end.
    QTest::newRow("force, padded") << QByteArray("B") << QByteArray("12\0", 3);
    QByteArray sensing;
    // A record is a channel byte, an ASCII key and a word with its high byte first: 00 30 004B is
    // channel A, key '0', and 75 hundredths.
    sensing += QByteArray::fromHex("0030004B"); // low_amp_multiplicator 0.75
    sensing += QByteArray::fromHex("00350123"); // high_sens_press_thresh, set below
    QTest::newRow("sensing, first records") << QByteArray("5") << sensing;
    QTest::newRow("audio, first record")
        << QByteArray("8") << QByteArray("ch0sw0type0") + QByteArray::fromHex("FC18");
    QTest::newRow("no reply to a write") << QByteArray("G") << QByteArray();
}

void TestSimulatedKit::answersFromItsState()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, reply);
    SimulatedKit kit;
    kit.setMeasuredForce(12);
    kit.setSensingWord(0, '5', 0x0123);
    kit.setAudioWord(0, 0, 0, -1000);
    auto port = openKitPort(kit);
    QVERIFY(port);

    const QByteArray got = joined(exchange(*port, request));
    if (request == "5") {
        // Two channels of 19 records, four bytes each, make 152 bytes.
        QCOMPARE(got.size(), 2 * 19 * 4);
        QCOMPARE(got.left(4).toHex(), reply.left(4).toHex());
        // The record for '5' is the sixth in the reply, at offset 20, but the second in the
        // expected bytes, at offset 4.
        QCOMPARE(got.mid(5 * 4, 4).toHex(), reply.mid(4, 4).toHex());
        // Channel B's records follow channel A's.
        QCOMPARE(int(got.at(19 * 4)), 1);
    } else if (request == "8") {
        // Two channels, two switches and four types give 16 records; each is 11 characters of name
        // and a two-byte word, 208 bytes together.
        QCOMPARE(got.size(), 16 * 13);
        QCOMPARE(got.left(13), reply);
        QCOMPARE(got.right(13).left(11), QByteArray("ch1sw1type3"));
    } else {
        QCOMPARE(got.toHex(), reply.toHex());
    }
}

void TestSimulatedKit::registerReplyCarriesChannelAddressAndWord()
{
    SimulatedKit kit;
    const QList<Register> map
        = { Register(2, "DEADTIME", true, false,
                     { Field { "DHS", 120, 8, 0, 255, "" }, Field { "DLS", 0, 4, 0, 15, "" } }),
            Register(5, "CONFIG", true, false,
                     { Field { "BC", 21, 5, 0, 31, "" }, Field { "LOCK", 0, 1, 0, 1, "" },
                       Field { "RST", 1, 1, 0, 1, "" }, Field { "OE", 1, 1, 0, 1, "" },
                       Field { "DS", 1, 1, 0, 1, "" }, Field { "PLAY", 4, 3, 0, 7, "" } }) };
    kit.seedRegisters(map);
    // Seeding filled both channels alike, which is why channel 1 also answers with 2780. This call
    // replaces the word of one register in one channel.
    kit.setRegisterWord(1, 5, 0x123);
    auto port = openKitPort(kit);
    QVERIFY(port);

    const QByteArray got = joined(exchange(*port, "4"));
    // A record is a channel byte and a 16-bit word with the address in its top four bits. The
    // fields of CONFIG are 10101, 0, 1, 1, 1 and 100, which join to 1010 1011 1100, or 0xABC; with
    // address 5 in front the record reads 00 5A BC.
    QCOMPARE(got.toHex(),
             QByteArray("002780"
                        "005abc"
                        "012780"
                        "015123"));
}

void TestSimulatedKit::joinsFieldsFirstMostSignificant_data()
{
    // A field is given as name, value, length in bits, minimum, maximum and description. Both
    // limits are 0 in these rows, so a join that clamped to them would fail.
    QTest::addColumn<QList<Field>>("fields");
    QTest::addColumn<int>("word");
    QTest::newRow("one field fills the word")
        << QList<Field> { Field { "A", 0xABC, 12, 0, 0, "" } } << 0xABC;
    QTest::newRow("first field on top")
        << QList<Field> { Field { "H", 0xF, 4, 0, 0, "" }, Field { "L", 0x01, 8, 0, 0, "" } }
        << 0xF01;
    // 0x1F is cut to its low four bits, 0xF. Left uncut it would spill above bit 11, where a
    // register record carries the address.
    QTest::newRow("value wider than its field")
        << QList<Field> { Field { "H", 0x1F, 4, 0, 0, "" }, Field { "L", 0, 8, 0, 0, "" } }
        << 0xF00;
    QTest::newRow("short fields leave the low bits clear")
        << QList<Field> { Field { "H", 1, 1, 0, 0, "" } } << 0x800;
    // H takes eight of the twelve bits. X needs eight and finds four, so it is left out whole;
    // filling the rest with part of it would give 0xFFF.
    QTest::newRow("fields past twelve bits are dropped")
        << QList<Field> { Field { "H", 0xFF, 8, 0, 0, "" }, Field { "X", 0xFF, 8, 0, 0, "" } }
        << 0xFF0;
}

void TestSimulatedKit::joinsFieldsFirstMostSignificant()
{
    QFETCH(QList<Field>, fields);
    QFETCH(int, word);
    QCOMPARE(int(SimulatedKit::joinFields(Register(0, "R", true, false, fields))), word);
}

void TestSimulatedKit::commandsChangeStateAndSavesStoreIt()
{
    SimulatedKit kit;
    auto port = openKitPort(kit);
    QVERIFY(port);

    // In the first request '0' is the command, '1' the channel, and 0xA123 holds address 10 above
    // the word 0x123. In the fifth, '6' is followed by channel 1, switch 1, type 3 and 0x04E2,
    // which is 1250.
    const QList<QByteArray> before = { QByteArray("01\xA1\x23", 4),
                                       "11", // register, save B
                                       QByteArray("20>\xFC\x18", 5),
                                       "30", // sensing A, save A
                                       QByteArray("6113\x04\xE2", 6),
                                       "7", // audio, save
                                       ">",
                                       "F",
                                       "D1",
                                       "C11",
                                       "A" };
    for (const QByteArray &request : before)
        port->write(request);
    QVERIFY(port->waitForBytesWritten(500));
    QVERIFY(kit.waitForRequests(before.size()));

    QCOMPARE(int(kit.registerWord(1, 10)), 0x123);
    QCOMPARE(int(kit.savedRegisters(1).value(10)), 0x123);
    // The request "11" saved channel B alone, so nothing is stored for channel A; the sensing save
    // "30" is the mirror case.
    QVERIFY(kit.savedRegisters(0).isEmpty());
    QCOMPARE(bytesToFloat(uint16ToBytes(kit.sensingWord(0, '>'))), -10.0f);
    QCOMPARE(int(kit.savedSensing(0).value('>')), 0xFC18);
    QVERIFY(kit.savedSensing(1).isEmpty());
    QCOMPARE(int(kit.audioWord(1, 1, 3)), 1250);
    QCOMPARE(int(kit.savedAudio().value("ch1sw1type3")), 1250);
    // The flags follow from the last five requests: > powers down, F turns the outputs off, D1
    // enables sensing, C11 starts oscillator B and A starts a measurement.
    SimulatedKit::Switches switches = kit.switches();
    QVERIFY(!switches.powered);
    QVERIFY(!switches.outputEnabled);
    QVERIFY(switches.sensingEnabled);
    QVERIFY(!switches.oscillator[0]);
    QVERIFY(switches.oscillator[1]);
    QCOMPARE(switches.measurementsStarted, 1);

    // A later change is live but not saved.
    port->write(QByteArray("01\xA4\x56", 4));
    // Four requests in one write: <, G, D0 and C10. With the register write before them they make
    // the five added to the count, as the log still holds the earlier ones.
    port->write("<GD0C10");
    QVERIFY(port->waitForBytesWritten(500));
    QVERIFY(kit.waitForRequests(before.size() + 5));
    QCOMPARE(int(kit.registerWord(1, 10)), 0x456);
    QCOMPARE(int(kit.savedRegisters(1).value(10)), 0x123);
    switches = kit.switches();
    QVERIFY(switches.powered);
    QVERIFY(switches.outputEnabled);
    QVERIFY(!switches.sensingEnabled);
    QVERIFY(!switches.oscillator[1]);
}

void TestSimulatedKit::faultsShapeTheReply()
{
    SimulatedKit kit;
    kit.setFirmwareVersion("2.3.1");
    auto port = openKitPort(kit);
    QVERIFY(port);

    kit.setSilent(true);
    QVERIFY(exchange(*port, "=").isEmpty());
    kit.setSilent(false);

    // Five bytes in bursts of two arrive as 2, 2 and 1. The gap check allows 10 ms less than the
    // 50 ms set, for jitter in the reads.
    kit.setReplyBursts(2, 50);
    QList<Arrival> arrivals = exchange(*port, "=");
    QCOMPARE(joined(arrivals), QByteArray("2.3.1"));
    QCOMPARE(arrivals.size(), 3);
    QVERIFY2(arrivals.at(1).atMs - arrivals.at(0).atMs >= 40,
             qPrintable(QString::number(arrivals.at(1).atMs - arrivals.at(0).atMs)));
    // A fault stays in force until it is taken back, so it is cleared before the next one is
    // tried.
    kit.setReplyBursts(0, 0);

    // Bursts of any sizes: 1, 3 and the last byte.
    kit.setReplyPauses({ { 0, 60 }, { 1, 40 }, { 4, 40 }, { 9, 40 } });
    arrivals = exchange(*port, "=");
    QCOMPARE(joined(arrivals), QByteArray("2.3.1"));
    QCOMPARE(arrivals.size(), 3);
    QCOMPARE(arrivals.at(0).bytes, QByteArray("2"));
    QCOMPARE(arrivals.at(1).bytes, QByteArray(".3."));
    // The pause set at offset 0 must not hold up the first byte, and the one at offset 9, past the
    // end of this reply, must not add a burst.
    QVERIFY2(arrivals.at(0).atMs < 30, qPrintable(QString::number(arrivals.at(0).atMs)));
    QVERIFY2(arrivals.at(2).atMs - arrivals.at(1).atMs >= 30,
             qPrintable(QString::number(arrivals.at(2).atMs - arrivals.at(1).atMs)));
    kit.setReplyPauses({});

    // The delay has to stay below the 150 ms exchange waits by default, or the reply would be
    // taken for silence.
    kit.setFirstByteDelay(80);
    arrivals = exchange(*port, "=");
    QCOMPARE(arrivals.size(), 1);
    QVERIFY(arrivals.at(0).atMs >= 75);
    kit.setFirstByteDelay(0);

    kit.setReplyLengthDelta(-2);
    QCOMPARE(joined(exchange(*port, "=")), QByteArray("2.3"));
    kit.setReplyLengthDelta(1);
    QCOMPARE(joined(exchange(*port, "=")), QByteArray("2.3.1\xEE"));
    kit.setReplyLengthDelta(0);

    kit.setReplyOverride('H', QByteArray::fromHex("ABCD"));
    QCOMPARE(joined(exchange(*port, "H")).toHex(), QByteArray("abcd"));
    kit.clearReplyOverrides();
    kit.setChipId(0x2466);
    QCOMPARE(joined(exchange(*port, "H")).toHex(), QByteArray("246600"));
}

void TestSimulatedKit::pacingTakesTheLineTime()
{
    SimulatedKit kit;
    auto port = openKitPort(kit);
    QVERIFY(port);
    kit.setLinePacing(true);
    // 208 bytes at ten bits each is about 217 ms at 9600 baud.
    const QList<Arrival> arrivals = exchange(*port, "8");
    QCOMPARE(joined(arrivals).size(), 16 * 13);
    QVERIFY2(arrivals.last().atMs >= 200, qPrintable(QString::number(arrivals.last().atMs)));
    // More than one arrival shows that the bytes are spread over the line time and not held back
    // and handed over together at the end.
    QVERIFY(arrivals.size() > 1);
}

void TestSimulatedKit::unplugFailsTheNextWriteAndPlugInListsANewPort_data()
{
    QTest::addColumn<int>("listingLagMs");
    QTest::newRow("delisted at once") << 0;
    QTest::newRow("listed 300 ms on") << 300;
}

void TestSimulatedKit::unplugFailsTheNextWriteAndPlugInListsANewPort()
{
    QFETCH(int, listingLagMs);
    SimulatedKit kit;
    kit.setListingLag(listingLagMs);
    auto port = openKitPort(kit);
    QVERIFY(port);
    const QString first = kit.portName();
    QCOMPARE(availableSerialPorts().size(), 1);
    QCOMPARE(availableSerialPorts().at(0).portName, first);

    QElapsedTimer sinceUnplug;
    kit.unplug();
    sinceUnplug.start();
    QVERIFY(!kit.isPluggedIn());
    if (listingLagMs == 0) {
        QVERIFY(availableSerialPorts().isEmpty());
    } else if (sinceUnplug.elapsed() < listingLagMs - 50) {
        // Looked at only while more than 50 ms of the lag are left, so that on a slow machine the
        // entry does not expire between the clock reading and the listing.
        QCOMPARE(availableSerialPorts().size(), 1);
        QCOMPARE(availableSerialPorts().at(0).portName, first);
    }
    // Dead, listed or not.
    port->write("=");
    QVERIFY(!port->waitForBytesWritten(500));
    // Closing the dead port gives up its node, so the new name checked below cannot be explained
    // by the old node still being held open.
    port.reset();

    // Back with the old node free again, and still listed with a lag: the
    // new node is another one, listed last.
    QVERIFY(kit.plugIn());
    QVERIFY(kit.isPluggedIn());
    QVERIFY(kit.portName() != first);
    QCOMPARE(availableSerialPorts().last().portName, kit.portName());
    // Until the lag is over the dead entry may be listed beside the new one; the check after this
    // makes sure it did not leave early.
    QTRY_COMPARE_WITH_TIMEOUT(availableSerialPorts().size(), 1, testTimeout(1000));
    QVERIFY(sinceUnplug.elapsed() >= listingLagMs);
    QCOMPARE(availableSerialPorts().at(0).portName, kit.portName());
    port = openKitPort(kit);
    QVERIFY(port);
    QCOMPARE(joined(exchange(*port, "=")), QByteArray("2.3"));
}

void TestSimulatedKit::unplugsItselfAfterTheArmedRequest()
{
    SimulatedKit kit;
    auto port = openKitPort(kit);
    QVERIFY(port);
    kit.setUnplugAfterRequests(2);

    QCOMPARE(joined(exchange(*port, "=")), QByteArray("2.3"));
    QVERIFY(kit.isPluggedIn());
    // The armed request still takes effect, but its reply never comes.
    QVERIFY(joined(exchange(*port, "H")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!kit.isPluggedIn(), testTimeout(2000));
    QVERIFY(availableSerialPorts().isEmpty());
    port->write("=");
    QVERIFY(!port->waitForBytesWritten(500));
    // The log outlives the unplugging, and the third write did not reach it.
    QCOMPARE(kit.requests(), QList<QByteArray>({ "=", "H" }));

    // A new plug-in is not armed again.
    port.reset();
    QVERIFY(kit.plugIn());
    port = openKitPort(kit);
    QVERIFY(port);
    QCOMPARE(joined(exchange(*port, "=")), QByteArray("2.3"));
    // This second request reaches the count that unplugged the kit before, so a count still armed
    // would show here.
    QCOMPARE(joined(exchange(*port, "=")), QByteArray("2.3"));
    QVERIFY(kit.isPluggedIn());
}

void TestSimulatedKit::strayBytesWaitUnasked()
{
    SimulatedKit kit;
    auto port = openKitPort(kit);
    QVERIFY(port);
    QVERIFY(kit.sendStrayBytes("\x01\x02\x03"));
    QTRY_COMPARE_WITH_TIMEOUT(port->bytesAvailable(), qint64(3), testTimeout(1000));
    QCOMPARE(port->readAll(), QByteArray("\x01\x02\x03"));
    QVERIFY(kit.requests().isEmpty());
}

void TestSimulatedKit::listsKitsInPlugOrderWithForeignPorts()
{
    const QString platformMarker = QStringLiteral("/dev/hpd-foreign");
    {
        // Both kits end with this block, which the checks after it depend on.
        SimulatedKit first;
        SimulatedKit second;
        second.setUsbIdentity(0x04B4, 0x0001);
        SerialPortEntry foreign;
        foreign.portName = platformMarker;
        SimulatedKit::addForeignPort(foreign);

        QList<SerialPortEntry> ports = availableSerialPorts();
        QCOMPARE(ports.size(), 3);
        QCOMPARE(ports.at(0).portName, first.portName());
        QCOMPARE(int(ports.at(0).productIdentifier), 0x033A);
        QCOMPARE(ports.at(1).portName, second.portName());
        QCOMPARE(int(ports.at(1).productIdentifier), 0x0001);
        QCOMPARE(ports.at(2).portName, platformMarker);
        QVERIFY(!ports.at(2).hasIdentifiers);

        // Plugging in again puts a kit at the end of the list.
        first.unplug();
        first.plugIn();
        ports = availableSerialPorts();
        // The kit now comes last, behind the foreign port as well.
        QCOMPARE(ports.last().portName, first.portName());
    }
    // With the last kit gone the platform's list is back.
    for (const SerialPortEntry &entry : availableSerialPorts())
        QVERIFY(entry.portName != platformMarker && !entry.portName.startsWith("/dev/pts/"));
    QVERIFY(SimulatedKit::listedPorts().isEmpty());
}

HPD_TEST_MAIN(TestSimulatedKit)
#include "tst_simulatedkit.moc"
