/*
 * Feeds WavFile at least a thousand generated files, unless one fails, and has checkWavFile
 * compare each result with expectWav. About a quarter are plain random bytes; the rest come from
 * structuredInput, which fills a WavFixture with edge values and sometimes damages the result. One
 * generator with a fixed seed makes every choice, so adding or moving a draw changes the inputs
 * after it. The time limit affects only how far a run gets in that sequence.
 */
#include "audio/wavfilecheck.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

namespace {

const quint32 Seed = 5520;
// Counts only once MinInputs is reached, so a slow machine may run longer.
const qint64 TimeBudgetMs = 3000;
const int MaxInputs = 100000;
const int MinInputs = 1000;

// Header field values that sit on the reader's decision edges.
const quint32 FmtSizes[]
    = { 0, 1, 15, 16, 17, 18, 20, 40, 100, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF };
const quint16 Tags[] = { 0, 1, 2, 3, 0xFFFE, 0xFFFF };
// 0x7FFFFFFF is the highest rate expectWav accepts and 0x80000000 the first it refuses.
const quint32 Rates[] = { 0, 1, 7, 8000, 44100, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF };
const quint16 Widths[] = { 0, 1, 8, 16, 24, 32, 0xFFFF };

// Taking the array by reference lets N follow the table, so values can be added without touching a
// count.
template<typename T, size_t N> T pick(QRandomGenerator &random, const T (&values)[N])
{
    return values[random.bounded(int(N))];
}

QByteArray randomBytes(QRandomGenerator &random, int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// A header built from edge values, cut short or with a few bytes flipped now
// and then.
QByteArray structuredInput(QRandomGenerator &random)
{
    WavFixture fixture;
    fixture.descriptorId = random.bounded(4) == 0 ? "RIFX" : "RIFF";
    fixture.fmtChunkSize = random.bounded(3) == 0 ? random.generate() % 64 : pick(random, FmtSizes);
    fixture.formatTag = pick(random, Tags);
    fixture.channelCount = quint16(random.bounded(4) == 0 ? random.generate() : random.bounded(8));
    fixture.sampleRate = random.bounded(3) == 0 ? random.generate() : pick(random, Rates);
    fixture.bitsPerSample = pick(random, Widths);
    // Drawn apart from fmtChunkSize, so the size field often disagrees with the bytes present.
    // Size 100, for example, needs 84 extra bytes, more than this and the samples can supply.
    fixture.extraBytes = random.bounded(64);
    if (random.bounded(8) == 0)
        fixture.dataId = randomBytes(random, 4);
    fixture.samples = randomBytes(random, random.bounded(16));

    QByteArray bytes = fixture.bytes();
    // The + 1 lets the cut keep the whole input as well as nothing.
    if (random.bounded(3) == 0)
        bytes.truncate(random.bounded(bytes.size() + 1));
    // The empty check matters after a cut to nothing, when there is no index to draw.
    for (int flips = random.bounded(3) == 0 ? random.bounded(4) : 0; flips > 0 && !bytes.isEmpty();
         --flips)
        bytes[random.bounded(bytes.size())] = char(random.bounded(256));
    return bytes;
}

} // namespace

class TestWavFileFuzz : public QObject
{
    Q_OBJECT

private slots:
    void randomFiles();
};

void TestWavFileFuzz::randomFiles()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fileName = dir.filePath(QStringLiteral("input.wav"));

    QRandomGenerator random(Seed);
    // One reader for most inputs, as the engine reopens its file; a fresh one
    // now and then.
    WavFile reused;
    QElapsedTimer clock;
    clock.start();
    int inputs = 0;
    int accepted = 0;
    // At least MinInputs whatever the machine's load, more while time is left.
    while (inputs < MaxInputs && (inputs < MinInputs || clock.elapsed() < TimeBudgetMs)) {
        const QByteArray bytes = random.bounded(4) == 0 ? randomBytes(random, random.bounded(96))
                                                        : structuredInput(random);
        WavFile fresh;
        // Input 0 and every sixteenth after it use the new object; in the others, state left by
        // earlier files takes part in the check.
        WavFile &file = inputs % 16 == 0 ? fresh : reused;
        const QString failure = checkWavFile(file, fileName, bytes);
        // The message holds the whole input in hex, so a failing file can be rebuilt without
        // replaying the sequence.
        QVERIFY2(failure.isEmpty(),
                 qPrintable(QStringLiteral("input %1 (%2): %3")
                                .arg(inputs)
                                .arg(QString::fromLatin1(bytes.toHex()))
                                .arg(failure)));
        // A refused file can stay open, so isOpen() alone would count too many.
        accepted += file.isOpen() && file.pos() == file.headerLength() ? 1 : 0;
        ++inputs;
    }
    qInfo("%d inputs in %lld ms, %d accepted", inputs, clock.elapsed(), accepted);
    // Fails when nearly all inputs are refused and the format checks hardly run: 1000 inputs need
    // at least 51 accepted.
    QVERIFY(accepted > inputs / 20);
}

HPD_TEST_MAIN(TestWavFileFuzz)
#include "tst_wavfilefuzz.moc"
