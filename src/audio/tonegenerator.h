#ifndef TONEGENERATOR_H
#define TONEGENERATOR_H

#include <QAudioFormat>
#include <QByteArray>

// A fixed tone: frequency in Hz, amplitude as a fraction of full scale.
struct Tone {
    double frequency = 0.0;
    double amplitude = 0.0;
};

// A tone whose frequency moves linearly from start to end over the buffer.
// An end frequency of 0.0 stands for the player's default end; a start of
// 0.0 is played as 1 Hz.
struct ToneSweep {
    double startFrequency = 0.0;
    double endFrequency = 0.0;
    double amplitude = 0.0;
};

// Overwrites the buffer in place with the tone as 16-bit little-endian
// samples, the same sample in every channel of every whole frame. The
// buffer's size does not change; bytes after the last whole frame, and the
// bytes of a channel slot wider than 16 bits beyond its first two, are left
// alone. A format without a rate, or whose channel samples cannot hold 16
// bits, leaves the buffer untouched.
void generateToneSamples(const ToneSweep &tone, const QAudioFormat &format, QByteArray &buffer);

#endif // TONEGENERATOR_H
