// A force measurement run from the main window against the simulated kit:
// what the kit receives when "Measure" is pressed with sensing on or off,
// and a countdown cut short by the kit going away.

#include "sensing/thresholdcalibratorwidget.h"
#include "shell/kitwindow.h"
#include "shell/sessionfiles.h"
#include "support/testmain.h"

namespace {

// Waits for n requests, then a little longer so that a surplus one also shows up. The result of
// the wait is ignored: callers compare the whole list, which reveals missing requests too.
QList<QByteArray> requestsSettled(const SimulatedKit &kit, int n)
{
    kit.waitForRequests(n, testTimeout(2000));
    QTest::qWait(30);
    return kit.requests();
}

} // namespace

// Q_OBJECT in a source file needs the moc include at the end.
class TestMeasurementInWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void measure_data();
    void measure();
    void unplugDuringCountdown();

private:
    QString settingsFile;
};

void TestMeasurementInWindow::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Read only after the names and format are set, since the path follows from them.
    settingsFile = QSettings().fileName();
}

// Qt Test runs this before every data row, so each starts from the same file.
void TestMeasurementInWindow::init()
{
    // Already filled from a kit: a connection loads nothing.
    writeIni(settingsFile, { { "chipid", 67 }, { "first_boot", false } });
}

void TestMeasurementInWindow::measure_data()
{
    QTest::addColumn<bool>("sensingOffFirst");
    QTest::addColumn<int>("presses");
    QTest::addColumn<QList<QByteArray>>("commands"); // after any sensing toggle

    QTest::newRow("sensing on: start only") << false << 1 << QList<QByteArray>({ "A", "B" });
    QTest::newRow("sensing off: switched on first")
        << true << 1 << QList<QByteArray>({ "D1", "A", "B" });
    // The first press already turned sensing on, so D1 comes once. Each press sends A, but only
    // the last countdown reaches B.
    QTest::newRow("pressed twice: two starts, one fetch")
        << true << 2 << QList<QByteArray>({ "D1", "A", "A", "B" });
}

void TestMeasurementInWindow::measure()
{
    QFETCH(bool, sensingOffFirst);
    QFETCH(int, presses);
    QFETCH(QList<QByteArray>, commands);

    SimulatedKit kit;
    kit.setMeasuredForce(100);
    KitWindow window;
    QVERIFY(window.complete());
    QVERIFY(window.waitForConnection());
    if (sensingOffFirst) {
        // Drops the connection's traffic so that D0 is all the toggle is checked against.
        kit.clearRequests();
        KitWindow::press(window.sensing);
        QCOMPARE(requestsSettled(kit, 1), QList<QByteArray>({ "D0" }));
    }
    // D0 must not count towards the expected commands.
    kit.clearRequests();

    auto *page = window.window->findChild<ThresholdCalibratorWidget *>();
    auto *measureButton = page->findChild<QPushButton *>();
    auto *label = page->findChild<QLabel *>();
    for (int i = 0; i < presses; ++i) {
        KitWindow::press(measureButton);
        // The countdown ticks short of the fetch: a second press restarts it.
        for (int tick = 0; tick < 5; ++tick)
            QMetaObject::invokeMethod(page, "timerTimeout");
    }
    // Five ticks after the last press leave one second. Without the restart, two presses would add
    // up to ten ticks and pass the fetch, which comes on the sixth.
    QCOMPARE(label->text(), QStringLiteral("You have 1 seconds left to press the piezo"));
    QMetaObject::invokeMethod(page, "timerTimeout");

    // This wait also runs the event loop, so it must come before the label is read: the reply to B
    // arrives meanwhile. The simulated force of 100 is shown as 75.
    QCOMPARE(requestsSettled(kit, commands.size()), commands);
    QCOMPARE(window.sensing->text(), QStringLiteral("Deactivate Sensing"));
    QCOMPARE(label->text(), QStringLiteral("The measured value is 75"));
}

void TestMeasurementInWindow::unplugDuringCountdown()
{
    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.waitForConnection());
    kit.clearRequests();
    auto *page = window.window->findChild<ThresholdCalibratorWidget *>();
    auto *timer = page->findChild<QTimer *>();
    KitWindow::press(page->findChild<QPushButton *>());
    QVERIFY(timer->isActive());
    // Waiting for A before unplugging makes it the known last request, so the final comparison
    // shows that the cut countdown sent nothing more.
    QCOMPARE(requestsSettled(kit, 1), QList<QByteArray>({ "A" }));

    kit.unplug();
    QVERIFY(window.waitForDisconnection());

    // A timer left running would carry the countdown on to its fetch with no kit connected.
    QVERIFY(!timer->isActive());
    QVERIFY(!page->findChild<QPushButton *>()->isEnabled());
    QCOMPARE(page->findChild<QLabel *>()->text(),
             QStringLiteral("1. Press button to measure.\n2. Then press the piezo on channel A."));
    QCOMPARE(kit.requests(), QList<QByteArray>({ "A" }));
}

HPD_TEST_MAIN(TestMeasurementInWindow)

#include "tst_measurementinwindow.moc"
