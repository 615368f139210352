/*
 * Converts between byte counts and playing time, describes formats as text and maps 16-bit samples
 * to and from real numbers. Both time conversions take the byte rate from bytesPerSecond, return
 * early when it is 0, and go through mulDiv so that large products do not wrap. Nothing here keeps
 * state, so the calls need no order.
 */
#include "audio/audioutils.h"

#include <cmath>
#include <limits>

namespace {

const qint64 MicroSecondsPerSecond = 1000000;

// Bytes per second, or 0 for a format that has none.
qint64 bytesPerSecond(const QAudioFormat &format)
{
    // Below 8 bits the division by 8 would give 0 bytes per sample, and with it a zero divisor in
    // audioDuration and audioLength.
    if (format.sampleRate() <= 0 || format.channelCount() <= 0 || format.sampleSize() < 8)
        return 0;
    // Widened before multiplying, as the product can exceed an int. Sample sizes round down to
    // whole bytes, so 12 bits count as 1.
    return qint64(format.sampleRate()) * format.channelCount() * (format.sampleSize() / 8);
}

// a * b / c truncated toward zero, c > 0, saturated to the 64-bit range. The
// product of a byte rate and a time does not fit 64 bits for every format that
// a file header can describe.
qint64 mulDiv(qint64 a, qint64 b, qint64 c)
{
#ifdef __SIZEOF_INT128__
    const __int128 result = __int128(a) * b / c;
#else
    // Exact wherever the result fits 53 bits, which covers every real format.
    const long double result = std::trunc((long double)a * b / c);
#endif
    if (result > std::numeric_limits<qint64>::max())
        return std::numeric_limits<qint64>::max();
    if (result < std::numeric_limits<qint64>::min())
        return std::numeric_limits<qint64>::min();
    return qint64(result);
}

} // namespace

qint64 audioDuration(const QAudioFormat &format, qint64 bytes)
{
    const qint64 rate = bytesPerSecond(format);
    if (rate == 0)
        return 0;
    return mulDiv(bytes, MicroSecondsPerSecond, rate);
}

qint64 audioLength(const QAudioFormat &format, qint64 microSeconds)
{
    const qint64 rate = bytesPerSecond(format);
    if (rate == 0)
        return 0;
    // 44100 Hz, 16 bit stereo is 176400 bytes per second: 100 microseconds give 17.64, cut to 17,
    // and dropping the remainder of the 4-byte frame leaves 16.
    const qint64 length = mulDiv(rate, microSeconds, MicroSecondsPerSecond);
    const qint64 frameBytes = qint64(format.channelCount()) * (format.sampleSize() / 8);
    return length - length % frameBytes;
}

double nyquistFrequency(const QAudioFormat &format)
{
    return format.sampleRate() / 2;
}

QString formatToString(const QAudioFormat &format)
{
    if (format == QAudioFormat())
        return QString();
    if (!isPCM(format))
        return format.codec();

    QString sampleType;
    switch (format.sampleType()) {
    case QAudioFormat::SignedInt:
        sampleType = QStringLiteral("signed");
        break;
    case QAudioFormat::UnSignedInt:
        sampleType = QStringLiteral("unsigned");
        break;
    case QAudioFormat::Float:
        sampleType = QStringLiteral("float");
        break;
    case QAudioFormat::Unknown:
        sampleType = QStringLiteral("unknown");
        break;
    }

    const QString byteOrder = format.byteOrder() == QAudioFormat::LittleEndian
        ? QStringLiteral("LE")
        : QStringLiteral("BE");

    QString channels;
    switch (format.channelCount()) {
    case 1:
        channels = QStringLiteral("mono");
        break;
    case 2:
        channels = QStringLiteral("stereo");
        break;
    default:
        channels = QStringLiteral("%1 channels").arg(format.channelCount());
        break;
    }

    return QStringLiteral("%1 Hz %2 bit %3 %4 %5")
        .arg(format.sampleRate())
        .arg(format.sampleSize())
        .arg(sampleType)
        .arg(byteOrder)
        .arg(channels);
}

bool isPCM(const QAudioFormat &format)
{
    return format.codec() == QLatin1String("audio/pcm");
}

bool isPCMS16LE(const QAudioFormat &format)
{
    return isPCM(format) && format.sampleType() == QAudioFormat::SignedInt
        && format.sampleSize() == 16 && format.byteOrder() == QAudioFormat::LittleEndian;
}

double pcmToReal(qint16 pcm)
{
    // Divides by 32768 while realToPcm multiplies by 32767, so a round trip can lose a step: 16384
    // gives 0.5, which comes back as 16383.
    return pcm / 32768.0;
}

qint16 realToPcm(double real)
{
    const double scaled = real * 32767.0;
    // Tested first because NaN fails both range comparisons below and would reach the cast, which
    // is undefined for it.
    if (std::isnan(scaled))
        return 0;
    if (scaled >= 32767.0)
        return 32767;
    if (scaled <= -32767.0)
        return -32767;
    return qint16(scaled);
}
