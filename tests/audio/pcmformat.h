/*
 * Builds a PCM format from a rate and channel count, with signed 16-bit little-endian samples by
 * default.
 */
#ifndef PCMFORMAT_H
#define PCMFORMAT_H

#include <QAudioFormat>

inline QAudioFormat pcmFormat(int rate, int channels, int bits = 16,
                              QAudioFormat::SampleType type = QAudioFormat::SignedInt,
                              QAudioFormat::Endian order = QAudioFormat::LittleEndian)
{
    QAudioFormat format;
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleRate(rate);
    format.setChannelCount(channels);
    // Counts one channel's sample: 16 bits in stereo make a 4-byte frame.
    format.setSampleSize(bits);
    format.setSampleType(type);
    format.setByteOrder(order);
    return format;
}

#endif // PCMFORMAT_H
