/*
 * Checks how SensingController seeds, sends and stores the sensing parameters. A test builds a
 * controller, which fills the settings when they hold no usable array, then calls it and looks at
 * two places: the requests caught by RequestRecorder, and the stored array read back through the
 * fixture helpers. Kit replies are handed straight to Dispatch, so no exchange over a serial link
 * is needed. The settings are state shared by the tests, so clearing comes before each test and
 * data row, and an array that a test wants found must be written before its controller is built.
 */
#include "link/serialcontroller.h"
#include "sensing/sensingcontroller.h"
#include "sensing/sensingfixture.h"
#include "support/testmain.h"

#include <QSettings>
#include <QSignalSpy>

using namespace SensingFixture;

// Qt Test runs the private slots as tests and feeds a slot from the one of the same name with
// _data. The static helpers are plain private functions, so they are not run as tests.
class TestSensingController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void defaultsOnMissingArray();
    void defaultPresetValues_data();
    void defaultPresetValues();
    void defaultsWhenSizeIsNoNumber_data();
    void defaultsWhenSizeIsNoNumber();
    void existingArrayIsKept();

    void sendSettingsBytes_data();
    void sendSettingsBytes();
    void sendSettingsFraming();
    void commands_data();
    void commands();
    void readSettingsUpdatesUiAfterExchange();

    void dispatchRecord_data();
    void dispatchRecord();
    void dispatchKeepsLongerArray();

private:
    static QStringList sendTexts(const QString &fill);
    static void callSendSettings(SensingController &controller, const QString &channel,
                                 const QStringList &texts);
};

void TestSensingController::initTestCase()
{
    useProgramSettings();
}

// Qt Test calls this before every data row too, not just before every function, so an array seeded
// for one row is not the starting point of the next.
void TestSensingController::init()
{
    clearSettings();
}

// Builds the nineteen parameter texts, without the channel. Tests then overwrite one of them or
// send them all alike.
QStringList TestSensingController::sendTexts(const QString &fill)
{
    QStringList texts;
    for (int i = 0; i < 19; ++i)
        texts << fill;
    return texts;
}

// Spreads the list over the separate arguments of sendSettings, in order. The list must hold at
// least 19 texts, because t[18] is read without a size check.
void TestSensingController::callSendSettings(SensingController &controller, const QString &channel,
                                             const QStringList &t)
{
    controller.sendSettings(channel, t[0], t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9],
                            t[10], t[11], t[12], t[13], t[14], t[15], t[16], t[17], t[18]);
}

void TestSensingController::defaultsOnMissingArray()
{
    SerialController serial;
    SensingController controller(&serial, nullptr);

    // The size is compared as text: two custom entries and two presets make four.
    QCOMPARE(storedSize(), QStringLiteral("4"));
    const QStringList names = { "Custom 0", "Custom 1", "TDK PowerHap 2.5G", "MIDE PPA-2014" };
    const QList<bool> editable = { true, true, false, false };
    for (int i = 0; i < 4; ++i) {
        QCOMPARE(entryValue(i, "name").toString(), names.at(i));
        QCOMPARE(entryValue(i, "editable").toBool(), editable.at(i));
        // A missing flag also reads as false, so the toBool comparison alone would pass for a
        // preset that has no flag stored. This check makes sure that the key exists.
        QVERIFY(entryValue(i, "editable").isValid());
    }
    // The custom entries hold the integer 0, which every reader takes as 0.
    QCOMPARE(entryValue(0, "off_vmin").toDouble(), 0.0);
    QCOMPARE(entryValue(1, "nb_prd_long").toString(), QStringLiteral("0"));
}

void TestSensingController::defaultPresetValues_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<double>("tdk");
    QTest::addColumn<double>("mide");
    QTest::newRow("low_amp_multiplicator") << "low_amp_multiplicator" << 0.75 << 0.75;
    QTest::newRow("high_amp_press") << "high_amp_press" << 1.0 << 1.0;
    QTest::newRow("high_amp_release") << "high_amp_release" << 0.75 << 0.75;
    QTest::newRow("low_freq_feedback") << "low_freq_feedback" << 100.0 << 100.0;
    QTest::newRow("high_freq_feedback") << "high_freq_feedback" << 180.0 << 180.0;
    QTest::newRow("low_sens_press_thresh") << "low_sens_press_thresh" << 15.0 << 130.0;
    QTest::newRow("high_sens_press_thresh") << "high_sens_press_thresh" << 12.0 << 90.0;
    QTest::newRow("low_sens_release_thresh") << "low_sens_release_thresh" << 0.0 << 130.0;
    QTest::newRow("high_sens_release_thresh") << "high_sens_release_thresh" << 0.0 << 90.0;
    QTest::newRow("nb_prd_click") << "nb_prd_click" << 1.0 << 1.0;
    QTest::newRow("nb_prd_long") << "nb_prd_long" << 10.0 << 10.0;
    QTest::newRow("off_amplitude") << "off_amplitude" << 60.0 << 95.0;
    QTest::newRow("off_offset") << "off_offset" << 0.0 << 0.0;
    QTest::newRow("off_vmax") << "off_vmax" << 60.0 << 95.0;
    QTest::newRow("off_vmin") << "off_vmin" << -10.0 << -95.0;
    QTest::newRow("on_amplitude") << "on_amplitude" << 60.0 << 95.0;
    QTest::newRow("on_offset") << "on_offset" << 0.0 << 0.0;
    QTest::newRow("on_vmax") << "on_vmax" << 60.0 << 95.0;
    QTest::newRow("on_vmin") << "on_vmin" << -10.0 << -95.0;
}

void TestSensingController::defaultPresetValues()
{
    QFETCH(QString, key);
    QFETCH(double, tdk);
    QFETCH(double, mide);
    SerialController serial;
    SensingController controller(&serial, nullptr);
    QCOMPARE(entryValue(2, key).toDouble(), tdk);
    QCOMPARE(entryValue(3, key).toDouble(), mide);
}

// Both texts give 0 when read as an integer, one because it is 0 and one because the conversion
// fails, and both must lead to the default entries.
void TestSensingController::defaultsWhenSizeIsNoNumber_data()
{
    QTest::addColumn<QString>("size");
    QTest::newRow("zero") << "0";
    QTest::newRow("not a number") << "many";
}

void TestSensingController::defaultsWhenSizeIsNoNumber()
{
    QFETCH(QString, size);
    {
        // The inner scope closes this QSettings object before the controller is built, so the
        // controller starts with the size already written.
        QSettings settings;
        settings.setValue("sensing/size", size);
        settings.sync();
    }
    SerialController serial;
    SensingController controller(&serial, nullptr);
    QCOMPARE(storedSize(), QStringLiteral("4"));
    // The last entry is checked as well as the size, which shows that the array was filled to its
    // end.
    QCOMPARE(entryValue(3, "name").toString(), QStringLiteral("MIDE PPA-2014"));
}

void TestSensingController::existingArrayIsKept()
{
    // One entry is enough to count as an existing array: it must not be padded to four, and its
    // text "12.50" must stay as written.
    writeArray({ { { "editable", true }, { "name", "Mine" }, { "off_vmax", "12.50" } } });
    const auto before = snapshot();
    {
        SerialController serial;
        SensingController controller(&serial, nullptr);
    }
    // The controller is gone by now, so the comparison covers its destructor as well as its
    // constructor.
    QCOMPARE(snapshot(), before);

    // A second start on a file the first start seeded leaves it alone too.
    clearSettings();
    SerialController serial;
    {
        SensingController first(&serial, nullptr);
    }
    // The new name marks the seeded array. If the second start seeded again, entry 2 would go back
    // to "TDK PowerHap 2.5G" and the snapshots would differ.
    setEntryValue(2, "name", "Renamed");
    const auto seeded = snapshot();
    SensingController second(&serial, nullptr);
    QCOMPARE(snapshot(), seeded);
}

// A command is five bytes: the digit 2, the channel digit, the parameter's code and a 16-bit value
// with the high byte first. Decimal parameters are sent as hundredths, so 0.75 becomes 75, or
// 004B; integer parameters are sent as they are, so 180 becomes 00B4.
void TestSensingController::sendSettingsBytes_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<int>("position"); // after the channel, from 1
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("A amplitude 0.75") << "0" << 1 << "0.75" << QByteArray::fromHex("323030004B");
    // Negative values go out in two's complement: -10 is -1000 hundredths, which is FC18.
    QTest::newRow("A off vmin -10") << "0" << 15 << "-10" << QByteArray::fromHex("32303EFC18");
    QTest::newRow("A off amplitude 95") << "0" << 12 << "95" << QByteArray::fromHex("32303A251C");
    QTest::newRow("A on vmin -95") << "0" << 19 << "-95" << QByteArray::fromHex("323040DAE4");
    QTest::newRow("B high freq 180") << "1" << 5 << "180" << QByteArray::fromHex("32313400B4");
    // 70000 is 11170 in hex and does not fit in 16 bits, so 1170 is what remains.
    QTest::newRow("B long 70000 low bits")
        << "1" << 11 << "70000" << QByteArray::fromHex("3231391170");
    // The high sensitivity threshold comes before the low one in the argument list, with code 5
    // before code 6. Swapping the two arguments would send each value under the other's code.
    QTest::newRow("high press threshold first")
        << "0" << 6 << "12" << QByteArray::fromHex("323035000C");
    QTest::newRow("low press threshold second")
        << "0" << 7 << "15" << QByteArray::fromHex("323036000F");
    // The release thresholds have the letters A and B as codes, although they stand between codes
    // 6 and 7 in the list.
    QTest::newRow("high release threshold") << "0" << 8 << "3" << QByteArray::fromHex("3230410003");
    QTest::newRow("low release threshold") << "0" << 9 << "4" << QByteArray::fromHex("3230420004");
    QTest::newRow("two-decimal text") << "0" << 13 << "-10.50" << QByteArray::fromHex("32303BFBE6");
    // A comma is not read as a decimal point. The whole text fails to convert and 0 is sent, not
    // 75.
    QTest::newRow("decimal comma") << "0" << 1 << "0,75" << QByteArray::fromHex("3230300000");
    QTest::newRow("empty float") << "0" << 14 << "" << QByteArray::fromHex("32303C0000");
    QTest::newRow("empty integer") << "1" << 10 << "" << QByteArray::fromHex("3231370000");
    // An integer parameter does not drop the fraction to give 12: the conversion fails and 0 is
    // sent.
    QTest::newRow("integer with point") << "0" << 4 << "12.5" << QByteArray::fromHex("3230330000");
    QTest::newRow("not a number") << "0" << 2 << "abc" << QByteArray::fromHex("3230310000");
}

void TestSensingController::sendSettingsBytes()
{
    QFETCH(QString, channel);
    QFETCH(int, position);
    QFETCH(QString, text);
    QFETCH(QByteArray, command);
    SerialController serial;
    SensingController controller(&serial, nullptr);
    RequestRecorder recorder(&controller);

    QStringList texts = sendTexts("0");
    // Positions count from 1 because argument 0 is the channel, which the list does not hold.
    texts[position - 1] = text;
    callSendSettings(controller, channel, texts);

    // All nineteen requests go out whichever text was changed, even when that text cannot be
    // converted.
    QCOMPARE(recorder.requests.size(), 19);
    // Hex text makes a failed comparison readable, as most of these bytes are not printable
    // together.
    QCOMPARE(recorder.requests.at(position - 1).data.toHex(' '), command.toHex(' '));
}

void TestSensingController::sendSettingsFraming()
{
    SerialController serial;
    SensingController controller(&serial, nullptr);
    RequestRecorder recorder(&controller);
    callSendSettings(controller, "1", sendTexts("1"));

    QByteArray codes;
    for (const Request &request : qAsConst(recorder.requests)) {
        // Two header characters, one code and two value bytes make five, and count must agree with
        // the data. No reply is expected to a setting.
        QCOMPARE(request.data.size(), 5);
        QCOMPARE(request.count, 5);
        QCOMPARE(request.readDataCount, 0);
        QCOMPARE(request.readType, ReadNone);
        QCOMPARE(request.data.left(2), QByteArray("21"));
        codes += request.data.at(2);
    }
    // The codes in sending order. They skip 8 and =, and A and B come before 7, so a code cannot
    // be worked out from a position by counting.
    QCOMPARE(codes, QByteArray("0123456AB79:;<>?!#@"));
}

void TestSensingController::commands_data()
{
    QTest::addColumn<QString>("call");
    QTest::addColumn<QList<QByteArray>>("sent");
    // Saving takes two requests, and the comparison of the lists fixes their order.
    QTest::newRow("save") << "save" << QList<QByteArray> { "30", "31" };
    QTest::newRow("enable") << "enable 1" << QList<QByteArray> { "D1" };
    QTest::newRow("disable") << "enable 0" << QList<QByteArray> { "D0" };
    QTest::newRow("read") << "read" << QList<QByteArray> { "5" };
}

void TestSensingController::commands()
{
    QFETCH(QString, call);
    QFETCH(QList<QByteArray>, sent);
    SerialController serial;
    SensingController controller(&serial, nullptr);
    RequestRecorder recorder(&controller);
    if (call == "save")
        controller.saveSettings();
    else if (call == "enable 1")
        controller.enableSensing(1);
    else if (call == "enable 0")
        controller.enableSensing(0);
    else
        controller.readSettings();

    QCOMPARE(recorder.bytes(), sent);
    for (const Request &request : qAsConst(recorder.requests)) {
        QCOMPARE(request.count, request.data.size());
        // Only the read command expects an answer, in records of four bytes: entry index, code and
        // a 16-bit value.
        QCOMPARE(request.readDataCount, call == "read" ? 4 : 0);
        QCOMPARE(request.readType, call == "read" ? ReadSensing : ReadNone);
    }
}

void TestSensingController::readSettingsUpdatesUiAfterExchange()
{
    SerialController serial;
    SensingController controller(&serial, nullptr);
    // The kit's replies arrive inside the request; the page must reload
    // only after they are stored.
    QList<QString> order;
    // A functor connected without a context object runs directly inside the emit, so both replies
    // are stored before the request signal returns to readSettings.
    QObject::connect(&controller, &SerialDispatcher::sigSendData,
                     [&](QByteArray, int, int, ReadType type) {
                         order << "request";
                         // Code 35 is the character 5, high_sens_press_thresh. 002A is 42 for
                         // entry 0, and 002B in the next call is 43 for entry 1.
                         controller.Dispatch(QByteArray::fromHex("0035002A"), 4, type);
                         controller.Dispatch(QByteArray::fromHex("0135002B"), 4, type);
                     });
    QObject::connect(&controller, &SensingController::sigUpdateUi, [&] {
        // The values are read at the moment of the signal, so an update sent too early would show
        // the seeded zeros instead of 42 and 43.
        order << "update " + entryValue(0, "high_sens_press_thresh").toString() + " "
                + entryValue(1, "high_sens_press_thresh").toString();
    });
    controller.readSettings();
    QCOMPARE(order, (QList<QString> { "request", "update 42 43" }));

    // Without a kit nothing comes back, and the page still reloads.
    SensingController unanswered(&serial, nullptr);
    // A new controller is used because the first one still has the lambda connected that answers
    // its requests.
    QSignalSpy unansweredUpdates(&unanswered, &SensingController::sigUpdateUi);
    unanswered.readSettings();
    QCOMPARE(unansweredUpdates.count(), 1);
}

void TestSensingController::dispatchRecord_data()
{
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("entry"); // -1: nothing may change
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    const QVariant none;
    QTest::newRow("integer to A") << QByteArray::fromHex("0035000C") << int(ReadSensing) << 0
                                  << "high_sens_press_thresh" << QVariant(12);
    // A decimal parameter is read as signed hundredths: FC18 is -1000, which gives -10.
    QTest::newRow("float to B") << QByteArray::fromHex("013EFC18") << int(ReadSensing) << 1
                                << "off_vmin" << QVariant(-10.0f);
    QTest::newRow("at sign code") << QByteArray::fromHex("0140004B") << int(ReadSensing) << 1
                                  << "on_vmin" << QVariant(0.75f);
    // An integer parameter is read as unsigned, so FFFF is 65535 and not -1.
    QTest::newRow("letter code") << QByteArray::fromHex("0042FFFF") << int(ReadSensing) << 0
                                 << "low_sens_release_thresh" << QVariant(65535);
    // Value bytes that did not arrive count as 0. In the next row the single byte 01 is the high
    // one, so the value is 0100, or 256.
    QTest::newRow("two bytes") << QByteArray::fromHex("0030") << int(ReadSensing) << 0
                               << "low_amp_multiplicator" << QVariant(0.0f);
    QTest::newRow("three bytes") << QByteArray::fromHex("003301") << int(ReadSensing) << 0
                                 << "low_freq_feedback" << QVariant(256);
    // The editable flag does not guard against replies: entry 2 is a preset and still takes the
    // value.
    QTest::newRow("index only, not editable") << QByteArray::fromHex("02370003") << int(ReadSensing)
                                              << 2 << "nb_prd_click" << QVariant(3);
    // The codes 8 and = belong to no parameter, and a record with one of them is dropped.
    QTest::newRow("code 8") << QByteArray::fromHex("01380005") << int(ReadSensing) << -1 << ""
                            << none;
    QTest::newRow("code =") << QByteArray::fromHex("003D0005") << int(ReadSensing) << -1 << ""
                            << none;
    // FF is 255 unsigned or -1 signed, and neither is an index into four entries.
    QTest::newRow("channel FF") << QByteArray::fromHex("FF350001") << int(ReadSensing) << -1 << ""
                                << none;
    // Four entries have the indexes 0 to 3, so index 4 is the first one out of range and must not
    // lengthen the array.
    QTest::newRow("channel past end")
        << QByteArray::fromHex("04350001") << int(ReadSensing) << -1 << "" << none;
    QTest::newRow("one byte") << QByteArray::fromHex("00") << int(ReadSensing) << -1 << "" << none;
    QTest::newRow("empty") << QByteArray() << int(ReadSensing) << -1 << "" << none;
    // The bytes are those of the first row, which does store a value, so here it is the read type
    // alone that must stop them.
    QTest::newRow("register reply")
        << QByteArray::fromHex("0035000C") << int(ReadRegister) << -1 << "" << none;
    QTest::newRow("threshold reply") << QByteArray("100") << int(ReadThreshold) << -1 << "" << none;
}

void TestSensingController::dispatchRecord()
{
    QFETCH(QByteArray, piece);
    QFETCH(int, type);
    QFETCH(int, entry);
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    SerialController serial;
    SensingController controller(&serial, nullptr);
    auto expected = snapshot();

    // The count stays 4 for the short pieces too, so Dispatch has to go by the length of the data.
    controller.Dispatch(piece, 4, ReadType(type));

    const auto after = snapshot();
    QCOMPARE(storedSize(), QStringLiteral("4"));
    if (entry >= 0) {
        const QVariant stored = entryValue(entry, key);
        QCOMPARE(stored.toString(), value.toString());
        // The text alone cannot tell a float 0 from an integer 0, as both read "0", so the stored
        // type is compared as well.
        if (value.userType() == QMetaType::Float)
            QCOMPARE(stored.userType(), int(QMetaType::Float));
        // QSettings numbers array entries from 1, so entry 0 is found under sensing/1.
        const QString full = QStringLiteral("sensing/%1/%2").arg(entry + 1).arg(key);
        QVERIFY(expected.contains(full));
        // The one key that may change is taken over from the new state. The comparison below then
        // fails for a change to any other key.
        expected[full] = after.value(full);
    }
    QCOMPARE(after, expected);
}

// Stores into the first and the last of six entries. Writing through a QSettings array can reset
// its size to the last index used, so a write to entry 0 must leave the size at 6 and the later
// entries reachable.
void TestSensingController::dispatchKeepsLongerArray()
{
    QList<QVariantMap> entries;
    for (int i = 0; i < 6; ++i)
        entries.append({ { "name", QStringLiteral("E%1").arg(i) }, { "editable", true } });
    writeArray(entries);
    SerialController serial;
    SensingController controller(&serial, nullptr);

    controller.Dispatch(QByteArray::fromHex("00370002"), 4, ReadSensing);
    controller.Dispatch(QByteArray::fromHex("05370007"), 4, ReadSensing);

    QCOMPARE(storedSize(), QStringLiteral("6"));
    QCOMPARE(entryValue(0, "nb_prd_click").toInt(), 2);
    QCOMPARE(entryValue(5, "nb_prd_click").toInt(), 7);
    QCOMPARE(entryValue(5, "name").toString(), QStringLiteral("E5"));
}

// The moc include that follows is needed because the Q_OBJECT class is declared in a .cpp file.
HPD_TEST_MAIN(TestSensingController)
#include "tst_sensingcontroller.moc"
