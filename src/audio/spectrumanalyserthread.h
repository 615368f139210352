#ifndef SPECTRUMANALYSERTHREAD_H
#define SPECTRUMANALYSERTHREAD_H

#include "audio/frequencyspectrum.h"
#include "audio/windowfunction.h"

#include <QByteArray>
#include <QObject>
#include <QVector>

class QThread;

// The spectrum analyser's worker. It moves itself onto a thread of its own at
// construction; every slot runs there, reached only through queued calls.
class SpectrumAnalyserThread : public QObject
{
    Q_OBJECT

public:
    explicit SpectrumAnalyserThread(QObject *parent = nullptr);
    // Ends the worker's event loop and waits for its thread before the thread
    // object goes; call it from the thread that built the worker.
    ~SpectrumAnalyserThread() override;

signals:
    void calculationComplete(const FrequencySpectrum &spectrum);

public slots:
    void setWindowFunction(WindowFunction type);
    // No transform is defined for the kit's playback: the result is the
    // stored spectrum of zero points, whatever the samples.
    void calculateSpectrum(const QByteArray &buffer, int inputFrequency, int bytesPerSample);

private:
    void calculateWindow();

    const int m_numSamples;
    WindowFunction m_windowFunction;
    QVector<double> m_window;
    FrequencySpectrum m_spectrum;
    QThread *m_thread;
};

#endif // SPECTRUMANALYSERTHREAD_H
