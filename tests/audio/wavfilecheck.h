/*
 * Compares one WavFile::open with what expectWav makes of the same bytes. The checks go from
 * acceptance to header length, format and position, and the first difference ends them and becomes
 * the returned text. The caller supplies the WavFile, so a reused one is tested with its earlier
 * state.
 */
#ifndef WAVFILECHECK_H
#define WAVFILECHECK_H

#include "audio/wavfile.h"
#include "audio/wavfixture.h"

#include <QString>

// Writes bytes to fileName, opens them with file and returns an empty string
// when the reader agrees with expectWav, else what went wrong.
inline QString checkWavFile(WavFile &file, const QString &fileName, const QByteArray &bytes)
{
    if (!writeFile(fileName, bytes))
        return QStringLiteral("cannot write %1").arg(fileName);

    const WavExpectation expected = expectWav(bytes);
    const bool accepted = file.open(fileName);
    // expectWav marks a refusal with -1; an accepted header has at least 44 bytes.
    if (accepted != (expected.headerLength >= 0))
        return QStringLiteral("accepted %1, expected the opposite").arg(accepted);
    // Both sides refuse, so there is no format to compare.
    if (!accepted)
        return QString();

    const QAudioFormat &format = file.fileFormat();
    if (file.headerLength() != expected.headerLength || file.headerLength() > bytes.size())
        return QStringLiteral("header length %1, expected %2")
            .arg(file.headerLength())
            .arg(expected.headerLength);
    const bool bigEndian = format.byteOrder() == QAudioFormat::BigEndian;
    // Only a width of exactly 8 is unsigned; odd widths such as 0 or 1 count as signed.
    const QAudioFormat::SampleType type
        = expected.bitsPerSample == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt;
    if (bigEndian != expected.bigEndian || format.channelCount() != expected.channelCount
        || format.sampleRate() != expected.sampleRate
        || format.sampleSize() != expected.bitsPerSample || format.sampleType() != type
        || format.codec() != QLatin1String("audio/pcm"))
        return QStringLiteral("format does not match the header");
    // Callers may read samples straight after open, without a seek.
    if (file.pos() != file.headerLength())
        return QStringLiteral("not positioned at the first sample");
    return QString();
}

#endif // WAVFILECHECK_H
