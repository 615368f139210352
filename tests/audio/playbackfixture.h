#ifndef PLAYBACKFIXTURE_H
#define PLAYBACKFIXTURE_H

// WAV files for playback through the stand-in audio device, the types the
// engine's and the page's signals carry (for QSignalSpy), and a wait for the
// engine's state.

#include "audio/engine.h"
#include "audio/frequencyspectrum.h"
#include "audio/wavfixture.h"
#include "support/testtimeout.h"

#include <QAudio>
#include <QAudioFormat>
#include <QDir>
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

inline void registerPlaybackMetaTypes()
{
    qRegisterMetaType<QAudio::State>();
    qRegisterMetaType<QAudio::Mode>();
    qRegisterMetaType<QAudioFormat>();
    qRegisterMetaType<FrequencySpectrum>("FrequencySpectrum");
}

// A file of the given length whose samples count up, so no two frames are
// alike; an empty name when it could not be written.
inline QString writePlaybackFile(const QTemporaryDir &dir, const QString &name, int milliseconds,
                                 quint32 sampleRate = 8000, quint16 channels = 1, quint16 bits = 16)
{
    WavFixture wav;
    wav.sampleRate = sampleRate;
    wav.channelCount = channels;
    wav.bitsPerSample = bits;
    const int frameBytes = channels * (bits / 8);
    const int frames = int(qint64(sampleRate) * milliseconds / 1000);
    wav.samples = QByteArray(frames * frameBytes, '\0');
    for (int i = 0; i < wav.samples.size(); ++i)
        wav.samples[i] = char(i / frameBytes);
    const QString fileName = QDir(dir.path()).filePath(name);
    return writeFile(fileName, wav.bytes()) ? fileName : QString();
}

// Waits, spinning the event loop, until the engine has stored the state.
inline bool waitForEngineState(const Engine &engine, QAudio::State state, int timeoutMs = 5000)
{
    return QTest::qWaitFor([&] { return engine.state() == state; }, testTimeout(timeoutMs));
}

#endif // PLAYBACKFIXTURE_H
