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
#include <QTabWidget>

namespace {

// The device controls of the column that are enabled, by caption.
QStringList enabledColumnControls(const KitWindow &kit)
{
    QStringList names;
    for (QPushButton *button : { kit.load, kit.send, kit.sendAndSave, kit.power, kit.oscillator,
                                 kit.sensing, kit.output }) {
        if (button->isEnabled())
            names << button->text();
    }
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
    void playbackLocksTheDeviceControls();
    void unpluggingStopsPlayback();

private:
    QString settingsFile;
    QTemporaryDir m_dir;
    QString m_longFile;
    QString m_shortFile;
};

void TestKitAudio::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Talvik Technologies Inc."));
    QCoreApplication::setApplicationName(QStringLiteral("HPD5520-KIT Controller"));
    QSettings::setDefaultFormat(QSettings::IniFormat);
    settingsFile = QSettings().fileName();
    registerPlaybackMetaTypes();
    QVERIFY(m_dir.isValid());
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
    KitWindow window;
    auto *tabs = window.window->findChild<QTabWidget *>();
    QVERIFY(tabs);
    QStringList names;
    for (int i = 0; i < tabs->count(); ++i)
        names << tabs->tabText(i);
    QCOMPARE(names,
             QStringList({ "Audio", "Register Config", "Sensing Config", "Force Measurement" }));
    QVERIFY(qobject_cast<AudioWidget *>(tabs->widget(0)));
    // Without the kit the file button is locked like the other device
    // controls.
    QVERIFY(!AudioPageControls(qobject_cast<AudioWidget *>(tabs->widget(0))).file->isEnabled());
}

void TestKitAudio::firstConnectionFillsTheGrid()
{
    writeIni(settingsFile, { { "chipid", 67 } });
    SimulatedKit kit;
    for (int channel = 0; channel < 2; ++channel) {
        for (int sw = 0; sw < 2; ++sw) {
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
        for (int column = 1; column <= 8; ++column) {
            const auto *box
                = qobject_cast<QDoubleSpinBox *>(layout->itemAtPosition(2 + sw, column)->widget());
            QVERIFY(box);
            const int channel = box->property("channel").toInt();
            const int type = box->property("type").toInt();
            QCOMPARE(box->value(), kit.audioWord(channel, sw, type) / 100.0);
        }
    }
}

void TestKitAudio::gridEditMarksPendingChanges()
{
    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.waitForConnection());
    KitWindow::press(window.load);
    QCOMPARE(window.sync(), QStringLiteral("Up To Date"));

    auto *box = window.window->findChild<AudioSettingsWidget *>()->findChild<QDoubleSpinBox *>();
    QVERIFY(box);
    box->setValue(box->value() == box->minimum() ? box->maximum() : box->minimum());
    QCOMPARE(window.sync(), QStringLiteral("Pending Changes"));
    QCOMPARE(window.saved(), QStringLiteral("Not Saved"));
}

void TestKitAudio::playbackLocksTheDeviceControls()
{
    SimulatedKit kit;
    KitWindow window;
    QVERIFY(window.waitForConnection());
    const QStringList allEnabled = enabledColumnControls(window);
    QCOMPARE(allEnabled.size(), 8);
    AudioPageControls audio(window.window->findChild<AudioWidget *>());
    QVERIFY(audio.complete());
    QVERIFY(audio.file->isEnabled());

    ModalBoxCloser closer;
    closer.queueFileName(m_shortFile);
    KitWindow::press(audio.file);
    QCOMPARE(audio.engine->bufferLength(), QFileInfo(m_shortFile).size());
    QCOMPARE(enabledColumnControls(window), allEnabled);

    KitWindow::press(audio.play);
    QVERIFY(waitForEngineState(*audio.engine, QAudio::ActiveState));
    QCOMPARE(enabledColumnControls(window), QStringList());
    QVERIFY(!audio.file->isEnabled());
    QVERIFY(audio.stop->isEnabled());

    // The end of the file gives everything back.
    QVERIFY(waitForEngineState(*audio.engine, QAudio::StoppedState));
    QCOMPARE(enabledColumnControls(window), allEnabled);
    QVERIFY(audio.file->isEnabled());
    QVERIFY(!audio.stop->isEnabled());
    QVERIFY(audio.play->isEnabled());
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
    closer.queueFileName(m_longFile);
    KitWindow::press(audio.file);
    KitWindow::press(audio.play);
    QVERIFY(waitForEngineState(*audio.engine, QAudio::ActiveState));

    kit.unplug();
    QVERIFY(window.waitForDisconnection());
    // Stopped, not reset: the file plays again from its start next time.
    QCOMPARE(audio.engine->state(), QAudio::StoppedState);
    QCOMPARE(audio.engine->mode(), QAudio::AudioOutput);
    QCOMPARE(audio.engine->bufferLength(), QFileInfo(m_longFile).size());
    QVERIFY(!audio.stop->isEnabled());
    QVERIFY(!audio.file->isEnabled());
    QCOMPARE(enabledColumnControls(window), QStringList());
    QCOMPARE(messageBoxes(closer).size(), 0);
}

HPD_TEST_MAIN_PREPARED(TestKitAudio, useStandInAudioDevice(KitAudioDevice::Present))
#include "tst_kitaudio.moc"
