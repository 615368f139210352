/*
 * Forwards sample blocks and window choices to the worker through queued calls and receives its
 * result back on the analyser's own thread. A three-value state gates the path: calculate moves
 * Idle to Busy, cancelCalculation turns Busy into Cancelled, and calculationComplete returns
 * either to Idle, so a cancelled job still blocks new ones until its result arrives.
 */
#include "audio/spectrumanalyser.h"

#include "audio/spectrumanalyserthread.h"

#include <QMetaObject>

SpectrumAnalyser::SpectrumAnalyser(QObject *parent)
    : QObject(parent)
    , m_thread(new SpectrumAnalyserThread(this))
    , m_state(Idle)
{
    // The queued calls in both directions carry these by name; registering
    // twice is harmless, so the analyser works whoever built it.
    qRegisterMetaType<FrequencySpectrum>("FrequencySpectrum");
    qRegisterMetaType<WindowFunction>("WindowFunction");

    connect(m_thread, &SpectrumAnalyserThread::calculationComplete, this,
            &SpectrumAnalyser::calculationComplete);
}

SpectrumAnalyser::~SpectrumAnalyser()
{
    // The worker drops its parent while being built, so QObject's child cleanup would not delete
    // it.
    delete m_thread;
}

void SpectrumAnalyser::setWindowFunction(WindowFunction type)
{
    QMetaObject::invokeMethod(m_thread, "setWindowFunction", Qt::AutoConnection,
                              Q_ARG(WindowFunction, type));
}

void SpectrumAnalyser::calculate(const QByteArray &buffer, const QAudioFormat &format)
{
    if (m_state != Idle)
        return;
    // Covers a whole frame, not one channel: 16 bits in 2 channels give 4.
    const int bytesPerSample = int(qint64(format.sampleSize()) * format.channelCount() / 8);
    m_state = Busy;
    QMetaObject::invokeMethod(m_thread, "calculateSpectrum", Qt::AutoConnection,
                              Q_ARG(QByteArray, buffer), Q_ARG(int, format.sampleRate()),
                              Q_ARG(int, bytesPerSample));
}

bool SpectrumAnalyser::isReady() const
{
    return m_state == Idle;
}

void SpectrumAnalyser::cancelCalculation()
{
    if (m_state == Busy)
        m_state = Cancelled;
}

void SpectrumAnalyser::calculationComplete(const FrequencySpectrum &spectrum)
{
    if (m_state == Busy)
        emit spectrumChanged(spectrum);
    // Set after the emit, so a directly connected slot still finds isReady() false.
    m_state = Idle;
}
