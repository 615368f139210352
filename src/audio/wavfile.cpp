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
    // The header of the new file is read whole, not in frames of the old one.
    m_headerLength = 0;
    setFileName(fileName);
    // Unbuffered, so that every read passes the frame limit: a buffer would
    // keep what the header read took beyond it.
    return QFile::open(QIODevice::ReadOnly | QIODevice::Unbuffered) && readHeader();
}

const QAudioFormat &WavFile::fileFormat() const
{
    return m_fileFormat;
}

qint64 WavFile::headerLength() const
{
    return m_headerLength;
}

qint64 WavFile::size() const
{
    const qint64 fileSize = QFile::size();
    // Computed here: a header may give a frame size that QAudioFormat's int
    // arithmetic overflows.
    const qint64 frameBytes = qint64(m_fileFormat.channelCount()) * m_fileFormat.sampleSize() / 8;
    if (m_headerLength <= 0 || frameBytes <= 1 || fileSize <= m_headerLength)
        return fileSize;
    return fileSize - (fileSize - m_headerLength) % frameBytes;
}

bool WavFile::atEnd() const
{
    return QFile::atEnd() || bytesAvailable() == 0;
}

qint64 WavFile::readData(char *data, qint64 maxSize)
{
    // QIODevice places the file at pos() before it reads, as QBuffer relies
    // on too. The size is taken anew: the file may change while it plays.
    const qint64 left = size() - pos();
    return QFile::readData(data, qBound(qint64(0), left, maxSize));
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
