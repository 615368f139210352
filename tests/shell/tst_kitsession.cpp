// The main window's work on the kit as a whole, end to end over the
// pseudo-terminal: the greeting on every connection with its identity
// checks, the first-boot fill of a new file, and Load from Device, Send to
// Device and Send to Device && Save to EEPROM with their exact bytes.

#include "audio/audiosettingsfixture.h"
#include "audio/audiosettingswidget.h"
#include "registers/registercontroller.h"
#include "registers/registerwidget.h"
#include "sensing/sensingsettings.h"
#include "shell/application.h"
#include "shell/kitwindow.h"
#include "shell/sessionfiles.h"
#include "support/testmain.h"

#include <QDoubleSpinBox>
#include <QSpinBox>

namespace {

// Values the kit reports for its two channels, all inside the ranges of the
// sensing forms (a form clamps and writes back what lies outside), and
// different per channel and from every stored default.
struct SensingSeed {
    char code;
    const char *key;
    bool decimal;
    double channel[2];
};
const SensingSeed SENSING_SEEDS[] = {
    { '0', "low_amp_multiplicator", true, { 0.5, 0.25 } },
    { '1', "high_amp_press", true, { 0.9, 0.8 } },
    { '2', "high_amp_release", true, { 0.6, 0.4 } },
    { '3', "low_freq_feedback", false, { 90, 80 } },
    { '4', "high_freq_feedback", false, { 170, 160 } },
    { '5', "high_sens_press_thresh", false, { 20, 25 } },
    { '6', "low_sens_press_thresh", false, { 14, 13 } },
    { 'A', "high_sens_release_thresh", false, { 9, 8 } },
    { 'B', "low_sens_release_thresh", false, { 7, 6 } },
    { '7', "nb_prd_click", false, { 2, 3 } },
    { '9', "nb_prd_long", false, { 11, 12 } },
    { ':', "off_amplitude", true, { 50.5, -40 } },
    { ';', "off_offset", true, { 1.5, -2.5 } },
    { '<', "off_vmax", true, { 55, 45 } },
    { '>', "off_vmin", true, { -20, -30 } },
    { '?', "on_amplitude", true, { 61.25, 33 } },
    { '!', "on_offset", true, { -1, 2 } },
    { '#', "on_vmax", true, { 70, 65 } },
    { '@', "on_vmin", true, { -15, -5 } },
};

void seedSensing(SimulatedKit &kit)
{
    for (const SensingSeed &seed : SENSING_SEEDS) {
        for (int channel = 0; channel < 2; ++channel) {
            const double value = seed.channel[channel];
            const int word = seed.decimal ? qRound(value * 100) : int(value);
            kit.setSensingWord(channel, seed.code, quint16(word & 0xFFFF));
        }
    }
}

// Channel B's CONFIG differs from A's, so a mix-up of the channels shows.
constexpr int DistinctAddress = 5;
constexpr quint16 DistinctWord = 0x123;

QVariant storedSensing(int entry, const QString &key)
{
    QSettings settings;
    settings.beginReadArray(SensingSettings::arrayName());
    settings.setArrayIndex(entry);
    const QVariant value = settings.value(key);
    settings.endArray();
    return value;
}

// A register's word as the settings file holds it.
quint16 storedRegisterWord(int channel, int address)
{
    QSettings settings;
    quint16 word = 0;
    settings.beginReadArray(QStringLiteral("channels"));
    settings.setArrayIndex(channel);
    const int count = settings.beginReadArray(QStringLiteral("registers"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        if (settings.value(QStringLiteral("address")).toInt() != address)
            continue;
        Register reg;
        const int fields = settings.beginReadArray(QStringLiteral("fields"));
        for (int j = 0; j < fields; ++j) {
            settings.setArrayIndex(j);
            Field field;
            field.value = quint16(settings.value(QStringLiteral("value")).toUInt());
            field.length = quint16(settings.value(QStringLiteral("length")).toUInt());
            reg.fields.append(field);
        }
        settings.endArray();
        word = SimulatedKit::joinFields(reg);
    }
    settings.endArray();
    settings.endArray();
    return word;
}

// The first field the register page would mark red for a value the kit can
// report: a visible editable register whose field cannot hold every value
// of its bits. Returns the register's word with that field just out of range.
bool outOfRangeWord(const QList<Register> &map, int *address, quint16 *word)
{
    for (const Register &reg : map) {
        if (!reg.editable || reg.hidden)
            continue;
        for (int i = 0; i < reg.fields.size(); ++i) {
            const Field &field = reg.fields.at(i);
            const int full = (1 << field.length) - 1;
            if (field.max >= full && field.min == 0)
                continue;
            Register bad = reg;
            bad.fields[i].value = field.max < full ? field.max + 1 : field.min - 1;
            *address = reg.address;
            *word = SimulatedKit::joinFields(bad);
            return true;
        }
    }
    return false;
}

// The settings group holds the kit's sixteen output-range values.
bool holdsKitsAudioRange(const SimulatedKit &kit)
{
    QSettings settings;
    settings.beginGroup(AudioSettingsFixture::group());
    const QMap<QByteArray, qint16> audio = kit.audio();
    if (settings.allKeys().size() != audio.size())
        return false;
    for (auto it = audio.cbegin(); it != audio.cend(); ++it) {
        const QVariant value = settings.value(QString::fromLatin1(it.key()));
        if (!value.isValid() || qAbs(value.toDouble() - it.value() / 100.0) > 1e-4)
            return false;
    }
    return true;
}

// Every register of the map at values of its own on the kit, each field
// inside its range and off its default where the range allows, channel B's
// apart from A's.
void seedRegisterValues(SimulatedKit &kit, const QList<Register> &map)
{
    for (int channel = 0; channel < 2; ++channel) {
        for (Register reg : map) {
            for (Field &field : reg.fields) {
                const quint16 wanted = channel == 0 ? field.max : field.min;
                field.value
                    = wanted != field.value ? wanted : (channel == 0 ? field.min : field.max);
            }
            kit.setRegisterWord(channel, reg.address, SimulatedKit::joinFields(reg));
        }
    }
}

const QString LinkError = QStringLiteral("There was an error communicating with the dev kit");

} // namespace

class TestKitSession : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void firstBoot_data();
    void firstBoot();
    void firstBootCutShort_data();
    void firstBootCutShort();
    void chipIdentity_data();
    void chipIdentity();
    void firmwareIdentity_data();
    void firmwareIdentity();
    void kitThatAnswersNoReadLoadsNothing_data();
    void kitThatAnswersNoReadLoadsNothing();
    void pacedLineConnectsAndLoadsTheKitsValues();

    void loadFillsBothSensingEntriesAndForms();
    void loadStoresTheKitsAudioRange();
    void sendSequence_data();
    void sendSequence();
    void refusedRegisterSend_data();
    void refusedRegisterSend();
    void sendAndSaveUnpluggedMidway();

private:
    QString settingsFile;
};

void TestKitSession::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    settingsFile = QSettings().fileName();
}

void TestKitSession::init()
{
    writeIni(settingsFile, { { "chipid", 67 }, { "first_boot", false }, { "custom", "kept" } });
}

void TestKitSession::firstBoot_data()
{
    QTest::addColumn<QVariant>("firstBoot"); // invalid: no key
    QTest::addColumn<bool>("loads");

    // "chipid" is there: the start-up loop stores it before any window.
    QTest::newRow("new file") << QVariant() << true;
    QTest::newRow("flag still true") << QVariant(true) << true;
    QTest::newRow("already filled") << QVariant(false) << false;
}

void TestKitSession::firstBoot()
{
    QFETCH(QVariant, firstBoot);
    QFETCH(bool, loads);

    QVariantMap file = { { "chipid", 67 } };
    if (firstBoot.isValid())
        file.insert("first_boot", firstBoot);
    writeIni(settingsFile, file);

    SimulatedKit kit;
    kit.setRegisterWord(1, DistinctAddress, DistinctWord);
    AudioSettingsFixture::seedAudio(kit);
    KitWindow window;
    QVERIFY(window.complete());
    QVariantList flagDuringLoad;
    QObject::connect(window.window->findChild<RegisterWidget *>(),
                     &RegisterWidget::sigReadRegisters,
                     [&flagDuringLoad] { flagDuringLoad.append(QSettings().value("first_boot")); });
    ModalBoxCloser closer;
    QVERIFY(window.waitForConnection());

    QTest::qWait(30);
    const QList<QByteArray> expected
        = loads ? QList<QByteArray>({ "=", "H", "5", "8", "4" }) : QList<QByteArray>({ "=", "H" });
    QCOMPARE(kit.requests(), expected);
    QCOMPARE(flagDuringLoad, loads ? QVariantList({ true }) : QVariantList());
    QCOMPARE(QSettings().value("first_boot").toBool(), false);
    QCOMPARE(statusTexts(*window.window),
             QStringList({ "Not Saved", loads ? "Up To Date" : "Pending Changes", "Connected" }));
    QCOMPARE(storedRegisterWord(1, DistinctAddress) == DistinctWord, loads);
    QCOMPARE(holdsKitsAudioRange(kit), loads);
    QCOMPARE(messageBoxes(closer).size(), 0);
}

void TestKitSession::firstBootCutShort_data()
{
    QTest::addColumn<int>("cut"); // counted from the connection, identity requests included

    QTest::newRow("at its first read") << 3;
    QTest::newRow("at its audio read") << 4;
    QTest::newRow("at its register read") << 5;
}

void TestKitSession::firstBootCutShort()
{
    QFETCH(int, cut);

    writeIni(settingsFile, { { "chipid", 67 } });
    SimulatedKit kit;
    kit.setRegisterWord(1, DistinctAddress, DistinctWord);
    kit.setUnplugAfterRequests(cut);
    ModalBoxCloser closer;
    KitWindow window;
    QVERIFY(window.complete());
    const QList<QByteArray> connectionRequests({ "=", "H", "5", "8", "4" });

    QTRY_VERIFY_WITH_TIMEOUT(!kit.isPluggedIn() && window.connection() == "Not Connected",
                             testTimeout(5000));
    QCOMPARE(kit.requests(), connectionRequests.mid(0, cut));
    QVERIFY(window.sync() != QLatin1String("Up To Date"));
    // The kit went away inside the connection's handling: the controls stay
    // as the disconnection left them.
    QTest::qWait(30);
    QVERIFY(!window.load->isEnabled());
    QVERIFY(!window.send->isEnabled());
    // The file still holds the defaults: it must be filled again.
    QCOMPARE(QSettings().value("first_boot").toBool(), true);
    QVERIFY(storedRegisterWord(1, DistinctAddress) != DistinctWord);

    QVERIFY(kit.plugIn());
    QTRY_VERIFY_WITH_TIMEOUT(!QSettings().value("first_boot").toBool(), testTimeout(4000));
    QTest::qWait(30);
    QCOMPARE(kit.requests().mid(cut), connectionRequests);
    QCOMPARE(storedRegisterWord(1, DistinctAddress), DistinctWord);
    QCOMPARE(statusTexts(*window.window), QStringList({ "Not Saved", "Up To Date", "Connected" }));
    for (const ModalBoxCloser::Record &box : messageBoxes(closer))
        QCOMPARE(box.text, LinkError);
}

void TestKitSession::chipIdentity_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("storedChipId");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("message"); // empty: none
    QTest::addColumn<int>("exitCode");

    QTest::newRow("24 66 00, revision B stored")
        << QByteArray("\x24\x66\x00", 3) << 66 << "Chip ID: 0x2466 (Rev B)"
        << "" << int(Done);
    QTest::newRow("24 6A, revision C stored")
        << QByteArray("\x24\x6A") << 67 << "Chip ID: 0x246A (Rev C)"
        << "" << int(Done);
    QTest::newRow("24 66 00 where C was")
        << QByteArray("\x24\x66\x00", 3) << 67 << "Chip ID: 0x2466 (Rev B)"
        << "Chip ID revision has changed\nCurrent Revision: B\nPrevious Revision: C"
        << EXIT_CODE_RESET_REV_B;
    QTest::newRow("24 6A where B was")
        << QByteArray("\x24\x6A") << 66 << "Chip ID: 0x246A (Rev C)"
        << "Chip ID revision has changed\nCurrent Revision: C\nPrevious Revision: B"
        << EXIT_CODE_RESET_REV_C;
    QTest::newRow("AB CD is neither") << QByteArray("\xAB\xCD") << 67 << "Chip ID: 0xABCD"
                                      << "Chip ID not recognised: 0xABCD" << int(Done);
    QTest::newRow("small identities keep four digits")
        << QByteArray("\x00\x05\x00", 3) << 67 << "Chip ID: 0x0005"
        << "Chip ID not recognised: 0x0005" << int(Done);
}

void TestKitSession::chipIdentity()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, storedChipId);
    QFETCH(QString, label);
    QFETCH(QString, message);
    QFETCH(int, exitCode);

    writeIni(settingsFile,
             { { "chipid", storedChipId }, { "first_boot", false }, { "custom", "kept" } });
    SimulatedKit kit;
    kit.setReplyOverride('H', reply);
    KitWindow window;
    ModalBoxCloser closer;

    QCOMPARE(runEventLoopUntil([&window] { return window.load->isEnabled(); }, 5000), exitCode);

    QCOMPARE(window.chip->text(), label);
    const QList<ModalBoxCloser::Record> boxes = messageBoxes(closer);
    QCOMPARE(boxes.size(), message.isEmpty() ? 0 : 1);
    if (!message.isEmpty()) {
        QCOMPARE(boxes.first().text, message);
        QVERIFY(isPlainWarning(boxes.first()));
    }
    // Clearing the file for a new revision is the start-up loop's work;
    // an identity of neither revision never gets that far.
    QCOMPARE(QSettings().value("custom").toString(), QStringLiteral("kept"));
    QCOMPARE(QSettings().value("chipid").toInt(), storedChipId);
}

void TestKitSession::firmwareIdentity_data()
{
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<int>("burstBytes"); // 0: one burst
    QTest::addColumn<QStringList>("reported"); // one message per reported text
    QTest::addColumn<QString>("label");
    QTest::addColumn<int>("exitCode");

    QTest::newRow("2.3 accepted") << QByteArray("2.3") << 0 << QStringList() << "Firmware ID: 2.3"
                                  << int(Done);
    QTest::newRow("2.4 ends the program")
        << QByteArray("2.4") << 0 << QStringList({ "2.4" }) << "Firmware ID: 2.4" << 0;
    // The line splits the record; the check sees it whole.
    QTest::newRow("2.3 in two bursts accepted")
        << QByteArray("2.3") << 2 << QStringList() << "Firmware ID: 2.3" << int(Done);
    // Two records, each checked: the program is ended once, with one box.
    QTest::newRow("a refusal in two records shows one box")
        << QByteArray("2.4.1") << 0 << QStringList({ "2.4" }) << "Firmware ID: .1" << 0;
}

void TestKitSession::firmwareIdentity()
{
    QFETCH(QByteArray, firmware);
    QFETCH(int, burstBytes);
    QFETCH(QStringList, reported);
    QFETCH(QString, label);
    QFETCH(int, exitCode);

    SimulatedKit kit;
    kit.setFirmwareVersion(firmware);
    kit.setReplyBursts(burstBytes, 50);
    // The chip's reply fits one burst, so only the firmware is split.
    kit.setReplyOverride('H', QByteArray("\x24\x6A"));
    KitWindow window;
    ModalBoxCloser closer;

    QCOMPARE(runEventLoopUntil([&window] { return window.load->isEnabled(); }, 5000), exitCode);

    QCOMPARE(window.firmware->text(), label);
    if (reported.isEmpty()) {
        QCOMPARE(window.chip->text(), QStringLiteral("Chip ID: 0x246A (Rev C)"));
        QCOMPARE(kit.requests(), QList<QByteArray>({ "=", "H" }));
    } else {
        // A refused firmware ends the program: the kit is asked nothing more.
        QCOMPARE(window.chip->text(), QStringLiteral("Chip ID: "));
        QCOMPARE(kit.requests(), QList<QByteArray>({ "=" }));
    }
    QStringList messages;
    for (const ModalBoxCloser::Record &box : messageBoxes(closer)) {
        QVERIFY(isPlainWarning(box));
        messages.append(box.text);
    }
    QStringList expected;
    for (const QString &text : qAsConst(reported))
        expected.append(QStringLiteral("Firmware version not compatible \nCurrent version: ") + text
                        + QStringLiteral("\nCompatible version: 2.3"));
    QCOMPARE(messages, expected);
}

void TestKitSession::kitThatAnswersNoReadLoadsNothing_data()
{
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QByteArray>("unansweredReads"); // besides silence
    QTest::newRow("silent kit") << true << QByteArray();
    QTest::newRow("kit answering only '=' and 'H'") << false << QByteArray("584");
    QTest::newRow("kit answering all but the audio range") << false << QByteArray("8");
}

// A kit that takes the read requests and sends nothing back (wrong firmware,
// a kit in a bad state) filled nothing: the file must be filled again from a
// kit that answers, and nothing may claim it up to date.
void TestKitSession::kitThatAnswersNoReadLoadsNothing()
{
    QFETCH(bool, silent);
    QFETCH(QByteArray, unansweredReads);

    writeIni(settingsFile, { { "chipid", 67 }, { "custom", "kept" } });
    SimulatedKit kit;
    kit.setSilent(silent);
    for (char command : unansweredReads)
        kit.setReplyOverride(command, QByteArray());
    KitWindow window;
    ModalBoxCloser closer;

    QCOMPARE(runEventLoopUntil([&window] { return window.load->isEnabled(); }, 5000), int(Done));

    // Unanswered identity requests are not reported.
    QCOMPARE(window.firmware->text(), QString(silent ? "Firmware ID: " : "Firmware ID: 2.3"));
    QCOMPARE(window.chip->text(), QString(silent ? "Chip ID: " : "Chip ID: 0x246A (Rev C)"));
    QCOMPARE(kit.requests(), QList<QByteArray>({ "=", "H", "5", "8", "4" }));
    QList<ModalBoxCloser::Record> boxes = messageBoxes(closer);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, QStringLiteral("The dev kit did not answer"));
    QVERIFY(isPlainWarning(boxes.first()));
    QCOMPARE(statusTexts(*window.window),
             QStringList({ "Not Saved", "Pending Changes", "Connected" }));
    QCOMPARE(QSettings().value("first_boot").toBool(), true);
    QCOMPARE(QSettings().value("custom").toString(), QStringLiteral("kept"));

    KitWindow::press(window.load);
    QCOMPARE(kit.requests().mid(5), QList<QByteArray>({ "5", "8", "4" }));
    boxes = messageBoxes(closer);
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.last().text, QStringLiteral("The dev kit did not answer"));
    QCOMPARE(window.sync(), QStringLiteral("Pending Changes"));

    // Answering again, the kit loads as any other.
    kit.setSilent(false);
    kit.clearReplyOverrides();
    KitWindow::press(window.load);
    QCOMPARE(messageBoxes(closer).size(), 2);
    QCOMPARE(window.sync(), QStringLiteral("Up To Date"));
}

// At 9600 baud the line hands every reply over a byte or two at a time.
void TestKitSession::pacedLineConnectsAndLoadsTheKitsValues()
{
    SimulatedKit kit;
    kit.setLinePacing(true);
    seedSensing(kit);
    AudioSettingsFixture::seedAudio(kit);
    seedRegisterValues(kit, REGISTER_MAP_REV_C);
    KitWindow window;
    ModalBoxCloser closer;
    QVERIFY(window.waitForConnection(6000));
    QCOMPARE(window.firmware->text(), QStringLiteral("Firmware ID: 2.3"));
    QCOMPARE(window.chip->text(), QStringLiteral("Chip ID: 0x246A (Rev C)"));

    KitWindow::press(window.load);

    QCOMPARE(kit.requests(), QList<QByteArray>({ "=", "H", "5", "8", "4" }));
    QCOMPARE(messageBoxes(closer).size(), 0);
    QVERIFY(holdsKitsAudioRange(kit));
    QCOMPARE(window.sync(), QStringLiteral("Up To Date"));
    for (int channel = 0; channel < 2; ++channel) {
        for (const SensingSeed &seed : SENSING_SEEDS) {
            const QString key = QLatin1String(seed.key);
            QVERIFY2(qAbs(storedSensing(channel, key).toDouble() - seed.channel[channel]) < 1e-4,
                     qPrintable(QString("%1 of channel %2").arg(key).arg(channel)));
        }
        for (const Register &reg : REGISTER_MAP_REV_C)
            QCOMPARE(storedRegisterWord(channel, reg.address),
                     kit.registerWord(channel, reg.address));
    }
}

void TestKitSession::loadFillsBothSensingEntriesAndForms()
{
    SimulatedKit kit;
    seedSensing(kit);
    KitWindow window;
    QVERIFY(window.waitForConnection());
    QCOMPARE(window.sync(), QStringLiteral("Pending Changes"));
    kit.clearRequests();

    KitWindow::press(window.load);

    QCOMPARE(kit.requests(), QList<QByteArray>({ "5", "8", "4" }));
    QCOMPARE(statusTexts(*window.window), QStringList({ "Not Saved", "Up To Date", "Connected" }));
    QSettings settings;
    QCOMPARE(SensingSettings::entryCount(settings), 4);
    for (int channel = 0; channel < 2; ++channel) {
        SensingChannel *form = window.forms.at(channel);
        QCOMPARE(form->selectedEntry(), channel);
        for (const SensingSeed &seed : SENSING_SEEDS) {
            const double expected = seed.channel[channel];
            const QString key = QLatin1String(seed.key);
            QVERIFY2(qAbs(storedSensing(channel, key).toDouble() - expected) < 1e-4,
                     qPrintable(key));
            const auto *box = form->findChild<QAbstractSpinBox *>(key);
            QVERIFY2(box, qPrintable(key));
            const double shown = seed.decimal ? qobject_cast<const QDoubleSpinBox *>(box)->value()
                                              : qobject_cast<const QSpinBox *>(box)->value();
            QVERIFY2(qAbs(shown - expected) < 1e-4, qPrintable(key));
        }
    }
    // The presets are no store for what the kit reports.
    QCOMPARE(storedSensing(2, "name").toString(), QStringLiteral("TDK PowerHap 2.5G"));
    QCOMPARE(storedSensing(2, "low_freq_feedback").toInt(), 100);
    QCOMPARE(storedSensing(3, "name").toString(), QStringLiteral("MIDE PPA-2014"));
}

void TestKitSession::loadStoresTheKitsAudioRange()
{
    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.waitForConnection());
    AudioSettingsFixture::seedAudio(kit);
    kit.clearRequests();

    KitWindow::press(window.load);

    QCOMPARE(kit.requests(), QList<QByteArray>({ "5", "8", "4" }));
    QVERIFY(holdsKitsAudioRange(kit));
    QCOMPARE(window.sync(), QStringLiteral("Up To Date"));
    // The grid, where the window has it, shows what the group holds.
    if (auto *grid = window.window->findChild<AudioSettingsWidget *>()) {
        const auto boxes = grid->findChildren<QDoubleSpinBox *>();
        QCOMPARE(boxes.size(), 16);
        for (const QDoubleSpinBox *box : boxes) {
            const int channel = box->property("channel").toInt();
            const int sw = box->property("sw").toInt();
            const int type = box->property("type").toInt();
            QCOMPARE(box->value(), kit.audioWord(channel, sw, type) / 100.0);
        }
    }
}

void TestKitSession::sendSequence_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("sensingOn");

    QTest::newRow("send, sensing on") << false << true;
    QTest::newRow("send, sensing switched off by the user") << false << false;
    QTest::newRow("send and save, sensing on") << true << true;
    QTest::newRow("send and save, sensing switched off by the user") << true << false;
}

void TestKitSession::sendSequence()
{
    QFETCH(bool, save);
    QFETCH(bool, sensingOn);

    SimulatedKit kit;
    seedSensing(kit);
    kit.setRegisterWord(1, DistinctAddress, DistinctWord);
    KitWindow window;
    QVERIFY(window.waitForConnection());
    // What the kit holds is what the window then sends back.
    KitWindow::press(window.load);
    if (!sensingOn)
        KitWindow::press(window.sensing);
    QVERIFY(kit.waitForRequests(sensingOn ? 5 : 6));
    kit.clearRequests();
    const QList<QByteArray> sensingA = sensingCommands(kit, 0);
    const QList<QByteArray> sensingB = sensingCommands(kit, 1);
    const QList<QByteArray> audio = audioCommands(kit);
    QCOMPARE(audio.size(), 16);
    const QList<QByteArray> registersA = registerWrites(kit, 0, REGISTER_MAP_REV_C);
    const QList<QByteArray> registersB = registerWrites(kit, 1, REGISTER_MAP_REV_C);
    QVERIFY(registersA != registersB);
    const QMap<int, quint16> registersBefore[2] = { kit.registers(0), kit.registers(1) };
    const QMap<QByteArray, qint16> audioBefore = kit.audio();
    ModalBoxCloser closer;

    KitWindow::press(save ? window.sendAndSave : window.send);

    QList<QByteArray> expected;
    if (sensingOn)
        expected << "D0";
    expected << sensingA << sensingB << audio << registersA << registersB << "D1";
    if (save)
        expected << eepromSaveRequests();
    QVERIFY(kit.waitForRequests(expected.size()));
    QTest::qWait(30);
    QCOMPARE(kit.requests(), expected);
    QCOMPARE(messageBoxes(closer).size(), 0);

    QCOMPARE(window.sync(), QStringLiteral("Up To Date"));
    QCOMPARE(window.saved(), save ? QStringLiteral("Saved") : QStringLiteral("Not Saved"));
    // Sending always leaves sensing on.
    QCOMPARE(window.sensing->text(), QStringLiteral("Deactivate Sensing"));
    QVERIFY(kit.switches().sensingEnabled);
    for (int channel = 0; channel < 2; ++channel) {
        QCOMPARE(kit.registers(channel), registersBefore[channel]);
        if (save) {
            QCOMPARE(kit.savedRegisters(channel), kit.registers(channel));
            QCOMPARE(kit.savedSensing(channel), kit.sensing(channel));
        }
    }
    QCOMPARE(kit.audio(), audioBefore);
    const QMap<QByteArray, qint16> savedAudio = save ? audioBefore : QMap<QByteArray, qint16>();
    QCOMPARE(kit.savedAudio(), savedAudio);
}

void TestKitSession::refusedRegisterSend_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("send") << false;
    QTest::newRow("send and save") << true;
}

void TestKitSession::refusedRegisterSend()
{
    QFETCH(bool, save);

    // Revision B's map has a field narrower in range than in bits.
    writeIni(settingsFile, { { "chipid", 66 }, { "first_boot", false } });
    int address = 0;
    quint16 word = 0;
    QVERIFY(outOfRangeWord(REGISTER_MAP_REV_B, &address, &word));
    SimulatedKit kit(SimulatedKit::RevisionB);
    kit.setChipId(0x2466);
    kit.setRegisterWord(1, address, word);
    KitWindow window;
    QVERIFY(window.waitForConnection());
    KitWindow::press(window.load);
    // An edit after the load, so the sync label has something to lose.
    auto *box = window.forms.at(0)->findChild<QSpinBox *>(QStringLiteral("nb_prd_long"));
    QVERIFY(box);
    box->setValue(box->value() + 1);
    QCOMPARE(window.sync(), QStringLiteral("Pending Changes"));
    QVERIFY(kit.waitForRequests(5));
    kit.clearRequests();
    ModalBoxCloser closer;

    KitWindow::press(save ? window.sendAndSave : window.send);

    const QList<ModalBoxCloser::Record> boxes = messageBoxes(closer);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text,
             QStringLiteral("REGISTER SEND FAIL: Fix registers highlighted in red."));
    // Sensing and the output range go out and sensing comes back on; no
    // register, and nothing saved.
    // The expected words are read from the kit once it has taken them all:
    // read earlier, channel A's edited word could still be the old one.
    const int expectedCount = 2 + sensingCommands(kit, 0).size() + sensingCommands(kit, 1).size()
        + audioCommands(kit).size();
    QVERIFY(kit.waitForRequests(expectedCount));
    QTest::qWait(30);
    const QList<QByteArray> expected = QList<QByteArray>({ "D0" }) + sensingCommands(kit, 0)
        + sensingCommands(kit, 1) + audioCommands(kit) + QList<QByteArray>({ "D1" });
    QCOMPARE(kit.requests(), expected);
    QCOMPARE(kit.sensingWord(0, '9'), quint16(box->value()));
    QVERIFY(kit.savedRegisters(0).isEmpty());
    QVERIFY(kit.savedSensing(0).isEmpty());
    QVERIFY(kit.savedAudio().isEmpty());
    QCOMPARE(statusTexts(*window.window),
             QStringList({ "Not Saved", "Pending Changes", "Connected" }));
    QCOMPARE(window.sensing->text(), QStringLiteral("Deactivate Sensing"));
}

void TestKitSession::sendAndSaveUnpluggedMidway()
{
    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.waitForConnection());
    kit.clearRequests();
    const QVariantMap before = settingsSnapshot();
    ModalBoxCloser closer;
    // In the middle of channel A's sensing parameters.
    constexpr int Received = 12;
    kit.setUnplugAfterRequests(Received);

    KitWindow::press(window.sendAndSave);

    QCOMPARE(window.connection(), QStringLiteral("Not Connected"));
    QCOMPARE(window.sync(), QStringLiteral("Pending Changes"));
    QCOMPARE(window.saved(), QStringLiteral("Not Saved"));
    // One box for the failed write; the requests after it go nowhere.
    const QList<ModalBoxCloser::Record> boxes = messageBoxes(closer);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text, LinkError);
    QVERIFY(isPlainWarning(boxes.first()));
    QCOMPARE(kit.requests().size(), Received);
    QVERIFY(kit.savedRegisters(0).isEmpty());
    QVERIFY(!window.load->isEnabled());

    QVariantMap after;
    QVERIFY(settingsFileParses(&after));
    QCOMPARE(after, before);
}

HPD_TEST_MAIN(TestKitSession)

#include "tst_kitsession.moc"
