/*
 * Checks WavFile against small files with hand-worked results. A test changes a WavFixture field
 * by field, writes its bytes to a temporary directory with writeFile, then opens that file and
 * compares the format, header length, position and samples. The header table covers accepted and
 * refused headers; the other tests cover opening twice with one object, where reading starts, and
 * the cut at the last whole frame. The tests share nothing but the directory, and each writes the
 * files it opens, so their order does not matter.
 */
#include "audio/audioutils.h"
#include "audio/wavfile.h"
#include "audio/wavfixture.h"
#include "support/testmain.h"

#include <QTemporaryDir>

// QtTest calls a slot ending in _data first, then runs the slot of the same name once for each row
// it added.
class TestWavFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void header_data();
    void header();
    void refusedHeaderKeepsFormat();
    void reopenClosesPreviousFile();
    void samplesFollowHeader();
    void samplesEndAtTheLastWholeFrame_data();
    void samplesEndAtTheLastWholeFrame();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    // Removes itself and the files in it when the test object is destroyed.
    QTemporaryDir m_dir;
};

void TestWavFile::initTestCase()
{
    // A failure here keeps QtTest from running the tests, which could not write their files.
    QVERIFY(m_dir.isValid());
}

// QtTest needs a value for every column, so refused rows fill the format columns with
// placeholders; header() returns before it fetches them.
void TestWavFile::header_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<qint64>("headerLength");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("bits");
    QTest::addColumn<QAudioFormat::SampleType>("sampleType");
    QTest::addColumn<QAudioFormat::Endian>("byteOrder");

    const auto S = QAudioFormat::SignedInt;
    const auto U = QAudioFormat::UnSignedInt;
    const auto LE = QAudioFormat::LittleEndian;
    const auto BE = QAudioFormat::BigEndian;

    const WavFixture canonical;
    // 44 is 12 bytes of descriptor, 8 of fmt chunk header, 16 of format and 8 of data chunk
    // header.
    QTest::newRow("canonical") << canonical.bytes() << true << qint64(44) << 1 << 8000 << 16 << S
                               << LE;

    WavFixture f = canonical;
    // With extraBytes left at -1 the fixture adds fmtChunkSize - 16 bytes: 18 gives 2 and a header
    // of 46, 40 gives 24 and a header of 68.
    f.fmtChunkSize = 18;
    QTest::newRow("fmt 18") << f.bytes() << true << qint64(46) << 1 << 8000 << 16 << S << LE;
    f.fmtChunkSize = 40;
    QTest::newRow("fmt 40") << f.bytes() << true << qint64(68) << 1 << 8000 << 16 << S << LE;
    // The format bytes sit at their fixed offsets whatever the size says.
    f.fmtChunkSize = 12;
    QTest::newRow("fmt below 16") << f.bytes() << true << qint64(44) << 1 << 8000 << 16 << S << LE;
    f.fmtChunkSize = 0;
    QTest::newRow("fmt 0") << f.bytes() << true << qint64(44) << 1 << 8000 << 16 << S << LE;

    f = canonical;
    // Tag 0 is accepted like the fixture's default of 1; the tags in the loop below are refused.
    f.formatTag = 0;
    QTest::newRow("tag 0") << f.bytes() << true << qint64(44) << 1 << 8000 << 16 << S << LE;
    // 0x0101 has 1 in both bytes, so it catches a reader that looks at only one of them.
    for (const quint16 tag : { quint16(2), quint16(3), quint16(0x0101), quint16(0xFFFE) }) {
        f.formatTag = tag;
        QTest::addRow("tag 0x%04x", tag)
            << f.bytes() << false << qint64(0) << 0 << 0 << 0 << S << LE;
    }

    f = canonical;
    // Samples of 8 bits are expected to be unsigned and wider ones signed. The 24-bit row keeps
    // the two channels and the rate set here.
    f.bitsPerSample = 8;
    f.channelCount = 2;
    f.sampleRate = 22050;
    QTest::newRow("8-bit unsigned")
        << f.bytes() << true << qint64(44) << 2 << 22050 << 8 << U << LE;
    f.bitsPerSample = 24;
    QTest::newRow("24-bit signed")
        << f.bytes() << true << qint64(44) << 2 << 22050 << 24 << S << LE;

    f = canonical;
    // This id also makes bytes() write its numbers big-endian. Read in the wrong order, the fmt
    // size 18 would become 0x12000000.
    f.descriptorId = "RIFX";
    f.channelCount = 2;
    f.sampleRate = 44100;
    f.fmtChunkSize = 18;
    QTest::newRow("RIFX big-endian")
        << f.bytes() << true << qint64(46) << 2 << 44100 << 16 << S << BE;

    // The first chunk after fmt is taken as the data chunk; the rest of the
    // list chunk counts as samples.
    f = canonical;
    f.dataId = "LIST";
    // The length is passed because a QByteArray made from the bare literal would end at the first
    // zero byte, after one character.
    f.samples = QByteArray("\x04\0\0\0INFOdata\x04\0\0\0abcd", 20);
    QTest::newRow("LIST before data")
        << f.bytes() << true << qint64(44) << 1 << 8000 << 16 << S << LE;

    f = canonical;
    // The file is then exactly its 44-byte header, which is enough to be accepted.
    f.samples.clear();
    QTest::newRow("no samples") << f.bytes() << true << qint64(44) << 1 << 8000 << 16 << S << LE;
    // The format bytes end at offset 36, so this cut loses the last of them; the next row has them
    // all but no data chunk header.
    QTest::newRow("cut at 35") << canonical.bytes().left(35) << false << qint64(0) << 0 << 0 << 0
                               << S << LE;
    QTest::newRow("cut at 36") << canonical.bytes().left(36) << false << qint64(0) << 0 << 0 << 0
                               << S << LE;
    QTest::newRow("cut in data header")
        << canonical.bytes().left(43) << false << qint64(0) << 0 << 0 << 0 << S << LE;
    f = canonical;
    // Size 40 puts the end of the header at 68, but the cut at 50 leaves only 14 of the 24 extra
    // bytes.
    f.fmtChunkSize = 40;
    QTest::newRow("cut in extra bytes")
        << f.bytes().left(50) << false << qint64(0) << 0 << 0 << 0 << S << LE;
    f.fmtChunkSize = 0xFFFFFFFF;
    // Set explicitly because fmtChunkSize - 16 does not fit an int here. The file has 56 bytes,
    // while its size field puts the samples more than 4 GB further on.
    f.extraBytes = 8;
    QTest::newRow("extra bytes past the end")
        << f.bytes() << false << qint64(0) << 0 << 0 << 0 << S << LE;

    QTest::newRow("empty") << QByteArray() << false << qint64(0) << 0 << 0 << 0 << S << LE;
    f = canonical;
    // Differs from both accepted ids in the last letter only.
    f.descriptorId = "RIFY";
    QTest::newRow("foreign descriptor")
        << f.bytes() << false << qint64(0) << 0 << 0 << 0 << S << LE;
    f = canonical;
    f.formType = "AVI ";
    QTest::newRow("foreign form") << f.bytes() << false << qint64(0) << 0 << 0 << 0 << S << LE;
    f = canonical;
    // The chunk at offset 12 has to be fmt itself; another id there refuses the file.
    f.fmtId = "JUNK";
    QTest::newRow("chunk before fmt") << f.bytes() << false << qint64(0) << 0 << 0 << 0 << S << LE;
    // A rate the format cannot hold would come out negative.
    f = canonical;
    f.sampleRate = 0x80000000u;
    QTest::newRow("rate beyond int") << f.bytes() << false << qint64(0) << 0 << 0 << 0 << S << LE;
}

void TestWavFile::header()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, accepted);
    QFETCH(qint64, headerLength);

    // Every row reuses this name. writeFile truncates, so a short row keeps no bytes of a longer
    // one before it.
    const QString fileName = path(QStringLiteral("header.wav"));
    QVERIFY(writeFile(fileName, bytes));

    WavFile file;
    QCOMPARE(file.open(fileName), accepted);
    if (!accepted) {
        // The object is new in each row, so a refused header must leave the default format.
        QCOMPARE(file.fileFormat(), QAudioFormat());
        return;
    }

    QFETCH(int, channels);
    QFETCH(int, rate);
    QFETCH(int, bits);
    QFETCH(QAudioFormat::SampleType, sampleType);
    QFETCH(QAudioFormat::Endian, byteOrder);
    const QAudioFormat format = file.fileFormat();
    QCOMPARE(file.headerLength(), headerLength);
    QCOMPARE(format.codec(), QStringLiteral("audio/pcm"));
    QCOMPARE(format.channelCount(), channels);
    QCOMPARE(format.sampleRate(), rate);
    QCOMPARE(format.sampleSize(), bits);
    QCOMPARE(format.sampleType(), sampleType);
    QCOMPARE(format.byteOrder(), byteOrder);
    // The sample type is left out of the expected value because the accepted 16-bit rows are all
    // signed. The RIFX row expects false.
    QCOMPARE(isPCMS16LE(format), bits == 16 && byteOrder == QAudioFormat::LittleEndian);
}

void TestWavFile::refusedHeaderKeepsFormat()
{
    const QString good = path(QStringLiteral("good.wav"));
    const QString bad = path(QStringLiteral("bad.wav"));
    WavFixture fixture;
    fixture.channelCount = 2;
    QVERIFY(writeFile(good, fixture.bytes()));
    // The 40 bytes hold the complete format but only half of the data chunk header.
    QVERIFY(writeFile(bad, fixture.bytes().left(40)));

    WavFile file;
    QVERIFY(file.open(good));
    const QAudioFormat before = file.fileFormat();
    QVERIFY(!file.open(bad));
    QCOMPARE(file.fileFormat(), before);
    // A refused file stays open for its owner to close.
    QVERIFY(file.isOpen());
    QCOMPARE(file.fileName(), bad);
}

void TestWavFile::reopenClosesPreviousFile()
{
    const QString first = path(QStringLiteral("first.wav"));
    const QString second = path(QStringLiteral("second.wav"));
    WavFixture fixture;
    fixture.samples = "first";
    QVERIFY(writeFile(first, fixture.bytes()));
    // Gives the second file a header of 46 bytes against 44, so a length or samples kept from the
    // first open would show.
    fixture.fmtChunkSize = 18;
    fixture.samples = "second";
    QVERIFY(writeFile(second, fixture.bytes()));

    WavFile file;
    QVERIFY(file.open(first));
    QVERIFY(file.open(second));
    QCOMPARE(file.headerLength(), qint64(46));
    QVERIFY(file.seek(file.headerLength()));
    QCOMPARE(file.readAll(), QByteArray("second"));

    // A file that cannot be opened leaves the object closed, unlike a refused header, which leaves
    // it open.
    QVERIFY(!file.open(path(QStringLiteral("missing.wav"))));
    QVERIFY(!file.isOpen());
}

void TestWavFile::samplesFollowHeader()
{
    WavFixture fixture;
    // Adds 4 zero bytes before the data chunk. The samples start with 01, so a start that is a few
    // bytes off changes what readAll returns.
    fixture.fmtChunkSize = 20;
    fixture.samples = QByteArray::fromHex("0102030405060708");
    const QString fileName = path(QStringLiteral("samples.wav"));
    QVERIFY(writeFile(fileName, fixture.bytes()));

    WavFile file;
    QVERIFY(file.open(fileName));
    // The reader leaves the file at the first sample.
    QCOMPARE(file.pos(), file.headerLength());
    QCOMPARE(file.readAll(), fixture.samples);
}

void TestWavFile::samplesEndAtTheLastWholeFrame_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bits");
    QTest::addColumn<int>("sampleBytes");
    QTest::addColumn<int>("wholeFrameBytes");

    // The last column is sampleBytes rounded down to a multiple of channels * bits / 8. For 24-bit
    // stereo the frame is 6 bytes, so 17 becomes 12.
    QTest::newRow("16-bit mono, whole") << 1 << 16 << 6 << 6;
    QTest::newRow("16-bit mono, odd") << 1 << 16 << 7 << 6;
    QTest::newRow("16-bit stereo, 2 stray bytes") << 2 << 16 << 10 << 8;
    QTest::newRow("16-bit mono, one byte") << 1 << 16 << 1 << 0;
    QTest::newRow("24-bit stereo") << 2 << 24 << 17 << 12;
    // One-byte frames: every byte is a whole frame.
    QTest::newRow("8-bit mono") << 1 << 8 << 7 << 7;
    // Read in the buffer's chunks: the limit holds past the first one.
    QTest::newRow("16-bit stereo, long") << 2 << 16 << 40003 << 40000;
}

void TestWavFile::samplesEndAtTheLastWholeFrame()
{
    QFETCH(int, channels);
    QFETCH(int, bits);
    QFETCH(int, sampleBytes);
    QFETCH(int, wholeFrameBytes);

    WavFixture fixture;
    fixture.channelCount = quint16(channels);
    fixture.bitsPerSample = quint16(bits);
    fixture.samples = QByteArray(sampleBytes, '\0');
    // Multiples of 7 give neighbouring bytes different values, so a skipped or repeated byte shows
    // in the comparison.
    for (int i = 0; i < sampleBytes; ++i)
        fixture.samples[i] = char(i * 7);
    const QString fileName = path(QStringLiteral("frames.wav"));
    QVERIFY(writeFile(fileName, fixture.bytes()));

    WavFile file;
    QVERIFY(file.open(fileName));
    // size() leaves out the stray bytes: 7 sample bytes in 16-bit mono give 44 + 6 = 50, though
    // the file has 51.
    QCOMPARE(file.size(), file.headerLength() + wholeFrameBytes);
    QByteArray samples;
    while (!file.atEnd()) {
        // Three bytes do not fit evenly into frames of 2 or 4, so reads cross frame borders and
        // the last can be short: 8 bytes arrive as 3, 3 and 2.
        const QByteArray piece = file.read(3);
        // An empty read before atEnd() would otherwise keep the loop running for ever.
        QVERIFY(!piece.isEmpty());
        samples += piece;
    }
    QCOMPARE(samples, fixture.samples.left(wholeFrameBytes));
    // The stray bytes are still on disk, but reading must not reach them.
    QVERIFY(file.read(4).isEmpty());

    // The analysis handle reads the same bytes in one go.
    QVERIFY(file.seek(file.headerLength()));
    QCOMPARE(file.read(sampleBytes + 100), fixture.samples.left(wholeFrameBytes));

    // Shortened while open, the file ends where it ends now: mid-header, it
    // holds no samples at all.
    if (sampleBytes > 5) {
        // The condition above makes this a real cut; in the one-byte row the resize would lengthen
        // the file.
        QVERIFY(QFile::resize(fileName, file.headerLength() + 5));
        QVERIFY(file.seek(file.headerLength()));
        const int frameBytes = channels * bits / 8;
        // Five bytes rounded down to whole frames: 4 for frames of 2 or 4 bytes, 5 for one-byte
        // frames, and 0 for 6-byte frames.
        const int shortened = 5 - 5 % frameBytes;
        QCOMPARE(file.size(), file.headerLength() + shortened);
        QCOMPARE(file.readAll(), fixture.samples.left(shortened));
    }
    // Now shorter than the header, the file reports its plain size. The read position is still at
    // byte 44 or later, so atEnd() must hold beyond the end too.
    QVERIFY(QFile::resize(fileName, 20));
    QCOMPARE(file.size(), qint64(20));
    QVERIFY(file.atEnd());
}

HPD_TEST_MAIN(TestWavFile)
#include "tst_wavfile.moc"
