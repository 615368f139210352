/*
 * Checks the waveform widget from outside, by the pixels of a grabbed image and by the debug
 * messages it prints. Before each case init() diverts those messages into a shared list and shows
 * a fresh widget; cleanup() deletes it and puts the old handler back. A case then hands over a
 * buffer and moves the play position, clearing the list where it wants only the messages of the
 * next step. The message texts are compared word for word, so rewording one in the widget breaks
 * these tests.
 */
#include "audio/pcmformat.h"
#include "audio/waveform.h"
#include "support/testmain.h"

#include <QtEndian>

namespace {

// At 8000 Hz mono, 16 bits: 16 000 bytes a second.
const qint64 TileBytes = 4096;
// The window itself is two tiles long; the third tile covers the part that shows when the window
// starts inside a tile.
const qint64 WindowUs = 512000; // 8192 bytes, three tiles

// bytes must be even: the buffer starts uninitialized and an odd last byte would stay so.
QByteArray samples(qint64 bytes, qint16 value)
{
    QByteArray buffer(int(bytes), Qt::Uninitialized);
    for (int i = 0; i + 1 < buffer.size(); i += 2)
        qToLittleEndian<qint16>(value, buffer.data() + i);
    return buffer;
}

QStringList g_traces;
QtMessageHandler g_previousHandler = nullptr;
// Takes the widget's own debug messages and passes the rest on, so other warnings still reach the
// test log.
void collectTraces(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (type == QtDebugMsg && message.startsWith(QLatin1String("Waveform::")))
        g_traces << message;
    else
        g_previousHandler(type, context, message);
}

// The space after the name keeps "Waveform::paintTile" from matching "Waveform::paintTiles"; a
// message without arguments matches as a whole.
QStringList tracesOf(const QString &operation)
{
    QStringList found;
    for (const QString &trace : g_traces) {
        if (trace.startsWith(operation + QLatin1Char(' ')) || trace == operation)
            found << trace;
    }
    return found;
}

// Rows of one column that are white.
QList<int> whiteRows(const QImage &image, int x)
{
    QList<int> rows;
    for (int y = 0; y < image.height(); ++y) {
        if (image.pixelColor(x, y) == QColor(Qt::white))
            rows << y;
    }
    return rows;
}

bool isBlack(const QImage &image)
{
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != QColor(Qt::black))
                return false;
        }
    }
    return true;
}

// Must match the widget's message exactly; windowMoves() also relies on the start value being the
// ninth word.
QString paintTileTrace(int index, qint64 bufferPosition, qint64 bufferLength, qint64 start)
{
    return QStringLiteral("Waveform::paintTile index %1 bufferPosition %2 bufferLength %3 start "
                          "%4 end %5")
        .arg(index)
        .arg(bufferPosition)
        .arg(bufferLength)
        .arg(start)
        .arg(start + TileBytes);
}

} // namespace

class TestWaveform : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void tileCount_data();
    void tileCount();
    void sampleRows_data();
    void sampleRows();
    void partialTileWaitsForItsBytes();
    void windowMoves_data();
    void windowMoves();
    void windowShowsBytesFromPlayPosition();
    void resizeDiscardsPictures();
    void resetForgetsTheBuffer();
    void shortBufferIsNotOverread();
    void tracesOfAStream();

private:
    // grab() paints the widget on the spot, so no paint event has to be waited for.
    QImage image() { return m_view->grab().toImage(); }
    void start(qint64 windowUs = WindowUs, int channels = 1)
    {
        m_view->initialize(pcmFormat(8000, channels), TileBytes, windowUs);
    }

    Waveform *m_view = nullptr;
};

// The handler goes in before the widget exists, and the list is emptied again once the widget is
// on screen, so messages from its creation and first resize don't leak into a case.
void TestWaveform::init()
{
    g_traces.clear();
    g_previousHandler = qInstallMessageHandler(collectTraces);
    m_view = new Waveform;
    m_view->resize(400, 100);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
    g_traces.clear();
}

// Deleting the widget first keeps messages from its destruction away from the ordinary handler.
void TestWaveform::cleanup()
{
    delete m_view;
    m_view = nullptr;
    qInstallMessageHandler(g_previousHandler);
}

// The tile count is the window divided by the tile, rounded up, plus one: 8192 / 4096 gives 3 and
// 10000 / 4096 gives 4. A zero-length window is the exception with two. A buffer size of zero or
// less, or a format without channels, gives no tiles, and the picture stays black.
void TestWaveform::tileCount_data()
{
    QTest::addColumn<bool>("initialized");
    QTest::addColumn<qint64>("bufferSize");
    QTest::addColumn<qint64>("windowUs");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("windowLength");
    QTest::addColumn<int>("tiles");
    QTest::addColumn<bool>("drawn");

    QTest::newRow("window shorter than a tile")
        << true << TileBytes << qint64(62500) << 1 << qint64(1000) << 2 << true;
    QTest::newRow("window of one tile")
        << true << TileBytes << qint64(256000) << 1 << qint64(4096) << 2 << true;
    QTest::newRow("window of two tiles")
        << true << TileBytes << WindowUs << 1 << qint64(8192) << 3 << true;
    // 512125 us are 4097 frames, or 8194 bytes; the two bytes past the second tile cost a whole
    // further tile.
    QTest::newRow("one frame more")
        << true << TileBytes << qint64(512125) << 1 << qint64(8194) << 4 << true;
    QTest::newRow("10000-byte window")
        << true << TileBytes << qint64(625000) << 1 << qint64(10000) << 4 << true;
    QTest::newRow("zero buffer size")
        << true << qint64(0) << WindowUs << 1 << qint64(8192) << 0 << false;
    QTest::newRow("negative buffer size")
        << true << qint64(-4096) << WindowUs << 1 << qint64(8192) << 0 << false;
    QTest::newRow("no channels") << true << TileBytes << WindowUs << 0 << qint64(0) << 0 << false;
    // Still shorter than a tile, so the row has its two tiles; they only
    // have nothing to show.
    QTest::newRow("zero-length window")
        << true << TileBytes << qint64(0) << 1 << qint64(0) << 2 << false;
    // 50 us are 0.4 of a frame, which rounds down to no bytes.
    QTest::newRow("shorter than a frame")
        << true << TileBytes << qint64(50) << 1 << qint64(0) << 2 << false;
    QTest::newRow("not initialized")
        << false << TileBytes << WindowUs << 1 << qint64(0) << 0 << false;
}

void TestWaveform::tileCount()
{
    QFETCH(bool, initialized);
    QFETCH(qint64, bufferSize);
    QFETCH(qint64, windowUs);
    QFETCH(int, channels);
    QFETCH(qint64, windowLength);
    QFETCH(int, tiles);
    QFETCH(bool, drawn);

    if (initialized) {
        m_view->initialize(pcmFormat(8000, channels), bufferSize, windowUs);
        // initialize() prints its arguments first and the derived sizes second, hence index 1.
        // value() tolerates a missing entry, so its absence fails the comparison instead of the
        // index.
        QCOMPARE(tracesOf("Waveform::initialize").value(1),
                 QStringLiteral("Waveform::initialize tileLength %1 windowLength %2 nTiles %3")
                     .arg(bufferSize)
                     .arg(windowLength)
                     .arg(tiles));
    }

    m_view->bufferChanged(0, 65536, samples(65536, 16384));
    m_view->audioPositionChanged(0);
    m_view->audioPositionChanged(2048);
    QCOMPARE(isBlack(image()), !drawn);
}

// The rows follow (sample + 32768) * 100 / 65536, rounded down: 16384 gives 49152 * 100 / 65536 =
// 75. Larger samples are therefore drawn further down.
void TestWaveform::sampleRows_data()
{
    QTest::addColumn<int>("sample");
    QTest::addColumn<int>("row");
    QTest::newRow("-32768 on the top row") << -32768 << 0;
    QTest::newRow("0 in the middle") << 0 << 50;
    QTest::newRow("16384 below the middle") << 16384 << 75;
    QTest::newRow("32767 on the bottom row") << 32767 << 99;
}

void TestWaveform::sampleRows()
{
    QFETCH(int, sample);
    QFETCH(int, row);
    start();
    m_view->bufferChanged(0, 8192, samples(8192, qint16(sample)));
    m_view->audioPositionChanged(0);

    const QImage picture = image();
    // The 8192-byte window spans 400 pixels, 200 per tile, so columns 100 and 300 lie in the
    // middle of the first and second tile, away from the joins.
    QCOMPARE(whiteRows(picture, 100), QList<int> { row });
    QCOMPARE(whiteRows(picture, 300), QList<int> { row });
    // Nothing comes before the first tile, so its line starts from the middle.
    const QList<int> firstColumn = whiteRows(picture, 0);
    QCOMPARE(firstColumn.first(), qMin(row, 50));
    QCOMPARE(firstColumn.last(), qMax(row, 50));
}

// 6000 bytes complete the first tile but not the second, which ends at 8192, so only tile 0 is
// painted and the right half stays black. When the rest arrives only tile 1 is painted; the
// finished one is not done again.
void TestWaveform::partialTileWaitsForItsBytes()
{
    start();
    m_view->bufferChanged(0, 6000, samples(6000, -32768));
    QCOMPARE(tracesOf("Waveform::paintTile"), QStringList { paintTileTrace(0, 0, 6000, 0) });
    QImage picture = image();
    QCOMPARE(whiteRows(picture, 100), QList<int> { 0 });
    QVERIFY(whiteRows(picture, 300).isEmpty());

    g_traces.clear();
    m_view->bufferChanged(0, 8192, samples(8192, -32768));
    QCOMPARE(tracesOf("Waveform::paintTile"), QStringList { paintTileTrace(1, 0, 8192, 4096) });
    picture = image();
    QCOMPARE(whiteRows(picture, 300), QList<int> { 0 });
}

// The row starts out covering 0 to 12288. Moving to 5000 shifts it by 5000 / 4096 = 1 tile: two
// pictures are kept and the one from 12288 is drawn. A position before the row's start or past its
// end discards the whole row and starts it at that position, as with 8000 after 8192.
void TestWaveform::windowMoves_data()
{
    QTest::addColumn<QList<qlonglong>>("positions");
    QTest::addColumn<QStringList>("moves");
    QTest::addColumn<QList<qlonglong>>("redrawnTiles");

    const QString shuffle = QStringLiteral("Waveform::shuffleTiles n %1");
    const QString reset = QStringLiteral("Waveform::resetTiles newStartPos %1");

    QTest::newRow("forward by two tiles")
        << QList<qlonglong> { 8192 } << QStringList { shuffle.arg(2) }
        << QList<qlonglong> { 12288, 16384 };
    QTest::newRow("forward by one tile and a bit")
        << QList<qlonglong> { 5000 } << QStringList { shuffle.arg(1) }
        << QList<qlonglong> { 12288 };
    QTest::newRow("inside the first tile")
        << QList<qlonglong> { 100 } << QStringList { shuffle.arg(0) } << QList<qlonglong> {};
    QTest::newRow("backward by a little")
        << QList<qlonglong> { 8192, 8000 } << QStringList { shuffle.arg(2), reset.arg(8000) }
        << QList<qlonglong> { 8000, 12096, 16192 };
    QTest::newRow("past the row") << QList<qlonglong> { 20000 } << QStringList { reset.arg(20000) }
                                  << QList<qlonglong> { 20000, 24096, 28192 };
}

void TestWaveform::windowMoves()
{
    QFETCH(QList<qlonglong>, positions);
    QFETCH(QStringList, moves);
    QFETCH(QList<qlonglong>, redrawnTiles);

    const qint64 bufferLength = 1 << 16;
    start();
    m_view->bufferChanged(0, bufferLength, samples(bufferLength, 0));
    QCOMPARE(tracesOf("Waveform::paintTile").size(), 3);

    QStringList seenMoves;
    QList<qlonglong> redrawn;
    for (const qlonglong position : positions) {
        g_traces.clear();
        m_view->audioPositionChanged(position);
        for (const QString &trace : g_traces) {
            // The "n " leaves out the second shuffle message, which reports the new start of the
            // row.
            if (trace.startsWith(QLatin1String("Waveform::resetTiles"))
                || trace.startsWith(QLatin1String("Waveform::shuffleTiles n ")))
                seenMoves << trace;
        }
        // Emptied for each position, so only the tiles of the last move are compared, while the
        // moves add up.
        redrawn.clear();
        for (const QString &trace : tracesOf("Waveform::paintTile"))
            redrawn << trace.section(QLatin1Char(' '), 8, 8).toLongLong();
    }
    QCOMPARE(seenMoves, moves);
    QCOMPARE(redrawn, redrawnTiles);
}

void TestWaveform::windowShowsBytesFromPlayPosition()
{
    // One value per tile: top row, middle row, bottom row, top row again.
    QByteArray buffer
        = samples(4096, -32768) + samples(4096, 0) + samples(4096, 32767) + samples(4096, -32768);
    start();
    m_view->bufferChanged(0, buffer.size(), buffer);
    m_view->audioPositionChanged(4096);

    const QImage picture = image();
    QCOMPARE(whiteRows(picture, 100), QList<int> { 50 });
    QCOMPARE(whiteRows(picture, 300), QList<int> { 99 });

    // Past the buffer's end the window is pulled back to end with it.
    m_view->audioPositionChanged(12000);
    // 12000 + 8192 would end past 16384, so the window goes to 16384 - 8192 = 8192. tileArrayStart
    // is printed before the row moves and still holds 4096.
    QCOMPARE(tracesOf("Waveform::setWindowPosition").last(),
             QStringLiteral("Waveform::setWindowPosition old 4096 new 8192 tileArrayStart 4096"));
    const QImage end = image();
    QCOMPARE(whiteRows(end, 100), QList<int> { 99 });
    QCOMPARE(whiteRows(end, 300), QList<int> { 0 });

    // A position before the buffer changes nothing.
    m_view->bufferChanged(8192, 8192, buffer.mid(8192));
    g_traces.clear();
    m_view->audioPositionChanged(100);
    QVERIFY(tracesOf("Waveform::setWindowPosition").isEmpty());

    // A buffer shorter than the window puts the window at 0.
    m_view->bufferChanged(0, 4000, buffer.left(4000));
    m_view->audioPositionChanged(1000);
    QCOMPARE(tracesOf("Waveform::setWindowPosition").last(),
             QStringLiteral("Waveform::setWindowPosition old 8192 new 0 tileArrayStart 8192"));
}

void TestWaveform::resizeDiscardsPictures()
{
    start();
    m_view->bufferChanged(0, 65536, samples(65536, 0));
    m_view->audioPositionChanged(0);
    QVERIFY(!isBlack(image()));

    g_traces.clear();
    // The size is unchanged, so Qt sends no resize event and the pictures survive.
    m_view->resize(400, 100);
    QCoreApplication::processEvents();
    QVERIFY(tracesOf("Waveform::createPixmaps").isEmpty());
    QVERIFY(!isBlack(image()));

    m_view->resize(300, 80);
    QCoreApplication::processEvents();
    // A tile is as wide as its share of the window: 300 * 4096 / 8192 = 150.
    QCOMPARE(
        tracesOf("Waveform::createPixmaps"),
        QStringList { "Waveform::createPixmaps widgetSize QSize(300, 80) pixmapSize QSize(150, "
                      "80)" });
    QVERIFY(isBlack(image()));

    // Repeating the old position 0 is enough to have the blank tiles painted again.
    m_view->audioPositionChanged(0);
    const QImage redrawn = image();
    QCOMPARE(redrawn.size(), QSize(300, 80));
    QCOMPARE(whiteRows(redrawn, 200), QList<int> { 40 });
}

// The second start() without a new buffer shows whether the old one was kept: moving the play
// position must paint nothing until bufferChanged() is called.
void TestWaveform::resetForgetsTheBuffer()
{
    start();
    m_view->bufferChanged(0, 65536, samples(65536, 0));
    m_view->reset();
    QVERIFY(isBlack(image()));

    g_traces.clear();
    start();
    m_view->audioPositionChanged(0);
    m_view->audioPositionChanged(4096);
    QVERIFY(tracesOf("Waveform::paintTile").isEmpty());
    QVERIFY(isBlack(image()));

    m_view->bufferChanged(0, 65536, samples(65536, 0));
    QVERIFY(!isBlack(image()));
}

void TestWaveform::shortBufferIsNotOverread()
{
    // Two channels, and a buffer that holds far fewer bytes than it claims.
    start(WindowUs, 2);
    m_view->bufferChanged(0, 65536, samples(100, 32767));
    m_view->audioPositionChanged(0);
    // Two channels double the byte rate, so the window is 16384 bytes: four tiles and one spare.
    // All five are painted, as the claimed length covers them, and samples beyond the 100 real
    // bytes count as 0, so column 300 is on the middle row.
    QCOMPARE(tracesOf("Waveform::paintTile").size(), 5);
    const QImage picture = image();
    QCOMPARE(whiteRows(picture, 300), QList<int> { 50 });
}

void TestWaveform::tracesOfAStream()
{
    start();
    m_view->bufferChanged(0, 16384, samples(16384, 0));
    m_view->audioPositionChanged(5000);
    m_view->bufferChanged(16384, 16384, samples(16384, 0));
    m_view->reset();

    // Order and number of messages both count. The second bufferChanged prints paintTiles but no
    // paintTile, because the three tiles from 4096 to 16384 were already painted from the first
    // buffer.
    const QStringList expected {
        "Waveform::initialize audioBufferSize 4096 windowDurationUs 512000",
        "Waveform::reset",
        "Waveform::initialize tileLength 4096 windowLength 8192 nTiles 3",
        "Waveform::createPixmaps widgetSize QSize(400, 100) pixmapSize QSize(200, 100)",
        "Waveform::bufferChanged audioPosition 0 bufferPosition 0 bufferLength 16384",
        "Waveform::paintTiles",
        paintTileTrace(0, 0, 16384, 0),
        paintTileTrace(1, 0, 16384, 4096),
        paintTileTrace(2, 0, 16384, 8192),
        "Waveform::audioPositionChanged audioPosition 5000 bufferPosition 0 bufferLength 16384",
        "Waveform::setWindowPosition old 0 new 5000 tileArrayStart 0",
        "Waveform::shuffleTiles n 1",
        "Waveform::shuffleTiles tileArrayStart 4096",
        "Waveform::paintTiles",
        paintTileTrace(2, 0, 16384, 12288),
        // The member, not the argument: the last position accepted.
        "Waveform::bufferChanged audioPosition 5000 bufferPosition 16384 bufferLength 16384",
        "Waveform::paintTiles",
        "Waveform::reset",
    };
    QCOMPARE(g_traces, expected);
}

HPD_TEST_MAIN(TestWaveform)
#include "tst_waveform.moc"
