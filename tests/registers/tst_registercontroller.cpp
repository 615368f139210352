/*
 * Checks the register controller without a device: which requests its operations emit, how replies
 * are unpacked into the registers, and how the registers are seeded from, repaired in and written
 * back to QSettings. Fixture empties the settings, builds a serial controller with a register
 * controller on it and records what sigSendData carries; replies are fed in by calling Dispatch
 * directly. The registers are reached through channelRegisters, which lives outside the controller
 * and is filled when one is built, so settings have to be written first and the controller built
 * after them. The tests share one settings file, and those that do without Fixture clear it
 * themselves.
 */
#include "link/serialcontroller.h"
#include "registers/definitions.h"
#include "registers/register.h"
#include "registers/registercontroller.h"
#include "support/testmain.h"

#include <QFile>
#include <QSettings>
#include <QSignalSpy>

#include <memory>

namespace {

// The arguments of one sigSendData emission. count is how many bytes of data make up the request,
// and data itself may be longer.
struct Request {
    QByteArray data;
    int count = 0;
    int readCount = 0;
    ReadType type = ReadNone;
};

// Lets a table row name the controller method to call; what the row's numbers mean depends on the
// operation.
enum class Operation {
    SendRegister,
    SaveToEeprom,
    ReadRegisters,
    PowerDown,
    PowerUp,
    SdoOscillator,
    SetOutput,
};

// A serial controller with no kit behind it and a register controller on it,
// built the way the main window builds them.
struct Fixture {
    // An invalid chipId leaves the key out of the file, which is a case of its own: the controller
    // then has to choose a register map without it. Clearing first removes what an earlier test
    // stored, since an existing channels array would be used in place of the defaults.
    explicit Fixture(const QVariant &chipId = QVariant())
    {
        QSettings settings;
        settings.clear();
        if (chipId.isValid())
            settings.setValue(QStringLiteral("chipid"), chipId);
        settings.sync();
        build();
    }
    void build()
    {
        // The register controller was given the old serial controller's pointer, so it has to go
        // before that object is replaced.
        controller.reset();
        serial.reset(new SerialController());
        controller.reset(new RegisterController(serial.get()));
        // The register controller is also the context object, so the connection ends with it and a
        // rebuild does not record requests twice. The lambda keeps the address of this Fixture,
        // which therefore must stay where it is. The request list is not cleared by a rebuild.
        QObject::connect(controller.get(), &SerialDispatcher::sigSendData, controller.get(),
                         [this](QByteArray data, int count, int readCount, ReadType type) {
                             // Recorded before onRequest runs, so a handler that feeds in replies
                             // already finds its request in the list.
                             requests.append({ data, count, readCount, type });
                             if (onRequest)
                                 onRequest(data);
                         });
    }
    // Members are destroyed in reverse order of declaration. With serial declared first, the
    // register controller that points to it is gone before it.
    std::unique_ptr<SerialController> serial;
    std::unique_ptr<RegisterController> controller;
    QList<Request> requests;
    std::function<void(const QByteArray &)> onRequest;
};

QList<int> values(const Register *reg)
{
    QList<int> result;
    for (const Field &field : reg->fields)
        result.append(field.value);
    return result;
}

// Every field value of both channels, register by register.
QList<QList<int>> snapshot()
{
    // Channel A's registers come first and channel B's after them; dispatchRegister computes
    // positions from this order.
    QList<QList<int>> all;
    for (const RegisterList *list : channelRegisters) {
        for (const Register *reg : *list)
            all.append(values(reg));
    }
    return all;
}

void setAllToMax()
{
    // Gives the registers a known starting point that is not their default, so that a record
    // clearing bits leaves a visible change and a register that was not addressed can be
    // recognised by its maxima.
    for (RegisterList *list : channelRegisters) {
        for (Register *reg : *list) {
            for (Field &field : reg->fields)
                field.value = field.max;
        }
    }
}

} // namespace

// The macro makes the type usable as a table column and has to stand at global scope, ahead of the
// addColumn calls that use it.
Q_DECLARE_METATYPE(Operation)
Q_DECLARE_METATYPE(ReadType)

class TestRegisterController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commands_data();
    void commands();
    void requestSizesAreFixed_data();
    void requestSizesAreFixed();
    void dispatchRegister_data();
    void dispatchRegister();
    void identityReplies_data();
    void identityReplies();
    void seeding_data();
    void seeding();
    void existingArrayIsNeverReseeded();
    void sizeOneArrayLeavesChannelBEmpty();
    void updateSettingsKeepsFlags();
    void readRegistersStoresBeforeRewriting();
    void oddLengthsFromFile();
    void damagedFieldRecords_data();
    void damagedFieldRecords();
};

void TestRegisterController::initTestCase()
{
    // QtTest runs this slot before the others. A QSettings built without arguments finds its file
    // through these names and the default format, so they have to be set before the first Fixture
    // exists.
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
}

void TestRegisterController::commands_data()
{
    QTest::addColumn<Operation>("operation");
    // For SendRegister a, b and c are channel, address and value; for SdoOscillator a is the
    // channel and b starts or stops it; for SetOutput a alone is the switch. Operations without
    // arguments ignore them.
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("c");
    QTest::addColumn<QList<QByteArray>>("bytes");
    QTest::addColumn<int>("readCount");
    QTest::addColumn<ReadType>("type");
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    // The command '0' and the channel digit '0' are followed by the address in the top four bits
    // and the value in the low twelve: 2 and 0x46A give 24 6A.
    QTest::newRow("write A DEADTIME") << Operation::SendRegister << 0 << 2 << 0x46A
                                      << QList<QByteArray> { hex("3030246A") } << 0 << ReadNone;
    QTest::newRow("write B 15 all ones") << Operation::SendRegister << 1 << 15 << 0xFFF
                                         << QList<QByteArray> { hex("3031FFFF") } << 0 << ReadNone;
    QTest::newRow("write B 0 zero") << Operation::SendRegister << 1 << 0 << 0
                                    << QList<QByteArray> { hex("30310000") } << 0 << ReadNone;
    // One call makes two requests, one for each channel, and their order is checked too.
    QTest::newRow("save") << Operation::SaveToEeprom << 0 << 0 << 0
                          << QList<QByteArray> { hex("3130"), hex("3131") } << 0 << ReadNone;
    // The reply is read in pieces of three bytes, the size of one register record: a channel byte
    // and a two-byte word.
    QTest::newRow("read") << Operation::ReadRegisters << 0 << 0 << 0
                          << QList<QByteArray> { hex("34") } << 3 << ReadRegister;
    QTest::newRow("power down") << Operation::PowerDown << 0 << 0 << 0
                                << QList<QByteArray> { hex("3E") } << 0 << ReadNone;
    QTest::newRow("power up") << Operation::PowerUp << 0 << 0 << 0
                              << QList<QByteArray> { hex("3C") } << 0 << ReadNone;
    QTest::newRow("oscillator A start") << Operation::SdoOscillator << 0 << 1 << 0
                                        << QList<QByteArray> { hex("433031") } << 0 << ReadNone;
    QTest::newRow("oscillator A stop") << Operation::SdoOscillator << 0 << 0 << 0
                                       << QList<QByteArray> { hex("433030") } << 0 << ReadNone;
    QTest::newRow("oscillator B start") << Operation::SdoOscillator << 1 << 1 << 0
                                        << QList<QByteArray> { hex("433131") } << 0 << ReadNone;
    QTest::newRow("oscillator B stop") << Operation::SdoOscillator << 1 << 0 << 0
                                       << QList<QByteArray> { hex("433130") } << 0 << ReadNone;
    QTest::newRow("outputs off") << Operation::SetOutput << 0 << 0 << 0
                                 << QList<QByteArray> { hex("46") } << 0 << ReadNone;
    QTest::newRow("outputs on") << Operation::SetOutput << 1 << 0 << 0
                                << QList<QByteArray> { hex("47") } << 0 << ReadNone;
}

void TestRegisterController::commands()
{
    QFETCH(Operation, operation);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, c);
    QFETCH(QList<QByteArray>, bytes);
    QFETCH(int, readCount);
    QFETCH(ReadType, type);

    Fixture kit;
    RegisterController &controller = *kit.controller;
    switch (operation) {
    case Operation::SendRegister:
        controller.sendRegister(a, b, c);
        break;
    case Operation::SaveToEeprom:
        controller.saveToEeprom();
        break;
    case Operation::ReadRegisters:
        controller.readRegisters();
        break;
    case Operation::PowerDown:
        controller.powerDown();
        break;
    case Operation::PowerUp:
        controller.powerUp();
        break;
    case Operation::SdoOscillator:
        controller.sdoOscillator(a, b);
        break;
    case Operation::SetOutput:
        controller.setOutput(a != 0);
        break;
    }

    // The number of requests is checked first; the loop then indexes the recorded list by the
    // expected one, and a missing request would put it out of range.
    QCOMPARE(kit.requests.size(), bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        const Request &request = kit.requests.at(i);
        QCOMPARE(request.data.toHex(), bytes.at(i).toHex());
        QCOMPARE(request.count, bytes.at(i).size());
        QCOMPARE(request.readCount, readCount);
        QCOMPARE(request.type, type);
    }
}

void TestRegisterController::requestSizesAreFixed_data()
{
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    QTest::addColumn<int>("count");
    // The controller checks no argument; the kit still gets only the bytes
    // of one request, never a stray one it would take for a command.
    QTest::newRow("write, two-digit channel") << Operation::SendRegister << 12 << 3 << 4;
    QTest::newRow("write, negative channel") << Operation::SendRegister << -1 << 3 << 4;
    QTest::newRow("oscillator, wide channel") << Operation::SdoOscillator << 2 << 1 << 3;
}

void TestRegisterController::requestSizesAreFixed()
{
    QFETCH(Operation, operation);
    QFETCH(int, a);
    QFETCH(int, b);
    QFETCH(int, count);
    Fixture kit;
    if (operation == Operation::SendRegister)
        kit.controller->sendRegister(a, b, 0x123);
    else
        kit.controller->sdoOscillator(a, b);
    QCOMPARE(kit.requests.size(), 1);
    QCOMPARE(kit.requests.at(0).count, count);
    // For these arguments the array holds more bytes than one request. It is count, not the size
    // of the array, that keeps the excess from the kit, so code that sends the data has to go by
    // count.
    QVERIFY(kit.requests.at(0).data.size() > count);
}

void TestRegisterController::dispatchRegister_data()
{
    QTest::addColumn<int>("chipId");
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<ReadType>("type");
    QTest::addColumn<int>("channel"); // -1: nothing may change
    // Looked at only when channel is not -1.
    QTest::addColumn<int>("address");
    QTest::addColumn<QList<int>>("fields");
    const auto hex = [](const char *text) { return QByteArray::fromHex(text); };
    // 01 is channel B and 5ABC holds address 5 with the word 0xABC. Its bits 10101 0 1 1 1 100 are
    // the six field values, the first field on top.
    QTest::newRow("full record, channel B")
        << 67 << hex("015ABC") << ReadRegister << 1 << 5 << QList<int> { 21, 0, 1, 1, 1, 4 };
    // The missing low byte counts as 0, so the word is 0x2F00: address 2 and value 0xF00, whose
    // top seven bits are 120.
    QTest::newRow("two bytes") << 67 << hex("002F") << ReadRegister << 0 << 2
                               << QList<int> { 120, 0 };
    // With no bytes for the word, address and value both read as 0, so a piece cut off after its
    // channel byte clears register 0 of that channel.
    QTest::newRow("one byte: register 0 cleared")
        << 67 << hex("01") << ReadRegister << 1 << 0 << QList<int> { 0 };
    // 00 E0 7F is address 14 with the value 0x07F. Its low seven bits, 1111 and 111, are the 15
    // and the 7; the fourth byte is ignored although it would be a valid channel.
    QTest::newRow("longer piece: first record only")
        << 67 << hex("00E07F01") << ReadRegister << 0 << 14 << QList<int> { 0, 0, 15, 7 };
    QTest::newRow("address 13 on revision C")
        << 67 << hex("00D123") << ReadRegister << 0 << 13 << QList<int> { 0, 0x123 };
    // Revision B has no register at address 13, so the lookup finds nothing and the record has to
    // be dropped without touching another register.
    QTest::newRow("address 13 on revision B")
        << 66 << hex("00D123") << ReadRegister << -1 << 0 << QList<int> {};
    QTest::newRow("channel byte 2")
        << 67 << hex("025ABC") << ReadRegister << -1 << 0 << QList<int> {};
    QTest::newRow("channel byte FF")
        << 67 << hex("FF5ABC") << ReadRegister << -1 << 0 << QList<int> {};
    QTest::newRow("ASCII channel digit")
        << 67 << hex("315ABC") << ReadRegister << -1 << 0 << QList<int> {};
    // An empty piece reads as zeros throughout, which names channel A, address 0 and the value 0.
    QTest::newRow("empty piece: register 0 of A")
        << 67 << QByteArray() << ReadRegister << 0 << 0 << QList<int> { 0 };
    QTest::newRow("someone else's reply")
        << 67 << hex("015ABC") << ReadSensing << -1 << 0 << QList<int> {};
    QTest::newRow("chip identity reply")
        << 67 << hex("015ABC") << ReadChipId << -1 << 0 << QList<int> {};
}

void TestRegisterController::dispatchRegister()
{
    QFETCH(int, chipId);
    QFETCH(QByteArray, piece);
    QFETCH(ReadType, type);
    QFETCH(int, channel);
    QFETCH(int, address);
    QFETCH(QList<int>, fields);

    Fixture kit(chipId);
    // Has to come after the Fixture, whose controller fills the registers, and before the snapshot
    // that serves as the expected result.
    setAllToMax();
    QList<QList<int>> expected = snapshot();
    if (channel >= 0) {
        // The position of the register within snapshot(): channel B starts after channel A's
        // registers, so with 16 of them address 5 of channel B, sixth in its list, is at 16 + 5 =
        // 21.
        const int index = channel * channelRegisters[0]->size()
            + channelRegisters[channel]->indexOf(
                RegisterController::findRegister(channel, address));
        expected[index] = fields;
    }
    QSignalSpy firmware(kit.controller.get(), &RegisterController::sigSetFirmwareId);
    QSignalSpy chip(kit.controller.get(), &RegisterController::sigSetChipId);

    kit.controller->Dispatch(piece, 3, type);

    // Comparing the complete snapshot, and not just the addressed register, catches a record that
    // also changes a neighbour or the other channel.
    QCOMPARE(snapshot(), expected);
    QCOMPARE(firmware.count(), 0);
    // The identity reply is passed on as a signal even though its bytes would also make a valid
    // register record; the type decides, not the content.
    QCOMPARE(chip.count(), type == ReadChipId ? 1 : 0);
    QVERIFY(kit.requests.isEmpty());
}

void TestRegisterController::identityReplies_data()
{
    QTest::addColumn<ReadType>("type");
    QTest::addColumn<QByteArray>("piece");
    // A null string means that no signal may come, while "" is empty but not null and expects a
    // signal with empty text, as in the row where the reply is all zeros.
    QTest::addColumn<QString>("firmware"); // null: no signal
    QTest::addColumn<QByteArray>("chipId");
    QTest::addColumn<QString>("channels");
    QTest::newRow("firmware") << ReadFirmwareId << QByteArray("2.3") << "2.3" << QByteArray()
                              << QString();
    // An octal escape takes three digits, so the literal holds '2', a zero byte and '3'. The text
    // ends at the zero.
    QTest::newRow("firmware cut at zero")
        << ReadFirmwareId << QByteArray("2\0003", 3) << "2" << QByteArray() << QString();
    QTest::newRow("firmware all zero")
        << ReadFirmwareId << QByteArray("\0\0\0", 3) << "" << QByteArray() << QString();
    QTest::newRow("firmware Latin-1")
        << ReadFirmwareId << QByteArray("\xe9") << "\u00e9" << QByteArray() << QString();
    // Unlike the two text replies, the chip id is handed on as raw bytes, and the zero in its
    // middle must not cut it short.
    QTest::newRow("chip id unchanged") << ReadChipId << QByteArray("\x24\x00\x6A", 3) << QString()
                                       << QByteArray("\x24\x00\x6A", 3) << QString();
    QTest::newRow("activated channels")
        << ReadActivatedChannels << QByteArray("10\0x", 4) << QString() << QByteArray() << "10";
}

void TestRegisterController::identityReplies()
{
    QFETCH(ReadType, type);
    QFETCH(QByteArray, piece);
    QFETCH(QString, firmware);
    QFETCH(QByteArray, chipId);
    QFETCH(QString, channels);

    Fixture kit;
    const QList<QList<int>> before = snapshot();
    QSignalSpy firmwareSpy(kit.controller.get(), &RegisterController::sigSetFirmwareId);
    QSignalSpy chipSpy(kit.controller.get(), &RegisterController::sigSetChipId);
    QSignalSpy channelSpy(kit.controller.get(), &RegisterController::sigActivatedChannels);

    kit.controller->Dispatch(piece, 3, type);

    QCOMPARE(firmwareSpy.count(), firmware.isNull() ? 0 : 1);
    if (!firmware.isNull())
        QCOMPARE(firmwareSpy.at(0).at(0).toString(), firmware);
    QCOMPARE(chipSpy.count(), chipId.isNull() ? 0 : 1);
    if (!chipId.isNull())
        QCOMPARE(chipSpy.at(0).at(0).toByteArray().toHex(), chipId.toHex());
    QCOMPARE(channelSpy.count(), channels.isNull() ? 0 : 1);
    if (!channels.isNull())
        QCOMPARE(channelSpy.at(0).at(0).toString(), channels);
    QCOMPARE(snapshot(), before);
}

void TestRegisterController::seeding_data()
{
    QTest::addColumn<QVariant>("chipId");
    QTest::addColumn<int>("registers");
    // Without a chip id the register map of revision C is used, with its 16 registers; revision B
    // has 15.
    QTest::newRow("absent") << QVariant() << 16;
    QTest::newRow("66") << QVariant(66) << 15;
    QTest::newRow("67") << QVariant(67) << 16;
    // What the key reads as once the file has been parsed from disk.
    QTest::newRow("66 as text") << QVariant(QStringLiteral("66")) << 15;
    QTest::newRow("67 as text") << QVariant(QStringLiteral("67")) << 16;
    // The character 'B' has the code 66, so it selects revision B just as the number does.
    QTest::newRow("B as a character") << QVariant(QChar('B')) << 15;
    // A string is read as a number, and "B" is none, so this falls back to revision C.
    QTest::newRow("B as a word") << QVariant(QStringLiteral("B")) << 16;
    // 322 differs from 66 in its low sixteen bits; keeping just eight of them would wrongly select
    // revision B.
    QTest::newRow("66 + 256") << QVariant(66 + 256) << 16;
    // A character keeps 16 bits of a number; so does the window's chip check.
    QTest::newRow("66 + 65536") << QVariant(66 + 65536) << 15;
    QTest::newRow("66 + 65536 as text") << QVariant(QStringLiteral("65602")) << 15;
    // -65470 in two's complement has 66 in its low sixteen bits, so the negative number selects
    // revision B as well.
    QTest::newRow("66 - 65536") << QVariant(66 - 65536) << 15;
}

void TestRegisterController::seeding()
{
    QFETCH(QVariant, chipId);
    QFETCH(int, registers);
    Fixture kit(chipId);
    const QList<Register> &map = registers == 15 ? REGISTER_MAP_REV_B : REGISTER_MAP_REV_C;

    // QSettings objects on the same file within one process see each other's changes at once, so
    // what the controller seeded can be read here without a sync.
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("channels/size")).toInt(), 2);
    for (int channel = 0; channel < 2; ++channel) {
        // Array entries are numbered from 1 in the keys, while setArrayIndex and the lists count
        // from 0: channel 0 is channels/1.
        const QString prefix = QStringLiteral("channels/%1/registers/").arg(channel + 1);
        QCOMPARE(settings.value(prefix + QStringLiteral("size")).toInt(), registers);
        const RegisterList &list = *channelRegisters[channel];
        QCOMPARE(list.size(), registers);
        for (int i = 0; i < registers; ++i) {
            const Register &expected = map.at(i);
            const Register *reg = list.at(i);
            QCOMPARE(reg->address, expected.address);
            QCOMPARE(reg->name, expected.name);
            QCOMPARE(reg->editable, expected.editable);
            QCOMPARE(reg->hidden, expected.hidden);
            QCOMPARE(reg->fields.size(), expected.fields.size());
            for (int j = 0; j < expected.fields.size(); ++j) {
                QCOMPARE(reg->fields.at(j).name, expected.fields.at(j).name);
                QCOMPARE(reg->fields.at(j).value, expected.fields.at(j).value);
                QCOMPARE(reg->fields.at(j).length, expected.fields.at(j).length);
                QCOMPARE(reg->fields.at(j).min, expected.fields.at(j).min);
                QCOMPARE(reg->fields.at(j).max, expected.fields.at(j).max);
                QCOMPARE(reg->fields.at(j).description, expected.fields.at(j).description);
            }
        }
    }
}

void TestRegisterController::existingArrayIsNeverReseeded()
{
    Fixture kit(67);
    channelRegisters[1]->at(2)->fields[1].value = 9;
    kit.controller->updateSettings();
    // The chip id now asks for revision B with 15 registers. The stored array of 16 has to win,
    // and so does the edited value 9, since the chip id counts only when there is no array to
    // read.
    QSettings().setValue(QStringLiteral("chipid"), 66);

    kit.build(); // the next pass of the restart loop
    QCOMPARE(channelRegisters[0]->size(), 16);
    QCOMPARE(channelRegisters[1]->size(), 16);
    QCOMPARE(channelRegisters[1]->at(2)->fields.at(1).value, quint16(9));
}

void TestRegisterController::sizeOneArrayLeavesChannelBEmpty()
{
    {
        QSettings settings;
        settings.clear();
        settings.beginWriteArray(QStringLiteral("channels"), 1);
        settings.setArrayIndex(0);
        settings.beginWriteArray(QStringLiteral("registers"), 1);
        settings.setArrayIndex(0);
        // 0x25 & 0xF is 5, the address checked below.
        settings.setValue(QStringLiteral("address"), 0x25); // only the low 4 bits count
        settings.setValue(QStringLiteral("name"), QStringLiteral("ONE"));
        settings.setValue(QStringLiteral("editable"), true);
        settings.beginWriteArray(QStringLiteral("fields"), 1);
        settings.setArrayIndex(0);
        settings.setValue(QStringLiteral("value"), 0x10007); // only the low 16 bits count
        settings.setValue(QStringLiteral("length"), 12);
        settings.endArray();
        settings.endArray();
        settings.endArray();
    }
    // Built by hand, because the constructor of Fixture would clear the array just written. serial
    // is declared first so that it outlives the controller that points to it.
    SerialController serial;
    RegisterController controller(&serial);
    QCOMPARE(channelRegisters[0]->size(), 1);
    QVERIFY(channelRegisters[1]->isEmpty());
    const Register *reg = channelRegisters[0]->at(0);
    QCOMPARE(int(reg->address), 5);
    QVERIFY(reg->editable);
    // The file has no hidden key and no max key; they read as false and 0.
    QVERIFY(!reg->hidden);
    QCOMPARE(reg->fields.at(0).value, quint16(7));
    QCOMPARE(reg->fields.at(0).max, quint16(0));

    // Nothing for channel B: a record for it and a rewrite must cope.
    controller.Dispatch(QByteArray::fromHex("015ABC"), 3, ReadRegister);
    controller.updateSettings();
    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("channels/size")).toInt(), 2);
    // The default of -1 tells a missing key from a stored 0: the rewrite has to state that channel
    // B exists and holds no registers.
    QCOMPARE(settings.value(QStringLiteral("channels/2/registers/size"), -1).toInt(), 0);
}

void TestRegisterController::updateSettingsKeepsFlags()
{
    Fixture kit(67);
    // Addresses 8 and 9 are entries 9 and 10 in the keys below, as entries are numbered from 1.
    Register *dac = RegisterController::findRegister(0, 8);
    Register *rsvd = RegisterController::findRegister(1, 9);
    dac->editable = true; // never written back
    rsvd->hidden = false;
    dac->fields[0].value = 0x3F;
    kit.controller->updateSettings();

    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("channels/size")).toInt(), 2);
    // The flags were changed in memory, yet the file keeps what it was seeded with. They are read
    // from the settings, but updateSettings does not write them.
    QCOMPARE(settings.value(QStringLiteral("channels/1/registers/9/editable")).toBool(), false);
    QCOMPARE(settings.value(QStringLiteral("channels/2/registers/10/hidden")).toBool(), true);
    QCOMPARE(settings.value(QStringLiteral("channels/1/registers/9/fields/1/value")).toInt(), 0x3F);
    // The same register of the other channel keeps its seeded 2, so the edit did not cross over.
    QCOMPARE(settings.value(QStringLiteral("channels/2/registers/9/fields/1/value")).toInt(), 2);
    QCOMPARE(settings.value(QStringLiteral("channels/1/registers/size")).toInt(), 16);

    kit.build();
    QCOMPARE(RegisterController::findRegister(0, 8)->fields.at(0).value, quint16(0x3F));
    QVERIFY(!RegisterController::findRegister(0, 8)->editable);
    QVERIFY(RegisterController::findRegister(1, 9)->hidden);
}

void TestRegisterController::readRegistersStoresBeforeRewriting()
{
    Fixture kit(67);
    // Stands in for the blocking exchange: the reply's records reach
    // Dispatch before the request returns.
    kit.onRequest = [&kit](const QByteArray &request) {
        // Other requests get no reply; without this test a further request from the controller
        // would feed the records in again.
        if (request != "4")
            return;
        kit.controller->Dispatch(QByteArray::fromHex("00E07F"), 3, ReadRegister);
        kit.controller->Dispatch(QByteArray::fromHex("015ABC"), 3, ReadRegister);
        // Nothing may be written while the reply is still coming in.
        QCOMPARE(
            QSettings().value(QStringLiteral("channels/1/registers/15/fields/3/value")).toInt(), 0);
    };
    // The signal runs the handler within this call, so both records are in the registers before
    // the call goes on to write the settings. Writing first would store the values from before the
    // read.
    kit.controller->readRegisters();

    QCOMPARE(kit.requests.size(), 1);
    QSettings settings;
    // 00E07F is address 14, entry 15 in the file, and its third field holds the 15. The handler
    // saw 0 under this key.
    QCOMPARE(settings.value(QStringLiteral("channels/1/registers/15/fields/3/value")).toInt(), 15);
    QCOMPARE(settings.value(QStringLiteral("channels/2/registers/6/fields/1/value")).toInt(), 21);
    QCOMPARE(settings.value(QStringLiteral("channels/2/registers/6/fields/6/value")).toInt(), 4);
}

void TestRegisterController::oddLengthsFromFile()
{
    // A hand-edited file: lengths that do not fill the word stay as they
    // are, and reading a record into them stays within the word; lengths
    // that run past it, a zero length and no fields at all cannot form a
    // word, so those registers come from the default map.
    {
        QSettings settings;
        settings.clear();
        // Without a size argument QSettings counts the entries and endArray writes the size, so
        // the register with no fields gets an empty array.
        settings.beginWriteArray(QStringLiteral("channels"));
        for (int channel = 0; channel < 2; ++channel) {
            settings.setArrayIndex(channel);
            settings.beginWriteArray(QStringLiteral("registers"));
            // Field lengths of the three registers: eight of twelve bits used, then a zero length
            // beside one of 40, then no fields at all.
            const QList<QList<int>> shapes = { { 4, 4 }, { 0, 40, 3 }, {} };
            for (int i = 0; i < shapes.size(); ++i) {
                settings.setArrayIndex(i);
                settings.setValue(QStringLiteral("address"), i);
                settings.beginWriteArray(QStringLiteral("fields"));
                for (int j = 0; j < shapes.at(i).size(); ++j) {
                    settings.setArrayIndex(j);
                    settings.setValue(QStringLiteral("value"), 0xFFFF);
                    settings.setValue(QStringLiteral("length"), shapes.at(i).at(j));
                }
                settings.endArray();
            }
            settings.endArray();
        }
        settings.endArray();
    }
    SerialController serial;
    RegisterController controller(&serial);
    // Registers 1 and 2 are repaired in both channels. Register 0 is accepted, as lengths that
    // fall short of the word still fit into it.
    QCOMPARE(controller.repairedRegisters().size(), 4);
    controller.Dispatch(QByteArray::fromHex("000BCD"), 3, ReadRegister);
    controller.Dispatch(QByteArray::fromHex("001BCD"), 3, ReadRegister);
    // The two four-bit fields take the top of 0xBCD, which are B and C; the D belongs to no field
    // and is dropped.
    QCOMPARE(values(channelRegisters[0]->at(0)), (QList<int> { 0xB, 0xC }));
    QCOMPARE(channelRegisters[0]->at(1)->name, QStringLiteral("ION_BL"));
    // The record is read with the default lengths of 2, 2 and 8 bits: 0xBCD is 10 11 11001101, so
    // 2, 3 and 0xCD.
    QCOMPARE(values(channelRegisters[0]->at(1)), (QList<int> { 2, 3, 0xCD }));
    QCOMPARE(channelRegisters[0]->at(2)->name, QStringLiteral("DEADTIME"));
    QCOMPARE(values(channelRegisters[0]->at(2)), (QList<int> { 35, 10 }));
    // No record was sent for channel B, so its register shows what loading alone does: 0xFFFF is
    // kept although the field is four bits long.
    QCOMPARE(values(channelRegisters[1]->at(0)), (QList<int> { 0xFFFF, 0xFFFF }));
}

void TestRegisterController::damagedFieldRecords_data()
{
    QTest::addColumn<int>("chipId");
    QTest::addColumn<QVariantMap>("edits"); // on a seeded file; an invalid value removes the key
    QTest::addColumn<QStringList>("repaired");
    QTest::addColumn<int>("shortChannel"); // the channel that lost a register, or -1

    const QVariant remove;
    QTest::newRow("well-formed") << 67 << QVariantMap() << QStringList() << -1;
    QTest::newRow("a length of -8")
        << 67 << QVariantMap { { "channels/1/registers/6/fields/3/length", "-8" } }
        << QStringList { "A: CONFIG (address 5)" } << -1;
    QTest::newRow("a length of 0 and one past 16 bits")
        << 67
        << QVariantMap { { "channels/2/registers/3/fields/2/length", 0 },
                         { "channels/2/registers/4/fields/1/length", 65536 } }
        << QStringList { "B: DEADTIME (address 2)", "B: KP (address 3)" } << -1;
    QTest::newRow("fields size -3")
        << 67 << QVariantMap { { "channels/2/registers/7/fields/size", -3 } }
        << QStringList { "B: PARCAP (address 6)" } << -1;
    QTest::newRow("no fields left")
        << 66 << QVariantMap { { "channels/1/registers/1/fields", remove } }
        << QStringList { "A: REFERENCE (address 0)" } << -1;
    // The fields of ION_BL take 2, 2 and 8 bits. With 5 for the first they need 15, more than the
    // 12 a register word has.
    QTest::newRow("lengths past the width")
        << 67 << QVariantMap { { "channels/1/registers/2/fields/1/length", 5 } }
        << QStringList { "A: ION_BL (address 1)" } << -1;
    // Revision B has no register at 13: nothing to take it from.
    QTest::newRow("no default at its address")
        << 66
        << QVariantMap { { "channels/2/registers/13/address", 13 },
                         { "channels/2/registers/13/fields/1/length", 13 } }
        << QStringList { "B: IC_STATUS (address 13), removed: this chip revision has no register "
                         "there" }
        << 1;
}

void TestRegisterController::damagedFieldRecords()
{
    QFETCH(int, chipId);
    QFETCH(QVariantMap, edits);
    QFETCH(QStringList, repaired);
    QFETCH(int, shortChannel);

    // Seeds a well-formed file for the revision. The edits below damage it, and the second build
    // reads the result.
    Fixture kit(chipId);
    const QList<Register> &map = chipId == 66 ? REGISTER_MAP_REV_B : REGISTER_MAP_REV_C;
    {
        QSettings settings;
        for (auto it = edits.cbegin(); it != edits.cend(); ++it) {
            if (it.value().isValid())
                settings.setValue(it.key(), it.value());
            else
                settings.remove(it.key());
        }
        // Puts the edits on disk, as the bytes read next come from the file itself and not through
        // QSettings.
        settings.sync();
    }
    // Keeps the raw bytes from before the build, so that a rewrite shows even where it leaves the
    // parsed values as they were.
    const QByteArray edited = [] {
        QFile file(QSettings().fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();

    kit.build();

    QCOMPARE(kit.controller->repairedRegisters(), repaired);
    // Every register left forms its word: the defaults where it could not.
    for (int channel = 0; channel < 2; ++channel) {
        const RegisterList &list = *channelRegisters[channel];
        // A register that cannot be repaired is taken out of its own channel, which makes that
        // list one shorter; the other channel keeps its full map.
        QCOMPARE(list.size(), map.size() - (channel == shortChannel ? 1 : 0));
        for (const Register *reg : list) {
            const Register *expected = nullptr;
            // Looked up by address and not by position, because a removed register moves the ones
            // behind it up by one.
            for (const Register &candidate : map) {
                if (candidate.address == reg->address)
                    expected = &candidate;
            }
            QVERIFY(expected);
            QCOMPARE(reg->name, expected->name);
            QCOMPARE(reg->editable, expected->editable);
            QCOMPARE(reg->fields.size(), expected->fields.size());
            for (int j = 0; j < expected->fields.size(); ++j) {
                QCOMPARE(reg->fields.at(j).length, expected->fields.at(j).length);
                QCOMPARE(reg->fields.at(j).value, expected->fields.at(j).value);
            }
        }
    }

    // A sound file is left as it was; a repaired one was written back and
    // reads without a repair the next time.
    QFile file(QSettings().fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The contents must be equal exactly when nothing was repaired: this fails if a sound file is
    // rewritten and also if a repair is not stored.
    QCOMPARE(file.readAll() == edited, repaired.isEmpty());
    kit.build();
    QVERIFY(kit.controller->repairedRegisters().isEmpty());
}

HPD_TEST_MAIN(TestRegisterController)
#include "tst_registercontroller.moc"
