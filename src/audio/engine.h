#ifndef ENGINE_H
#define ENGINE_H

#include "audio/frequencyspectrum.h"
#include "audio/spectrumanalyser.h"
#include "audio/tonegenerator.h"
#include "audio/windowfunction.h"

#include <QAudio>
#include <QAudioDeviceInfo>
#include <QAudioFormat>
#include <QBuffer>
#include <QByteArray>
#include <QObject>

class QAudioOutput;
class WavFile;

// Plays a WAV file, a generated tone or a silent buffer to the kit's audio
// output device and reports state, format, lengths and play positions. Every
// length and position it reports is a byte count of sample data.
class Engine : public QObject
{
    Q_OBJECT

public:
    explicit Engine(QObject *parent = nullptr);
    ~Engine() override;

    // Resets the engine and loads the file; false after reporting why not.
    bool loadFile(const QString &fileName);
    // Fixed tone or sweep from 1 Hz, played from the next start.
    bool generateTone(const Tone &tone);
    bool generateFrequencySweep(double amplitude);
    // Drops the source and the audio output; keeps the device and the tone.
    void reset();
    bool initializeEmpty();

    // The file's size up to its last whole frame, header included, when a
    // file is loaded; else the length of the tone buffer.
    qint64 bufferLength() const;
    QAudio::Mode mode() const { return m_mode; }
    QAudio::State state() const { return m_state; }
    const QAudioFormat &format() const { return m_format; }
    // The device that playback goes to.
    const QAudioDeviceInfo &outputDevice() const { return m_audioOutputDevice; }
    // False when the device to play to is missing or cannot be opened, as
    // found by the last initialization; nothing can play then.
    bool hasOutputDevice() const { return m_hasOutputDevice; }

    void setWindowFunction(WindowFunction type);

signals:
    void stateChanged(QAudio::Mode mode, QAudio::State state);
    void infoMessage(const QString &message, int durationMs);
    void errorMessage(const QString &heading, const QString &detail);
    void formatChanged(const QAudioFormat &format);
    void bufferLengthChanged(qint64 duration);
    void dataLengthChanged(qint64 duration);
    void recordPositionChanged(qint64 position);
    void playPositionChanged(qint64 position);
    void levelChanged(double rmsLevel, double peakLevel, int numSamples);
    void spectrumChanged(qint64 position, qint64 length, const FrequencySpectrum &spectrum);
    void bufferChanged(qint64 position, qint64 length, const QByteArray &buffer);

public slots:
    void startPlayback();
    // Stops the output (it does not pause); the next start begins again.
    void suspend();
    void setAudioOutputDevice(const QAudioDeviceInfo &device);
    // Takes the first output device whose name contains the kit's; keeps the
    // current one when none does.
    void rescanAudioDevices();

private slots:
    void audioNotify();
    void audioStateChanged(QAudio::State state);
    void spectrumChanged(const FrequencySpectrum &spectrum);

private:
    bool initialize();
    void dropRefusedFile();
    bool selectFormat();
    void setFormat(const QAudioFormat &format);
    void resetAudioDevices();
    void stopPlayback();
    void setState(QAudio::State state);
    void setState(QAudio::Mode mode, QAudio::State state);
    void setPlayPosition(qint64 position, bool forceEmit = false);
    void setLevel(double rmsLevel, double peakLevel, int numSamples);
    void readAnalysisWindow(qint64 playedBytes);

    QAudio::Mode m_mode;
    QAudio::State m_state;
    bool m_generateTone;
    ToneSweep m_tone;
    WavFile *m_file;
    WavFile *m_analysisFile;
    QAudioFormat m_format;
    QAudioDeviceInfo m_audioOutputDevice;
    QAudioOutput *m_audioOutput;
    bool m_hasOutputDevice;
    // True while stopPlayback runs, which handles pending events.
    bool m_stopping;
    qint64 m_playPosition;
    QBuffer m_audioOutputIODevice;
    QByteArray m_buffer;
    qint64 m_bufferPosition;
    qint64 m_bufferLength;
    qint64 m_dataLength;
    // Byte counts of 100 ms and of 4096 frames; 64 bits, since a file header
    // can describe formats whose windows do not fit an int.
    qint64 m_levelBufferLength;
    double m_rmsLevel;
    double m_peakLevel;
    qint64 m_spectrumBufferLength;
    SpectrumAnalyser m_spectrumAnalyser;
    qint64 m_spectrumPosition;
};

#endif // ENGINE_H
