// The Audio tab in the main window against the simulated kit and the
// stand-in for the kit's audio device: playback locks the device controls,
// unplugging the kit stops it, and the output range grid follows the kit.

#include "audio/audiopagecontrols.h"
#include "audio/audiosettingswidget.h"
#include "audio/playbackfixture.h"
#include "shell/kitwindow.h"
#include "shell/sessionfiles.h"
#include "support/standinaudiodevice.h"
#include "support/testmain.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QScrollArea>
#include <QTabWidget>

namespace {

// The device controls of the column that are enabled, by caption.
QStringList enabledColumnControls(const KitWindow &kit)
{
    QStringList names;
    // The order of this list is the order of the result, and expected lists must follow it.
    // Captions are read as they stand, so a button that now says "Power Up" is listed under that
    // text.
    for (QPushButton *button : { kit.load, kit.send, kit.sendAndSave, kit.power, kit.oscillator,
                                 kit.sensing, kit.output }) {
        if (button->isEnabled())
            names << button->text();
    }
    // The selector has no caption of its own, so a fixed word stands for it.
    if (kit.channelSelector->isEnabled())
        names << QStringLiteral("channel");
    return names;
}

} // namespace

class TestKitAudio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void audioTabComesFirst();
    void firstConnectionFillsTheGrid();
    void gridEditMarksPendingChanges();
    void playbackLocksTheDeviceControls_data();
    void playbackLocksTheDeviceControls();
    void connectionDuringPlaybackKeepsTheLock();
    void unpluggingStopsPlayback();

private:
    QString settingsFile;
    // Lives as long as the test object and deletes its files with it, so the playback files serve
    // all the tests.
    QTemporaryDir m_dir;
    QString m_longFile;
    QString m_shortFile;
};

void TestKitAudio::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    // The names and the format decide which file a default QSettings opens, so all three are set
    // before the file name is read. The INI format makes it a plain file that writeIni() can fill.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    settingsFile = QSettings().fileName();
    registerPlaybackMetaTypes();
    QVERIFY(m_dir.isValid());
    // Lengths are in milliseconds: twenty seconds for a test that must interrupt playback, one
    // second for the one that waits for its end.
    m_longFile = writePlaybackFile(m_dir, QStringLiteral("long.wav"), 20000);
    m_shortFile = writePlaybackFile(m_dir, QStringLiteral("short.wav"), 1000);
    QVERIFY(!m_longFile.isEmpty() && !m_shortFile.isEmpty());
}

void TestKitAudio::init()
{
    // A file already filled from a kit: a connection loads nothing.
    writeIni(settingsFile, { { "chipid", 67 }, { "first_boot", false } });
}

void TestKitAudio::audioTabComesFirst()
{
    // No simulated kit is created here, so the window stays without a connection.
    KitWindow window;
    auto *tabs = window.window->findChild<QTabWidget *>();
    QVERIFY(tabs);
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i)
        names << tabs->tabText(i);
    QCOMPARE(names,
             QStringList({ "Audio", "Register Config", "Sensing Config", "Force Measurement" }));
    // Each page sits in a scroll area of its tab.
    auto *area = qobject_cast<QScrollArea *>(tabs->widget(0));
    QVERIFY(area);
    auto *page = qobject_cast<AudioWidget *>(area->widget());
    QVERIFY(page);
    // Without the kit the file button is locked like the other device
    // controls.
    QVERIFY(!AudioPageControls(page).file->isEnabled());
}

void TestKitAudio::firstConnectionFillsTheGrid()
{
    // Replaces the file from init() by one without first_boot, so that connecting loads the kit's
    // values into the grid.
    writeIni(settingsFile, { { "chipid", 67 } });
    SimulatedKit kit;
    for (int channel = 0; channel < 2; ++channel) {
        for (int sw = 0; sw < 2; ++sw) {
            // Gives each of the 16 words its own value, from 7 up to 3108 for type 3, switch index
            // 1, channel 1. A box tied to the wrong word therefore shows a wrong number.
            for (int type = 0; type < 4; ++type)
                kit.setAudioWord(channel, sw, type, qint16(1000 * type + 100 * sw + channel + 7));
        }
    }
    KitWindow window;
    QVERIFY(window.waitForConnection());
    QCOMPARE(window.sync(), QStringLiteral("Up To Date"));

    auto *grid = window.window->findChild<AudioSettingsWidget *>();
    QVERIFY(grid);
    const auto *layout = grid->findChild<QGridLayout *>();
    QVERIFY(layout);
    for (int sw = 0; sw < 2; ++sw) {
        // Eight columns hold two channels of four types, and each `sw` has its own row from row 2
        // on. Which word a box stands for is read from its properties, not worked out from the
        // column.
        for (int column = 1; column <= 8; ++column) {
            const auto *box
                = qobject_cast<QDoubleSpinBox *>(layout->itemAtPosition(2 + sw, column)->widget());
            QVERIFY(box);
            const int channel = box->property("channel").toInt();
            const int type = box->property("type").toInt();
            // The kit counts in hundredths: word 3108 has to show as 31.08.
            QCOMPARE(box->value(), kit.audioWord(channel, sw, type) / 100.0);
        }
    }
}

void TestKitAudio::gridEditMarksPendingChanges()
{
    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.waitForConnection());
    // With the file from init() a connection loads nothing, so the load is asked for here. The
    // edit below then starts from a grid that matches the kit.
    KitWindow::press(window.load);
    QCOMPARE(window.sync(), QStringLiteral("Up To Date"));

    auto *box = window.window->findChild<AudioSettingsWidget *>()->findChild<QDoubleSpinBox *>();
    QVERIFY(box);
    // Goes to whichever end of the range the box is not at. Setting the value it already has would
    // signal no change, and nothing would be marked as pending.
    box->setValue(box->value() == box->minimum() ? box->maximum() : box->minimum());
    QCOMPARE(window.sync(), QStringLiteral("Pending Changes"));
    QCOMPARE(window.saved(), QStringLiteral("Not Saved"));
}

void TestKitAudio::playbackLocksTheDeviceControls_data()
{
    QTest::addColumn<QString>("before"); // what the user does once the file is chosen
    QTest::addColumn<QStringList>("allowed"); // the column's enabled controls, by caption
    QTest::addColumn<bool>("fileButton");

    const QString load = "Load from Device";
    const QString send = "Send to Device";
    // Qt reads a single ampersand in a caption as a shortcut mark, so a visible one is written
    // twice, and text() returns both.
    const QString save = "Send to Device && Save to EEPROM";
    QTest::newRow("nothing else holds them")
        << QString()
        << QStringList({ load, send, save, "Power Down", "Start Oscillator on SDO",
                         "Deactivate Sensing", "Disable All Output", "channel" })
        << true;
    QTest::newRow("kit gone") << "unplug" << QStringList() << false;
    QTest::newRow("powered down") << "power" << QStringList({ "Power Up" }) << false;
    QTest::newRow("oscillator running")
        << "oscillator" << QStringList({ "Stop Oscillator on SDO" }) << false;
    // Disabling the outputs also turns sensing off, which is why its button now offers to activate
    // it. The column stays usable, but the file button is locked.
    QTest::newRow("outputs disabled")
        << "output"
        << QStringList({ load, send, save, "Power Down", "Start Oscillator on SDO",
                         "Activate Sensing", "Enable All Output", "channel" })
        << false;
}

void TestKitAudio::playbackLocksTheDeviceControls()
{
    QFETCH(QString, before);
    QFETCH(QStringList, allowed);
    QFETCH(bool, fileButton);

    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.waitForConnection());
    AudioPageControls audio(window.window->findChild<AudioWidget *>());
    QVERIFY(audio.complete());
    QVERIFY(audio.file->isEnabled());
    ModalBoxCloser closer;
    // Queued before the press, because the file dialog is modal and has to find its answer
    // waiting. The file is chosen before the state changes, as most of the rows lock the file
    // button afterwards.
    closer.queueFileName(m_shortFile);
    KitWindow::press(audio.file);
    QCOMPARE(audio.engine->bufferLength(), QFileInfo(m_shortFile).size());

    if (before == QLatin1String("unplug")) {
        kit.unplug();
        QVERIFY(window.waitForDisconnection());
    } else if (before == QLatin1String("power")) {
        KitWindow::press(window.power);
    } else if (before == QLatin1String("oscillator")) {
        KitWindow::press(window.oscillator);
    } else if (before == QLatin1String("output")) {
        KitWindow::press(window.output);
    }
    // Checked before playing too, so a difference found after playback comes from the playback and
    // not from the state set up above.
    QCOMPARE(enabledColumnControls(window), allowed);
    QCOMPARE(audio.file->isEnabled(), fileButton);

    // What the controls showed each time the page locked them, seen after
    // the window has acted on it.
    QList<QStringList> locked;
    QList<bool> lockedFileButton;
    // Qt calls directly connected receivers in the order they were connected, and this one is
    // added after the window was built.
    connect(audio.page, &AudioWidget::sigUpdateEnable, this, [&](bool enable) {
        if (enable)
            return;
        locked.append(enabledColumnControls(window));
        lockedFileButton.append(audio.file->isEnabled());
    });
    KitWindow::press(audio.play);
    QVERIFY(QTest::qWaitFor(
        [&] {
            // The engine is stopped before playback as well, so its state alone would end the wait
            // at once. A recorded lock shows that playback did begin.
            return !locked.isEmpty() && audio.engine->mode() == QAudio::AudioOutput
                && audio.engine->state() == QAudio::StoppedState;
        },
        testTimeout(5000)));
    // The lambda refers to local variables, while the test object used as its context outlives
    // them. Disconnecting keeps a later signal, such as one during the window's destruction, from
    // reaching them.
    audio.page->disconnect(this);
    for (int i = 0; i < locked.size(); ++i) {
        QCOMPARE(locked.at(i), QStringList());
        QVERIFY(!lockedFileButton.at(i));
    }

    // The end of the file gives back what the state allows, and only that.
    QCOMPARE(enabledColumnControls(window), allowed);
    QCOMPARE(audio.file->isEnabled(), fileButton);
    QVERIFY(!audio.stop->isEnabled());
    QVERIFY(audio.play->isEnabled());
    QCOMPARE(messageBoxes(closer).size(), 0);
}

void TestKitAudio::connectionDuringPlaybackKeepsTheLock()
{
    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.waitForConnection());
    AudioPageControls audio(window.window->findChild<AudioWidget *>());
    QVERIFY(audio.complete());
    // Long enough to outlast a connection on a busy machine.
    const QString minute = writePlaybackFile(m_dir, QStringLiteral("minute.wav"), 60000);
    QVERIFY(!minute.isEmpty());
    ModalBoxCloser closer;
    closer.queueFileName(minute);
    KitWindow::press(audio.file);
    // The file button needs the kit, so the file is chosen first and the kit unplugged afterwards.
    kit.unplug();
    QVERIFY(window.waitForDisconnection());

    // Played without the kit, which then comes back while it plays.
    KitWindow::press(audio.play);
    QVERIFY(waitForEngineState(*audio.engine, QAudio::ActiveState));
    QVERIFY(kit.plugIn());
    // The firmware label is filled from the kit, so its text shows that the new connection has got
    // as far as reading from it.
    QVERIFY(QTest::qWaitFor([&] { return window.firmware->text().endsWith(QLatin1String("2.3")); },
                            testTimeout(4000)));
    // Leaves time for a late step of the connection to enable something by mistake.
    QTest::qWait(50);
    // The file must still be playing, or the locked controls checked next would prove nothing.
    QCOMPARE(audio.engine->state(), QAudio::ActiveState);
    QCOMPARE(window.connection(), QStringLiteral("Connected"));
    QCOMPARE(enabledColumnControls(window), QStringList());
    QVERIFY(!audio.file->isEnabled());

    KitWindow::press(audio.stop);
    QVERIFY(waitForEngineState(*audio.engine, QAudio::StoppedState));
    // All eight are back: the seven buttons and the channel selector.
    QCOMPARE(enabledColumnControls(window).size(), 8);
    QVERIFY(audio.file->isEnabled());
    QCOMPARE(messageBoxes(closer).size(), 0);
}

void TestKitAudio::unpluggingStopsPlayback()
{
    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.waitForConnection());
    AudioPageControls audio(window.window->findChild<AudioWidget *>());
    QVERIFY(audio.complete());
    ModalBoxCloser closer;
    // The twenty-second file cannot run out within the test's short waits, so the stop seen below
    // comes from the unplugging.
    closer.queueFileName(m_longFile);
    KitWindow::press(audio.file);
    KitWindow::press(audio.play);
    QVERIFY(waitForEngineState(*audio.engine, QAudio::ActiveState));

    kit.unplug();
    QVERIFY(window.waitForDisconnection());
    // Stopped, not reset: the file plays again from its start next time.
    QCOMPARE(audio.engine->state(), QAudio::StoppedState);
    QCOMPARE(audio.engine->mode(), QAudio::AudioOutput);
    // The loaded file is still in the engine, at its full size.
    QCOMPARE(audio.engine->bufferLength(), QFileInfo(m_longFile).size());
    QVERIFY(!audio.stop->isEnabled());
    QVERIFY(!audio.file->isEnabled());
    QCOMPARE(enabledColumnControls(window), QStringList());
    QCOMPARE(messageBoxes(closer).size(), 0);
}

HPD_TEST_MAIN_PREPARED(TestKitAudio, useStandInAudioDevice(KitAudioDevice::Present))
#include "tst_kitaudio.moc"
