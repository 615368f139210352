#ifndef AUDIOUTILS_H
#define AUDIOUTILS_H

#include <QAudioFormat>
#include <QString>
#include <QtGlobal>

// Stateless helpers over QAudioFormat. A frame is one sample of every channel.
// A format without a rate, without channels or with samples narrower than a
// byte has no duration and no length: both helpers return 0 for it.

// Microseconds that the given number of bytes lasts.
qint64 audioDuration(const QAudioFormat &format, qint64 bytes);
// Bytes that the given time lasts, rounded down to whole frames.
qint64 audioLength(const QAudioFormat &format, qint64 microSeconds);
// Half the sample rate in whole hertz (an odd rate loses its half).
double nyquistFrequency(const QAudioFormat &format);
// "8000 Hz 16 bit signed LE mono"; empty for a default format, the codec
// alone for anything that is not PCM.
QString formatToString(const QAudioFormat &format);
bool isPCM(const QAudioFormat &format);
// The only format that playback accepts.
bool isPCMS16LE(const QAudioFormat &format);
// -32768 gives -1.0.
double pcmToReal(qint16 pcm);
// Truncates toward zero and clamps to -32767..32767; NaN gives 0.
qint16 realToPcm(double real);

#endif // AUDIOUTILS_H
