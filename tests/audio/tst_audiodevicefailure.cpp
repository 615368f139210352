// The kit's audio device failing under a playing file, as when the kit is
// unplugged: ALSA's writes fail with ENODEV, and Qt's output stops with an
// error from inside its own write routine. This program defines the write
// that Qt's ALSA back end calls; the executable exports it (ENABLE_EXPORTS),
// so the back end binds to it, and it fails on demand.

#include "audio/audiopagecontrols.h"
#include "audio/audiowidget.h"
#include "audio/engine.h"
#include "audio/playbackfixture.h"
#include "support/modalboxcloser.h"
#include "support/standinaudiodevice.h"
#include "support/testmain.h"
#include "support/testtimeout.h"

#include <QAudioOutput>
#include <QSignalSpy>

#include <atomic>
#include <cerrno>
#include <dlfcn.h>

extern "C" {
typedef struct _snd_pcm snd_pcm_t;
typedef long snd_pcm_sframes_t;
typedef unsigned long snd_pcm_uframes_t;
snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t *pcm, const void *buffer, snd_pcm_uframes_t frames);
}

namespace {

std::atomic<bool> g_failWrites { false };
std::atomic<int> g_writes { 0 };
std::atomic<int> g_failedWrites { 0 };

using WriteFunction = snd_pcm_sframes_t (*)(snd_pcm_t *, const void *, snd_pcm_uframes_t);

WriteFunction alsasOwnWrite()
{
    void *symbol = dlsym(RTLD_NEXT, "snd_pcm_writei");
    if (!symbol) {
        // Qt loads its ALSA back end, and ALSA with it, into a scope of their
        // own, which the lookup after this executable does not reach.
        if (void *alsa = dlopen("libasound.so.2", RTLD_LAZY | RTLD_NOLOAD)) {
            symbol = dlsym(alsa, "snd_pcm_writei");
            dlclose(alsa);
        }
    }
    return reinterpret_cast<WriteFunction>(symbol);
}

} // namespace

extern "C" snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t *pcm, const void *buffer,
                                            snd_pcm_uframes_t frames)
{
    static const WriteFunction write = alsasOwnWrite();
    ++g_writes;
    if (g_failWrites) {
        ++g_failedWrites;
        return -ENODEV;
    }
    return write ? write(pcm, buffer, frames) : -ENOSYS;
}

class TestAudioDeviceFailure : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void deviceFailsUnderAPlayingFile_data();
    void deviceFailsUnderAPlayingFile();

private:
    QTemporaryDir m_dir;
    QString m_long;
    QString m_short;
};

void TestAudioDeviceFailure::initTestCase()
{
    QVERIFY(m_dir.isValid());
    registerPlaybackMetaTypes();
    m_long = writePlaybackFile(m_dir, QStringLiteral("long.wav"), 60000, 8000, 2);
    m_short = writePlaybackFile(m_dir, QStringLiteral("short.wav"), 500);
    QVERIFY(!m_long.isEmpty() && !m_short.isEmpty());
}

void TestAudioDeviceFailure::init()
{
    g_failWrites = false;
}

void TestAudioDeviceFailure::deviceFailsUnderAPlayingFile_data()
{
    QTest::addColumn<bool>("failFromTheStart");
    QTest::newRow("at the first write") << true;
    QTest::newRow("while the file plays") << false;
}

void TestAudioDeviceFailure::deviceFailsUnderAPlayingFile()
{
    QFETCH(bool, failFromTheStart);

    AudioPage audio;
    QVERIFY(audio.complete());
    QCOMPARE(audio.engine->outputDevice().deviceName(), QString::fromLatin1(StandInKitDeviceName));
    ModalBoxCloser closer;
    closer.queueFileName(m_long);
    QTest::mouseClick(audio.file, Qt::LeftButton);
    QVERIFY(audio.play->isEnabled());

    const EnableWatch watch(audio.page);
    QSignalSpy positions(audio.engine, &Engine::playPositionChanged);
    const int writesBefore = g_writes;
    const int failedBefore = g_failedWrites;
    g_failWrites = failFromTheStart;
    QTest::mouseClick(audio.play, Qt::LeftButton);
    QCOMPARE(audio.engine->state(), QAudio::ActiveState);
    QVERIFY(watch.locked);
    if (!failFromTheStart) {
        QVERIFY(QTest::qWaitFor([&] { return positions.count() >= 3; }, testTimeout(5000)));
        // The back end writes through the write defined here.
        QVERIFY2(g_writes > writesBefore, "no write of the back end was seen");
        g_failWrites = true;
    }

    // The output stops with an error and the engine resets: the page unlocks
    // and offers nothing to play until a file is loaded.
    QVERIFY(QTest::qWaitFor([&] { return audio.engine->mode() == QAudio::AudioInput; },
                            testTimeout(5000)));
    QVERIFY(g_failedWrites > failedBefore);
    QVERIFY(pageUnlocked(audio, watch));
    QCOMPARE(audio.engine->bufferLength(), qint64(0));
    QVERIFY(audio.file->isEnabled());
    // Whatever the stopped output was left to do runs now.
    QTest::qWait(200);
    QCOMPARE(closer.messageBoxes().size(), 0);

    // The kit is back: a file loaded now plays to its end.
    g_failWrites = false;
    const int writesAfter = g_writes;
    closer.queueFileName(m_short);
    QTest::mouseClick(audio.file, Qt::LeftButton);
    QVERIFY(playUntilThePageUnlocks(audio, testTimeout(5000)));
    QVERIFY(g_writes > writesAfter);
    QCOMPARE(audio.engine->mode(), QAudio::AudioOutput);
    QCOMPARE(closer.messageBoxes().size(), 0);
}

HPD_TEST_MAIN_PREPARED(TestAudioDeviceFailure, useStandInAudioDevice(KitAudioDevice::Present))
#include "tst_audiodevicefailure.moc"
