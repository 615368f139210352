#include "audio/audioutils.h"
#include "audio/engine.h"
#include "audio/pcmformat.h"
#include "audio/playbackfixture.h"
#include "audio/tonegenerator.h"
#include "audio/wavfile.h"
#include "support/standinaudiodevice.h"
#include "support/testmain.h"
#include "support/testtimeout.h"
#include "support/threadcount.h"

#include <QAudioOutput>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>

#include <memory>

namespace {

// The engine's analysis traces, as the lines Qt's debug output gets.
QStringList g_traces;
QtMessageHandler g_previousHandler = nullptr;
void collectTraces(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg && message.startsWith(QLatin1String("Engine::")))
        g_traces << message;
    else if (g_previousHandler)
        g_previousHandler(type, context, message);
}

// Drops the outputs a reset left for deletion, so a test sees the ones that
// are still in use.
QList<QAudioOutput *> audioOutputs(const Engine &engine)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return engine.findChildren<QAudioOutput *>(QString(), Qt::FindDirectChildrenOnly);
}

// The handle the output pulls from: the first file a load makes.
WavFile *playbackFile(const Engine &engine)
{
    const auto files = engine.findChildren<WavFile *>(QString(), Qt::FindDirectChildrenOnly);
    return files.isEmpty() ? nullptr : files.first();
}

QAudioDeviceInfo outputNamed(const char *name)
{
    const auto devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo &device : devices) {
        if (device.deviceName() == QLatin1String(name))
            return device;
    }
    return QAudioDeviceInfo();
}

QAudio::State stateAt(const QSignalSpy &spy, int index)
{
    return spy.at(index).at(1).value<QAudio::State>();
}

} // namespace

class TestEngine : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void choosesTheKitsDevice();
    void rescanOfTheSameDeviceKeepsEverything();
    void loadErrors_data();
    void loadErrors();
    void refusedFileNeverPlays_data();
    void refusedFileNeverPlays();
    void playsAFileToItsEnd();
    void stopThenPlayStartsAtTheFirstSample();
    void analysisWindowTraces();
    void toneBuffers_data();
    void toneBuffers();
    void silentBufferStopsAtFirstNotification();
    void outputErrorResetsTheEngine();
    void destroyedMidPlayback();

private:
    QTemporaryDir m_dir;
};

void TestEngine::initTestCase()
{
    QVERIFY(m_dir.isValid());
    registerPlaybackMetaTypes();
}

void TestEngine::choosesTheKitsDevice()
{
    Engine engine;
    QCOMPARE(engine.outputDevice().deviceName(), QString::fromLatin1(StandInKitDeviceName));
    // Without a source the engine searches from 8000 Hz and the fewest
    // channels: the first combination the device takes is 8000 Hz mono, whose
    // ten seconds are 160 000 bytes.
    QCOMPARE(engine.format(), pcmFormat(8000, 1));
    QCOMPARE(engine.bufferLength(), qint64(160000));
    QCOMPARE(audioOutputs(engine).size(), 1);
    QCOMPARE(engine.mode(), QAudio::AudioInput);
    QCOMPARE(engine.state(), QAudio::StoppedState);
}

void TestEngine::rescanOfTheSameDeviceKeepsEverything()
{
    Engine engine;
    const QList<QAudioOutput *> before = audioOutputs(engine);
    QCOMPARE(before.size(), 1);
    QSignalSpy formats(&engine, &Engine::formatChanged);
    QSignalSpy lengths(&engine, &Engine::bufferLengthChanged);
    QSignalSpy errors(&engine, &Engine::errorMessage);

    engine.rescanAudioDevices();
    engine.setAudioOutputDevice(engine.outputDevice());

    QCOMPARE(audioOutputs(engine), before);
    QCOMPARE(formats.count(), 0);
    QCOMPARE(lengths.count(), 0);
    QCOMPARE(errors.count(), 0);
}

void TestEngine::loadErrors_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("heading");
    QTest::addColumn<QString>("detail");

    const QString text = QDir(m_dir.path()).filePath(QStringLiteral("notes.wav"));
    writeFile(text, "These are not the samples you are looking for.");
    const QString missing = QDir(m_dir.path()).filePath(QStringLiteral("missing.wav"));
    const QString eightBit = writePlaybackFile(m_dir, QStringLiteral("eight.wav"), 200, 8000, 1, 8);
    // 16-bit signed little-endian, but slower than any rate the device plays.
    const QString slow = writePlaybackFile(m_dir, QStringLiteral("slow.wav"), 200, 1000);

    QTest::newRow("not a WAV file") << text << "Could not open file" << text;
    QTest::newRow("no such file") << missing << "Could not open file" << missing;
    QTest::newRow("8-bit") << eightBit << "Audio format not supported"
                           << "8000 Hz 8 bit unsigned LE mono";
    // The format is reported right after the reset, when the engine has none.
    QTest::newRow("refused by the device") << slow << "Audio format not supported" << QString();
}

void TestEngine::loadErrors()
{
    QFETCH(QString, fileName);
    QFETCH(QString, heading);
    QFETCH(QString, detail);

    Engine engine;
    QSignalSpy errors(&engine, &Engine::errorMessage);
    QSignalSpy states(&engine, &Engine::stateChanged);

    QVERIFY(!engine.loadFile(fileName));
    QCOMPARE(errors.count(), 1);
    QCOMPARE(errors.at(0).at(0).toString(), heading);
    QCOMPARE(errors.at(0).at(1).toString(), detail);
    // A device that refuses a format is still a device to play to.
    QVERIFY(engine.hasOutputDevice());

    // The engine stays reset, without an output: play does nothing.
    QVERIFY(audioOutputs(engine).isEmpty());
    engine.startPlayback();
    QTest::qWait(50);
    QCOMPARE(engine.mode(), QAudio::AudioInput);
    QCOMPARE(engine.state(), QAudio::StoppedState);
    QCOMPARE(states.count(), 0);
}

void TestEngine::refusedFileNeverPlays_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QAudioFormat>("fileFormat");
    QTest::addColumn<bool>("refusedByTheDevice");

    QTest::newRow("8-bit, refused by the engine")
        << writePlaybackFile(m_dir, QStringLiteral("u8.wav"), 2000, 8000, 1, 8)
        << pcmFormat(8000, 1, 8, QAudioFormat::UnSignedInt) << false;
    QTest::newRow("1000 Hz, refused by the kit's device")
        << writePlaybackFile(m_dir, QStringLiteral("1000Hz.wav"), 2000, 1000) << pcmFormat(1000, 1)
        << true;
}

void TestEngine::refusedFileNeverPlays()
{
    QFETCH(QString, fileName);
    QFETCH(QAudioFormat, fileFormat);
    QFETCH(bool, refusedByTheDevice);

    const QAudioDeviceInfo anyRate = outputNamed(StandInAnyRateDeviceName);
    QVERIFY(anyRate.isFormatSupported(fileFormat));
    Engine engine;
    QCOMPARE(engine.outputDevice().deviceName(), QString::fromLatin1(StandInKitDeviceName));
    QVERIFY(!engine.loadFile(fileName));
    QVERIFY(!playbackFile(engine));

    // A device change initializes the engine again with what it has; the
    // refused file is not among it, though the new device takes its format.
    QSignalSpy errors(&engine, &Engine::errorMessage);
    engine.setAudioOutputDevice(anyRate);
    QCOMPARE(engine.outputDevice().deviceName(), anyRate.deviceName());
    QCOMPARE(errors.count(), 0);
    QVERIFY(!playbackFile(engine));
    QVERIFY(engine.format() != fileFormat);
    QVERIFY(engine.bufferLength() != QFileInfo(fileName).size());
    QSignalSpy states(&engine, &Engine::stateChanged);
    engine.startPlayback();
    QVERIFY(QTest::qWaitFor(
        [&] { return states.count() >= 2 && engine.state() == QAudio::StoppedState; },
        testTimeout(3000)));
    QVERIFY(engine.format() != fileFormat);

    // Loaded again, a file that only the kit's device refused plays.
    if (refusedByTheDevice) {
        QVERIFY(engine.loadFile(fileName));
        QCOMPARE(engine.format(), fileFormat);
        engine.startPlayback();
        QVERIFY(waitForEngineState(engine, QAudio::ActiveState));
        QVERIFY(waitForEngineState(engine, QAudio::StoppedState));
        QCOMPARE(errors.count(), 0);
    }
}

void TestEngine::playsAFileToItsEnd()
{
    const QString fileName = writePlaybackFile(m_dir, QStringLiteral("second.wav"), 1000);
    QVERIFY(!fileName.isEmpty());
    Engine engine;
    QSignalSpy formats(&engine, &Engine::formatChanged);
    QSignalSpy lengths(&engine, &Engine::bufferLengthChanged);
    QVERIFY(engine.loadFile(fileName));
    // Reset drops the old format, then the file's is taken.
    QCOMPARE(formats.count(), 2);
    QCOMPARE(formats.at(1).at(0).value<QAudioFormat>(), pcmFormat(8000, 1));
    QCOMPARE(lengths.last().at(0).toLongLong(), qint64(44 + 16000));
    QCOMPARE(engine.bufferLength(), qint64(44 + 16000));

    QSignalSpy states(&engine, &Engine::stateChanged);
    QSignalSpy positions(&engine, &Engine::playPositionChanged);
    QSignalSpy errors(&engine, &Engine::errorMessage);
    engine.startPlayback();
    QVERIFY(waitForEngineState(engine, QAudio::ActiveState));
    QVERIFY(waitForEngineState(engine, QAudio::StoppedState));

    // Stopped through the output's own report: the file stays loaded and the
    // engine stays in output mode, ready to play it again.
    QCOMPARE(errors.count(), 0);
    QCOMPARE(engine.mode(), QAudio::AudioOutput);
    QCOMPARE(states.first().at(1).value<QAudio::State>(), QAudio::ActiveState);
    QCOMPARE(stateAt(states, states.count() - 1), QAudio::StoppedState);
    for (int i = 0; i < states.count(); ++i)
        QCOMPARE(states.at(i).at(0).value<QAudio::Mode>(), QAudio::AudioOutput);
    QCOMPARE(engine.bufferLength(), qint64(44 + 16000));
    QCOMPARE(audioOutputs(engine).size(), 1);

    // From 0 up, never past the file, and back to 0 at the stop.
    QVERIFY(positions.count() >= 3);
    QCOMPARE(positions.first().at(0).toLongLong(), qint64(0));
    qint64 highest = 0;
    for (int i = 0; i + 1 < positions.count(); ++i) {
        const qint64 position = positions.at(i).at(0).toLongLong();
        QVERIFY(position >= highest);
        QVERIFY(position <= 44 + 16000);
        highest = position;
    }
    QVERIFY(highest > 0);
    QCOMPARE(positions.last().at(0).toLongLong(), qint64(0));
}

void TestEngine::stopThenPlayStartsAtTheFirstSample()
{
    const QString fileName = writePlaybackFile(m_dir, QStringLiteral("long.wav"), 20000);
    QVERIFY(!fileName.isEmpty());
    Engine engine;
    QVERIFY(engine.loadFile(fileName));
    WavFile *file = playbackFile(engine);
    QVERIFY(file);

    QSignalSpy positions(&engine, &Engine::playPositionChanged);
    engine.startPlayback();
    QVERIFY(QTest::qWaitFor([&] { return positions.count() >= 4; }, testTimeout(5000)));
    QCOMPARE(engine.state(), QAudio::ActiveState);
    engine.suspend();
    // The output stops rather than pausing, and says so itself.
    QVERIFY(waitForEngineState(engine, QAudio::StoppedState));
    const qint64 stoppedAt = file->pos();
    QVERIFY(stoppedAt > file->headerLength());

    QSignalSpy spectra(
        &engine, qOverload<qint64, qint64, const FrequencySpectrum &>(&Engine::spectrumChanged));
    positions.clear();
    engine.startPlayback();
    QCOMPARE(spectra.count(), 1);
    QCOMPARE(spectra.at(0).at(0).toLongLong(), qint64(0));
    QCOMPARE(spectra.at(0).at(1).toLongLong(), qint64(0));
    QCOMPARE(spectra.at(0).at(2).value<FrequencySpectrum>().count(), 0);
    QCOMPARE(positions.count(), 1);
    QCOMPARE(positions.at(0).at(0).toLongLong(), qint64(0));
    // The output reads on from the first sample, not from where it stopped.
    QVERIFY2(file->pos() < stoppedAt,
             qPrintable(QStringLiteral("%1 after %2").arg(file->pos()).arg(stoppedAt)));
    QVERIFY(waitForEngineState(engine, QAudio::ActiveState));
    engine.suspend();
    QVERIFY(waitForEngineState(engine, QAudio::StoppedState));
}

void TestEngine::analysisWindowTraces()
{
    // 8000 Hz mono: the spectrum window of 4096 frames is 8192 bytes and the
    // read-ahead of 500 ms is 8000 bytes.
    const QString fileName = writePlaybackFile(m_dir, QStringLiteral("traced.wav"), 3000);
    Engine engine;
    QVERIFY(engine.loadFile(fileName));
    const qint64 fileSize = 44 + 48000;

    QList<qint64> positions;
    connect(&engine, &Engine::playPositionChanged, this,
            [&](qint64 position) { positions.append(position); });
    g_traces.clear();
    g_previousHandler = qInstallMessageHandler(collectTraces);
    engine.startPlayback();
    const bool stopped = QTest::qWaitFor(
        [&] {
            return engine.mode() == QAudio::AudioOutput && engine.state() == QAudio::StoppedState;
        },
        testTimeout(8000));
    qInstallMessageHandler(g_previousHandler);
    QVERIFY(stopped);

    const QRegularExpression first(QStringLiteral(
        "^Engine::audioNotify \\[1\\] analysisFileSize (\\d+) readPos (\\d+) readLen (-?\\d+)$"));
    const QRegularExpression second(
        QStringLiteral("^Engine::audioNotify \\[2\\] bufferPosition (\\d+) dataLength (\\d+)$"));
    QVERIFY2(g_traces.size() >= 4, qPrintable(g_traces.join(QLatin1Char('\n'))));
    QCOMPARE(g_traces.size() % 2, 0);
    for (int i = 0; i < g_traces.size(); i += 2) {
        const QRegularExpressionMatch request = first.match(g_traces.at(i));
        const QRegularExpressionMatch result = second.match(g_traces.at(i + 1));
        QVERIFY2(request.hasMatch(), qPrintable(g_traces.at(i)));
        QVERIFY2(result.hasMatch(), qPrintable(g_traces.at(i + 1)));
        QCOMPARE(request.captured(1).toLongLong(), fileSize);
        const qint64 readPos = request.captured(2).toLongLong();
        const qint64 readLen = request.captured(3).toLongLong();
        QCOMPARE(result.captured(1).toLongLong(), readPos);
        QVERIFY(result.captured(2).toLongLong() <= readLen);
        // Every window starts a spectrum window before the play position and
        // reaches the read-ahead past it.
        if (readPos > 0) {
            QVERIFY(positions.contains(readPos + 8192));
            QCOMPARE(readLen, qint64(8192 + 8000));
        } else {
            QVERIFY(readLen - 8000 <= 8192);
        }
    }
    // Near the start, below both windows, the window is read from 0.
    QVERIFY(first.match(g_traces.first()).captured(2) == QLatin1String("0"));
    QVERIFY(!first.match(g_traces.at(g_traces.size() - 2)).captured(2).startsWith('0'));
}

void TestEngine::toneBuffers_data()
{
    QTest::addColumn<bool>("sweep");
    QTest::addColumn<double>("frequency");
    QTest::addColumn<double>("amplitude");
    QTest::addColumn<double>("endFrequency");
    QTest::newRow("fixed 100 Hz") << false << 100.0 << 1.0 << 100.0;
    // Up to 300 Hz: 8000 Hz has a Nyquist frequency far above it.
    QTest::newRow("sweep") << true << 1.0 << 0.5 << 300.0;
}

void TestEngine::toneBuffers()
{
    QFETCH(bool, sweep);
    QFETCH(double, frequency);
    QFETCH(double, amplitude);
    QFETCH(double, endFrequency);

    Engine engine;
    QSignalSpy lengths(&engine, &Engine::bufferLengthChanged);
    QSignalSpy dataLengths(&engine, &Engine::dataLengthChanged);
    QSignalSpy buffers(&engine, &Engine::bufferChanged);
    bool ok;
    if (sweep) {
        engine.reset();
        ok = engine.generateFrequencySweep(amplitude);
    } else {
        ok = engine.generateTone(Tone { frequency, amplitude });
    }
    QVERIFY(ok);
    QCOMPARE(engine.format(), pcmFormat(8000, 1));
    QCOMPARE(lengths.last().at(0).toLongLong(), qint64(160000));
    QCOMPARE(dataLengths.last().at(0).toLongLong(), qint64(160000));
    QCOMPARE(buffers.count(), 1);
    QCOMPARE(buffers.at(0).at(0).toLongLong(), qint64(0));
    QCOMPARE(buffers.at(0).at(1).toLongLong(), qint64(160000));

    QByteArray expected(160000, '\0');
    generateToneSamples(ToneSweep { frequency, endFrequency, amplitude }, pcmFormat(8000, 1),
                        expected);
    const QByteArray buffer = buffers.at(0).at(2).toByteArray();
    QCOMPARE(buffer.size(), expected.size());
    QVERIFY(buffer == expected);
}

void TestEngine::silentBufferStopsAtFirstNotification()
{
    Engine engine;
    QSignalSpy states(&engine, &Engine::stateChanged);
    // With neither file nor tone the silent buffer plays, and its data length
    // of 0 ends it at the first notification.
    engine.startPlayback();
    QVERIFY(QTest::qWaitFor(
        [&] { return states.count() >= 2 && engine.state() == QAudio::StoppedState; },
        testTimeout(3000)));
    QCOMPARE(stateAt(states, 0), QAudio::ActiveState);
    QCOMPARE(engine.mode(), QAudio::AudioOutput);
}

void TestEngine::outputErrorResetsTheEngine()
{
    const QString fileName = writePlaybackFile(m_dir, QStringLiteral("vanishing.wav"), 20000);
    Engine engine;
    QVERIFY(engine.loadFile(fileName));
    QSignalSpy positions(&engine, &Engine::playPositionChanged);
    QSignalSpy states(&engine, &Engine::stateChanged);
    QSignalSpy dataLengths(&engine, &Engine::dataLengthChanged);
    engine.startPlayback();
    QVERIFY(QTest::qWaitFor([&] { return positions.count() >= 2; }, testTimeout(5000)));
    QCOMPARE(audioOutputs(engine).size(), 1);

    // The file the output reads from fails under it: the output stops with
    // an error, and the engine resets from inside that report.
    playbackFile(engine)->close();
    QVERIFY(
        QTest::qWaitFor([&] { return engine.mode() == QAudio::AudioInput; }, testTimeout(5000)));
    QCOMPARE(engine.state(), QAudio::StoppedState);
    QCOMPARE(stateAt(states, states.count() - 1), QAudio::StoppedState);
    QCOMPARE(dataLengths.last().at(0).toLongLong(), qint64(0));
    QCOMPARE(engine.bufferLength(), qint64(0));
    QVERIFY(!playbackFile(engine));
    QVERIFY(audioOutputs(engine).isEmpty());
    // Nothing plays until a file is loaded again.
    engine.startPlayback();
    QTest::qWait(100);
    QCOMPARE(engine.mode(), QAudio::AudioInput);
}

void TestEngine::destroyedMidPlayback()
{
    const QString fileName = writePlaybackFile(m_dir, QStringLiteral("cut.wav"), 20000);
    {
        // The first engine of a test may start threads of the audio back
        // ends that stay for the process; count from after them.
        Engine warmUp;
    }
    const int threadsBefore = settledThreadCount();
    for (const bool toneSource : { false, true }) {
        auto parent = std::make_unique<QWidget>();
        auto *engine = new Engine(parent.get());
        QVERIFY(toneSource ? engine->generateTone(Tone { 100.0, 0.5 })
                           : engine->loadFile(fileName));
        QSignalSpy positions(engine, &Engine::playPositionChanged);
        engine->startPlayback();
        QVERIFY(QTest::qWaitFor([&] { return positions.count() >= 3; }, testTimeout(5000)));
        QCOMPARE(engine->state(), QAudio::ActiveState);
        // The window goes with its pages on every restart of the program.
        parent.reset();
        // Nothing of the engine may fire after it: no timer of an output, no
        // report into the deleted engine, no worker thread left.
        QTest::qWait(300);
    }
    QCOMPARE(settledThreadCount(), threadsBefore);
}

HPD_TEST_MAIN_PREPARED(TestEngine, useStandInAudioDevice(KitAudioDevice::Present))
#include "tst_engine.moc"
