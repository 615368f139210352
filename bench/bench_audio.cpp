// What playback through the Audio page's engine costs on a device that plays
// in real time (pulsestandin.h): the process CPU time per second of audio,
// beside a bare QAudioOutput playing the same file to the same device in the
// same run, and the time the engine spends handling each play-position
// notification of its output.
//
//     bench_audio [seconds] [sample rate] [channels] [rounds]

#include "benchfigures.h"
#include "pulsestandin.h"

#include "audio/audioutils.h"
#include "audio/engine.h"
#include "audio/pcmformat.h"
#include "audio/tonegenerator.h"
#include "audio/wavfile.h"
#include "audio/wavfixture.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <unistd.h>
#include <vector>

namespace {

// The engine traces every re-read of its analysis window. Written to a file,
// with a flush per line as Qt's default handler writes stderr, they cost
// what they cost in the program without burying the figures.
FILE *traceFile = nullptr;
int traceLines = 0;
QtMessageHandler defaultHandler = nullptr;

void keepTraces(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg && traceFile) {
        std::fprintf(traceFile, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        std::fflush(traceFile);
        ++traceLines;
        return;
    }
    defaultHandler(type, context, message);
}

// Ctrl-C ends the running playback and leaves through the destructors, so
// the daemon and its folder go as after a whole run; a second one while that
// hangs ends the process at once.
int signalPipe[2] = { -1, -1 };
volatile sig_atomic_t signalled = 0;

void onSignal(int signal)
{
    if (signalled)
        PulseStandIn::stopOnSignal(signal);
    signalled = signal;
    const char byte = 1;
    if (::write(signalPipe[1], &byte, 1) < 0)
        PulseStandIn::stopOnSignal(signal);
}

// A 440 Hz tone at half scale, so the device gets real samples, not silence.
bool writeToneFile(const QString &fileName, int sampleRate, int channels, double seconds)
{
    WavFixture wav;
    wav.sampleRate = quint32(sampleRate);
    wav.channelCount = quint16(channels);
    const QAudioFormat format = pcmFormat(sampleRate, channels);
    wav.samples = QByteArray(int(audioLength(format, qint64(seconds * 1e6))), '\0');
    generateToneSamples({ 440.0, 440.0, 0.5 }, format, wav.samples);
    return writeFile(fileName, wav.bytes());
}

struct Playback {
    bool ok = false;
    QString error;
    double cpuMs = 0;
    double wallMs = 0;
    double audioSeconds = 0;
    double cpuMsPerAudioSecond() const { return audioSeconds > 0 ? cpuMs / audioSeconds : 0; }
};

// Runs the loop until a handler quits it; false when the deadline did.
bool runUntil(QEventLoop &loop, int timeoutMs)
{
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        loop.quit();
    });
    deadline.start(timeoutMs);
    loop.exec();
    return !timedOut;
}

// The floor: Qt's output pulling the file itself, ended the way the engine
// ends a file (idle with everything handed over), with the engine's notify
// interval so the output's own timer work is the same.
Playback playBare(const QAudioDeviceInfo &device, const QString &fileName)
{
    Playback result;
    WavFile file;
    if (!file.open(fileName) || !file.seek(file.headerLength())) {
        result.error = QStringLiteral("could not open ") + fileName;
        return result;
    }
    const QAudioFormat format = file.fileFormat();
    result.audioSeconds = audioDuration(format, file.size() - file.headerLength()) / 1e6;
    QAudioOutput output(device, format);
    output.setNotifyInterval(100);
    QEventLoop loop;
    QObject::connect(&output, &QAudioOutput::stateChanged, &loop, [&](QAudio::State state) {
        if (state == QAudio::IdleState && file.pos() == file.size())
            output.stop();
        else if (state == QAudio::StoppedState)
            loop.quit();
    });
    QElapsedTimer wall;
    const double cpuBefore = processCpuMs();
    wall.start();
    output.start(&file);
    const bool finished = runUntil(loop, int(result.audioSeconds * 3000) + 10000);
    result.wallMs = wall.nsecsElapsed() / 1e6;
    result.cpuMs = processCpuMs() - cpuBefore;
    if (!finished)
        result.error = QStringLiteral("the bare output did not finish the file");
    else if (output.error() != QAudio::NoError)
        result.error = QStringLiteral("the bare output stopped with error %1").arg(output.error());
    result.ok = result.error.isEmpty();
    return result;
}

// The engine's time in one notification: from a receiver of the output's
// notify() connected before the engine's own to one connected after it, so
// nothing but the engine's handler runs between the two.
struct Notifications {
    std::vector<double> wallMs;
    std::vector<double> cpuMs;
    // Which notification of its playback each was, counted from 1.
    std::vector<int> ordinal;
    bool offThread = false;
};

// The page's path: load, start, and wait for the engine to stop at the end of
// the file through the output's own report.
Playback playEngine(Engine &engine, const QAudioDeviceInfo &device, const QString &fileName,
                    Notifications &notifications)
{
    Playback result;
    // Every connection below ends with the loop, when this returns.
    QEventLoop loop;
    QObject::connect(&engine, &Engine::errorMessage, &loop,
                     [&](const QString &heading, const QString &detail) {
                         result.error = heading + QStringLiteral(": ") + detail;
                         loop.quit();
                     });
    const QList<QAudioOutput *> before = engine.findChildren<QAudioOutput *>();
    if (!engine.loadFile(fileName)) {
        if (result.error.isEmpty())
            result.error = QStringLiteral("the engine did not load ") + fileName;
        return result;
    }
    // The engine owns its output as a Qt child; the one the load made is
    // the output it plays through (the one it dropped may still await its
    // deletion).
    QList<QAudioOutput *> outputs = engine.findChildren<QAudioOutput *>();
    for (QAudioOutput *old : before)
        outputs.removeAll(old);
    if (outputs.size() != 1) {
        result.error
            = QStringLiteral("the load made %1 audio outputs, not one").arg(outputs.size());
        return result;
    }
    if (engine.outputDevice().deviceName() != device.deviceName()) {
        result.error = QStringLiteral("the engine plays to \"%1\", not to \"%2\"")
                           .arg(engine.outputDevice().deviceName(), device.deviceName());
        return result;
    }
    QAudioOutput *const output = outputs.first();
    {
        WavFile file;
        file.open(fileName);
        result.audioSeconds
            = audioDuration(file.fileFormat(), file.size() - file.headerLength()) / 1e6;
    }

    // After the load, whose reset may report a stop of the previous run.
    QObject::connect(
        &engine, &Engine::stateChanged, &loop, [&](QAudio::Mode mode, QAudio::State state) {
            if (state != QAudio::StoppedState)
                return;
            if (mode != QAudio::AudioOutput)
                result.error = QStringLiteral("the engine's output stopped with an error");
            loop.quit();
        });

    QElapsedTimer clock;
    clock.start();
    qint64 startNs = 0;
    double startCpu = 0;
    int count = 0;
    QThread *const guiThread = QThread::currentThread();
    // Direct calls whichever thread emits, so a notification from another
    // thread, which would queue the engine's handler, shows in offThread.
    QObject::connect(
        output, &QAudioOutput::notify, &loop,
        [&] {
            notifications.offThread |= QThread::currentThread() != guiThread;
            startCpu = threadCpuMs();
            startNs = clock.nsecsElapsed();
        },
        Qt::DirectConnection);
    const double cpuBefore = processCpuMs();
    const qint64 wallBefore = clock.nsecsElapsed();
    engine.startPlayback();
    QObject::connect(
        output, &QAudioOutput::notify, &loop,
        [&] {
            notifications.wallMs.push_back((clock.nsecsElapsed() - startNs) / 1e6);
            notifications.cpuMs.push_back(threadCpuMs() - startCpu);
            notifications.ordinal.push_back(++count);
        },
        Qt::DirectConnection);
    if (!runUntil(loop, int(result.audioSeconds * 3000) + 10000) && result.error.isEmpty())
        result.error = QStringLiteral("the engine did not finish the file");
    result.wallMs = (clock.nsecsElapsed() - wallBefore) / 1e6;
    result.cpuMs = processCpuMs() - cpuBefore;
    result.ok = result.error.isEmpty();
    return result;
}

void reportPlayback(const char *what, const std::vector<Playback> &runs)
{
    std::vector<double> perSecond;
    std::vector<double> pace;
    for (const Playback &run : runs) {
        perSecond.push_back(run.cpuMsPerAudioSecond());
        pace.push_back(run.wallMs / 1e3 / run.audioSeconds);
    }
    std::printf("%-30s CPU %7.2f ms per audio second (min %.2f, max %.2f, n %zu); "
                "wall %.2f s per audio second\n",
                what, median(perSecond), *std::min_element(perSecond.begin(), perSecond.end()),
                maximum(perSecond), perSecond.size(), median(pace));
}

} // namespace

int main(int argc, char *argv[])
{
    // Before the application object: Qt's PulseAudio back end and ALSA read
    // their environment once.
    PulseStandIn standIn;
    const QString failure = standIn.start();
    if (!failure.isEmpty()) {
        std::fprintf(stderr, "bench_audio: %s\n", qPrintable(failure));
        return 1;
    }

    QCoreApplication app(argc, argv);
    if (::pipe(signalPipe) != 0) {
        std::fprintf(stderr, "bench_audio: no pipe for signals\n");
        return 1;
    }
    QSocketNotifier interruption(signalPipe[0], QSocketNotifier::Read);
    // Every running loop ends, and every later one returns at once.
    QObject::connect(&interruption, &QSocketNotifier::activated, &app,
                     [] { QCoreApplication::exit(1); });
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        std::signal(signal, onSignal);
    const QStringList args = app.arguments();
    const double seconds = args.size() > 1 ? qMax(0.5, args.at(1).toDouble()) : 10.0;
    const int sampleRate = args.size() > 2 ? qMax(8000, args.at(2).toInt()) : 48000;
    const int channels = args.size() > 3 ? qBound(1, args.at(3).toInt(), 2) : 2;
    const int rounds = args.size() > 4 ? qMax(1, args.at(4).toInt()) : 5;

    QAudioDeviceInfo device;
    for (const QAudioDeviceInfo &info : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput)) {
        if (info.deviceName() == PulseStandIn::deviceName()) {
            device = info;
            break;
        }
    }
    if (device.isNull()) {
        std::fprintf(stderr, "bench_audio: no output device named \"%s\" is listed\n",
                     qPrintable(PulseStandIn::deviceName()));
        return 1;
    }

    const QString fileName = standIn.folder() + QStringLiteral("/tone.wav");
    const QString warmUpName = standIn.folder() + QStringLiteral("/warmup.wav");
    if (!writeToneFile(fileName, sampleRate, channels, seconds)
        || !writeToneFile(warmUpName, sampleRate, channels, 0.5)) {
        std::fprintf(stderr, "bench_audio: could not write the WAV files\n");
        return 1;
    }
    {
        WavFile probe;
        if (!probe.open(fileName) || !device.isFormatSupported(probe.fileFormat())) {
            std::fprintf(stderr,
                         "bench_audio: \"%s\" refuses %s; the ALSA PulseAudio plugin "
                         "(package libasound2-plugins) may be missing\n",
                         qPrintable(device.deviceName()),
                         qPrintable(formatToString(probe.fileFormat())));
            return 1;
        }
    }

    // The first output of the process connects the back end to the daemon.
    const Playback warmUp = playBare(device, warmUpName);
    if (signalled)
        return 128 + signalled;
    if (!warmUp.ok) {
        std::fprintf(stderr, "bench_audio: %s\n", qPrintable(warmUp.error));
        return 1;
    }

    traceFile = std::fopen(qPrintable(standIn.folder() + QStringLiteral("/traces.log")), "w");
    defaultHandler = qInstallMessageHandler(keepTraces);
    Engine engine(nullptr);
    std::vector<Playback> bare;
    std::vector<Playback> engineRuns;
    Notifications notifications;
    // Each round plays the file with both, back to back, and the order turns
    // about from round to round; so the two of a round share the machine's
    // load of the moment, and neither always comes first.
    for (int round = 0; round < rounds; ++round) {
        for (int turn = 0; turn < 2; ++turn) {
            const bool engineTurn = (turn == 1) != (round % 2 == 1);
            const Playback run = engineTurn ? playEngine(engine, device, fileName, notifications)
                                            : playBare(device, fileName);
            if (signalled) {
                std::fprintf(stderr, "bench_audio: interrupted\n");
                return 128 + signalled;
            }
            if (!run.ok) {
                std::fprintf(stderr, "bench_audio: %s\n", qPrintable(run.error));
                return 1;
            }
            (engineTurn ? engineRuns : bare).push_back(run);
        }
    }
    if (notifications.wallMs.empty()) {
        std::fprintf(stderr, "bench_audio: the engine's output sent no notification\n");
        return 1;
    }
    if (notifications.offThread) {
        std::fprintf(stderr,
                     "bench_audio: the output notified from another thread than the "
                     "engine's; the handler's time cannot be taken this way\n");
        return 1;
    }

    std::printf("\"%s\" (PulseAudio null sink), %.1f s of %d Hz %s, %d rounds of both players\n",
                qPrintable(device.deviceName()), seconds, sampleRate,
                channels == 1 ? "mono" : "stereo", rounds);
    reportPlayback("bare QAudioOutput", bare);
    reportPlayback("engine", engineRuns);
    // Compared within each round, where the load was alike.
    std::vector<double> ratios;
    for (size_t round = 0; round < bare.size(); ++round)
        ratios.push_back(engineRuns[round].cpuMsPerAudioSecond()
                         / bare[round].cpuMsPerAudioSecond());
    const double ratio = median(ratios);
    std::printf("%-30s ratio %.3f (median of the rounds' ratios; min %.3f, max %.3f)"
                "   goal <= 1.10: %s\n",
                "engine / bare CPU", ratio, *std::min_element(ratios.begin(), ratios.end()),
                maximum(ratios), ratio <= 1.10 ? "met" : "MISSED");
    // Wall time also holds whatever the machine gave other processes in the
    // middle of a notification; the handler's CPU time does not.
    const auto reportNotifications = [&](const char *what, const std::vector<double> &ms) {
        const auto slowest = std::max_element(ms.begin(), ms.end());
        std::printf("%-30s median %.3f ms, max %.3f ms (notification %d of its playback), n %zu"
                    "   goal max < 2 ms: %s\n",
                    what, median(ms), *slowest, notifications.ordinal.at(slowest - ms.begin()),
                    ms.size(), *slowest < 2.0 ? "met" : "MISSED");
    };
    reportNotifications("engine per notification, wall", notifications.wallMs);
    reportNotifications("engine per notification, CPU", notifications.cpuMs);
    // How much of the engine's surplus its handler accounts for.
    double handlerCpuMs = 0;
    for (const double ms : notifications.cpuMs)
        handlerCpuMs += ms;
    double engineAudioSeconds = 0;
    for (const Playback &run : engineRuns)
        engineAudioSeconds += run.audioSeconds;
    std::printf("%-30s CPU %7.2f ms per audio second, in %.1f notifications\n", "engine's handler",
                handlerCpuMs / engineAudioSeconds, notifications.cpuMs.size() / engineAudioSeconds);
    std::printf("%-30s %d, written to a file\n", "debug trace lines", traceLines);
    qInstallMessageHandler(defaultHandler);
    if (traceFile)
        std::fclose(traceFile);
    return 0;
}
