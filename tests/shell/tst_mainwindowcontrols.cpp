// The control column against the simulated kit: which device controls the
// user can reach with and without the kit, and what each toggle sends.

#include "audio/audiopagecontrols.h"
#include "registers/registerwidget.h"
#include "sensing/sensingwidget.h"
#include "sensing/thresholdcalibratorwidget.h"
#include "shell/kitwindow.h"
#include "shell/sessionfiles.h"
#include "support/testmain.h"

#include <QTabWidget>

namespace {

// The device controls that are enabled, by short names.
QStringList enabledControls(const KitWindow &kit)
{
    // Names are appended in the order AllControls lists them. The tests compare whole lists and
    // QStringList equality depends on order, so a new control has to take the same place here and
    // there.
    QStringList names;
    const QList<QPair<QWidget *, QString>> controls = {
        { kit.load, "load" },
        { kit.send, "send" },
        { kit.sendAndSave, "save" },
        { kit.power, "power" },
        { kit.oscillator, "oscillator" },
        { kit.channelSelector, "channel" },
        { kit.sensing, "sensing" },
        { kit.output, "output" },
    };
    // isEnabled() is also false when any ancestor is disabled, so a control drops out whether it
    // was disabled itself or through the page or group around it.
    for (const auto &control : controls) {
        if (control.first->isEnabled())
            names.append(control.second);
    }
    const auto registerSends
        = kit.window->findChild<RegisterWidget *>()->findChildren<QPushButton *>();
    // Three outcomes: all buttons enabled gives "register sends", a part of them gives "some
    // register sends", none gives no entry. The partial name is not in AllControls, so a
    // half-updated page fails the comparison instead of passing as enabled. The test for more than
    // zero keeps a page without buttons, where 0 == 0, from counting as enabled.
    const int enabledSends = int(std::count_if(registerSends.begin(), registerSends.end(),
                                               [](QPushButton *b) { return b->isEnabled(); }));
    if (enabledSends == registerSends.size() && enabledSends > 0)
        names.append("register sends");
    else if (enabledSends > 0)
        names.append("some register sends");
    // The first push button found under the calibrator stands for it. The result is used directly,
    // so the window must already hold the widget and its button.
    auto *measure
        = kit.window->findChild<ThresholdCalibratorWidget *>()->findChild<QPushButton *>();
    if (measure->isEnabled())
        names.append("measure");
    if (AudioPageControls(kit.window->findChild<AudioWidget *>()).file->isEnabled())
        names.append("audio file");
    return names;
}

// What enabledControls() returns with a kit connected, outputs on and no toggle holding the others
// back. Same order as the appends there.
const QStringList AllControls
    = { "load",    "send",   "save",           "power",   "oscillator", "channel",
        "sensing", "output", "register sends", "measure", "audio file" };

// The order is the one the captionsAfter column uses: oscillator, output, sensing, power.
QStringList captions(const KitWindow &kit)
{
    return { kit.oscillator->text(), kit.output->text(), kit.sensing->text(), kit.power->text() };
}

// A caption names what the next press will do, not the present state: "Deactivate Sensing" means
// that sensing is on. At the start sensing, outputs and power are on and the oscillator is off.
const QStringList InitialCaptions
    = { "Start Oscillator on SDO", "Disable All Output", "Deactivate Sensing", "Power Down" };

// Everything the kit received from now on, once at least n requests are in
// and the line has stayed quiet a moment longer.
QList<QByteArray> requestsSettled(const SimulatedKit &kit, int n)
{
    // The result of the wait is not checked here: if too few requests arrive, the caller's
    // comparison fails and shows what did come.
    kit.waitForRequests(n, testTimeout(2000));
    // The extra wait keeps the event loop running, so a request too many still lands in the list
    // and fails the comparison. Without it a surplus command sent slightly late would go
    // unnoticed.
    QTest::qWait(30);
    return kit.requests();
}

} // namespace

class TestMainWindowControls : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void deviceControlsFollowTheKit();
    void toggles_data();
    void toggles();
    void toggleThatLosesTheKitLeavesAllDisabled_data();
    void toggleThatLosesTheKitLeavesAllDisabled();
    void newConnectionResetsCaptionsWithoutCommands();
    void registerSendSwitchesSensingOffFirst_data();
    void registerSendSwitchesSensingOffFirst();

private:
    // Set once in initTestCase() and used by init() before each test function and each data row.
    QString settingsFile;
};

void TestMainWindowControls::initTestCase()
{
    // Both names and the default format must be set before the QSettings below is constructed,
    // because it derives its file path from them.
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    settingsFile = QSettings().fileName();
}

void TestMainWindowControls::init()
{
    // A file already filled from a kit: a connection loads nothing.
    writeIni(settingsFile, { { "chipid", 67 }, { "first_boot", false } });
}

void TestMainWindowControls::deviceControlsFollowTheKit()
{
    // The window comes up before any kit exists, so the first checks see the state without a
    // connection. The other tests create the kit first.
    KitWindow window;
    QVERIFY(window.complete());
    QCOMPARE(enabledControls(window), QStringList());
    // Only the device controls: sensing settings and the register page's
    // choices stay usable while the kit is absent.
    QVERIFY(window.window->findChild<SensingWidget *>()->isEnabled());
    QVERIFY(window.window->findChild<QComboBox *>(QStringLiteral("displayType"))->isEnabled());

    SimulatedKit kit;
    QVERIFY(window.waitForConnection());
    QCOMPARE(enabledControls(window), AllControls);
    QCOMPARE(window.firmware->text(), QStringLiteral("Firmware ID: 2.3"));
    QCOMPARE(window.chip->text(), QStringLiteral("Chip ID: 0x246A (Rev C)"));

    // The kit object stays alive and only the connection goes. The labels must lose the values
    // read from the kit but keep their prefixes.
    kit.unplug();
    QVERIFY(window.waitForDisconnection());
    QCOMPARE(enabledControls(window), QStringList());
    QCOMPARE(window.firmware->text(), QStringLiteral("Firmware ID: "));
    QCOMPARE(window.chip->text(), QStringLiteral("Chip ID: "));
    QCOMPARE(statusTexts(*window.window),
             QStringList({ "Not Saved", "Pending Changes", "Not Connected" }));
}

// Each row gives the presses in order, the exact requests they must cause, and the captions and
// enabled controls afterwards. Sensing is on at the start, so the first press of another toggle
// sends "D0" ahead of its own command, and nothing but the sensing button turns it on again.
void TestMainWindowControls::toggles_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QList<QByteArray>>("commands");
    QTest::addColumn<QStringList>("captionsAfter"); // oscillator, output, sensing, power
    QTest::addColumn<QStringList>("enabled");

    const QString startOsc = "Start Oscillator on SDO";
    const QString stopOsc = "Stop Oscillator on SDO";
    const QString disableOut = "Disable All Output";
    const QString enableOut = "Enable All Output";
    const QString deactivate = "Deactivate Sensing";
    const QString activate = "Activate Sensing";
    const QString down = "Power Down";
    const QString up = "Power Up";

    QTest::newRow("sensing off") << QStringList({ "sensing" }) << QList<QByteArray>({ "D0" })
                                 << QStringList({ startOsc, disableOut, activate, down })
                                 << AllControls;
    QTest::newRow("sensing off and on")
        << QStringList({ "sensing", "sensing" }) << QList<QByteArray>({ "D0", "D1" })
        << QStringList({ startOsc, disableOut, deactivate, down }) << AllControls;
    QTest::newRow("power down leaves only its button")
        << QStringList({ "power" }) << QList<QByteArray>({ "D0", ">" })
        << QStringList({ startOsc, disableOut, activate, up }) << QStringList({ "power" });
    QTest::newRow("power up again, sensing stays off")
        << QStringList({ "power", "power" }) << QList<QByteArray>({ "D0", ">", "<" })
        << QStringList({ startOsc, disableOut, activate, down }) << AllControls;
    // The selected index goes into the command: index 1, then 1 for on, makes "C11". On the
    // default channel, index 0, starting and stopping give "C01" and "C00", as in the next row.
    QTest::newRow("oscillator on B leaves only its button")
        << QStringList({ "select B", "oscillator" }) << QList<QByteArray>({ "D0", "C11" })
        << QStringList({ stopOsc, disableOut, activate, down }) << QStringList({ "oscillator" });
    QTest::newRow("oscillator on A stopped, sensing stays off")
        << QStringList({ "oscillator", "oscillator" }) << QList<QByteArray>({ "D0", "C01", "C00" })
        << QStringList({ startOsc, disableOut, activate, down }) << AllControls;
    // Expected wherever a row ends with the outputs disabled but power on and the oscillator
    // stopped.
    QStringList allButAudio = AllControls;
    allButAudio.removeAll(QStringLiteral("audio file"));
    QTest::newRow("output off disables only the Audio page")
        << QStringList({ "output" }) << QList<QByteArray>({ "D0", "F" })
        << QStringList({ startOsc, enableOut, activate, down }) << allButAudio;
    QTest::newRow("output off and on")
        << QStringList({ "output", "output" }) << QList<QByteArray>({ "D0", "F", "G" })
        << QStringList({ startOsc, disableOut, activate, down }) << AllControls;
    // Lifting the one lock gives back what the outputs allow: the Audio
    // page stays off while they are disabled.
    QTest::newRow("output off, power down and up")
        << QStringList({ "output", "power", "power" }) << QList<QByteArray>({ "D0", "F", ">", "<" })
        << QStringList({ startOsc, enableOut, activate, down }) << allButAudio;
    QTest::newRow("output off, oscillator on and off")
        << QStringList({ "output", "oscillator", "oscillator" })
        << QList<QByteArray>({ "D0", "F", "C01", "C00" })
        << QStringList({ startOsc, enableOut, activate, down }) << allButAudio;
    // The one "D0" comes from the sensing press; the power press then adds only ">".
    QTest::newRow("sensing already off: no second D0")
        << QStringList({ "sensing", "power" }) << QList<QByteArray>({ "D0", ">" })
        << QStringList({ startOsc, disableOut, activate, up }) << QStringList({ "power" });
}

void TestMainWindowControls::toggles()
{
    QFETCH(QStringList, presses);
    QFETCH(QList<QByteArray>, commands);
    QFETCH(QStringList, captionsAfter);
    QFETCH(QStringList, enabled);

    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.complete());
    QVERIFY(window.waitForConnection());
    QCOMPARE(captions(window), InitialCaptions);
    // Connecting sends requests of its own, "=" and "H". They are dropped here so that the list
    // holds only what the presses cause.
    kit.clearRequests();
    ModalBoxCloser closer;

    for (const QString &press : qAsConst(presses)) {
        // Choosing a channel is not a press and must send nothing: its row expects only the two
        // requests of the oscillator press.
        if (press == QLatin1String("select B"))
            window.channelSelector->setCurrentIndex(1);
        else if (press == QLatin1String("sensing"))
            KitWindow::press(window.sensing);
        else if (press == QLatin1String("power"))
            KitWindow::press(window.power);
        else if (press == QLatin1String("oscillator"))
            KitWindow::press(window.oscillator);
        else if (press == QLatin1String("output"))
            KitWindow::press(window.output);
    }

    // This comparison comes first because it waits for the requests; captions and enabled states
    // are read once the line is quiet.
    QCOMPARE(requestsSettled(kit, commands.size()), commands);
    QCOMPARE(captions(window), captionsAfter);
    QCOMPARE(enabledControls(window), enabled);
    QCOMPARE(messageBoxes(closer).size(), 0);
}

void TestMainWindowControls::toggleThatLosesTheKitLeavesAllDisabled_data()
{
    QTest::addColumn<QString>("toggle");
    // Each first switches sensing off, whose write fails and announces the
    // loss; the toggle goes on with the kit gone.
    QTest::newRow("power down") << "power";
    QTest::newRow("oscillator on") << "oscillator";
}

void TestMainWindowControls::toggleThatLosesTheKitLeavesAllDisabled()
{
    QFETCH(QString, toggle);

    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.complete());
    QVERIFY(window.waitForConnection());
    // Must exist before the press. If the error box blocks inside the click, the closer's timer,
    // served by the box's own event loop, is what ends it.
    ModalBoxCloser closer;
    // Pressed before the poll has noticed the cable go: the event loop does
    // not run in between.
    kit.unplug();
    KitWindow::press(toggle == QLatin1String("power") ? window.power : window.oscillator);

    // Checked without waiting: the failed write has to report the loss before the press returns.
    QCOMPARE(window.connection(), QStringLiteral("Not Connected"));
    QCOMPARE(enabledControls(window), QStringList());
    const QList<ModalBoxCloser::Record> boxes = messageBoxes(closer);
    // One box for the whole toggle, although it goes on after the failed write. The size is
    // compared before first() is called, which needs a list that is not empty.
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.first().text,
             QStringLiteral("There was an error communicating with the dev kit"));
}

void TestMainWindowControls::newConnectionResetsCaptionsWithoutCommands()
{
    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.waitForConnection());
    kit.clearRequests();
    KitWindow::press(window.output);
    KitWindow::press(window.oscillator);
    // Two presses, three requests: the output press sends "D0" and "F", and the oscillator press
    // finds sensing already off and adds only "C01".
    QCOMPARE(requestsSettled(kit, 3), QList<QByteArray>({ "D0", "F", "C01" }));
    const QStringList toggled = captions(window);
    // Guards the checks below: if the captions had not changed, finding the initial ones later
    // would prove nothing.
    QVERIFY(toggled != InitialCaptions);

    kit.unplug();
    QVERIFY(window.waitForDisconnection());
    // Losing the kit leaves the captions alone; it is the next connection that resets them.
    QCOMPARE(captions(window), toggled);

    // Cleared before plugging in, so that the list below starts with the new connection's first
    // request.
    kit.clearRequests();
    QVERIFY(kit.plugIn());
    QVERIFY(window.waitForConnection());
    QCOMPARE(captions(window), InitialCaptions);
    // The window assumes the kit's power-on states and tells it nothing.
    QCOMPARE(requestsSettled(kit, 2), QList<QByteArray>({ "=", "H" }));
    // The running oscillator had left only its own button enabled, so this also shows that its
    // lock ends with the new connection.
    QCOMPARE(enabledControls(window), AllControls);
}

void TestMainWindowControls::registerSendSwitchesSensingOffFirst_data()
{
    QTest::addColumn<bool>("sensingOn");
    QTest::addColumn<QList<QByteArray>>("before"); // what precedes the register write

    QTest::newRow("sensing on: off, then the write") << true << QList<QByteArray>({ "D0" });
    QTest::newRow("sensing already off: the write alone") << false << QList<QByteArray>();
}

void TestMainWindowControls::registerSendSwitchesSensingOffFirst()
{
    QFETCH(bool, sensingOn);
    QFETCH(QList<QByteArray>, before);

    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.complete());
    QVERIFY(window.waitForConnection());
    if (!sensingOn) {
        KitWindow::press(window.sensing);
        // Nothing has been cleared yet, so the two connection requests come first. Waiting for
        // "D0" here keeps it from arriving after the clear below and being counted as part of the
        // register send.
        QCOMPARE(requestsSettled(kit, 3), QList<QByteArray>({ "=", "H", "D0" }));
    }
    kit.clearRequests();
    ModalBoxCloser closer;

    // The first register row of channel A that the page shows, once the
    // user has opened its tab (the Audio tab comes first).
    auto *registerPage = window.window->findChild<RegisterWidget *>();
    // The page is shown inside its tab's scroll area.
    QTabWidget *tabs = window.window->findChild<QTabWidget *>();
    // isVisible() is false for widgets on a tab that is not current, so without this switch the
    // search below would find no button.
    for (int i = 0; i < tabs->count(); ++i) {
        if (tabs->tabText(i) == QLatin1String("Register Config"))
            tabs->setCurrentIndex(i);
    }
    QPushButton *registerSend = nullptr;
    const auto buttons = registerPage->findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button->text() == QLatin1String("Send") && button->isVisible() && button->isEnabled()) {
            registerSend = button;
            break;
        }
    }
    QVERIFY(registerSend);
    KitWindow::press(registerSend);

    // One more than the row's prefix, for the write itself: two requests with sensing on, one with
    // it off.
    const QList<QByteArray> requests = requestsSettled(kit, before.size() + 1);
    QCOMPARE(requests.size(), before.size() + 1);
    QCOMPARE(requests.mid(0, before.size()), before);
    const QByteArray write = requests.last();
    // Only the length and the first two bytes are fixed; the last two are not compared.
    QCOMPARE(write.size(), 4);
    QCOMPARE(write.left(2), QByteArray("00"));
    // Holds for both rows: after the write sensing stays off.
    QCOMPARE(window.sensing->text(), QStringLiteral("Activate Sensing"));
    QCOMPARE(messageBoxes(closer).size(), 0);
}

HPD_TEST_MAIN(TestMainWindowControls)

#include "tst_mainwindowcontrols.moc"
