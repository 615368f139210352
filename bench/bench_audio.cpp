// What playback through the Audio page's engine costs on a device that plays
// in real time (pulsestandin.h): the process CPU time per second of audio,
// beside a bare QAudioOutput playing the same file to the same device in the
// same run, and the time the engine spends handling each play-position
// notification of its output.
//
//     bench_audio [seconds] [sample rate] [channels] [rounds]

#include "pulsestandin.h"

#include "audio/audioutils.h"
#include "audio/tonegenerator.h"
#include "audio/wavfile.h"
#include "audio/wavfixture.h"

#include <QAudioDeviceInfo>
#include <QAudioOutput>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

double maximum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
}

double cpuMs(clockid_t clock)
{
    timespec now {};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double processCpuMs()
{
    return cpuMs(CLOCK_PROCESS_CPUTIME_ID);
}
double threadCpuMs()
{
    return cpuMs(CLOCK_THREAD_CPUTIME_ID);
}

// A 440 Hz tone at half scale, so the device gets real samples, not silence.
bool writeToneFile(const QString &fileName, int sampleRate, int channels, double seconds)
{
    WavFixture wav;
    wav.sampleRate = quint32(sampleRate);
    wav.channelCount = quint16(channels);
    QAudioFormat format;
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleRate(sampleRate);
    format.setChannelCount(channels);
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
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

// Runs the event loop until done() or the deadline; false on the deadline.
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

void reportPlayback(const char *what, const std::vector<Playback> &runs)
{
    std::vector<double> perSecond;
    std::vector<double> pace;
    for (const Playback &run : runs) {
        perSecond.push_back(run.cpuMsPerAudioSecond());
        pace.push_back(run.wallMs / 1e3 / run.audioSeconds);
    }
    std::printf("%-28s CPU %7.2f ms per audio second (min %.2f, max %.2f, n %zu); "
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
    const QStringList args = app.arguments();
    const double seconds = args.size() > 1 ? qMax(0.5, args.at(1).toDouble()) : 10.0;
    const int sampleRate = args.size() > 2 ? qMax(8000, args.at(2).toInt()) : 48000;
    const int channels = args.size() > 3 ? qBound(1, args.at(3).toInt(), 2) : 2;
    const int rounds = args.size() > 4 ? qMax(1, args.at(4).toInt()) : 3;

    QAudioDeviceInfo device;
    for (const QAudioDeviceInfo &info : QAudioDeviceInfo::availableDevices(QAudio::AudioOutput)) {
        if (info.deviceName().contains(QLatin1String("Cypress Digital Audio"))) {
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
    if (!warmUp.ok) {
        std::fprintf(stderr, "bench_audio: %s\n", qPrintable(warmUp.error));
        return 1;
    }

    std::vector<Playback> bare;
    for (int round = 0; round < rounds; ++round) {
        const Playback run = playBare(device, fileName);
        if (!run.ok) {
            std::fprintf(stderr, "bench_audio: %s\n", qPrintable(run.error));
            return 1;
        }
        bare.push_back(run);
    }

    std::printf("\"%s\" (PulseAudio null sink), %.1f s of %d Hz %s, %d rounds\n",
                qPrintable(device.deviceName()), seconds, sampleRate,
                channels == 1 ? "mono" : "stereo", rounds);
    reportPlayback("bare QAudioOutput", bare);
    return 0;
}
