// The audio settings controller against the simulated kit over the
// pseudo-terminal: the bytes of every request, the reply records stored and
// reloaded into the grid, and the keys it must leave alone.

#include "audio/audiosettingscontroller.h"
#include "audio/audiosettingsfixture.h"
#include "audio/audiosettingswidget.h"
#include "link/serialcontroller.h"
#include "sensing/sensingfixture.h"
#include "support/simulatedkit.h"
#include "support/testmain.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QSignalSpy>

using namespace AudioSettingsFixture;
using SensingFixture::RequestRecorder;

// Lets a ReadType travel through QVariant, which the data tables need for addColumn and QFETCH.
// The macro specialises a Qt template, so it stays at global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(ReadType)

namespace {

// Builds one 13-byte audio record as the kit sends it: the key padded with zero bytes, or cut, to
// 11 characters, then the value given as hex. record("ch0", "0064") is "ch0", eight zero bytes,
// then 00 64.
QByteArray record(const QByteArray &key, const char *value)
{
    return key.leftJustified(11, '\0', true) + QByteArray::fromHex(value);
}

} // namespace

// The tests that talk to the kit create the SimulatedKit before the SerialController. The serial
// controller is asked for isConnected() straight after construction, with no wait and no separate
// connect step, so the kit has to be there first.
class TestAudioSettingsController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void sendBytes_data();
    void sendBytes();
    void sendsEveryKeyOfTheGroup();
    void singleByteRequests_data();
    void singleByteRequests();
    void readStoresFloatsAndReloadsTheGrid();
    void dispatchRecord_data();
    void dispatchRecord();
    void otherReplyKindsChangeNothing_data();
    void otherReplyKindsChangeNothing();
};

void TestAudioSettingsController::initTestCase()
{
    SensingFixture::useProgramSettings();
}

// Qt Test runs this before every data row too, not just once per function. sendBytes and
// dispatchRecord compare the complete key list of the group, so a key left over from the row
// before would fail them.
void TestAudioSettingsController::init()
{
    SensingFixture::clearSettings();
}

// A request is '6', the key's characters at indexes 2, 5 and 10, then the value times 100 as a
// signed 16-bit number, high byte first. For ch1sw0type3 and 12.5 that is '6', '1', '0', '3' and
// 1250, which is 04 E2.
void TestAudioSettingsController::sendBytes_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QByteArray>("request"); // empty: the key is skipped

    QTest::newRow("12.5 under ch1sw0type3")
        << "ch1sw0type3" << QVariant(12.5) << QByteArray::fromHex("3631303304E2");
    QTest::newRow("the kit's float")
        << "ch0sw1type2" << QVariant(-10.0f) << QByteArray::fromHex("36303132FC18");
    // The value may be stored as text and still counts as a number: "95" becomes 9500, which is 25
    // 1C. Text that is no number, as in the next row, is sent as 0 and the key is not skipped.
    QTest::newRow("a spin box's text")
        << "ch0sw0type0" << QVariant(QStringLiteral("95")) << QByteArray::fromHex("36303030251C");
    QTest::newRow("no number sends 0")
        << "ch1sw1type1" << QVariant(QStringLiteral("loud")) << QByteArray::fromHex("363131310000");
    // 400 times 100 is 40000, above the 16-bit limit of 32767. The expected bytes are 80 00, not
    // 9C 40, the low bytes of 40000.
    QTest::newRow("out of range") << "ch1sw1type0" << QVariant(400.0)
                                  << QByteArray::fromHex("363131308000");
    // Whatever the kit once reported goes back with its own characters.
    QTest::newRow("a foreign key")
        << "xxAxxBxxxxC" << QVariant(1.0) << QByteArray::fromHex("364142430064");
    // Characters after index 10 play no part, so the "-old" suffix neither blocks the request nor
    // shows in it. 0.75 becomes 75, which is 4B.
    QTest::newRow("a longer key") << "ch0sw1type3-old" << QVariant(0.75)
                                  << QByteArray::fromHex("36303133004B");
    // The accented letter sits at index 9, which is not sent, so the key is accepted. The same
    // kind of letter at index 2, 5 or 10 makes the controller skip the key, as the rows further
    // down show.
    QTest::newRow("other characters elsewhere")
        << QString::fromUtf8("ch0sw1typé3") << QVariant(1.0) << QByteArray::fromHex("363031330064");
    // No channel, row or type character to send.
    QTest::newRow("ten characters") << "ch0sw1type" << QVariant(1.0) << QByteArray();
    QTest::newRow("one character") << "c" << QVariant(1.0) << QByteArray();
    // Each of these would make a longer request, whose surplus the kit would
    // take for further commands.
    QTest::newRow("channel not one byte")
        << QString::fromUtf8("chésw1type3") << QVariant(1.0) << QByteArray();
    // The one-byte limit is that of UTF-8: the euro sign takes three bytes there. The accented
    // letter and the superscript three in the neighbouring rows would each fit one Latin-1 byte,
    // but take two in UTF-8 and are skipped as well.
    QTest::newRow("row not one byte")
        << QString::fromUtf8("ch0sw€type3") << QVariant(1.0) << QByteArray();
    QTest::newRow("type not one byte")
        << QString::fromUtf8("ch0sw1type\u00B3") << QVariant(1.0) << QByteArray();
    // This character takes two UTF-16 units in a QString, so index 10 holds just the first half of
    // a surrogate pair, which is no character by itself.
    QTest::newRow("type outside the basic plane")
        << QString::fromUtf8("ch0sw1type\U0001F50A") << QVariant(1.0) << QByteArray();
}

// Stores a single key, lets the controller send the group, and checks the result at both ends:
// what the controller asked the serial link to send, and what the kit received.
void TestAudioSettingsController::sendBytes()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    QFETCH(QByteArray, request);
    writeGroup({ { key, value } });
    // The settings must hand the key back unchanged. If they altered one of the unusual keys, the
    // rest of the test would be about some other key.
    QCOMPARE(groupValues().keys(), QStringList({ key }));
    SimulatedKit kit;
    SerialController serial;
    QVERIFY(serial.isConnected());
    AudioSettingsController controller(&serial, nullptr);
    RequestRecorder recorder(&controller);

    controller.send();

    // An empty request in the table stands for a skipped key, so the expected list is then empty
    // and not a list holding one empty request.
    const QList<QByteArray> expected
        = request.isEmpty() ? QList<QByteArray>() : QList<QByteArray>({ request });
    QCOMPARE(recorder.bytes(), expected);
    for (const SensingFixture::Request &sent : qAsConst(recorder.requests)) {
        QCOMPARE(sent.count, sent.data.size());
        QCOMPARE(sent.readDataCount, 0);
        QCOMPARE(sent.readType, ReadNone);
    }
    // There is nothing to wait for when the key is skipped, and waiting for one request would then
    // fail.
    if (!request.isEmpty())
        QVERIFY(kit.waitForRequests(1));
    // Gives surplus bytes time to arrive. Without the pause the comparison below could pass before
    // an unwanted request reached the kit.
    QTest::qWait(20);
    QCOMPARE(kit.requests(), expected);
    QVERIFY(std::all_of(kit.requestLog().cbegin(), kit.requestLog().cend(),
                        [](const SimulatedKit::Request &r) { return r.recognised; }));
}

// Sends a group of seventeen keys: the sixteen that the new grid stores as defaults, one of them
// edited to 12.5 through its box, and one key that no box edits. The grid must exist before
// send(), because the group is empty until its constructor fills it.
void TestAudioSettingsController::sendsEveryKeyOfTheGroup()
{
    SimulatedKit kit;
    SerialController serial;
    QVERIFY(serial.isConnected());
    AudioSettingsController controller(&serial, nullptr);
    AudioSettingsWidget grid('6', '7', '8', group(), 3, nullptr);
    const auto *layout = grid.findChild<QGridLayout *>();
    // Row 2, column 7 is the box for ch1sw0type3, the key that gets 04 E2 in the expected list
    // below.
    qobject_cast<QDoubleSpinBox *>(layout->itemAtPosition(2, 7)->widget())->setValue(12.5);
    {
        // The block ends this QSettings object, and so flushes the new key, before the controller
        // reads the group.
        QSettings settings;
        settings.setValue(QStringLiteral("audioplayback/zz9zz8zzzz7"), -0.5f);
    }

    controller.send();

    // The settings file's key order; the one foreign key among the grid's.
    QList<QByteArray> expected;
    QStringList keys = defaultKeys() << QStringLiteral("zz9zz8zzzz7");
    keys.sort();
    for (const QString &key : qAsConst(keys)) {
        // Picks the same three characters as the controller: zz9zz8zzzz7 gives "987", ch1sw0type3
        // gives "103".
        const QByteArray digits
            = QByteArray(1, key.at(2).toLatin1()) + key.at(5).toLatin1() + key.at(10).toLatin1();
        // 12.5 is sent as 1250, or 04 E2, and -0.5 as -50, or FF CE in two's complement. The other
        // keys still hold their default 0.
        const QByteArray value = key == QLatin1String("ch1sw0type3") ? QByteArray::fromHex("04E2")
            : key.startsWith(QLatin1Char('z'))                       ? QByteArray::fromHex("FFCE")
                                                                     : QByteArray(2, '\0');
        expected.append("6" + digits + value);
    }
    QVERIFY(kit.waitForRequests(expected.size()));
    QCOMPARE(kit.requests(), expected);
    QCOMPARE(int(kit.audioWord(1, 0, 3)), 1250);
    QCOMPARE(int(kit.audioWord(0, 0, 0)), 0);
    // The kit knows no such setting and keeps only its sixteen.
    QCOMPARE(kit.audio().size(), 16);
}

// Saving expects no reply, hence a count of 0 with ReadNone. Reading asks for pieces of 13 bytes,
// the size of one record: 11 key bytes and 2 value bytes.
void TestAudioSettingsController::singleByteRequests_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("readDataCount");
    QTest::addColumn<ReadType>("readType");
    QTest::newRow("save") << true << QByteArray("7") << 0 << ReadNone;
    QTest::newRow("read") << false << QByteArray("8") << 13 << ReadAudioSettings;
}

void TestAudioSettingsController::singleByteRequests()
{
    QFETCH(bool, save);
    QFETCH(QByteArray, request);
    QFETCH(int, readDataCount);
    QFETCH(ReadType, readType);
    SimulatedKit kit;
    // Gives the kit a word other than 0, so that the comparison of its saved settings with its
    // current ones covers a real value.
    kit.setAudioWord(0, 1, 2, 4321);
    SerialController serial;
    QVERIFY(serial.isConnected());
    AudioSettingsController controller(&serial, nullptr);
    RequestRecorder recorder(&controller);

    save ? controller.save() : controller.read();

    QCOMPARE(recorder.requests.size(), 1);
    const SensingFixture::Request &sent = recorder.requests.first();
    QCOMPARE(sent.data, request);
    QCOMPARE(sent.count, 1);
    QCOMPARE(sent.readDataCount, readDataCount);
    QCOMPARE(sent.readType, readType);
    QVERIFY(kit.waitForRequests(1));
    QCOMPARE(kit.requests(), QList<QByteArray>({ request }));
    // The kit's saved copy is empty until it gets a save request. The read row therefore also
    // proves that reading does not save.
    if (save)
        QCOMPARE(kit.savedAudio(), kit.audio());
    else
        QVERIFY(kit.savedAudio().isEmpty());
}

// Follows a full read from the kit's sixteen records through the settings to the boxes. The
// controller stores each record as a float and emits sigUpdateUi, and the grid's init() then
// reloads the boxes from the settings and writes changed values back as doubles.
void TestAudioSettingsController::readStoresFloatsAndReloadsTheGrid()
{
    SimulatedKit kit;
    seedAudio(kit);
    SerialController serial;
    QVERIFY(serial.isConnected());
    AudioSettingsController controller(&serial, nullptr);
    AudioSettingsWidget grid('6', '7', '8', group(), 3, nullptr);
    // What a record holds the moment it is stored, before the grid writes
    // back its rounded double.
    QVariantMap storedAsRead;
    // Slots run in the order they were connected, so this snapshot has to be connected before the
    // grid's init(). The other way round it would see the double the grid writes back and the
    // Float check below would fail. Each signal replaces the snapshot, so the one after the last
    // record is what gets checked.
    connect(&controller, &AudioSettingsController::sigUpdateUi, this,
            [&storedAsRead] { storedAsRead = groupValues(); });
    connect(&controller, &AudioSettingsController::sigUpdateUi, &grid, &AudioSettingsWidget::init);
    QSignalSpy updates(&controller, &AudioSettingsController::sigUpdateUi);

    controller.read();

    // Everything has happened inside the call.
    QCOMPARE(updates.size(), 16);
    QCOMPARE(storedAsRead.size(), 16);
    QCOMPARE(storedAsRead.value(QStringLiteral("ch1sw1type3")).userType(), int(QMetaType::Float));
    const QVariantMap values = groupValues();
    QCOMPARE(values.size(), 16);
    const auto *layout = grid.findChild<QGridLayout *>();
    for (int sw = 0; sw < 2; ++sw) {
        for (int column = 1; column <= 8; ++column) {
            const auto *box
                = qobject_cast<QDoubleSpinBox *>(layout->itemAtPosition(2 + sw, column)->widget());
            // Channel and type come from the box's own properties, because the columns do not
            // follow the type numbers: type 3 comes before type 2.
            const int channel = box->property("channel").toInt();
            const int type = box->property("type").toInt();
            const QString key = QStringLiteral("ch%1sw%2type%3").arg(channel).arg(sw).arg(type);
            // The kit's words are hundredths: a word of 1250 stands for 12.5.
            const double expected = seedWord(channel, sw, type) / 100.0;
            QCOMPARE(box->value(), expected);
            QCOMPARE(values.value(key).toDouble(), expected);
        }
    }
}

// A reply is cut into 13-byte records. The value is the signed big-endian word divided by 100,
// stored as a float: FC 18 is -1000, which gives -10.
void TestAudioSettingsController::dispatchRecord_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QVariantMap>("stored"); // the group afterwards, floats

    QTest::newRow("ch0sw1type2, -10")
        << record("ch0sw1type2", "FC18") << QVariantMap({ { "ch0sw1type2", -10.0f } });
    QTest::newRow("a key no box edits")
        << record("zz9zz8zzzz7", "0064") << QVariantMap({ { "zz9zz8zzzz7", 1.0f } });
    QTest::newRow("text ends at the first zero byte")
        << record("ch0", "0064") << QVariantMap({ { "ch0", 1.0f } });
    QTest::newRow("a key read as Latin-1")
        << record("ch0sw\xE9type1", "FF9C") << QVariantMap({ { "ch0sw\u00E9type1", -1.0f } });
    // The value bytes are no key characters even without a zero byte.
    QTest::newRow("eleven characters and no zero byte")
        << record("ch1sw1type0", "2710") << QVariantMap({ { "ch1sw1type0", 100.0f } });
    // Eleven key bytes and just one value byte. The missing low byte counts as 0, so the word is
    // 01 00, or 256, and the stored value is 2.56.
    QTest::newRow("a piece of twelve bytes")
        << QByteArray("ch1sw0type1\x01") << QVariantMap({ { "ch1sw0type1", 2.56f } });
    // Shorter than the key field, so the whole piece is the key and the value is 0. The record is
    // still stored and still announced.
    QTest::newRow("a piece without value")
        << QByteArray("ch1sw0") << QVariantMap({ { "ch1sw0", 0.0f } });
    QTest::newRow("two records") << record("ch0sw0type0", "0001") + record("ch1sw1type3", "FFFF")
                                 << QVariantMap(
                                        { { "ch0sw0type0", 0.01f }, { "ch1sw1type3", -0.01f } });
    // No key to store under.
    QTest::newRow("empty key text") << record("", "0064") << QVariantMap();
    // A slash separates groups in QSettings, so a key made of slashes leaves no name to store
    // under.
    QTest::newRow("separators only") << record("//", "0064") << QVariantMap();
}

void TestAudioSettingsController::dispatchRecord()
{
    QFETCH(QByteArray, reply);
    QFETCH(QVariantMap, stored);
    SimulatedKit kit;
    // Makes the kit answer a read request with this row's bytes instead of its own sixteen
    // records.
    kit.setReplyOverride('8', reply);
    SerialController serial;
    QVERIFY(serial.isConnected());
    AudioSettingsController controller(&serial, nullptr);
    QSignalSpy updates(&controller, &AudioSettingsController::sigUpdateUi);

    controller.read();

    // One signal per stored record. The rows with no usable key therefore expect no signal at all,
    // not just an unchanged group.
    QCOMPARE(updates.size(), stored.size());
    const QVariantMap values = groupValues();
    QCOMPARE(values.keys(), stored.keys());
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        QCOMPARE(values.value(it.key()).userType(), int(QMetaType::Float));
        QCOMPARE(values.value(it.key()).toFloat(), it.value().toFloat());
    }
}

void TestAudioSettingsController::otherReplyKindsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("recordSize");
    QTest::addColumn<ReadType>("readType");
    QTest::newRow("registers") << QByteArray("4") << 3 << ReadRegister;
    QTest::newRow("sensing") << QByteArray("5") << 4 << ReadSensing;
    // The kind the request names counts, not the bytes.
    QTest::newRow("an audio reply read as force") << QByteArray("8") << 13 << ReadThreshold;
    QTest::newRow("firmware") << QByteArray("=") << 3 << ReadFirmwareId;
}

// Sends requests straight through the serial controller, past the audio controller's own read(),
// and checks that the audio controller ignores replies of another kind. The group holds one value
// beforehand, so an overwrite would show as well as an added key.
void TestAudioSettingsController::otherReplyKindsChangeNothing()
{
    QFETCH(QByteArray, request);
    QFETCH(int, recordSize);
    QFETCH(ReadType, readType);
    writeGroup({ { "ch0sw0type0", 1.5 } });
    SimulatedKit kit;
    SerialController serial;
    QVERIFY(serial.isConnected());
    AudioSettingsController controller(&serial, nullptr);
    QSignalSpy updates(&controller, &AudioSettingsController::sigUpdateUi);
    int pieces = 0;
    // Counts the delivered pieces. Without this the test would also pass if no reply came at all.
    connect(&serial, &SerialController::sigDataRead, this, [&pieces] { ++pieces; });
    // Taken just before the request. It is compared as a whole afterwards, so a stray write would
    // be noticed outside the audio group too.
    const QMap<QString, QString> before = SensingFixture::snapshot();

    serial.sendData(request, 1, recordSize, readType);

    QVERIFY(pieces > 0);
    QCOMPARE(updates.size(), 0);
    QCOMPARE(SensingFixture::snapshot(), before);
}

HPD_TEST_MAIN(TestAudioSettingsController)

#include "tst_audiosettingscontroller.moc"
