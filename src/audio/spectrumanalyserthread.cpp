#include "audio/spectrumanalyserthread.h"

#include <QThread>

namespace {
const int SpectrumLengthSamples = 4096;
}

SpectrumAnalyserThread::SpectrumAnalyserThread(QObject *parent)
    : QObject(parent)
    , m_numSamples(SpectrumLengthSamples)
    , m_windowFunction(NoWindow)
    , m_window(SpectrumLengthSamples, 0.0)
    , m_spectrum(SpectrumLengthSamples)
    , m_thread(new QThread(this))
{
    // Computed before the thread starts, so no slot can see it half done.
    calculateWindow();
    // An object with a parent cannot change threads, so the worker leaves
    // the analyser at once and takes its own thread object along.
    setParent(nullptr);
    moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);
}

SpectrumAnalyserThread::~SpectrumAnalyserThread()
{
    m_thread->quit();
    m_thread->wait();
}

void SpectrumAnalyserThread::setWindowFunction(WindowFunction type)
{
    m_windowFunction = type;
    calculateWindow();
}

void SpectrumAnalyserThread::calculateSpectrum(const QByteArray &buffer, int inputFrequency,
                                               int bytesPerSample)
{
    Q_UNUSED(buffer)
    Q_UNUSED(inputFrequency)
    Q_UNUSED(bytesPerSample)
    emit calculationComplete(m_spectrum);
}

void SpectrumAnalyserThread::calculateWindow()
{
    m_window = windowWeights(m_windowFunction, m_numSamples);
}
