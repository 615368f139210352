// A process without a usable audio output: the engine and the Audio page
// say so instead of blaming the file's format, and nothing offers to play.

#include "audio/audiopagecontrols.h"
#include "audio/audiowidget.h"
#include "audio/engine.h"
#include "audio/playbackfixture.h"
#include "audio/wavfile.h"
#include "support/modalboxcloser.h"
#include "support/standinaudiodevice.h"
#include "support/testmain.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QSignalSpy>

#include <memory>

namespace {

const char NoDeviceHeading[] = "No audio output device";

} // namespace

class TestNoOutputDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void loadSaysNoOutputDevice_data();
    void loadSaysNoOutputDevice();
    void pageWarnsAndOffersNoPlay();

private:
    QTemporaryDir m_dir;
    QString m_file;
};

void TestNoOutputDevice::initTestCase()
{
    QVERIFY(m_dir.isValid());
    registerPlaybackMetaTypes();
    m_file = writePlaybackFile(m_dir, QStringLiteral("valid.wav"), 500);
    QVERIFY(!m_file.isEmpty());
}

void TestNoOutputDevice::loadSaysNoOutputDevice_data()
{
    QTest::addColumn<bool>("kitsDevice");
    // The platform's default output when nothing is there: a null device.
    QTest::newRow("none listed") << false;
    // Taken by its name, but the platform cannot open it: no rates, no
    // channel counts.
    QTest::newRow("the kit's, which cannot be opened") << true;
}

void TestNoOutputDevice::loadSaysNoOutputDevice()
{
    QFETCH(bool, kitsDevice);

    Engine engine;
    QCOMPARE(engine.outputDevice().deviceName(), QString::fromLatin1(StandInKitDeviceName));
    if (!kitsDevice) {
        engine.setAudioOutputDevice(QAudioDeviceInfo::defaultOutputDevice());
        QVERIFY(engine.outputDevice().isNull());
    }
    QVERIFY(!engine.hasOutputDevice());

    QSignalSpy errors(&engine, &Engine::errorMessage);
    QVERIFY(!engine.loadFile(m_file));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), QString::fromLatin1(NoDeviceHeading));
    const QString detail = errors.at(0).at(1).toString();
    QVERIFY2(detail.contains(QLatin1String("kit's audio device")), qPrintable(detail));
    QVERIFY(!engine.hasOutputDevice());
    // Nothing is left to play: no file, no output.
    QVERIFY(engine.findChildren<WavFile *>().isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(engine.findChildren<QAudioOutput *>().isEmpty());
    engine.startPlayback();
    QCOMPARE(engine.mode(), QAudio::AudioInput);
}

void TestNoOutputDevice::pageWarnsAndOffersNoPlay()
{
    std::unique_ptr<AudioWidget> owner(new AudioWidget(nullptr));
    owner->show();
    AudioPageControls audio(owner.get());
    QVERIFY(audio.complete());
    QSignalSpy enables(audio.page, &AudioWidget::sigUpdateEnable);

    ModalBoxCloser closer;
    closer.queueFileName(m_file);
    QTest::mouseClick(audio.file, Qt::LeftButton);

    const QList<ModalBoxCloser::Record> boxes = closer.messageBoxes();
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes.at(0).icon, QMessageBox::Warning);
    QCOMPARE(boxes.at(0).title, QString::fromLatin1(NoDeviceHeading));
    QVERIFY2(boxes.at(0).text.contains(QLatin1String("kit's audio device")),
             qPrintable(boxes.at(0).text));
    QCOMPARE(boxes.at(0).buttons, QStringList { QStringLiteral("Close") });

    QVERIFY(!audio.play->isEnabled());
    QVERIFY(!audio.stop->isEnabled());
    // Another file may be chosen once a device is there.
    QVERIFY(audio.file->isEnabled());
    // Nothing plays, so nothing of the window is locked.
    QVERIFY(enables.count() >= 1);
    QVERIFY(enables.last().at(0).toBool());
}

HPD_TEST_MAIN_PREPARED(TestNoOutputDevice, useStandInAudioDevice(KitAudioDevice::Unopenable))
#include "tst_nooutputdevice.moc"
