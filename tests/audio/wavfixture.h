/*
 * Supplies both sides of the WAV reader tests. WavFixture turns field values into file bytes,
 * writeFile puts bytes on disk, and expectWav works out from fixed offsets what a reader should
 * report. expectWav takes any bytes, not just a fixture's, so it can also judge cut or random
 * input. In both directions the id "RIFX" selects big-endian numbers.
 */
#ifndef WAVFIXTURE_H
#define WAVFIXTURE_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

// Builds WAV file bytes field by field, so a test can state exactly the header
// it feeds the reader.
struct WavFixture {
    QByteArray descriptorId = "RIFF";
    QByteArray formType = "WAVE";
    QByteArray fmtId = "fmt ";
    // Written as it stands, even when extraBytes makes the file hold a different number of bytes.
    quint32 fmtChunkSize = 16;
    quint16 formatTag = 1;
    quint16 channelCount = 1;
    quint32 sampleRate = 8000;
    quint16 bitsPerSample = 16;
    // Bytes written after the 16 format bytes; -1 writes fmtChunkSize - 16.
    int extraBytes = -1;
    QByteArray dataId = "data";
    QByteArray samples = QByteArray(4, '\x11');

    QByteArray bytes() const
    {
        const bool bigEndian = descriptorId == "RIFX";
        QByteArray out;
        const auto put16 = [&](quint16 value) {
            uchar raw[2];
            if (bigEndian)
                qToBigEndian(value, raw);
            else
                qToLittleEndian(value, raw);
            out.append(reinterpret_cast<const char *>(raw), 2);
        };
        const auto put32 = [&](quint32 value) {
            uchar raw[4];
            if (bigEndian)
                qToBigEndian(value, raw);
            else
                qToLittleEndian(value, raw);
            out.append(reinterpret_cast<const char *>(raw), 4);
        };
        // Size 18 gives 2 extra bytes, and 16 or less gives none. A size too large for an int
        // needs extraBytes set.
        const int extra
            = extraBytes >= 0 ? extraBytes : (fmtChunkSize > 16 ? int(fmtChunkSize - 16) : 0);
        out.append(descriptorId);
        // Counts everything after this field: 4 for the form type, 8 + 16 for fmt and 8 for the
        // data header make 36. The default fixture writes 40 in a file of 48 bytes.
        put32(quint32(36 + extra + samples.size()));
        out.append(formType);
        out.append(fmtId);
        put32(fmtChunkSize);
        put16(formatTag);
        put16(channelCount);
        put32(sampleRate);
        // Bytes per second, 16000 by default. With extreme fields the unsigned product wraps;
        // expectWav reads neither this field nor the next.
        put32(sampleRate * channelCount * (bitsPerSample / 8));
        put16(quint16(channelCount * (bitsPerSample / 8)));
        put16(bitsPerSample);
        out.append(QByteArray(extra, '\0'));
        out.append(dataId);
        put32(quint32(samples.size()));
        out.append(samples);
        return out;
    }
};

inline bool writeFile(const QString &fileName, const QByteArray &bytes)
{
    QFile file(fileName);
    // A short write counts as failure. The file closes on return, so its bytes are flushed before
    // the caller opens it.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

// What a WAV reader should make of bytes, worked out on its own from the
// header layout: the header length of an accepted file, or -1 for a refused
// one, and the numbers it carries.
struct WavExpectation {
    qint64 headerLength = -1;
    bool bigEndian = false;
    int channelCount = 0;
    qint64 sampleRate = 0;
    int bitsPerSample = 0;
};

inline WavExpectation expectWav(const QByteArray &bytes)
{
    WavExpectation expected;
    // Every field read below ends by offset 36, so this check keeps those reads inside the array.
    if (bytes.size() < 36)
        return expected;
    const QByteArray id = bytes.left(4);
    if ((id != "RIFF" && id != "RIFX") || bytes.mid(8, 4) != "WAVE" || bytes.mid(12, 4) != "fmt ")
        return expected;
    const bool bigEndian = id == "RIFX";
    const auto *raw = reinterpret_cast<const uchar *>(bytes.constData());
    const auto u16 = [&](int at) {
        return bigEndian ? qFromBigEndian<quint16>(raw + at) : qFromLittleEndian<quint16>(raw + at);
    };
    const auto u32 = [&](int at) {
        return bigEndian ? qFromBigEndian<quint32>(raw + at) : qFromLittleEndian<quint32>(raw + at);
    };
    // Only tags 0 and 1 pass, and the rate has to fit a signed 32-bit int.
    if (u16(20) > 1 || u32(24) > 0x7FFFFFFFu)
        return expected;
    // Held in 64 bits so that 0xFFFFFFFF gives a header length of 4294967323 and is refused below,
    // instead of wrapping to a small number.
    const qint64 fmtSize = u32(16);
    const qint64 extra = fmtSize > 16 ? fmtSize - 16 : 0;
    // Equality passes: a file that ends right after its data chunk header is accepted with no
    // samples.
    if (bytes.size() < 44 + extra)
        return expected;
    expected.headerLength = 44 + extra;
    expected.bigEndian = bigEndian;
    // Channel count and sample width are taken as found, zero included; neither can refuse a file.
    expected.channelCount = u16(22);
    expected.sampleRate = u32(24);
    expected.bitsPerSample = u16(34);
    return expected;
}

#endif // WAVFIXTURE_H
