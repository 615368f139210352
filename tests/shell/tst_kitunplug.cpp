// The kit pulled out at one exchange of a whole-configuration operation:
// the window must neither crash nor hang, show at most the link's one error
// box, never claim success after a loss it noticed, and leave a settings
// file that still parses with every key it had. Plugged back in while the
// error box is open, the kit must get nothing more of the cut operation,
// and the window must not claim the operation's success on its behalf, also
// while the platform still lists the pulled kit and gives the kit plugged
// back a new node. Gone and back at a new node between two polls, the kit is
// greeted there as a new connection.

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

QPushButton *operationButton(const KitWindow &window, int operation)
{
    return operation == Load ? window.load : operation == Send ? window.send : window.sendAndSave;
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
    void replugDuringErrorBox_data();
    void replugDuringErrorBox();
    void backAtANewNodeBetweenPolls_data();
    void backAtANewNodeBetweenPolls();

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

    KitWindow::press(operationButton(window, operation));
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

void TestKitUnplug::replugDuringErrorBox_data()
{
    QTest::addColumn<int>("operation");
    QTest::addColumn<int>("exchange"); // 1-based, counted from the operation's start
    QTest::addColumn<QByteArray>("cutRequest"); // how the request at the cut starts
    QTest::addColumn<int>("listingLagMs"); // how long the pulled kit stays listed

    // A cut at a read opens the box under its reply, one at a write at the
    // next write.
    const int registers = writtenRegisterAddresses(REGISTER_MAP_REV_C).size();
    for (int lag : { 0, 400 }) {
        QTest::addRow("load: sensing read, listed %d ms", lag)
            << int(Load) << 1 << QByteArray("5") << lag;
        QTest::addRow("load: register read, listed %d ms", lag)
            << int(Load) << 3 << QByteArray("4") << lag;
        QTest::addRow("send: sensing off, listed %d ms", lag)
            << int(Send) << 1 << QByteArray("D0") << lag;
        QTest::addRow("send: a register of B, listed %d ms", lag)
            << int(Send) << 40 + AudioValues + registers + 2 << QByteArray("01") << lag;
        QTest::addRow("send and save: a parameter of A, listed %d ms", lag)
            << int(SendAndSave) << 5 << QByteArray("20") << lag;
        QTest::addRow("send and save: a register of A, listed %d ms", lag)
            << int(SendAndSave) << 40 + AudioValues + 3 << QByteArray("00") << lag;
    }
}

void TestKitUnplug::replugDuringErrorBox()
{
    QFETCH(int, operation);
    QFETCH(int, exchange);
    QFETCH(QByteArray, cutRequest);
    QFETCH(int, listingLagMs);

    SimulatedKit kit;
    kit.setListingLag(listingLagMs);
    KitWindow window;
    QVERIFY(window.complete());
    QVERIFY(window.waitForConnection());
    const QString firstNode = kit.portName();
    kit.clearRequests();
    ModalBoxCloser closer;
    int requestsAtReplug = -1;
    bool replugged = false;
    QString connectionAtTheBox;
    closer.setHandler([&](QWidget *) {
        if (requestsAtReplug < 0) {
            connectionAtTheBox = window.connection();
            requestsAtReplug = kit.requests().size();
            replugged = kit.plugIn();
        }
        return false; // the closer presses OK
    });
    kit.setUnplugAfterRequests(exchange);

    KitWindow::press(operationButton(window, operation));
    const QString sync = window.sync();
    const QString saved = window.saved();

    const QList<ModalBoxCloser::Record> boxes = messageBoxes(closer);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text,
             QStringLiteral("There was an error communicating with the dev kit"));
    QVERIFY(replugged);
    QVERIFY(kit.portName() != firstNode);
    // The loss is announced before its box.
    QCOMPARE(connectionAtTheBox, QStringLiteral("Not Connected"));
    QCOMPARE(requestsAtReplug, exchange);
    QVERIFY(kit.requests().at(exchange - 1).startsWith(cutRequest));
    QVERIFY(sync != QLatin1String("Up To Date"));
    QVERIFY(saved != QLatin1String("Saved"));

    // The next poll greets the kit that came back, and that is all it gets.
    QVERIFY(window.waitForConnection());
    QTest::qWait(30);
    QCOMPARE(kit.requests().mid(exchange), QList<QByteArray>({ "=", "H" }));
    QCOMPARE(statusTexts(*window.window),
             QStringList({ "Not Saved", "Pending Changes", "Connected" }));
    for (int channel = 0; channel < 2; ++channel) {
        QVERIFY(kit.savedRegisters(channel).isEmpty());
        QVERIFY(kit.savedSensing(channel).isEmpty());
    }
}

void TestKitUnplug::backAtANewNodeBetweenPolls_data()
{
    QTest::addColumn<int>("listingLagMs");
    QTest::newRow("old node delisted at once") << 0;
    QTest::newRow("old node listed 400 ms more") << 400;
}

void TestKitUnplug::backAtANewNodeBetweenPolls()
{
    QFETCH(int, listingLagMs);

    SimulatedKit kit;
    kit.setListingLag(listingLagMs);
    KitWindow window;
    QVERIFY(window.waitForConnection());
    ModalBoxCloser closer;
    KitWindow::press(window.load);
    QCOMPARE(window.sync(), QStringLiteral("Up To Date"));
    const QString firstNode = kit.portName();
    kit.clearRequests();

    kit.unplug();
    QVERIFY(kit.plugIn());
    QVERIFY(kit.portName() != firstNode);
    // The greeting at the new node, after the loss reset the labels.
    QVERIFY(kit.waitForRequests(2, testTimeout(3000 + listingLagMs)));
    QVERIFY(window.waitForConnection());
    QTest::qWait(30);
    QCOMPARE(kit.requests(), QList<QByteArray>({ "=", "H" }));
    QCOMPARE(statusTexts(*window.window),
             QStringList({ "Not Saved", "Pending Changes", "Connected" }));
    QCOMPARE(window.firmware->text(), QStringLiteral("Firmware ID: 2.3"));

    KitWindow::press(window.load);
    QCOMPARE(kit.requests().mid(2), QList<QByteArray>({ "5", "8", "4" }));
    QCOMPARE(window.sync(), QStringLiteral("Up To Date"));
    QCOMPARE(messageBoxes(closer).size(), 0);
}

HPD_TEST_MAIN(TestKitUnplug)

#include "tst_kitunplug.moc"
