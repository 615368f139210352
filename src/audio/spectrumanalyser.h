#ifndef SPECTRUMANALYSER_H
#define SPECTRUMANALYSER_H

#include "audio/frequencyspectrum.h"
#include "audio/windowfunction.h"

#include <QAudioFormat>
#include <QByteArray>
#include <QObject>

class SpectrumAnalyserThread;

// Hands blocks of samples to a worker on its own thread, one calculation at a
// time, and passes each finished spectrum on unless it was cancelled.
class SpectrumAnalyser : public QObject
{
    Q_OBJECT

public:
    enum State { Idle, Busy, Cancelled };

    explicit SpectrumAnalyser(QObject *parent = nullptr);
    // Ends the worker's thread in order, so a dropped analyser leaves no
    // thread running.
    ~SpectrumAnalyser() override;

    void setWindowFunction(WindowFunction type);
    // Dropped unless the analyser is idle.
    void calculate(const QByteArray &buffer, const QAudioFormat &format);
    bool isReady() const;
    // The result of the calculation under way will not be passed on.
    void cancelCalculation();

signals:
    void spectrumChanged(const FrequencySpectrum &spectrum);

public slots:
    // The worker's result.
    void calculationComplete(const FrequencySpectrum &spectrum);

private:
    SpectrumAnalyserThread *m_thread;
    State m_state;
};

#endif // SPECTRUMANALYSER_H
