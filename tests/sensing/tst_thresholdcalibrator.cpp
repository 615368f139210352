/*
 * Tests the countdown page for measuring a piezo threshold together with its controller, with no
 * serial device attached. A press on the page asks for sensing and sends "A"; six timer ticks
 * later the page asks for the result, the controller sends "B", and the rig answers from inside
 * that same signal. The reply comes back through Dispatch(), is scaled by 0.75 and ends up in the
 * page's label. Since the whole path is made of direct calls, tests can check the label and the
 * recorded requests straight after a tick.
 */
#include "link/serialcontroller.h"
#include "sensing/sensingfixture.h"
#include "sensing/thresholdcalibratorcontroller.h"
#include "sensing/thresholdcalibratorwidget.h"
#include "support/testmain.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>

using namespace SensingFixture;

// The page wired to its controller as the main window wires them, with the
// kit answering 'B' with the given pieces.
class MeasurementRig
{
public:
    explicit MeasurementRig(const QList<QByteArray> &reply = { "100" })
        : controller(&serial, nullptr)
        , page(nullptr)
        , recorder(&controller)
        , results(&controller, &ThresholdCalibratorController::sigSetMaxThreshold)
    {
        // The reply list is captured by value because the connection outlives the constructor
        // argument. Each piece goes back with the read type of the request, which the controller
        // needs to see as ReadThreshold before it emits a result.
        QObject::connect(&controller, &SerialDispatcher::sigSendData,
                         [this, reply](QByteArray data, int, int, ReadType type) {
                             if (data == "B") {
                                 for (const QByteArray &piece : reply)
                                     controller.Dispatch(piece, 3, type);
                             }
                         });
        QObject::connect(&page, &ThresholdCalibratorWidget::sigCalibrateThreshold, &controller,
                         &ThresholdCalibratorController::setMaxThreshold);
        QObject::connect(&page, &ThresholdCalibratorWidget::sigGetMaxThreshold, &controller,
                         &ThresholdCalibratorController::getMaxThreshold);
        QObject::connect(&controller, &ThresholdCalibratorController::sigSetMaxThreshold, &page,
                         &ThresholdCalibratorWidget::setMaxThreshold);
        // Stands in for the sensing switch by adding "D1" to the list that also holds the
        // controller's requests, so one comparison can check the order across both signals.
        QObject::connect(&page, &ThresholdCalibratorWidget::sigEnableSensing, [this] {
            recorder.requests.append({ "D1", 2, 0, ReadNone });
        });
    }

    QString label() const { return page.findChild<QLabel *>()->text(); }
    QPushButton *button() const { return page.findChild<QPushButton *>(); }
    QTimer *timer() const { return page.findChild<QTimer *>(); }
    // Calls the timeout slot directly, so a countdown takes no real time and does not depend on
    // the event loop.
    void ticks(int n)
    {
        for (int i = 0; i < n; ++i)
            page.timerTimeout();
    }

    // Members are built in this order: serial comes before the controller that takes its address,
    // and the controller before the recorder and the spy that watch it.
    SerialController serial;
    ThresholdCalibratorController controller;
    ThresholdCalibratorWidget page;
    RequestRecorder recorder;
    QSignalSpy results;
};

// Qt Test runs the private slots as tests, with scaledResult_data() supplying the rows for
// scaledResult(). Q_OBJECT in a source file is why the .moc file is included at the end.
class TestThresholdCalibrator : public QObject
{
    Q_OBJECT

private slots:
    void initialPage();
    void requests();
    void scaledResult_data();
    void scaledResult();
    void countdownThenFetch();
    void replyInTwoPieces();
    void noReplyKeepsCountdown();
    void setEnabledCancelsCountdown();
    void pressingTwiceFetchesOnce();
    void timerDrivesCountdown();
};

static QString secondsLeftText(int seconds)
{
    return QStringLiteral("You have %1 seconds left to press the piezo").arg(seconds);
}

void TestThresholdCalibrator::initialPage()
{
    MeasurementRig rig;
    QCOMPARE(rig.button()->text(), QStringLiteral("Measure"));
    QCOMPARE(rig.button()->minimumWidth(), 150);
    QCOMPARE(rig.button()->maximumWidth(), 150);
    QCOMPARE(rig.label(),
             QStringLiteral("Press button to start measuring. Then press on channel A piezo."));
    QVERIFY(!rig.timer()->isActive());
}

void TestThresholdCalibrator::requests()
{
    MeasurementRig rig;
    rig.controller.setMaxThreshold();
    rig.controller.getMaxThreshold();
    QCOMPARE(rig.recorder.requests.size(), 2);
    const Request start = rig.recorder.requests.at(0);
    const Request fetch = rig.recorder.requests.at(1);
    QCOMPARE(start.data, QByteArray("A"));
    QCOMPARE(start.count, 1);
    QCOMPARE(start.readDataCount, 0);
    QCOMPARE(start.readType, ReadNone);
    QCOMPARE(fetch.data, QByteArray("B"));
    QCOMPARE(fetch.count, 1);
    QCOMPARE(fetch.readDataCount, 3);
    QCOMPARE(fetch.readType, ReadThreshold);
}

void TestThresholdCalibrator::scaledResult_data()
{
    QTest::addColumn<QByteArray>("piece");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("shown"); // INT_MIN: nothing emitted

    QTest::newRow("100") << QByteArray("100") << int(ReadThreshold) << 75;
    QTest::newRow("3, 2.25 down") << QByteArray("3") << int(ReadThreshold) << 2;
    QTest::newRow("2, 1.5 up") << QByteArray("2") << int(ReadThreshold) << 2;
    QTest::newRow("1, 0.75 up") << QByteArray("1") << int(ReadThreshold) << 1;
    QTest::newRow("-2, away from zero") << QByteArray("-2") << int(ReadThreshold) << -2;
    // The explicit length keeps the NUL in the array; without it the constructor would stop after
    // "12".
    QTest::newRow("ends at NUL") << QByteArray("12\0", 3) << int(ReadThreshold) << 9;
    QTest::newRow("not a number") << QByteArray("1x") << int(ReadThreshold) << 0;
    QTest::newRow("empty") << QByteArray() << int(ReadThreshold) << 0;
    QTest::newRow("sensing reply") << QByteArray("100") << int(ReadSensing) << INT_MIN;
    QTest::newRow("chip id reply") << QByteArray("100") << int(ReadChipId) << INT_MIN;
}

void TestThresholdCalibrator::scaledResult()
{
    QFETCH(QByteArray, piece);
    QFETCH(int, type);
    QFETCH(int, shown);
    MeasurementRig rig;
    const QString before = rig.label();

    rig.controller.Dispatch(piece, 3, ReadType(type));

    if (shown == INT_MIN) {
        QCOMPARE(rig.results.count(), 0);
        QCOMPARE(rig.label(), before);
    } else {
        QCOMPARE(rig.results.count(), 1);
        QCOMPARE(rig.results.at(0).at(0).toInt(), shown);
        QCOMPARE(rig.label(), QStringLiteral("The measured value is %1").arg(shown));
    }
}

void TestThresholdCalibrator::countdownThenFetch()
{
    MeasurementRig rig;
    QTest::mouseClick(rig.button(), Qt::LeftButton);

    QCOMPARE(rig.label(), secondsLeftText(6));
    QVERIFY(rig.timer()->isActive());
    // Sensing is asked for before the measurement starts.
    QCOMPARE(rig.recorder.bytes(), (QList<QByteArray> { "D1", "A" }));

    for (int seconds = 5; seconds >= 1; --seconds) {
        rig.ticks(1);
        QCOMPARE(rig.label(), secondsLeftText(seconds));
    }
    // Five ticks have brought the count from 6 to 1 and nothing new was sent; only the sixth
    // fetches and stops the timer.
    QCOMPARE(rig.recorder.bytes().size(), 2);
    QVERIFY(rig.timer()->isActive());

    rig.ticks(1);
    QCOMPARE(rig.recorder.bytes(), (QList<QByteArray> { "D1", "A", "B" }));
    QVERIFY(!rig.timer()->isActive());
    QCOMPARE(rig.label(), QStringLiteral("The measured value is 75"));
}

// Pieces are not joined: "100" gives 75, then "0" gives 0, and the label keeps the later one.
void TestThresholdCalibrator::replyInTwoPieces()
{
    MeasurementRig rig(QList<QByteArray> { "100", "0" });
    rig.page.calibrate();
    rig.ticks(6);
    QCOMPARE(rig.results.count(), 2);
    QCOMPARE(rig.results.at(0).at(0).toInt(), 75);
    QCOMPARE(rig.results.at(1).at(0).toInt(), 0);
    QCOMPARE(rig.label(), QStringLiteral("The measured value is 0"));
}

void TestThresholdCalibrator::noReplyKeepsCountdown()
{
    // Braces are needed here, as with parentheses this line would declare a function.
    MeasurementRig rig { QList<QByteArray>() }; // the kit stays silent
    rig.page.calibrate();
    rig.ticks(6);
    QCOMPARE(rig.recorder.bytes().last(), QByteArray("B"));
    // The zero text must be set before the fetch is sent, or it would overwrite a reply that
    // arrives during the call.
    QCOMPARE(rig.label(), secondsLeftText(0));
}

void TestThresholdCalibrator::setEnabledCancelsCountdown()
{
    MeasurementRig rig;
    rig.page.calibrate();
    rig.ticks(3);

    rig.page.setEnabled(false);

    QVERIFY(!rig.timer()->isActive());
    QVERIFY(!rig.button()->isEnabled());
    // Only the button: the page itself stays enabled.
    QVERIFY(rig.page.isEnabled());
    QCOMPARE(rig.label(),
             QStringLiteral("1. Press button to measure.\n2. Then press the piezo on channel A."));
    QVERIFY(!rig.recorder.bytes().contains("B"));

    // Enabling again does not resume the cancelled countdown.
    rig.page.setEnabled(true);
    QVERIFY(rig.button()->isEnabled());
    QVERIFY(!rig.timer()->isActive());
}

void TestThresholdCalibrator::pressingTwiceFetchesOnce()
{
    MeasurementRig rig;
    rig.page.calibrate();
    rig.ticks(3);
    rig.page.calibrate();
    QCOMPARE(rig.label(), secondsLeftText(6));
    // Eight ticks in all by now, more than the first press needed, so a "B" here would mean its
    // countdown had survived the restart.
    rig.ticks(5);
    QCOMPARE(rig.recorder.bytes().count("B"), 0);
    rig.ticks(1);
    QCOMPARE(rig.recorder.bytes(), (QList<QByteArray> { "D1", "A", "D1", "A", "B" }));
}

void TestThresholdCalibrator::timerDrivesCountdown()
{
    MeasurementRig rig;
    QCOMPARE(rig.timer()->interval(), 1000);
    QVERIFY(!rig.timer()->isSingleShot());
    rig.page.calibrate();
    // The only test that waits for the real timer: the first tick is due after one second, and the
    // text stays for another, long enough for the polling to see it.
    QTRY_COMPARE_WITH_TIMEOUT(rig.label(), secondsLeftText(5), 3000);
}

HPD_TEST_MAIN(TestThresholdCalibrator)
#include "tst_thresholdcalibrator.moc"
