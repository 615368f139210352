// The kit pulled out at one exchange of a whole-configuration operation:
// the window must neither crash nor hang, show at most the link's one error
// box, never claim success after a loss it noticed, and leave a settings
// file that still parses with every key it had.

#include "audio/audiosettingsfixture.h"
#include "shell/kitwindow.h"
#include "shell/sessionfiles.h"
#include "support/testmain.h"

namespace {

enum Operation { Load, Send, SendAndSave };

// Requests of each operation against a revision C kit with sensing on:
// Load '5' '8' '4'; Send 'D0', nineteen parameters per channel, the sixteen
// output-range values, the registers of A and B, 'D1'; Send && Save adds
// 'D0' '30' '31' '7' '10' '11' 'D1'.
constexpr int AudioValues = 16;
int sendRequests()
{
    return 1 + 2 * 19 + AudioValues + 2 * writtenRegisterAddresses(REGISTER_MAP_REV_C).size() + 1;
}

} // namespace

class TestKitUnplug : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void unplugAtExchange_data();
    void unplugAtExchange();

private:
    QString settingsFile;
};

void TestKitUnplug::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    settingsFile = QSettings().fileName();
}

void TestKitUnplug::init()
{
    // The output range is there to send whether or not a grid wrote it.
    QVariantMap file = { { "chipid", 67 }, { "first_boot", false }, { "custom", "kept" } };
    for (const QString &key : AudioSettingsFixture::defaultKeys())
        file.insert(AudioSettingsFixture::group() + QLatin1Char('/') + key, 1.5);
    writeIni(settingsFile, file);
}

void TestKitUnplug::unplugAtExchange_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("exchange"); // 1-based, counted from the operation's start

    QTest::newRow("load: sensing read") << int(Load) << 1;
    QTest::newRow("load: audio read") << int(Load) << 2;
    QTest::newRow("load: register read") << int(Load) << 3;

    // Every reconnection costs the poll's second, so Send is cut at the
    // edges of its phases, where one step hands over to the next.
    const int registers = writtenRegisterAddresses(REGISTER_MAP_REV_C).size();
    const int send = sendRequests();
    const QList<QPair<const char *, int>> sendPoints = {
        { "sensing off", 1 },
        { "first parameter of A", 2 },
        { "last parameter of A", 20 },
        { "first parameter of B", 21 },
        { "last parameter of B", 39 },
        { "first audio value", 40 },
        { "last audio value", 39 + AudioValues },
        { "first register of A", 40 + AudioValues },
        { "last register of A", 39 + AudioValues + registers },
        { "first register of B", 40 + AudioValues + registers },
        { "last register of B", send - 1 },
        { "sensing back on", send },
    };
    for (const auto &point : sendPoints)
        QTest::addRow("send: %s", point.first) << int(Send) << point.second;

    QTest::addRow("send and save: a parameter of B") << int(SendAndSave) << 30;
    const char *saveSteps[]
        = { "sensing off",      "save sensing A",   "save sensing B", "save audio",
            "save registers A", "save registers B", "sensing on" };
    for (int i = 0; i < 7; ++i)
        QTest::addRow("send and save: %s", saveSteps[i]) << int(SendAndSave) << send + 1 + i;
}

void TestKitUnplug::unplugAtExchange()
{
    QFETCH(int, operation);
    QFETCH(int, exchange);

    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.complete());
    QVERIFY(window.waitForConnection());
    kit.clearRequests();
    QVariantMap before;
    QVERIFY(settingsFileParses(&before));
    QVERIFY(before.contains("custom"));
    ModalBoxCloser closer;
    kit.setUnplugAfterRequests(exchange);

    QPushButton *button = operation == Load ? window.load
        : operation == Send                 ? window.send
                                            : window.sendAndSave;
    KitWindow::press(button);
    const QString sync = window.sync();
    const QString saved = window.saved();

    QTRY_VERIFY_WITH_TIMEOUT(!kit.isPluggedIn(), testTimeout(2000));
    // The kit heard exactly what came before its cable went.
    QCOMPARE(kit.requests().size(), exchange);

    const QList<ModalBoxCloser::Record> boxes = messageBoxes(closer);
    QVERIFY2(boxes.size() <= 1, qPrintable(QString::number(boxes.size())));
    if (!boxes.isEmpty()) {
        QCOMPARE(boxes.first().text,
                 QStringLiteral("There was an error communicating with the dev kit"));
        QVERIFY(isPlainWarning(boxes.first()));
    }
    // A read that never came back, or a write that failed, is a loss the
    // window has seen before it judges the operation.
    if (operation == Load || !boxes.isEmpty()) {
        QVERIFY(sync != QLatin1String("Up To Date"));
        QVERIFY(saved != QLatin1String("Saved"));
    }
    QVERIFY(window.waitForDisconnection());

    QVariantMap after;
    QVERIFY(settingsFileParses(&after));
    QCOMPARE(missingKeys(before, after), QStringList());
    if (operation != Load)
        QCOMPARE(after, before);
}

HPD_TEST_MAIN(TestKitUnplug)

#include "tst_kitunplug.moc"
