#include "audio/wavfile.h"

#include <QtEndian>

#include <limits>

namespace {

// The fixed part of the header: the RIFF descriptor and the 16 format bytes
// of the fmt chunk.
const int FixedHeaderLength = 36;
// Id and size of the chunk that follows the fmt chunk, taken as the data chunk.
const int DataChunkHeaderLength = 8;
const quint32 CanonicalFmtChunkSize = 16;

class HeaderReader
{
public:
    HeaderReader(const QByteArray &bytes, bool bigEndian)
        : m_bytes(reinterpret_cast<const uchar *>(bytes.constData()))
        , m_bigEndian(bigEndian)
    { }

    quint16 uint16At(int offset) const
    {
        return m_bigEndian ? qFromBigEndian<quint16>(m_bytes + offset)
                           : qFromLittleEndian<quint16>(m_bytes + offset);
    }
    quint32 uint32At(int offset) const
    {
        return m_bigEndian ? qFromBigEndian<quint32>(m_bytes + offset)
                           : qFromLittleEndian<quint32>(m_bytes + offset);
    }

private:
    const uchar *m_bytes;
    bool m_bigEndian;
};

} // namespace

WavFile::WavFile(QObject *parent)
    : QFile(parent)
{ }

WavFile::~WavFile() = default;

bool WavFile::open(const QString &fileName)
{
    close();
    setFileName(fileName);
    return QFile::open(QIODevice::ReadOnly) && readHeader();
}

const QAudioFormat &WavFile::fileFormat() const
{
    return m_fileFormat;
}

qint64 WavFile::headerLength() const
{
    return m_headerLength;
}

bool WavFile::readHeader()
{
    if (!seek(0))
        return false;
    const QByteArray header = read(FixedHeaderLength);
    if (header.size() < FixedHeaderLength)
        return false;

    const QByteArray descriptorId = header.left(4);
    const bool bigEndian = descriptorId == "RIFX";
    if (!bigEndian && descriptorId != "RIFF")
        return false;
    if (header.mid(8, 4) != "WAVE" || header.mid(12, 4) != "fmt ")
        return false;

    const HeaderReader fields(header, bigEndian);
    const quint32 fmtChunkSize = fields.uint32At(16);
    const quint16 formatTag = fields.uint16At(20);
    const quint16 channelCount = fields.uint16At(22);
    const quint32 sampleRate = fields.uint32At(24);
    const quint16 bitsPerSample = fields.uint16At(34);
    if (formatTag != 0 && formatTag != 1)
        return false;
    // QAudioFormat keeps the rate as an int; a larger one would come out
    // negative.
    if (sampleRate > quint32(std::numeric_limits<int>::max()))
        return false;

    if (fmtChunkSize > CanonicalFmtChunkSize) {
        const qint64 extraBytes = qint64(fmtChunkSize) - CanonicalFmtChunkSize;
        if (skip(extraBytes) != extraBytes)
            return false;
    }
    if (read(DataChunkHeaderLength).size() < DataChunkHeaderLength)
        return false;

    QAudioFormat format;
    format.setByteOrder(bigEndian ? QAudioFormat::BigEndian : QAudioFormat::LittleEndian);
    format.setChannelCount(channelCount);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setSampleRate(int(sampleRate));
    format.setSampleSize(bitsPerSample);
    format.setSampleType(bitsPerSample == 8 ? QAudioFormat::UnSignedInt : QAudioFormat::SignedInt);
    m_fileFormat = format;
    m_headerLength = pos();
    return true;
}
