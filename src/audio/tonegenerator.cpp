#include "audio/tonegenerator.h"

#include "audio/audioutils.h"

#include <QtEndian>

#include <cmath>

namespace {
const double TwoPi = 6.283185307179586;
}

void generateToneSamples(const ToneSweep &tone, const QAudioFormat &format, QByteArray &buffer)
{
    const int channelBytes = format.sampleSize() / 8;
    const int channelCount = format.channelCount();
    // A narrower slot would let the last channel's word run past the frame.
    if (channelBytes < 2 || channelCount <= 0 || format.sampleRate() <= 0)
        return;
    const qint64 frameBytes = qint64(channelCount) * channelBytes;
    const qint64 frameCount = buffer.size() / frameBytes;
    if (frameCount == 0)
        return;

    const double d = TwoPi / format.sampleRate();
    const double startFrequency = tone.startFrequency == 0.0 ? 1.0 : tone.startFrequency;
    double phaseStep = d * startFrequency;
    const double phaseStepStep = d * (tone.endFrequency - startFrequency) / frameCount;

    uchar *frame = reinterpret_cast<uchar *>(buffer.data());
    double phase = 0.0;
    for (qint64 i = 0; i < frameCount; ++i) {
        const qint16 value = realToPcm(tone.amplitude * std::sin(phase));
        uchar *slot = frame;
        for (int channel = 0; channel < channelCount; ++channel) {
            qToLittleEndian<qint16>(value, slot);
            slot += channelBytes;
        }
        frame += frameBytes;

        phase += phaseStep;
        // Equal to subtracting 2 pi while the phase exceeds it, but bounded
        // for any step, an infinite one included.
        if (phase > TwoPi) {
            phase = std::fmod(phase, TwoPi);
            if (phase == 0.0)
                phase = TwoPi;
        }
        phaseStep += phaseStepStep;
    }
}
