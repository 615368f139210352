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
        const int extra
            = extraBytes >= 0 ? extraBytes : (fmtChunkSize > 16 ? int(fmtChunkSize - 16) : 0);
        out.append(descriptorId);
        put32(quint32(36 + extra + samples.size()));
        out.append(formType);
        out.append(fmtId);
        put32(fmtChunkSize);
        put16(formatTag);
        put16(channelCount);
        put32(sampleRate);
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
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(bytes) == bytes.size();
}

#endif // WAVFIXTURE_H
