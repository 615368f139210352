#include "audio/engine.h"

#include "audio/audioutils.h"
#include "audio/wavfile.h"

#include <QAudioOutput>
#include <QCoreApplication>
#include <QDebug>
#include <QMetaType>
#include <QScopedValueRollback>

#include <algorithm>

namespace {

const char KitDeviceName[] = "Cypress Digital Audio";

const qint64 BufferDurationUs = 10 * 1000000;
const qint64 LevelWindowUs = 100 * 1000;
const qint64 ReadAheadUs = 500 * 1000;
const int SpectrumLengthFrames = 4096;
const int NotifyIntervalMs = 100;
const int DefaultSampleRate = 8000;
const double MaxSweepEndFrequency = 300.0;

// An analysis read is at most the larger window plus the read-ahead. A file
// header may describe formats whose windows run to gigabytes, which no
// device plays; a read never takes more than this, whatever the format.
const qint64 MaxAnalysisReadBytes = 64 * 1024 * 1024;

// Qt reports no sample rate and no channel count for a device it cannot
// open, and a null device when the platform lists none.
bool isUsableOutputDevice(const QAudioDeviceInfo &device)
{
    return !device.isNull() && !device.supportedSampleRates().isEmpty()
        && !device.supportedChannelCounts().isEmpty();
}

QList<int> sortedUnique(QList<int> values)
{
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

} // namespace

Engine::Engine(QObject *parent)
    : QObject(parent)
    , m_mode(QAudio::AudioInput)
    , m_state(QAudio::StoppedState)
    , m_generateTone(false)
    , m_file(nullptr)
    , m_analysisFile(nullptr)
    , m_audioOutputDevice(QAudioDeviceInfo::defaultOutputDevice())
    , m_audioOutput(nullptr)
    , m_hasOutputDevice(false)
    , m_stopping(false)
    , m_playPosition(0)
    , m_bufferPosition(0)
    , m_bufferLength(0)
    , m_dataLength(0)
    , m_levelBufferLength(0)
    , m_rmsLevel(0.0)
    , m_peakLevel(0.0)
    , m_spectrumBufferLength(0)
    , m_spectrumPosition(0)
{
    rescanAudioDevices();

    qRegisterMetaType<FrequencySpectrum>("FrequencySpectrum");
    qRegisterMetaType<WindowFunction>("WindowFunction");
    connect(&m_spectrumAnalyser, &SpectrumAnalyser::spectrumChanged, this,
            qOverload<const FrequencySpectrum &>(&Engine::spectrumChanged));

    initialize();
}

Engine::~Engine()
{
    // The output pulls from the files and reports to this engine; it goes
    // first and silently, before the files and the analyser are released.
    if (m_audioOutput) {
        m_audioOutput->disconnect(this);
        m_audioOutput->stop();
    }
    // Outputs dropped by a reset whose deletion is still pending go too.
    qDeleteAll(findChildren<QAudioOutput *>(QString(), Qt::FindDirectChildrenOnly));
    m_audioOutput = nullptr;
}

bool Engine::loadFile(const QString &fileName)
{
    reset();
    m_file = new WavFile(this);
    if (!m_file->open(fileName)) {
        dropRefusedFile();
        emit errorMessage(tr("Could not open file"), fileName);
        return false;
    }
    if (!isPCMS16LE(m_file->fileFormat())) {
        const QString detail = formatToString(m_file->fileFormat());
        dropRefusedFile();
        emit errorMessage(tr("Audio format not supported"), detail);
        return false;
    }
    // A file the device refuses is dropped by initialize itself.
    if (!initialize())
        return false;
    // A second handle, so that the analysis reads never move the position
    // from which the output pulls its samples.
    m_analysisFile = new WavFile(this);
    m_analysisFile->open(fileName);
    return true;
}

void Engine::dropRefusedFile()
{
    // Kept, a refused file would be taken up by the next device change, which
    // initializes with whatever source the engine has: an 8-bit file the
    // device happens to take would play, without its analysis handle. It goes
    // before the error is reported: the warning box runs the event loop, in
    // which a connection of the kit rescans the devices.
    delete m_file;
    m_file = nullptr;
}

bool Engine::generateTone(const Tone &tone)
{
    reset();
    m_generateTone = true;
    m_tone.startFrequency = tone.frequency;
    m_tone.endFrequency = tone.frequency;
    m_tone.amplitude = tone.amplitude;
    return initialize();
}

bool Engine::generateFrequencySweep(double amplitude)
{
    m_generateTone = true;
    m_tone.startFrequency = 1.0;
    m_tone.endFrequency = 0.0;
    m_tone.amplitude = amplitude;
    return initialize();
}

bool Engine::initializeEmpty()
{
    reset();
    m_generateTone = false;
    m_tone = ToneSweep();
    return initialize();
}

qint64 Engine::bufferLength() const
{
    return m_file ? m_file->size() : m_bufferLength;
}

void Engine::setWindowFunction(WindowFunction type)
{
    m_spectrumAnalyser.setWindowFunction(type);
}

void Engine::startPlayback()
{
    if (!m_audioOutput)
        return;
    if (m_stopping) {
        // A start from the events that a stop handles (a click queued behind
        // the end of a file) would lose its connections to the disconnection
        // that completes the stop, and never report its end. It runs once the
        // stop is complete.
        QMetaObject::invokeMethod(this, &Engine::startPlayback, Qt::QueuedConnection);
        return;
    }
    if (m_mode == QAudio::AudioOutput && m_state == QAudio::SuspendedState) {
        m_audioOutput->suspend();
        m_audioOutput->resume();
        return;
    }
    m_spectrumAnalyser.cancelCalculation();
    emit spectrumChanged(0, 0, FrequencySpectrum());
    setPlayPosition(0, true);
    m_mode = QAudio::AudioOutput;
    connect(m_audioOutput, &QAudioOutput::stateChanged, this, &Engine::audioStateChanged,
            Qt::UniqueConnection);
    connect(m_audioOutput, &QAudioOutput::notify, this, &Engine::audioNotify, Qt::UniqueConnection);
    if (m_file) {
        m_file->seek(m_file->headerLength());
        m_bufferPosition = 0;
        m_dataLength = 0;
        m_audioOutput->start(m_file);
    } else {
        m_audioOutputIODevice.close();
        m_audioOutputIODevice.setBuffer(&m_buffer);
        m_audioOutputIODevice.open(QIODevice::ReadOnly);
        m_audioOutput->start(&m_audioOutputIODevice);
    }
}

void Engine::suspend()
{
    if (m_audioOutput && m_mode == QAudio::AudioOutput
        && (m_state == QAudio::ActiveState || m_state == QAudio::IdleState)) {
        m_audioOutput->stop();
    }
}

void Engine::setAudioOutputDevice(const QAudioDeviceInfo &device)
{
    if (device.deviceName() == m_audioOutputDevice.deviceName())
        return;
    // The output is rebuilt for the new device; one still playing would go
    // without reporting its end and leave the page locked in its playing
    // state.
    if (m_audioOutput && m_mode == QAudio::AudioOutput
        && (m_state == QAudio::ActiveState || m_state == QAudio::IdleState)) {
        stopPlayback();
    }
    m_audioOutputDevice = device;
    initialize();
}

void Engine::rescanAudioDevices()
{
    const QList<QAudioDeviceInfo> devices = QAudioDeviceInfo::availableDevices(QAudio::AudioOutput);
    for (const QAudioDeviceInfo &device : devices) {
        if (device.deviceName().contains(QLatin1String(KitDeviceName), Qt::CaseSensitive)) {
            setAudioOutputDevice(device);
            return;
        }
    }
}

void Engine::audioNotify()
{
    if (m_mode != QAudio::AudioOutput || !m_audioOutput)
        return;
    const qint64 played = audioLength(m_format, m_audioOutput->processedUSecs());
    setPlayPosition(qMin(played, bufferLength()));
    if (m_file && m_analysisFile) {
        const qint64 levelPosition = played - m_levelBufferLength;
        const qint64 spectrumPosition = played - m_spectrumBufferLength;
        if (levelPosition > m_bufferPosition || spectrumPosition > m_bufferPosition
            || qMax(m_levelBufferLength, m_spectrumBufferLength) > m_dataLength) {
            readAnalysisWindow(played);
        }
    } else if (played >= m_dataLength) {
        stopPlayback();
    }
}

void Engine::readAnalysisWindow(qint64 playedBytes)
{
    m_bufferPosition = 0;
    m_dataLength = 0;
    const qint64 levelPosition = playedBytes - m_levelBufferLength;
    const qint64 spectrumPosition = playedBytes - m_spectrumBufferLength;
    const qint64 readPos = qMax(qint64(0), qMin(levelPosition, spectrumPosition));
    const qint64 readEnd = qMin(m_analysisFile->size(), playedBytes);
    const qint64 readLen = readEnd - readPos + audioLength(m_format, ReadAheadUs);
    qDebug() << "Engine::audioNotify [1]"
             << "analysisFileSize" << m_analysisFile->size() << "readPos" << readPos << "readLen"
             << readLen;
    if (m_analysisFile->seek(readPos + m_analysisFile->headerLength())) {
        const qint64 wanted = qBound(qint64(0), readLen, MaxAnalysisReadBytes);
        m_buffer.resize(int(wanted));
        m_bufferPosition = readPos;
        m_dataLength = qMax(qint64(0), m_analysisFile->read(m_buffer.data(), wanted));
        qDebug() << "Engine::audioNotify [2]"
                 << "bufferPosition" << m_bufferPosition << "dataLength" << m_dataLength;
    } else {
        qDebug() << "Engine::audioNotify [2]"
                 << "file seek error";
    }
    emit bufferChanged(m_bufferPosition, m_dataLength, m_buffer);
}

void Engine::audioStateChanged(QAudio::State state)
{
    if (state == QAudio::IdleState && m_file && m_file->pos() >= m_file->size()) {
        // Everything the file holds has been handed to the output; a file
        // shortened while it plays ends where it ends now.
        stopPlayback();
        return;
    }
    if (state == QAudio::StoppedState && m_mode == QAudio::AudioOutput && m_audioOutput
        && m_audioOutput->error() != QAudio::NoError) {
        reset();
        return;
    }
    setState(state);
}

void Engine::spectrumChanged(const FrequencySpectrum &spectrum)
{
    emit spectrumChanged(m_spectrumPosition, m_spectrumBufferLength, spectrum);
}

bool Engine::initialize()
{
    if (!selectFormat()) {
        m_hasOutputDevice = isUsableOutputDevice(m_audioOutputDevice);
        QString heading;
        QString detail;
        if (!m_hasOutputDevice) {
            heading = tr("No audio output device");
            detail = tr("The kit's audio device (or another audio output) must be present to "
                        "play audio.");
        } else if (m_file) {
            heading = tr("Audio format not supported");
            detail = formatToString(m_format);
        } else if (m_generateTone) {
            heading = tr("No suitable format found");
        } else {
            heading = tr("No common input / output format found");
        }
        // A file without its analysis handle is one that loadFile is still
        // taking up; a file that plays already stays with the old output.
        if (m_file && !m_analysisFile)
            dropRefusedFile();
        emit errorMessage(heading, detail);
        return false;
    }
    m_hasOutputDevice = true;

    resetAudioDevices();
    bool result = false;
    if (m_file) {
        emit bufferLengthChanged(bufferLength());
        emit dataLengthChanged(m_dataLength);
        emit bufferChanged(0, 0, m_buffer);
        result = true;
    } else {
        m_bufferLength = audioLength(m_format, BufferDurationUs);
        m_buffer.resize(int(m_bufferLength));
        m_buffer.fill(0);
        emit bufferLengthChanged(m_bufferLength);
        if (m_generateTone) {
            if (m_tone.endFrequency == 0.0)
                m_tone.endFrequency = qMin(nyquistFrequency(m_format), MaxSweepEndFrequency);
            generateToneSamples(m_tone, m_format, m_buffer);
            m_dataLength = m_bufferLength;
            emit dataLengthChanged(m_dataLength);
            emit bufferChanged(0, m_dataLength, m_buffer);
            result = true;
        }
    }
    m_audioOutput = new QAudioOutput(m_audioOutputDevice, m_format, this);
    m_audioOutput->setNotifyInterval(NotifyIntervalMs);
    return result;
}

bool Engine::selectFormat()
{
    if (m_file || m_format != QAudioFormat()) {
        const QAudioFormat candidate = m_file ? m_file->fileFormat() : m_format;
        if (!m_audioOutputDevice.isFormatSupported(candidate))
            return false;
        setFormat(candidate);
        return true;
    }

    QList<int> sampleRates = m_audioOutputDevice.supportedSampleRates();
    sampleRates.append(DefaultSampleRate);
    sampleRates = sortedUnique(sampleRates);
    const QList<int> channelCounts = sortedUnique(m_audioOutputDevice.supportedChannelCounts());

    QAudioFormat format;
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleSize(16);
    format.setSampleType(QAudioFormat::SignedInt);
    format.setByteOrder(QAudioFormat::LittleEndian);
    bool found = false;
    for (int rate : qAsConst(sampleRates)) {
        for (int channels : channelCounts) {
            format.setSampleRate(rate);
            format.setChannelCount(channels);
            if (m_audioOutputDevice.isFormatSupported(format)) {
                found = true;
                break;
            }
        }
        if (found)
            break;
    }
    if (!found)
        format = QAudioFormat();
    setFormat(format);
    return found;
}

void Engine::setFormat(const QAudioFormat &format)
{
    const bool changed = format != m_format;
    m_format = format;
    m_levelBufferLength = audioLength(m_format, LevelWindowUs);
    m_spectrumBufferLength
        = qint64(SpectrumLengthFrames) * (m_format.sampleSize() / 8) * m_format.channelCount();
    if (changed)
        emit formatChanged(m_format);
}

void Engine::resetAudioDevices()
{
    if (m_audioOutput) {
        // The output may be the one whose report brought us here (an output
        // that stopped with an error resets the engine from inside its own
        // signal), so it is silenced now and deleted once that has returned.
        m_audioOutput->disconnect(this);
        m_audioOutput->stop();
        m_audioOutput->deleteLater();
        m_audioOutput = nullptr;
    }
    setPlayPosition(0);
    m_spectrumPosition = 0;
    setLevel(0.0, 0.0, 0);
}

void Engine::stopPlayback()
{
    if (!m_audioOutput)
        return;
    const QScopedValueRollback<bool> stopping(m_stopping, true);
    m_audioOutput->stop();
    QCoreApplication::processEvents();
    // The events just run may have reset the engine and dropped the output.
    if (m_audioOutput)
        m_audioOutput->disconnect();
    setPlayPosition(0);
}

void Engine::setState(QAudio::State state)
{
    const bool changed = state != m_state;
    m_state = state;
    if (changed)
        emit stateChanged(m_mode, m_state);
}

void Engine::setState(QAudio::Mode mode, QAudio::State state)
{
    const bool changed = mode != m_mode || state != m_state;
    m_mode = mode;
    m_state = state;
    if (changed)
        emit stateChanged(m_mode, m_state);
}

void Engine::setPlayPosition(qint64 position, bool forceEmit)
{
    const bool changed = position != m_playPosition;
    m_playPosition = position;
    if (changed || forceEmit)
        emit playPositionChanged(m_playPosition);
}

void Engine::setLevel(double rmsLevel, double peakLevel, int numSamples)
{
    m_rmsLevel = rmsLevel;
    m_peakLevel = peakLevel;
    emit levelChanged(m_rmsLevel, m_peakLevel, numSamples);
}

void Engine::reset()
{
    stopPlayback();
    setState(QAudio::AudioInput, QAudio::StoppedState);
    setFormat(QAudioFormat());
    m_generateTone = false;
    if (m_file && m_audioOutput) {
        // The output may still be inside its own write routine, from which
        // an output that stopped with an error resets the engine, and it
        // seeks in the file once that report has returned. The file goes
        // with the output, whose deletion waits for that.
        m_file->setParent(m_audioOutput);
    } else {
        delete m_file;
    }
    m_file = nullptr;
    delete m_analysisFile;
    m_analysisFile = nullptr;
    m_buffer.clear();
    m_bufferPosition = 0;
    m_bufferLength = 0;
    m_dataLength = 0;
    emit dataLengthChanged(0);
    resetAudioDevices();
}
