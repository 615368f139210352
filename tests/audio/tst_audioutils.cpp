/*
 * Checks the audio helper functions with tables of inputs and expected results: converting between
 * bytes and playing time, describing and recognising formats, and scaling samples between 16-bit
 * integers and real numbers. The functions keep no state that the tests have to prepare, so the
 * rows are independent and may run in any order. Many rows sit at the edges, where a result is
 * truncated, a format is unusable, or an intermediate product no longer fits 64 bits.
 */
#include "audio/audioutils.h"
#include "audio/pcmformat.h"
#include "support/testmain.h"

#include <cmath>
#include <limits>

// The slots have the same names as the functions they test, which hides those functions inside the
// class. The calls therefore need the leading ::, without which they would refer to the slots.
class TestAudioUtils : public QObject
{
    Q_OBJECT

private slots:
    void audioLength_data();
    void audioLength();
    void audioDuration_data();
    void audioDuration();
    void nyquistFrequency();
    void formatToString_data();
    void formatToString();
    void isPCMS16LE_data();
    void isPCMS16LE();
    void pcmToReal();
    void realToPcm_data();
    void realToPcm();
};

// The length is the byte rate times the time, cut down to whole frames. In the last row the byte
// rate is about 2.8e14, and times 10,000,000 microseconds that is about 2.8e21, far above the
// qint64 limit of about 9.2e18, while the result in bytes still fits.
void TestAudioUtils::audioLength_data()
{
    QTest::addColumn<QAudioFormat>("format");
    QTest::addColumn<qint64>("microSeconds");
    QTest::addColumn<qint64>("bytes");

    const QAudioFormat stereo = pcmFormat(8000, 2, 16);
    const QAudioFormat mono = pcmFormat(8000, 1, 16);
    // 9.6 bytes truncate to 9, then down to whole 4-byte frames.
    QTest::newRow("300 us stereo") << stereo << qint64(300) << qint64(8);
    QTest::newRow("100 ms stereo") << stereo << qint64(100000) << qint64(3200);
    QTest::newRow("100 ms mono") << mono << qint64(100000) << qint64(1600);
    QTest::newRow("10 s mono") << mono << qint64(10000000) << qint64(160000);
    // Three bytes per sample and two channels make a 6-byte frame. At 8000 frames a second, one
    // millisecond is 8 frames, or 48 bytes.
    QTest::newRow("24-bit frames") << pcmFormat(8000, 2, 24) << qint64(1000) << qint64(48);
    QTest::newRow("zero time") << stereo << qint64(0) << qint64(0);
    // This row and the three after it describe formats without a usable byte rate. They must give
    // 0; a 4-bit sample, for one, does not fill a whole byte.
    QTest::newRow("zero rate") << pcmFormat(0, 2, 16) << qint64(100000) << qint64(0);
    QTest::newRow("no channels") << pcmFormat(8000, 0, 16) << qint64(100000) << qint64(0);
    QTest::newRow("4-bit samples") << pcmFormat(8000, 1, 4) << qint64(100000) << qint64(0);
    QTest::newRow("default format") << QAudioFormat() << qint64(100000) << qint64(0);
    // Byte rate times time passes 64 bits although the result fits.
    QTest::newRow("widest header")
        << pcmFormat(std::numeric_limits<int>::max(), 65535, 16) << qint64(10000000)
        << qint64(std::numeric_limits<int>::max()) * 65535 * 2 * 10;
}

void TestAudioUtils::audioLength()
{
    QFETCH(QAudioFormat, format);
    QFETCH(qint64, microSeconds);
    QFETCH(qint64, bytes);
    QCOMPARE(::audioLength(format, microSeconds), bytes);
}

void TestAudioUtils::audioDuration_data()
{
    QTest::addColumn<QAudioFormat>("format");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("microSeconds");

    // 8000 frames of 4 bytes make 32000 bytes a second, so 8 bytes last 250 microseconds.
    const QAudioFormat stereo = pcmFormat(8000, 2, 16);
    QTest::newRow("8 bytes") << stereo << qint64(8) << qint64(250);
    QTest::newRow("3200 bytes") << stereo << qint64(3200) << qint64(100000);
    // 7 / 32000 of a second is 218.75 microseconds. The fraction is dropped, but the bytes are not
    // cut to whole frames first: that would leave 4 bytes and give 125.
    QTest::newRow("truncated") << stereo << qint64(7) << qint64(218);
    QTest::newRow("zero rate") << pcmFormat(0, 2, 16) << qint64(3200) << qint64(0);
    QTest::newRow("no channels") << pcmFormat(8000, 0, 16) << qint64(3200) << qint64(0);
    QTest::newRow("4-bit samples") << pcmFormat(8000, 1, 4) << qint64(3200) << qint64(0);
    // 3.2e16 bytes times a million passes 64 bits, although the result of 1e18 microseconds fits.
    QTest::newRow("huge byte count")
        << stereo << qint64(32000) * 1000000000000LL << qint64(1000000000000LL) * 1000000;
}

void TestAudioUtils::audioDuration()
{
    QFETCH(QAudioFormat, format);
    QFETCH(qint64, bytes);
    QFETCH(qint64, microSeconds);
    QCOMPARE(::audioDuration(format, bytes), microSeconds);
}

void TestAudioUtils::nyquistFrequency()
{
    QCOMPARE(::nyquistFrequency(pcmFormat(8000, 1, 16)), 4000.0);
    // Half of 7 is 3 here, not 3.5: the rate is halved as an integer and converted to a real
    // number afterwards.
    QCOMPARE(::nyquistFrequency(pcmFormat(7, 1, 16)), 3.0);
}

void TestAudioUtils::formatToString_data()
{
    QTest::addColumn<QAudioFormat>("format");
    QTest::addColumn<QString>("text");

    QTest::newRow("mono") << pcmFormat(8000, 1, 16) << "8000 Hz 16 bit signed LE mono";
    QTest::newRow("stereo unsigned BE")
        << pcmFormat(44100, 2, 8, QAudioFormat::UnSignedInt, QAudioFormat::BigEndian)
        << "44100 Hz 8 bit unsigned BE stereo";
    QTest::newRow("6 channels float")
        << pcmFormat(48000, 6, 32, QAudioFormat::Float) << "48000 Hz 32 bit float LE 6 channels";
    QTest::newRow("unknown type") << pcmFormat(8000, 1, 16, QAudioFormat::Unknown)
                                  << "8000 Hz 16 bit unknown LE mono";
    QAudioFormat other = pcmFormat(8000, 1, 16);
    other.setCodec(QStringLiteral("audio/x-adpcm"));
    // For a codec other than PCM the text is the codec name alone, even though the rate, size and
    // channels are set.
    QTest::newRow("other codec") << other << "audio/x-adpcm";
    QTest::newRow("default") << QAudioFormat() << QString();
}

void TestAudioUtils::formatToString()
{
    QFETCH(QAudioFormat, format);
    QFETCH(QString, text);
    QCOMPARE(::formatToString(format), text);
}

void TestAudioUtils::isPCMS16LE_data()
{
    QTest::addColumn<QAudioFormat>("format");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("16-bit signed LE") << pcmFormat(8000, 2, 16) << true;
    QTest::newRow("big-endian") << pcmFormat(8000, 2, 16, QAudioFormat::SignedInt,
                                             QAudioFormat::BigEndian)
                                << false;
    QTest::newRow("unsigned") << pcmFormat(8000, 2, 16, QAudioFormat::UnSignedInt) << false;
    QTest::newRow("24-bit") << pcmFormat(8000, 2, 24) << false;
    QAudioFormat upperCase = pcmFormat(8000, 2, 16);
    upperCase.setCodec(QStringLiteral("audio/PCM"));
    // The codec name is compared with its case, so "audio/PCM" is refused.
    QTest::newRow("codec case") << upperCase << false;
}

void TestAudioUtils::isPCMS16LE()
{
    QFETCH(QAudioFormat, format);
    QFETCH(bool, accepted);
    QCOMPARE(::isPCMS16LE(format), accepted);
    // isPCM looks at the codec alone. The big-endian, unsigned and 24-bit rows are therefore PCM
    // even though isPCMS16LE refuses them.
    QCOMPARE(::isPCM(format), format.codec() == QLatin1String("audio/pcm"));
}

// The divisor is 32768, so the lowest sample is exactly -1 and the highest stays just below 1.
// Division by a power of two is exact, which makes comparing with plain fractions sound.
void TestAudioUtils::pcmToReal()
{
    QCOMPARE(::pcmToReal(-32768), -1.0);
    QCOMPARE(::pcmToReal(0), 0.0);
    QCOMPARE(::pcmToReal(16384), 0.5);
    QCOMPARE(::pcmToReal(32767), 32767.0 / 32768.0);
}

// The factor here is 32767, not the 32768 of pcmToReal, so -32768 is not reached and a round trip
// can lose a step: 16384 becomes 0.5, and 0.5 becomes 16383.5, truncated to 16383. Values beyond 1
// in either direction, infinity included, are limited to the end of the range, and NaN becomes 0.
void TestAudioUtils::realToPcm_data()
{
    QTest::addColumn<double>("real");
    QTest::addColumn<int>("pcm");

    QTest::newRow("1.0") << 1.0 << 32767;
    QTest::newRow("-1.0") << -1.0 << -32767;
    QTest::newRow("0.5 truncates") << 0.5 << 16383;
    QTest::newRow("-0.5 truncates toward zero") << -0.5 << -16383;
    QTest::newRow("zero") << 0.0 << 0;
    QTest::newRow("above range") << 1.5 << 32767;
    QTest::newRow("below range") << -1000.0 << -32767;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 32767;
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 0;
}

void TestAudioUtils::realToPcm()
{
    QFETCH(double, real);
    QFETCH(int, pcm);
    // QCOMPARE wants the same type on both sides, and the table holds the expected sample as an
    // int.
    QCOMPARE(int(::realToPcm(real)), pcm);
}

HPD_TEST_MAIN(TestAudioUtils)
#include "tst_audioutils.moc"
